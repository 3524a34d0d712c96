#pragma once

#include <cstdint>
#include <iosfwd>

namespace app {

/// What `--report` writes, for benchmarks and for anyone counting the frames a start-up takes: after
/// every start-up milestone one line naming the frame it fell in,
///     gameshell: frame 29: [Timer][NativeGame] 0.473 State(Hotfix Game Awake) time = 49ms
/// and, once the frame loop has returned, `FrameLoopEnded`'s line. Frame 0 is the time before the
/// first frame. Milestones are reported on the main thread; lines logged on other threads are not
/// looked at. Lives on the main thread, inside the runtime's lifetime; `out` outlives it.
class MilestoneReport {
public:
    explicit MilestoneReport(std::ostream& out);
    ~MilestoneReport();
    MilestoneReport(const MilestoneReport&) = delete;
    MilestoneReport& operator=(const MilestoneReport&) = delete;

    /// "gameshell: the frame loop ended after N frames, S s of real time since start-up".
    void FrameLoopEnded(std::int64_t frames, double realSeconds);

private:
    std::ostream& _out;
    int _sinkId = 0;
};

} // namespace app
