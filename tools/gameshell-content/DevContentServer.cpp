#include "tools/gameshell-content/DevContentServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#include "engine/FileContents.h"

namespace tools::content {

using nlohmann::json;

namespace {

constexpr const char* kGatePath = "/api/server/checkresource";
constexpr const char* kLogPath = "/api/LogWrenn";
/// The largest write of a stalling answer before it stalls.
constexpr std::size_t kStallBlock = 64 * 1024;

/// The file below `root` that a request path names, or empty for anything that could leave the root.
std::optional<std::filesystem::path> FileBelow(const std::filesystem::path& root, const std::string& requestPath) {
    if (requestPath.size() < 2 || requestPath.front() != '/') {
        return std::nullopt;
    }
    const std::string relative = requestPath.substr(1);
    if (relative.find('\\') != std::string::npos || relative.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string segment = relative.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return std::nullopt;
        }
        start = end + 1;
    }
    std::error_code error;
    const std::filesystem::path file = std::filesystem::weakly_canonical(root / relative, error);
    if (error) {
        return std::nullopt;
    }
    // A symbolic link inside the root must not lead out of it either.
    const std::string rootText = root.string() + "/";
    if (!file.string().starts_with(rootText)) {
        return std::nullopt;
    }
    return file;
}

/// Writes part of `body`: the `length` bytes from `offset` on, or fewer; false ends the answer.
using BodyProvider =
    std::function<bool(const std::string& body, std::size_t offset, std::size_t length, httplib::DataSink& sink)>;

/// Replaces the answer's body by the same bytes sent through `provider` (ranges still apply).
void SendBodyThrough(httplib::Response& response, const BodyProvider& provider) {
    auto body = std::make_shared<const std::string>(std::move(response.body));
    response.body.clear();
    const std::string type = response.get_header_value("Content-Type");
    // The provider sets the type again; one header, not two.
    response.headers.erase("Content-Type");
    response.set_content_provider(body->size(), type.empty() ? "application/octet-stream" : type,
                                  [body, provider](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      return provider(*body, offset, length, sink);
                                  });
}

/// Sends the first `stallAfter` bytes of the answer, then holds the connection until `stoppedWithin`
/// (which waits at most the given time for the server to stop) says so, or the client has gone: a
/// killed client must not keep a worker thread.
BodyProvider StallingProvider(std::size_t stallAfter, std::function<bool(std::chrono::milliseconds)> stoppedWithin) {
    // What this answer has sent so far: a range request stalls N bytes past the start of its range.
    auto sent = std::make_shared<std::size_t>(0);
    return [sent, stallAfter, stoppedWithin](const std::string& body, std::size_t offset, std::size_t length,
                                             httplib::DataSink& sink) {
        if (*sent < stallAfter) {
            const std::size_t count = std::min({length, stallAfter - *sent, kStallBlock});
            if (!sink.write(body.data() + offset, count)) {
                return false;
            }
            *sent += count;
            return true;
        }
        while (sink.is_writable() && !stoppedWithin(std::chrono::milliseconds(50))) {
        }
        return false;
    };
}

} // namespace

engine::Result<std::unique_ptr<DevContentServer>> DevContentServer::Create(const ServeOptions& options,
                                                                          std::ostream& records, std::ostream& access) {
    using R = engine::Result<std::unique_ptr<DevContentServer>>;
    std::unique_ptr<DevContentServer> server(new DevContentServer());
    std::error_code error;
    server->_root = std::filesystem::canonical(options.Root, error);
    if (error || !std::filesystem::is_directory(server->_root)) {
        return R::Fail(options.Root.string() + ": not a folder");
    }
    server->_records = &records;
    server->_access = &access;

    json gate = {{"HasUpdate", false}, {"ResourceData", ""}};
    if (options.GateConfig) {
        auto text = engine::ReadFileContents(*options.GateConfig);
        if (!text) {
            return R::Fail(text.Error());
        }
        gate = json::parse(text.Value(), nullptr, false);
        const std::string file = options.GateConfig->string();
        if (!gate.is_object() || !gate.contains("HasUpdate") || !gate["HasUpdate"].is_boolean()) {
            return R::Fail(file + ": expected {\"HasUpdate\": true|false, \"ResourceData\": ...}");
        }
        // A server list written inline is easier to maintain; the wire form carries it as text.
        if (gate.contains("ResourceData") && gate["ResourceData"].is_object()) {
            gate["ResourceData"] = gate["ResourceData"].dump();
        }
        if (!gate.contains("ResourceData") || !gate["ResourceData"].is_string()) {
            return R::Fail(file + ": ResourceData: expected a string or a server list object");
        }
    }
    server->_gateAnswer = gate.dump();

    if (options.Faults) {
        auto text = engine::ReadFileContents(*options.Faults);
        if (!text) {
            return R::Fail(text.Error());
        }
        auto plan = FaultPlan::Parse(text.Value(), options.Faults->string());
        if (!plan) {
            return R::Fail(plan.Error());
        }
        server->_faults = std::move(plan).Value();
    } else {
        server->_faults = FaultPlan::Empty();
    }

    server->_server = std::make_unique<httplib::Server>();
    httplib::Server& http = *server->_server;
    DevContentServer* self = server.get();
    http.Post(kGatePath, [self](const httplib::Request& request, httplib::Response& response) {
        self->Handle(request, response, [&](httplib::Response& out) { self->AnswerGate(request, out); });
    });
    http.Post(kLogPath, [self](const httplib::Request& request, httplib::Response& response) {
        self->Handle(request, response, [&](httplib::Response& out) { self->AcceptLogRecord(request, out); });
    });
    http.Get(kLogPath, [self](const httplib::Request& request, httplib::Response& response) {
        self->Handle(request, response, [&](httplib::Response& out) {
            nlohmann::ordered_json kept = nlohmann::ordered_json::array();
            const std::scoped_lock lock(self->_mutex);
            for (const std::string& record : self->_logRecords) {
                kept.push_back(nlohmann::ordered_json::parse(record));
            }
            out.set_content(kept.dump(), "application/json");
        });
    });
    http.Get(".*", [self](const httplib::Request& request, httplib::Response& response) {
        self->Handle(request, response, [&](httplib::Response& out) { self->ServeFile(request, out); });
    });

    if (options.Port == 0) {
        server->_port = http.bind_to_any_port("127.0.0.1");
        if (server->_port <= 0) {
            return R::Fail("cannot bind 127.0.0.1 to a free port");
        }
    } else {
        if (options.Port < 0 || options.Port > 65535 || !http.bind_to_port("127.0.0.1", options.Port)) {
            return R::Fail("cannot bind 127.0.0.1:" + std::to_string(options.Port));
        }
        server->_port = options.Port;
    }
    return R::Ok(std::move(server));
}

DevContentServer::~DevContentServer() { Stop(); }

bool DevContentServer::Run() {
    {
        const std::scoped_lock lock(_mutex);
        if (_stopping) {
            return true;
        }
        _running = true;
    }
    const bool listened = _server->listen_after_bind();
    {
        const std::scoped_lock lock(_mutex);
        _running = false;
    }
    _stopped.notify_all();
    return listened;
}

void DevContentServer::Stop() {
    std::unique_lock lock(_mutex);
    _stopping = true;
    _stopped.notify_all();
    // The HTTP library ignores a stop that comes before its listen loop has started (and must not be
    // stopped twice), with no way to wait for that start; so the stop is issued once the loop is seen
    // running, and the wait lasts until it has ended.
    bool stopIssued = false;
    while (_running) {
        if (!stopIssued && _server->is_running()) {
            lock.unlock();
            _server->stop();
            stopIssued = true;
            lock.lock();
        }
        _stopped.wait_for(lock, std::chrono::milliseconds(20), [this] { return !_running; });
    }
}

void DevContentServer::WriteLine(std::ostream& stream, const std::string& line) {
    const std::scoped_lock lock(_mutex);
    stream << line << '\n';
    // Scripts read these lines while the server runs.
    stream.flush();
}

void DevContentServer::Handle(const httplib::Request& request, httplib::Response& response,
                              const std::function<void(httplib::Response&)>& answer) {
    const std::optional<FaultAction> fault = _faults->Take(request.path);
    const std::string requestLine = request.method + " " + request.path;
    if (fault && fault->DelayMs) {
        std::unique_lock lock(_mutex);
        _stopped.wait_for(lock, std::chrono::milliseconds(*fault->DelayMs), [this] { return _stopping; });
    }
    if (fault && fault->Status) {
        response.status = *fault->Status;
        response.set_content("fault injected: status " + std::to_string(*fault->Status) + "\n", "text/plain");
        WriteLine(*_access, requestLine + " -> " + std::to_string(response.status) + " (fault: " + fault->Describe() + ")");
        return;
    }
    answer(response);
    if (fault) {
        std::string& body = response.body;
        if (fault->Truncate && *fault->Truncate < body.size()) {
            body.resize(*fault->Truncate);
        }
        if (fault->Corrupt && !body.empty()) {
            body[body.size() / 2] = static_cast<char>(~static_cast<unsigned char>(body[body.size() / 2]));
        }
        if (fault->Drop) {
            // The headers promise the full length; the provider gives up before the first byte.
            SendBodyThrough(response,
                            [](const std::string&, std::size_t, std::size_t, httplib::DataSink&) { return false; });
        } else if (fault->StallAfter) {
            const auto stoppedWithin = [this](std::chrono::milliseconds wait) {
                std::unique_lock lock(_mutex);
                return _stopped.wait_for(lock, wait, [this] { return _stopping; });
            };
            SendBodyThrough(response, StallingProvider(*fault->StallAfter, stoppedWithin));
        }
    }
    const int status = response.status == -1 ? (request.ranges.empty() ? 200 : 206) : response.status;
    WriteLine(*_access, requestLine + " -> " + std::to_string(status) +
                            (fault ? " (fault: " + fault->Describe() + ")" : std::string()));
}

void DevContentServer::ServeFile(const httplib::Request& request, httplib::Response& response) const {
    const auto file = FileBelow(_root, request.path);
    std::error_code error;
    if (!file || !std::filesystem::is_regular_file(*file, error)) {
        response.status = 404;
        response.set_content("not found\n", "text/plain");
        return;
    }
    auto bytes = engine::ReadFileContents(*file);
    if (!bytes) {
        response.status = 500;
        response.set_content("cannot read the file\n", "text/plain");
        return;
    }
    const bool isJson = file->extension() == ".json";
    // The status stays unset so that the HTTP library answers a Range request with 206 and the range.
    response.set_content(std::move(bytes).Value(), isJson ? "application/json" : "application/octet-stream");
}

void DevContentServer::AnswerGate(const httplib::Request& request, httplib::Response& response) {
    const json body = json::parse(request.body, nullptr, false);
    const auto isText = [&](const char* key) { return body.contains(key) && body[key].is_string(); };
    if (!body.is_object() || !isText("url") || !isText("md5") || !isText("guid")) {
        response.status = 400;
        response.set_content("expected a JSON object with the strings url, md5 and guid\n", "text/plain");
        return;
    }
    WriteLine(*_access, "gate check: url=" + body["url"].get<std::string>() + " md5=" + body["md5"].get<std::string>() +
                            " guid=" + body["guid"].get<std::string>());
    response.status = 200;
    response.set_content(_gateAnswer, "application/json");
}

void DevContentServer::AcceptLogRecord(const httplib::Request& request, httplib::Response& response) {
    // Member order is kept: the log service's records are read in field order.
    const nlohmann::ordered_json record = nlohmann::ordered_json::parse(request.body, nullptr, false);
    if (!record.is_object()) {
        response.status = 400;
        response.set_content("expected one JSON object\n", "text/plain");
        return;
    }
    // Re-serialised compactly so that each record is exactly one line whatever the sender wrote.
    const std::string line = record.dump(-1, ' ', false, json::error_handler_t::replace);
    {
        const std::scoped_lock lock(_mutex);
        _logRecords.push_back(line);
    }
    WriteLine(*_records, line);
    response.status = 200;
    response.set_content("", "text/plain");
}

} // namespace tools::content
