/*
 * Keeps saturation within its range and hands the override's values to a field visitor.
 */
#include "engine/render/ColorAdjustments.h"

#include <algorithm>
#include <cmath>

#include "engine/Fields.h"

namespace engine {

void ColorAdjustments::SetSaturation(float saturation) {
    if (!std::isnan(saturation)) {
        _saturation = std::clamp(saturation, -100.0F, 100.0F);
    }
}

void ColorAdjustments::Fields(FieldVisitor& visitor) {
    visitor.Field("colorAdjustments.active", _active);
    // Visited through a copy so that whatever the visitor leaves in it passes the setter: 250 is
    // stored as 100, NaN keeps the old value.
    float saturation = _saturation;
    visitor.Field("colorAdjustments.saturation", saturation);
    SetSaturation(saturation);
    visitor.Field("colorAdjustments.colorFilter", _colorFilter);
    visitor.Field("colorAdjustments.postExposure", _postExposure);
}

} // namespace engine
