#pragma once

#include "engine/Result.h"
#include "tests/tools/ChildProcess.h"
#include "tests/tools/RequestLog.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tools::test {

/// `gameshell-content serve` on a free loopback port, as a child process with a faults file. The
/// destructor kills and reaps one that was not stopped, so a failing test leaves nothing behind.
class ContentServeProcess {
public:
    /// Starts it on `root` with the fault rules `faultsJson` (a JSON array); `folder` receives the
    /// faults file and the access log. Fails with the server's error output when it does not come up.
    static engine::Result<std::unique_ptr<ContentServeProcess>>
    Start(const std::filesystem::path& root, const std::string& faultsJson, const std::filesystem::path& folder);

    int Port() const { return _port; }
    /// "http://127.0.0.1:PORT" followed by `path`.
    std::string Url(std::string_view path = {}) const;
    /// The access lines so far: one per request ("GET /path -> 200", with "(fault: ...)" when a rule
    /// applied), and the gate check lines. A line is written before the answer's body is sent.
    std::string AccessLog() const;
    /// The requests answered so far, in the order of the access log.
    std::vector<ServedRequest> Requests() const { return ParseRequests(AccessLog()); }
    /// How many requests of `path` were answered so far.
    int RequestsOf(std::string_view path) const { return CountOf(Requests(), path); }

    /// Asks the server to stop, as a script's Ctrl-C does, and waits for it: its exit status, 0 when
    /// it closed its connections and ended cleanly.
    int Stop();

private:
    ContentServeProcess() = default;

    std::unique_ptr<ChildProcess> _process;
    std::filesystem::path _accessLog;
    int _port = 0;
};

} // namespace tools::test
