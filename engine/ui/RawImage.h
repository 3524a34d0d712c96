#pragma once

#include <memory>

#include "engine/Math.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"

namespace engine {

/// A widget that shows a whole texture (or a region of it), without a sprite. The texture is bound at
/// run time and is not among the serialised fields.
class RawImage : public Graphic {
public:
    const std::shared_ptr<const Texture>& GetTexture() const { return _texture; }
    void SetTexture(std::shared_ptr<const Texture> texture) { _texture = std::move(texture); }
    /// The shown region in texture coordinates (fractions of its size); the whole texture by default.
    Rect UvRect() const { return _uvRect; }
    void SetUvRect(Rect uvRect) { _uvRect = uvRect; }

    void Fields(FieldVisitor& visitor) override;

private:
    std::shared_ptr<const Texture> _texture;
    Rect _uvRect{0, 0, 1, 1};
};

} // namespace engine
