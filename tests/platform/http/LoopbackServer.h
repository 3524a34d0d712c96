#pragma once

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform::http::test {

/// A cpp-httplib server on 127.0.0.1 and a free port, listening on its own thread from construction
/// until destruction. Register routes through `Routes()` before sending. Handlers may wait at the
/// server's gate (`HoldAtGate`) until the test hands out permits; the destructor opens the gate for
/// good, so no handler keeps the server from stopping.
class LoopbackServer {
public:
    /// How long a held handler waits for a permit before giving up (real seconds); only a safety bound.
    static constexpr double kHoldLimitSeconds = 10.0;

    LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer();

    httplib::Server& Routes() { return _server; }
    /// "http://127.0.0.1:PORT" + path.
    std::string Url(std::string_view path) const;

    /// Handler thread: counts the request, then waits for a permit (or the gate opening).
    void HoldAtGate();
    /// Lets `count` held handlers (present or future) go on.
    void Release(int count);
    /// Lets every handler go on, now and later.
    void OpenGate();
    /// Handlers waiting with no permit left for them.
    int Blocked() const;
    /// Handlers that have reached the gate so far.
    int Arrived() const;
    /// The most handlers inside the gate at the same time.
    int MaxInside() const;
    /// Waits (real time, bounded) until `count` handlers are blocked at the gate.
    bool WaitUntilBlocked(int count, double seconds = 10.0) const;

    /// A port on 127.0.0.1 with nothing listening (bound once and closed again).
    static int ClosedPort();

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = -1;

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    int _permits = 0;
    int _waiting = 0;
    int _inside = 0;
    int _maxInside = 0;
    int _arrived = 0;
    bool _open = false;
};

} // namespace platform::http::test
