/*
 * Turns a screen size into one scale factor: the screen is divided by the reference resolution on
 * each axis, and the match mode takes the smaller ratio, the larger one or a blend.
 */
#include "engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/Fields.h"

namespace engine {

void CanvasScaler::SetMatchWidthOrHeight(float match) {
    if (!std::isnan(match)) {
        _matchWidthOrHeight = std::clamp(match, 0.0F, 1.0F);
    }
}

float CanvasScaler::ScaleFactor(int screenWidth, int screenHeight) const {
    // The negated comparisons also catch a NaN reference size, which a plain `<= 0` test would let
    // through.
    if (screenWidth <= 0 || screenHeight <= 0 || !(_referenceResolution.x > 0) || !(_referenceResolution.y > 0)) {
        return 1;
    }
    const double widthRatio = screenWidth / static_cast<double>(_referenceResolution.x);
    const double heightRatio = screenHeight / static_cast<double>(_referenceResolution.y);
    switch (_screenMatchMode) {
    case ScreenMatchMode::Expand:
        return static_cast<float>(std::min(widthRatio, heightRatio));
    case ScreenMatchMode::Shrink:
        return static_cast<float>(std::max(widthRatio, heightRatio));
    case ScreenMatchMode::MatchWidthOrHeight:
        break;
    }
    // Blending in log space makes a 2x wider and 2x narrower screen scale symmetrically.
    const double logWidth = std::log2(widthRatio);
    const double logHeight = std::log2(heightRatio);
    // A 2160x2170 screen against 1080x2170 has logs 1 and 0, so a match of 0.5 gives 2^0.5, about
    // 1.41.
    return static_cast<float>(std::exp2(logWidth + (logHeight - logWidth) * _matchWidthOrHeight));
}

void CanvasScaler::Fields(FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("referenceResolution", _referenceResolution);
    visitor.Field("screenMatchMode", _screenMatchMode);
    // Visited through a local, so a value the visitor writes is clamped, and NaN leaves the member
    // as it was.
    float match = _matchWidthOrHeight;
    visitor.Field("matchWidthOrHeight", match);
    SetMatchWidthOrHeight(match);
}

} // namespace engine
