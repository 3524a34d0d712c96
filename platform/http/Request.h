#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

/// Names one request of one client, for `HttpClient::Cancel`. Never 0.
using RequestId = std::uint64_t;

enum class Method { Get, Post };

/// One header line; names are sent as given and compared without regard to case.
struct Header {
    std::string name;
    std::string value;
};

/// Receives the body of a 2xx response chunk by chunk, in order, on the client's worker thread (never
/// the main thread; it must not wait for the main thread either). Returning false aborts the transfer,
/// which then completes as no response. Non-2xx bodies never reach the sink: they land in
/// `Response::body` so the caller can read the error text. The function object is destroyed on either
/// thread.
using ChunkSink = std::function<bool(std::string_view chunk)>;

/// Download progress, on the main thread: body bytes of the current attempt received so far and the
/// length the server announced for this response (-1 when unknown; with `rangeStart` it is the length
/// of the remainder). At most once per frame per request, never after the request completed.
using ProgressCallback = std::function<void(std::int64_t received, std::int64_t total)>;

/// What to send. Plain data, taken by value by the client.
struct Request {
    Method method = Method::Get;
    /// An http:// or https:// address; other schemes fail as no response. Redirects are followed
    /// (at most 5); the response is the last answer.
    std::string url;
    /// Raw bytes sent as the POST body, unchanged; ignored for GET. Without a "Content-Type" header
    /// none is sent.
    std::string body;
    /// Sent in this order, after libcurl's own lines (Host, Accept, Range, Content-Length).
    std::vector<Header> headers;
    /// Adds "Cache-Control: no-cache" and "Pragma: no-cache" after `headers`.
    bool disableCaching = false;
    /// Further attempts after one that got no response (refused, timed out, dropped, DNS). An HTTP
    /// status, whatever its value, is never retried. A sink request is not retried once the sink has
    /// received bytes.
    int retryCount = 0;
    /// Limit of one attempt, connection included, in real seconds; 0 for none.
    double timeoutSeconds = 0;
    /// Limit of connecting in one attempt, in real seconds; 0 for libcurl's default (300).
    double connectTimeoutSeconds = 10;
    /// Asks for the body from this byte offset on ("Range: bytes=N-"), to resume a download. A server
    /// that ignores it answers 200 with the whole body; the caller checks for 206.
    std::optional<std::int64_t> rangeStart;
    /// When set, a 2xx body goes here instead of `Response::body`.
    ChunkSink sink;
    ProgressCallback onProgress;
};

} // namespace platform::http
