/*
 * Checks how GameMgr turns the server group, the runtime server and the package settings into
 * asset package settings, and how CatchProgress relays an operation's progress to a callback. The
 * fixture writes the package settings and resets class state first; each version test then sets
 * its inputs, calls SetUpVersions and reads the shared AssetPackage::Settings(). The progress
 * tests drive a ManualOperation by hand and step frames, since intermediate values are sampled per
 * frame while the end is reported at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "engine/Application.h"
#include "engine/Task.h"
#include "engine/WaitList.h"
#include "platform/assets/AssetPackage.h"
#include "tests/support/RuntimeFixture.h"

namespace {

using ::testing::ElementsAre;

/// An operation the test moves along by hand.
class ManualOperation : public platform::assets::Operation {
public:
    void Report(float progress) { SetProgress(progress); }
    void Finish() { Succeed(); }
};

class GameMgrAssets : public engine::test::RuntimeFixture {
protected:
    GameMgrAssets() {
        GameConfig::ResetClassState();
        GameMgr::ResetClassState();
        Data().Write("Resources/Configs/GamePackageSetting.json",
                     R"({"ServerListFileUrl":"http://cdn.test/data/","ResourcesKey":"res_1"})");
    }
    ~GameMgrAssets() override {
        GameConfig::ResetClassState();
        // The package settings are static and hold a callback, so they are put back to defaults
        // for whichever test runs next.
        platform::assets::AssetPackage::Settings() = {};
    }
};

// The group's path is split at its last slash: the folder is appended to the download address and
// the rest becomes the version file name.
TEST_F(GameMgrAssets, SetUpVersionsPointsThePackageAtTheGroupsVersionFile) {
    auto group = std::make_shared<GameServerGroup>();
    group->GameVersionFiles = "bundles-android/dev/versions_dev_android.json";
    GameConfig::GameServerGroup() = group;
    GameMgr::SetUpVersions();
    const auto& settings = platform::assets::AssetPackage::Settings();
    EXPECT_EQ(settings.VersionFileName, "versions_dev_android.json");
    EXPECT_EQ(settings.DownloadBaseAddress, "http://cdn.test/data/res_1/bundles-android/dev");
    EXPECT_EQ(settings.Verify, platform::assets::VerifyMode::Size);
    EXPECT_TRUE(settings.AutoUpdateBundles);
    ASSERT_TRUE(settings.DownloadAddress);
    // A name without an extension has its underscore turned into a folder and gets ".empty", so
    // zpak_ui becomes zpak/ui.empty. A name that has an extension is appended unchanged.
    EXPECT_EQ(settings.DownloadAddress("zpak_ui"), "http://cdn.test/data/res_1/bundles-android/dev/zpak/ui.empty");
    EXPECT_EQ(settings.DownloadAddress("zpak_ui.bundle"), "http://cdn.test/data/res_1/bundles-android/dev/zpak_ui.bundle");
}

// The platform is read when SetUpVersions runs, so it has to be called again after the switch for
// the flag to change.
TEST_F(GameMgrAssets, OnlyTheWebPlayerStreamsBundles) {
    GameMgr::SetUpVersions();
    EXPECT_FALSE(platform::assets::AssetPackage::Settings().StreamBundles) << "the launcher downloads them first";
    Engine().App().SetPlatform(engine::PlatformKind::WebGLPlayer);
    GameMgr::SetUpVersions();
    EXPECT_TRUE(platform::assets::AssetPackage::Settings().StreamBundles) << "no content stage: loads fetch them";
}

TEST_F(GameMgrAssets, WithoutGroupOrServerTheDefaultVersionFileIsUsed) {
    GameMgr::SetUpVersions();
    const auto& settings = platform::assets::AssetPackage::Settings();
    EXPECT_EQ(settings.VersionFileName, "versions_dev_windows.json");
    EXPECT_EQ(settings.DownloadBaseAddress, "http://cdn.test/data/res_1/bundles-windows");
}

// The group exists but its version file is empty, so the lookup must test the path and not just
// the presence of a group.
TEST_F(GameMgrAssets, RuntimeServerVersionFileIsTheFallbackForAGroupWithoutOne) {
    GameConfig::GameServerGroup() = std::make_shared<GameServerGroup>();
    auto server = std::make_shared<RuntimeGameServer>();
    server->GameVersionFiles = "bundles-ios/versions_ios.json";
    GameConfig::RuntimeGameServer() = server;
    GameMgr::SetUpVersions();
    EXPECT_EQ(platform::assets::AssetPackage::Settings().DownloadBaseAddress, "http://cdn.test/data/res_1/bundles-ios");
}

// No frame is stepped: both reports arrive inside the CatchProgress call itself, with the leading
// 0 kept so that a bar starts from the beginning.
TEST_F(GameMgrAssets, CatchProgressOnAFinishedOperationReportsZeroThenOneAtOnce) {
    auto operation = std::make_shared<ManualOperation>();
    operation->Finish();
    std::vector<float> reports;
    GameMgr::CatchProgress(operation, [&reports](float p) { reports.push_back(p); });
    EXPECT_THAT(reports, ElementsAre(0.0F, 1.0F));
}

// The first 0 comes from the call itself. Then 0.25 is seen by one frame, and of 0.5 and 0.75, set
// between two frames, only the later is seen. Finish() delivers 1 without waiting for a frame.
TEST_F(GameMgrAssets, CatchProgressReportsEachChangeOncePerFrame) {
    auto operation = std::make_shared<ManualOperation>();
    std::vector<float> reports;
    GameMgr::CatchProgress(operation, [&reports](float p) { reports.push_back(p); });
    EXPECT_THAT(reports, ElementsAre(0.0F));
    operation->Report(0.25F);
    Frame();
    Frame(); // unchanged: not reported again
    operation->Report(0.25F + 1e-9F);
    Frame(); // within a millionth: counts as unchanged
    operation->Report(0.5F);
    operation->Report(0.75F);
    Frame(); // only what the frame sees
    operation->Finish();
    EXPECT_THAT(reports, ElementsAre(0.0F, 0.25F, 0.75F, 1.0F)) << "the end is reported as it happens";
    Frame(2);
    EXPECT_THAT(reports, ElementsAre(0.0F, 0.25F, 0.75F, 1.0F)) << "and nothing after it";
}

TEST_F(GameMgrAssets, CatchProgressReportsTheEndBeforeTheCallerAwaitingTheOperationGoesOn) {
    // The launcher relays a stage's operation, awaits it, then posts the next stage: a late report of
    // the finished stage would pull the bar back.
    auto operation = std::make_shared<ManualOperation>();
    std::vector<std::string> seen;
    // The coroutine reads its captures through this closure, so stage must stay alive until the
    // task has finished; a temporary lambda would leave them dangling.
    const auto stage = [&]() -> engine::Task<> {
        GameMgr::CatchProgress(operation, [&seen](float p) { seen.push_back("relay " + std::to_string(p)); });
        const auto completion = operation->Completion();
        co_await completion;
        seen.emplace_back("next stage");
    };
    auto running = stage();
    Frame();
    operation->Finish();
    Frame(2);
    // CatchProgress is called before the await, and its final report must also come before the
    // awaiting code resumes. The strings carry six decimals because std::to_string prints floats
    // that way.
    EXPECT_THAT(seen, ElementsAre("relay 0.000000", "relay 1.000000", "next stage"));
}

// An empty callback must not be invoked. The wait count of 0 shows that following the operation
// leaves no per-frame wait behind once it has ended.
TEST_F(GameMgrAssets, CatchProgressWithoutAnActionStillFollowsTheOperation) {
    auto operation = std::make_shared<ManualOperation>();
    GameMgr::CatchProgress(operation, {});
    operation->Finish();
    Frame();
    EXPECT_EQ(Engine().Waits().Count(), 0U);
}

} // namespace
