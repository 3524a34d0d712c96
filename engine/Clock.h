#pragma once

#include <chrono>

namespace engine {

/// The one source of time the engine reads. Everything time-related (game, unscaled and real time,
/// frame pacing) derives from it, so replacing it with a `VirtualClock` makes a run deterministic.
class Clock {
public:
    virtual ~Clock() = default;
    /// Seconds since an arbitrary fixed origin; never decreases.
    virtual double Now() const = 0;
    /// Blocks the calling thread until `Now()` reaches `deadline` (the frame pacer's only wait).
    virtual void WaitUntil(double deadline) = 0;
};

/// The machine's monotonic clock.
class SteadyClock final : public Clock {
public:
    double Now() const override;
    void WaitUntil(double deadline) override;
};

/// A clock that moves only when told. `WaitUntil` jumps straight to the deadline, so a paced frame
/// loop on a virtual clock runs simulated seconds in microseconds.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double start = 0.0) : _now(start) {}
    double Now() const override { return _now; }
    void WaitUntil(double deadline) override {
        if (deadline > _now) {
            _now = deadline;
        }
    }
    void Advance(double seconds) { _now += seconds; }

private:
    double _now;
};

} // namespace engine
