/*
 * Adds the sorting values to the fields that the base component visits first.
 */
#include "engine/render/Renderer.h"

#include "engine/Fields.h"

namespace engine {

void Renderer::Fields(FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("sortingOrder", _sortingOrder);
    visitor.Field("sortingLayerName", _sortingLayerName);
}

} // namespace engine
