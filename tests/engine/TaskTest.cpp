/*
 * Runs coroutine tasks on an engine whose frames the tests step by hand, so waits, delays and
 * errors can be checked frame by frame. A coroutine runs inside the starting call until its first
 * wait, and Frame() or RunFor() then resumes it. Results come back through a CallLog, the task's
 * Result() or captured log lines. Coroutines here take references to test locals, so those locals
 * must outlive the task.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/AsyncOperation.h"
#include "engine/Await.h"
#include "engine/Task.h"
#include "engine/WaitList.h"
#include "tests/support/CallRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;

class Tasks : public RuntimeFixture {};

// The wait is taken by value and so lives in the coroutine frame, while the log is only
// referenced.
Task<int> AnswerAfter(WaitInstruction wait, CallLog& log) {
    log.Add("started");
    co_await std::move(wait);
    log.Add("resumed");
    co_return 42;
}

TEST_F(Tasks, StartRunningInsideTheCallUpToTheFirstWait) {
    CallLog log;
    Task<int> task = AnswerAfter(NextFrame(), log);
    EXPECT_THAT(log.Take(), ElementsAre("started"));
    EXPECT_FALSE(task.IsDone());
    Frame();
    EXPECT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result(), 42);
}

struct DelayCase {
    std::string name;
    double seconds;
    TimeKind clock;
    double timeScale;
    // Frames from creating the task to its completion. One frame fewer must leave it waiting.
    int frames;
};

class TaskDelays : public Tasks, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(TaskDelays, ResumeWhenTheirClockReachesTheDeadline) {
    Engine().GetTime().SetTimeScale(GetParam().timeScale);
    // This frame runs before the delay exists and is not part of the row's count.
    Frame();
    CallLog log;
    Task<int> task = AnswerAfter(Delay(GetParam().seconds, GetParam().clock), log);
    Frame(GetParam().frames - 1);
    EXPECT_FALSE(task.IsDone()) << "resumed too early";
    Frame();
    EXPECT_TRUE(task.IsDone());
}

constexpr int kFps = RuntimeFixture::kFramesPerSecond;
// Two game seconds at double speed pass in one second of frames, so kFps is enough. Unscaled and
// Real ignore the scale, and Real finishes even at scale 0. A zero delay still waits for one
// frame.
INSTANTIATE_TEST_SUITE_P(Task, TaskDelays,
                         ::testing::Values(DelayCase{"Game", 2, TimeKind::Game, 1, 2 * kFps},
                                           DelayCase{"GameAtDoubleSpeed", 2, TimeKind::Game, 2, kFps},
                                           DelayCase{"Unscaled", 2, TimeKind::Unscaled, 2, 2 * kFps},
                                           DelayCase{"Real", 2, TimeKind::Real, 0, 2 * kFps},
                                           DelayCase{"Zero", 0, TimeKind::Game, 1, 1}),
                         [](const auto& row) { return row.param.name; });

TEST_F(Tasks, SixtySimulatedSecondsPassInOneTest) {
    Frame();
    CallLog log;
    Task<int> task = AnswerAfter(Delay(60, TimeKind::Real), log);
    Engine().RunFor(60.0);
    Frame();
    EXPECT_TRUE(task.IsDone());
    // One frame before the delay, 60 * kFps from RunFor and one after it.
    EXPECT_EQ(Engine().GetTime().FrameCount(), 2 + 60 * kFps);
}

Task<std::string> Inner(bool fail) {
    co_await NextFrame();
    if (fail) {
        throw std::runtime_error("inner failed");
    }
    co_return "inner value";
}

// An exception thrown in Inner comes out of the co_await expression, so an ordinary try block
// catches it.
Task<std::string> Outer(bool fail) {
    try {
        co_return "got " + co_await Inner(fail);
    } catch (const std::exception& e) {
        co_return std::string("caught ") + e.what();
    }
}

// A single frame finishes both levels: Inner resumes, and Outer continues with its value or error
// in that same frame.
TEST_F(Tasks, AwaitingATaskGivesItsValueOrItsError) {
    Task<std::string> ok = Outer(false);
    Task<std::string> failing = Outer(true);
    Frame();
    EXPECT_EQ(ok.Result(), "got inner value");
    EXPECT_EQ(failing.Result(), "caught inner failed");
}

Task<> WaitUntilFlag(const bool& flag, CallLog& log) {
    // The predicate keeps a reference to the caller's flag, so a later change to it is seen.
    std::function<bool()> seen = [&flag] { return flag; };
    co_await WaitUntil(std::move(seen));
    log.Add("flag seen");
}

TEST_F(Tasks, WaitUntilResumesInTheFirstFrameThePredicateHolds) {
    CallLog log;
    bool flag = false;
    Task<> task = WaitUntilFlag(flag, log);
    Frame(5);
    EXPECT_TRUE(log.Entries().empty());
    flag = true;
    Frame();
    EXPECT_THAT(log.Entries(), ElementsAre("flag seen"));
}

Task<> ThrowingPredicate(CallLog& log) {
    try {
        std::function<bool()> broken = []() -> bool { throw std::runtime_error("predicate broke"); };
        co_await WaitUntil(std::move(broken));
    } catch (const std::exception& e) {
        log.Add(e.what());
    }
}

// The predicate runs during the frame, yet its exception is rethrown at the co_await instead of
// leaving Frame().
TEST_F(Tasks, ErrorOfAPredicateSurfacesInsideTheTask) {
    CallLog log;
    Task<> task = ThrowingPredicate(log);
    Frame();
    EXPECT_THAT(log.Entries(), ElementsAre("predicate broke"));
}

Task<> FailsLater() {
    co_await NextFrame();
    throw std::runtime_error("detached failure");
}

TEST_F(Tasks, ErrorOfADetachedTaskReachesTheUnobservedHandlerAndTheFrameLoopGoesOn) {
    LogCapture capture;
    FailsLater().Named("start logic").Forget();
    FailsLater().Forget();
    Frame();
    // The report is the error message, a line break and the task's name. Without Named() the name
    // is "task".
    EXPECT_THAT(capture.Lines(LogLevel::Exception),
                ElementsAre("detached failure\nstart logic", "detached failure\ntask"));
    Frame();
}

TEST_F(Tasks, AnObservedErrorIsNotReportedAgain) {
    LogCapture capture;
    {
        // The inner scope destroys the task before the log is checked, so a report made on
        // destruction would be caught too. Calling Result() is what counts as observing the error.
        Task<> task = FailsLater();
        Frame();
        EXPECT_THROW(task.Result(), std::runtime_error);
    }
    EXPECT_TRUE(capture.Lines(LogLevel::Exception).empty());
}

Task<int> AwaitOperation(AsyncOperation<int> operation, CallLog& log) {
    const int value = co_await operation;
    log.Add("value " + std::to_string(value));
    co_return value;
}

// One completion resumes both tasks awaiting the same source, hence two entries of "value 7".
TEST_F(Tasks, WorkerCompletionsResumeOnTheMainThreadInsideTheFrame) {
    CallLog log;
    CompletionSource<int> source;
    Task<int> first = AwaitOperation(source.Operation(), log);
    Task<int> second = AwaitOperation(source.Operation(), log);
    const auto mainThread = std::this_thread::get_id();
    // A default-constructed id matches no running thread, so the comparison below also fails if
    // the callback did not run.
    std::thread::id resumedOn;
    source.Operation().OnCompleted([&resumedOn](const int&) { resumedOn = std::this_thread::get_id(); });

    // The worker only posts. The source is completed when the frame runs the queue, and joining
    // first lets the log be read without a race.
    std::thread worker([&] { Engine().Queue().Post([source] { source.Complete(7); }); });
    worker.join();
    EXPECT_TRUE(log.Entries().empty()) << "nothing resumes outside the frame loop";
    Frame();
    EXPECT_THAT(log.Entries(), ElementsAre("value 7", "value 7"));
    EXPECT_EQ(resumedOn, mainThread);
    EXPECT_EQ(first.Result(), 7);
}

TEST_F(Tasks, ShutdownDestroysWaitingTasksWithoutResumingThem) {
    CallLog log;
    auto guard = std::make_shared<int>(1);
    std::weak_ptr<int> alive = guard;
    CompletionSource<int> source;
    // The lambda object dies at the end of this statement while its coroutine lives on, so state
    // goes in as parameters, which are stored in the coroutine frame, and not as captures. The
    // frame then owns the only strong reference, and the weak pointer shows when the frame is
    // destroyed.
    [](std::shared_ptr<int> held, AsyncOperation<int> operation, CallLog& calls) -> Task<> {
        co_await Delay(100);
        co_await operation;
        calls.Add("never");
        (void)held;
    }(std::move(guard), source.Operation(), log).Forget();
    EXPECT_FALSE(alive.expired()) << "the waiting frame keeps its locals";
    ShutDown();
    EXPECT_TRUE(alive.expired()) << "the frame was destroyed at shutdown";
    EXPECT_TRUE(log.Entries().empty());
}

// Leaving the scope destroys the source without completing it. The operation held by the coroutine
// does not keep the wait going, and its frame is freed without another Frame() call.
TEST_F(Tasks, AbandonedOperationDestroysTheTasksAwaitingIt) {
    auto guard = std::make_shared<int>(1);
    std::weak_ptr<int> alive = guard;
    {
        CompletionSource<int> source;
        [](std::shared_ptr<int> held, AsyncOperation<int> operation) -> Task<> {
            co_await operation;
            (void)held;
        }(std::move(guard), source.Operation()).Forget();
        EXPECT_FALSE(alive.expired());
    }
    EXPECT_TRUE(alive.expired());
}

TEST_F(Tasks, TenThousandWaitingTasksResumeInOneFrame) {
    int resumed = 0;
    for (int i = 0; i < 10000; ++i) {
        [](int& count) -> Task<> {
            co_await NextFrame();
            ++count;
        }(resumed).Forget();
    }
    // A waiting task takes one entry in the wait list, and resuming it must remove that entry.
    EXPECT_EQ(Engine().Waits().Count(), 10000U);
    Frame();
    EXPECT_EQ(resumed, 10000);
    EXPECT_EQ(Engine().Waits().Count(), 0U);
}

} // namespace
} // namespace engine::test
