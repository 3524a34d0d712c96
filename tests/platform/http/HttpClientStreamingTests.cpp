/*
 * Checks how a response body is passed on piece by piece: to a sink on the worker thread, and as
 * progress reports on the main thread. The server sends either a whole body or a deliberately cut
 * one, the sink stores what it gets under a mutex, and the test compares once the operation is
 * done. Progress callbacks need no lock, since they run in the same thread as the test's frames.
 */
#include "platform/http/HttpClient.h"
#include "tests/platform/http/HttpClientFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace http = platform::http;
using HttpClient = http::test::HttpClientFixture;

// Fills a body whose bytes show where they belong, so lost, repeated or swapped chunks make the
// comparison fail.
std::string Pattern(std::size_t size) {
    std::string content(size, '\0');
    for (std::size_t index = 0; index < size; ++index) {
        // The second term breaks the 256-byte period of the first: index 0 gives 0, but index 256
        // gives (1792 + 1) & 0xFF = 1. Without it, chunks shifted by 256 bytes would look the
        // same.
        content[index] = static_cast<char>((index * 7 + index / 251) & 0xFF);
    }
    return content;
}

/// Collects what a sink receives; the sink runs on the worker thread.
struct SinkRecord {
    // Guards the three fields below, which the worker thread writes and the test reads.
    std::mutex mutex;
    std::string bytes;
    std::set<std::thread::id> threads;
    int calls = 0;

    // The returned function keeps a pointer to this record, so the record must stay in place for
    // as long as the request may call it.
    http::ChunkSink Sink(bool accept = true) {
        return [this, accept](std::string_view chunk) {
            const std::lock_guard lock(mutex);
            bytes.append(chunk);
            threads.insert(std::this_thread::get_id());
            // Bytes and call are recorded before the verdict is returned, so a refused chunk
            // counts as well.
            ++calls;
            return accept;
        };
    }
};

// Large enough to arrive in several chunks.
constexpr std::size_t kBodySize = 3 * 1024 * 1024 + 17;

TEST_F(HttpClient, SinkReceivesBodyInOrderOnWorkerThread) {
    const std::string content = Pattern(kBodySize);
    Server().Routes().Get("/bundle", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(content, "application/octet-stream");
    });
    http::HttpClient client;
    SinkRecord record;
    http::Request request = Get(Server().Url("/bundle"));
    request.sink = record.Sink();

    const auto operation = client.Send(request);

    ASSERT_TRUE(Finish(operation));
    EXPECT_EQ(operation.Result().statusCode, 200);
    // With a sink the body is not also kept in the response.
    EXPECT_TRUE(operation.Result().body.empty());
    const std::lock_guard lock(record.mutex);
    // A plain comparison keeps a failure from printing two strings of 3 MB each.
    EXPECT_TRUE(record.bytes == content) << "sink received " << record.bytes.size() << " bytes";
    // A single call would mean the body was gathered first and handed over whole.
    EXPECT_GT(record.calls, 1);
    ASSERT_EQ(record.threads.size(), 1U);
    EXPECT_NE(*record.threads.begin(), MainThread());
}

TEST_F(HttpClient, SinkIsSkippedForErrorStatus) {
    Server().Routes().Get("/bundle", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("no such bundle", "text/plain");
    });
    http::HttpClient client;
    SinkRecord record;
    http::Request request = Get(Server().Url("/bundle"));
    request.sink = record.Sink();

    const auto operation = client.Send(request);

    ASSERT_TRUE(Finish(operation));
    EXPECT_EQ(operation.Result().statusCode, 404);
    // The error text ends up in the response although a sink is set, so a caller never stores an
    // error page as content.
    EXPECT_EQ(operation.Result().Text(), "no such bundle");
    const std::lock_guard lock(record.mutex);
    EXPECT_EQ(record.calls, 0);
}

TEST_F(HttpClient, SinkRefusingAChunkAbortsWithoutRetry) {
    Server().Routes().Get("/bundle", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(1000, 'z'), "application/octet-stream");
    });
    http::HttpClient client;
    SinkRecord record;
    http::Request request = Get(Server().Url("/bundle"));
    request.retryCount = 2;
    // The sink refuses its first chunk; retryCount 2 would allow three attempts, yet just one is
    // expected.
    request.sink = record.Sink(false);

    const auto operation = client.Send(request);

    ASSERT_TRUE(Finish(operation));
    EXPECT_TRUE(operation.Result().IsNoResponse());
    EXPECT_EQ(operation.Result().error, "aborted by the body sink");
    EXPECT_EQ(operation.Result().attempts, 1);
}

// Bytes already handed to a sink cannot be taken back, so a dropped download is left to the caller to
// resume with a range instead of being fetched again into the same sink.
TEST_F(HttpClient, SinkRequestIsNotRetriedAfterBytesArrived) {
    int hits = 0;
    std::mutex mutex;
    Server().Routes().Get("/bundle", [&](const httplib::Request&, httplib::Response& response) {
        {
            // Handlers run on server threads, so the counter needs a lock shared with the test's
            // read.
            const std::lock_guard lock(mutex);
            ++hits;
        }
        response.set_content_provider(1000, "application/octet-stream",
                                      [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          // Sends 300 of the 1000 announced bytes; returning false
                                          // then makes the server give up on the body and drop the
                                          // connection.
                                          sink.write(std::string(300, 'y').data(), 300);
                                          return false;
                                      });
    });
    http::HttpClient client;
    SinkRecord record;
    http::Request request = Get(Server().Url("/bundle"));
    request.retryCount = 2;
    request.sink = record.Sink();

    const auto operation = client.Send(request);

    ASSERT_TRUE(Finish(operation));
    EXPECT_TRUE(operation.Result().IsNoResponse());
    EXPECT_EQ(operation.Result().attempts, 1);
    const std::lock_guard lock(mutex);
    // The server's own count backs up the attempts reported by the client.
    EXPECT_EQ(hits, 1);
    const std::lock_guard recordLock(record.mutex);
    // Exactly 300 bytes: a second fetch into the same sink would have left 600.
    EXPECT_EQ(record.bytes, std::string(300, 'y'));
}

// One progress report, with the frame and thread it arrived in.
struct ProgressCall {
    std::int64_t frame;
    std::thread::id thread;
    std::int64_t received;
    std::int64_t total;
};

TEST_F(HttpClient, ProgressArrivesOnMainThreadAtMostOncePerFrameAndBeforeCompletion) {
    const std::string content = Pattern(kBodySize);
    Server().Routes().Get("/bundle", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(content, "application/octet-stream");
    });
    http::HttpClient client;
    std::vector<ProgressCall> calls;
    bool completed = false;
    bool progressAfterCompletion = false;
    http::Request request = Get(Server().Url("/bundle"));
    // The sink accepts and drops everything, as only the progress matters here.
    request.sink = [](std::string_view) { return true; };
    request.onProgress = [&](std::int64_t received, std::int64_t total) {
        // Once set the flag stays set, so one late report is enough to fail the test.
        progressAfterCompletion = progressAfterCompletion || completed;
        calls.push_back({Engine().GetTime().FrameCount(), std::this_thread::get_id(), received, total});
    };

    const auto operation = client.Send(request);
    operation.OnCompleted([&](const http::Response&) { completed = true; });

    ASSERT_TRUE(Finish(operation));
    // Extra frames after completion give a late report time to arrive.
    Frame(3);
    EXPECT_FALSE(progressAfterCompletion);
    ASSERT_FALSE(calls.empty());
    for (std::size_t index = 0; index < calls.size(); ++index) {
        EXPECT_EQ(calls[index].thread, MainThread());
        EXPECT_EQ(calls[index].total, static_cast<std::int64_t>(kBodySize));
        if (index > 0) {
            // Frame numbers must strictly rise, which rules out two reports in one frame; the byte
            // count may stay equal but never fall.
            EXPECT_GT(calls[index].frame, calls[index - 1].frame) << "two reports in one frame";
            EXPECT_GE(calls[index].received, calls[index - 1].received);
        }
    }
    // The last report has to reach the full 3145745 bytes, so a progress bar ends at its total.
    EXPECT_EQ(calls.back().received, static_cast<std::int64_t>(kBodySize));
}

} // namespace
