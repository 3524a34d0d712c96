/*
 * Sends atlas requests to the manager, directly or through SpriteAtlasService, advances frames,
 * and then compares the replies, the package's load and reference counts, and the log. The fixture
 * registers two atlases and a sprite with the package and adds the component, but leaves the name
 * table to the tests, because requests may also arrive before it. Recorder makes replies that
 * write to Calls, so the order of the entries is the order of the answers. Tests that compare log
 * lines after loading something first clear the log, so that only the step under test is seen.
 */
#include "resources/GameSpriteMgr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "core/GameMgr.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/SpriteAtlasService.h"
#include "resources/ResMgr.h"
#include "tests/resources/ResourcesFixture.h"
#include "tests/support/CallRecorder.h"

namespace {

using engine::SpriteAtlasService;
using engine::test::CallLog;
using resources_test::Record;
using resources_test::Table;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Must equal folder, name and extension of the CommonAtlas record in AtlasTable; the counts are
// asked for by this path.
constexpr std::string_view kCommonPath = "Assets/zPak/Atlas/CommonAtlas.spriteatlas";

// NotAnAtlas is a valid record, but the package holds a plain sprite at its path, so the name is
// found and loading it as an atlas fails.
std::string AtlasTable() {
    return Table({Record("CommonAtlas", ".spriteatlas", "Assets/zPak/Atlas"), Record("IconAtlas", ".spriteatlas", "Assets/zPak/Atlas"),
                  Record("NotAnAtlas", ".png", "Assets/zPak/Art")});
}

// Named like the unit, so tests read GameSpriteMgr.<Behaviour>; the component is `::GameSpriteMgr`.
class GameSpriteMgr : public resources_test::ResourcesFixture {
protected:
    // The package is filled before the component exists. The name table is not loaded here: a test
    // calls Initialise when it wants names to resolve.
    GameSpriteMgr() {
        Common = Package->AddAtlas(std::string(kCommonPath), "CommonAtlas");
        Package->AddAtlas("Assets/zPak/Atlas/IconAtlas.spriteatlas", "IconAtlas");
        Package->AddSprite("Assets/zPak/Art/NotAnAtlas.png");
        Sprites = Services->AddComponent<::GameSpriteMgr>();
        GameMgr::SpriteMgr = Sprites;
    }

    /// A reply that records "label:atlas name" (or "label:null").
    ::GameSpriteMgr::AtlasCallback Recorder(std::string label) {
        // The copy of Calls held by the reply writes to the same log that the test reads. A
        // missing atlas is written as "null", so it can be told from a reply that never came.
        return [calls = Calls, label = std::move(label)](::GameSpriteMgr::AtlasPtr atlas) mutable {
            calls.Add(label + ":" + (atlas ? atlas->Name() : std::string("null")));
        };
    }

    // The very object the package hands out, so tests can check for identity and not just for an
    // equal name.
    std::shared_ptr<const engine::SpriteAtlas> Common;
    ::GameSpriteMgr* Sprites = nullptr;
    CallLog Calls;
};

TEST_F(GameSpriteMgr, ThreeRequestsInOneFrameShareOneLoadAndAreAnsweredInOrder) {
    ASSERT_TRUE(Initialise(AtlasTable()));

    Sprites->OnAtlasRequested("CommonAtlas", Recorder("first"));
    Sprites->OnAtlasRequested("CommonAtlas", Recorder("second"));
    Sprites->OnAtlasRequested("CommonAtlas", Recorder("third"));
    // The three requests leave one name in Loading; the second and third only add their replies to
    // the load under way.
    EXPECT_THAT(Sprites->Loading, ElementsAre("CommonAtlas"));
    Frame(3);

    EXPECT_EQ(Package->LoadCount(kCommonPath), 1);
    EXPECT_THAT(Calls.Entries(), ElementsAre("first:CommonAtlas", "second:CommonAtlas", "third:CommonAtlas"));
    EXPECT_THAT(Sprites->Loading, IsEmpty());
    EXPECT_TRUE(Sprites->LoadingActions.empty());
    EXPECT_EQ(Sprites->SpriteAtlasDictionary.at("CommonAtlas"), Common);
    EXPECT_EQ(Package->References(kCommonPath), 1) << "held by the manager's object only";
}

TEST_F(GameSpriteMgr, RequestForAHeldAtlasIsAnsweredInsideTheRequest) {
    ASSERT_TRUE(Initialise(AtlasTable()));
    // Loads the atlas without any request, so the reply below can only come from an atlas that is
    // already held.
    auto preload = Sprites->LoadSpriteAtlas("CommonAtlas");
    ASSERT_TRUE(RunToEnd(preload));
    Logs.Clear();

    Sprites->OnAtlasRequested("CommonAtlas", Recorder("held"));

    // No frame passes between request and check: the reply runs before OnAtlasRequested returns.
    // The single log line and the load count of 1 show that nothing was loaded for it.
    EXPECT_THAT(Calls.Entries(), ElementsAre("held:CommonAtlas"));
    EXPECT_THAT(LogLines(), ElementsAre("Info: [GameSpriteMgr] OnAtlasRequested : CommonAtlas"));
    EXPECT_EQ(Package->LoadCount(kCommonPath), 1);
}

TEST_F(GameSpriteMgr, LoadSpriteAtlasOfAnAtlasBeingLoadedReturnsAtOnce) {
    ASSERT_TRUE(Initialise(AtlasTable()));
    Sprites->OnAtlasRequested("CommonAtlas", Recorder("engine"));

    auto second = Sprites->LoadSpriteAtlas("CommonAtlas");

    // Being done does not mean that the atlas is held: the dictionary is still empty here, because
    // the load begun by the request is running. The second call neither waits for it nor starts
    // another.
    EXPECT_TRUE(second.IsDone());
    EXPECT_TRUE(Sprites->SpriteAtlasDictionary.empty());
    Frame(3);
    EXPECT_THAT(Calls.Entries(), ElementsAre("engine:CommonAtlas"));
    EXPECT_EQ(Package->LoadCount(kCommonPath), 1);
}

TEST_F(GameSpriteMgr, UnloadLetsGoAndANewRequestLoadsAgain) {
    ASSERT_TRUE(Initialise(AtlasTable()));
    // Requested through the service so that the atlas is also registered there; Unload then has to
    // remove it from the service, from both dictionaries and from the package.
    SpriteAtlasService::Request("CommonAtlas");
    Frame(3);
    ASSERT_NE(SpriteAtlasService::Find("CommonAtlas"), nullptr);

    Sprites->Unload("CommonAtlas");

    EXPECT_TRUE(Sprites->SpriteAtlasDictionary.empty());
    EXPECT_TRUE(Sprites->SpriteAtlasAssetsDictionary.empty());
    EXPECT_EQ(SpriteAtlasService::Find("CommonAtlas"), nullptr);
    EXPECT_EQ(Package->References(kCommonPath), 0);
    EXPECT_EQ(Package->UnloadCount(kCommonPath), 1);

    Sprites->OnAtlasRequested("CommonAtlas", Recorder("again"));
    Frame(3);
    EXPECT_THAT(Calls.Entries(), ElementsAre("again:CommonAtlas"));
    // The second load shows that nothing of the first was kept after Unload.
    EXPECT_EQ(Package->LoadCount(kCommonPath), 2);
}

TEST_F(GameSpriteMgr, RequestsBeforeTheNameTableAreAnsweredAfterIt) {
    Sprites->OnAtlasRequested("CommonAtlas", Recorder("early"));
    Sprites->OnAtlasRequested("IconAtlas", Recorder("icons"));
    // Ten frames without the table bring neither a reply nor a load, so the requests wait for the
    // table and not for a number of frames.
    Frame(10);
    EXPECT_THAT(Calls.Entries(), IsEmpty());
    EXPECT_EQ(Package->LoadCount(kCommonPath), 0);

    ASSERT_TRUE(Initialise(AtlasTable()));
    Frame(4);

    // The waiting requests are for different atlases and are still answered in the order they were
    // made.
    EXPECT_THAT(Calls.Entries(), ElementsAre("early:CommonAtlas", "icons:IconAtlas"));
}

TEST_F(GameSpriteMgr, EngineRequestsReachTheManagerAndItsAnswerRegistersTheAtlas) {
    ASSERT_TRUE(Initialise(AtlasTable()));
    Logs.Clear();
    std::vector<std::string> ready;

    SpriteAtlasService::Request("CommonAtlas", [&ready](std::shared_ptr<const engine::SpriteAtlas> atlas) {
        ready.push_back(atlas->Name());
    });
    Frame(3);

    EXPECT_THAT(ready, ElementsAre("CommonAtlas"));
    EXPECT_EQ(SpriteAtlasService::Find("CommonAtlas"), Common);
    // The lines follow the request on its way: the service asks the manager, ResMgr starts and
    // ends the load, and the manager's answer registers the atlas.
    EXPECT_THAT(LogLines(), ElementsAre("Info: [GameSpriteMgr] OnAtlasRequested : CommonAtlas",
                                        "Info: [ResMgr] start Load Asset CommonAtlas",
                                        "Info: [ResMgr][0ms] Load Asset CommonAtlas",
                                        "Info: [GameSpriteMgr] OnAtlasRegistered : CommonAtlas"));
}

TEST_F(GameSpriteMgr, DestroyedManagerNoLongerAnswersTheEngine) {
    ASSERT_TRUE(Initialise(AtlasTable()));
    // Destroyed at once, without waiting for a frame, so the manager is gone before the service
    // gets the request.
    engine::DestroyImmediate(Sprites);
    Logs.Clear();

    SpriteAtlasService::Request("CommonAtlas");
    Frame(3);

    EXPECT_EQ(Package->LoadCount(kCommonPath), 0);
    EXPECT_THAT(LogLines(), IsEmpty());
}

TEST_F(GameSpriteMgr, UnloadOfAnAtlasThatIsNotHeldWarns) {
    // Works without the name table, since only the atlases held matter here.
    Sprites->Unload("IconAtlas");
    EXPECT_THAT(LogLines(), ElementsAre("Warning: 尚未加载图集 ： IconAtlas"));
}

struct FailedAtlasCase {
    const char* label;
    const char* name;
    const char* path;
    friend void PrintTo(const FailedAtlasCase& row, std::ostream* out) { *out << row.label; }
};

// Takes the parameter through WithParamInterface because the fixture is a GoogleTest fixture
// already; TestWithParam would add a second Test base.
class GameSpriteMgrFailedLoad : public GameSpriteMgr, public ::testing::WithParamInterface<FailedAtlasCase> {};

TEST_P(GameSpriteMgrFailedLoad, DropsTheWaitingRequestsAndLetsTheNextRequestTryAgain) {
    // Both requests wait for the name table, so they share the one load that fails.
    const std::string name = GetParam().name;
    Sprites->OnAtlasRequested(name, Recorder("first"));
    Sprites->OnAtlasRequested(name, Recorder("second"));
    ASSERT_TRUE(Initialise(AtlasTable()));
    Frame(3);

    EXPECT_THAT(Calls.Entries(), IsEmpty());
    EXPECT_THAT(Sprites->Loading, IsEmpty());
    EXPECT_TRUE(Sprites->LoadingActions.empty());
    // The count in the message is the number of replies dropped, here "first" and "second".
    EXPECT_TRUE(Logs.Contains("[GameSpriteMgr] The atlas " + name +
                              " could not be loaded; 2 waiting request(s) get no atlas, and the next request loads it again"));

    Sprites->OnAtlasRequested(name, Recorder("retry"));
    Frame(3);
    // A name missing from the table does not reach the package, so its count stays 0. NotAnAtlas
    // is loaded once for the two waiting requests and once for the retry, so a failure is not
    // remembered.
    EXPECT_EQ(Package->LoadCount(GetParam().path), GetParam().path[0] == '\0' ? 0 : 2);
    EXPECT_THAT(Sprites->Loading, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Atlases, GameSpriteMgrFailedLoad,
                         ::testing::Values(FailedAtlasCase{"NotInTheTable", "NoSuchAtlas", ""},
                                           FailedAtlasCase{"NotAnAtlas", "NotAnAtlas", "Assets/zPak/Art/NotAnAtlas.png"}),
                         [](const auto& row) { return std::string(row.param.label); });

TEST_F(GameSpriteMgr, RequesterThatThrowsIsLoggedAndTheOthersAreStillAnswered) {
    ASSERT_TRUE(Initialise(AtlasTable()));
    Sprites->OnAtlasRequested("CommonAtlas", Recorder("before"));
    // The second of four replies throws and the third is empty; neither may keep "after" from its
    // answer. The log counts requesters from one, so the thrower is "requester 2".
    Sprites->OnAtlasRequested("CommonAtlas", [](::GameSpriteMgr::AtlasPtr) { throw std::runtime_error("broken requester"); });
    Sprites->OnAtlasRequested("CommonAtlas", {});
    Sprites->OnAtlasRequested("CommonAtlas", Recorder("after"));
    Frame(3);

    EXPECT_THAT(Calls.Entries(), ElementsAre("before:CommonAtlas", "after:CommonAtlas"));
    EXPECT_TRUE(Logs.Contains("broken requester\nat GameSpriteMgr::LoadAtlas, requester 2 of CommonAtlas"));
}

} // namespace
