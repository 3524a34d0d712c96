/*
 * Stores a texture's name and size; -5 by 64 becomes 0 by 64.
 */
#include "engine/render/Texture.h"

#include <algorithm>

namespace engine {

Texture::Texture(std::string name, int width, int height)
    : _name(std::move(name)), _width(std::max(width, 0)), _height(std::max(height, 0)) {}

} // namespace engine
