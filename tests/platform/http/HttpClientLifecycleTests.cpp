/*
 * Checks when and where a request completes: on the main thread, in a later frame, at once on
 * cancel, or while the client is being destroyed. Handlers on the server's threads are parked at
 * the gate of the loopback server, which fixes the moment a request is in flight; the test then
 * cancels, releases or destroys, and runs frames to let results through. Outcomes are recorded by
 * small coroutines or callbacks that write to locals of the test, so those locals must outlive the
 * operations.
 */
#include "engine/Task.h"
#include "platform/http/HttpClient.h"
#include "tests/platform/http/HttpClientFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

namespace http = platform::http;
using HttpClient = http::test::HttpClientFixture;

// What a coroutine saw when it resumed; the response stays empty and the flag false if it never
// did.
struct Awaited {
    std::optional<http::Response> response;
    std::thread::id thread;
    bool resumed = false;
};

// The operation is a by-value parameter and so lives in the coroutine frame, while the record is
// only referenced and must outlive the coroutine. The thread id is read after the await, so it
// names the thread that resumed it.
engine::Task<> AwaitResponse(engine::AsyncOperation<http::Response> operation, Awaited& out) {
    http::Response response = co_await operation;
    out.response = std::move(response);
    out.thread = std::this_thread::get_id();
    out.resumed = true;
}

// The handler stays inside until it gets a permit, the gate opens or the hold limit passes. It
// refers to the server, which must outlive the route.
void ServeHeld(http::test::LoopbackServer& server) {
    server.Routes().Get("/held", [&server](const httplib::Request&, httplib::Response& response) {
        server.HoldAtGate();
        response.set_content("released", "text/plain");
    });
}

TEST_F(HttpClient, CompletionRunsOnMainThreadInALaterFrame) {
    Server().Routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("hi", "text/plain");
    });
    http::HttpClient client;
    Awaited awaited;
    std::optional<std::thread::id> callbackThread;

    const auto operation = client.Send(Get(Server().Url("/hello")));
    AwaitResponse(operation, awaited).Forget();
    operation.OnCompleted([&](const http::Response&) { callbackThread = std::this_thread::get_id(); });
    // No frame has run yet, so the operation must still be open even if the answer is already
    // back.
    EXPECT_FALSE(operation.IsDone());

    ASSERT_TRUE(Finish(operation));
    ASSERT_TRUE(awaited.resumed);
    EXPECT_EQ(awaited.response->Text(), "hi");
    EXPECT_EQ(awaited.thread, MainThread());
    EXPECT_EQ(callbackThread, MainThread());
    EXPECT_EQ(client.PendingCount(), 0U);
}

TEST_F(HttpClient, ConcurrencyLimitHoldsBackExtraRequests) {
    constexpr int kLimit = 2;
    constexpr int kRequests = 5;
    ServeHeld(Server());
    http::HttpClient client(http::HttpClientOptions{kLimit});
    std::vector<engine::AsyncOperation<http::Response>> operations;
    for (int index = 0; index < kRequests; ++index) {
        operations.push_back(client.Send(Get(Server().Url("/held"))));
    }

    // One handler is let go each time the limit is reached, so a client that starts more than the limit
    // shows up as more handlers inside at once.
    int released = 0;
    const bool allDone = RunUntil([&] {
        // With limit 2 and 5 requests the bound is 2 while 0 to 3 are released, then 1 for the
        // last one, as a second handler would never come. After that it is 0 or less, and the
        // extra permits find nobody waiting.
        if (Server().Blocked() >= std::min(kLimit, kRequests - released)) {
            Server().Release(1);
            ++released;
        }
        return std::all_of(operations.begin(), operations.end(), [](const auto& op) { return op.IsDone(); });
    });

    ASSERT_TRUE(allDone);
    // Equality checks both sides: 3 would break the limit, and 1 would mean the requests never ran
    // side by side.
    EXPECT_EQ(Server().MaxInside(), kLimit);
    EXPECT_EQ(Server().Arrived(), kRequests);
    for (const auto& operation : operations) {
        EXPECT_EQ(operation.Result().Text(), "released");
    }
}

TEST_F(HttpClient, ShutdownWithRequestsInFlightCancelsThemOnMainThread) {
    ServeHeld(Server());
    auto client = std::make_unique<http::HttpClient>();
    Awaited first;
    Awaited second;
    AwaitResponse(client->Send(Get(Server().Url("/held"))), first).Forget();
    AwaitResponse(client->Send(Get(Server().Url("/held"))), second).Forget();
    client->SendAndForget(Get(Server().Url("/held")));
    // All three handlers must be inside before the client goes, or a request might be cancelled
    // before it was ever sent.
    ASSERT_TRUE(Server().WaitUntilBlocked(3));

    // No frame runs between this and the checks, so the destructor itself has to complete both
    // awaited operations.
    client.reset();

    ASSERT_TRUE(first.resumed);
    ASSERT_TRUE(second.resumed);
    EXPECT_TRUE(first.response->IsCancelled());
    EXPECT_TRUE(second.response->IsCancelled());
    EXPECT_EQ(first.thread, MainThread());
    // The handlers are let go only now, and the frames give a late result the chance to show up
    // after the client is gone.
    Server().OpenGate();
    Frame(5);
}

TEST_F(HttpClient, ShutdownDeliversAnAnswerThatAlreadyArrived) {
    Server().Routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("arrived", "text/plain");
    });
    auto client = std::make_unique<http::HttpClient>();
    Awaited awaited;
    AwaitResponse(client->Send(Get(Server().Url("/hello"))), awaited).Forget();
    // The answer is handed to the main-thread queue; no frame runs before the client goes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waiting without running frames leaves the answer in the queue; the deadline keeps a lost
    // answer from hanging the test.
    while (Engine().Queue().Pending() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_GT(Engine().Queue().Pending(), 0U);

    // The queued answer must win over cancellation here, so the coroutine resumes with the real
    // text.
    client.reset();

    ASSERT_TRUE(awaited.resumed);
    EXPECT_EQ(awaited.response->Text(), "arrived");
    Frame(2);
}

TEST_F(HttpClient, TaskAwaitingWhenRuntimeIsGoneIsDestroyedNotResumed) {
    ServeHeld(Server());
    auto client = std::make_unique<http::HttpClient>();
    Awaited awaited;
    auto marker = std::make_shared<int>(0);
    std::weak_ptr<int> watch = marker;
    // The lambda captures nothing, because captures would die with the temporary closure while the
    // coroutine is suspended. Parameters are moved into the coroutine frame instead, so that frame
    // becomes the sole owner of the marker.
    [](engine::AsyncOperation<http::Response> operation, Awaited& out, std::shared_ptr<int> keep) -> engine::Task<> {
        out.response = co_await operation;
        out.resumed = true;
        *keep = 1;
    }(client->Send(Get(Server().Url("/held"))), awaited, std::move(marker))
                                                                                                         .Forget();
    ASSERT_TRUE(Server().WaitUntilBlocked(1));

    // Against the documented order, but it must not resume anything into a dead engine.
    ShutDown();
    client.reset();

    EXPECT_FALSE(awaited.resumed);
    // The marker can only expire when the coroutine frame is destroyed, which tells a destroyed
    // task from one left suspended and leaked.
    EXPECT_TRUE(watch.expired());
}

TEST_F(HttpClient, CancelCompletesAtOnceAndOnlyOnce) {
    ServeHeld(Server());
    http::HttpClient client;
    int completions = 0;
    const http::SentRequest sent = client.Start(Get(Server().Url("/held")));
    sent.operation.OnCompleted([&](const http::Response&) { ++completions; });
    ASSERT_TRUE(Server().WaitUntilBlocked(1));

    // The operation must be done when this returns, as no frame runs before the next checks.
    EXPECT_TRUE(client.Cancel(sent.id));

    ASSERT_TRUE(sent.operation.IsDone());
    EXPECT_TRUE(sent.operation.Result().IsCancelled());
    EXPECT_EQ(client.PendingCount(), 0U);
    // The id is no longer pending, so a second cancel reports that it did nothing.
    EXPECT_FALSE(client.Cancel(sent.id));
    Server().OpenGate();
    // The released handler can still answer; these frames would let a second completion through,
    // and the count must stay at 1.
    Frame(10);
    EXPECT_EQ(completions, 1);
}

TEST_F(HttpClient, CancelledQueuedRequestNeverReachesServer) {
    ServeHeld(Server());
    // With a limit of 1 the first request takes the only slot, so the second is still queued when
    // it is cancelled.
    http::HttpClient client(http::HttpClientOptions{1});
    const auto first = client.Send(Get(Server().Url("/held")));
    const http::SentRequest queued = client.Start(Get(Server().Url("/held")));
    ASSERT_TRUE(Server().WaitUntilBlocked(1));

    ASSERT_TRUE(client.Cancel(queued.id));
    Server().OpenGate();

    ASSERT_TRUE(Finish(first));
    Frame(10);
    // The first request has finished and freed the slot, so a queued request that was still alive
    // would have raised this to 2.
    EXPECT_EQ(Server().Arrived(), 1);
    EXPECT_TRUE(queued.operation.Result().IsCancelled());
}

TEST_F(HttpClient, SendAndForgetReachesServerAndLeavesNothingPending) {
    // Holding the handler keeps the request unfinished while the pending count is read.
    Server().Routes().Post("/api/LogWrenn",
                           [&](const httplib::Request&, httplib::Response&) { Server().HoldAtGate(); });
    http::HttpClient client;
    http::Request request;
    request.method = http::Method::Post;
    request.url = Server().Url("/api/LogWrenn");
    request.body = "{}";

    client.SendAndForget(request);

    ASSERT_TRUE(Server().WaitUntilBlocked(1));
    EXPECT_EQ(client.PendingCount(), 1U);
    Server().OpenGate();
    EXPECT_TRUE(RunUntil([&] { return client.PendingCount() == 0; }));
}

} // namespace
