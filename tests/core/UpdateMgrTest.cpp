/*
 * Drives UpdateMgr with simulated frames and checks when it calls registered callbacks, when it
 * drops them and how UpdateAction values compare. A record made by AddUpdate waits for the next
 * pass before RemoveUpdate can reach it, so the removal tests run a frame between the two calls.
 * Callbacks run inside Frame, except for an autoStart call, which happens inside AddUpdate itself.
 * The tests that read UpdateCount or expect a log line from RemoveUpdate select the editor
 * platform first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/UpdateAction.h"
#include "core/UpdateMgr.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "tests/support/CallRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// At 64 frames per second this is 1/64 s, a power of two, so frame times such as 0.25, 0.5 and
// 0.75 are exact doubles and can be compared for equality.
constexpr double kFrame = 1.0 / engine::test::RuntimeFixture::kFramesPerSecond;

class UpdateMgrTest : public engine::test::RuntimeFixture {
protected:
    // Manager and target are created after the first frame, so a test begins at real time 0 and
    // its own first Frame() runs at 1/64 s.
    UpdateMgrTest() {
        // Frame 1 runs at real time 0; registrations made between frames see that frame's time.
        Frame();
        _manager = engine::GameObject::Create("GameMgr")->AddComponent<UpdateMgr>();
        _target = engine::GameObject::Create("Target");
    }

    UpdateMgr& Manager() { return *_manager; }
    engine::GameObject* Target() { return _target.Get(); }
    double Now() { return Engine().GetTime().FrameRealtime(); }
    /// A callback that records the frame's real time of each call.
    UpdateAction RecordTimes(std::vector<double>& times) {
        // The vector is captured by reference and has to outlive the last call of the callback.
        return [this, &times] { times.push_back(Now()); };
    }
    UpdateAction RecordName(engine::test::CallLog log, std::string name) {
        // The log is captured by value, yet its entries show up in the test's own log: copies of a
        // CallLog share one list.
        return [log, name]() mutable { log.Add(name); };
    }

private:
    engine::Ref<UpdateMgr> _manager;
    engine::Ref<engine::GameObject> _target;
};

struct FirstCallCase {
    std::string name;
    bool autoStart;
    // Real times in seconds of the calls up to 40/64 s, including one made inside AddUpdate.
    std::vector<double> expectedTimes;
};

class UpdateMgrFirstCall : public UpdateMgrTest, public ::testing::WithParamInterface<FirstCallCase> {};

TEST_P(UpdateMgrFirstCall, ComesAtOnceOnlyWithAutoStartThenOneIntervalLater) {
    std::vector<double> times;
    Manager().AddUpdate(Target(), 0.5F, RecordTimes(times), GetParam().autoStart);
    // Counted before a frame runs, which separates a call made by AddUpdate from one made by a
    // pass.
    const std::size_t callsInsideAddUpdate = times.size();
    Frame(40); // up to real time 40/64 s: past 0.5, short of 1.0

    EXPECT_EQ(callsInsideAddUpdate, GetParam().autoStart ? 1U : 0U);
    EXPECT_THAT(times, ElementsAreArray(GetParam().expectedTimes));
}

INSTANTIATE_TEST_SUITE_P(UpdateMgr, UpdateMgrFirstCall,
                         ::testing::Values(FirstCallCase{"AutoStart", true, {0.0, 0.5}},
                                           FirstCallCase{"NoAutoStart", false, {0.5}}),
                         [](const auto& row) { return row.param.name; });

TEST_F(UpdateMgrTest, IntervalZeroCallsOnEveryPass) {
    std::vector<double> times;
    Manager().AddUpdate(Target(), 0, RecordTimes(times), false);
    Frame(3);
    EXPECT_THAT(times, ElementsAre(1 * kFrame, 2 * kFrame, 3 * kFrame));
}

TEST_F(UpdateMgrTest, RemoveInTheSameFrameLeavesTheWaitingRecordAndALaterRemoveDropsIt) {
    std::vector<double> times;
    Manager().AddUpdate(Target(), 0, RecordTimes(times), false);
    // The record is still waiting for its first pass and RemoveUpdate does not look there, so the
    // frame below calls it once. The second removal, after that pass, does find it.
    Manager().RemoveUpdate(Target());
    Frame();
    EXPECT_EQ(times.size(), 1U);

    Manager().RemoveUpdate(Target());
    Frame(3);
    EXPECT_EQ(times.size(), 1U);
}

TEST_F(UpdateMgrTest, RegistrationMadeDuringAPassIsFirstCalledInTheNextPass) {
    engine::test::CallLog log;
    bool addedInner = false;
    // In the first frame only outer runs and adds inner; in the second outer runs and then inner.
    // The flag keeps outer from adding another inner each time it is called.
    Manager().AddUpdate(Target(), 0, [&] {
        log.Add("outer");
        if (!addedInner) {
            addedInner = true;
            Manager().AddUpdate(Target(), 0, RecordName(log, "inner"), false);
        }
    }, false);
    Frame(2);
    EXPECT_THAT(log.Entries(), ElementsAre("outer", "outer", "inner"));
}

TEST_F(UpdateMgrTest, InactiveObjectUsesUpItsTurnsWithoutCallsAndDoesNotCatchUp) {
    std::vector<double> times;
    Manager().AddUpdate(Target(), 0.25F, RecordTimes(times), false); // due at 16/64, 32/64, 48/64 ...
    Target()->SetActive(false);
    // The turns at 16/64 and 32/64 fall in these 40 frames. They make no call but still move the
    // due time on to 48/64.
    Frame(40);
    EXPECT_THAT(times, IsEmpty());

    Target()->SetActive(true);
    Frame(16); // frames 41/64 .. 56/64
    // 48/64 is the one due time in this range, as the next is 64/64. Catching up on missed turns
    // would have added a call at 41/64.
    EXPECT_THAT(times, ElementsAre(0.75));
}

TEST_F(UpdateMgrTest, AutoStartOnInactiveObjectDoesNotCall) {
    std::vector<double> times;
    Target()->SetActive(false);
    Manager().AddUpdate(Target(), 1, RecordTimes(times), true);
    EXPECT_THAT(times, IsEmpty());
}

TEST_F(UpdateMgrTest, DestroyedObjectIsDroppedWithoutFurtherCalls) {
    Engine().App().SetPlatform(engine::PlatformKind::LinuxEditor);
    std::vector<double> doomed;
    std::vector<double> kept;
    engine::GameObject* other = engine::GameObject::Create("Other");
    Manager().AddUpdate(Target(), 0, RecordTimes(doomed), false);
    Manager().AddUpdate(other, 0, RecordTimes(kept), false);
    Frame();
    EXPECT_EQ(Manager().UpdateCount, 2);

    // The target still gets its call in the coming frame because it leaves only at that frame's
    // end. That makes 1 + 1 = 2 calls for it and 1 + 3 = 4 for the other object.
    engine::Destroy(Target()); // gone at the end of the next frame
    Frame(3);
    EXPECT_EQ(doomed.size(), 2U);
    EXPECT_EQ(kept.size(), 4U);
    EXPECT_EQ(Manager().UpdateCount, 1);
}

TEST_F(UpdateMgrTest, EmptyObjectGetsNoCallAndIsDroppedAtTheNextPass) {
    Engine().App().SetPlatform(engine::PlatformKind::LinuxEditor);
    std::vector<double> times;
    // A null object suppresses even the immediate call asked for by autoStart; the record itself
    // is accepted and goes when a pass meets it.
    Manager().AddUpdate(nullptr, 0, RecordTimes(times), true);
    Frame(2);
    EXPECT_THAT(times, IsEmpty());
    EXPECT_EQ(Manager().UpdateCount, 0);
}

TEST_F(UpdateMgrTest, EditorLogsHowManyRecordsRemoveCollected) {
    Engine().App().SetPlatform(engine::PlatformKind::LinuxEditor);
    engine::GameObject* doomed = engine::GameObject::Create("Doomed");
    engine::GameObject* other = engine::GameObject::Create("Other");
    const auto nothing = [] {};
    Manager().AddUpdate(Target(), 1, nothing, false);
    Manager().AddUpdate(Target(), 1, nothing, false);
    Manager().AddUpdate(doomed, 1, nothing, false);
    Manager().AddUpdate(other, 1, nothing, false);
    // Takes the four records out of waiting so that RemoveUpdate can see them. With an interval of
    // 1 s none is due yet at 1/64 s.
    Frame();
    engine::DestroyImmediate(doomed);

    engine::test::LogCapture capture;
    Manager().RemoveUpdate(Target());
    // Two records of Target plus the one whose object was destroyed make 3. A removal thus also
    // sweeps up records of dead objects, while the record of the living other object stays.
    EXPECT_THAT(capture.Lines(), ElementsAre("Update Manager RemoveUpdate [3] : Target"));
}

TEST_F(UpdateMgrTest, OutsideTheEditorRemoveLogsNothing) {
    Manager().AddUpdate(Target(), 1, [] {}, false);
    Frame();
    engine::test::LogCapture capture;
    Manager().RemoveUpdate(Target());
    EXPECT_THAT(capture.Lines(), IsEmpty());
}

class Ticker : public engine::Component {
public:
    void Tick() { ++ticks; }
    int ticks = 0;
};

int g_freeTicks = 0;
void FreeTick() { ++g_freeTicks; }

TEST_F(UpdateMgrTest, RemoveWithActionStopsOnlyThatCallbackOfTheObject) {
    auto* ticker = Target()->AddComponent<Ticker>();
    int lambdaCalls = 0;
    // Held in one variable because the removal has to pass a copy of the same action; a second
    // lambda with the same text would not compare equal.
    const UpdateAction lambda = [&lambdaCalls] { ++lambdaCalls; };
    // The counter is global and would otherwise carry over calls from an earlier test in the
    // process.
    g_freeTicks = 0;
    Manager().AddUpdate(Target(), 0, UpdateAction::Bind(ticker, &Ticker::Tick), false);
    Manager().AddUpdate(Target(), 0, lambda, false);
    Manager().AddUpdate(Target(), 0, &FreeTick, false);
    Frame();

    // This is a newly bound action, and it matches the registered one because equality depends on
    // the method and its target.
    Manager().RemoveUpdate(Target(), UpdateAction::Bind(ticker, &Ticker::Tick));
    Manager().RemoveUpdate(Target(), lambda);
    Frame(2);
    EXPECT_EQ(ticker->ticks, 1);
    EXPECT_EQ(lambdaCalls, 1);
    // One call before the removals and two after: removing by action leaves the object's other
    // records alone.
    EXPECT_EQ(g_freeTicks, 3);
}

TEST_F(UpdateMgrTest, RemoveWithActionOfAnotherObjectKeepsTheRecord) {
    std::vector<double> times;
    const UpdateAction action = RecordTimes(times);
    engine::GameObject* other = engine::GameObject::Create("Other");
    Manager().AddUpdate(Target(), 0, action, false);
    Frame();
    // Object and action both have to match, so the same action under another object removes
    // nothing.
    Manager().RemoveUpdate(other, action);
    Frame();
    EXPECT_EQ(times.size(), 2U);
}

TEST_F(UpdateMgrTest, DestroyedTargetOfABoundMethodDropsTheRecord) {
    Engine().App().SetPlatform(engine::PlatformKind::LinuxEditor);
    auto* ticker = engine::GameObject::Create("TickerHolder")->AddComponent<Ticker>();
    Manager().AddUpdate(Target(), 0, UpdateAction::Bind(ticker, &Ticker::Tick), false);
    Frame();
    // The object passed to AddUpdate is still alive. Losing the component behind the bound method
    // is enough for the next pass to drop the record.
    engine::DestroyImmediate(ticker);
    Frame();
    EXPECT_EQ(Manager().UpdateCount, 0);
}

TEST_F(UpdateMgrTest, CallbackErrorEndsThePassAndTheRestWaitForTheNextFrame) {
    engine::test::CallLog log;
    bool thrown = false;
    Manager().AddUpdate(Target(), 0, [&] {
        log.Add("first");
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("callback failed");
        }
    }, false);
    Manager().AddUpdate(Target(), 0, RecordName(log, "second"), false);

    engine::test::LogCapture capture;
    Frame();
    // The exception leaves the pass before the second record is reached. It is logged once and
    // does not come out of Frame().
    EXPECT_THAT(log.Take(), ElementsAre("first"));
    ASSERT_EQ(capture.Lines(engine::LogLevel::Exception).size(), 1U);
    EXPECT_THAT(capture.Lines(engine::LogLevel::Exception)[0], HasSubstr("callback failed"));

    Frame();
    // The record that threw is kept and called again, followed by the one that was passed over.
    EXPECT_THAT(log.Take(), ElementsAre("first", "second"));
}

struct IdentityCase {
    std::string name;
    // Both sides are factories because the rows are built before a test body runs, when no Ticker
    // exists yet.
    std::function<UpdateAction(Ticker& a, Ticker& b)> left;
    std::function<UpdateAction(Ticker& a, Ticker& b)> right;
    bool equal;
};

class UpdateActionIdentity : public UpdateMgrTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(UpdateActionIdentity, EqualExactlyForTheSameFunctionOnTheSameTarget) {
    auto* a = Target()->AddComponent<Ticker>();
    auto* b = Target()->AddComponent<Ticker>();
    EXPECT_EQ(GetParam().left(*a, *b) == GetParam().right(*a, *b), GetParam().equal);
}

void OtherFreeTick() {}
// The static gives both sides of a row copies of one action. Building the lambda on each call
// would produce actions that differ, as in the row with two equal bodies.
const UpdateAction& SharedLambda() {
    static const UpdateAction action([] {});
    return action;
}

INSTANTIATE_TEST_SUITE_P(
    UpdateAction, UpdateActionIdentity,
    ::testing::Values(
        IdentityCase{"SameMethodSameTarget", [](Ticker& a, Ticker&) { return UpdateAction::Bind(&a, &Ticker::Tick); },
                     [](Ticker& a, Ticker&) { return UpdateAction::Bind(&a, &Ticker::Tick); }, true},
        IdentityCase{"SameMethodOtherTarget", [](Ticker& a, Ticker&) { return UpdateAction::Bind(&a, &Ticker::Tick); },
                     [](Ticker&, Ticker& b) { return UpdateAction::Bind(&b, &Ticker::Tick); }, false},
        IdentityCase{"SameFreeFunction", [](Ticker&, Ticker&) { return UpdateAction(&FreeTick); },
                     [](Ticker&, Ticker&) { return UpdateAction(FreeTick); }, true},
        IdentityCase{"OtherFreeFunction", [](Ticker&, Ticker&) { return UpdateAction(&FreeTick); },
                     [](Ticker&, Ticker&) { return UpdateAction(&OtherFreeTick); }, false},
        IdentityCase{"CopyOfALambda", [](Ticker&, Ticker&) { return SharedLambda(); },
                     [](Ticker&, Ticker&) { return SharedLambda(); }, true},
        IdentityCase{"TwoLambdasWithTheSameBody", [](Ticker&, Ticker&) { return UpdateAction([] {}); },
                     [](Ticker&, Ticker&) { return UpdateAction([] {}); }, false},
        IdentityCase{"BothEmpty", [](Ticker&, Ticker&) { return UpdateAction(); },
                     [](Ticker&, Ticker&) { return UpdateAction(std::function<void()>()); }, true},
        IdentityCase{"EmptyAndBound", [](Ticker&, Ticker&) { return UpdateAction(); },
                     [](Ticker& a, Ticker&) { return UpdateAction::Bind(&a, &Ticker::Tick); }, false}),
    [](const auto& row) { return row.param.name; });

} // namespace
