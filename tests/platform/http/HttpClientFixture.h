#pragma once

#include "engine/AsyncOperation.h"
#include "platform/http/HttpClient.h"
#include "tests/platform/http/LoopbackServer.h"
#include "tests/support/RuntimeFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace platform::http::test {

/// A runtime on a virtual clock plus a loopback server. Clients are made by the tests themselves, after
/// the server, so they go first and close their connections before the server stops.
class HttpClientFixture : public engine::test::RuntimeFixture {
public:
    LoopbackServer& Server() { return _server; }
    std::thread::id MainThread() const { return _mainThread; }

    /// Runs frames until the operation is done (bounded in real time).
    bool Finish(const engine::AsyncOperation<Response>& operation, double realSeconds = 10.0) {
        return RunUntil([&] { return operation.IsDone(); }, realSeconds);
    }

    static Request Get(std::string url) {
        Request request;
        request.url = std::move(url);
        return request;
    }

private:
    LoopbackServer _server;
    std::thread::id _mainThread = std::this_thread::get_id();
};

} // namespace platform::http::test
