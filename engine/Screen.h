#pragma once

#include "engine/Math.h"

namespace engine {

/// Screen size and safe area in pixels; front ends and tests set them. Main thread only.
class Screen {
public:
    int Width() const { return _width; }
    int Height() const { return _height; }
    /// Setting the size resets the safe area to the whole screen.
    void SetSize(int width, int height) {
        _width = width;
        _height = height;
        _safeArea = Rect{0, 0, static_cast<float>(width), static_cast<float>(height)};
    }
    Rect SafeArea() const { return _safeArea; }
    void SetSafeArea(Rect area) { _safeArea = area; }
    /// Whether the display may dim and sleep; the shell keeps it awake.
    bool NeverSleep() const { return _neverSleep; }
    void SetNeverSleep(bool neverSleep) { _neverSleep = neverSleep; }

private:
    int _width = 1080;
    int _height = 2170;
    Rect _safeArea{0, 0, 1080, 2170};
    bool _neverSleep = false;
};

} // namespace engine
