/*
 * Drives the resource manager frame by frame on a virtual clock, over an in-memory package, and
 * checks what it returns, logs, posts and keeps referenced. The constructor puts the game's assets
 * into the package but no name table, so a test decides when, or whether, Initial succeeds. Loads
 * asked for earlier wait at that gate; later ones turn a key into a full path, load it and hand
 * over a handle or an instance. Log expectations are exact and ordered, so tests clear the capture
 * after set-up when they look at one load alone. Reference counts show who still holds an asset at
 * the end.
 */
#include "resources/ResMgr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "core/GameConfig.h"
#include "core/GameLogLevel.h"
#include "core/GameMgr.h"
#include "core/Notify.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/ObjectTree.h"
#include "engine/Ref.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture.h"
#include "tests/resources/ResourcesFixture.h"

namespace {

using engine::GameObject;
using platform::assets::TextAsset;
using resources_test::Posted;
using resources_test::Record;
using resources_test::Table;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// A full path is Dir, a slash, Name and Ex, so these constants must agree with the records in
// GameTable: "Assets/zPak/Config" + "/" + "Items" + ".json". If they drift apart, the key resolves
// to a path the package does not hold.
constexpr std::string_view kItemsPath = "Assets/zPak/Config/Items.json";
constexpr std::string_view kViewPath = "Assets/zPak/UI/Views/LoginView.prefab";
constexpr std::string_view kHeroPath = "Assets/zPak/Art/Hero.png";
// The three coordinates differ, so the later check that y is 2 proves the position came from this
// template and was not left at a default.
constexpr std::string_view kViewTemplate = R"({"format": 1, "objects": [{"name": "LoginView", "position": [1, 2, 3]}]})";

// Each record can be asked for under three keys. For Items they are "Items", "Config/Items" (the
// directory without "Assets/zPak/") and "Assets/zPak/Config/Items.json".
std::string GameTable() {
    return Table({Record("Items", ".json", "Assets/zPak/Config"), Record("LoginView", ".prefab", "Assets/zPak/UI/Views"),
                  Record("Hero", ".png", "Assets/zPak/Art"), Record("CommonAtlas", ".spriteatlas", "Assets/zPak/Atlas"),
                  Record("IconAtlas", ".spriteatlas", "Assets/zPak/Atlas"),
                  Record("MainViewAtlas", ".spriteatlas", "Assets/zPak/Atlas")});
}

// Gives -1 when the entry is absent or is not stored as a float, a value outside the 0 to 1 range
// of progress. A malformed post therefore shows up as a mismatch in the expected list instead of
// throwing from std::get.
float ProgressOf(const Posted& posted) {
    const auto found = posted.data.find("progress");
    return found != posted.data.end() && std::holds_alternative<float>(found->second) ? std::get<float>(found->second) : -1;
}

std::string TextOf(const Posted& posted, const std::string& key) {
    const auto found = posted.data.find(key);
    return found != posted.data.end() ? PayloadText(found->second) : "<none>";
}

// Adds one value per post, repeats and -1 included, so the comparison also checks how many posts
// there were.
std::vector<float> Progresses(const std::vector<Posted>& seen) {
    std::vector<float> values;
    for (const auto& posted : seen) {
        values.push_back(ProgressOf(posted));
    }
    return values;
}

// Named like the unit, so tests read ResMgr.<Behaviour>; the component is `::ResMgr`.
class ResMgr : public resources_test::ResourcesFixture {
protected:
    // The base constructor has already installed Package. The name table is left out on purpose:
    // adding it here would make the tests of a missing table and of early loads impossible.
    ResMgr() {
        Package->AddText(std::string(kItemsPath), "items");
        Package->AddTemplate(std::string(kViewPath), kViewTemplate);
        Package->AddSprite(std::string(kHeroPath));
        for (const char* atlas : {"CommonAtlas", "IconAtlas", "MainViewAtlas"}) {
            Package->AddAtlas("Assets/zPak/Atlas/" + std::string(atlas) + ".spriteatlas", atlas);
        }
    }

    /// Loads `key` as `T` to its end and returns the handle (null when nothing came).
    template <class T>
    ::ResMgr::HandlePtr Load(const std::string& key) {
        // A load that does not end within the default 64 frames is recorded as a failure, but
        // EXPECT does not stop the function. The IsDone check below is therefore needed before
        // Result may be read.
        auto load = Manager->LoadAssetAsync<T>(key);
        EXPECT_TRUE(RunToEnd(load)) << key;
        return load.IsDone() ? load.Result() : nullptr;
    }
};

TEST_F(ResMgr, InitialLoadsTheTableBetweenTwoMilestones) {
    EXPECT_FALSE(Manager->Initialized);

    EXPECT_TRUE(Initialise(GameTable()));

    EXPECT_TRUE(Manager->Initialized);
    // The short path is a key in its own right, built from the record's directory and name without
    // the extension.
    EXPECT_TRUE(Manager->CheckExist("Config/Items"));
    EXPECT_THAT(LogLines(), ElementsAre("Info: [ResMgr] Initial",
                                        "Info: [Timer][NativeGame] 0.000 State(ResMgr Initial Start) time = 0ms",
                                        "Info: [Timer][NativeGame] 0.000 State(ResMgr Initial Finished) time = 0ms"));
    EXPECT_EQ(Package->References(::ResMgr::AssetInfosPath), 0) << "the table's own load is released";
}

// A missing table is an ordinary outcome: the task ends with false, without an error, and still
// writes the Finished milestone. A table that is present but malformed faults the task instead.
TEST_F(ResMgr, InitialWithoutTableYieldsFalseAndLogsOnlyItsMilestones) {
    auto initial = Manager->Initial();
    ASSERT_TRUE(RunToEnd(initial));

    EXPECT_FALSE(initial.Result());
    EXPECT_FALSE(Manager->Initialized);
    EXPECT_THAT(LogLines(), ElementsAre("Info: [ResMgr] Initial",
                                        "Info: [Timer][NativeGame] 0.000 State(ResMgr Initial Start) time = 0ms",
                                        "Info: [Timer][NativeGame] 0.000 State(ResMgr Initial Finished) time = 0ms"));
}

// One malformed table with the middle part of the message it must cause. The label serves both as
// the test's name suffix and, through PrintTo, as the readable form of the parameter in test
// output.
struct BadTableCase {
    const char* label;
    std::string json;
    std::string error;
    friend void PrintTo(const BadTableCase& row, std::ostream* out) { *out << row.label; }
};

class ResMgrBadTable : public resources_test::ResourcesFixture, public ::testing::WithParamInterface<BadTableCase> {};

// The fault cuts Initial short, so only the Start milestone is logged. Nothing of the bad table
// may remain: the map stays empty, the gate stays shut and the table asset's reference is given
// back even on this path.
TEST_P(ResMgrBadTable, EndsInitialWithTheErrorAndStaysUninitialised) {
    Package->AddText(std::string(::ResMgr::AssetInfosPath), GetParam().json);
    auto initial = Manager->Initial();
    ASSERT_TRUE(RunToEnd(initial));

    ASSERT_TRUE(initial.IsFaulted());
    try {
        // Reading the result of a faulted task throws the stored error again. Reaching FAIL means
        // that the error was lost.
        initial.Result();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "[ResMgr] Assets/zPak/AssetInfos.json: " + GetParam().error +
                                                 "; the table is not loaded");
    }
    EXPECT_FALSE(Manager->Initialized);
    EXPECT_TRUE(Manager->AssetNameToBundle.Empty());
    EXPECT_EQ(Package->References(::ResMgr::AssetInfosPath), 0);
    EXPECT_THAT(LogLines(), ElementsAre("Info: [ResMgr] Initial",
                                        "Info: [Timer][NativeGame] 0.000 State(ResMgr Initial Start) time = 0ms"));
}

// The cases cover the document's shape, a record's members and clashes between records. In
// DuplicateKey the two full paths and the two short paths differ ("Config/Items" and "Old/Items"),
// so the bare name alone causes the clash, reported at the second record, index 1, with the first,
// index 0, as the holder.
INSTANTIATE_TEST_SUITE_P(
    Tables, ResMgrBadTable,
    ::testing::Values(
        BadTableCase{"NotAnArray", R"({"Name": "Items"})",
                     "the name table must be one JSON array of asset records (The JSON element does not have the "
                     "requested type.)"},
        BadTableCase{"MissingMember", Table({R"({"Name":"Items","Ex":".json","UIAtlas":false})"}),
                     "record [0] has no member \"Dir\""},
        BadTableCase{"DuplicateKey", Table({Record("Items", ".json", "Assets/zPak/Config"), Record("Items", ".txt", "Assets/zPak/Old")}),
                     "record [1]: the key \"Items\" is taken already by record [0]; names, full paths and short "
                     "paths must be unique"}),
    [](const auto& row) { return std::string(row.param.label); });

TEST_F(ResMgr, TableProgressIsPostedForTheLauncher) {
    Watch("LoginView.LoadNotify");
    Package->AddText(std::string(::ResMgr::AssetInfosPath), GameTable());
    // With automatic completion off, the load stays pending until Complete, which leaves time to
    // see a value between 0 and 1.
    Package->SetAutoComplete(false);

    auto initial = Manager->Initial();
    Package->SetProgress(::ResMgr::AssetInfosPath, 0.5F);
    Frame();
    Frame();
    // Two frames have passed at 0.5, yet the list below expects 0.5 once. Completion then brings
    // the closing 1.0.
    Package->Complete();
    Frame();
    ASSERT_TRUE(initial.IsDone());

    EXPECT_THAT(Progresses(Seen()), ElementsAre(0.0F, 0.5F, 1.0F));
    for (const auto& posted : Seen()) {
        EXPECT_EQ(TextOf(posted, "key"), "5.InitialResMgr");
        EXPECT_EQ(TextOf(posted, "msg"), kTableMessage);
    }
}

TEST_F(ResMgr, LoadAskedBeforeInitialCompletesAfterItWithTheSameResult) {
    auto early = Manager->LoadAssetAsync<TextAsset>("Items");
    // Ten frames are 156.25 ms of game time at 15.625 ms each, so the load has had ample time to
    // run if it were not held back.
    Frame(10);
    EXPECT_FALSE(early.IsDone());
    EXPECT_EQ(Package->LoadCount(kItemsPath), 0) << "nothing is loaded before the table";

    ASSERT_TRUE(Initialise(GameTable()));
    ASSERT_TRUE(RunToEnd(early));
    const auto late = Load<TextAsset>("Items");

    ASSERT_NE(early.Result(), nullptr);
    ASSERT_NE(late, nullptr);
    // Both handles must lead to the very same asset object, not to two equal copies. Sharing the
    // asset does not share the reference, which is why the count below is 2.
    EXPECT_EQ(::ResMgr::AssetOf<TextAsset>(*early.Result()), ::ResMgr::AssetOf<TextAsset>(*late));
    EXPECT_EQ(::ResMgr::AssetOf<TextAsset>(*late)->Text(), "items");
    EXPECT_EQ(Package->References(kItemsPath), 2) << "each load holds one reference for its caller";
}

// A failed Initial neither opens the gate nor cancels those waiting at it. The same manager can
// run Initial again, and the request made in between completes without being asked for a second
// time.
TEST_F(ResMgr, LoadsFailedInitialKeepWaitingUntilALaterInitialSucceeds) {
    auto failed = Manager->Initial();
    ASSERT_TRUE(RunToEnd(failed));
    auto waiting = Manager->LoadAssetAsync<TextAsset>("Config/Items");
    Frame(20);
    EXPECT_FALSE(waiting.IsDone());

    ASSERT_TRUE(Initialise(GameTable()));
    ASSERT_TRUE(RunToEnd(waiting));
    EXPECT_NE(waiting.Result(), nullptr);
}

TEST_F(ResMgr, KeyThatDiffersInCaseIsNotFound) {
    ASSERT_TRUE(Initialise(GameTable()));
    // Initialise writes its own milestones; they are dropped so that the exact list below holds
    // this load's lines only.
    Logs.Clear();

    EXPECT_EQ(Load<TextAsset>("items"), nullptr);

    EXPECT_THAT(LogLines(), ElementsAre("Info: [ResMgr] start Load Asset items", "Warning: 没有找到资源 : items , 需要区分大小写"));
    EXPECT_EQ(Package->LoadCount(kItemsPath), 0);
}

// The memory of a first load is kept per key as written, not per asset. The second "Items" writes
// no timing line, but the full path to the same asset counts as new and writes one.
TEST_F(ResMgr, TimingLineIsWrittenForTheFirstLoadOfAPathOnly) {
    ASSERT_TRUE(Initialise(GameTable()));
    Package->SetAutoComplete(false);
    Logs.Clear();
    // Each load takes three frames of the virtual clock: 46.875 ms, logged as whole milliseconds.
    const auto loadOverThreeFrames = [this](const std::string& key) {
        auto load = Manager->LoadAssetAsync<TextAsset>(key);
        Frame(3);
        // No frame runs between Complete and the IsDone check, so the load must finish inside
        // Complete. The clock thus stands at 3 x 15.625 = 46.875 ms, cut to 46. An ASSERT here
        // leaves only the lambda, not the whole test.
        Package->Complete();
        ASSERT_TRUE(load.IsDone());
        ASSERT_NE(load.Result(), nullptr);
    };

    loadOverThreeFrames("Items");
    loadOverThreeFrames("Items");
    loadOverThreeFrames(std::string(kItemsPath));

    EXPECT_THAT(LogLines(), ElementsAre("Info: [ResMgr] start Load Asset Items", "Info: [ResMgr][46ms] Load Asset Items",
                                        "Info: [ResMgr] start Load Asset Items",
                                        "Info: [ResMgr] start Load Asset Assets/zPak/Config/Items.json",
                                        "Info: [ResMgr][46ms] Load Asset Assets/zPak/Config/Items.json"));
    // The first-load mark is visible in GameConfig under the prefix "ResMgr." followed by the key.
    EXPECT_TRUE(GameConfig::SimulateBadNetwork_IsLoaded("ResMgr.Items"));
}

TEST_F(ResMgr, DetailLinesFollowTheLogLevel) {
    ASSERT_TRUE(Initialise(GameTable()));
    // Raising the level to Warning drops the start and timing lines of both loads, while the
    // not-found line, itself a warning, still gets through.
    GameMgr::Instance->LogLevel = GameLogLevel::Warning;
    Logs.Clear();

    ASSERT_NE(Load<TextAsset>("Items"), nullptr);
    EXPECT_EQ(Load<TextAsset>("Nothing"), nullptr);

    EXPECT_THAT(LogLines(), ElementsAre("Warning: 没有找到资源 : Nothing , 需要区分大小写"));
}

// The key exists and the package does load the sprite, so the count of loads is 1 and the timing
// line appears. Only then does the kind turn out wrong, and the reference must be released because
// the caller receives no handle through which to do it.
TEST_F(ResMgr, AssetOfAnotherKindYieldsNothingAndHoldsNoReference) {
    ASSERT_TRUE(Initialise(GameTable()));
    Logs.Clear();

    EXPECT_EQ(Load<engine::SpriteAtlas>("Hero"), nullptr);

    EXPECT_EQ(Package->LoadCount(kHeroPath), 1);
    EXPECT_EQ(Package->References(kHeroPath), 0);
    EXPECT_THAT(LogLines(), ElementsAre("Info: [ResMgr] start Load Asset Hero", "Info: [ResMgr][0ms] Load Asset Hero"));
}

TEST_F(ResMgr, LoadProgressReachesTheCallback) {
    ASSERT_TRUE(Initialise(GameTable()));
    Package->SetAutoComplete(false);
    // The callback captures this vector by reference, so it has to outlive the load.
    std::vector<float> reported;

    auto load = Manager->LoadAssetAsync<TextAsset>("Items", [&reported](float progress) { reported.push_back(progress); });
    Frame();
    Package->SetProgress(kItemsPath, 0.25F);
    // Two frames run at 0.25, but the callback is expected to report that value a single time.
    Frame();
    Frame();
    Package->Complete();
    Frame();

    ASSERT_TRUE(load.IsDone());
    EXPECT_THAT(reported, ElementsAre(0.0F, 0.25F, 1.0F));
}

// Follows a view from request to unload. The load's own reference must be passed on to the
// instance: kept as well, it would leave the asset loaded for good; dropped too early, it would
// take the asset from under the instance.
TEST_F(ResMgr, LoadViewAsyncInstantiatesAndBindsTheTemplateToTheInstance) {
    ASSERT_TRUE(Initialise(GameTable()));
    Watch(GameConfig::Notify_Loading);
    Package->SetAutoComplete(false);
    Logs.Clear();
    engine::Ref<GameObject> created;

    Manager->LoadViewAsync("LoginView", [&created](GameObject* instance) { created = instance; });
    Frame();
    Package->SetProgress(kViewPath, 0.5F);
    Frame();
    // Two frames have passed by now, 31.25 ms, which gives the 31ms in both load lines.
    // Instantiation adds no clock time and is logged as 0ms.
    Package->Complete();
    Frame(2);

    ASSERT_TRUE(created);
    EXPECT_EQ(created->Name(), "LoginView");
    EXPECT_EQ(created->Parent(), nullptr);
    EXPECT_EQ(created->LocalPosition().y, 2);
    EXPECT_EQ(Package->References(kViewPath), 1) << "held by the instance only";
    EXPECT_THAT(LogLines(), ElementsAre("Info: [ResMgr] start Load Asset LoginView", "Info: [ResMgr][31ms] Load Asset LoginView",
                                        "Info: [ResMgr] 加载资源 31ms", "Info: [ResMgr] 实例化物体LoginView 0ms"));
    EXPECT_THAT(Progresses(Seen()), ElementsAre(0.0F, 0.5F, 1.0F));
    for (const auto& posted : Seen()) {
        EXPECT_EQ(posted.key, "NC_Loading");
        EXPECT_EQ(TextOf(posted, "asset"), "LoginView");
        EXPECT_EQ(TextOf(posted, "msg"), "加载界面");
    }

    // The order matters: the instance is destroyed, a frame passes, and only then does the sweep
    // look for assets that nobody holds any longer.
    engine::Destroy(created.Get());
    Frame();
    Package->Sweep();
    EXPECT_EQ(Package->References(kViewPath), 0) << "the asset goes with its last instance";
}

TEST_F(ResMgr, ViewLoadsPollTheGateEvery100MillisecondsOfGameTime) {
    int calls = 0;
    Manager->LoadViewAsync("LoginView", [&calls](GameObject*) { ++calls; });
    // This frame starts the view's wait while the gate is still shut. Without it, the first test
    // of the gate would come after Initialise and the delay would not show.
    Frame();
    ASSERT_TRUE(Initialise(GameTable()));

    // The view's poll started with the first frame; its next test of the gate comes 100 ms later.
    Frame(3);
    EXPECT_EQ(Package->LoadCount(kViewPath), 0);
    // A 100 ms wait is 6.4 frames of 15.625 ms, so it runs out on a seventh frame. Opening the
    // gate does not wake the waiting view sooner, which is why the count was still 0 after three
    // frames.
    Frame(4);
    EXPECT_EQ(Package->LoadCount(kViewPath), 1);
    // These frames leave room for instantiation and the callback, which must come exactly once.
    Frame(4);
    EXPECT_EQ(calls, 1);
}

// The callback form reports a missing view through the log alone. The load-time line is written
// even so, before the error.
TEST_F(ResMgr, LoadViewAsyncOfAMissingViewLogsAnErrorAndDoesNotCallBack) {
    ASSERT_TRUE(Initialise(GameTable()));
    Logs.Clear();
    int calls = 0;

    Manager->LoadViewAsync("NoSuchView", [&calls](GameObject*) { ++calls; });
    Frame(12);

    EXPECT_EQ(calls, 0);
    EXPECT_THAT(LogLines(), ElementsAre("Info: [ResMgr] start Load Asset NoSuchView",
                                        "Warning: 没有找到资源 : NoSuchView , 需要区分大小写", "Info: [ResMgr] 加载资源 0ms",
                                        "Error: 加载界面失败 : NoSuchView"));
}

TEST_F(ResMgr, TemplateThatCannotBeBuiltIsReportedAndReleased) {
    // Puts another template at the path the constructor filled. It names a component type that is
    // not registered, so loading succeeds and the failure comes only when the object is built.
    Package->AddTemplate(std::string(kViewPath),
                         R"({"format": 1, "objects": [{"name": "Broken", "components": [{"type": "Game.NotRegistered"}]}]})");
    ASSERT_TRUE(Initialise(GameTable()));
    Logs.Clear();

    auto load = Manager->LoadSceneObjectAsync("LoginView");
    ASSERT_TRUE(RunToEnd(load));

    EXPECT_FALSE(load.Result());
    EXPECT_EQ(Package->References(kViewPath), 0);
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 4U);
    // Finding the text at position 0 makes this a prefix check. The rest of the line is the reason
    // for the failed build, whose wording is left open.
    EXPECT_EQ(lines[2].rfind("Error: [ResMgr] Assets/zPak/UI/Views/LoginView.prefab could not be instantiated: ", 0), 0U)
        << lines[2];
    EXPECT_EQ(lines[3], "Error: 加载物体失败 : LoginView");
}

TEST_F(ResMgr, LoadSceneObjectCallsBackWithTheInstance) {
    ASSERT_TRUE(Initialise(GameTable()));
    engine::Ref<GameObject> created;

    // Uses the short path, where the view tests use the bare name; both lead to the same prefab.
    Manager->LoadSceneObject("UI/Views/LoginView", [&created](GameObject* instance) { created = instance; });
    Frame(4);

    ASSERT_TRUE(created);
    EXPECT_EQ(created->Name(), "LoginView");
    EXPECT_EQ(Package->References(kViewPath), 1);
}

// Here a missing key means no callback and an error line. The asynchronous form with a callback
// does the reverse: it calls back with null and writes no error line.
TEST_F(ResMgr, LoadSceneObjectOfAMissingKeyLogsAndDoesNotCallBack) {
    ASSERT_TRUE(Initialise(GameTable()));
    Logs.Clear();
    int calls = 0;

    Manager->LoadSceneObject("Missing", [&calls](GameObject*) { ++calls; });
    Frame(4);

    EXPECT_EQ(calls, 0);
    EXPECT_THAT(LogLines(), ElementsAre("Info: [ResMgr] start Load Asset Missing", "Warning: 没有找到资源 : Missing , 需要区分大小写",
                                        "Error: 加载物体失败 : Missing"));
}

TEST_F(ResMgr, LoadSceneObjectAsyncYieldsTheInstanceOrNothing) {
    ASSERT_TRUE(Initialise(GameTable()));

    // Both loads are started before a frame runs, so they are under way together and the failure
    // of one must not disturb the other.
    auto found = Manager->LoadSceneObjectAsync("LoginView");
    auto missing = Manager->LoadSceneObjectAsync("Missing");
    ASSERT_TRUE(RunToEnd(found));
    ASSERT_TRUE(RunToEnd(missing));

    ASSERT_TRUE(found.Result());
    EXPECT_EQ(found.Result()->Name(), "LoginView");
    EXPECT_FALSE(missing.Result());
    EXPECT_TRUE(Logs.Contains("加载物体失败 : Missing"));
}

TEST_F(ResMgr, LoadSceneObjectAsyncWithCallbackOfAMissingKeyCallsBackWithNothing) {
    ASSERT_TRUE(Initialise(GameTable()));
    Logs.Clear();
    // Collecting the pointers checks two things at once: that the callback runs exactly once and
    // that it receives null.
    std::vector<GameObject*> calls;

    auto load = Manager->LoadSceneObjectAsync("Missing", [&calls](GameObject* instance) { calls.push_back(instance); });
    ASSERT_TRUE(RunToEnd(load));

    EXPECT_THAT(calls, ElementsAre(nullptr));
    EXPECT_THAT(LogLines(), ElementsAre("Info: [ResMgr] start Load Asset Missing", "Warning: 没有找到资源 : Missing , 需要区分大小写"));
}

// The test keeps no handle of its own, so one remaining reference per atlas belongs to the
// manager.
TEST_F(ResMgr, LoadAtlasKeepsTheThreeMainAtlasesOnTheManager) {
    ASSERT_TRUE(Initialise(GameTable()));

    auto atlases = Manager->LoadAtlas();
    ASSERT_TRUE(RunToEnd(atlases));

    for (const char* atlas : {"CommonAtlas", "IconAtlas", "MainViewAtlas"}) {
        EXPECT_EQ(Package->References("Assets/zPak/Atlas/" + std::string(atlas) + ".spriteatlas"), 1) << atlas;
    }
    // The order is part of the check: the table first, then the atlases one after another in a
    // fixed sequence.
    EXPECT_THAT(Package->LoadedPaths(),
                ElementsAre(std::string(::ResMgr::AssetInfosPath), "Assets/zPak/Atlas/CommonAtlas.spriteatlas",
                            "Assets/zPak/Atlas/IconAtlas.spriteatlas", "Assets/zPak/Atlas/MainViewAtlas.spriteatlas"));
}

TEST_F(ResMgr, LoadAtlasStopsAtTheFirstAtlasThatYieldsNothing) {
    // IconAtlas is missing from the table only; the package still has it. The failure therefore
    // comes from the key lookup, and CommonAtlas, loaded before it, stays held.
    ASSERT_TRUE(Initialise(Table({Record("CommonAtlas", ".spriteatlas", "Assets/zPak/Atlas"),
                                  Record("MainViewAtlas", ".spriteatlas", "Assets/zPak/Atlas")})));

    auto atlases = Manager->LoadAtlas();
    ASSERT_TRUE(RunToEnd(atlases));

    EXPECT_TRUE(Logs.Contains("[ResMgr] LoadAtlas: the atlas IconAtlas could not be loaded; the atlases after it are not loaded"));
    EXPECT_EQ(Package->LoadCount("Assets/zPak/Atlas/MainViewAtlas.spriteatlas"), 0);
    EXPECT_EQ(Package->References("Assets/zPak/Atlas/CommonAtlas.spriteatlas"), 1);
}

// A record whose UIAtlas flag is true is also entered in the UI atlas map. A second Initial must
// replace both maps, not merge into them, or keys of the old table would go on resolving.
TEST_F(ResMgr, InitialAgainReplacesBothMaps) {
    ASSERT_TRUE(Initialise(Table({Record("Old", ".png", "Assets/zPak/UI", true)})));
    ASSERT_TRUE(Manager->AssetNameToBundleUIAtlas.Contains("Old"));

    ASSERT_TRUE(Initialise(Table({Record("New", ".png", "Assets/zPak/UI", true)})));

    EXPECT_FALSE(Manager->CheckExist("Old"));
    EXPECT_FALSE(Manager->AssetNameToBundleUIAtlas.Contains("Old"));
    EXPECT_TRUE(Manager->AssetNameToBundleUIAtlas.Contains("UI/New"));
}

// These lookups do not wait at the gate. Before the table is loaded they answer false and an empty
// string, the same answers an unknown key or one in the wrong case gets afterwards.
TEST_F(ResMgr, LookupsWithoutWaitingAnswerFromTheCurrentTable) {
    EXPECT_FALSE(Manager->CheckExist("Items"));
    EXPECT_EQ(Manager->GetAssetFullPath("Items"), "");

    ASSERT_TRUE(Initialise(GameTable()));

    EXPECT_TRUE(Manager->CheckExist("Assets/zPak/Config/Items.json"));
    EXPECT_EQ(Manager->GetAssetFullPath("Config/Items"), "Assets/zPak/Config/Items.json");
    EXPECT_EQ(Manager->GetAssetFullPath("Config/items"), "");
}

// Parsing needs neither a manager nor a package. One record gives three entries: the name, the
// short path and the full path.
TEST_F(ResMgr, ParseAssetInfoBuildsTheKeysOfGivenRecords) {
    const auto parsed = ::ResMgr::ParseAssetInfo({AssetInfo{"Items", ".json", "Assets/zPak/Config", false}});
    ASSERT_TRUE(parsed.IsOk());
    EXPECT_EQ(parsed.Value().Size(), 3U);
    EXPECT_TRUE(parsed.Value().Contains("Config/Items"));
}

// The blank assets exist as soon as the component has been added, without Initial. Sprite and
// texture must be the same pair, not two separately made blanks.
TEST_F(ResMgr, WakingMakesTheBlankSpriteAndTexture) {
    ASSERT_NE(Manager->Empty, nullptr);
    ASSERT_NE(Manager->EmptyTexture, nullptr);
    EXPECT_EQ(Manager->Empty->GetTexture(), Manager->EmptyTexture);
}

} // namespace
