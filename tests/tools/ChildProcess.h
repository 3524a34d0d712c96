#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tools::test {

/// A program started with its stdout on a pipe this object reads and its stderr in a file. The
/// destructor kills and reaps a child that is still running, so a failing test leaves nothing behind.
class ChildProcess {
public:
    /// `arguments[0]` is the program. `environment` entries ("NAME=value") are added to ours.
    static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& environment,
                                               const std::filesystem::path& stderrFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// The next stdout line without its line break; empty at end of output or after `timeout`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    /// Everything left on stdout, up to the end of output.
    std::string ReadRest();
    void Signal(int signal);
    /// The exit status, or 128 + the signal that ended the child.
    int Wait();

private:
    ChildProcess() = default;
    bool Fill(std::chrono::milliseconds timeout);

    pid_t _pid = -1;
    int _stdout = -1;
    std::string _buffered;
    bool _ended = false;
    std::optional<int> _status;
};

struct ToolRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

/// Runs the content tool to its end.
ToolRun RunTool(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                const std::vector<std::string>& environment = {});

} // namespace tools::test
