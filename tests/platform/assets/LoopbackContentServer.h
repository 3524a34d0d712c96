#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::assets::test {

/// A small static HTTP/1.1 server on 127.0.0.1 for the package's tests: serves the files below a
/// folder, answers "Range: bytes=N-" with 206 (416 past the end), closes every connection after
/// one answer, records every request, and injects faults. One thread, started by the constructor
/// and joined by the destructor.
class LoopbackContentServer {
public:
    /// A fault for requests whose path ends with `PathSuffix`, applied to the first `Count` of them.
    struct Fault {
        std::string PathSuffix;
        int Count = 1;
        /// Sends the real headers and this many body bytes, then closes the connection.
        std::optional<std::int64_t> DropAfterBytes;
        /// Answers this status with a short text instead of the file.
        std::optional<int> Status;
        /// Ignores a Range header and sends the whole file with 200.
        bool IgnoreRange = false;

        static Fault DropAfter(std::string pathSuffix, std::int64_t bytes, int count = 1) {
            Fault fault;
            fault.PathSuffix = std::move(pathSuffix);
            fault.Count = count;
            fault.DropAfterBytes = bytes;
            return fault;
        }
        static Fault Failing(std::string pathSuffix, int status, int count = 1) {
            Fault fault;
            fault.PathSuffix = std::move(pathSuffix);
            fault.Count = count;
            fault.Status = status;
            return fault;
        }
    };

    struct Seen {
        std::string Path;
        /// The Range header as sent, or empty.
        std::string Range;
        int Status = 0;
    };

    explicit LoopbackContentServer(std::filesystem::path root);
    LoopbackContentServer(const LoopbackContentServer&) = delete;
    LoopbackContentServer& operator=(const LoopbackContentServer&) = delete;
    ~LoopbackContentServer();

    int Port() const { return _port; }
    /// "http://127.0.0.1:PORT".
    std::string Address() const;
    void AddFault(Fault fault);
    std::vector<Seen> Requests() const;
    /// Requests whose path ends with `suffix`.
    std::vector<Seen> RequestsFor(const std::string& suffix) const;
    void ClearRequests();

private:
    void Serve();
    void Answer(int connection);
    std::optional<Fault> TakeFault(const std::string& path);

    std::filesystem::path _root;
    int _listener = -1;
    int _wake[2] = {-1, -1};
    int _port = 0;
    mutable std::mutex _mutex;
    std::vector<Fault> _faults;
    std::vector<Seen> _seen;
    std::thread _thread;
};

} // namespace platform::assets::test
