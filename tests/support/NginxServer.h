#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

#include "tests/support/TempDirectory.h"

namespace engine::test {

/// nginx serving a folder on a free loopback port, as a child process of the test (no daemon, no
/// master process), stopped and reaped by the destructor. `IsRunning` is false when nginx is not
/// installed (`IsInstalled`) or did not come up.
class NginxServer {
public:
    static constexpr const char* kBinary = "/usr/sbin/nginx";

    static bool IsInstalled();

    explicit NginxServer(const std::filesystem::path& root);
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;
    ~NginxServer();

    bool IsRunning() const { return _pid > 0; }
    int Port() const { return _port; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(_port); }
    /// nginx's error log, for a failing test's message.
    std::string ErrorLog() const;
    /// One line per request answered so far, "GET /path -> 200", in the order nginx answered them.
    std::string AccessLog() const;

private:
    TempDirectory _directory;
    pid_t _pid = -1;
    int _port = 0;
};

} // namespace engine::test
