#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

/// How a canvas scaler weighs the screen's width and height against the reference resolution.
enum class ScreenMatchMode {
    /// Blends the width and height ratios by `MatchWidthOrHeight`, in log space.
    MatchWidthOrHeight,
    /// Scales so the whole reference area fits on screen (the smaller ratio).
    Expand,
    /// Scales so the reference area covers the screen (the larger ratio).
    Shrink,
};

/// Scales a canvas with the screen size, so a layout made for the reference resolution keeps its
/// proportions on other screens.
class CanvasScaler : public Component {
public:
    /// In pixels; the layout's design size.
    Vector2 ReferenceResolution() const { return _referenceResolution; }
    void SetReferenceResolution(Vector2 resolution) { _referenceResolution = resolution; }
    ScreenMatchMode GetScreenMatchMode() const { return _screenMatchMode; }
    void SetScreenMatchMode(ScreenMatchMode mode) { _screenMatchMode = mode; }
    /// 0 matches the width, 1 the height, values between blend; clamped to [0, 1], NaN ignored.
    float MatchWidthOrHeight() const { return _matchWidthOrHeight; }
    void SetMatchWidthOrHeight(float match);

    /// Canvas units to screen pixels for a screen of the given size (in pixels). For
    /// `MatchWidthOrHeight`: 2^lerp(log2(w / refW), log2(h / refH), match). 1 when a size or the
    /// reference resolution is not positive.
    float ScaleFactor(int screenWidth, int screenHeight) const;

    void Fields(FieldVisitor& visitor) override;

private:
    Vector2 _referenceResolution{1080, 2170};
    ScreenMatchMode _screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float _matchWidthOrHeight = 0;
};

} // namespace engine
