/*
 * Runs an nginx server as a child process for as long as its owner needs it. Start writes a
 * configuration, forks, executes the binary and polls the port until a connection succeeds; Stop
 * signals the child and waits for it to be reaped. The two share `_pid`, which is positive only
 * while there is a child left to reap. The log readers depend on `_workDirectory`, which Start
 * sets, and go on working after Stop.
 */
#include "tools/nginx/NginxProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tools {

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

/// A port the kernel just handed out; nginx binds it a moment later (a race only with another
/// process picking the same free port in between).
int FreePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) {
        return 0;
    }
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof(address);
    // Stays 0 unless both calls below succeed, so Start needs just one test for every failure
    // here.
    int port = 0;
    // Binding to port 0 lets the kernel choose, but `bind` does not write the choice back;
    // `getsockname` does.
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(probe);
    return port;
}

// A completed TCP connect is enough; no HTTP request is sent.
bool Accepts(int port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) {
        return false;
    }
    const sockaddr_in address = Loopback(port);
    const bool connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(probe);
    return connected;
}

// A file that cannot be opened gives an empty string, so callers can append the result to an error
// message without checking first.
std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

NginxProcess::~NginxProcess() {
    Stop();
}

bool NginxProcess::IsInstalled(const std::filesystem::path& binary) {
    return ::access(binary.c_str(), X_OK) == 0;
}

engine::Status NginxProcess::Start(const std::filesystem::path& binary, const std::filesystem::path& root,
                                   const std::filesystem::path& workDirectory, Requests requests) {
    if (!IsInstalled(binary)) {
        return engine::Status::Fail("nginx not found at " + binary.string() +
                                    " (install the nginx package, or name it with --nginx PATH)");
    }
    _workDirectory = workDirectory;
    std::error_code error;
    std::filesystem::create_directories(workDirectory, error);
    if (error) {
        return engine::Status::Fail(workDirectory.string() + ": cannot be created: " + error.message());
    }
    _port = FreePort();
    if (_port == 0) {
        return engine::Status::Fail("no free loopback port for nginx");
    }
    const std::filesystem::path config = workDirectory / "nginx.conf";
    const std::filesystem::path errorLog = workDirectory / "error.log";
    {
        // The enclosing block closes the stream, and so flushes the file, before the fork; nginx
        // must find the configuration complete.
        std::ofstream out(config);
        // With `daemon off` nginx stays in the forked process and with `master_process off` it
        // serves from there, so `_pid` is the server itself for both `kill` and `waitpid`.
        out << "daemon off;\n"
            << "master_process off;\n"
            << "worker_processes 1;\n"
            << "pid " << (workDirectory / "nginx.pid").string() << ";\n"
            << "error_log " << errorLog.string() << ";\n"
            << "events { worker_connections 1024; }\n"
            << "http {\n";
        // `$uri` is the normalised path without the query string: a GET for /a/../b?x=1 that
        // succeeds is logged as "GET /b -> 200".
        if (requests == Requests::Logged) {
            out << "  log_format requests '$request_method $uri -> $status';\n"
                << "  access_log " << (workDirectory / "access.log").string() << " requests;\n";
        } else {
            out << "  access_log off;\n";
        }
        out
            << "  sendfile on;\n"
            << "  tcp_nopush on;\n"
            << "  keepalive_requests 100000;\n"
            << "  default_type application/octet-stream;\n"
            << "  client_body_temp_path " << (workDirectory / "body").string() << ";\n"
            << "  proxy_temp_path " << (workDirectory / "proxy").string() << ";\n"
            << "  fastcgi_temp_path " << (workDirectory / "fastcgi").string() << ";\n"
            << "  uwsgi_temp_path " << (workDirectory / "uwsgi").string() << ";\n"
            << "  scgi_temp_path " << (workDirectory / "scgi").string() << ";\n"
            << "  server {\n"
            << "    listen 127.0.0.1:" << _port << ";\n"
            << "    root " << root.string() << ";\n"
            << "  }\n"
            << "}\n";
        if (!out) {
            return engine::Status::Fail(config.string() + ": cannot be written");
        }
    }
    // These strings are built before the fork so that the child has nothing to allocate between
    // `fork` and `execl`.
    const std::string binaryText = binary.string();
    const std::string prefix = workDirectory.string() + "/";
    const std::string configText = config.string();
    const std::string errorText = errorLog.string();
    _pid = ::fork();
    if (_pid < 0) {
        _pid = -1;
        return engine::Status::Fail(std::string("cannot start nginx: fork failed: ") + std::strerror(errno));
    }
    // `execl` returns only on failure. `_exit` then ends the child without running the exit
    // handlers or flushing the stdio buffers it inherited from the parent.
    if (_pid == 0) {
        // The server goes with the benchmark however that ends, a kill included.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::execl(binaryText.c_str(), binaryText.c_str(), "-e", errorText.c_str(), "-p", prefix.c_str(), "-c",
                configText.c_str(), nullptr);
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Accepts(_port)) {
        int status = 0;
        // The child is reaped by this call, so `_pid` is cleared to keep Stop from signalling a
        // number the system may reuse. The status reported is the raw wait status: a failed
        // `execl` exits with 127 and shows as 127 * 256 = 32512.
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            return engine::Status::Fail("nginx exited at start (status " + std::to_string(status) +
                                        "); its error log says: " + ErrorLog());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            return engine::Status::Fail("nginx did not accept connections on port " + std::to_string(_port) +
                                        " within 10 seconds; its error log says: " + ErrorLog());
        }
        std::this_thread::yield();
    }
    return engine::Succeeded();
}

void NginxProcess::Stop() {
    // Besides making repeated calls harmless, this keeps -1 and 0 away from `kill`, which would
    // take them as every process it may signal and the caller's own process group.
    if (_pid <= 0) {
        return;
    }
    ::kill(_pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // 0 means the child is still running; its pid or an error ends the loop.
    while (::waitpid(_pid, &status, WNOHANG) == 0) {
        // SIGKILL cannot be caught or ignored, so the blocking wait that follows it needs no
        // deadline.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, &status, 0);
            break;
        }
        std::this_thread::yield();
    }
    _pid = -1;
}

std::string NginxProcess::ErrorLog() const {
    return ReadWhole(_workDirectory / "error.log");
}

std::string NginxProcess::AccessLog() const {
    return ReadWhole(_workDirectory / "access.log");
}

} // namespace tools
