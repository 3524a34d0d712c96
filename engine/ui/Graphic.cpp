/*
 * Hands the tint and the raycast flag to a visitor, base fields first.
 */
#include "engine/ui/Graphic.h"

#include "engine/Fields.h"

namespace engine {

void Graphic::Fields(FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("color", _color);
    visitor.Field("raycastTarget", _raycastTarget);
}

} // namespace engine
