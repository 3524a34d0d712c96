/*
 * Adds the tint after the fields visited by the base renderer.
 */
#include "engine/render/SpriteRenderer.h"

#include "engine/Fields.h"

namespace engine {

void SpriteRenderer::Fields(FieldVisitor& visitor) {
    Renderer::Fields(visitor);
    visitor.Field("color", _color);
}

} // namespace engine
