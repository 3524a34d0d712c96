#pragma once

#include "engine/Math.h"

namespace engine {

class FieldVisitor;

/// The colour-adjustments override of a post-processing volume: applied to the cameras the volume
/// affects while the override is active.
class ColorAdjustments {
public:
    /// Whether the override takes part in blending at all.
    bool IsActive() const { return _active; }
    void SetActive(bool active) { _active = active; }
    /// -100 (grey) to 100 (doubled); 0 leaves colours unchanged. Clamped, NaN ignored.
    float Saturation() const { return _saturation; }
    void SetSaturation(float saturation);
    /// Multiplied into the image; white leaves it unchanged.
    Color ColorFilter() const { return _colorFilter; }
    void SetColorFilter(Color filter) { _colorFilter = filter; }
    /// Brightness change in exposure stops (EV); 1 doubles the light.
    float PostExposure() const { return _postExposure; }
    void SetPostExposure(float stops) { _postExposure = stops; }

    /// Lists the fields under names prefixed "colorAdjustments.", for the owning volume's `Fields`.
    void Fields(FieldVisitor& visitor);

private:
    bool _active = true;
    float _saturation = 0;
    Color _colorFilter;
    float _postExposure = 0;
};

} // namespace engine
