/*
 * Runs the launcher's update flow from the server list to the hand-over and checks what the
 * player, the server, the log and the statistics see of it. The stages are the server list with
 * its gate, the client version, the content versions, the size prompt with the download, and the
 * resource manager. Tests first set the platform, version, channel, accepted versions or faults,
 * since StartFlow passes them on or starts the flow that reads them; then they answer boxes and
 * compare request counts, milestones and postings. Situations no server can bring about use a
 * scripted package instead.
 */
#include "launcher/LoginUpdatePanelMgr.h"

#include "core/GameMgr.h"
#include "engine/Application.h"
#include "engine/Lifecycle.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "platform/android/JavaBridge.h"
#include "platform/assets/AssetPackage.h"
#include "resources/ResMgr.h"
#include "tests/launcher/LoginSceneFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace launcher_test {
namespace {

using engine::PlatformKind;
using platform::assets::AssetPackage;
using Kind = ScriptedUpdatePackage::Kind;
using Served = ServedContent;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::int64_t kMiB = 1024 * 1024;
/// Attempts without a new byte after which the package gives a file up (its default setting).
const int kAttemptsPerFile = platform::assets::PackageSettings{}.RetryLimit;

/// One rule of the content tool's faults file: `action` for the first `count` requests of `path`.
nlohmann::json Fault(std::string_view path, int count, nlohmann::json action) {
    action["path"] = path;
    action["count"] = count;
    return action;
}

/// A faults file holding `rules`.
std::string Faults(std::initializer_list<nlohmann::json> rules) {
    // Created as an array explicitly, because a default json value is null and an empty rule list
    // would then dump as "null" instead of "[]".
    nlohmann::json file = nlohmann::json::array();
    for (const auto& rule : rules) {
        file.push_back(rule);
    }
    return file.dump();
}

/// The bands of the progress bar, as the player sees them: each stage key's from and to.
struct Band {
    std::string_view key;
    float from;
    float to;
};
// The bands do not form one rising line. The first three climb to 0.15, the download then uses the
// whole bar from 0 to 1, and the resource manager stage falls back to 0.15 and ends at 0.25.
constexpr Band kBands[] = {{LoginViewBase::LoadNotify_Key_GetServerList, 0.00F, 0.05F},
                           {LoginViewBase::LoadNotify_Key_Initial, 0.05F, 0.10F},
                           {LoginViewBase::LoadNotify_Key_GetVersion, 0.10F, 0.15F},
                           {LoginViewBase::LoadNotify_Key_Download, 0.00F, 1.00F},
                           {LoginViewBase::LoadNotify_Key_InitialResMgr, 0.15F, 0.25F}};

/// The scripted package's calls of one version stage.
const std::vector<std::string> kVersionCalls = {"InitializeAsync", "CheckUpdateAsync", "CheckUpdate.DownloadAsync"};

/// `calls` followed by `more`.
std::vector<std::string> Then(std::vector<std::string> calls, std::initializer_list<std::string> more) {
    // `calls` is a copy, so the shared kVersionCalls stays as it is for the next test.
    calls.insert(calls.end(), more);
    return calls;
}

std::size_t Count(const std::vector<std::string>& lines, std::string_view line) {
    // std::count returns a signed number; the cast lets callers compare with 2U without mixing
    // signs.
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class LoginUpdatePanelMgrTest : public LoginSceneFixture {
protected:
    /// Ten files, 3.25 MiB in all, for the scripted package.
    static std::vector<platform::assets::DownloadFile> TenFiles() {
        // One file of 1 MiB and nine of a quarter: 1 + 9 × 0.25 = 3.25.
        std::vector<platform::assets::DownloadFile> files = {{"bundle0", kMiB}};
        for (int file = 1; file < 10; ++file) {
            files.push_back({"bundle" + std::to_string(file), kMiB / 4});
        }
        return files;
    }
};

TEST_F(LoginUpdatePanelMgrTest, FullRunGoesThroughEveryStageInOrderAndHandsOverOnce) {
    StartFlow();

    const std::vector<std::string> titles = AnswerUntilFinished();

    EXPECT_THAT(titles, ElementsAre("Download update"));
    EXPECT_EQ(View->DownloadFinishCount, 1);
    for (const std::string_view path :
         {Served::kServerListPath, Served::kGatePath, Served::kVersionFilePath, Served::kManifestPath}) {
        // Exactly one request each: a stage that ran twice would show here even if the player
        // noticed nothing.
        EXPECT_EQ(Content->Requests(path), 1) << path;
    }
    for (const std::string& bundle : Content->BundlePaths()) {
        EXPECT_EQ(Content->Requests(bundle), 1) << bundle;
    }
    // ElementsAre fixes the order and the full list, so a milestone that is added, dropped or
    // moved in the flow has to be changed here too.
    EXPECT_THAT(
        Milestones(),
        ElementsAre("LoginUpdatePanelMgr CheckVersion Begin", "LoginUpdatePanelMgr DownloadServerListFile Begin",
                    "LoginUpdatePanelMgr DownloadServerListFile URL Finished",
                    "LoginUpdatePanelMgr DownloadServerListFile Gate Finished",
                    "LoginUpdatePanelMgr DownloadServerListFile Finish", "LoginUpdatePanelMgr StartDownload Finish",
                    "LoginUpdatePanelMgr InitialVersions Start", "LoginUpdatePanelMgr InitializeAsync Finish",
                    "LoginUpdatePanelMgr CheckUpdateAsync Finish",
                    "LoginUpdatePanelMgr CheckUpdateAsync.Download Finish", "LoginUpdatePanelMgr Download Data Start",
                    "LoginUpdatePanelMgr Download Data Finished", "ResMgr Initial Start", "ResMgr Initial Finished",
                    "LoginUpdatePanelMgr ResMgr Initial Finished"));
    EXPECT_THAT(Statistics->PhaseNames(), ElementsAre("check_version_begin", "got_serverlist_file", "star_download",
                                                      "initial_versions_finish", "download_finish"));
    EXPECT_TRUE(GameMgr::ResMgr->Initialized);
    // The key keeps its Chinese text because it serves as an identifier, while the message has
    // gone through the translation table.
    EXPECT_THAT(PostedTexts(), Contains("3.Download 下载更新|Finishing the update|1"));

    // What the hand-over loads first: the code asset, by its name, from the verified cache.
    auto code = GameMgr::ResMgr->LoadAssetAsync<platform::assets::TextAsset>("GameMain");
    // Loading takes frames even from the cache, so the test runs until the handle is done before
    // it looks at the result.
    ASSERT_TRUE(RunUntilDone([&code] { return code.IsDone(); }));
    ASSERT_NE(code.Result(), nullptr);
    const auto asset = ResMgr::AssetOf<platform::assets::TextAsset>(*code.Result());
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->Bytes, Content->CodeBytes());
    // The test asked for the asset, so the test gives the handle back, after the bytes have been
    // compared.
    code.Result()->Release();
    EXPECT_EQ(Content->Requests(Served::kCodeBundlePath), 1) << "nothing is fetched twice";
}

TEST_F(LoginUpdatePanelMgrTest, SizePromptNamesTheSumOfTheBundlesInTheTranslatedText) {
    StartFlow();

    ASSERT_TRUE(RunUntilBoxOrFinish());

    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(BoxTitle(), "Download update");
    // The expected size is worked out from the packed bundles, so the test holds when the sample
    // content changes. The rest is the English term with its {0} filled in.
    EXPECT_EQ(BoxContent(), AssetPackage::FormatBytes(Content->BundleBytes()) + " of new content. Download now?");
    EXPECT_EQ(View->TipsView->DesConfirm->GetText(), "OK");
    EXPECT_FALSE(View->TipsView->BtnCancel->GetGameObject()->ActiveSelf()) << "the flow asks with one button";
    for (const std::string& bundle : Content->BundlePaths()) {
        EXPECT_EQ(Content->Requests(bundle), 0) << bundle << ": nothing is fetched before the answer";
    }
}

TEST_F(LoginUpdatePanelMgrTest, SizePromptClosedWithTheBackButtonStillDownloads) {
    StartFlow();
    ASSERT_TRUE(RunUntilBoxOrFinish());
    ASSERT_TRUE(BoxShown());

    ASSERT_TRUE(Press("BtnBack"));
    ASSERT_TRUE(RunUntilBoxOrFinish());

    // The wait before this also ends on another box. Only a count of 1 shows that the back button
    // led to the download and not to a second question.
    EXPECT_EQ(View->DownloadFinishCount, 1);
    for (const std::string& bundle : Content->BundlePaths()) {
        EXPECT_EQ(Content->Requests(bundle), 1) << bundle;
    }
}

TEST_F(LoginUpdatePanelMgrTest, BarFollowsTheBandOfEachStageAndTheDownloadSpansTheWholeBar) {
    StartFlow();

    ASSERT_THAT(AnswerUntilFinished(), ElementsAre("Download update"));
    // The name table load's progress relay reports its end a frame after the load.
    Frame(4);

    for (const Posting& posting : Posted()) {
        // The stage is recognised by the posting's key. A key without a row fails the test, so a
        // new stage needs its band in kBands.
        const auto band = std::find_if(std::begin(kBands), std::end(kBands),
                                       [&posting](const Band& row) { return row.key == posting.key; });
        ASSERT_NE(band, std::end(kBands)) << posting.Text();
        // Maps the stage's own progress onto its band: the version stage at 0.5 gives 0.10 + 0.5 ×
        // 0.05 = 0.125. The clamp holds a progress outside 0 to 1 at the nearer end of the band,
        // including the -1 recorded for a posting without a float.
        const float expected = band->from + std::clamp(posting.progress, 0.0F, 1.0F) * (band->to - band->from);
        EXPECT_THAT(posting.bar, FloatNear(expected, 1e-6F)) << posting.Text();
    }

    // From the prompt to the end of the stage: the download lines of the real transfer, over the
    // size of all bundles and the number of them, ending with everything in.
    const std::string total = AssetPackage::FormatBytes(Content->BundleBytes());
    const std::string files = std::to_string(Content->BundlePaths().size());
    // Built from the real total and file count. With a total of "1.5 MB" and 3 files it accepts
    // "512 KB/1.5 MB", two tabs and "(1/3)". The dot of the total is escaped, since it would
    // otherwise match any character.
    const std::regex downloadLine("^(0 B|[0-9]+(\\.[0-9]{1,2})? (B|KB|MB))/" +
                                  std::regex_replace(total, std::regex("\\."), "\\.") + "\t\t\\([0-9]+/" + files +
                                  "\\)$");
    std::vector<Posting> download;
    std::copy_if(Posted().begin(), Posted().end(), std::back_inserter(download),
                 [](const Posting& posting) { return posting.key == LoginViewBase::LoadNotify_Key_Download; });
    // Also guards the accesses below: size() - 2 would wrap around on a shorter list.
    ASSERT_GE(download.size(), 3U) << "the start, at least one download line and the end";
    EXPECT_EQ(download.front().Text(), "3.Download 下载更新|Download update|0");
    EXPECT_FLOAT_EQ(download.front().bar, 0.0F) << "the download stage starts the bar again from 0";
    // Leaves out the first and the last posting, which carry the stage's own texts and no sizes.
    for (std::size_t line = 1; line + 1 < download.size(); ++line) {
        EXPECT_TRUE(std::regex_match(download[line].msg, downloadLine)) << download[line].Text();
    }
    // The last line before the closing text must show everything in, or the player would see the
    // stage end on an unfinished count.
    EXPECT_EQ(download[download.size() - 2].msg, total + "/" + total + "\t\t(" + files + "/" + files + ")");
    EXPECT_EQ(download.back().Text(), "3.Download 下载更新|Finishing the update|1");
    EXPECT_FLOAT_EQ(download.back().bar, 1.0F) << "the download stage ends with the bar full";
    EXPECT_FLOAT_EQ(Bar(), 0.25F) << "the resource manager stage ends its band at 0.25";
}

TEST_F(LoginUpdatePanelMgrTest, FinishedFileCountIsClampedToTheDownload) {
    // A package that counts more running files than the download has, or fewer than none: no real
    // transfer reports that within one flow.
    ScriptedUpdatePackage& package = UseScriptedPackage();
    package.FilesToDownload = TenFiles();
    package.Hold(Kind::Download);
    StartFlow();
    ASSERT_TRUE(RunUntilBoxOrFinish());
    ASSERT_TRUE(Press("BtnConfirm"));
    // The download is asked for only after the answer, so its handle does not exist until some
    // frames have run.
    ASSERT_TRUE(RunUntilDone([&package] { return package.Last(Kind::Download) != nullptr; }));

    package.Active = 14;
    package.Last(Kind::Download)->Report(0.1F);
    // The finished files are the total less the running ones: 10 - 14 = -4, held at 0.
    EXPECT_THAT(BarText(), HasSubstr("\t\t(0/10)"));
    package.Active = -3;
    package.Last(Kind::Download)->Report(0.2F);
    // 10 - (-3) = 13, held at the 10 files there are.
    EXPECT_THAT(BarText(), HasSubstr("\t\t(10/10)"));

    // The flow runs to its end, so that nothing is left waiting on the held download.
    package.Last(Kind::Download)->Finish(true);
    // The size prompt was answered above, so any title here would be an unexpected further box.
    EXPECT_THAT(AnswerUntilFinished(), IsEmpty());
}

// Needs no fixture, as the text depends on the arguments alone. 3 * kMiB / 2 is 1,572,864 bytes,
// shown as 1.5 MB, and 1536 / 1024 gives the 1.5 KB.
TEST(LoginUpdatePanelMgr, DownloadLineShowsSizesTabsAndFileCount) {
    EXPECT_EQ(LoginUpdatePanelMgr::DownloadText(3 * kMiB / 2, 4 * kMiB, 3, 10), "1.5 MB/4 MB\t\t(3/10)");
    EXPECT_EQ(LoginUpdatePanelMgr::DownloadText(0, 1536, 0, 1), "0 B/1.5 KB\t\t(0/1)");
}

struct VersionCase {
    std::string name;
    PlatformKind platform;
    std::string clientVersion;
    // Whether the flow goes on to the content instead of asking for a new client.
    bool passes;
};

// PackageVersion keeps its default of 1.2.0, so together with the list set in the test body the
// accepted versions are 1.2.0, 1.1.0 and 1.0.5.
class VersionCheck : public LoginUpdatePanelMgrTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionCheck, AcceptsListedVersionsAndAlwaysTheDesktopPlayerAndEditor) {
    // Platform and version are set before StartFlow, because the flow may compare them as soon as
    // it runs.
    Engine().App().SetPlatform(GetParam().platform);
    Engine().App().SetVersion(GetParam().clientVersion);
    ServerList.OtherVersion = {"1.0.5", "1.1.0"};
    StartFlow();

    ASSERT_TRUE(RunUntilBoxOrFinish());

    ASSERT_TRUE(BoxShown());
    // A box shows in either case, so only its title tells whether the version was accepted.
    if (GetParam().passes) {
        EXPECT_EQ(BoxTitle(), "Download update") << "the flow went on to the content";
        EXPECT_EQ(Content->Requests(Served::kVersionFilePath), 1);
    } else {
        EXPECT_EQ(BoxTitle(), "Version update");
        EXPECT_EQ(BoxContent(), "Current version " + GetParam().clientVersion + "\nNewest version 1.2.0");
        EXPECT_EQ(Content->Requests(Served::kVersionFilePath), 0) << "an outdated client never touches the content";
        // The list ends before "star_download": a refused client stops right after the server
        // list.
        EXPECT_THAT(Statistics->PhaseNames(), ElementsAre("check_version_begin", "got_serverlist_file"));
    }
}

// "1.1" is the start of the listed "1.1.0" and must still be refused, so versions are compared
// whole and not by prefix. The same unlisted 0.9.0 is refused on the phone and accepted in the
// Windows player and both editors.
INSTANTIATE_TEST_SUITE_P(LoginUpdatePanelMgr, VersionCheck,
                         ::testing::Values(VersionCase{"PackageVersion", PlatformKind::Android, "1.2.0", true},
                                           VersionCase{"OtherVersion", PlatformKind::Android, "1.1.0", true},
                                           VersionCase{"UnlistedVersion", PlatformKind::Android, "1.1", false},
                                           VersionCase{"UnlistedOnIPhone", PlatformKind::IPhonePlayer, "0.9.0", false},
                                           VersionCase{"WindowsPlayer", PlatformKind::WindowsPlayer, "0.9.0", true},
                                           VersionCase{"WindowsEditor", PlatformKind::WindowsEditor, "0.9.0", true},
                                           VersionCase{"LinuxEditor", PlatformKind::LinuxEditor, "0.9.0", true}),
                         [](const auto& row) { return row.param.name; });

struct OutdatedCase {
    std::string name;
    std::string channelId;
    /// Whether the device has the TapTap app (an Android run).
    bool tapTapInstalled;
    std::string newPackageUrl;
    // Whether the store page is expected to open. The application quits in both cases.
    bool opens;
};

class OutdatedClient : public LoginUpdatePanelMgrTest, public ::testing::WithParamInterface<OutdatedCase> {
protected:
    void SetUp() override {
        // The bridge is shared by the whole process, so it is reset before the device is installed
        // and again in TearDown; otherwise a device with the app could leak into another case.
        platform::android::JavaBridge::Reset();
        platform::android::SimulatedDevice device;
        if (GetParam().tapTapInstalled) {
            device.installedPackages.push_back("com.taptap");
        }
        platform::android::JavaBridge::Install(device);
    }
    void TearDown() override { platform::android::JavaBridge::Reset(); }
};

TEST_P(OutdatedClient, BoxOpensTheNewPackagePageWhereItCanAndQuits) {
    Engine().App().SetPlatform(PlatformKind::Android);
    Engine().App().SetVersion("0.9.0");
    ChannelId = GetParam().channelId;
    // With the list empty only PackageVersion is left, so 0.9.0 is sure to be refused and the
    // outdated box comes up.
    ServerList.OtherVersion = {};
    ServerList.NewPackageUrl = GetParam().newPackageUrl;
    StartFlow();
    ASSERT_TRUE(RunUntilBoxOrFinish());
    ASSERT_TRUE(BoxShown());
    EXPECT_FALSE(Engine().IsQuitting()) << "nothing happens before the player answers";

    ASSERT_TRUE(Press("BtnConfirm"));

    if (GetParam().opens) {
        EXPECT_THAT(OpenedUrls, ElementsAre(GetParam().newPackageUrl));
    } else {
        EXPECT_THAT(OpenedUrls, IsEmpty());
    }
    EXPECT_TRUE(Engine().IsQuitting());
    EXPECT_EQ(View->DownloadFinishCount, 0);
}

// The TapTap rule needs the name at the end of the channel and ignores its case: "android_TapTap"
// without the app opens nothing, while "taptap_android" opens the page like an ordinary channel.
// With the app installed the page opens for a TapTap channel too. An empty address opens nothing
// on any channel.
INSTANTIATE_TEST_SUITE_P(
    LoginUpdatePanelMgr, OutdatedClient,
    ::testing::Values(OutdatedCase{"StoreChannel", "android_ts", false, kNewPackageUrl, true},
                      OutdatedCase{"TapTapWithoutTheApp", "android_TapTap", false, kNewPackageUrl, false},
                      OutdatedCase{"TapTapWithTheApp", "android_taptap", true, kNewPackageUrl, true},
                      OutdatedCase{"TapTapInsideTheName", "taptap_android", false, kNewPackageUrl, true},
                      OutdatedCase{"NoNewPackageUrl", "android_ts", false, "", false}),
    [](const auto& row) { return row.param.name; });

TEST_F(LoginUpdatePanelMgrTest, TapTapEndingMayComeFromTheSdkChannel) {
    platform::android::JavaBridge::Reset();
    // A default device has no TapTap app on it, which is what keeps the page closed below.
    platform::android::JavaBridge::Install(platform::android::SimulatedDevice{});
    Engine().App().SetPlatform(PlatformKind::Android);
    Engine().App().SetVersion("0.9.0");
    auto* sleeping = engine::GameObject::Create("SleepingGameMgr");
    // Inactive before the component is added, so that GameMgr's own start-up does not run over the
    // managers the fixture has put in place. The test needs the instance only for its SDK channel.
    sleeping->SetActive(false);
    GameMgr::Instance = sleeping->AddComponent<GameMgr>();
    GameMgr::SDKChannelId() = "TAPTAP";
    StartFlow();
    ASSERT_TRUE(RunUntilBoxOrFinish());

    ASSERT_TRUE(Press("BtnConfirm"));

    EXPECT_THAT(OpenedUrls, IsEmpty()) << "effective channel android_ts-TAPTAP, no TapTap app on the device";
    EXPECT_TRUE(Engine().IsQuitting());
    platform::android::JavaBridge::Reset();
}

// One way for a stage to fail, with the traces that show which stage ran again. The request counts
// cover the whole run, failed attempts included.
struct FailureCase {
    std::string name;
    /// The faults file the content server starts with.
    std::string faults;
    /// Every box of the run, in order.
    std::vector<std::string> titles;
    /// Requests answered by the end of the run, for the paths that show which stage started again.
    std::vector<std::pair<std::string_view, int>> requests;
    /// A log line the failure writes, when it has one.
    std::string logLine = {};
};

class StageFailures : public LoginUpdatePanelMgrTest, public ::testing::WithParamInterface<FailureCase> {};

// Every box is confirmed, so each run must still end in a single hand-over. A stage that restarted
// too far back shows as an extra request for an earlier path.
TEST_P(StageFailures, ShowTheirBoxAndRestartTheirStage) {
    StartFlow(GetParam().faults);

    const std::vector<std::string> titles = AnswerUntilFinished();

    EXPECT_THAT(titles, ElementsAreArray(GetParam().titles));
    EXPECT_EQ(View->DownloadFinishCount, 1);
    for (const auto& [path, count] : GetParam().requests) {
        EXPECT_EQ(Content->Requests(path), count) << path;
    }
    if (!GetParam().logLine.empty()) {
        EXPECT_TRUE(Log.Contains(GetParam().logLine)) << GetParam().logLine;
    }
}

// A count is the failed requests plus those of the repeated stage. A failed gate check goes back
// to the server list, so both are asked twice; with four dropped connections the gate reaches 4 +
// 1 = 5, and the log shows 500 although no status arrived. A failed manifest repeats the version
// file as well, but not the server list. "Notice" stands before "Download update" when the failure
// comes ahead of the size prompt, and after it when the download itself fails.
INSTANTIATE_TEST_SUITE_P(
    LoginUpdatePanelMgr, StageFailures,
    ::testing::Values(
        FailureCase{"ServerListStatus",
                    Faults({Fault(Served::kServerListPath, 1, {{"status", 500}})}),
                    {"Notice", "Download update"},
                    {{Served::kServerListPath, 2}, {Served::kGatePath, 1}, {Served::kVersionFilePath, 1}},
                    "下载服务器配置出错 : 500"},
        FailureCase{"GateStatus",
                    Faults({Fault(Served::kGatePath, 1, {{"status", 503}})}),
                    {"Notice", "Download update"},
                    {{Served::kServerListPath, 2}, {Served::kGatePath, 2}, {Served::kVersionFilePath, 1}},
                    "检查服务器配置出错 : 503"},
        // The first request and its three retries all lose their connection: no answer at all.
        FailureCase{"GateWithoutAnswer",
                    Faults({Fault(Served::kGatePath, 4, {{"drop", true}})}),
                    {"Notice", "Download update"},
                    {{Served::kServerListPath, 2}, {Served::kGatePath, 5}, {Served::kVersionFilePath, 1}},
                    "检查服务器配置出错 : 500"},
        FailureCase{"UpdateCheck",
                    Faults({Fault(Served::kVersionFilePath, 1, {{"status", 500}})}),
                    {"Notice", "Download update"},
                    {{Served::kServerListPath, 1}, {Served::kVersionFilePath, 2}, {Served::kManifestPath, 1}}},
        FailureCase{"ManifestDownload",
                    Faults({Fault(Served::kManifestPath, 1, {{"corrupt", true}})}),
                    {"Notice", "Download update"},
                    {{Served::kServerListPath, 1}, {Served::kVersionFilePath, 2}, {Served::kManifestPath, 2}}},
        // Two failed downloads, one prompt: the retries fetch only the bundle still missing.
        FailureCase{"CorruptedBundlePromptsOnce",
                    Faults({Fault(Served::kTemplateBundlePath, 2, {{"corrupt", true}})}),
                    {"Download update", "Notice", "Notice"},
                    {{Served::kVersionFilePath, 1},
                     {Served::kTemplateBundlePath, 3},
                     {Served::kCodeBundlePath, 1},
                     {Served::kNameTableBundlePath, 1}}},
        FailureCase{"DroppedConnection",
                    Faults({Fault(Served::kCodeBundlePath, kAttemptsPerFile, {{"drop", true}})}),
                    {"Download update", "Notice"},
                    {{Served::kVersionFilePath, 1},
                     {Served::kCodeBundlePath, kAttemptsPerFile + 1},
                     {Served::kTemplateBundlePath, 1}}}),
    [](const auto& row) { return row.param.name; });

TEST_F(LoginUpdatePanelMgrTest, ServerListFailureReportsTheBasePhaseAndRetriesTheWholeStage) {
    StartFlow(Faults({Fault(Served::kServerListPath, 1, {{"status", 404}})}));
    ASSERT_TRUE(RunUntilBoxOrFinish());
    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(BoxTitle(), "Notice");
    EXPECT_EQ(BoxContent(), "The network seems to have a problem");
    // "got_serverlist_file" is reported although the list failed; the failure phase follows it.
    EXPECT_THAT(Statistics->PhaseNames(),
                ElementsAre("check_version_begin", "got_serverlist_file", "check_version_base_failure"));
    // Gives a retry that does not wait for the player ample frames to show up in the counts below.
    Frame(30);
    EXPECT_EQ(Content->Requests(Served::kServerListPath), 1) << "no retry before the box is closed";
    EXPECT_EQ(Content->Requests(Served::kGatePath), 0) << "no gate check after a failed list";

    ASSERT_TRUE(Press("BtnConfirm"));
    EXPECT_FALSE(BoxShown());
    EXPECT_THAT(AnswerUntilFinished(), ElementsAre("Download update"));

    EXPECT_EQ(View->DownloadFinishCount, 1);
    // "check_version_begin" stands here once although the stage ran twice, while the milestone of
    // the same step is logged on each run. Whoever compares the two must not expect equal counts.
    EXPECT_THAT(Statistics->PhaseNames(),
                ElementsAre("check_version_begin", "got_serverlist_file", "check_version_base_failure",
                            "got_serverlist_file", "star_download", "initial_versions_finish", "download_finish"));
    EXPECT_EQ(Count(Milestones(), "LoginUpdatePanelMgr CheckVersion Begin"), 2U);
}

TEST_F(LoginUpdatePanelMgrTest, VersionInitialisationFailureAsksToReconnectAndRestartsTheVersionStage) {
    // The package reads its versions from its cache only: a file where the cache folder belongs is
    // what makes it fail.
    std::filesystem::create_directories(CacheFolder().parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // flow looks for its cache folder.
    std::ofstream(CacheFolder()) << "not a folder";
    StartFlow();
    ASSERT_TRUE(RunUntilBoxOrFinish());
    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(BoxTitle(), "Network error");
    EXPECT_EQ(BoxContent(), "Reconnect to the server?");
    EXPECT_EQ(Content->Requests(Served::kVersionFilePath), 0) << "no update check without versions";

    // Removed before the click, because the answer lets the version stage run again and it would
    // meet the same obstacle.
    std::filesystem::remove(CacheFolder());
    ASSERT_TRUE(Press("BtnConfirm"));

    EXPECT_THAT(AnswerUntilFinished(), ElementsAre("Download update"));
    EXPECT_EQ(View->DownloadFinishCount, 1);
    EXPECT_EQ(Count(Milestones(), "LoginUpdatePanelMgr InitialVersions Start"), 2U);
    EXPECT_EQ(Content->Requests(Served::kServerListPath), 1) << "only the version stage starts again";
}

TEST_F(LoginUpdatePanelMgrTest, FailedSizeQueryAsksAndAsksAgain) {
    // The size query reads the package's own state; no server answer makes it fail.
    ScriptedUpdatePackage& package = UseScriptedPackage();
    package.FilesToDownload = TenFiles();
    package.Script(Kind::Size, {false});
    StartFlow();

    // The failed query shows a notice first; the size prompt can come only once a query has
    // succeeded.
    EXPECT_THAT(AnswerUntilFinished(), ElementsAre("Notice", "Download update"));

    // Only the size query appears twice. The version calls before it are not repeated, so the
    // failure restarts the download stage alone.
    EXPECT_THAT(package.Calls.Entries(),
                ElementsAreArray(Then(kVersionCalls, {"GetDownloadSizeAsync(base,ui)", "GetDownloadSizeAsync(base,ui)",
                                                      "DownloadAsync(10 files)"})));
    EXPECT_EQ(View->DownloadFinishCount, 1);
}

TEST_F(LoginUpdatePanelMgrTest, SecondStartFindsEverythingCachedAndAsksNothing) {
    StartFlow();
    ASSERT_THAT(AnswerUntilFinished(), ElementsAre("Download update"));

    StartFlowAgain();

    // No size prompt appears because the cache already holds all the bundles.
    EXPECT_THAT(AnswerUntilFinished(), IsEmpty());
    // Counts the second start alone, since StartFlowAgain built a new view.
    EXPECT_EQ(View->DownloadFinishCount, 1);
    // The download stage logs its end even when there was nothing to fetch.
    EXPECT_THAT(Milestones(), Contains("LoginUpdatePanelMgr Download Data Finished"));
    // One request for each start: the version file is asked again to find out whether the release
    // has changed.
    EXPECT_EQ(Content->Requests(Served::kVersionFilePath), 2);
    EXPECT_EQ(Content->Requests(Served::kManifestPath), 1) << "the release is unchanged";
    for (const std::string& bundle : Content->BundlePaths()) {
        EXPECT_EQ(Content->Requests(bundle), 1) << bundle;
    }
}

TEST_F(LoginUpdatePanelMgrTest, ResourceManagerFailureAsksAgainUntilItStarts) {
    // After a finished content stage the name table is in the cache: no server answer makes its load
    // fail, a package without it does.
    ScriptedUpdatePackage& package = UseScriptedPackage();
    package.Assets.UnloadAllAssets();
    StartFlow();
    // The scripted package has no files to download here, so no size prompt comes first and this
    // box belongs to the resource manager.
    ASSERT_TRUE(RunUntilBoxOrFinish());
    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(BoxTitle(), "Network error");
    EXPECT_EQ(BoxContent(), "Reconnect to the server?");
    EXPECT_EQ(View->DownloadFinishCount, 0);

    package.Assets.AddText(std::string(ResMgr::AssetInfosPath), kAssetTable);
    // The table is back in the package before this click, so the repeated start-up finds it.
    ASSERT_TRUE(Press("BtnConfirm"));
    ASSERT_TRUE(RunUntilBoxOrFinish());

    EXPECT_EQ(View->DownloadFinishCount, 1);
    EXPECT_THAT(package.Calls.Entries(), ElementsAreArray(Then(kVersionCalls, {"GetDownloadSizeAsync(base,ui)"})))
        << "only the resource manager is asked again";
    // Once for the failed start-up and once for the repeated one.
    EXPECT_EQ(Count(Milestones(), "ResMgr Initial Start"), 2U);
}

TEST_F(LoginUpdatePanelMgrTest, BrokenNameTableCountsAsAFailedStartUp) {
    // Signed content cannot carry a broken table: only a scripted package holds one.
    ScriptedUpdatePackage& package = UseScriptedPackage();
    package.Assets.AddText(std::string(ResMgr::AssetInfosPath), "{not a table");
    StartFlow();
    ASSERT_TRUE(RunUntilBoxOrFinish());

    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(BoxTitle(), "Network error");
    // The box is the same as for a missing table, so the logged error is what shows that the table
    // was found and could not be read.
    EXPECT_THAT(Log.Lines(engine::LogLevel::Error), Contains(HasSubstr("AssetInfos.json")));
}

TEST_F(LoginUpdatePanelMgrTest, WebPlayerHasNoContentStageAndFetchesOnlyWhatItLoads) {
    Engine().App().SetPlatform(PlatformKind::WebGLPlayer);
    StartFlow();

    EXPECT_THAT(AnswerUntilFinished(), IsEmpty()) << "no size prompt";

    EXPECT_EQ(View->DownloadFinishCount, 1);
    EXPECT_EQ(Content->Requests(Served::kNameTableBundlePath), 1) << "the resource manager's table, loaded on demand";
    EXPECT_EQ(Content->Requests(Served::kCodeBundlePath), 0) << "nothing is downloaded up front";
    EXPECT_EQ(Content->Requests(Served::kTemplateBundlePath), 0);
    // The flow skips the download stage as a whole, so neither its milestones nor its closing text
    // appear.
    EXPECT_THAT(Milestones(), Not(Contains("LoginUpdatePanelMgr Download Data Start")));
    EXPECT_THAT(PostedTexts(), Not(Contains(HasSubstr("Finishing the update"))));
    // "download_finish" is reported all the same, so the phases look like those of a run with a
    // download.
    EXPECT_THAT(Statistics->PhaseNames(), ElementsAre("check_version_begin", "got_serverlist_file", "star_download",
                                                      "initial_versions_finish", "download_finish"));
}

TEST_F(LoginUpdatePanelMgrTest, ReleasedFlowEndsAtItsNextStep) {
    StartFlow();
    // Stops the run at the point where the version stage has begun and still waits for the
    // package.
    ASSERT_TRUE(RunUntilDone([this] { return Count(Milestones(), "LoginUpdatePanelMgr InitialVersions Start") > 0; }));
    // Weak, so that the test's own pointer does not keep the flow alive and hide its end.
    const std::weak_ptr<LoginUpdatePanelMgr> flow = View->LoginUpdatePanelMgr;

    // Release tells the flow to stop, and the reset gives up the view's share. From then on only
    // the running stage can hold the flow, so its expiry shows that the stage has ended.
    View->LoginUpdatePanelMgr->Release();
    View->LoginUpdatePanelMgr.reset();

    ASSERT_TRUE(RunUntilDone([&flow] { return flow.expired(); })) << "the stage ends once the versions are read";
    // The stage stops between the package's answer and its own next milestone.
    EXPECT_THAT(Milestones(), Not(Contains("LoginUpdatePanelMgr InitializeAsync Finish")));
    EXPECT_EQ(Content->Requests(Served::kVersionFilePath), 0);
    EXPECT_FALSE(BoxShown()) << "a released flow asks nothing";
    EXPECT_EQ(View->DownloadFinishCount, 0);
}

TEST_F(LoginUpdatePanelMgrTest, DestroyedLoginSceneStopsAFlowWaitingForTheBox) {
    StartFlow(Faults({Fault(Served::kVersionFilePath, 1, {{"status", 500}})}));
    ASSERT_TRUE(RunUntilBoxOrFinish());
    ASSERT_TRUE(BoxShown());
    const std::weak_ptr<LoginUpdatePanelMgr> flow = View->LoginUpdatePanelMgr;

    // Runs the view's OnDestroy, which releases the flow while its stage still waits for an answer
    // to the box.
    engine::DestroyImmediate(View->GetGameObject());
    // The object is gone, and the fixture's recorder and helpers would otherwise read through a
    // dangling pointer.
    View = nullptr;
    // The waiting stage notices the release only when it is stepped again, hence a few frames.
    Frame(3);

    EXPECT_TRUE(flow.expired()) << "the waiting stage let go of the flow";
    // Still the one failed request: losing the box must not count as an answer that starts a
    // retry.
    EXPECT_EQ(Content->Requests(Served::kVersionFilePath), 1);
}

struct DurationCase {
    std::string name;
    // Frames run before the flow starts; their time is what the first phase reports.
    int framesBeforeRun;
    double seconds;
};

class StartPhaseDuration : public LoginUpdatePanelMgrTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(StartPhaseDuration, IsRealTimeRoundedToTenthsHalvesToEven) {
    Frame(GetParam().framesBeforeRun);
    StartFlow();

    // No frame runs between StartFlow and this check, so the first phase has to be reported while
    // the view begins.
    ASSERT_FALSE(Statistics->Phases.empty());
    EXPECT_EQ(Statistics->Phases.front().phase, "check_version_begin");
    EXPECT_DOUBLE_EQ(Statistics->Phases.front().duration, GetParam().seconds);
}

// The case names put 16 frames at a quarter of a second, so one frame is 1/64 s. 0.25 and 0.75 are
// exact in binary and lie midway between two tenths: halves to even give 0.2 and 0.8, where
// rounding halves up would give 0.3 for the first. 13 frames are about 0.203 s, which is no tie
// and goes to the nearest tenth, 0.2.
INSTANTIATE_TEST_SUITE_P(LoginUpdatePanelMgr, StartPhaseDuration,
                         ::testing::Values(DurationCase{"AtStart", 0, 0.0},
                                           DurationCase{"QuarterSecondRoundsDown", 16, 0.2},
                                           DurationCase{"ThreeQuartersRoundUp", 48, 0.8},
                                           DurationCase{"NearestTenth", 13, 0.2}),
                         [](const auto& row) { return row.param.name; });

} // namespace
} // namespace launcher_test
