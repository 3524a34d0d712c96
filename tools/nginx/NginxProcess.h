#pragma once

#include "engine/Result.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace tools {

/// nginx serving one folder on a free loopback port, as a child of this process (no daemon, no
/// master process, one worker), with its configuration, pid file and logs in `workDirectory`: the
/// real static web server that tests and benchmarks put the client against. The destructor stops and
/// reaps it, so every way out of a test or benchmark ends the server.
class NginxProcess {
public:
    static constexpr const char* kDefaultBinary = "/usr/sbin/nginx";

    /// Whether requests are logged (`AccessLog`); benchmarks leave it off.
    enum class Requests { Unlogged, Logged };

    static bool IsInstalled(const std::filesystem::path& binary = kDefaultBinary);

    NginxProcess() = default;
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;
    ~NginxProcess();

    /// Starts `binary` serving `root` and waits (at most 10 seconds of wall time) until it accepts
    /// connections; the error names what is missing or quotes nginx's error log.
    engine::Status Start(const std::filesystem::path& binary, const std::filesystem::path& root,
                         const std::filesystem::path& workDirectory, Requests requests = Requests::Unlogged);
    /// Idempotent.
    void Stop();

    bool IsRunning() const { return _pid > 0; }
    int Port() const { return _port; }
    /// "http://127.0.0.1:PORT", no trailing "/".
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(_port); }
    /// nginx's error log, for a failure's message.
    std::string ErrorLog() const;
    /// With `Requests::Logged`: one line per request answered so far, "GET /path -> 200", in the
    /// order nginx answered them.
    std::string AccessLog() const;

private:

    std::filesystem::path _workDirectory;
    pid_t _pid = -1;
    int _port = 0;
};

} // namespace tools
