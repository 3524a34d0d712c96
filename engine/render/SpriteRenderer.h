#pragma once

#include <memory>

#include "engine/Math.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace engine {

/// Draws a sprite in the scene at its object's placement. The sprite is bound at run time by the asset
/// code and is not among the serialised fields.
class SpriteRenderer : public Renderer {
public:
    /// Null draws nothing.
    const std::shared_ptr<const Sprite>& GetSprite() const { return _sprite; }
    void SetSprite(std::shared_ptr<const Sprite> sprite) { _sprite = std::move(sprite); }
    /// Tint multiplied into the sprite; white leaves it unchanged.
    Color GetColor() const { return _color; }
    void SetColor(Color color) { _color = color; }

    void Fields(FieldVisitor& visitor) override;

private:
    std::shared_ptr<const Sprite> _sprite;
    Color _color;
};

} // namespace engine
