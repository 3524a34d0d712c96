#include "launcher/LoginUpdatePanelMgr.h"

#include "core/GameMgr.h"
#include "engine/Application.h"
#include "engine/Lifecycle.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "launcher/LoginMessageBoxTipsViewMgr.h"
#include "platform/android/JavaBridge.h"
#include "resources/ResMgr.h"
#include "tests/launcher/LoginSceneFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace launcher_test {
namespace {

using engine::PlatformKind;
using Kind = ScriptedUpdatePackage::Kind;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::int64_t kMiB = 1024 * 1024;

class LoginUpdatePanelMgrTest : public LoginSceneFixture {
protected:
    /// Ten files, 3.25 MiB in all.
    void NeedDownload() {
        Package->FilesToDownload = {{"bundle0", kMiB}};
        for (int file = 1; file < 10; ++file) {
            Package->FilesToDownload.push_back({"bundle" + std::to_string(file), kMiB / 4});
        }
    }
};

TEST_F(LoginUpdatePanelMgrTest, FullRunGoesThroughEveryStageInOrderAndHandsOverOnce) {
    NeedDownload();
    StartFlow();

    const std::vector<std::string> titles = AnswerUntilFinished();

    EXPECT_THAT(titles, ElementsAre("Download update"));
    EXPECT_EQ(View->DownloadFinishCount, 1);
    EXPECT_EQ(Server.ListRequests(), 1);
    EXPECT_EQ(Server.GateRequests(), 1);
    EXPECT_THAT(Package->Calls.Entries(),
                ElementsAre("InitializeAsync", "CheckUpdateAsync", "CheckUpdate.DownloadAsync",
                            "GetDownloadSizeAsync(base,ui)", "DownloadAsync(10 files)"));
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
    EXPECT_EQ(platform::assets::AssetPackage::Settings().VersionFileName, "versions.json")
        << "the package was pointed at the group's content before its versions were read";
    EXPECT_THAT(Posted(), Contains("3.Download 下载更新|Finishing the update|1"));
}

TEST_F(LoginUpdatePanelMgrTest, SizePromptNamesTheSumOfTheFilesInTheTranslatedText) {
    NeedDownload();
    StartFlow();

    ASSERT_TRUE(RunUntilBoxOrFinish());

    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(BoxTitle(), "Download update");
    EXPECT_EQ(BoxContent(), "3.25 MB of new content. Download now?");
    EXPECT_EQ(View->TipsView->DesConfirm->GetText(), "OK");
    EXPECT_FALSE(View->TipsView->BtnCancel->GetGameObject()->ActiveSelf()) << "the flow asks with one button";
    EXPECT_THAT(Package->Calls.Entries(), Not(Contains("DownloadAsync(10 files)"))) << "nothing before the answer";
}

TEST_F(LoginUpdatePanelMgrTest, SizePromptClosedWithTheBackButtonStillDownloads) {
    NeedDownload();
    StartFlow();
    ASSERT_TRUE(RunUntilBoxOrFinish());
    ASSERT_TRUE(BoxShown());

    ASSERT_TRUE(Press("BtnBack"));
    ASSERT_TRUE(RunUntilBoxOrFinish());

    EXPECT_EQ(View->DownloadFinishCount, 1);
    EXPECT_THAT(Package->Calls.Entries(), Contains("DownloadAsync(10 files)"));
}

TEST_F(LoginUpdatePanelMgrTest, BarFollowsTheBandOfEachStageAndTheDownloadSpansTheWholeBar) {
    NeedDownload();
    Package->Hold(Kind::Check);
    Package->Hold(Kind::Download);
    StartFlow();

    Frame();
    EXPECT_FLOAT_EQ(Bar(), 0.0F);
    EXPECT_EQ(BarText(), "Looking for updates");

    ASSERT_TRUE(RunUntilDone([this] { return Package->Last(Kind::Check) != nullptr; }));
    Frame();
    EXPECT_THAT(Bar(), FloatNear(0.10F, 1e-6F)) << "the initialisation has ended: its band is full";
    Package->Last(Kind::Check)->Report(0.4F);
    Frame(2);
    EXPECT_THAT(Bar(), FloatNear(0.11F, 1e-6F)) << "check progress 0.4 is half of that in the version band";
    EXPECT_EQ(BarText(), "Checking for updates");
    Package->Last(Kind::Check)->Finish(true);

    ASSERT_TRUE(RunUntilBoxOrFinish());
    ASSERT_EQ(BoxTitle(), "Download update");
    ASSERT_TRUE(Press("BtnConfirm"));
    ASSERT_TRUE(RunUntilDone([this] { return Package->Last(Kind::Download) != nullptr; }));
    Package->Downloaded = 3 * kMiB / 2;
    Package->TotalToDownload = 4 * kMiB;
    Package->Active = 7;
    Package->Last(Kind::Download)->Report(0.375F);

    EXPECT_FLOAT_EQ(Bar(), 0.375F) << "the download runs over the whole bar, from 0";
    EXPECT_EQ(BarText(), "1.5 MB/4 MB\t\t(3/10)");

    Package->Last(Kind::Download)->Finish(true);
    ASSERT_TRUE(RunUntilBoxOrFinish());
    Frame(4);
    EXPECT_EQ(View->DownloadFinishCount, 1);
    EXPECT_THAT(Posted(), Contains("5.InitialResMgr|Loading the asset list|0"));
    EXPECT_FLOAT_EQ(Bar(), 0.25F) << "the resource manager stage ends its band at 0.25";
}

TEST_F(LoginUpdatePanelMgrTest, FinishedFileCountIsClampedToTheDownload) {
    NeedDownload();
    Package->Hold(Kind::Download);
    StartFlow();
    ASSERT_TRUE(RunUntilBoxOrFinish());
    ASSERT_TRUE(Press("BtnConfirm"));
    ASSERT_TRUE(RunUntilDone([this] { return Package->Last(Kind::Download) != nullptr; }));

    Package->Active = 14; // files of an earlier download still count as running
    Package->Last(Kind::Download)->Report(0.1F);
    EXPECT_THAT(BarText(), HasSubstr("\t\t(0/10)"));
    Package->Active = -3;
    Package->Last(Kind::Download)->Report(0.2F);
    EXPECT_THAT(BarText(), HasSubstr("\t\t(10/10)"));
}

TEST(LoginUpdatePanelMgr, DownloadLineShowsSizesTabsAndFileCount) {
    EXPECT_EQ(LoginUpdatePanelMgr::DownloadText(3 * kMiB / 2, 4 * kMiB, 3, 10), "1.5 MB/4 MB\t\t(3/10)");
    EXPECT_EQ(LoginUpdatePanelMgr::DownloadText(0, 1536, 0, 1), "0 B/1.5 KB\t\t(0/1)");
}

struct VersionCase {
    std::string name;
    PlatformKind platform;
    std::string clientVersion;
    bool passes;
};

class VersionCheck : public LoginUpdatePanelMgrTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionCheck, AcceptsListedVersionsAndAlwaysTheDesktopPlayerAndEditor) {
    Engine().App().SetPlatform(GetParam().platform);
    Engine().App().SetVersion(GetParam().clientVersion);
    Server.AnswerList(200, GroupJson("1.2.0", {"1.0.5", "1.1.0"}));
    StartFlow();

    ASSERT_TRUE(RunUntilBoxOrFinish());

    if (GetParam().passes) {
        EXPECT_EQ(View->DownloadFinishCount, 1);
        EXPECT_FALSE(BoxShown());
        EXPECT_THAT(Package->Calls.Entries(), Contains("InitializeAsync"));
    } else {
        ASSERT_TRUE(BoxShown());
        EXPECT_EQ(BoxTitle(), "Version update");
        EXPECT_EQ(BoxContent(), "Current version " + GetParam().clientVersion + "\nNewest version 1.2.0");
        EXPECT_THAT(Package->Calls.Entries(), IsEmpty()) << "an outdated client never touches the content";
        EXPECT_THAT(Statistics->PhaseNames(), ElementsAre("check_version_begin", "got_serverlist_file"));
    }
}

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
    bool opens;
};

class OutdatedClient : public LoginUpdatePanelMgrTest, public ::testing::WithParamInterface<OutdatedCase> {
protected:
    void SetUp() override {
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
    WritePackageSetting(GetParam().channelId);
    Server.AnswerList(200, GroupJson("1.2.0", {}, GetParam().newPackageUrl));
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

INSTANTIATE_TEST_SUITE_P(
    LoginUpdatePanelMgr, OutdatedClient,
    ::testing::Values(
        OutdatedCase{"StoreChannel", "android_ts", false, LoginSceneFixture::kNewPackageUrl, true},
        OutdatedCase{"TapTapWithoutTheApp", "android_TapTap", false, LoginSceneFixture::kNewPackageUrl, false},
        OutdatedCase{"TapTapWithTheApp", "android_taptap", true, LoginSceneFixture::kNewPackageUrl, true},
        OutdatedCase{"TapTapInsideTheName", "taptap_android", false, LoginSceneFixture::kNewPackageUrl, true},
        OutdatedCase{"NoNewPackageUrl", "android_ts", false, "", false}),
    [](const auto& row) { return row.param.name; });

TEST_F(LoginUpdatePanelMgrTest, TapTapEndingMayComeFromTheSdkChannel) {
    platform::android::JavaBridge::Reset();
    platform::android::JavaBridge::Install(platform::android::SimulatedDevice{});
    Engine().App().SetPlatform(PlatformKind::Android);
    Engine().App().SetVersion("0.9.0");
    auto* sleeping = engine::GameObject::Create("SleepingGameMgr");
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

struct FailureCase {
    std::string name;
    std::function<void(LoginSceneFixture&, ScriptedUpdatePackage&)> arrange;
    /// Every box of the run, in order.
    std::vector<std::string> titles;
    std::vector<std::string> calls;
    int listRequests = 1;
};

class StageFailures : public LoginUpdatePanelMgrTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StageFailures, ShowTheirBoxAndRestartTheirStage) {
    NeedDownload();
    GetParam().arrange(*this, *Package);
    StartFlow();

    const std::vector<std::string> titles = AnswerUntilFinished();

    EXPECT_THAT(titles, ElementsAreArray(GetParam().titles));
    EXPECT_THAT(Package->Calls.Entries(), ElementsAreArray(GetParam().calls));
    EXPECT_EQ(Server.ListRequests(), GetParam().listRequests);
    EXPECT_EQ(View->DownloadFinishCount, 1);
}

const std::vector<std::string> kVersionCalls = {"InitializeAsync", "CheckUpdateAsync", "CheckUpdate.DownloadAsync"};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    LoginUpdatePanelMgr, StageFailures,
    ::testing::Values(
        FailureCase{"ServerList",
                    [](LoginSceneFixture& test, ScriptedUpdatePackage&) {
                        test.Server.AnswerList(500, "busy");
                        test.Server.AnswerList(200, test.GroupJson("1.2.0"));
                    },
                    {"Notice", "Download update"},
                    Concat({kVersionCalls, {"GetDownloadSizeAsync(base,ui)", "DownloadAsync(10 files)"}}),
                    2},
        FailureCase{
            "VersionInitialisation",
            [](LoginSceneFixture&, ScriptedUpdatePackage& package) { package.Script(Kind::Initialize, {false}); },
            {"Network error", "Download update"},
            Concat({{"InitializeAsync"}, kVersionCalls, {"GetDownloadSizeAsync(base,ui)", "DownloadAsync(10 files)"}})},
        FailureCase{"UpdateCheck",
                    [](LoginSceneFixture&, ScriptedUpdatePackage& package) { package.Script(Kind::Check, {false}); },
                    {"Notice", "Download update"},
                    Concat({{"InitializeAsync", "CheckUpdateAsync"},
                            kVersionCalls,
                            {"GetDownloadSizeAsync(base,ui)", "DownloadAsync(10 files)"}})},
        FailureCase{
            "ManifestDownload",
            [](LoginSceneFixture&, ScriptedUpdatePackage& package) { package.Script(Kind::ManifestDownload, {false}); },
            {"Notice", "Download update"},
            Concat({kVersionCalls, kVersionCalls, {"GetDownloadSizeAsync(base,ui)", "DownloadAsync(10 files)"}})},
        FailureCase{
            "ContentDownloadPromptsOnce",
            [](LoginSceneFixture&, ScriptedUpdatePackage& package) {
                package.Script(Kind::Download, {false, false});
            },
            {"Download update", "Notice", "Notice"},
            Concat({kVersionCalls,
                    {"GetDownloadSizeAsync(base,ui)", "DownloadAsync(10 files)", "GetDownloadSizeAsync(base,ui)",
                     "DownloadAsync(10 files)", "GetDownloadSizeAsync(base,ui)", "DownloadAsync(10 files)"}})},
        FailureCase{
            "SizeQuery",
            [](LoginSceneFixture&, ScriptedUpdatePackage& package) { package.Script(Kind::Size, {false}); },
            {"Notice", "Download update"},
            Concat({kVersionCalls,
                    {"GetDownloadSizeAsync(base,ui)", "GetDownloadSizeAsync(base,ui)", "DownloadAsync(10 files)"}})},
        FailureCase{"NothingToDownloadAsksNothing",
                    [](LoginSceneFixture&, ScriptedUpdatePackage& package) { package.FilesToDownload.clear(); },
                    {},
                    Concat({kVersionCalls, {"GetDownloadSizeAsync(base,ui)"}})}),
    [](const auto& row) { return row.param.name; });

TEST_F(LoginUpdatePanelMgrTest, ServerListFailureReportsTheBasePhaseAndRetriesTheWholeStage) {
    Server.AnswerList(404, "");
    Server.AnswerList(200, GroupJson("1.2.0"));
    StartFlow();
    ASSERT_TRUE(RunUntilBoxOrFinish());
    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(BoxTitle(), "Notice");
    EXPECT_EQ(BoxContent(), "The network seems to have a problem");
    EXPECT_THAT(Statistics->PhaseNames(),
                ElementsAre("check_version_begin", "got_serverlist_file", "check_version_base_failure"));
    Frame(30);
    EXPECT_EQ(Server.ListRequests(), 1) << "no retry before the box is closed";

    ASSERT_TRUE(Press("BtnConfirm"));
    EXPECT_FALSE(BoxShown());
    ASSERT_TRUE(RunUntilBoxOrFinish());

    EXPECT_EQ(View->DownloadFinishCount, 1);
    EXPECT_THAT(Statistics->PhaseNames(),
                ElementsAre("check_version_begin", "got_serverlist_file", "check_version_base_failure",
                            "got_serverlist_file", "star_download", "initial_versions_finish", "download_finish"));
    const auto milestones = Milestones();
    EXPECT_EQ(std::count(milestones.begin(), milestones.end(), "LoginUpdatePanelMgr CheckVersion Begin"), 2);
}

TEST_F(LoginUpdatePanelMgrTest, ResourceManagerFailureAsksAgainUntilItStarts) {
    Package->Assets.UnloadAllAssets(); // no name table: the first start-up fails
    StartFlow();
    ASSERT_TRUE(RunUntilBoxOrFinish());
    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(BoxTitle(), "Network error");
    EXPECT_EQ(BoxContent(), "Reconnect to the server?");
    EXPECT_EQ(View->DownloadFinishCount, 0);

    Package->Assets.AddText(std::string(ResMgr::AssetInfosPath), kAssetTable);
    ASSERT_TRUE(Press("BtnConfirm"));
    ASSERT_TRUE(RunUntilBoxOrFinish());

    EXPECT_EQ(View->DownloadFinishCount, 1);
    EXPECT_THAT(Package->Calls.Entries(), ElementsAreArray(Concat({kVersionCalls, {"GetDownloadSizeAsync(base,ui)"}})))
        << "only the resource manager is asked again";
    const auto milestones = Milestones();
    EXPECT_EQ(std::count(milestones.begin(), milestones.end(), "ResMgr Initial Start"), 2);
}

TEST_F(LoginUpdatePanelMgrTest, BrokenNameTableCountsAsAFailedStartUp) {
    Package->Assets.AddText(std::string(ResMgr::AssetInfosPath), "{not a table");
    StartFlow();
    ASSERT_TRUE(RunUntilBoxOrFinish());

    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(BoxTitle(), "Network error");
    EXPECT_THAT(Log.Lines(engine::LogLevel::Error), Contains(HasSubstr("AssetInfos.json")));
}

TEST_F(LoginUpdatePanelMgrTest, WebPlayerHasNoContentStage) {
    NeedDownload();
    Engine().App().SetPlatform(PlatformKind::WebGLPlayer);
    StartFlow();

    EXPECT_THAT(AnswerUntilFinished(), IsEmpty());

    EXPECT_EQ(View->DownloadFinishCount, 1);
    EXPECT_THAT(Package->Calls.Entries(), ElementsAreArray(kVersionCalls));
    EXPECT_THAT(Milestones(), Not(Contains("LoginUpdatePanelMgr Download Data Start")));
    EXPECT_THAT(Posted(), Not(Contains(HasSubstr("Finishing the update"))));
    EXPECT_THAT(Statistics->PhaseNames(), ElementsAre("check_version_begin", "got_serverlist_file", "star_download",
                                                      "initial_versions_finish", "download_finish"));
}

TEST_F(LoginUpdatePanelMgrTest, ReleasedFlowEndsAtItsNextStep) {
    Package->Hold(Kind::Initialize);
    StartFlow();
    ASSERT_TRUE(RunUntilDone([this] { return Package->Last(Kind::Initialize) != nullptr; }));

    View->LoginUpdatePanelMgr->Release();
    Package->Last(Kind::Initialize)->Finish(false);
    Frame(30);

    EXPECT_THAT(Package->Calls.Entries(), ElementsAre("InitializeAsync"));
    EXPECT_FALSE(BoxShown()) << "a released flow asks nothing";
    EXPECT_EQ(View->DownloadFinishCount, 0);
}

TEST_F(LoginUpdatePanelMgrTest, DestroyedLoginSceneStopsAFlowWaitingForTheBox) {
    Package->Script(Kind::Initialize, {false});
    StartFlow();
    ASSERT_TRUE(RunUntilBoxOrFinish());
    ASSERT_TRUE(BoxShown());
    const std::weak_ptr<LoginUpdatePanelMgr> flow = View->LoginUpdatePanelMgr;

    engine::DestroyImmediate(View->GetGameObject());
    View = nullptr;
    Frame(3);

    EXPECT_TRUE(flow.expired()) << "the waiting stage let go of the flow";
    EXPECT_THAT(Package->Calls.Entries(), ElementsAre("InitializeAsync"));
}

struct DurationCase {
    std::string name;
    int framesBeforeRun;
    double seconds;
};

class StartPhaseDuration : public LoginUpdatePanelMgrTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(StartPhaseDuration, IsRealTimeRoundedToTenthsHalvesToEven) {
    Frame(GetParam().framesBeforeRun);
    StartFlow();

    ASSERT_FALSE(Statistics->Phases.empty());
    EXPECT_EQ(Statistics->Phases.front().phase, "check_version_begin");
    EXPECT_DOUBLE_EQ(Statistics->Phases.front().duration, GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(LoginUpdatePanelMgr, StartPhaseDuration,
                         ::testing::Values(DurationCase{"AtStart", 0, 0.0},
                                           DurationCase{"QuarterSecondRoundsDown", 16, 0.2},
                                           DurationCase{"ThreeQuartersRoundUp", 48, 0.8},
                                           DurationCase{"NearestTenth", 13, 0.2}),
                         [](const auto& row) { return row.param.name; });

} // namespace
} // namespace launcher_test
