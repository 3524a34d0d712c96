/*
 * Cuts the bytes of a descriptor into lines on a thread of its own, which sleeps in `poll` on the
 * input and on the read end of a pipe. To stop, the destructor sets a flag, writes a byte to the
 * pipe so the sleep ends, joins, and only then closes the pipe. The handlers run on that thread,
 * so whatever they touch must be synchronised with its other users.
 */
#include "app/LineReader.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace app {

LineReader::LineReader(int fd, LineHandler onLine, EndHandler onEnd)
    : _fd(fd), _onLine(std::move(onLine)), _onEnd(std::move(onEnd)) {
    if (::pipe(_stopPipe) != 0) {
        _stopPipe[0] = _stopPipe[1] = -1;
    }
    _thread = std::thread([this] { Read(); });
}

LineReader::~LineReader() {
    _stopping = true;
    if (_stopPipe[1] >= 0) {
        const char stop = 's';
        while (::write(_stopPipe[1], &stop, 1) < 0 && errno == EINTR) {
        }
    }
    _thread.join();
    for (const int end : _stopPipe) {
        if (end >= 0) {
            ::close(end);
        }
    }
}

void LineReader::Read() {
    std::string pending;
    std::array<char, 4096> buffer{};
    const auto deliver = [this](std::string line) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        _onLine(std::move(line));
    };
    for (;;) {
        std::array<pollfd, 2> watched{{{_fd, POLLIN, 0}, {_stopPipe[0], POLLIN, 0}}};
        const nfds_t count = _stopPipe[0] >= 0 ? 2 : 1;
        // Without a pipe no byte can end the sleep on a stop, so it times out every 100 ms and the
        // loop looks at `_stopping` again.
        const int timeoutMs = count == 2 ? -1 : 100;
        if (_stopping) {
            return;
        }
        if (::poll(watched.data(), count, timeoutMs) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (count == 2 && (watched[1].revents & POLLIN) != 0) {
            return;
        }
        if (watched[0].revents == 0) {
            continue;
        }
        const ssize_t got = ::read(_fd, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        pending.append(buffer.data(), static_cast<std::size_t>(got));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            deliver(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    // A stop returns earlier, dropping a partial line and skipping `_onEnd`.
    if (!pending.empty()) {
        deliver(std::move(pending));
    }
    _onEnd();
}

} // namespace app
