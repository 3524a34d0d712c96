/*
 * Fetches a content set with curl or aria2c as a child process and measures how long the program
 * takes. MeasureTool creates the output folder, writes a list file in the tool's own format, runs
 * the command and then compares the files on disk with the set. WriteList and CheckOutput both
 * take file names from OutputName, so the name a tool is told to write is the one looked for
 * afterwards. The clock spans only RunProgram, and a failure at any stage gives an error in place
 * of a time.
 */
#include "bench/download/ToolDownload.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench::download {

namespace {

/// One output file name per published file: flat, so neither tool has to create folders.
std::string OutputName(const PublishedFile& file) {
    return file.Name;
}

// Curl gets the full output path for each file because its command names no folder; aria2c gets
// the bare name and finds the folder through its -d option.
engine::Status WriteList(Tool tool, const ContentSet& set, const std::string& serverAddress,
                         const std::filesystem::path& listFile, const std::filesystem::path& outputDirectory) {
    std::ofstream out(listFile, std::ios::trunc);
    for (const PublishedFile& file : set.Files()) {
        const std::string url = serverAddress + "/" + file.UrlPath;
        if (tool == Tool::Curl) {
            out << "url = \"" << url << "\"\n"
                << "output = \"" << (outputDirectory / OutputName(file)).string() << "\"\n";
        } else {
            // The indentation is part of the format: aria2c reads an indented line as an option of
            // the URL above it.
            out << url << "\n  out=" << OutputName(file) << "\n";
        }
    }
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows
    // in the stream state tested next.
    out.close();
    if (!out) {
        return engine::Status::Fail(listFile.string() + ": cannot be written");
    }
    return engine::Succeeded();
}

/// Runs the command with its standard output sent to standard error (the table owns standard
/// output); the exit status, or an error when it could not run.
engine::Result<int> RunProgram(const std::vector<std::string>& command) {
    // The pointers refer to the strings in `command`, which must stay unchanged until exec. The
    // array is built before the fork, so the child has nothing to allocate.
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& part : command) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    // Tells a failed exec apart from a program that itself exits with 127. Both ends close on
    // exec, so a successful start gives the parent end of file, while a failed one delivers the
    // child's errno.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return engine::Result<int>::Fail(std::string("pipe failed: ") + std::strerror(errno));
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return engine::Result<int>::Fail(std::string("fork failed: ") + std::strerror(errno));
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(report[0]);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        // The parent learns why through the pipe, which exec would have closed.
        const int failure = errno;
        [[maybe_unused]] const ssize_t sent = ::write(report[1], &failure, sizeof(failure));
        ::_exit(127);
    }
    ::close(report[1]);
    int execError = 0;
    // Blocks until exec has succeeded or failed. The parent's write end has to be closed first, or
    // end of file would never come.
    const ssize_t got = ::read(report[0], &execError, sizeof(execError));
    ::close(report[0]);
    int status = 0;
    // A signal can interrupt the wait, which is then repeated. The child is reaped here even when
    // exec failed, so no zombie stays behind.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof(execError))) {
        return engine::Result<int>::Fail(command.front() + " cannot be run: " + std::strerror(execError) +
                                         (execError == ENOENT ? " (is it installed and on PATH?)" : ""));
    }
    // A program ended by a signal has no exit status to return, so it is reported as an error.
    if (WIFSIGNALED(status)) {
        return engine::Result<int>::Fail(command.front() + " was killed by signal " + std::to_string(WTERMSIG(status)));
    }
    return engine::Result<int>::Ok(WEXITSTATUS(status));
}

// Compares sizes, not contents, and stops at the first file that differs. Files in the folder that
// the set does not name go unnoticed.
engine::Status CheckOutput(Tool tool, const ContentSet& set, const std::filesystem::path& outputDirectory) {
    for (const PublishedFile& file : set.Files()) {
        const std::filesystem::path path = outputDirectory / OutputName(file);
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (error || size != file.Size) {
            return engine::Status::Fail(
                ToolName(tool) + " left " + path.string() +
                (error ? " missing" : " with " + std::to_string(size) + " of " + std::to_string(file.Size) + " bytes"));
        }
    }
    return engine::Succeeded();
}

} // namespace

std::string ToolName(Tool tool) {
    return tool == Tool::Curl ? "curl" : "aria2c";
}

std::vector<std::string> ToolCommand(Tool tool, const std::filesystem::path& listFile,
                                     const std::filesystem::path& outputDirectory, int parallel) {
    const std::string count = std::to_string(parallel);
    if (tool == Tool::Curl) {
        return {"curl", "--parallel", "--parallel-max", count, "--silent", "--fail", "-K", listFile.string()};
    }
    // One connection per server (-x 1) with `count` downloads at once (-j) matches curl's one
    // transfer per file, so `parallel` means the same for both tools.
    return {"aria2c",
            "-j",
            count,
            "-x",
            "1",
            "-i",
            listFile.string(),
            "-d",
            outputDirectory.string(),
            "--quiet",
            "--allow-overwrite=true",
            "--auto-file-renaming=false"};
}

engine::Result<double> MeasureTool(Tool tool, const ContentSet& set, const std::string& serverAddress,
                                   const std::filesystem::path& workDirectory,
                                   const std::filesystem::path& outputDirectory, int parallel) {
    using R = engine::Result<double>;
    const std::string name = ToolName(tool);
    // Separate names let both tools use the same work directory without overwriting each other's
    // list.
    const std::filesystem::path listFile = workDirectory / (tool == Tool::Curl ? "urls.cfg" : "list.txt");
    std::error_code error;
    // A folder that already exists is no error here, so passing a new one is up to the caller.
    std::filesystem::create_directories(outputDirectory, error);
    if (error) {
        return R::Fail(outputDirectory.string() + ": cannot be created: " + error.message());
    }
    if (auto written = WriteList(tool, set, serverAddress, listFile, outputDirectory); !written) {
        return R::Fail(written.Error());
    }
    const auto command = ToolCommand(tool, listFile, outputDirectory, parallel);
    const auto start = std::chrono::steady_clock::now();
    auto ran = RunProgram(command);
    // Read before the result is examined; the span covers fork, exec, the transfers and reaping
    // the child.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ran) {
        return R::Fail(ran.Error());
    }
    if (ran.Value() != 0) {
        return R::Fail(name + " failed with exit status " + std::to_string(ran.Value()) + " on set " +
                       set.Shape().Name);
    }
    if (auto checked = CheckOutput(tool, set, outputDirectory); !checked) {
        return R::Fail(checked.Error());
    }
    return R::Ok(seconds);
}

} // namespace bench::download
