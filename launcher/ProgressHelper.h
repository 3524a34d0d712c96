#pragma once

#include "launcher/ProgressDelegate.h"

#include <cstdint>

namespace Game {

/// Maps a step count onto a range of another step count.
class ProgressHelper {
public:
    /// Calls `targetDelegate(value, targetTotal)` with `current` / `total` mapped onto `targetMin` to
    /// `targetMax` (single-precision ratio, truncated toward zero, clamped to the range); nothing when
    /// `targetDelegate` is empty. A ratio that is not a finite number (`total` 0) or lies beyond the
    /// integers saturates: +infinity and too large give `targetMax`, NaN and too small `targetMin`.
    static void Remap(std::int32_t current, std::int32_t total, std::int32_t targetMin, std::int32_t targetMax,
                      std::int32_t targetTotal, const ProgressDelegate& targetDelegate);
};

} // namespace Game
