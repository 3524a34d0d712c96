#include "tests/blackbox/KillCycle.h"
#include "tests/support/TempDirectory.h"
#include "tests/tools/RequestLog.h"
#include "tests/tools/SamplePackage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace blackbox::test {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;
using namespace tools::test;
using Trigger = std::function<bool(const RunView&)>;

constexpr std::uint64_t kKiB = 1024;
/// The client keeps the bytes of a transfer in memory until it has a block of this size, which it
/// then writes to the partial file: a kill loses what came after the last block.
constexpr std::uint64_t kClientWriteBlock = 256 * kKiB;
/// Four blocks and a bit, so that the filler bundle, unlike the sample's own files, is partly on disk
/// in the middle of its transfer.
constexpr std::size_t kFillerBytes = 4 * kClientWriteBlock + 1000;

/// A rule that answers the first request of `path` with its headers and `bytes` bytes of its body,
/// then holds it: the client stays exactly there until it is killed.
std::string Stall(const std::string& path, std::uint64_t bytes) {
    return R"({"path": ")" + path + R"(", "count": 1, "stall_after": )" + std::to_string(bytes) + "}";
}

std::string Rules(const std::vector<std::string>& rules) {
    std::string text = "[";
    for (const std::string& rule : rules) {
        text += (text.size() > 1 ? ", " : "") + rule;
    }
    return text + "]";
}

Trigger LogShows(const std::string& line) {
    return [line](const RunView& view) { return view.ClientLog.find(line) != std::string::npos; };
}

Trigger Answering(const std::string& path) {
    return [path](const RunView& view) { return CountOf(ParseRequests(view.ServerLog), path) > 0; };
}

/// The transfer of `file`, held after `sent` bytes, is on disk as far as it gets: the client writes
/// every whole block it has, so more than `sent` less one block.
Trigger OnDiskAfter(const ReleaseFile& file, std::uint64_t sent) {
    return [&file, sent](const RunView& view) { return view.Cache.PartialBytes(file) + kClientWriteBlock > sent; };
}

Trigger IsInstalled(const ReleaseFile& file) {
    return [&file](const RunView& view) { return view.Cache.Installed.contains(file.CacheName()); };
}

Trigger AllOf(std::vector<Trigger> triggers) {
    return [triggers](const RunView& view) {
        return std::all_of(triggers.begin(), triggers.end(), [&](const Trigger& trigger) { return trigger(view); });
    };
}

/// Twenty points of a cold update, in the order the client passes them. Points inside a transfer are
/// held there by a stalled answer, so that what the kill finds is the same every time; the others
/// follow the client's own log or cache and are taken as soon as they show.
std::vector<KillPoint> ColdUpdatePoints(const SamplePackage& release) {
    const ReleaseFile& manifest = release.File("manifest_main.json");
    const ReleaseFile& code = release.File("assets_hotfix");
    const ReleaseFile& names = release.File("zpak_base");
    const ReleaseFile& ui = release.File("zpak_ui");
    const ReleaseFile& filler = release.File(SamplePackage::kFillerBundle);
    const std::string versionFile = "/develop/" + std::string(SamplePackage::kVersionFile);
    std::vector<const ReleaseFile*> bundles;
    for (const ReleaseFile& file : release.Files()) {
        if (!file.IsManifest) {
            bundles.push_back(&file);
        }
    }
    // The bundle `held` is being answered and every other one is installed.
    const auto holding = [&](const ReleaseFile& held) {
        std::vector<Trigger> triggers{Answering(held.UrlPath)};
        for (const ReleaseFile* bundle : bundles) {
            if (bundle != &held) {
                triggers.push_back(IsInstalled(*bundle));
            }
        }
        return KillPoint{held.Name + " is being answered, every other bundle is installed",
                         Rules({Stall(held.UrlPath, held.Size / 2)}), AllOf(triggers)};
    };
    std::vector<Trigger> everyBundleAnswered;
    std::vector<Trigger> everyBundleInstalled;
    std::vector<std::string> everyBundleStalled;
    for (const ReleaseFile* bundle : bundles) {
        everyBundleAnswered.push_back(Answering(bundle->UrlPath));
        everyBundleInstalled.push_back(IsInstalled(*bundle));
        everyBundleStalled.push_back(Stall(bundle->UrlPath, 0));
    }

    std::vector<KillPoint> points{
        {"the launcher flow has begun", "[]", LogShows("State(LoginUpdatePanelMgr CheckVersion Begin)")},
        {"the server list is being answered", Rules({Stall("/develop/ServerList.json", 0)}),
         Answering("/develop/ServerList.json")},
        {"the gate is being answered", Rules({Stall("/api/server/checkresource", 0)}),
         Answering("/api/server/checkresource")},
        {"the version file is being answered", Rules({Stall(versionFile, 0)}), Answering(versionFile)},
        {"the manifest is being answered", Rules({Stall(manifest.UrlPath, manifest.Size / 2)}),
         Answering(manifest.UrlPath)},
        {"the manifest is installed", "[]", LogShows("State(LoginUpdatePanelMgr CheckUpdateAsync.Download Finish)")},
        {"every bundle is being answered", Rules(everyBundleStalled), AllOf(everyBundleAnswered)},
        holding(code),
        holding(names),
        holding(ui),
        holding(filler),
    };
    for (const std::uint64_t sent :
         {kClientWriteBlock, 2 * kClientWriteBlock, 3 * kClientWriteBlock, filler.Size - 1}) {
        points.push_back({std::to_string(sent) + " bytes of " + filler.Name + " are sent",
                          Rules({Stall(filler.UrlPath, sent)}), OnDiskAfter(filler, sent)});
    }
    points.push_back({"two transfers are held, one of them partly on disk",
                      Rules({Stall(filler.UrlPath, 2 * kClientWriteBlock), Stall(code.UrlPath, code.Size / 2)}),
                      AllOf({OnDiskAfter(filler, 2 * kClientWriteBlock), Answering(code.UrlPath)})});
    points.push_back({"every bundle is installed", "[]", AllOf(everyBundleInstalled)});
    points.push_back(
        {"the release has become current", "[]", LogShows("[AssetPackage] release 1 (r1) is now the current content")});
    points.push_back({"the code module is loaded", "[]", LogShows("[HotUpdate] Loaded module GameMain")});
    points.push_back({"the sample game is awake", "[]", LogShows("[Hotfix] HotfixGameStart awake")});
    return points;
}

TEST(ClientRobustness, KilledAtTwentyPointsOfAColdUpdateEveryRestartEndsInTheGameWithASoundCache) {
    engine::test::TempDirectory dir;
    auto release = SamplePackage::Pack(dir.Path() / "package", fs::path(GS_SAMPLE_MODULE), kFillerBytes);
    ASSERT_TRUE(release) << release.Error();
    const std::vector<KillPoint> points = ColdUpdatePoints(release.Value());
    ASSERT_EQ(points.size(), 20U);

    // The cycles share nothing but the packed release, and each waits mostly on its client (the
    // sample game alone runs two seconds), so they run side by side.
    std::vector<CycleReport> reports(points.size());
    {
        std::vector<std::jthread> cycles;
        for (std::size_t index = 0; index < points.size(); ++index) {
            cycles.emplace_back([&, index] {
                reports[index] =
                    RunKillCycle(release.Value(), points[index], dir.Path() / ("cycle-" + std::to_string(index)));
            });
        }
    }
    for (const CycleReport& report : reports) {
        EXPECT_THAT(report.Problems, IsEmpty()) << "killed when " << report.Point;
    }
}

} // namespace
} // namespace blackbox::test
