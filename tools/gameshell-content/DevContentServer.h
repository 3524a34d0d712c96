#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Result.h"
#include "tools/gameshell-content/FaultPlan.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace tools::content {

struct ServeOptions {
    std::filesystem::path Root;
    /// 0: any free port.
    int Port = 0;
    /// JSON {"HasUpdate": bool, "ResourceData": string or object}; absent: no update.
    std::optional<std::filesystem::path> GateConfig;
    std::optional<std::filesystem::path> Faults;
};

/// A development content server on 127.0.0.1: the files below the root (GET and HEAD, with byte
/// ranges), the gate service and the log service, with fault injection. `Run` serves on the calling
/// thread until `Stop`; requests are handled on the server's worker threads.
class DevContentServer {
public:
    /// Reads the configuration files and binds the port (nothing is served before `Run`).
    /// `records` receives each log record as one line; `access` one line per request.
    static engine::Result<std::unique_ptr<DevContentServer>> Create(const ServeOptions& options, std::ostream& records,
                                                                    std::ostream& access);
    ~DevContentServer();
    DevContentServer(const DevContentServer&) = delete;
    DevContentServer& operator=(const DevContentServer&) = delete;

    int Port() const { return _port; }
    /// Blocks until `Stop`. False when the server could not start listening.
    bool Run();
    /// Any thread: ends `Run` and returns once it has ended, waking requests that wait in a delay
    /// fault. A `Run` that starts afterwards returns at once.
    void Stop();

private:
    DevContentServer() = default;
    void Handle(const httplib::Request& request, httplib::Response& response,
                const std::function<void(httplib::Response&)>& answer);
    void ServeFile(const httplib::Request& request, httplib::Response& response) const;
    void AnswerGate(const httplib::Request& request, httplib::Response& response);
    void AcceptLogRecord(const httplib::Request& request, httplib::Response& response);
    void WriteLine(std::ostream& stream, const std::string& line);

    std::filesystem::path _root;
    std::string _gateAnswer;
    std::unique_ptr<FaultPlan> _faults;
    std::unique_ptr<httplib::Server> _server;
    int _port = 0;
    std::ostream* _records = nullptr;
    std::ostream* _access = nullptr;

    std::mutex _mutex;
    std::condition_variable _stopped;
    bool _stopping = false;
    bool _running = false;
    std::vector<std::string> _logRecords;
};

} // namespace tools::content
