/*
 * Turns byte counter samples into a smoothed speed, a time left and the text that shows both.
 * Sample folds the rate of each interval into a decaying sum and keeps the matching sum of
 * weights. BytesPerSecond divides one by the other, SecondsLeft divides the remaining bytes by
 * that speed, and FormatTransferSuffix prints the results. The first sample only sets a baseline,
 * so a speed needs at least two samples at different times.
 */
#include "app/TransferEstimate.h"

#include <cmath>

#include "platform/assets/AssetPackage.h"

namespace app {

namespace {
/// Below this the download is stalled, and a time left would be meaningless.
constexpr double kStalledBytesPerSecond = 1.0;
} // namespace

TransferEstimate::TransferEstimate(double timeConstantSeconds)
    : _timeConstant(timeConstantSeconds > 0 ? timeConstantSeconds : 1.0) {}

void TransferEstimate::Reset() {
    // The last time and counters may stay stale, because the next Sample overwrites them while
    // this is false.
    _started = false;
    _weightedRate = 0;
    _weight = 0;
    _observed = 0;
}

void TransferEstimate::Sample(double realSeconds, std::int64_t downloadedBytes, std::int64_t totalBytes) {
    if (_started && (downloadedBytes < _lastDownloaded || totalBytes < _lastTotal)) {
        Reset();
    }
    if (!_started) {
        _started = true;
        _lastTime = realSeconds;
        _lastDownloaded = downloadedBytes;
        _lastTotal = totalBytes;
        return;
    }
    const double elapsed = realSeconds - _lastTime;
    _lastTotal = totalBytes;
    if (elapsed <= 0) {
        // Bytes that arrive within one instant are counted with the next interval.
        return;
    }
    const double rate = static_cast<double>(downloadedBytes - _lastDownloaded) / elapsed;
    // With a time constant of 1 s and 0.5 s between samples, keep is about 0.61. A first rate of
    // 1000 then gives a weighted rate of 393 and a weight of 0.393, and their quotient is 1000
    // again.
    const double keep = std::exp(-elapsed / _timeConstant);
    _weightedRate = _weightedRate * keep + rate * (1 - keep);
    _weight = _weight * keep + (1 - keep);
    _observed += elapsed;
    _lastTime = realSeconds;
    _lastDownloaded = downloadedBytes;
}

std::optional<double> TransferEstimate::BytesPerSecond() const {
    if (_weight <= 0 || _observed < _timeConstant / 4) {
        return std::nullopt;
    }
    return _weightedRate / _weight;
}

std::optional<double> TransferEstimate::SecondsLeft() const {
    const auto speed = BytesPerSecond();
    if (!speed) {
        return std::nullopt;
    }
    const std::int64_t remaining = _lastTotal - _lastDownloaded;
    if (remaining <= 0) {
        return 0.0;
    }
    if (*speed < kStalledBytesPerSecond) {
        return std::nullopt;
    }
    return static_cast<double>(remaining) / *speed;
}

std::string FormatDuration(double seconds) {
    // Rounding up comes before the unit is chosen, so 59.2 becomes 60 and prints as "1 min 00 s",
    // not "60 s".
    const auto whole = static_cast<std::int64_t>(std::ceil(seconds > 0 ? seconds : 0));
    const auto twoDigits = [](std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    if (whole < 60) {
        return std::to_string(whole) + " s";
    }
    if (whole < 3600) {
        return std::to_string(whole / 60) + " min " + twoDigits(whole % 60) + " s";
    }
    return std::to_string(whole / 3600) + " h " + twoDigits(whole / 60 % 60) + " min";
}

std::string FormatTransferSuffix(const TransferEstimate& estimate) {
    const auto speed = estimate.BytesPerSecond();
    if (!speed) {
        return {};
    }
    std::string text = platform::assets::AssetPackage::FormatBytes(static_cast<std::int64_t>(std::llround(*speed))) + "/s";
    if (const auto left = estimate.SecondsLeft()) {
        text += ", " + FormatDuration(*left) + " left";
    }
    return text;
}

} // namespace app
