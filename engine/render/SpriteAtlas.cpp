/*
 * Holds an atlas's sprites and finds them by linear search.
 */
#include "engine/render/SpriteAtlas.h"

#include <algorithm>

namespace engine {

SpriteAtlas::SpriteAtlas(std::string name, std::vector<std::shared_ptr<const Sprite>> sprites)
    : _name(std::move(name)), _sprites(std::move(sprites)) {}

std::shared_ptr<const Sprite> SpriteAtlas::GetSprite(const std::string& name) const {
    // Null entries are skipped; when two sprites share a name, the earlier one is returned.
    const auto found = std::find_if(_sprites.begin(), _sprites.end(), [&name](const auto& s) { return s && s->Name() == name; });
    return found != _sprites.end() ? *found : nullptr;
}

} // namespace engine
