#pragma once

#include "tests/blackbox/CacheAudit.h"
#include "tests/tools/SamplePackage.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace blackbox::test {

/// What the test sees of the client's first run while it waits for the kill point.
struct RunView {
    /// The client's log so far.
    std::string ClientLog;
    /// The content server's access log so far.
    std::string ServerLog;
    CacheSnapshot Cache;
};

/// A point of a cold update at which the client is killed: the fault rules that hold the first run
/// there (a stalled answer), if the point needs any, and the observation that it has arrived.
struct KillPoint {
    std::string Name;
    std::string Faults = "[]";
    std::function<bool(const RunView&)> Reached;
};

struct CycleReport {
    std::string Point;
    /// What went wrong, one line each; empty when the cycle found everything as it must be.
    std::vector<std::string> Problems;
};

/// One cycle in `folder`: a client with an empty cache is started against a server with the point's
/// faults and killed with SIGKILL once the point is reached; its cache is audited; it is restarted
/// against a server without faults and must end in the sample game, without fetching any file that
/// was complete at the kill and resuming every partial one with a range request; then its cache must
/// hold the complete, current release. Never throws; safe to run several cycles at once.
CycleReport RunKillCycle(const tools::test::SamplePackage& release, const KillPoint& point,
                         const std::filesystem::path& folder);

} // namespace blackbox::test
