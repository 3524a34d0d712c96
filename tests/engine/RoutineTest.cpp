/*
 * Steps coroutines through a runtime one frame at a time and checks when their bodies advance,
 * when they end and what stays in the scheduler. A routine body writes to a CallLog as it runs;
 * the test starts it on a Host, moves the engine on with Frame() and compares the log. Take()
 * empties the log as it returns it, so a later comparison sees just what was added since. The last
 * test leaves the runtime out and drives a Routine by hand.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/Routine.h"
#include "engine/RoutineScheduler.h"
#include "tests/support/CallRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;

class Host : public Component {};

class Routines : public RuntimeFixture {
protected:
    Host* MakeHost() { return GameObject::Create("host")->AddComponent<Host>(); }
};

// Takes the waits by value, so the coroutine keeps its own copy after the caller's braced list is
// gone; the log is a reference and must outlive the routine. With n waits the body needs n + 1
// advances: for one wait the first advance logs "step0" and the second logs "end".
Routine Steps(CallLog& log, std::vector<WaitInstruction> waits) {
    for (std::size_t i = 0; i < waits.size(); ++i) {
        log.Add("step" + std::to_string(i));
        co_yield waits[i];
    }
    log.Add("end");
}

TEST_F(Routines, FirstAdvanceHappensInsideStart) {
    CallLog log;
    MakeHost()->StartCoroutine(Steps(log, {NextFrame()}));
    EXPECT_THAT(log.Take(), ElementsAre("step0"));
    Frame();
    EXPECT_THAT(log.Take(), ElementsAre("end"));
}

struct ClockCase {
    // Becomes the last part of the test's name, so it has to be unique among the rows and made of
    // letters, digits and underscores.
    std::string name;
    WaitInstruction wait;
    double timeScale;
    /// Frames after which the routine must have moved on, and not before.
    int frames;
};

class RoutineClocks : public Routines, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(RoutineClocks, WaitLastsUntilItsClockReachesTheDeadline) {
    Engine().GetTime().SetTimeScale(GetParam().timeScale);
    Frame(); // times start moving from the first frame on
    CallLog log;
    MakeHost()->StartCoroutine(Steps(log, {GetParam().wait}));
    // Drops the "step0" written during the start, so that an empty log below means the wait is
    // still holding.
    log.Take();
    // Stops one frame short of the expected number. For a row with frames = 1 this asks for zero
    // frames, and the single Frame() below has to end the wait.
    Frame(GetParam().frames - 1);
    EXPECT_TRUE(log.Entries().empty()) << "moved on too early";
    Frame();
    EXPECT_THAT(log.Take(), ElementsAre("end"));
}

// A scaled wait takes its seconds divided by the time scale: one game second at scale 0.5 needs
// two real seconds, hence twice kFramesPerSecond. The realtime and unscaled rows use a scale below
// 1 too but keep the plain frame count, which shows the scale is left out. A wait of zero seconds
// is due at once and still costs one frame.
INSTANTIATE_TEST_SUITE_P(
    Routine, RoutineClocks,
    ::testing::Values(ClockCase{"NextFrame", NextFrame(), 1.0, 1},
                      ClockCase{"GameSecond", WaitForSeconds(1.0), 1.0, RuntimeFixture::kFramesPerSecond},
                      ClockCase{"GameSecondAtHalfSpeed", WaitForSeconds(1.0), 0.5, 2 * RuntimeFixture::kFramesPerSecond},
                      ClockCase{"RealSecondIgnoresTimeScale", WaitForSecondsRealtime(1.0), 0.5, RuntimeFixture::kFramesPerSecond},
                      ClockCase{"UnscaledSecondIgnoresTimeScale", WaitForSecondsUnscaled(1.0), 0.25, RuntimeFixture::kFramesPerSecond},
                      ClockCase{"ZeroSecondsStillWaitsAFrame", WaitForSeconds(0), 1.0, 1}),
    [](const auto& row) { return row.param.name; });

TEST_F(Routines, WaitUntilChecksFromTheNextFrameOn) {
    CallLog log;
    // The condition holds from the beginning, so the single thing that can delay the routine is
    // the moment of the first check.
    bool ready = true;
    int checks = 0;
    MakeHost()->StartCoroutine(Steps(log, {WaitUntil([&] {
                                          ++checks;
                                          return ready;
                                      })}));
    // Starting the routine reaches the yield but does not evaluate the condition; the first
    // evaluation comes with the next frame.
    EXPECT_EQ(checks, 0);
    log.Take();
    Frame();
    EXPECT_EQ(checks, 1);
    EXPECT_THAT(log.Take(), ElementsAre("end"));
}

TEST_F(Routines, GameTimeWaitStandsStillWhileTimeIsFrozen) {
    Frame();
    CallLog log;
    MakeHost()->StartCoroutine(Steps(log, {WaitForSeconds(0.5)}));
    log.Take();
    Engine().GetTime().SetTimeScale(0);
    // At scale 0 game time gains nothing, however many frames pass, so the half second is still
    // wholly ahead when the scale returns to 1. From there it takes kFramesPerSecond / 2 frames,
    // checked one frame before and exactly at the deadline.
    Frame(600);
    EXPECT_TRUE(log.Entries().empty());
    Engine().GetTime().SetTimeScale(1);
    Frame(kFramesPerSecond / 2 - 1);
    EXPECT_TRUE(log.Entries().empty());
    Frame();
    EXPECT_THAT(log.Take(), ElementsAre("end"));
}

Routine Inner(CallLog& log) {
    log.Add("inner0");
    co_yield nullptr;
    log.Add("inner1");
}

Routine Outer(CallLog& log) {
    log.Add("outer0");
    // Yields another routine instead of a wait, so this body stays suspended until Inner has
    // finished. Inner's first part runs during the start, and its end and "outer1" fall in the
    // same frame.
    co_yield Inner(log);
    log.Add("outer1");
}

TEST_F(Routines, YieldedRoutineRunsToItsEndFirst) {
    CallLog log;
    MakeHost()->StartCoroutine(Outer(log));
    EXPECT_THAT(log.Take(), ElementsAre("outer0", "inner0"));
    Frame();
    EXPECT_THAT(log.Take(), ElementsAre("inner1", "outer1"));
}

TEST_F(Routines, StopByHandleAndStopAll) {
    CallLog log;
    Host* host = MakeHost();
    const RoutineHandle first = host->StartCoroutine(Steps(log, {NextFrame(), NextFrame()}));
    // Runs the same steps on the same log. After the first routine is stopped, a single "step1"
    // shows that its neighbour on the same host goes on.
    host->StartCoroutine(Steps(log, {NextFrame(), NextFrame()}));
    EXPECT_TRUE(Engine().Routines().IsRunning(first));
    host->StopCoroutine(first);
    EXPECT_FALSE(Engine().Routines().IsRunning(first));
    log.Take();
    Frame();
    EXPECT_THAT(log.Take(), ElementsAre("step1"));
    host->StopAllCoroutines();
    Frame(3);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(Engine().Routines().Count(), 0U);
}

// Takes the handle by reference because it does not exist yet when the coroutine is created. The
// body reads it after the first yield, by which time the caller has assigned it.
Routine StopsItself(Component& owner, RoutineHandle& self, CallLog& log) {
    log.Add("before");
    co_yield nullptr;
    // Stopping does not cut the running step short: the body goes on to its next co_yield, and it
    // is not resumed after that.
    owner.StopCoroutine(self);
    log.Add("still in the same step");
    co_yield nullptr;
    log.Add("never");
}

TEST_F(Routines, RoutineMayStopItself) {
    CallLog log;
    Host* host = MakeHost();
    RoutineHandle handle;
    // StartCoroutine runs the body up to its first yield before it returns, so the handle is still
    // empty during that part.
    handle = host->StartCoroutine(StopsItself(*host, handle, log));
    Frame(3);
    EXPECT_THAT(log.Take(), ElementsAre("before", "still in the same step"));
}

struct OwnerCase {
    std::string name;
    std::function<void(GameObject&)> endOwner;
    /// A deferred destruction leaves the owner alive for the rest of the frame, so one step runs.
    std::vector<std::string> expected;
};

class RoutineOwners : public Routines, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(RoutineOwners, RoutineStopsWithItsOwner) {
    CallLog log;
    Host* host = MakeHost();
    host->StartCoroutine(Steps(log, {NextFrame(), NextFrame(), NextFrame()}));
    log.Take();
    GetParam().endOwner(*host->GetGameObject());
    // Three frames would be enough to log "step1", "step2" and "end", so with four the missing
    // entries come from the stop and not from a lack of frames.
    Frame(4);
    EXPECT_EQ(log.Entries(), GetParam().expected);
    EXPECT_EQ(Engine().Routines().Count(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Routine, RoutineOwners,
                         ::testing::Values(OwnerCase{"Destroyed", [](GameObject& o) { Destroy(&o); }, {"step1"}},
                                           OwnerCase{"DestroyedAtOnce", [](GameObject& o) { DestroyImmediate(&o); }, {}},
                                           OwnerCase{"Deactivated", [](GameObject& o) { o.SetActive(false); }, {}}),
                         [](const auto& row) { return row.param.name; });

TEST_F(Routines, StartOnAnInactiveObjectIsRefused) {
    LogCapture capture;
    CallLog log;
    Host* host = MakeHost();
    host->GetGameObject()->SetActive(false);
    // The refused start gives a handle that tests false, leaves the body unrun, so not even
    // "step0" is logged, and reports one error.
    EXPECT_FALSE(host->StartCoroutine(Steps(log, {NextFrame()})));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(capture.Lines(LogLevel::Error).size(), 1U);
}

Routine Throws(CallLog& log) {
    log.Add("running");
    co_yield nullptr;
    throw std::runtime_error("routine broke");
}

TEST_F(Routines, ErrorEndsTheRoutineAndIsReported) {
    LogCapture capture;
    CallLog log;
    MakeHost()->StartCoroutine(Throws(log));
    // The throw happens in the first of these frames. The second shows that the broken routine is
    // not advanced again, as exactly one exception line is expected.
    Frame(2);
    EXPECT_THAT(capture.Lines(LogLevel::Exception), ElementsAre("routine broke\nroutine"));
    EXPECT_EQ(Engine().Routines().Count(), 0U);
}

// Uses no fixture: a Routine needs no scheduler to run. MoveNext() runs the body to its next yield
// and returns true, with the yielded wait in Current(); the third call here runs past the last
// yield, logs "end" and returns false.
TEST(Routine, IsAStepObjectThatCanBeDrivenByHand) {
    CallLog log;
    Routine routine = Steps(log, {WaitForSeconds(2), NextFrame()});
    EXPECT_TRUE(log.Entries().empty()) << "the body waits for the first advance";
    EXPECT_TRUE(routine.MoveNext());
    EXPECT_EQ(routine.Current().GetKind(), WaitInstruction::Kind::Seconds);
    EXPECT_DOUBLE_EQ(routine.Current().Seconds(), 2.0);
    EXPECT_TRUE(routine.MoveNext());
    EXPECT_EQ(routine.Current().GetKind(), WaitInstruction::Kind::NextFrame);
    EXPECT_FALSE(routine.MoveNext());
    EXPECT_TRUE(routine.IsDone());
    EXPECT_THAT(log.Entries(), ElementsAre("step0", "step1", "end"));
}

} // namespace
} // namespace engine::test
