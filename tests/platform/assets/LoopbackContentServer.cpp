/*
 * Answers HTTP requests for files below a root folder and applies the faults a test has added. The
 * constructor listens before it starts the thread, so clients can connect as soon as it returns.
 * The thread runs Serve, which passes one connection at a time to Answer; that reads the request,
 * takes a matching fault, picks status and body, records the request and sends. _faults and _seen
 * are shared with the test's thread under _mutex, and the destructor ends the loop through the
 * _wake pipe.
 */
#include "tests/platform/assets/LoopbackContentServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cassert>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace platform::assets::test {

namespace {

// Limits each wait for data, not the whole request. Connections are answered one after another, so
// a silent client holds up the others for this long.
constexpr int kReadTimeoutMilliseconds = 5000;

bool SendAll(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that
        // has hung up into an error result; the SIGPIPE sent otherwise would by default end the
        // test process.
        const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads until the blank line that ends the headers. A timeout, a closed connection or 65536 bytes
// also end it, and the caller then gets whatever has arrived, possibly nothing.
std::string ReadHead(int connection) {
    std::string head;
    char buffer[4096];
    // The whole text is searched each time, because the four end bytes may be split between two
    // reads.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd wait{connection, POLLIN, 0};
        if (::poll(&wait, 1, kReadTimeoutMilliseconds) <= 0) {
            break;
        }
        const ssize_t count = ::recv(connection, buffer, sizeof(buffer), 0);
        if (count <= 0) {
            break;
        }
        head.append(buffer, static_cast<std::size_t>(count));
    }
    return head;
}

std::string StatusText(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

LoopbackContentServer::LoopbackContentServer(std::filesystem::path root) : _root(std::move(root)) {
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the system pick a free port, so servers running side by side do not collide;
    // getsockname then reads the choice back.
    address.sin_port = 0;
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(_listener, 64) != 0) {
        throw std::runtime_error("loopback server: cannot listen");
    }
    socklen_t length = sizeof(address);
    ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    if (::pipe(_wake) != 0) {
        throw std::runtime_error("loopback server: no pipe");
    }
    // Started last, because Serve polls both the listener and the pipe at once.
    _thread = std::thread([this] { Serve(); });
}

LoopbackContentServer::~LoopbackContentServer() {
    // The byte's value does not matter, only that it makes the poll in Serve return. A request in
    // progress is finished first, and the descriptors are closed only after the join, when the
    // thread no longer uses them.
    const char stop = 's';
    [[maybe_unused]] const ssize_t written = ::write(_wake[1], &stop, 1);
    _thread.join();
    ::close(_listener);
    ::close(_wake[0]);
    ::close(_wake[1]);
}

std::string LoopbackContentServer::Address() const { return "http://127.0.0.1:" + std::to_string(_port); }

void LoopbackContentServer::AddFault(Fault fault) {
    const std::lock_guard lock(_mutex);
    _faults.push_back(std::move(fault));
}

std::vector<LoopbackContentServer::Seen> LoopbackContentServer::Requests() const {
    const std::lock_guard lock(_mutex);
    return _seen;
}

std::vector<LoopbackContentServer::Seen> LoopbackContentServer::RequestsFor(const std::string& suffix) const {
    std::vector<Seen> found;
    // Filters the copy that Requests returns. Locking _mutex here as well would deadlock, since
    // std::mutex is not recursive.
    for (const Seen& seen : Requests()) {
        if (seen.Path.ends_with(suffix)) {
            found.push_back(seen);
        }
    }
    return found;
}

void LoopbackContentServer::ClearRequests() {
    const std::lock_guard lock(_mutex);
    _seen.clear();
}

// Uses up one count of the first matching fault, in the order they were added. Spent faults stay
// in the list and are passed over, so a fault with count 2 followed by another for the same suffix
// gives the first to requests 1 and 2 and the second to request 3.
std::optional<LoopbackContentServer::Fault> LoopbackContentServer::TakeFault(const std::string& path) {
    const std::lock_guard lock(_mutex);
    for (Fault& fault : _faults) {
        if (fault.Count > 0 && path.ends_with(fault.PathSuffix)) {
            --fault.Count;
            return fault;
        }
    }
    return std::nullopt;
}

void LoopbackContentServer::Serve() {
    while (true) {
        pollfd waits[2] = {{_listener, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            continue;
        }
        // Checked before the listener, so no further connection is accepted once the destructor
        // has written its byte.
        if ((waits[1].revents & POLLIN) != 0) {
            return;
        }
        if ((waits[0].revents & POLLIN) != 0) {
            const int connection = ::accept(_listener, nullptr, nullptr);
            if (connection >= 0) {
                Answer(connection);
                ::close(connection);
            }
        }
    }
}

void LoopbackContentServer::Answer(int connection) {
    const std::string head = ReadHead(connection);
    std::istringstream lines(head);
    std::string method;
    std::string target;
    lines >> method >> target;
    std::string range;
    std::string line;
    // Drops the rest of the request line, so the loop below starts at the first header.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string name = line.substr(0, colon);
        for (char& c : name) {
            // Header names are case-insensitive. The cast to unsigned char is needed because
            // tolower is undefined for negative values other than EOF.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (name == "range") {
            range = line.substr(colon + 1);
            while (!range.empty() && range.front() == ' ') {
                range.erase(0, 1);
            }
        }
    }
    const std::string path = target.substr(0, target.find('?'));
    // Taken before the file is looked up, so a fault also applies to a path that does not exist
    // and loses a count there.
    const std::optional<Fault> fault = TakeFault(path);

    int status = 200;
    std::string body;
    std::string extraHeaders;
    // Captures by reference, so it stores the status as it is when called, after the answer has
    // been chosen.
    const auto record = [&] {
        const std::lock_guard lock(_mutex);
        _seen.push_back({path, range, status});
    };
    if (fault && fault->Status) {
        status = *fault->Status;
        body = "fault injected\n";
    } else {
        // relative_path drops the leading slash; joining an absolute path would replace _root
        // altogether.
        const std::filesystem::path file = _root / std::filesystem::path(path).relative_path();
        std::ifstream in(file, std::ios::binary);
        // Directories are tested separately because opening one for reading can succeed on Linux.
        if (method != "GET" || path.find("..") != std::string::npos || !in || std::filesystem::is_directory(file)) {
            status = 404;
            body = "not found\n";
        } else {
            std::ostringstream content;
            content << in.rdbuf();
            body = content.str();
            // Only a range with an open end is honoured. One such as bytes=0-99 gets the whole
            // file with 200, which HTTP permits.
            if (!range.empty() && !(fault && fault->IgnoreRange) && range.starts_with("bytes=") && range.back() == '-') {
                // Strips "bytes=" (6 characters) and the final dash: "bytes=100-" has 10
                // characters, so 10 - 7 = 3 are taken, giving 100.
                const std::uint64_t start = std::stoull(range.substr(6, range.size() - 7));
                // A start equal to the size is already past the end. This also catches an empty
                // file, for which size() - 1 below would wrap around.
                if (start >= body.size()) {
                    status = 416;
                    extraHeaders = "Content-Range: bytes */" + std::to_string(body.size()) + "\r\n";
                    body.clear();
                } else {
                    status = 206;
                    // Built before the body is cut, as it needs the full size. The last position
                    // is inclusive: start 4 of 10 bytes gives 4-9/10 and a body of 6.
                    extraHeaders = "Content-Range: bytes " + std::to_string(start) + "-" +
                                   std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n";
                    body = body.substr(start);
                }
            }
        }
    }
    // Recorded before anything is sent, so a client that has its answer will find the request in
    // the list.
    record();
    // Content-Length is that of the complete answer even when a fault is about to cut it short;
    // the client can detect the loss by that difference.
    const std::string headers = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
                                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
                                "Connection: close\r\n\r\n";
    if (!SendAll(connection, headers)) {
        return;
    }
    if (fault && fault->DropAfterBytes) {
        // The limit counts bytes of this answer, so for a range it starts at the range. A limit
        // beyond the body sends all of it.
        const auto keep = static_cast<std::size_t>(std::min<std::int64_t>(*fault->DropAfterBytes, static_cast<std::int64_t>(body.size())));
        // An orderly close short of the announced length: the client sees exactly `keep` bytes.
        SendAll(connection, std::string_view(body).substr(0, keep));
        return;
    }
    SendAll(connection, body);
}

} // namespace platform::assets::test
