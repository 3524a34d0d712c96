/*
 * Tests how `CoroutineMgr` runs a routine inside a wrapper that numbers it, watches the object it
 * is bound to and logs its start and end. Routines write into a `CallLog`, frames are advanced by
 * hand, and the log is compared after each stretch. Starting a routine only advances the wrapper;
 * the routine's own body begins in the following frame, and most frame counts below rest on that.
 * The id counter is static, so the fixture resets it around each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/CoroutineMgr.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/Log.h"
#include "engine/Routine.h"
#include "engine/RoutineScheduler.h"
#include "engine/Runtime.h"
#include "tests/support/CallRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

namespace {

using engine::test::CallLog;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// Takes the log by value because the arguments live on in the coroutine while it is suspended;
// copies write to the same record. `count` steps need `count` + 1 frames, the last one for "end".
engine::Routine Steps(CallLog log, int count) {
    for (int i = 0; i < count; ++i) {
        log.Add("step" + std::to_string(i));
        co_yield nullptr;
    }
    log.Add("end");
}

// Ends only when it is stopped from outside, so each entry stands for one frame in which it ran.
engine::Routine Forever(CallLog log, std::string name) {
    while (true) {
        log.Add(name);
        co_yield nullptr;
    }
}

class CoroutineMgrTest : public engine::test::RuntimeFixture {
protected:
    CoroutineMgrTest() {
        // Comes before the manager exists, so that ids start at 0 whatever ran earlier in the
        // process.
        CoroutineMgr::ResetClassState();
        _manager = engine::GameObject::Create("GameMgr")->AddComponent<CoroutineMgr>();
    }
    ~CoroutineMgrTest() override { CoroutineMgr::ResetClassState(); }

    CoroutineMgr& Manager() { return *_manager; }
    // Asks the engine's scheduler, not the manager's own lists, so the two can be checked against
    // each other.
    bool IsRunning(engine::RoutineHandle handle) { return Engine().Routines().IsRunning(handle); }

private:
    engine::Ref<CoroutineMgr> _manager;
};

TEST_F(CoroutineMgrTest, FirstAdvanceTakesTheIdAndTheBodyStartsAtTheNextFrame) {
    Manager().Log = true;
    CallLog log;
    const engine::RoutineHandle handle = Manager().Run(nullptr, Steps(log, 1));

    EXPECT_THAT(log.Entries(), IsEmpty());
    // The counter holds the next free id: the routine took 0 during `Run`.
    EXPECT_EQ(CoroutineMgr::ID, 1);
    EXPECT_THAT(Manager().RunningIds, ElementsAre(0));
    EXPECT_THAT(Manager().RoutineIdByHandle, ElementsAre(Pair(handle, 0)));

    Frame();
    EXPECT_THAT(log.Take(), ElementsAre("step0"));
    Frame();
    EXPECT_THAT(log.Take(), ElementsAre("end"));
    EXPECT_FALSE(IsRunning(handle));
    // The wrapper removes its id in the same frame in which the body ends.
    EXPECT_THAT(Manager().RunningIds, IsEmpty());
}

TEST_F(CoroutineMgrTest, WaitOfTheWrappedRoutineIsPassedThrough) {
    CallLog log;
    // The log is a parameter, not a capture: captures live in the lambda object, which is gone
    // after this statement, while the coroutine still runs.
    Manager().Run(nullptr, [](CallLog calls) -> engine::Routine {
        calls.Add("before");
        co_yield engine::WaitForSeconds(0.5);
        calls.Add("after");
    }(log));

    Frame(32); // game time 0 .. 31/64: the body ran its first step at frame 1 and waits
    EXPECT_THAT(log.Take(), ElementsAre("before"));
    Frame(); // game time 0.5
    EXPECT_THAT(log.Take(), ElementsAre("after"));
}

TEST_F(CoroutineMgrTest, NestedRoutineOfTheWrappedRoutineRunsFirst) {
    CallLog log;
    Manager().Run(nullptr, [](CallLog calls) -> engine::Routine {
        calls.Add("outer start");
        // The inner routine's first step runs in the frame that yields it, and the outer one goes
        // on in the frame in which the inner one ends. No frame is lost at either change.
        co_yield Steps(calls, 1);
        calls.Add("outer end");
    }(log));

    Frame();
    EXPECT_THAT(log.Take(), ElementsAre("outer start", "step0"));
    Frame();
    EXPECT_THAT(log.Take(), ElementsAre("end", "outer end"));
}

// Two ticks come before `Destroy` and a third in the next frame, because the object goes only at
// that frame's end. The wrapper notices in the fourth frame and stops before the body can tick
// again.
TEST_F(CoroutineMgrTest, StopsAtTheFirstAdvanceAfterTheBoundObjectIsDestroyed) {
    Manager().Log = true;
    engine::test::LogCapture capture;
    CallLog log;
    engine::GameObject* target = engine::GameObject::Create("Target");
    const engine::RoutineHandle handle = Manager().Run(target, Forever(log, "tick"));
    Frame(2);
    engine::Destroy(target); // at the end of the next frame, after its routine phase
    Frame(3);

    EXPECT_THAT(log.Entries(), ElementsAre("tick", "tick", "tick"));
    EXPECT_FALSE(IsRunning(handle));
    EXPECT_THAT(Manager().RunningIds, IsEmpty());
    EXPECT_THAT(capture.Lines(), ElementsAre("CoroutineMgr : 协程(0)启动，绑定物体(Target)",
                                             "CoroutineMgr : 协程(0)绑定物体(Target)被删除，停止运行"));
    // The start is logged at a lower level; only the stop is a warning.
    EXPECT_THAT(capture.Lines(engine::LogLevel::Warning),
                ElementsAre("CoroutineMgr : 协程(0)绑定物体(Target)被删除，停止运行"));
}

TEST_F(CoroutineMgrTest, BoundToAComponentStopsWhenTheComponentGoes) {
    CallLog log;
    // Serves only as a component to bind to; the fixture's manager runs the routine. Its object
    // stays alive, so the stop must come from the component alone.
    auto* holder = engine::GameObject::Create("Holder")->AddComponent<CoroutineMgr>();
    const engine::RoutineHandle handle = Manager().Run(holder, Forever(log, "tick"));
    Frame();
    // Takes effect at once, so there is no further tick, unlike with the delayed `Destroy` above.
    engine::DestroyImmediate(holder);
    Frame(2);
    EXPECT_THAT(log.Entries(), ElementsAre("tick"));
    EXPECT_FALSE(IsRunning(handle));
}

struct LogFlagCase {
    std::string name;
    bool log;
    std::vector<std::string> lines;
};

// Combines the fixture with a parameter, so each case gets a fresh manager and counter.
class CoroutineMgrLogFlag : public CoroutineMgrTest, public ::testing::WithParamInterface<LogFlagCase> {};

TEST_P(CoroutineMgrLogFlag, UnboundRoutineRunsToItsEndAndLogsOnlyWithTheFlag) {
    // Set before `Run`, because the start line is logged during that call.
    Manager().Log = GetParam().log;
    engine::test::LogCapture capture;
    CallLog log;
    Manager().Run(nullptr, Steps(log, 2));
    // Three frames would do for two steps and the end; the spare ones show that nothing more is
    // logged afterwards.
    Frame(5);

    EXPECT_THAT(log.Entries(), ElementsAre("step0", "step1", "end"));
    EXPECT_THAT(capture.Lines(), ElementsAreArray(GetParam().lines));
    EXPECT_THAT(Manager().RunningIds, IsEmpty());
}

// The routine runs the same in both cases and only the lines differ. The names become part of the
// test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(CoroutineMgr, CoroutineMgrLogFlag,
                         ::testing::Values(LogFlagCase{"LogOn",
                                                       true,
                                                       {"CoroutineMgr : 协程(0)启动，绑定物体(无绑定物体)",
                                                        "CoroutineMgr : 协程0正常结束"}},
                                           LogFlagCase{"LogOff", false, {}}),
                         [](const auto& row) { return row.param.name; });

// Ids are handed out with or without the flag, but entered in the lists only with it.
TEST_F(CoroutineMgrTest, WithoutLogNoIdsAreKeptButTheCounterStillGrows) {
    CallLog log;
    Manager().Run(nullptr, Forever(log, "a"));
    Manager().Run(nullptr, Forever(log, "b"));
    EXPECT_EQ(CoroutineMgr::ID, 2);
    EXPECT_THAT(Manager().RunningIds, IsEmpty());
    EXPECT_THAT(Manager().RoutineIdByHandle, IsEmpty());
}

TEST_F(CoroutineMgrTest, StopRemovesTheRunningIdAndKeepsTheHandleEntry) {
    Manager().Log = true;
    CallLog log;
    const engine::RoutineHandle first = Manager().Run(nullptr, Forever(log, "first"));
    const engine::RoutineHandle second = Manager().Run(nullptr, Forever(log, "second"));
    Frame();
    // Empties the record, so the check below sees only what ran after the stop.
    log.Take();

    Manager().Stop(first);
    Frame();

    EXPECT_THAT(log.Take(), ElementsAre("second"));
    EXPECT_FALSE(IsRunning(first));
    EXPECT_THAT(Manager().RunningIds, ElementsAre(1));
    // The stopped handle keeps its entry; only `RunningIds` tells which routines are alive.
    EXPECT_THAT(Manager().RoutineIdByHandle, UnorderedElementsAre(Pair(first, 0), Pair(second, 1)));
}

// The body yields in the first frame and throws in the second. The exception must not escape from
// `Frame`, and the id must be removed just as after a normal end.
TEST_F(CoroutineMgrTest, ErrorOfTheWrappedRoutineEndsItAndIsReported) {
    Manager().Log = true;
    engine::test::LogCapture capture;
    const engine::RoutineHandle handle = Manager().Run(nullptr, []() -> engine::Routine {
        co_yield nullptr;
        throw std::runtime_error("stage failed");
    }());
    Frame(3);

    EXPECT_FALSE(IsRunning(handle));
    EXPECT_THAT(Manager().RunningIds, IsEmpty());
    ASSERT_EQ(capture.Lines(engine::LogLevel::Exception).size(), 1U);
    EXPECT_THAT(capture.Lines(engine::LogLevel::Exception)[0], HasSubstr("stage failed"));
}

// The wrapper is not even advanced once: the handle is empty and, unlike in a run without the log
// flag, the counter stays at 0.
TEST_F(CoroutineMgrTest, RunOnAnInactiveManagerStartsNothing) {
    Manager().Log = true;
    Manager().GetGameObject()->SetActive(false);
    CallLog log;
    const engine::RoutineHandle handle = Manager().Run(nullptr, Steps(log, 1));
    EXPECT_FALSE(handle);
    EXPECT_EQ(CoroutineMgr::ID, 0);
    EXPECT_THAT(Manager().RunningIds, IsEmpty());
    EXPECT_THAT(Manager().RoutineIdByHandle, IsEmpty());
}

// Even a predicate that is already true is first asked in the next frame, so the caller can finish
// its own work before the action runs.
TEST_F(CoroutineMgrTest, WaitWithATruePredicateActsAtTheNextFrameNotInsideWait) {
    int checks = 0;
    int actions = 0;
    Manager().Wait([&checks] { ++checks; return true; }, [&actions] { ++actions; });
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(actions, 0);

    Frame();
    EXPECT_EQ(actions, 1);
    Frame(3);
    // After the first true answer the predicate is not asked again, and the action is not
    // repeated.
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(actions, 1);
}

TEST_F(CoroutineMgrTest, WaitActsInTheFirstFrameThePredicateHolds) {
    bool ready = false;
    std::vector<std::int64_t> actedAt;
    Manager().Wait([&ready] { return ready; },
                   [&] { actedAt.push_back(Engine().GetTime().FrameCount()); });
    Frame(3);
    ready = true;
    Frame(3);
    // Three frames pass with the predicate false; the fourth is the first to see it true, and the
    // later two add nothing.
    EXPECT_THAT(actedAt, ElementsAre(4));
}

TEST_F(CoroutineMgrTest, WaitWithoutActionEndsWhenThePredicateHolds) {
    // An empty function as the action is allowed and simply skipped; calling it would throw.
    const engine::RoutineHandle handle = Manager().Wait([] { return true; }, {});
    Frame();
    EXPECT_FALSE(IsRunning(handle));
}

TEST_F(CoroutineMgrTest, WaitWithoutPredicateIsRejected) {
    // Thrown by the call itself, not in a later frame where the caller could no longer catch it.
    EXPECT_THROW(Manager().Wait({}, [] {}), std::invalid_argument);
}

} // namespace
