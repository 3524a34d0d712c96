#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/Clock.h"
#include "engine/Runtime.h"
#include "tests/support/TempDirectory.h"

namespace engine::test {

/// A runtime on a virtual clock with its own empty data folder; nothing is shared between tests.
/// Frames run at 64 per second of virtual time: a frame length binary floating point holds exactly,
/// so deadlines fall on exact frames.
class RuntimeFixture : public ::testing::Test {
public:
    static constexpr int kFramesPerSecond = 64;

    RuntimeFixture();
    ~RuntimeFixture() override;

    Runtime& Engine() { return *_runtime; }
    VirtualClock& Clock() { return *_clock; }
    const TempDirectory& Data() const { return _data; }
    /// One frame, then the virtual clock moves on by one frame length.
    void Frame(int count = 1) { _runtime->RunFrames(count); }
    /// Runs frames until `done` holds, for work that happens on other threads (file reads, loopback
    /// servers): bounded by `realSeconds` of wall time, since virtual frames take no time at all.
    bool RunUntil(const std::function<bool()>& done, double realSeconds = 10.0);
    /// Destroys the runtime before the fixture ends (to check shutdown behaviour).
    void ShutDown() { _runtime.reset(); }

private:
    TempDirectory _data;
    std::shared_ptr<VirtualClock> _clock = std::make_shared<VirtualClock>();
    std::unique_ptr<Runtime> _runtime;
};

} // namespace engine::test
