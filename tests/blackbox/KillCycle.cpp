/*
 * Kills a client in the middle of its first update and checks that a restart picks up what was
 * kept. `RunKillCycle` drives two runs over the same client folder: `KillAtPoint` polls logs and
 * cache until the point is seen and kills the client, then `RestartToTheGame` runs it again
 * against a second server. The cache snapshot taken between the runs is what the restart's
 * requests are judged by. Findings gather in one list of problems, and a cycle that never reached
 * its point stops there.
 */
#include "tests/blackbox/KillCycle.h"

#include "engine/FileContents.h"
#include "tests/blackbox/ClientSetup.h"
#include "tests/tools/ContentServeProcess.h"

#include <chrono>
#include <csignal>
#include <exception>

namespace blackbox::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tools::test::ContentServeProcess;
using tools::test::ReleaseFile;
using tools::test::SamplePackage;
using tools::test::ServedRequest;

namespace {

// Short, so that the kill lands close to the moment the point is first seen.
constexpr auto kPollInterval = std::chrono::milliseconds(4);
/// A point comes within a second of the start; this only ends a cycle that went wrong.
constexpr auto kKillPointTimeout = std::chrono::seconds(30);
constexpr std::size_t kTailLines = 40;

// A file that cannot be read counts as empty, so polling may begin before the client has created
// its log.
std::string ReadText(const fs::path& file) {
    auto text = engine::ReadFileContents(file);
    return text ? text.Value() : std::string();
}

/// The last lines of a client's output, for a problem's message.
std::string Tail(const std::string& text) {
    std::size_t start = text.size();
    // Walks back until 41 line breaks are counted, one more than `kTailLines`, because the first
    // one normally just ends the last line. `start` then rests on the 41st, with 40 full lines
    // after it. A shorter text is kept whole.
    for (std::size_t lines = 0; start > 0 && lines <= kTailLines; --start) {
        if (text[start - 1] == '\n') {
            ++lines;
        }
    }
    return "\n--- the client's last lines ---\n" + text.substr(start);
}

/// Waits up to `kPollInterval` for a line of the child's output. False once the output has ended (the
/// child exited): `ReadLine` then answers at once, where it otherwise waits the whole interval.
bool WaitForOutput(tools::test::ChildProcess& process) {
    const auto asked = Clock::now();
    // A missing line after about 4 ms is a timeout, so the child still runs; a missing line after,
    // say, 0.1 ms means the output has ended. Half the interval is the dividing line, which leaves
    // room for a wait that returns slightly early.
    return process.ReadLine(kPollInterval) || Clock::now() - asked >= kPollInterval / 2;
}

/// The first run: from an empty cache to the kill at `point`. False when the point was not reached.
bool KillAtPoint(const SamplePackage& release, const KillPoint& point, const ClientSetup& client,
                 const fs::path& folder, std::vector<std::string>& problems) {
    const fs::path root = folder / "first-root";
    release.CopyTo(root);
    auto server = ContentServeProcess::Start(root, point.Faults, folder / "first-server");
    if (!server) {
        problems.push_back(server.Error());
        return false;
    }
    const ContentServeProcess& serving = *server.Value();
    // One server plays both content server and gate, hence the same port twice.
    client.PointAt(root, serving.Port(), serving.Port());
    auto process = client.Start(ClientAnswers::Yes(), "first");
    const auto deadline = Clock::now() + kKillPointTimeout;
    bool reached = false;
    bool running = true;
    while (!reached && running && Clock::now() < deadline) {
        running = WaitForOutput(*process);
        // The view is built afresh each round, and once more after the output has ended, so a
        // point that shows only in the last log lines is still noticed.
        reached = point.Reached(
            RunView{ReadText(client.LogFile("first")), serving.AccessLog(), TakeSnapshot(client.CacheFolder())});
    }
    // SIGKILL cannot be caught, so the client gets no chance to tidy its cache. It is also sent
    // when the point was missed, so that the wait below ends.
    process->Signal(SIGKILL);
    const int status = process->Wait();
    if (!reached) {
        problems.push_back((running ? "not reached within the time limit"
                                    : "the client ended first, status " + std::to_string(status)) +
                           Tail(ReadText(client.LogFile("first"))));
        return false;
    }
    // Death by SIGKILL is reported as 128 + 9 = 137. Another status means the client finished by
    // itself between the last look and the signal, so its cache would not show an interrupted
    // update.
    if (status != 128 + SIGKILL) {
        problems.push_back("the client had ended before the kill, status " + std::to_string(status));
        return false;
    }
    return true;
}

/// The restart after the kill, against a server without faults, to the sample game's end.
void RestartToTheGame(const SamplePackage& release, const ClientSetup& client, const CacheSnapshot& killed,
                      const fs::path& folder, std::vector<std::string>& problems) {
    const fs::path root = folder / "restart-root";
    release.CopyTo(root);
    auto server = ContentServeProcess::Start(root, "[]", folder / "restart-server");
    if (!server) {
        problems.push_back(server.Error());
        return;
    }
    // Rewrites the settings for the new server's port; the persistent folder with the interrupted
    // cache stays.
    client.PointAt(root, server.Value()->Port(), server.Value()->Port());
    const ClientRun run = client.Run(ClientAnswers::Yes(), "restart");
    // A zero status alone is not enough: the goodbye line shows that the client got as far as the
    // sample game. A failure here does not end the checks, so the requests and the cache are
    // reported too.
    if (run.ExitCode != 0 || run.Output.find(kSampleGameGoodbye) == std::string::npos) {
        problems.push_back("the restart did not end in the sample game, status " + std::to_string(run.ExitCode) +
                           Tail(run.Output));
    }
    for (const ServedRequest& request : server.Value()->Requests()) {
        const ReleaseFile* file = release.FileAt(request.Path);
        // Requests for paths that are no release file say nothing about resuming.
        if (file == nullptr) {
            continue;
        }
        // Bytes held at the kill, not now. For a file of 1000 bytes, 400 kept demands status 206,
        // 1000 kept means no request should have come at all, and 0 kept allows a full download.
        const std::uint64_t kept = killed.PartialBytes(*file);
        if (killed.Installed.contains(file->CacheName()) || kept == file->Size) {
            problems.push_back(file->Name + " was complete before the kill and was downloaded again");
        } else if (kept > 0 && request.Status != 206) {
            problems.push_back(file->Name + ": " + std::to_string(kept) +
                               " bytes were kept, but the restart was answered " + std::to_string(request.Status) +
                               " instead of resuming with a range");
        }
    }
    for (const std::string& problem : AuditCache(client.CacheFolder(), release, UpdateState::Ended)) {
        problems.push_back("after the restart: " + problem);
    }
}

} // namespace

CycleReport RunKillCycle(const SamplePackage& release, const KillPoint& point, const fs::path& folder) {
    CycleReport report{point.Name, {}};
    try {
        const ClientSetup client(folder / "client", release.PublicKeyHex());
        if (!KillAtPoint(release, point, client, folder, report.Problems)) {
            return report;
        }
        // Taken before the restart, which changes the same cache folder.
        const CacheSnapshot killed = TakeSnapshot(client.CacheFolder());
        // Audit problems do not stop the cycle; the restart is still tried and adds its own.
        for (const std::string& problem : AuditCache(client.CacheFolder(), release, UpdateState::Interrupted)) {
            report.Problems.push_back("after the kill: " + problem);
        }
        RestartToTheGame(release, client, killed, folder, report.Problems);
    } catch (const std::exception& error) {
        // Problems found before the exception stay in the report.
        report.Problems.push_back(std::string("the cycle stopped: ") + error.what());
    }
    return report;
}

} // namespace blackbox::test
