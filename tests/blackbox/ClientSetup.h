#pragma once

#include "tests/tools/ChildProcess.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace blackbox::test {

/// The sample game's last line before it quits the client.
inline constexpr std::string_view kSampleGameGoodbye = "[Hotfix] the sample game says goodbye";

/// How the client answers its questions (the agreement screen and message boxes).
struct ClientAnswers {
    /// In order, one per question: "agree", "confirm", ...; a question beyond them ends the client
    /// with a non-zero status, so a run never waits for a person.
    static ClientAnswers Scripted(std::vector<std::string> lines) { return {false, std::move(lines)}; }
    /// Agree and confirm whatever is asked, as often as it is asked.
    static ClientAnswers Yes() { return {true, {}}; }

    bool SayYes = false;
    std::vector<std::string> Lines;
};

/// A run of the client to its end.
struct ClientRun {
    int ExitCode = -1;
    /// What it printed, then its log.
    std::string Output;
};

/// One installation of the `gameshell` program: its package and deployment settings and its
/// persistent folder (settings store and content cache), all in its own folder.
class ClientSetup {
public:
    ClientSetup(std::filesystem::path folder, std::string contentPublicKeyHex);

    /// Writes the server list into the served root `servedRoot` (content on `contentPort`, gate on
    /// `gatePort`) and the settings that point the client at it. Again for another server.
    void PointAt(const std::filesystem::path& servedRoot, int contentPort, int gatePort) const;

    std::filesystem::path CacheFolder() const { return _folder / "persistent/ContentCache"; }
    /// Where the log of the run called `runName` goes.
    std::filesystem::path LogFile(const std::string& runName) const { return _folder / (runName + ".log"); }

    /// Starts the client; its output is on the child's stdout, its log in `LogFile(runName)`.
    std::unique_ptr<tools::test::ChildProcess> Start(const ClientAnswers& answers, const std::string& runName) const;
    /// Starts the client and waits for its end.
    ClientRun Run(const ClientAnswers& answers, const std::string& runName) const;

private:
    std::filesystem::path _folder;
    std::string _publicKeyHex;
};

} // namespace blackbox::test
