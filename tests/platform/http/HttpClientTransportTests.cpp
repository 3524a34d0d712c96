/*
 * Checks what goes over the wire and how each outcome is reported: an answer with any status
 * counts as an answer, while a refused, dropped or timed-out connection gives no response and an
 * error text. Each test sets a route on the loopback server, sends one request and runs frames
 * until it is done. Handlers run on server threads, so what they record is kept in atomics or
 * behind a mutex. Attempt counts are the first try plus the retries used, and are compared with
 * the server's own hits where retrying matters.
 */
#include "platform/http/HttpClient.h"
#include "tests/platform/http/HttpClientFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

namespace {

namespace http = platform::http;
using HttpClient = http::test::HttpClientFixture;
using ::testing::HasSubstr;

TEST_F(HttpClient, GetReturnsStatusBodyAndHeaders) {
    Server().Routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("X-Served-By", "loopback");
        response.set_content("hello world", "text/plain");
    });
    http::HttpClient client;

    const auto operation = client.Send(Get(Server().Url("/hello")));

    ASSERT_TRUE(Finish(operation));
    const http::Response& response = operation.Result();
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_TRUE(response.IsSuccess());
    EXPECT_FALSE(response.IsNoResponse());
    EXPECT_EQ(response.Text(), "hello world");
    // "hello world" is 11 bytes, with no terminator counted.
    EXPECT_EQ(response.Bytes().size(), 11U);
    // The server sent the name with capitals, so this passes only if the lookup ignores case.
    EXPECT_EQ(response.FindHeader("x-served-by"), "loopback");
    // A missing header is told apart from one with an empty value.
    EXPECT_EQ(response.FindHeader("X-Missing"), std::nullopt);
    EXPECT_EQ(response.attempts, 1);
}

TEST_F(HttpClient, PostDeliversRawBodyAndHeadersExactly) {
    std::mutex mutex;
    httplib::Request received;
    Server().Routes().Post("/api/server/checkresource",
                           [&](const httplib::Request& request, httplib::Response& response) {
                               const std::lock_guard lock(mutex);
                               // The request is copied because the handler's reference is not
                               // valid after it returns.
                               received = request;
                               response.set_content("{}", "application/json");
                           });
    http::HttpClient client;
    http::Request request;
    request.method = http::Method::Post;
    request.url = Server().Url("/api/server/checkresource");
    // Not valid JSON nor UTF-8 on purpose: the client must pass any bytes through, NUL included.
    constexpr char kBody[] = "{\"url\":\"\xE6\x9C\x8D\",\"md5\":\"\0\x01\xFF\"}";
    // The length is given because the body holds a NUL, at which a plain C string would end; the 1
    // taken off is the literal's own terminator.
    request.body = std::string(kBody, sizeof(kBody) - 1);
    request.headers = {{"Content-Type", "text/plain;charset=UTF-8"}, {"X-Guid", "0f8fad5b-d9cb-469f"}};
    request.disableCaching = true;

    const auto operation = client.Send(request);

    ASSERT_TRUE(Finish(operation));
    EXPECT_EQ(operation.Result().statusCode, 200);
    const std::lock_guard lock(mutex);
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.body, request.body);
    EXPECT_EQ(received.get_header_value("Content-Type"), "text/plain;charset=UTF-8");
    EXPECT_EQ(received.get_header_value("X-Guid"), "0f8fad5b-d9cb-469f");
    EXPECT_EQ(received.get_header_value("Cache-Control"), "no-cache");
    EXPECT_EQ(received.get_header_value("Pragma"), "no-cache");
    // An Expect header would make the client wait for an interim answer before it sends the body.
    EXPECT_FALSE(received.has_header("Expect"));
}

TEST_F(HttpClient, PostWithoutContentTypeSendsNoFormEncoding) {
    std::mutex mutex;
    httplib::Request received;
    Server().Routes().Post("/api/LogWrenn", [&](const httplib::Request& request, httplib::Response&) {
        const std::lock_guard lock(mutex);
        received = request;
    });
    http::HttpClient client;
    http::Request request;
    request.method = http::Method::Post;
    request.url = Server().Url("/api/LogWrenn");
    // The body looks like form data on purpose, the case where a form content type might be added
    // by default.
    request.body = "a=1&b=2";

    const auto operation = client.Send(request);

    ASSERT_TRUE(Finish(operation));
    const std::lock_guard lock(mutex);
    EXPECT_EQ(received.body, "a=1&b=2");
    EXPECT_FALSE(received.has_header("Content-Type"));
    // The caching headers must be absent when the request did not ask for them.
    EXPECT_FALSE(received.has_header("Cache-Control"));
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. An empty body means the handler sets none.
struct StatusRow {
    const char* name;
    int status;
    std::string body;
};

// Value-parameterised tests need a fixture that also carries the parameter, hence a class beside
// the plain fixture.
class HttpClientStatus : public http::test::HttpClientFixture, public ::testing::WithParamInterface<StatusRow> {};

TEST_P(HttpClientStatus, NonSuccessStatusIsAnAnswerAndIsNotRetried) {
    std::atomic<int> hits{0};
    Server().Routes().Get("/status", [&](const httplib::Request&, httplib::Response& response) {
        ++hits;
        response.status = GetParam().status;
        // Setting empty content would still add a content type, and a 304 answer has no body.
        if (!GetParam().body.empty()) {
            response.set_content(GetParam().body, "text/plain");
        }
    });
    http::HttpClient client;
    http::Request request = Get(Server().Url("/status"));
    // Three retries are allowed so that the single hit below shows that none was used.
    request.retryCount = 3;

    const auto operation = client.Send(request);

    ASSERT_TRUE(Finish(operation));
    const http::Response& response = operation.Result();
    EXPECT_EQ(response.statusCode, GetParam().status);
    EXPECT_FALSE(response.IsSuccess());
    EXPECT_FALSE(response.IsNoResponse());
    EXPECT_EQ(response.Text(), GetParam().body);
    // The error text is for failed transport; a 404 or 500 leaves it empty.
    EXPECT_TRUE(response.error.empty());
    EXPECT_EQ(hits.load(), 1);
    EXPECT_EQ(response.attempts, 1);
}

// Covers a redirect-class, a client-error and a server-error status.
INSTANTIATE_TEST_SUITE_P(Statuses, HttpClientStatus,
                         ::testing::Values(StatusRow{"NotModified", 304, ""}, StatusRow{"NotFound", 404, "missing"},
                                           StatusRow{"ServerError", 500, "broken"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(HttpClient, RefusedConnectionIsNoResponseAfterEveryRetry) {
    http::HttpClient client;
    // The port was bound and closed again just before, so nothing listens on it and the connection
    // is refused.
    http::Request request = Get("http://127.0.0.1:" + std::to_string(http::test::LoopbackServer::ClosedPort()) + "/");
    request.retryCount = 2;

    const auto operation = client.Send(request);

    ASSERT_TRUE(Finish(operation));
    const http::Response& response = operation.Result();
    EXPECT_TRUE(response.IsNoResponse());
    EXPECT_EQ(response.statusCode, 0);
    EXPECT_FALSE(response.IsSuccess());
    EXPECT_FALSE(response.IsCancelled());
    EXPECT_THAT(response.error, HasSubstr("connect"));
    // One first try and 2 retries make 3 attempts.
    EXPECT_EQ(response.attempts, 3);
}

// One row for each retry setting; the name ends up in the test's name.
struct RetryRow {
    const char* name;
    int retryCount;
};

class HttpClientRetry : public http::test::HttpClientFixture, public ::testing::WithParamInterface<RetryRow> {};

// The server announces 1000 bytes, sends 100 and closes the connection.
TEST_P(HttpClientRetry, ConnectionDroppedMidBodyIsRetriedThenNoResponse) {
    std::atomic<int> hits{0};
    Server().Routes().Get("/drop", [&](const httplib::Request&, httplib::Response& response) {
        ++hits;
        response.set_content_provider(1000, "application/octet-stream",
                                      [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          // Stopping after 100 bytes leaves the announced length
                                          // unmet, so the client can tell that the body is cut.
                                          sink.write(std::string(100, 'x').data(), 100);
                                          return false;
                                      });
    });
    http::HttpClient client;
    http::Request request = Get(Server().Url("/drop"));
    request.retryCount = GetParam().retryCount;

    const auto operation = client.Send(request);

    ASSERT_TRUE(Finish(operation));
    const http::Response& response = operation.Result();
    EXPECT_TRUE(response.IsNoResponse());
    EXPECT_FALSE(response.error.empty());
    // The 100 bytes that did arrive must not be passed off as a body.
    EXPECT_TRUE(response.body.empty());
    // Retries come on top of the first try: retryCount 0 gives 1 attempt and 3 gives 4, and the
    // server must have seen as many.
    EXPECT_EQ(response.attempts, GetParam().retryCount + 1);
    EXPECT_EQ(hits.load(), GetParam().retryCount + 1);
}

// The row with 0 checks that a failure is reported at once when no retry is allowed.
INSTANTIATE_TEST_SUITE_P(Retries, HttpClientRetry,
                         ::testing::Values(RetryRow{"NoRetry", 0}, RetryRow{"OneRetry", 1},
                                           RetryRow{"ThreeRetries", 3}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(HttpClient, RetryThatGetsAnAnswerReturnsIt) {
    std::atomic<int> hits{0};
    Server().Routes().Get("/flaky", [&](const httplib::Request&, httplib::Response& response) {
        // Only the first hit is cut short, after 3 of 10 announced bytes; later hits get the full
        // answer.
        if (++hits == 1) {
            response.set_content_provider(10, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
                sink.write("par", 3);
                return false;
            });
            return;
        }
        response.set_content("whole body", "text/plain");
    });
    http::HttpClient client;
    http::Request request = Get(Server().Url("/flaky"));
    request.retryCount = 3;

    const auto operation = client.Send(request);

    ASSERT_TRUE(Finish(operation));
    EXPECT_EQ(operation.Result().statusCode, 200);
    // An exact match also shows that "par" from the failed attempt was thrown away and not put in
    // front.
    EXPECT_EQ(operation.Result().Text(), "whole body");
    // Three retries were allowed, but the client stops at the first answer.
    EXPECT_EQ(operation.Result().attempts, 2);
}

TEST_F(HttpClient, RequestTimeoutIsNoResponse) {
    Server().Routes().Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
        // Nothing opens the gate during the test, so the handler stays silent well beyond the 0.25
        // seconds allowed; the server's destructor lets it go.
        Server().HoldAtGate();
        response.set_content("late", "text/plain");
    });
    http::HttpClient client;
    http::Request request = Get(Server().Url("/slow"));
    request.timeoutSeconds = 0.25;

    const auto operation = client.Send(request);

    // Waiting for only half the hold limit makes sure that the client's own timeout ends the
    // request, not the gate giving up.
    ASSERT_TRUE(Finish(operation, http::test::LoopbackServer::kHoldLimitSeconds / 2));
    EXPECT_TRUE(operation.Result().IsNoResponse());
    EXPECT_THAT(operation.Result().error, HasSubstr("timed out"));
}

TEST_F(HttpClient, RangeRequestResumesFromOffset) {
    std::string content;
    for (int index = 0; index < 1000; ++index) {
        // The letters repeat every 26 bytes, so a wrong offset shows: byte 400 is 'k', since 400 %
        // 26 is 10.
        content.push_back(static_cast<char>('a' + index % 26));
    }
    std::mutex mutex;
    std::string rangeHeader;
    Server().Routes().Get("/bundle", [&](const httplib::Request& request, httplib::Response& response) {
        {
            const std::lock_guard lock(mutex);
            rangeHeader = request.get_header_value("Range");
        }
        // The handler offers the whole content; httplib cuts out the requested range and answers
        // 206.
        response.set_content(content, "application/octet-stream");
    });
    http::HttpClient client;
    http::Request request = Get(Server().Url("/bundle"));
    request.rangeStart = 400;

    const auto operation = client.Send(request);

    ASSERT_TRUE(Finish(operation));
    EXPECT_EQ(operation.Result().statusCode, 206);
    // The body must be the last 600 bytes only, without the 400 the caller already has.
    EXPECT_EQ(operation.Result().Text(), content.substr(400));
    const std::lock_guard lock(mutex);
    // The range has no end, which asks for everything from the offset on.
    EXPECT_EQ(rangeHeader, "bytes=400-");
}

TEST_F(HttpClient, UnsupportedSchemeIsNoResponseWithoutRetry) {
    http::HttpClient client;
    http::Request request = Get("file:///etc/hostname");
    // Trying again cannot make a scheme supported, so these retries must stay unused.
    request.retryCount = 3;

    const auto operation = client.Send(request);

    ASSERT_TRUE(Finish(operation));
    EXPECT_TRUE(operation.Result().IsNoResponse());
    EXPECT_EQ(operation.Result().attempts, 1);
}

} // namespace
