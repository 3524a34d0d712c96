// gs_run_measured: runs one program the way the end-to-end benchmark needs to see it.
//   gs_run_measured RESULT_FILE PROGRAM [ARGUMENT]...
// The clock starts right before the program is started. Its standard output passes through
// unchanged; every line it writes to standard error is written to ours as "[+S.SSSSSS] line", S
// being the seconds since the start at which the line arrived. SIGINT and SIGTERM are passed on to
// the program. Once it has ended, RESULT_FILE gets "exit_status N", "max_rss_kib K" (its peak
// resident memory, from the kernel's accounting of the child) and "wall_seconds S", one per line,
// and this program ends with the program's status (128 + the signal when a signal ended it).

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

/// The program's process id, for the signal handler (0 until it runs).
volatile std::sig_atomic_t childPid = 0;

void PassOn(int signal) {
    if (childPid > 0) {
        ::kill(static_cast<pid_t>(childPid), signal);
    }
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

/// Writes the complete lines of `pending` stamped with `seconds`, keeping a trailing partial line.
void StampLines(std::string& pending, double seconds) {
    std::size_t begin = 0;
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', begin)) {
        std::fprintf(stderr, "[+%.6f] %.*s\n", seconds, static_cast<int>(end - begin), pending.data() + begin);
        begin = end + 1;
    }
    pending.erase(0, begin);
}

int ExitStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: gs_run_measured RESULT_FILE PROGRAM [ARGUMENT]...\n");
        return 2;
    }
    const std::string resultFile = argv[1];
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "gs_run_measured: pipe failed: %s\n", std::strerror(errno));
        return 1;
    }
    struct sigaction passOn {};
    passOn.sa_handler = PassOn;
    ::sigemptyset(&passOn.sa_mask);
    ::sigaction(SIGINT, &passOn, nullptr);
    ::sigaction(SIGTERM, &passOn, nullptr);

    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "gs_run_measured: fork failed: %s\n", std::strerror(errno));
        return 1;
    }
    if (pid == 0) {
        ::dup2(errors[1], STDERR_FILENO);
        ::execvp(argv[2], argv + 2);
        std::fprintf(stderr, "gs_run_measured: %s cannot be run: %s\n", argv[2], std::strerror(errno));
        ::_exit(127);
    }
    childPid = pid;
    ::close(errors[1]);

    std::string pending;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(errors[0], buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        pending.append(buffer.data(), static_cast<std::size_t>(got));
        StampLines(pending, SecondsSince(start));
    }
    ::close(errors[0]);
    if (!pending.empty()) {
        pending += '\n';
        StampLines(pending, SecondsSince(start));
    }

    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "gs_run_measured: waiting for %s failed: %s\n", argv[2], std::strerror(errno));
            return 1;
        }
    }
    const double wallSeconds = SecondsSince(start);
    childPid = 0;

    std::ofstream result(resultFile, std::ios::trunc);
    result << "exit_status " << ExitStatus(status) << "\nmax_rss_kib " << usage.ru_maxrss << "\nwall_seconds "
           << wallSeconds << "\n";
    if (!result) {
        std::fprintf(stderr, "gs_run_measured: %s cannot be written\n", resultFile.c_str());
        return 1;
    }
    return ExitStatus(status);
}
