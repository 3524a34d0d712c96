#pragma once

#include "platform/http/Request.h"
#include "platform/http/Response.h"

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

/// Shared by the main thread and the worker for one request: cancelling takes the lock that every
/// sink call holds, so no sink call starts after `Cancel` returns. Internal to the client.
class TransferControl {
public:
    /// Any thread; waits for a sink call in progress.
    void Cancel();
    bool IsCancelled() const;
    /// Runs `call` under the lock unless cancelled; false when cancelled.
    bool RunUnlessCancelled(const std::function<void()>& call);

private:
    mutable std::mutex _mutex;
    bool _cancelled = false;
};

/// Bytes received so far in the current attempt, and the announced length (-1 unknown).
using TransferProgressHook = std::function<void(std::int64_t received, std::int64_t total)>;

/// One request on one libcurl easy handle, across its attempts. Worker thread only. Internal.
class CurlTransfer {
public:
    CurlTransfer(RequestId id, Request request, std::shared_ptr<TransferControl> control,
                 TransferProgressHook progressed);
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;
    ~CurlTransfer();

    RequestId Id() const { return _id; }
    CURL* Handle() const { return _handle; }
    const TransferControl& Control() const { return *_control; }
    /// Clears what an earlier attempt received; call before adding the handle to the multi handle.
    void BeginAttempt();
    /// After an attempt ended with `result`: whether to run another.
    bool ShouldRetry(CURLcode result) const;
    /// The outcome of the last attempt.
    Response Finish(CURLcode result);

private:
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    std::size_t TakeBody(const char* data, std::size_t length);
    void TakeHeaderLine(std::string_view line);
    void Configure();

    RequestId _id;
    Request _request;
    std::shared_ptr<TransferControl> _control;
    TransferProgressHook _progressed;
    CURL* _handle = nullptr;
    curl_slist* _headerList = nullptr;
    std::string _rangeText;
    char _errorText[CURL_ERROR_SIZE] = {};

    int _attempts = 0;
    std::string _body;
    std::vector<Header> _headers;
    std::int64_t _received = 0;
    bool _sinkReceived = false;
    bool _sinkAborted = false;
};

} // namespace platform::http
