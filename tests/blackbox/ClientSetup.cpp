/*
 * Lays out a client installation in one folder and runs the client program on it. `PointAt` writes
 * the server list and the two settings files, and `Start` names those settings files on the
 * command line, so `PointAt` has to come before the first `Start` or `Run`. `Run` is `Start`
 * followed by reading everything the client leaves behind. The runs of one setup share the
 * persistent folder, so a later run finds the cache of an earlier one.
 */
#include "tests/blackbox/ClientSetup.h"

#include "engine/FileContents.h"

#include <fstream>

namespace blackbox::test {

namespace fs = std::filesystem;

namespace {

/// Ends a run that goes wrong long before a test's own time limit would.
constexpr const char* kClientSecondsLimit = "60";

} // namespace

// The folder is created here because the output streams used later do not create missing parent
// folders. A folder that already exists is accepted.
ClientSetup::ClientSetup(fs::path folder, std::string contentPublicKeyHex)
    : _folder(std::move(folder)), _publicKeyHex(std::move(contentPublicKeyHex)) {
    fs::create_directories(_folder);
}

// Const because only files change. Each stream truncates its file, so a second call replaces the
// earlier ports.
void ClientSetup::PointAt(const fs::path& servedRoot, int contentPort, int gatePort) const {
    fs::create_directories(servedRoot / "develop");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a client can read it.
    std::ofstream(servedRoot / "develop/ServerList.json")
        << R"({"Area":"cn","Platform":"windows","ResourcesKey":"develop",)"
        << R"("GameVersionFiles":"bundles-windows/versions_dev_windows.json",)"
        << R"("GateUrl":"http://127.0.0.1:)" << gatePort << R"(","PackageVersion":"1.0.0"})";
    std::ofstream(_folder / "package.json")
        << R"({"Area":"cn","ChannelId":"windows-editor","Platform":"windows","ResourcesKey":"develop",)"
        << R"("ServerListFileUrl":"http://127.0.0.1:)" << contentPort << R"(/"})";
    // The key goes in without JSON escaping, which hex digits do not need.
    std::ofstream(_folder / "deployment.json") << R"({"ContentPublicKey":")" << _publicKeyHex << R"("})";
}

// `runName` separates only the answers file and the log; using a name again overwrites the earlier
// answers.
std::unique_ptr<tools::test::ChildProcess> ClientSetup::Start(const ClientAnswers& answers,
                                                              const std::string& runName) const {
    std::vector<std::string> command{GS_CLIENT_PROGRAM,
                                     "--data",
                                     (fs::path(GS_SOURCE_DIR) / "samples/shell-data").string(),
                                     "--package-settings",
                                     (_folder / "package.json").string(),
                                     "--deployment",
                                     (_folder / "deployment.json").string(),
                                     "--persistent",
                                     (_folder / "persistent").string(),
                                     "--max-seconds",
                                     kClientSecondsLimit};
    if (answers.SayYes) {
        command.emplace_back("--yes");
    } else {
        const fs::path answerFile = _folder / (runName + ".answers");
        // The stream closes at the end of this block, so the answers are on disk before the child
        // starts.
        std::ofstream out(answerFile);
        for (const std::string& line : answers.Lines) {
            out << line << "\n";
        }
        command.insert(command.end(), {"--answers", answerFile.string()});
    }
    return tools::test::ChildProcess::Start(command, {}, LogFile(runName));
}

ClientRun ClientSetup::Run(const ClientAnswers& answers, const std::string& runName) const {
    auto client = Start(answers, runName);
    ClientRun run;
    // Output is drained before the wait; the other way round, a child blocked on a full pipe would
    // never exit.
    run.Output = client->ReadRest();
    run.ExitCode = client->Wait();
    // Read after the exit, so the log is complete. A log that cannot be read adds nothing to the
    // output.
    auto log = engine::ReadFileContents(LogFile(runName));
    run.Output += log ? log.Value() : std::string();
    return run;
}

} // namespace blackbox::test
