/*
 * Starts nginx on construction and keeps the error of a failed start for the test to report.
 */
#include "tests/support/NginxServer.h"

namespace engine::test {

NginxServer::NginxServer(const std::filesystem::path& root) {
    const engine::Status started =
        _process.Start(kBinary, root, _directory.Path(), tools::NginxProcess::Requests::Logged);
    if (!started) {
        _startError = started.Error();
    }
}

} // namespace engine::test
