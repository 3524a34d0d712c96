#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace app {

/// Reads lines from a file descriptor (standard input) on a thread of its own, so the frame loop
/// never blocks on the player. Lines are handed over without their line break (and without a
/// trailing '\r'); a last line without a line break counts as a line. The destructor stops the thread
/// and waits for it, also while it waits for input.
class LineReader {
public:
    using LineHandler = std::function<void(std::string line)>;
    using EndHandler = std::function<void()>;

    /// Both handlers run on the reader's thread, in input order; `onEnd` once, at the end of the input
    /// or after a read error, and not after the reader was stopped. `fd` stays open and owned by the
    /// caller.
    LineReader(int fd, LineHandler onLine, EndHandler onEnd);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader();

private:
    void Read();

    int _fd;
    int _stopPipe[2] = {-1, -1};
    /// For a system without a free pipe: the thread then wakes up now and then to look at it.
    std::atomic<bool> _stopping = false;
    LineHandler _onLine;
    EndHandler _onEnd;
    std::thread _thread;
};

} // namespace app
