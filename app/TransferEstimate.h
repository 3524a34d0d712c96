#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

/// Transfer speed and time left of a running download, smoothed so the numbers the player reads do
/// not jump with every chunk: the speed is an exponential moving average of the per-sample rates,
/// weighted by the time each sample covers, with a time constant of about one second of real time.
/// Early on the average is corrected for its missing history, so the first figures are the plain
/// mean rate rather than a value pulled towards zero. Plain object; the caller supplies the time.
class TransferEstimate {
public:
    /// `timeConstantSeconds`: how long it takes an old rate's weight to fall to 1/e.
    explicit TransferEstimate(double timeConstantSeconds = 1.0);

    /// One observation at `realSeconds` (any clock that never goes back) of the package's byte
    /// counters. A drop of either counter means a new round of downloads: the estimate starts over.
    void Sample(double realSeconds, std::int64_t downloadedBytes, std::int64_t totalBytes);
    void Reset();

    /// Bytes per second; no value until a quarter of the time constant has been observed.
    std::optional<double> BytesPerSecond() const;
    /// Seconds until the remaining bytes are in at the smoothed speed; 0 once nothing remains, no
    /// value while the speed is unknown or practically zero.
    std::optional<double> SecondsLeft() const;

private:
    double _timeConstant;
    bool _started = false;
    double _lastTime = 0;
    std::int64_t _lastDownloaded = 0;
    std::int64_t _lastTotal = 0;
    double _weightedRate = 0;
    double _weight = 0;
    double _observed = 0;
};

/// "12 s", "3 min 05 s", "2 h 07 min"; seconds are rounded up, so a transfer never shows "0 s" while
/// bytes remain.
std::string FormatDuration(double seconds);

/// What the download line shows beside the flow's text: "1.5 MB/s, 12 s left"; "1.5 MB/s" alone
/// when the time left is unknown, and empty when the speed is.
std::string FormatTransferSuffix(const TransferEstimate& estimate);

} // namespace app
