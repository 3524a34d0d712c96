/*
 * Runs the content tool's serve command as a child process and learns its port from what it
 * prints. The constructor writes the faults file, forks, and reads the child's standard output
 * through a pipe until the address line is complete. The child's standard error goes to
 * access.log, which AccessLog reads back. If start-up does not get that far, _port stays 0 and
 * IsRunning returns false, so callers have to ask before they use Address.
 */
#include "tests/platform/assets/ContentToolServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform::assets::test {

namespace {

constexpr std::string_view kListening = "listening on http://127.0.0.1:";

} // namespace

std::filesystem::path ContentToolServer::FindTool() {
    // An empty variable counts as unset. A configured path is returned without checking that it
    // exists.
    if (const char* configured = std::getenv("GS_CONTENT_TOOL"); configured != nullptr && *configured != '\0') {
        return configured;
    }
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    // <build>/tests/platform/platform_assets_tests -> <build>/tools/gameshell-content
    const auto tool = executable.parent_path().parent_path().parent_path() / "tools" / "gameshell-content";
    return std::filesystem::exists(tool, error) ? tool : std::filesystem::path();
}

ContentToolServer::ContentToolServer(const std::filesystem::path& tool, const std::filesystem::path& root,
                                     const std::string& faultsJson) {
    const auto faults = _directory.Write("faults.json", faultsJson);
    const auto errors = _directory.Path() / "access.log";
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return;
    }
    // The strings are made before the fork so that the child only hands over ready pointers and
    // allocates nothing before execl.
    const std::string toolText = tool.string();
    const std::string rootText = root.string();
    const std::string faultsText = faults.string();
    const std::string errorsText = errors.string();
    _pid = ::fork();
    // In the child, execl replaces the process. Only when it fails is _exit reached, which skips
    // the test program's exit handlers and buffered output.
    if (_pid == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        const int errorFile = ::open(errorsText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(errorFile, STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::execl(toolText.c_str(), toolText.c_str(), "serve", "--root", rootText.c_str(), "--port", "0", "--faults",
                faultsText.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    _output = pipeEnds[0];
    // Bounded by wall time: the tool says where it listens within milliseconds, or it failed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wait{_output, POLLIN, 0};
        // Waits at most 100 ms at a time, so the deadline is noticed even if the child prints
        // nothing.
        if (::poll(&wait, 1, 100) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t count = ::read(_output, buffer, sizeof(buffer));
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        const auto at = text.find(kListening);
        // The line can arrive in pieces. Waiting for its newline keeps a port such as 40123 from
        // being read as 40.
        const auto end = at == std::string::npos ? std::string::npos : text.find('\n', at);
        if (end != std::string::npos) {
            _port = std::atoi(text.substr(at + kListening.size(), end - at - kListening.size()).c_str());
            return;
        }
    }
}

ContentToolServer::~ContentToolServer() {
    // After a failed pipe or fork _pid is -1, and kill with -1 would signal every process this
    // user may signal.
    if (_pid > 0) {
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }
    if (_output >= 0) {
        ::close(_output);
    }
}

std::string ContentToolServer::AccessLog() const {
    std::ifstream in(_directory.Path() / "access.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace platform::assets::test
