#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

#include "tests/support/TempDirectory.h"

namespace platform::assets::test {

/// `gameshell-content serve` as a child process on a free loopback port, with a faults file;
/// stopped (SIGTERM) and reaped by the destructor.
class ContentToolServer {
public:
    /// The tool of the build this test belongs to: $GS_CONTENT_TOOL when set, else
    /// <build>/tools/gameshell-content found from the test executable's own path. Empty when absent.
    static std::filesystem::path FindTool();

    ContentToolServer(const std::filesystem::path& tool, const std::filesystem::path& root, const std::string& faultsJson);
    ContentToolServer(const ContentToolServer&) = delete;
    ContentToolServer& operator=(const ContentToolServer&) = delete;
    ~ContentToolServer();

    bool IsRunning() const { return _pid > 0 && _port > 0; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(_port); }
    /// The tool's access lines (its standard error) so far.
    std::string AccessLog() const;

private:
    engine::test::TempDirectory _directory;
    pid_t _pid = -1;
    int _output = -1;
    int _port = 0;
};

} // namespace platform::assets::test
