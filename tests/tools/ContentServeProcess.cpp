/*
 * Runs the content server as a child process and hands it out after its listening line has given
 * the port. The child's stderr file doubles as the access log and is read afresh on each request
 * for it.
 */
#include "tests/tools/ContentServeProcess.h"

#include "engine/FileContents.h"

#include <csignal>
#include <fstream>

namespace tools::test {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kListeningPrefix = "listening on http://127.0.0.1:";

} // namespace

engine::Result<std::unique_ptr<ContentServeProcess>>
ContentServeProcess::Start(const fs::path& root, const std::string& faultsJson, const fs::path& folder) {
    using R = engine::Result<std::unique_ptr<ContentServeProcess>>;
    fs::create_directories(folder);
    const fs::path faults = folder / "faults.json";
    std::ofstream(faults) << faultsJson;
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<ContentServeProcess> server(new ContentServeProcess());
    server->_accessLog = folder / "serve.err";
    server->_process = ChildProcess::Start(
        {GS_CONTENT_TOOL, "serve", "--root", root.string(), "--port", "0", "--faults", faults.string()}, {},
        server->_accessLog);
    const auto line = server->_process->ReadLine();
    // On failure `server` goes out of scope, and its child is killed if it still runs.
    if (!line || !line->starts_with(kListeningPrefix)) {
        return R::Fail("the content server did not start: " + server->AccessLog());
    }
    server->_port = std::stoi(line->substr(kListeningPrefix.size()));
    return R::Ok(std::move(server));
}

std::string ContentServeProcess::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + std::string(path);
}

std::string ContentServeProcess::AccessLog() const {
    // An unreadable log looks the same as an empty one.
    auto text = engine::ReadFileContents(_accessLog);
    return text ? text.Value() : std::string();
}

int ContentServeProcess::Stop() {
    _process->Signal(SIGTERM);
    return _process->Wait();
}

} // namespace tools::test
