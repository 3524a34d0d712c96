#pragma once

#include "engine/AsyncOperation.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::http {

struct HttpClientOptions {
    /// Transfers running at once; later requests wait in order of sending.
    int maxConcurrentTransfers = 8;
};

/// A request once sent: its id and its outcome.
struct SentRequest {
    RequestId id = 0;
    engine::AsyncOperation<Response> operation;
};

/// HTTP client on one worker thread. Created, used and destroyed on the main thread, while the
/// `engine::Runtime` current at construction exists: its owner (the game manager, a test) destroys it
/// before the runtime, since the worker posts into that runtime's main-thread queue. Transfers run on
/// the worker; outcomes and progress come back through that queue, so operations complete on the main
/// thread at the start of a frame, in the order the transfers finished. The worker never touches
/// scene state; only sinks run there.
///
/// Destruction aborts every transfer and joins the worker (sinks are never called afterwards). Each
/// operation not yet completed then completes inside the destructor: with its answer when that had
/// already arrived, otherwise with `Response::NoResponse("cancelled")`. Should no runtime exist any
/// more, nothing is resumed: tasks still awaiting are destroyed instead.
class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    /// Queues the request; the operation completes on the main thread, in a later frame (never inside
    /// this call, except on a client already being destroyed, which answers "cancelled" at once).
    engine::AsyncOperation<Response> Send(Request request);
    /// As `Send`, with the id that `Cancel` takes.
    SentRequest Start(Request request);
    /// Queues the request and drops its outcome; progress callbacks still run.
    void SendAndForget(Request request);
    /// Aborts a request still running or queued. Its operation completes inside this call with
    /// `Response::NoResponse("cancelled")` (awaiting tasks resume in it), and its sink is not called
    /// once this returns. False when the id is unknown or already completed.
    bool Cancel(RequestId id);

    /// Takes effect for transfers that start afterwards; at least 1.
    void SetMaxConcurrentTransfers(int count);
    int MaxConcurrentTransfers() const;
    /// Requests sent and not yet completed, queued ones included.
    std::size_t PendingCount() const;

private:
    class State;
    std::shared_ptr<State> _state;
};

} // namespace platform::http
