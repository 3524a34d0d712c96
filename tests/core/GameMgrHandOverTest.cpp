#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/CoroutineMgr.h"
#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/INotificationCentre.h"
#include "core/LogMgr.h"
#include "engine/ObjectTree.h"
#include "engine/SceneManager.h"
#include "platform/assets/AssetPackage.h"
#include "platform/hotupdate/ModuleLoader.h"
#include "platform/l10n/ProcessCulture.h"
#include "resources/ResMgr.h"
#include "tests/support/FakeAssetPackage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

namespace {

using engine::test::LogCapture;
using ::testing::Contains;
using ::testing::Each;
using ::testing::Le;

constexpr const char* kNameTable = R"([
    {"Dir": "Assets/Hotfix", "Name": "GameMain", "Ex": ".bytes", "UIAtlas": false},
    {"Dir": "Assets/zPak/Prefabs", "Name": "HotfixGameStart", "Ex": ".prefab", "UIAtlas": false}
])";
constexpr const char* kEntryTemplate =
    R"({"format":1,"objects":[{"name":"HotfixGameStart","components":[{"type":"Game.Hotfix.HotfixGameStart"}]}]})";

std::vector<std::uint8_t> SampleModule() {
    std::ifstream in(GS_SAMPLE_MODULE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A game manager with a resource manager over a fake package that holds the code asset and the
/// entry template. The entry scene is "AssetTest", whose start logic does nothing on its own.
class GameMgrHandOver : public engine::test::RuntimeFixture {
protected:
    explicit GameMgrHandOver(const std::string& scene = "AssetTest") {
        GameMgr::ResetClassState();
        GameConfig::ResetClassState();
        LogMgr::ResetClassState();
        CoroutineMgr::ResetClassState();
        platform::l10n::ProcessCulture::SetDeviceCultureOverride("en-US");
        Data().Write("Resources/Configs/GamePackageSetting.json", R"({"ChannelId":"android_ts","Area":"en"})");
        (void)Engine().Types().Register<::ResMgr>("ResMgr");
        _package = &platform::assets::test::FakeAssetPackage::InstallNew();
        _package->AddText("Assets/zPak/AssetInfos.json", kNameTable);
        _package->AddTemplate("Assets/zPak/Prefabs/HotfixGameStart.prefab", kEntryTemplate);

        auto empty = engine::Template::Parse(R"({"format":1,"objects":[]})", scene + ".scene");
        (void)Engine().Scenes().LoadScene(scene, empty.Value(), engine::LoadSceneMode::Single);
        _manager = engine::GameObject::Create("entry")->AddComponent<GameMgr>();
        GameMgr::ResMgr = engine::GameObject::Create("ResMgr")->AddComponent<::ResMgr>();
        auto initial = GameMgr::ResMgr->Initial();
        RunUntil([&] { return initial.IsDone(); });
        GameMgr::NC->Add(&_progressListener, "LoginView.LoadNotify", [this](Notify& notify) {
            if (const PayloadValue* progress = notify.Find("progress")) {
                _progress.push_back(std::get<float>(*progress));
            }
        });
    }
    ~GameMgrHandOver() override {
        ShutDown();
        platform::assets::AssetPackage::Install(nullptr);
        GameMgr::ResetClassState();
        GameConfig::ResetClassState();
        platform::l10n::ProcessCulture::SetDeviceCultureOverride("");
    }

    void AddCodeAsset() {
        auto asset = std::make_shared<platform::assets::TextAsset>();
        asset->Name = "GameMain";
        asset->Bytes = SampleModule();
        _package->Add("Assets/Hotfix/GameMain.bytes", std::shared_ptr<const platform::assets::TextAsset>(asset));
    }
    bool EntryIsUp() const {
        return GameMgr::InstanceObject && GameMgr::InstanceObject->FindChild("HotfixGameStart") != nullptr;
    }

    platform::assets::test::FakeAssetPackage* _package = nullptr;
    GameMgr* _manager = nullptr;
    int _progressListener = 0;
    std::vector<float> _progress;
};

TEST_F(GameMgrHandOver, LoadsTheModuleAndStartsTheEntryWithProgressHeldBelowEightTenths) {
    AddCodeAsset();
    _package->SetAutoComplete(false);
    auto handOver = _manager->LoginUpdateFinish();
    EXPECT_TRUE(GameMgr::CodeLoaded);
    Frame();
    _package->SetProgress("Assets/Hotfix/GameMain.bytes", 0.5F);
    Frame(2);
    _package->SetProgress("Assets/Hotfix/GameMain.bytes", 0.99F);
    Frame(2);
    ASSERT_FALSE(_progress.empty());
    EXPECT_THAT(_progress, Each(Le(0.8F))) << "nothing above 0.8 before the module is loaded";
    _package->SetAutoComplete(true);
    _package->Complete();
    ASSERT_TRUE(RunUntil([&] { return EntryIsUp(); }));
    Frame(3);
    EXPECT_FLOAT_EQ(_progress.back(), 1.0F) << "the bar ends at the end of its band";
}

TEST_F(GameMgrHandOver, MissingCodeAssetIsAskedAboutAndTriedAgainEachFrameWithoutABox) {
    const LogCapture log;
    auto handOver = _manager->LoginUpdateFinish();
    Frame(3);
    EXPECT_FALSE(handOver.IsDone()) << "it keeps trying";
    EXPECT_THAT(log.Lines(engine::LogLevel::Error), Contains(::testing::HasSubstr("请检查您的网络")));
    AddCodeAsset();
    ASSERT_TRUE(RunUntil([&] { return EntryIsUp(); }));
}

TEST_F(GameMgrHandOver, SecondArrivalWithoutALoginViewQuits) {
    AddCodeAsset();
    auto first = _manager->LoginUpdateFinish();
    ASSERT_TRUE(RunUntil([&] { return EntryIsUp(); }));
    EXPECT_FALSE(Engine().IsQuitting());
    auto second = _manager->LoginUpdateFinish();
    EXPECT_TRUE(Engine().IsQuitting()) << "the module is not loaded twice";
}

class DevelopmentStart : public GameMgrHandOver {
protected:
    DevelopmentStart() : GameMgrHandOver("main") {}
};

TEST_F(DevelopmentStart, MainSceneReachesTheHandOverWithoutTheLauncher) {
    // In development the code is present already; here the module's types come from loading it.
    const auto bytes = SampleModule();
    ASSERT_TRUE(platform::hotupdate::ModuleLoader::LoadModule("GameMain", bytes));
    const LogCapture log;
    ASSERT_TRUE(RunUntil([&] { return EntryIsUp(); })) << "the first frame's start logic hands over";
    EXPECT_THAT(log.Lines(engine::LogLevel::Info), Contains(::testing::HasSubstr("State(ResMgr Initial Finished)")));
}

} // namespace
