#include "tests/support/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace engine::test {

namespace {

int FreePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

bool Accepts(int port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(probe);
    return connected;
}

std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

bool NginxServer::IsInstalled() { return ::access(kBinary, X_OK) == 0; }

NginxServer::NginxServer(const std::filesystem::path& root) {
    if (!IsInstalled()) {
        return;
    }
    _port = FreePort();
    const auto prefix = _directory.Path();
    const auto config = prefix / "nginx.conf";
    {
        std::ofstream out(config);
        out << "daemon off;\nmaster_process off;\npid " << (prefix / "nginx.pid").string() << ";\nerror_log "
            << (prefix / "error.log").string() << ";\nevents {}\nhttp {\n"
            << "  log_format requests '$request_method $uri -> $status';\n"
            << "  access_log " << (prefix / "access.log").string() << " requests;\n"
            << "  client_body_temp_path " << (prefix / "body").string() << ";\n"
            << "  proxy_temp_path " << (prefix / "proxy").string() << ";\n"
            << "  fastcgi_temp_path " << (prefix / "fastcgi").string() << ";\n"
            << "  uwsgi_temp_path " << (prefix / "uwsgi").string() << ";\n"
            << "  scgi_temp_path " << (prefix / "scgi").string() << ";\n"
            << "  server { listen 127.0.0.1:" << _port << "; root " << root.string() << "; }\n}\n";
    }
    const std::string prefixText = prefix.string() + "/";
    const std::string configText = config.string();
    const std::string errorText = (prefix / "error.log").string();
    _pid = ::fork();
    if (_pid == 0) {
        ::execl(kBinary, kBinary, "-e", errorText.c_str(), "-p", prefixText.c_str(), "-c", configText.c_str(), nullptr);
        ::_exit(127);
    }
    // Bounded by wall time: the server comes up in milliseconds, or something is wrong.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Accepts(_port)) {
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, &status, 0);
            _pid = -1;
            return;
        }
        std::this_thread::yield();
    }
}

NginxServer::~NginxServer() {
    if (_pid > 0) {
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }
}

std::string NginxServer::ErrorLog() const { return ReadWhole(_directory.Path() / "error.log"); }

std::string NginxServer::AccessLog() const { return ReadWhole(_directory.Path() / "access.log"); }

} // namespace engine::test
