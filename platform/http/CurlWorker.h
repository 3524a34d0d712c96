#pragma once

#include "platform/http/CurlTransfer.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"

#include <curl/curl.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::http {

/// The client's worker thread: one libcurl multi handle, a queue of requests waiting for a free slot
/// and the transfers running. Internal to the client.
class CurlWorker {
public:
    /// Body bytes received by a transfer and its announced length; called on the worker thread.
    using Progressed = std::function<void(RequestId, std::int64_t received, std::int64_t total)>;
    /// A request's outcome; called on the worker thread, once per request not cancelled.
    using Finished = std::function<void(RequestId, Response)>;

    /// Starts the thread.
    CurlWorker(int maxConcurrentTransfers, Progressed progressed, Finished finished);
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;
    /// Aborts every transfer and joins the thread; no callback runs afterwards.
    ~CurlWorker();

    /// Any thread. Requests start in submission order as slots free up.
    void Submit(RequestId id, Request request, std::shared_ptr<TransferControl> control);
    /// Any thread: makes the worker look at cancelled controls now.
    void Wake();
    /// Any thread; at least 1.
    void SetMaxConcurrentTransfers(int count);
    int MaxConcurrentTransfers() const;

private:
    struct Submission {
        RequestId id;
        Request request;
        std::shared_ptr<TransferControl> control;
    };

    void Run();
    void TakeSubmissions();
    void DropCancelled();
    void StartWaiting();
    void CollectFinished();
    void AbortAll();

    Progressed _progressed;
    Finished _finished;
    CURLM* _multi = nullptr;

    mutable std::mutex _mutex;
    std::vector<Submission> _inbox;
    int _maxConcurrent;
    bool _stopping = false;

    // Worker thread only.
    std::deque<Submission> _waiting;
    std::vector<std::unique_ptr<CurlTransfer>> _running;

    std::thread _thread;
};

} // namespace platform::http
