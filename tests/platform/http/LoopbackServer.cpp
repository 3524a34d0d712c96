/*
 * Runs an HTTP server on its own thread and lets tests park its handlers at a gate. A handler
 * enters, is counted and waits; a test watches the counts and lets handlers go one by one with
 * permits or all at once by opening the gate. One mutex guards all gate state, and each change to
 * it wakes both waiting handlers and waiting tests. The gate never closes again once open.
 */
#include "tests/platform/http/LoopbackServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cassert>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::http::test {

namespace {

// Fractions need an explicit cast to clock ticks: 0.25 becomes 250 ms.
std::chrono::steady_clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

LoopbackServer::LoopbackServer() {
    // A short keep-alive stops idle connections from holding up the shutdown for long.
    _server.set_keep_alive_timeout(1);
    // Binding comes before the thread starts, so the port is known by the time a URL is built.
    _port = _server.bind_to_any_port("127.0.0.1");
    assert(_port > 0 && "could not bind a loopback port");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so a quick test could otherwise never end.
    const auto deadline = std::chrono::steady_clock::now() + Seconds(10.0);
    while (!_server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

LoopbackServer::~LoopbackServer() {
    // Held handlers must be let go first, or the join would wait for them until their hold limit.
    OpenGate();
    _server.stop();
    _thread.join();
}

std::string LoopbackServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + std::string(path);
}

void LoopbackServer::HoldAtGate() {
    std::unique_lock lock(_mutex);
    ++_arrived;
    ++_inside;
    _maxInside = std::max(_maxInside, _inside);
    ++_waiting;
    _changed.notify_all();
    // The time limit frees a handler even if a test forgets it.
    _changed.wait_for(lock, Seconds(kHoldLimitSeconds), [this] { return _open || _permits > 0; });
    if (_permits > 0) {
        --_permits;
    }
    --_waiting;
    --_inside;
    _changed.notify_all();
}

void LoopbackServer::Release(int count) {
    const std::lock_guard lock(_mutex);
    _permits += count;
    _changed.notify_all();
}

void LoopbackServer::OpenGate() {
    const std::lock_guard lock(_mutex);
    _open = true;
    _changed.notify_all();
}

int LoopbackServer::Blocked() const {
    const std::lock_guard lock(_mutex);
    // A permit counts at once, though its handler may not have woken yet: 2 waiting with 1 permit
    // means 1 blocked.
    return _open ? 0 : std::max(0, _waiting - _permits);
}

int LoopbackServer::Arrived() const {
    const std::lock_guard lock(_mutex);
    return _arrived;
}

int LoopbackServer::MaxInside() const {
    const std::lock_guard lock(_mutex);
    return _maxInside;
}

bool LoopbackServer::WaitUntilBlocked(int count, double seconds) const {
    std::unique_lock lock(_mutex);
    // An open gate blocks nobody, so this then waits out the time and returns false.
    return _changed.wait_for(lock, Seconds(seconds), [&] { return !_open && _waiting - _permits >= count; });
}

int LoopbackServer::ClosedPort() {
    const int socketHandle = ::socket(AF_INET, SOCK_STREAM, 0);
    assert(socketHandle >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which is read back before the socket is closed.
    address.sin_port = 0;
    [[maybe_unused]] const int bound = ::bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    assert(bound == 0);
    socklen_t length = sizeof(address);
    ::getsockname(socketHandle, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socketHandle);
    return ntohs(address.sin_port);
}

} // namespace platform::http::test
