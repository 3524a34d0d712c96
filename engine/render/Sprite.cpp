/*
 * Builds a sprite, taking over the passed name and texture pointer by move.
 */
#include "engine/render/Sprite.h"

namespace engine {

Sprite::Sprite(std::string name, std::shared_ptr<const Texture> texture, Rect rect, Vector2 pivot)
    : _name(std::move(name)), _texture(std::move(texture)), _rect(rect), _pivot(pivot) {}

} // namespace engine
