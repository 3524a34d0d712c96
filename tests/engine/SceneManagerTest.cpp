/*
 * Loads, switches and tears down scenes in a real Runtime that reads its scene files from a
 * temporary folder. The fixture registers the Probe component, writes a build list and three
 * scenes, and reads the list; the tests then load scenes and look at the roots, the scene names
 * and the journal. Probes write their lifecycle calls to the fixture's journal through a global
 * pointer, so the order of destruction and creation can be compared as a list of lines. A load
 * asked for between frames is finished when LoadScene returns, while one asked for inside Awake or
 * Update, or asynchronously, takes effect at the end of a frame.
 */
#include "engine/SceneManager.h"

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/ObjectTree.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include "tests/support/TempDirectory.h"

namespace {

using engine::GameObject;
using engine::LoadSceneMode;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Points at the journal of the running fixture and is null otherwise, in which case Note() drops
// its line. It is global because the runtime creates the probes from a type name in a scene file,
// which leaves no place to pass the journal in.
std::vector<std::string>* gJournal = nullptr;

void Note(std::string line) {
    if (gJournal != nullptr) {
        gJournal->push_back(std::move(line));
    }
}

/// Records its lifecycle; asks for the scene named by `load` in its first Update, and for the one named
/// by `awakeLoad` in Awake.
class Probe final : public engine::Component {
public:
    std::string load;
    std::string awakeLoad;

    // The names given here are the keys under "fields" in the scene documents, so they must match
    // what SceneWith() and the hand-written scenes use.
    void Fields(engine::FieldVisitor& visitor) override {
        Component::Fields(visitor);
        visitor.Field("load", load);
        visitor.Field("awakeLoad", awakeLoad);
    }

protected:
    void Awake() override {
        Note("Awake " + GetGameObject()->Name());
        if (!awakeLoad.empty()) {
            // The status tells whether the request was accepted, not that the scene is loaded:
            // during Awake the load is merely queued, and the journal line reads "asked: ok".
            const engine::Status status = engine::Runtime::Current().Scenes().LoadScene(awakeLoad);
            Note("Awake " + GetGameObject()->Name() + " asked: " + (status ? "ok" : status.Error()));
        }
    }
    void Update() override {
        if (!load.empty()) {
            // Empties the field before asking, so that a later Update of the same probe does not
            // ask again.
            const engine::Status status = engine::Runtime::Current().Scenes().LoadScene(std::exchange(load, {}));
            Note("Update " + GetGameObject()->Name() + " asked: " + (status ? "ok" : status.Error()));
        }
    }
    void LateUpdate() override { Note("LateUpdate " + GetGameObject()->Name()); }
    void OnDestroy() override { Note("OnDestroy " + GetGameObject()->Name()); }
};

/// A data folder with an empty scenes folder.
class TempFolder : public engine::test::TempDirectory {
public:
    // The folder must exist before WriteScene() is used, since opening an output file does not
    // create missing directories.
    TempFolder() { std::filesystem::create_directories(Path() / "Scenes"); }
};

engine::RuntimeOptions Options(const std::filesystem::path& dataDirectory) {
    engine::RuntimeOptions options;
    options.clock = std::make_shared<engine::VirtualClock>();
    options.dataDirectory = dataDirectory;
    return options;
}

/// A scene document whose roots carry a Probe each; `load` goes into the first root's Probe.
std::string SceneWith(const std::vector<std::string>& roots, const std::string& load = "") {
    // For {"BootA", "BootB"} this gives two objects, each with a Probe and a child named
    // "BootA.Child" or "BootB.Child". The children carry no Probe, so they leave no journal lines.
    // Names are pasted in without JSON escaping and must not contain quotes or backslashes.
    std::string json = R"({"format": 1, "objects": [)";
    for (std::size_t i = 0; i < roots.size(); ++i) {
        json += (i > 0 ? ", " : "") + std::string(R"({"name": ")") + roots[i] +
                R"(", "components": [{"type": "Test.Probe", "fields": {"load": ")" + (i == 0 ? load : "") +
                R"("}}], "children": [{"name": ")" + roots[i] + R"(.Child"}]})";
    }
    return json + "]}";
}

class SceneManagerTest : public ::testing::Test {
protected:
    SceneManagerTest() {
        // Set in the constructor's body, when the members already exist, and before anything is
        // loaded that could write a line.
        gJournal = &journal;
        // Has to come before the first load, because the loader looks up "Test.Probe" by this name
        // and fails on a type it does not know.
        EXPECT_TRUE(runtime.Types().Register<Probe>("Test.Probe").IsOk());
        // The position in this list is the build index: Boot is 0, Login 1 and Main 2.
        WriteScene("BuildSettings.json", R"({"scenes": ["Boot", "Login", "Main"]})");
        WriteScene("Boot.scene", SceneWith({"BootA", "BootB"}));
        WriteScene("Login.scene", SceneWith({"LoginUI"}));
        WriteScene("Main.scene", SceneWith({"World"}));
        EXPECT_TRUE(Scenes().ReadBuildList().IsOk());
    }
    // Members are destroyed after this body and in reverse order, so the journal is gone before
    // the runtime is. Clearing the pointer first keeps an OnDestroy during the runtime's teardown
    // from writing to a dead vector.
    ~SceneManagerTest() override { gJournal = nullptr; }
    SceneManagerTest(const SceneManagerTest&) = delete;
    SceneManagerTest& operator=(const SceneManagerTest&) = delete;

    engine::SceneManager& Scenes() { return runtime.Scenes(); }
    // Replaces a file of the same name. Scene files are read when a load is made, so a test can
    // rewrite a scene after the constructor has run and the next load uses the new text.
    void WriteScene(const std::string& file, const std::string& content) const {
        std::ofstream(folder.Path() / "Scenes" / file, std::ios::binary) << content;
    }
    // Covers the roots of the loaded scenes and, after them, those kept by DontDestroyOnLoad.
    std::vector<std::string> RootNames() {
        std::vector<std::string> names;
        for (GameObject* root : runtime.Scenes().AllRootObjects()) {
            names.push_back(root->Name());
        }
        return names;
    }
    // The scene that holds the survivors is not among the loaded scenes, so it does not show up
    // here.
    std::vector<std::string> SceneNames() {
        std::vector<std::string> names;
        for (engine::Scene* scene : runtime.Scenes().LoadedScenes()) {
            names.push_back(scene->Name());
        }
        return names;
    }
    // A failing ASSERT leaves this helper and not the calling test: the failure is recorded and
    // the test's next statements still run.
    void Load(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single) {
        const engine::Status loaded = Scenes().LoadScene(name, mode);
        ASSERT_TRUE(loaded.IsOk()) << loaded.Error();
    }

    // Declared before the runtime, whose initializer reads the folder's path. The reverse order of
    // destruction also keeps the folder object alive until the runtime is gone.
    TempFolder folder;
    engine::Runtime runtime{Options(folder.Path())};
    std::vector<std::string> journal;
};

TEST_F(SceneManagerTest, BuildListComesFromBuildSettings) {
    EXPECT_THAT(Scenes().BuildList(), ElementsAre("Boot", "Login", "Main"));
}

TEST_F(SceneManagerTest, MissingBuildSettingsMeanAnEmptyList) {
    // The constructor has already read three names, so the empty list below also shows that a new
    // read replaces the old list instead of keeping it. A missing file counts as success, unlike a
    // malformed one.
    std::filesystem::remove(folder.Path() / "Scenes" / "BuildSettings.json");

    EXPECT_TRUE(Scenes().ReadBuildList().IsOk());
    EXPECT_TRUE(Scenes().BuildList().empty());
}

struct BadBuildList {
    const char* label;
    const char* content;
    const char* fragment;
};

class SceneManagerBuildList : public SceneManagerTest, public ::testing::WithParamInterface<BadBuildList> {};

TEST_P(SceneManagerBuildList, MalformedBuildSettingsAreAnError) {
    WriteScene("BuildSettings.json", GetParam().content);

    const engine::Status read = Scenes().ReadBuildList();

    ASSERT_FALSE(read.IsOk());
    EXPECT_THAT(read.Error(), HasSubstr("BuildSettings.json"));
    EXPECT_THAT(read.Error(), HasSubstr(GetParam().fragment));
}

// The rows fail at successive stages: text that does not parse, valid JSON without a "scenes"
// list, and a list with a bad entry. Entries are counted from zero, so the number 2 after "Boot"
// is reported as scenes[1].
INSTANTIATE_TEST_SUITE_P(Files, SceneManagerBuildList,
                         ::testing::Values(BadBuildList{"NotJson", "{scenes", "parse_error"},
                                           BadBuildList{"NoSceneList", R"({"levels": []})", "expected {\"scenes\""},
                                           BadBuildList{"NameNotAString", R"({"scenes": ["Boot", 2]})",
                                                        "scenes[1]: expected a scene name"}),
                         [](const auto& row) { return std::string(row.param.label); });

TEST_F(SceneManagerTest, ActiveSceneBeforeAnyLoadIsAnEmptyUntitledScene) {
    engine::Scene& active = Scenes().ActiveScene();

    EXPECT_EQ(active.Name(), "Untitled");
    // Untitled has no place in the build list, which -1 stands for.
    EXPECT_EQ(active.BuildIndex(), -1);
    EXPECT_EQ(active.RootCount(), 0U);
}

TEST_F(SceneManagerTest, LoadByIndexAndByNameBuildsTheSceneAndMakesItActive) {
    ASSERT_TRUE(Scenes().LoadScene(1).IsOk());

    EXPECT_EQ(Scenes().ActiveScene().Name(), "Login");
    EXPECT_EQ(Scenes().ActiveScene().BuildIndex(), 1);
    EXPECT_THAT(RootNames(), ElementsAre("LoginUI"));
    EXPECT_EQ(GameObject::Find("LoginUI")->GetScene(), &Scenes().ActiveScene());

    Load("Boot");

    EXPECT_EQ(Scenes().ActiveScene().Name(), "Boot");
    EXPECT_EQ(Scenes().ActiveScene().BuildIndex(), 0);
    EXPECT_THAT(RootNames(), ElementsAre("BootA", "BootB"));
    // The default mode is Single, so Login is gone from the list and not just inactive.
    EXPECT_THAT(SceneNames(), ElementsAre("Boot"));
}

TEST_F(SceneManagerTest, SingleLoadDestroysEverythingButTheSurvivors) {
    Load("Boot");
    // A child is chosen on purpose: marking it keeps the whole tree under its root, so BootB
    // survives together with BootB.Child.
    GameObject* keeper = GameObject::Find("BootB.Child");
    ASSERT_NE(keeper, nullptr);
    // Belongs to the active scene although no file describes it, so the load destroys it too. The
    // Ref does not keep the object alive; it reports false from IsAlive() afterwards.
    const engine::Ref<GameObject> loose(GameObject::Create("Loose"));
    engine::DontDestroyOnLoad(keeper);
    journal.clear();

    Load("Login");

    // The old scene is destroyed before the new one wakes. BootB has no OnDestroy line because it
    // was kept, and Loose has none because it carries no Probe.
    EXPECT_THAT(journal, ElementsAre("OnDestroy BootA", "Awake LoginUI"));
    EXPECT_EQ(GameObject::Find("BootA"), nullptr);
    EXPECT_EQ(GameObject::Find("Loose"), nullptr);
    EXPECT_FALSE(loose.IsAlive());
    GameObject* survivor = GameObject::Find("BootB");
    ASSERT_NE(survivor, nullptr);
    EXPECT_EQ(survivor->GetScene(), &Scenes().SurvivorScene());
    // Compares pointers: the survivor is the same object as before the load and not a rebuilt
    // copy.
    EXPECT_EQ(survivor->FindChild("BootB.Child"), keeper);
    EXPECT_THAT(RootNames(), ElementsAre("LoginUI", "BootB"));
    EXPECT_THAT(SceneNames(), ElementsAre("Login"));
}

TEST_F(SceneManagerTest, AdditiveLoadAddsTheSceneAndKeepsTheActiveOne) {
    Load("Boot");

    Load("Main", LoadSceneMode::Additive);

    EXPECT_THAT(SceneNames(), ElementsAre("Boot", "Main"));
    EXPECT_EQ(Scenes().ActiveScene().Name(), "Boot");
    GameObject* world = GameObject::Find("World");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetScene()->Name(), "Main");
    // New objects go to the active scene, which is still Boot, and not to the scene loaded last.
    EXPECT_EQ(GameObject::Create("New")->GetScene()->Name(), "Boot");
}

TEST_F(SceneManagerTest, LoadAskedForDuringAFrameIsAppliedAtItsEnd) {
    WriteScene("Boot.scene", SceneWith({"BootA"}, "Main"));
    Load("Boot");
    journal.clear();

    runtime.RunFrame();

    // The request is accepted in Update, yet BootA still gets its LateUpdate in that frame. The
    // switch follows: first the old root is destroyed, then the new one wakes.
    EXPECT_THAT(journal, ElementsAre("Update BootA asked: ok", "LateUpdate BootA", "OnDestroy BootA", "Awake World"));
    EXPECT_EQ(Scenes().ActiveScene().Name(), "Main");
}

TEST_F(SceneManagerTest, LoadAskedForWhileASceneIsBuiltWaitsForTheEndOfTheNextFrame) {
    WriteScene("Boot.scene", R"({"format": 1, "objects": [{"name": "BootA",
        "components": [{"type": "Test.Probe", "fields": {"awakeLoad": "Main"}}]}]})");

    Load("Boot");

    // Awake runs while Boot is still being built. Switching at that point would pull the scene
    // away under its own loader, so the request waits, and Load() returns with Boot complete and
    // active.
    EXPECT_THAT(journal, ElementsAre("Awake BootA", "Awake BootA asked: ok"));
    EXPECT_EQ(Scenes().ActiveScene().Name(), "Boot");
    ASSERT_NE(GameObject::Find("BootA"), nullptr);

    runtime.RunFrame();

    EXPECT_EQ(Scenes().ActiveScene().Name(), "Main");
    // The journal was not cleared, so the first two lines are those of the load. BootA lives
    // through one full frame before Main replaces it.
    EXPECT_THAT(journal, ElementsAre("Awake BootA", "Awake BootA asked: ok", "LateUpdate BootA", "OnDestroy BootA",
                                     "Awake World"));
}

TEST_F(SceneManagerTest, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
    Load("Boot");
    const auto load = Scenes().LoadSceneAsync("Main");
    // Must be set before the first frame runs, or the load could already activate the scene at the
    // end of that frame.
    load->SetAllowSceneActivation(false);
    EXPECT_EQ(load->Progress(), 0.0F);

    runtime.RunFrames(3);

    // Progress stops at 0.9 while activation is held back, and nothing of Main can be found yet;
    // Boot stays active for as long as the hold lasts.
    EXPECT_FLOAT_EQ(load->Progress(), 0.9F);
    EXPECT_FALSE(load->IsDone());
    EXPECT_EQ(Scenes().ActiveScene().Name(), "Boot");
    EXPECT_EQ(GameObject::Find("World"), nullptr);

    load->SetAllowSceneActivation(true);
    journal.clear();
    // One frame is enough once activation is allowed. Both Boot roots still get their LateUpdate
    // in it before they are destroyed.
    runtime.RunFrame();

    ASSERT_TRUE(load->IsDone());
    EXPECT_TRUE(load->Completion().Result());
    EXPECT_TRUE(load->Error().empty());
    EXPECT_EQ(load->Progress(), 1.0F);
    EXPECT_EQ(Scenes().ActiveScene().Name(), "Main");
    EXPECT_THAT(journal, ElementsAre("LateUpdate BootA", "LateUpdate BootB", "OnDestroy BootA", "OnDestroy BootB",
                                     "Awake World"));
}

TEST_F(SceneManagerTest, AsyncLoadThatCannotBeReadCompletesWithFalse) {
    Load("Boot");
    // Valid JSON with a number where a name belongs, so the failure comes from the scene's content
    // and the message gives its path, objects[0].name.
    WriteScene("Main.scene", R"({"format": 1, "objects": [{"name": 1}]})");

    const auto load = Scenes().LoadSceneAsync("Main");
    runtime.RunFrame();

    // A failed load is also done: the reason is in Error(), the completion result is false, and
    // the current scene stays as it was.
    ASSERT_TRUE(load->IsDone());
    EXPECT_FALSE(load->Completion().Result());
    EXPECT_THAT(load->Error(), HasSubstr("Main.scene: objects[0].name: expected a string"));
    EXPECT_EQ(Scenes().ActiveScene().Name(), "Boot");
    EXPECT_THAT(RootNames(), ElementsAre("BootA", "BootB"));
}

struct FailedLoad {
    const char* label;
    const char* scene;
    const char* content; ///< written as Main.scene when not null
    const char* fragment;
};

class SceneManagerFailedLoad : public SceneManagerTest, public ::testing::WithParamInterface<FailedLoad> {};

TEST_P(SceneManagerFailedLoad, ChangesNothing) {
    Load("Boot");
    if (GetParam().content != nullptr) {
        WriteScene("Main.scene", GetParam().content);
    } else {
        // A null content stands for a missing file, whereas an empty string writes an empty
        // Main.scene.
        std::filesystem::remove(folder.Path() / "Scenes" / "Main.scene");
    }
    journal.clear();
    // Counts live objects before the attempt, so that objects half built and then left behind by a
    // failed load would show up as a difference afterwards.
    const std::size_t liveBefore = engine::ObjectTable::LiveCount();

    const engine::Status loaded = Scenes().LoadScene(GetParam().scene);

    ASSERT_FALSE(loaded.IsOk());
    EXPECT_THAT(loaded.Error(), HasSubstr(GetParam().fragment));
    EXPECT_EQ(Scenes().ActiveScene().Name(), "Boot");
    EXPECT_THAT(RootNames(), ElementsAre("BootA", "BootB"));
    EXPECT_EQ(engine::ObjectTable::LiveCount(), liveBefore);
    // An empty journal means that no probe of Boot was destroyed and none of the new scene woke
    // up.
    EXPECT_TRUE(journal.empty());
}

// The Credits row fails on the build list, so the empty Main.scene it writes plays no part. The
// last row is well-formed JSON and gets as far as looking up the component type.
INSTANTIATE_TEST_SUITE_P(
    Causes, SceneManagerFailedLoad,
    ::testing::Values(FailedLoad{"NotInTheBuildList", "Credits", "", "\"Credits\": it is not in the build list"},
                      FailedLoad{"MissingFile", "Main", nullptr, "Main.scene: no such file"},
                      FailedLoad{"MalformedFile", "Main", "{\"format\": 1", "Main.scene: [json.exception.parse_error"},
                      FailedLoad{"UnknownComponentType", "Main",
                                 R"({"format": 1, "objects": [{"components": [{"type": "Game.Gone"}]}]})",
                                 "no component type \"Game.Gone\""}),
    [](const auto& row) { return std::string(row.param.label); });

TEST_F(SceneManagerTest, IndexOutsideTheBuildListFails) {
    // The list holds indices 0 to 2, so 3 is the first one past its end. With no name to report,
    // the message gives the index as "#3".
    const engine::Status loaded = Scenes().LoadScene(3);

    ASSERT_FALSE(loaded.IsOk());
    EXPECT_THAT(loaded.Error(), HasSubstr("#3"));
    EXPECT_EQ(Scenes().ActiveScene().Name(), "Untitled");
}

TEST_F(SceneManagerTest, DestroyAllTearsDownSurvivorsToo) {
    Load("Boot");
    engine::DontDestroyOnLoad(GameObject::Find("BootB"));
    journal.clear();

    Scenes().DestroyAll();

    // BootB has been moved to the survivor scene, which protects it from a Single load but not
    // from this call. Survivors are destroyed after the objects of the loaded scenes.
    EXPECT_THAT(journal, ElementsAre("OnDestroy BootA", "OnDestroy BootB"));
    EXPECT_TRUE(Scenes().AllRootObjects().empty());
}

} // namespace
