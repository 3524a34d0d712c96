#pragma once

#include "platform/http/Request.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

/// How a request ended: an HTTP answer of any status, or no response at all (`statusCode` 0).
struct Response {
    /// The error text of a request cancelled by `HttpClient::Cancel` or by the client's destruction.
    static constexpr std::string_view kCancelled = "cancelled";

    /// The HTTP status of the final answer (after redirects); 0 when no answer arrived.
    int statusCode = 0;
    /// The body bytes as received (no decoding); empty when a sink took a 2xx body.
    std::string body;
    /// The headers of the final answer, in arrival order.
    std::vector<Header> headers;
    /// Why no answer arrived, in libcurl's words ("Couldn't connect to server", ...) or `kCancelled`;
    /// empty when one did.
    std::string error;
    /// Attempts made, retries included; 0 for a cancelled request.
    int attempts = 0;

    /// A request that got no answer.
    static Response NoResponse(std::string error, int attempts = 0);

    bool IsNoResponse() const { return statusCode == 0; }
    /// 200 to 299. Other statuses (304 included) are answers the caller interprets.
    bool IsSuccess() const { return statusCode >= 200 && statusCode <= 299; }
    bool IsCancelled() const { return IsNoResponse() && error == kCancelled; }
    /// The body as text; the bytes are passed through, expected to be UTF-8.
    const std::string& Text() const { return body; }
    /// The body as bytes; valid while this response lives.
    std::span<const std::uint8_t> Bytes() const;
    /// The value of the first header named `name` (any case); valid while this response lives.
    std::optional<std::string_view> FindHeader(std::string_view name) const;
};

} // namespace platform::http
