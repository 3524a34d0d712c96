/*
 * Drives ReturnLoginSceneLogic frame by frame on a small engine with four scenes. The component
 * first logs, a frame later sweeps away active root objects, then tears down the asset package and
 * finally loads a scene picked from the start mode or ForceScene. The package double records the
 * teardown calls, and Ref handles show which objects survived. A separate table checks the scene
 * choice without running any frames.
 */
#include "launcher/ReturnLoginSceneLogic.h"

#include "core/GameMgr.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "platform/assets/AssetPackage.h"
#include "tests/support/CallRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using engine::test::CallLog;
using engine::test::LogCapture;
using ::testing::ElementsAre;

/// A package that only records the teardown calls and names its resident objects.
class ResidentPackage final : public platform::assets::AssetPackage {
public:
    // The log is taken by value while the fixture reads its own copy, so the tests rely on copies
    // of a CallLog sharing their entries.
    ResidentPackage(CallLog log, std::vector<engine::Ref<engine::GameObject>> residents)
        : _log(std::move(log)), _residents(std::move(residents)) {}

    // The loading side answers with null, zero or empty values and records nothing, so an expected
    // log holds teardown calls alone.
    std::shared_ptr<platform::assets::Operation> InitializeAsync() override { return nullptr; }
    std::shared_ptr<platform::assets::CheckUpdateOperation> CheckUpdateAsync() override { return nullptr; }
    std::vector<platform::assets::ManifestInfo> Manifests() const override { return {}; }
    std::shared_ptr<platform::assets::DownloadSizeOperation> GetDownloadSizeAsync(std::vector<std::string>) override {
        return nullptr;
    }
    std::shared_ptr<platform::assets::Operation> DownloadAsync(std::vector<platform::assets::DownloadFile>,
                                                               std::function<void()>) override {
        return nullptr;
    }
    std::int64_t DownloadedBytes() const override { return 0; }
    std::int64_t TotalBytesToDownload() const override { return 0; }
    int ActiveDownloads() const override { return 0; }
    std::shared_ptr<platform::assets::LoadHandle> LoadAssetAsync(std::string_view,
                                                                 platform::assets::AssetKind) override {
        return nullptr;
    }
    void UnloadAllAssets() override { _log.Add("UnloadAllAssets"); }
    void UnloadUnusedAssets() override { _log.Add("UnloadUnusedAssets"); }
    void Shutdown() override { _log.Add("Shutdown"); }
    // The sweep must spare these objects, and also the root above a listed child.
    std::vector<engine::Ref<engine::GameObject>> ResidentObjects() const override { return _residents; }

private:
    CallLog _log;
    std::vector<engine::Ref<engine::GameObject>> _residents;
};

class ReturnLoginSceneLogicTest : public engine::test::RuntimeFixture {
protected:
    // GameMgr's class state and ForceScene are static and would carry over from an earlier test,
    // so they are reset before the scenes are set up.
    ReturnLoginSceneLogicTest() {
        GameMgr::ResetClassState();
        ReturnLoginSceneLogic::ForceScene.clear();
        // "agreement" stands before "login" on purpose: a test can then tell loading the build's
        // first scene from loading the scene named "login".
        Data().Write("Scenes/BuildSettings.json", R"({"scenes": ["agreement", "login", "main", "battle"]})");
        for (const char* scene : {"agreement", "login", "main", "battle"}) {
            // No scene file contains a "Return" object, so once a new scene has replaced the old
            // one, a search for that name finds nothing.
            Data().Write(std::string("Scenes/") + scene + ".scene",
                         R"({"format": 1, "objects": [{"name": "Marker"}]})");
        }
        // A constructor cannot use the ASSERT macros, because they return a value-less result from
        // the enclosing function; a failure here is recorded and the test still runs.
        EXPECT_TRUE(Engine().Scenes().ReadBuildList());
    }
    // The package and the object handles it holds are uninstalled before the engine shuts down.
    // Static state is cleared last, so anything the shutdown leaves in it does not reach the next
    // test.
    ~ReturnLoginSceneLogicTest() override {
        platform::assets::AssetPackage::Install(nullptr);
        ShutDown();
        GameMgr::ResetClassState();
        ReturnLoginSceneLogic::ForceScene.clear();
    }

    /// A game manager in the registry with the given start mode. It sits on an inactive child of an
    /// active root, so the sweep takes it along without the manager ever running its own start-up.
    engine::Ref<engine::GameObject> ProvideGameMgr(StartMode mode) {
        engine::GameObject* root = engine::GameObject::Create("GameMgr");
        engine::DontDestroyOnLoad(root);
        engine::GameObject* holder = engine::GameObject::Create("Manager", root);
        // Must come before AddComponent: on an active object the manager could begin its own
        // start-up.
        holder->SetActive(false);
        auto* manager = holder->AddComponent<GameMgr>();
        manager->CurrentStartMode = mode;
        // Set by hand, since the inactive manager does not run the start-up.
        GameMgr::Instance = manager;
        // The root is what the sweep finds; the returned Ref turns false once it is destroyed.
        return root;
    }
    void StartReturn() { engine::GameObject::Create("Return")->AddComponent<ReturnLoginSceneLogic>(); }
    std::string ActiveScene() { return Engine().Scenes().ActiveScene().Name(); }

    CallLog _package;
};

TEST_F(ReturnLoginSceneLogicTest, SweepSparesItselfTheResidentObjectsAndInactiveRoots) {
    engine::GameObject* updater = engine::GameObject::Create("Updater");
    engine::DontDestroyOnLoad(updater);
    engine::GameObject* packageRoot = engine::GameObject::Create("Package");
    engine::GameObject* downloader = engine::GameObject::Create("Downloader", packageRoot);
    // One resident is a root itself and the other is a child of "Package", which covers both ways
    // a root can be spared.
    platform::assets::AssetPackage::Install(
        std::make_unique<ResidentPackage>(_package, std::vector<engine::Ref<engine::GameObject>>{updater, downloader}));
    const engine::Ref<engine::GameObject> manager = ProvideGameMgr(StartMode::FromMain);
    const engine::Ref<engine::GameObject> plain = engine::GameObject::Create("Plain");
    const engine::Ref<engine::GameObject> sleeping = engine::GameObject::Create("Sleeping");
    // Inactive itself, unlike the game manager's root, where just the child is inactive; that is
    // why this one survives and the manager does not.
    sleeping->SetActive(false);
    const engine::Ref<engine::GameObject> logic = engine::GameObject::Create("Return");
    logic->AddComponent<ReturnLoginSceneLogic>();

    const LogCapture log;
    // The first frame writes the log line and destroys nothing; the second one sweeps.
    Frame();
    EXPECT_TRUE(log.Contains("Return Login"));
    EXPECT_TRUE(manager && plain) << "the sweep waits a frame";

    Frame();
    EXPECT_FALSE(manager) << "objects kept across scene changes go too";
    EXPECT_FALSE(plain);
    EXPECT_TRUE(sleeping) << "inactive roots are not found by the sweep";
    EXPECT_TRUE(logic);
    EXPECT_TRUE(engine::Ref<engine::GameObject>(updater));
    EXPECT_TRUE(engine::Ref<engine::GameObject>(downloader)) << "a resident child keeps its root";
    EXPECT_TRUE(_package.Entries().empty()) << "the assets wait for the frames after the sweep";
}

TEST_F(ReturnLoginSceneLogicTest, ReleasesThePackageThenLoadsTheFirstSceneWithoutGameManager) {
    platform::assets::AssetPackage::Install(
        std::make_unique<ResidentPackage>(_package, std::vector<engine::Ref<engine::GameObject>>{}));
    StartReturn();
    // Twelve frames cover the whole sequence of sweep, teardown and scene load, so the checks
    // below see its end state.
    Frame(12);
    // ElementsAre fixes both order and count: everything is unloaded before Shutdown, and two more
    // passes over unused assets follow it.
    EXPECT_THAT(_package.Entries(), ElementsAre("UnloadAllAssets", "UnloadUnusedAssets", "Shutdown",
                                                "UnloadUnusedAssets", "UnloadUnusedAssets"));
    EXPECT_EQ(ActiveScene(), "agreement") << "\"login\" is the build's first scene";
    EXPECT_EQ(engine::GameObject::Find("Return"), nullptr) << "the new scene replaced the old one";
}

TEST_F(ReturnLoginSceneLogicTest, MainStartModeLoadsTheMainSceneByName) {
    // The sweep destroys this manager on the way, so its start mode has to outlast it for "main"
    // to be loaded.
    ProvideGameMgr(StartMode::FromMain);
    StartReturn();
    Frame(12);
    EXPECT_EQ(ActiveScene(), "main");
}

TEST_F(ReturnLoginSceneLogicTest, SceneMissingFromTheBuildIsReported) {
    // A name absent from the build list, so the load fails at the end of the sequence and must
    // leave an error line naming the scene.
    ReturnLoginSceneLogic::ForceScene = "nowhere";
    const LogCapture log;
    StartReturn();
    Frame(12);
    EXPECT_THAT(log.Lines(engine::LogLevel::Error),
                ::testing::Contains(::testing::HasSubstr("Return Login: cannot load scene \"nowhere\"")));
}

struct ChoiceRow {
    const char* name;
    // nullopt stands for a return without any game manager.
    std::optional<StartMode> startMode;
    const char* forceScene;
    const char* expected;
};

class ReturnLoginSceneLogicChoice : public ::testing::TestWithParam<ChoiceRow> {
protected:
    // ForceScene is static, so a row's value would otherwise leak into later tests.
    ~ReturnLoginSceneLogicChoice() override { ReturnLoginSceneLogic::ForceScene.clear(); }
};

TEST_P(ReturnLoginSceneLogicChoice, ChoosesTheSceneOfTheStartMode) {
    ReturnLoginSceneLogic::ForceScene = GetParam().forceScene;
    EXPECT_EQ(ReturnLoginSceneLogic::ChooseScene(GetParam().startMode), GetParam().expected);
}

// FromMain and FromBattle have scenes of their own; FromDialog, FromOther and a missing manager
// fall back to "login". A forced name beats the mode and comes back as given: "dialog" is returned
// although the scene list written above lacks it.
INSTANTIATE_TEST_SUITE_P(Table, ReturnLoginSceneLogicChoice,
                         ::testing::Values(ChoiceRow{"FromMain", StartMode::FromMain, "", "main"},
                                           ChoiceRow{"FromLogin", StartMode::FromLogin, "", "login"},
                                           ChoiceRow{"FromBattle", StartMode::FromBattle, "", "battle"},
                                           ChoiceRow{"FromDialog", StartMode::FromDialog, "", "login"},
                                           ChoiceRow{"FromOther", StartMode::FromOther, "", "login"},
                                           ChoiceRow{"NoGameManager", std::nullopt, "", "login"},
                                           ChoiceRow{"ForceSceneWinsOverTheMode", StartMode::FromMain, "dialog",
                                                     "dialog"},
                                           ChoiceRow{"ForceSceneWithoutGameManager", std::nullopt, "battle", "battle"}),
                         [](const ::testing::TestParamInfo<ChoiceRow>& row) { return std::string(row.param.name); });

} // namespace
