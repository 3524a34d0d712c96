#pragma once

#include <memory>

#include "engine/render/Sprite.h"
#include "engine/ui/Graphic.h"

namespace engine {

enum class ImageType { Simple, Sliced, Tiled, Filled };

/// A widget that shows a sprite. The sprite is bound at run time by the asset code and is not among the
/// serialised fields.
class Image : public Graphic {
public:
    /// Null shows a plain rectangle of the colour.
    const std::shared_ptr<const Sprite>& GetSprite() const { return _sprite; }
    void SetSprite(std::shared_ptr<const Sprite> sprite) { _sprite = std::move(sprite); }
    ImageType Type() const { return _type; }
    void SetType(ImageType type) { _type = type; }
    /// Shown fraction of a `Filled` image (progress bars); clamped to [0, 1], NaN ignored.
    float FillAmount() const { return _fillAmount; }
    void SetFillAmount(float amount);

    void Fields(FieldVisitor& visitor) override;

private:
    std::shared_ptr<const Sprite> _sprite;
    ImageType _type = ImageType::Simple;
    float _fillAmount = 1;
};

} // namespace engine
