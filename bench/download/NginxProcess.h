#pragma once

#include "engine/Result.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace bench::download {

/// nginx serving one folder on a free loopback port, as a child of this process (no daemon, no
/// master process, one worker), with its configuration, pid file and error log in `workDirectory`.
/// The destructor stops and reaps it, so every way out of the benchmark ends the server.
class NginxProcess {
public:
    static constexpr const char* kDefaultBinary = "/usr/sbin/nginx";

    NginxProcess() = default;
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;
    ~NginxProcess();

    /// Starts `binary` serving `root` and waits (at most 10 seconds of wall time) until it accepts
    /// connections; the error names what is missing or quotes nginx's error log.
    engine::Status Start(const std::filesystem::path& binary, const std::filesystem::path& root,
                         const std::filesystem::path& workDirectory);
    /// Idempotent.
    void Stop();

    int Port() const { return _port; }
    /// "http://127.0.0.1:PORT", no trailing "/".
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    std::string ErrorLog() const;

    std::filesystem::path _workDirectory;
    pid_t _pid = -1;
    int _port = 0;
};

} // namespace bench::download
