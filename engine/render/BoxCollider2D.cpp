/*
 * Passes the box's size and offset to a field visitor, after the base component's fields.
 */
#include "engine/render/BoxCollider2D.h"

#include "engine/Fields.h"

namespace engine {

void BoxCollider2D::Fields(FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("size", _size);
    visitor.Field("offset", _offset);
}

} // namespace engine
