/*
 * Pins down the order in which the engine calls component callbacks and the moment at which
 * destroyed objects really go away. A table of scripts covers most of it: a script builds objects,
 * adds recorders that write label and callback name to a shared log, and the log left at its end
 * is compared in full with the expected list. Entries beginning with two dashes are markers
 * written by the script to show on which side of a step a callback falls. Take() returns the log
 * and empties it, so setup callbacks can be dropped before the step under test. The separate tests
 * add the clock, error output, object handles and shutdown.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "tests/support/CallRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

/// Frame callbacks other than Update are left out of the table unless a row asks for them.
struct LifecycleCase {
    std::string name;
    // Gets a fresh fixture for its row. The comparison is exact, so setup entries that should not
    // count have to be removed with Take() inside the script.
    std::function<void(RuntimeFixture& fixture, CallLog& log)> script;
    std::vector<std::string> expected;
};

class LifecycleOrderTest : public RuntimeFixture, public ::testing::WithParamInterface<LifecycleCase> {};

// The returned recorder logs its frame callbacks; a row that wants them left out calls
// SetRecordFrameCallbacks(false) on it. The optional action receives the callback name and lets a
// row act in the middle of a phase.
RecorderComponent* AddQuiet(GameObject* object, CallLog& log, std::string label, RecorderComponent::Action action = {}) {
    return object->AddComponent<RecorderComponent>(log, std::move(label), std::move(action));
}

const std::vector<LifecycleCase> kCases = {
    {"AwakeAndEnableInsideAddThenStartBeforeFirstUpdate",
     [](RuntimeFixture& f, CallLog& log) {
         AddQuiet(GameObject::Create("a"), log, "A");
         log.Add("--frame");
         f.Engine().RunFrame();
     },
     {"A.Awake", "A.OnEnable", "--frame", "A.Start", "A.Update", "A.LateUpdate", "A.OnGUI", "A.OnEndOfFrame"}},
    {"InactiveObjectWakesOnFirstActivation",
     [](RuntimeFixture& f, CallLog& log) {
         GameObject* object = GameObject::Create("a");
         // Has to come before the component is added, since on an active object Awake runs inside
         // the add. The expected list ends at OnEnable because no frame follows the activation,
         // and Start needs one.
         object->SetActive(false);
         AddQuiet(object, log, "A");
         f.Engine().RunFrame();
         log.Add("--activate");
         object->SetActive(true);
     },
     {"--activate", "A.Awake", "A.OnEnable"}},
    {"DeactivateAndReactivateDoNotAwakeAgain",
     [](RuntimeFixture&, CallLog& log) {
         GameObject* object = GameObject::Create("a");
         AddQuiet(object, log, "A");
         object->SetActive(false);
         object->SetActive(true);
     },
     {"A.Awake", "A.OnEnable", "A.OnDisable", "A.OnEnable"}},
    {"DisablingAComponentCallsOnlyItsOwnCallbacks",
     [](RuntimeFixture&, CallLog& log) {
         GameObject* object = GameObject::Create("a");
         RecorderComponent* a = AddQuiet(object, log, "A");
         AddQuiet(object, log, "B");
         // Switching off the component rather than the object leaves B without any callback.
         a->SetEnabled(false);
         a->SetEnabled(true);
     },
     {"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable", "A.OnDisable", "A.OnEnable"}},
    {"ParentDeactivationReachesChildrenParentFirst",
     [](RuntimeFixture&, CallLog& log) {
         GameObject* parent = GameObject::Create("parent");
         GameObject* child = GameObject::Create("child", parent);
         AddQuiet(parent, log, "P");
         AddQuiet(child, log, "C");
         parent->SetActive(false);
     },
     {"P.Awake", "P.OnEnable", "C.Awake", "C.OnEnable", "P.OnDisable", "C.OnDisable"}},
    {"ChildInactiveItselfStaysAsleepWhenParentActivates",
     [](RuntimeFixture&, CallLog& log) {
         GameObject* parent = GameObject::Create("parent");
         GameObject* child = GameObject::Create("child", parent);
         // The child's own flag is what counts here: switching the parent off and on leaves the
         // child asleep, so nothing is logged before the marker.
         child->SetActive(false);
         AddQuiet(child, log, "C");
         parent->SetActive(false);
         parent->SetActive(true);
         log.Add("--child");
         child->SetActive(true);
     },
     {"--child", "C.Awake", "C.OnEnable"}},
    {"DestroyWaitsForTheEndOfTheFrame",
     [](RuntimeFixture& f, CallLog& log) {
         GameObject* object = GameObject::Create("a");
         AddQuiet(object, log, "A", [object](RecorderComponent&, std::string_view callback) {
             if (callback == "Update") {
                 // Called in Update, yet LateUpdate, OnGUI and OnEndOfFrame still reach the
                 // object; OnDisable and OnDestroy come after them.
                 Destroy(object);
             }
         });
         f.Engine().RunFrame();
     },
     {"A.Awake", "A.OnEnable", "A.Start", "A.Update", "A.LateUpdate", "A.OnGUI", "A.OnEndOfFrame", "A.OnDisable",
      "A.OnDestroy"}},
    {"DestroyImmediateRunsInsideTheCall",
     [](RuntimeFixture&, CallLog& log) {
         GameObject* object = GameObject::Create("a");
         AddQuiet(object, log, "A");
         DestroyImmediate(object);
         log.Add("--after");
     },
     {"A.Awake", "A.OnEnable", "A.OnDisable", "A.OnDestroy", "--after"}},
    {"DestroyingAParentDisablesTheWholeTreeBeforeDestroyingIt",
     [](RuntimeFixture&, CallLog& log) {
         GameObject* parent = GameObject::Create("parent");
         AddQuiet(parent, log, "P");
         AddQuiet(GameObject::Create("child", parent), log, "C");
         // Drops the Awake and OnEnable entries of both objects, leaving just the teardown to
         // compare. There, OnDisable runs through the whole tree before the first OnDestroy.
         log.Take();
         DestroyImmediate(parent);
     },
     {"P.OnDisable", "C.OnDisable", "P.OnDestroy", "C.OnDestroy"}},
    {"DestroyingAnInactiveObjectSkipsOnDisable",
     [](RuntimeFixture&, CallLog& log) {
         GameObject* object = GameObject::Create("a");
         AddQuiet(object, log, "A");
         // OnDisable is delivered here and dropped by Take(), so the destruction has only
         // OnDestroy left to call.
         object->SetActive(false);
         log.Take();
         DestroyImmediate(object);
     },
     {"A.OnDestroy"}},
    {"NeverAwokenComponentGetsNoDestroyCallback",
     [](RuntimeFixture&, CallLog& log) {
         GameObject* object = GameObject::Create("a");
         // Awake never runs on this object, and a component that was not awakened gets neither
         // OnDisable nor OnDestroy.
         object->SetActive(false);
         AddQuiet(object, log, "A");
         DestroyImmediate(object);
         log.Add("--after");
     },
     {"--after"}},
    {"ComponentAddedDuringUpdateStartsNextFrame",
     [](RuntimeFixture& f, CallLog& log) {
         GameObject* object = GameObject::Create("a");
         // Limits the action to one new component over the two frames. It is captured by
         // reference, which works because both frames run inside this script.
         bool added = false;
         RecorderComponent* a = AddQuiet(object, log, "A", [&log, &added](RecorderComponent& self, std::string_view callback) {
             if (callback == "Update" && !added) {
                 added = true;
                 self.GetGameObject()->AddComponent<RecorderComponent>(log, "B")->SetRecordFrameCallbacks(false);
             }
         });
         // This silences only the log: the action still receives Update, which is how B gets
         // added. Start is not among the silenced callbacks, so A.Start and B.Start still appear.
         a->SetRecordFrameCallbacks(false);
         f.Engine().RunFrame();
         log.Add("--frame");
         f.Engine().RunFrame();
     },
     {"A.Awake", "A.OnEnable", "A.Start", "B.Awake", "B.OnEnable", "--frame", "B.Start"}},
    {"BatchDefersAwakeUntilItCloses",
     [](RuntimeFixture&, CallLog& log) {
         {
             // The deferred callbacks run when the batch is destroyed at the closing brace, so the
             // inner scope is needed and the marker comes out first.
             Lifecycle::Batch batch;
             GameObject* object = GameObject::Create("a");
             AddQuiet(object, log, "A");
             // Disabled while the batch is open, B still gets Awake at the close but no OnEnable.
             AddQuiet(GameObject::Create("b", object), log, "B")->SetEnabled(false);
             log.Add("--close");
         }
     },
     {"--close", "A.Awake", "A.OnEnable", "B.Awake"}},
    {"DisablingDuringAPhaseSkipsTheRestOfThatPhase",
     [](RuntimeFixture& f, CallLog& log) {
         GameObject* object = GameObject::Create("a");
         // Still null while A's Awake and OnEnable run inside AddQuiet. The action touches it only
         // in Update, which first comes after the assignment below.
         RecorderComponent* b = nullptr;
         AddQuiet(object, log, "A", [&b](RecorderComponent&, std::string_view callback) {
             if (callback == "Update") {
                 b->SetEnabled(false);
             }
         })->SetRecordFrameCallbacks(false);
         b = AddQuiet(object, log, "B");
         log.Take();
         // Both Start calls precede the first Update. A's Update then disables B, so B gets no
         // Update and none of the later frame callbacks, although its recording is on.
         f.Engine().RunFrame();
     },
     {"A.Start", "B.Start", "B.OnDisable"}},
};

TEST_P(LifecycleOrderTest, RunsCallbacksInDocumentedOrder) {
    CallLog log;
    GetParam().script(*this, log);
    EXPECT_THAT(log.Entries(), ElementsAreArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, LifecycleOrderTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return row.param.name; });

class LifecycleTest : public RuntimeFixture {};

TEST_F(LifecycleTest, FixedStepsRunBeforeUpdateAndCatchUpAtMostTheCap) {
    CallLog log;
    GameObject* object = GameObject::Create("a");
    auto* recorder = object->AddComponent<RecorderComponent>(log, "A");
    Engine().GetTime().SetFixedDeltaTime(0.02);
    Engine().GetTime().SetMaxFixedStepsPerFrame(3);
    // Keeps the 1 s jump below the delta limit, so that the step cap is what holds the count to 3.
    Engine().GetTime().SetMaximumDeltaTime(10);
    Engine().RunFrame(); // first frame: no time has passed
    log.Take();

    Clock().Advance(0.05); // two and a half steps
    Engine().RunFrame();
    EXPECT_THAT(log.Take(), ElementsAre("A.FixedUpdate", "A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnGUI",
                                        "A.OnEndOfFrame"));

    recorder->SetRecordFrameCallbacks(true);
    Clock().Advance(1.0); // fifty steps due, three allowed, the rest dropped
    Engine().RunFrame();
    const auto entries = log.Take();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "A.FixedUpdate"), 3);

    // Time for exactly one step. If the 47 steps dropped above were still owed, this frame would
    // again run up to the cap of 3.
    Clock().Advance(0.02);
    Engine().RunFrame();
    const auto next = log.Take();
    EXPECT_EQ(std::count(next.begin(), next.end(), "A.FixedUpdate"), 1) << "no backlog is carried over";
}

TEST_F(LifecycleTest, ErrorInACallbackIsReportedAndTheFrameGoesOn) {
    LogCapture capture;
    CallLog log;
    GameObject* object = GameObject::Create("thrower");
    object->AddComponent<RecorderComponent>(log, "A", [](RecorderComponent&, std::string_view callback) {
        if (callback == "Update") {
            throw std::runtime_error("update failed");
        }
    });
    object->AddComponent<RecorderComponent>(log, "B")->SetRecordFrameCallbacks(false);
    log.Take();
    Engine().RunFrame();
    // The component that threw keeps getting the later callbacks of the same frame.
    EXPECT_THAT(log.Take(), ::testing::Contains("A.LateUpdate"));
    const auto errors = capture.Lines(LogLevel::Exception);
    ASSERT_EQ(errors.size(), 1U);
    // The report starts with the exception text, followed on a new line by the callback name and
    // the object it happened on.
    EXPECT_THAT(errors[0], ::testing::StartsWith("update failed\nUpdate of "));
    EXPECT_THAT(errors[0], ::testing::HasSubstr("on \"thrower\""));
}

TEST_F(LifecycleTest, DestroyIsIdempotentAndObjectStaysUsableUntilTheEndOfTheFrame) {
    CallLog log;
    GameObject* object = GameObject::Create("a");
    object->AddComponent<RecorderComponent>(log, "A")->SetRecordFrameCallbacks(false);
    const Ref<GameObject> ref(object);
    Destroy(object);
    // The repeated request must not queue the object a second time, which the single OnDestroy at
    // the end confirms.
    Destroy(object);
    // Until the end of the frame the reference still counts as alive; IsDestroying() is what tells
    // that the object is on its way out.
    EXPECT_TRUE(ref.IsAlive());
    EXPECT_TRUE(object->IsDestroying());
    Engine().RunFrame();
    EXPECT_FALSE(ref.IsAlive());
    EXPECT_EQ(std::count(log.Entries().begin(), log.Entries().end(), "A.OnDestroy"), 1);
}

TEST_F(LifecycleTest, LeaveCountMovesWhenAnObjectLeavesTheTableAndNotBefore) {
    GameObject* object = GameObject::Create("a");
    const ObjectHandle handle = object->Handle();
    const std::uint64_t atStart = ObjectTable::LeaveCount();
    // Creating an object must not move the count, so only the departure of the first one can
    // explain the later step of 1.
    GameObject::Create("b");
    Destroy(object);
    EXPECT_EQ(ObjectTable::LeaveCount(), atStart);
    EXPECT_TRUE(ObjectTable::IsAlive(handle));
    Engine().RunFrame();
    EXPECT_EQ(ObjectTable::LeaveCount(), atStart + 1);
    EXPECT_FALSE(ObjectTable::IsAlive(handle));
    // A default handle refers to no object and reports not alive.
    EXPECT_FALSE(ObjectTable::IsAlive(ObjectHandle{}));
}

TEST_F(LifecycleTest, DestroyingParentAndChildInOneFrameFreesBoth) {
    CallLog log;
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child", parent);
    GameObject* sibling = GameObject::Create("sibling");
    child->AddComponent<RecorderComponent>(log, "C")->SetRecordFrameCallbacks(false);
    const Ref<GameObject> parentRef(parent);
    const Ref<GameObject> childRef(child);
    // The child is queued by itself and also belongs to the tree of the parent queued next. It
    // must be torn down once, whichever request handles it.
    Destroy(child);
    Destroy(parent);
    Frame();
    EXPECT_FALSE(parentRef.IsAlive());
    EXPECT_FALSE(childRef.IsAlive());
    EXPECT_EQ(std::count(log.Entries().begin(), log.Entries().end(), "C.OnDestroy"), 1);
    // The sibling shows that removing the parent from the scene's root list leaves the other roots
    // in place.
    ASSERT_EQ(Engine().Scenes().ActiveScene().RootCount(), 1U);
    EXPECT_EQ(Engine().Scenes().ActiveScene().RootObjects()[0], sibling);
}

TEST_F(LifecycleTest, DestroyingAComponentLeavesItsObject) {
    CallLog log;
    GameObject* object = GameObject::Create("a");
    auto* a = object->AddComponent<RecorderComponent>(log, "A");
    const Ref<RecorderComponent> ref(a);
    // Passing a component rather than its object removes only that component, so the object can
    // still be queried after the frame.
    Destroy(a);
    Engine().RunFrame();
    EXPECT_FALSE(ref.IsAlive());
    EXPECT_EQ(object->ComponentCount(), 0U);
    EXPECT_EQ(object->GetComponent<RecorderComponent>(), nullptr);
}

TEST_F(LifecycleTest, ShutdownDestroysEveryObjectWithCallbacks) {
    CallLog log;
    GameObject::Create("a")->AddComponent<RecorderComponent>(log, "A")->SetRecordFrameCallbacks(false);
    log.Take();
    const std::size_t before = ObjectTable::LiveCount();
    ShutDown();
    EXPECT_THAT(log.Entries(), ElementsAre("A.OnDisable", "A.OnDestroy"));
    // The object and its component occupy one table entry each, which accounts for the 2.
    EXPECT_EQ(ObjectTable::LiveCount(), before - 2);
}

} // namespace
} // namespace engine::test
