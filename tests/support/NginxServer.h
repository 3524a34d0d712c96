#pragma once

#include <filesystem>
#include <string>

#include "tests/support/TempDirectory.h"
#include "tools/nginx/NginxProcess.h"

namespace engine::test {

/// nginx serving a folder on a free loopback port for one test, with its files in a temporary folder
/// and every request logged. `IsRunning` is false when nginx is not installed (`IsInstalled`) or did
/// not come up; a test then says why (`StartError`).
class NginxServer {
public:
    static constexpr const char* kBinary = tools::NginxProcess::kDefaultBinary;

    static bool IsInstalled() { return tools::NginxProcess::IsInstalled(); }

    explicit NginxServer(const std::filesystem::path& root);

    bool IsRunning() const { return _process.IsRunning(); }
    int Port() const { return _process.Port(); }
    std::string Address() const { return _process.Address(); }
    /// Why it is not running; empty when it is.
    const std::string& StartError() const { return _startError; }
    /// One line per request answered so far, "GET /path -> 200", in the order nginx answered them.
    std::string AccessLog() const { return _process.AccessLog(); }

private:
    TempDirectory _directory;
    tools::NginxProcess _process;
    std::string _startError;
};

} // namespace engine::test
