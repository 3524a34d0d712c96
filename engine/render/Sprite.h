#pragma once

#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/render/Texture.h"

namespace engine {

/// A region of a texture drawn as one picture. Immutable; an asset shared by every component that shows
/// it, held as `std::shared_ptr<const Sprite>`. It keeps its texture alive.
class Sprite {
public:
    /// `rect` is in pixels of the texture, from its lower-left corner; `pivot` is a fraction of the
    /// rect (0.5, 0.5 is its centre).
    Sprite(std::string name, std::shared_ptr<const Texture> texture, Rect rect, Vector2 pivot = {0.5F, 0.5F});

    const std::string& Name() const { return _name; }
    /// Null for a sprite made without one (a placeholder).
    const std::shared_ptr<const Texture>& GetTexture() const { return _texture; }
    Rect GetRect() const { return _rect; }
    Vector2 Pivot() const { return _pivot; }

private:
    std::string _name;
    std::shared_ptr<const Texture> _texture;
    Rect _rect;
    Vector2 _pivot;
};

} // namespace engine
