/*
 * Drives many transfers on one thread through a libcurl multi handle. Other threads only touch the
 * inbox, the limit and the stop flag, all under `_mutex`, and then wake the poll. Each pass of
 * `Run` moves the inbox to `_waiting`, drops cancelled requests, fills free slots, lets libcurl
 * work and reports or retries what ended. `_waiting` and `_running` need no lock because the
 * worker thread alone uses them.
 */
#include "platform/http/CurlWorker.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <utility>

namespace platform::http {

namespace {

// Only a bound on how late a stop or a cancel is seen if a wake-up were lost; wake-ups are the norm.
constexpr int kPollMilliseconds = 1000;

CURLM* CreateMultiHandle() {
    static std::once_flag once;
    // Global initialisation must happen once per process, before other libcurl calls, however many
    // workers are created.
    std::call_once(once, [] {
        [[maybe_unused]] const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
        assert(result == CURLE_OK && "curl_global_init failed");
    });
    CURLM* multi = curl_multi_init();
    assert(multi && "curl_multi_init failed: out of memory");
    return multi;
}

} // namespace

CurlWorker::CurlWorker(int maxConcurrentTransfers, Progressed progressed, Finished finished)
    : _progressed(std::move(progressed)), _finished(std::move(finished)), _multi(CreateMultiHandle()),
      _maxConcurrent(std::max(1, maxConcurrentTransfers)) {
    // Started in the body, when the multi handle and the other members that `Run` uses are ready.
    _thread = std::thread([this] { Run(); });
}

CurlWorker::~CurlWorker() {
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    // A wake-up sent while the worker is not polling makes its next poll return at once, so the
    // stop flag is seen promptly.
    curl_multi_wakeup(_multi);
    _thread.join();
    // Only after the join: by then `AbortAll` has detached the easy handles and the thread no
    // longer uses the multi handle.
    curl_multi_cleanup(_multi);
}

void CurlWorker::Submit(RequestId id, Request request, std::shared_ptr<TransferControl> control) {
    {
        const std::lock_guard lock(_mutex);
        _inbox.push_back(Submission{id, std::move(request), std::move(control)});
    }
    curl_multi_wakeup(_multi);
}

void CurlWorker::Wake() {
    curl_multi_wakeup(_multi);
}

void CurlWorker::SetMaxConcurrentTransfers(int count) {
    {
        const std::lock_guard lock(_mutex);
        // A limit of 0 would leave waiting requests without a slot for good.
        _maxConcurrent = std::max(1, count);
    }
    curl_multi_wakeup(_multi);
}

int CurlWorker::MaxConcurrentTransfers() const {
    const std::lock_guard lock(_mutex);
    return _maxConcurrent;
}

void CurlWorker::Run() {
    for (;;) {
        {
            const std::lock_guard lock(_mutex);
            if (_stopping) {
                break;
            }
        }
        TakeSubmissions();
        // Before `StartWaiting`, so that cancelled transfers free their slots and cancelled
        // requests are not started.
        DropCancelled();
        StartWaiting();
        int stillRunning = 0;
        curl_multi_perform(_multi, &stillRunning);
        CollectFinished();
        // Retries and freed slots need another pass at once rather than after the poll.
        if (!_waiting.empty() && std::cmp_less(_running.size(), MaxConcurrentTransfers())) {
            continue;
        }
        curl_multi_poll(_multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
    AbortAll();
}

void CurlWorker::TakeSubmissions() {
    std::vector<Submission> taken;
    {
        const std::lock_guard lock(_mutex);
        taken.swap(_inbox);
    }
    for (Submission& submission : taken) {
        _waiting.push_back(std::move(submission));
    }
}

void CurlWorker::DropCancelled() {
    std::erase_if(_waiting, [](const Submission& submission) { return submission.control->IsCancelled(); });
    std::erase_if(_running, [this](const std::unique_ptr<CurlTransfer>& transfer) {
        if (!transfer->Control().IsCancelled()) {
            return false;
        }
        // An easy handle must leave the multi handle before the erase destroys it.
        curl_multi_remove_handle(_multi, transfer->Handle());
        return true;
    });
}

void CurlWorker::StartWaiting() {
    const int limit = MaxConcurrentTransfers();
    // Lowering the limit stops nothing: with 4 running and a new limit of 2, the next start waits
    // until 1 is left.
    while (!_waiting.empty() && std::cmp_less(_running.size(), limit)) {
        Submission submission = std::move(_waiting.front());
        _waiting.pop_front();
        const RequestId id = submission.id;
        auto transfer = std::make_unique<CurlTransfer>(
            id, std::move(submission.request), std::move(submission.control),
            [this, id](std::int64_t received, std::int64_t total) { _progressed(id, received, total); });
        transfer->BeginAttempt();
        curl_multi_add_handle(_multi, transfer->Handle());
        _running.push_back(std::move(transfer));
    }
}

void CurlWorker::CollectFinished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(_multi, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        const auto found = std::find_if(_running.begin(), _running.end(), [&](const auto& transfer) {
            return transfer->Handle() == message->easy_handle;
        });
        assert(found != _running.end());
        CurlTransfer& transfer = **found;
        // Copied now, because the message does not survive removing the handle.
        const CURLcode result = message->data.result;
        // The handle must leave the multi handle before it can run again.
        curl_multi_remove_handle(_multi, transfer.Handle());
        if (transfer.ShouldRetry(result)) {
            transfer.BeginAttempt();
            curl_multi_add_handle(_multi, transfer.Handle());
            // A retry keeps its place in `_running`, so it goes ahead of waiting requests.
            continue;
        }
        // A cancel can arrive after `DropCancelled` ran in this pass; such a transfer is discarded
        // without a report.
        if (!transfer.Control().IsCancelled()) {
            _finished(transfer.Id(), transfer.Finish(result));
        }
        _running.erase(found);
    }
}

void CurlWorker::AbortAll() {
    for (const auto& transfer : _running) {
        curl_multi_remove_handle(_multi, transfer->Handle());
    }
    _running.clear();
    _waiting.clear();
    // Requests submitted after the last `TakeSubmissions` are still in the inbox; they too are
    // dropped without a callback.
    const std::lock_guard lock(_mutex);
    _inbox.clear();
}

} // namespace platform::http
