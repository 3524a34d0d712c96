/*
 * Spawns a program and reads its stdout through a pipe. ReadLine and ReadRest both take from one
 * buffer that Fill tops up, so lines can be read first and the remainder later without losing
 * bytes. Wait reaps the child once and keeps the status, which also tells the destructor that
 * there is nothing left to kill. RunTool chains these steps for a program that runs to its end.
 */
#include "tests/tools/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tools::test {

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& arguments,
                                                  const std::vector<std::string>& environment,
                                                  const std::filesystem::path& stderrFile) {
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of spawned programs; the copy that dup2 puts on
    // stdout does not carry the flag and survives.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        variables.emplace_back(*entry);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    // These pointers borrow from `arguments` and `variables`, which must stay unchanged until the
    // spawn returns.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    std::unique_ptr<ChildProcess> child(new ChildProcess());
    // No PATH search happens here, so the program must be given as a path. Errors come back as the
    // return value.
    const int spawned = posix_spawn(&child->_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    // Our write end is closed on success too: while it is open, the pipe cannot report end of
    // output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    child->_stdout = pipeEnds[0];
    return child;
}

ChildProcess::~ChildProcess() {
    // Once the status has been taken, the pid may belong to another process and must not be
    // signalled.
    if (_pid > 0 && !_status) {
        ::kill(_pid, SIGKILL);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }
    if (_stdout >= 0) {
        ::close(_stdout);
    }
}

// False means a timeout, a failed poll or the end of output; the last also sets `_ended`.
bool ChildProcess::Fill(std::chrono::milliseconds timeout) {
    if (_ended) {
        return false;
    }
    pollfd waiting{_stdout, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) {
        return false;
    }
    char block[4096];
    const ssize_t count = ::read(_stdout, block, sizeof block);
    if (count <= 0) {
        _ended = true;
        return false;
    }
    _buffered.append(block, static_cast<std::size_t>(count));
    return true;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    // One deadline covers the whole call, so output trickling in without a line break cannot
    // extend it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // An unfinished last line stays buffered: for "a\nb" this returns "a", then nothing, and
        // ReadRest still gets "b".
        if (const std::size_t end = _buffered.find('\n'); end != std::string::npos) {
            std::string line = _buffered.substr(0, end);
            _buffered.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Fill(left)) {
            return std::nullopt;
        }
    }
}

std::string ChildProcess::ReadRest() {
    while (Fill(std::chrono::seconds(60))) {
    }
    std::string rest = std::move(_buffered);
    // A moved-from string has unspecified contents, so it is emptied explicitly.
    _buffered.clear();
    return rest;
}

void ChildProcess::Signal(int signal) { ::kill(_pid, signal); }

int ChildProcess::Wait() {
    if (!_status) {
        int status = 0;
        while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Exit code 3 stays 3, while death by SIGKILL (9) gives 137.
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return *_status;
}

ToolRun RunTool(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                const std::vector<std::string>& environment) {
    std::vector<std::string> command{GS_CONTENT_TOOL};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::filesystem::path errors = scratch / "tool-stderr.txt";
    auto child = ChildProcess::Start(command, environment, errors);
    ToolRun run;
    // Reading comes before waiting: a child that filled the pipe would block on its write and not
    // exit.
    run.Out = child->ReadRest();
    run.ExitCode = child->Wait();
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    run.Err = text.str();
    return run;
}

} // namespace tools::test
