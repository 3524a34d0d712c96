#include "platform/http/HttpClient.h"

#include "engine/Errors.h"
#include "engine/MainThreadQueue.h"
#include "engine/Runtime.h"
#include "platform/http/CurlTransfer.h"
#include "platform/http/CurlWorker.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace platform::http {

namespace {

struct Pending {
    /// Empty for a request sent without a consumer.
    std::optional<engine::CompletionSource<Response>> source;
    ProgressCallback onProgress;
    std::shared_ptr<TransferControl> control;
};

struct ProgressReport {
    std::int64_t received = 0;
    std::int64_t total = -1;
};

template <class Call> void Guarded(Call&& call, std::string_view context) {
    try {
        std::forward<Call>(call)();
    } catch (...) {
        engine::ReportUnobservedError(std::current_exception(), context);
    }
}

} // namespace

/// Main-thread side of the client plus the outbox that the worker fills. Posted drains hold it weakly,
/// so a drain that arrives after the client is gone does nothing.
class HttpClient::State : public std::enable_shared_from_this<State> {
public:
    explicit State(engine::MainThreadQueue& queue) : _queue(queue), _mainThread(std::this_thread::get_id()) {}

    void StartWorker(int maxConcurrentTransfers) {
        _worker = std::make_unique<CurlWorker>(
            maxConcurrentTransfers,
            [this](RequestId id, std::int64_t received, std::int64_t total) { Progressed(id, received, total); },
            [this](RequestId id, Response response) { Finished(id, std::move(response)); });
    }

    SentRequest Start(Request request, bool keepOutcome) {
        AssertMainThread();
        const RequestId id = _nextId++;
        Pending pending;
        if (keepOutcome) {
            pending.source.emplace();
        }
        const engine::AsyncOperation<Response> operation =
            pending.source ? pending.source->Operation() : engine::AsyncOperation<Response>();
        if (_shutDown) {
            if (pending.source) {
                pending.source->Complete(Response::NoResponse(std::string(Response::kCancelled)));
            }
            return SentRequest{id, operation};
        }
        pending.onProgress = std::move(request.onProgress);
        pending.control = std::make_shared<TransferControl>();
        _worker->Submit(id, std::move(request), pending.control);
        _pending.emplace(id, std::move(pending));
        return SentRequest{id, operation};
    }

    bool Cancel(RequestId id) {
        AssertMainThread();
        const auto found = _pending.find(id);
        if (found == _pending.end()) {
            return false;
        }
        Pending pending = std::move(found->second);
        _pending.erase(found);
        pending.control->Cancel();
        if (_worker) {
            _worker->Wake();
        }
        if (pending.source) {
            Guarded([&] { pending.source->Complete(Response::NoResponse(std::string(Response::kCancelled))); },
                    "HTTP completion");
        }
        return true;
    }

    void SetMaxConcurrentTransfers(int count) {
        if (_worker) {
            _worker->SetMaxConcurrentTransfers(count);
        }
    }

    int MaxConcurrentTransfers() const { return _worker ? _worker->MaxConcurrentTransfers() : 0; }
    std::size_t PendingCount() const { return _pending.size(); }

    /// Stops the worker, then completes what is left: answers that arrived first, "cancelled" for the
    /// rest, in sending order. Without a runtime nothing may resume, so the sources are only dropped.
    void ShutDown() {
        AssertMainThread();
        _shutDown = true;
        _worker.reset();
        std::vector<std::pair<RequestId, Response>> arrived;
        {
            const std::lock_guard lock(_outboxMutex);
            arrived = std::move(_finished);
            _finished.clear();
            _progress.clear();
        }
        std::map<RequestId, Pending> left = std::exchange(_pending, {});
        if (!engine::Runtime::Exists()) {
            return;
        }
        for (auto& entry : arrived) {
            const auto found = left.find(entry.first);
            if (found == left.end()) {
                continue;
            }
            Pending pending = std::move(found->second);
            left.erase(found);
            if (pending.source) {
                Guarded([&] { pending.source->Complete(std::move(entry.second)); }, "HTTP completion");
            }
        }
        for (auto& entry : left) {
            Pending& pending = entry.second;
            if (pending.source) {
                Guarded([&] { pending.source->Complete(Response::NoResponse(std::string(Response::kCancelled))); },
                        "HTTP completion");
            }
        }
    }

private:
    void AssertMainThread() const {
        assert(std::this_thread::get_id() == _mainThread && "HttpClient is used on the main thread only");
    }

    // Worker thread.
    void Progressed(RequestId id, std::int64_t received, std::int64_t total) {
        bool post = false;
        {
            const std::lock_guard lock(_outboxMutex);
            _progress[id] = ProgressReport{received, total};
            post = !std::exchange(_drainPosted, true);
        }
        if (post) {
            PostDrain();
        }
    }

    // Worker thread.
    void Finished(RequestId id, Response response) {
        bool post = false;
        {
            const std::lock_guard lock(_outboxMutex);
            _finished.emplace_back(id, std::move(response));
            post = !std::exchange(_drainPosted, true);
        }
        if (post) {
            PostDrain();
        }
    }

    // Worker thread; outside the outbox lock, since the queue has its own.
    void PostDrain() {
        _queue.Post([weak = weak_from_this()] {
            if (const auto state = weak.lock()) {
                state->Drain();
            }
        });
    }

    /// Delivers what the worker reported before this drain began: progress first (the latest report of
    /// each request), then completions in the order the transfers finished. Reports arriving meanwhile
    /// wait for the next frame, which is what throttles progress to once per frame. Completions are taken
    /// one at a time so that a callback destroying the client leaves the rest to `ShutDown`.
    void Drain() {
        std::map<RequestId, ProgressReport> progress;
        std::size_t finishedCount = 0;
        {
            const std::lock_guard lock(_outboxMutex);
            progress.swap(_progress);
            finishedCount = _finished.size();
            _drainPosted = false;
        }
        for (const auto& entry : progress) {
            if (_shutDown) {
                return;
            }
            const ProgressReport report = entry.second;
            const auto found = _pending.find(entry.first);
            if (found == _pending.end()) {
                continue;
            }
            if (found->second.source && report.total > 0) {
                found->second.source->SetProgress(
                    std::clamp(static_cast<float>(report.received) / static_cast<float>(report.total), 0.0F, 1.0F));
            }
            if (ProgressCallback callback = found->second.onProgress) {
                Guarded([&] { callback(report.received, report.total); }, "HTTP progress callback");
            }
        }
        for (std::size_t index = 0; index < finishedCount && !_shutDown; ++index) {
            std::optional<std::pair<RequestId, Response>> next;
            {
                const std::lock_guard lock(_outboxMutex);
                if (_finished.empty()) {
                    return;
                }
                next.emplace(std::move(_finished.front()));
                _finished.erase(_finished.begin());
            }
            const auto found = _pending.find(next->first);
            if (found == _pending.end()) {
                continue;
            }
            Pending pending = std::move(found->second);
            _pending.erase(found);
            if (pending.source) {
                Guarded([&] { pending.source->Complete(std::move(next->second)); }, "HTTP completion");
            }
        }
    }

    engine::MainThreadQueue& _queue;
    std::thread::id _mainThread;
    std::map<RequestId, Pending> _pending;
    RequestId _nextId = 1;
    bool _shutDown = false;

    std::mutex _outboxMutex;
    std::vector<std::pair<RequestId, Response>> _finished;
    std::map<RequestId, ProgressReport> _progress;
    bool _drainPosted = false;

    // Declared last: destroyed (joined) before the outbox it reports into.
    std::unique_ptr<CurlWorker> _worker;
};

HttpClient::HttpClient(HttpClientOptions options) {
    assert(engine::Runtime::Exists() && "an HttpClient needs a running engine::Runtime");
    _state = std::make_shared<State>(engine::Runtime::Current().Queue());
    // Only once the state is owned: the worker's drains refer to it weakly.
    _state->StartWorker(options.maxConcurrentTransfers);
}

HttpClient::~HttpClient() {
    // Kept alive by this local while completions run: a resumed task may drop the last other owner.
    const std::shared_ptr<State> state = _state;
    state->ShutDown();
}

engine::AsyncOperation<Response> HttpClient::Send(Request request) {
    return _state->Start(std::move(request), true).operation;
}

SentRequest HttpClient::Start(Request request) {
    return _state->Start(std::move(request), true);
}

void HttpClient::SendAndForget(Request request) {
    _state->Start(std::move(request), false);
}

bool HttpClient::Cancel(RequestId id) {
    return _state->Cancel(id);
}

void HttpClient::SetMaxConcurrentTransfers(int count) {
    _state->SetMaxConcurrentTransfers(count);
}

int HttpClient::MaxConcurrentTransfers() const {
    return _state->MaxConcurrentTransfers();
}

std::size_t HttpClient::PendingCount() const {
    return _state->PendingCount();
}

} // namespace platform::http
