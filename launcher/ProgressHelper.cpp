#include "launcher/ProgressHelper.h"

#include <cmath>

namespace Game {

namespace {

/// Truncation toward zero that saturates instead of overflowing (converting an out-of-range float to
/// an integer is undefined behaviour in C++).
std::int64_t Truncate(float value, std::int32_t targetMin, std::int32_t targetMax) {
    if (std::isnan(value)) {
        return targetMin;
    }
    if (value >= 2147483648.0F) {
        return targetMax;
    }
    if (value < -2147483648.0F) {
        return targetMin;
    }
    return static_cast<std::int64_t>(value);
}

} // namespace

void ProgressHelper::Remap(std::int32_t current, std::int32_t total, std::int32_t targetMin, std::int32_t targetMax,
                           std::int32_t targetTotal, const ProgressDelegate& targetDelegate) {
    if (!targetDelegate) {
        return;
    }
    const float ratio = static_cast<float>(current) / static_cast<float>(total);
    // The span is taken in 64 bits so that a wide range cannot wrap before it becomes a float.
    const auto span = static_cast<float>(static_cast<std::int64_t>(targetMax) - targetMin);
    const float mapped = ratio * span + static_cast<float>(targetMin);
    std::int64_t value = Truncate(mapped, targetMin, targetMax);
    // Low bound first, like the engine's clamp, so an inverted range yields targetMin.
    if (value < targetMin) {
        value = targetMin;
    } else if (value > targetMax) {
        value = targetMax;
    }
    targetDelegate(static_cast<std::int32_t>(value), targetTotal);
}

} // namespace Game
