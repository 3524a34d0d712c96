#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/render/Sprite.h"

namespace engine {

/// A packed set of sprites, found by the atlas name; an asset shared by everyone who draws from it,
/// held as `std::shared_ptr<const SpriteAtlas>`.
class SpriteAtlas {
public:
    SpriteAtlas(std::string name, std::vector<std::shared_ptr<const Sprite>> sprites);

    const std::string& Name() const { return _name; }
    std::size_t SpriteCount() const { return _sprites.size(); }
    /// The sprite of that name, or null.
    std::shared_ptr<const Sprite> GetSprite(const std::string& name) const;
    const std::vector<std::shared_ptr<const Sprite>>& Sprites() const { return _sprites; }

private:
    std::string _name;
    std::vector<std::shared_ptr<const Sprite>> _sprites;
};

} // namespace engine
