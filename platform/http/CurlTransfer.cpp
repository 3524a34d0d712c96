/*
 * Runs one HTTP request on a libcurl easy handle that is configured once, in the constructor, and
 * reused for retries. An attempt starts with `BeginAttempt`; libcurl then calls `OnHeader` and
 * `OnBody`, which collect headers and body or stream a 2xx body to the request's sink. When the
 * attempt ends, `ShouldRetry` is asked first and `Finish` called only if it declines, since
 * `Finish` moves the collected data out. A shared `TransferControl` makes cancelling and sink
 * calls exclude each other.
 */
#include "platform/http/CurlTransfer.h"

#include <cassert>
#include <cctype>
#include <cmath>
#include <utility>

namespace platform::http {

namespace {

constexpr std::string_view kSinkAborted = "aborted by the body sink";

// Also strips the CR LF that ends a header line; text of whitespace alone becomes empty. The casts
// matter because `std::isspace` is undefined for negative `char` values.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.remove_suffix(1);
    }
    return text;
}

long Milliseconds(double seconds) {
    return static_cast<long>(std::lround(seconds * 1000.0));
}

bool IsSuccessStatus(long status) {
    return status >= 200 && status <= 299;
}

} // namespace

void TransferControl::Cancel() {
    const std::lock_guard lock(_mutex);
    _cancelled = true;
}

bool TransferControl::IsCancelled() const {
    const std::lock_guard lock(_mutex);
    return _cancelled;
}

// `call` must not use this same control: the mutex is not recursive and stays locked until `call`
// returns.
bool TransferControl::RunUnlessCancelled(const std::function<void()>& call) {
    const std::lock_guard lock(_mutex);
    if (_cancelled) {
        return false;
    }
    call();
    return true;
}

CurlTransfer::CurlTransfer(RequestId id, Request request, std::shared_ptr<TransferControl> control,
                           TransferProgressHook progressed)
    : _id(id), _request(std::move(request)), _control(std::move(control)), _progressed(std::move(progressed)),
      _handle(curl_easy_init()) {
    assert(_handle && "curl_easy_init failed: out of memory");
    Configure();
}

CurlTransfer::~CurlTransfer() {
    // The handle goes first, because libcurl does not copy the header list and may refer to it
    // until then.
    curl_easy_cleanup(_handle);
    curl_slist_free_all(_headerList);
}

void CurlTransfer::Configure() {
    curl_easy_setopt(_handle, CURLOPT_URL, _request.url.c_str());
    curl_easy_setopt(_handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(_handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(_handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(_handle, CURLOPT_MAXREDIRS, 5L);
    // Timeouts would otherwise raise SIGALRM in a process that does not expect it.
    curl_easy_setopt(_handle, CURLOPT_NOSIGNAL, 1L);
    // libcurl keeps this buffer and the `this` pointers below, so the object must stay at one
    // address while the handle lives.
    curl_easy_setopt(_handle, CURLOPT_ERRORBUFFER, _errorText);
    curl_easy_setopt(_handle, CURLOPT_PRIVATE, this);
    curl_easy_setopt(_handle, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody);
    curl_easy_setopt(_handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(_handle, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
    curl_easy_setopt(_handle, CURLOPT_HEADERDATA, this);
    // Zero or less keeps libcurl's default, which is no limit on the whole transfer. A limit
    // applies to each attempt anew.
    if (_request.timeoutSeconds > 0) {
        curl_easy_setopt(_handle, CURLOPT_TIMEOUT_MS, Milliseconds(_request.timeoutSeconds));
    }
    if (_request.connectTimeoutSeconds > 0) {
        curl_easy_setopt(_handle, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(_request.connectTimeoutSeconds));
    }
    if (_request.rangeStart) {
        // A start of 500 becomes "500-", from byte 500 to the end.
        _rangeText = std::to_string(*_request.rangeStart) + "-";
        curl_easy_setopt(_handle, CURLOPT_RANGE, _rangeText.c_str());
    }

    bool hasContentType = false;
    for (const Header& header : _request.headers) {
        hasContentType = hasContentType || curl_strequal(header.name.c_str(), "Content-Type") != 0;
        // libcurl takes "Name:" as an order to drop that header, so one with an empty value is
        // written "Name;", which sends it empty.
        const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        _headerList = curl_slist_append(_headerList, line.c_str());
    }
    if (_request.disableCaching) {
        _headerList = curl_slist_append(_headerList, "Cache-Control: no-cache");
        _headerList = curl_slist_append(_headerList, "Pragma: no-cache");
    }
    if (_request.method == Method::Post) {
        curl_easy_setopt(_handle, CURLOPT_POST, 1L);
        // The explicit size lets the body contain zero bytes. libcurl does not copy the data, so
        // `_request.body` must stay unchanged across attempts.
        curl_easy_setopt(_handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(_request.body.size()));
        curl_easy_setopt(_handle, CURLOPT_POSTFIELDS, _request.body.data());
        // A raw body carries no form encoding, and waiting for "100 Continue" only costs a round trip.
        if (!hasContentType) {
            _headerList = curl_slist_append(_headerList, "Content-Type:");
        }
        _headerList = curl_slist_append(_headerList, "Expect:");
    }
    curl_easy_setopt(_handle, CURLOPT_HTTPHEADER, _headerList);
}

// The sink flags survive from attempt to attempt, because bytes already given to the sink cannot
// be taken back.
void CurlTransfer::BeginAttempt() {
    ++_attempts;
    _errorText[0] = '\0';
    _body.clear();
    _headers.clear();
    _received = 0;
}

bool CurlTransfer::ShouldRetry(CURLcode result) const {
    // `_attempts` includes the one just ended: with `retryCount` 2, attempts 1 and 2 may be
    // followed by another, while 3 > 2 stops. CURLE_OK also covers answers such as 500, so those
    // are not retried.
    if (result == CURLE_OK || _attempts > _request.retryCount || _sinkReceived || _sinkAborted) {
        return false;
    }
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_WRITE_ERROR:
    case CURLE_OUT_OF_MEMORY:
        return false;
    default:
        return !_control->IsCancelled();
    }
}

Response CurlTransfer::Finish(CURLcode result) {
    if (result != CURLE_OK) {
        std::string error;
        if (_sinkAborted) {
            error = kSinkAborted;
        } else if (_errorText[0] != '\0') {
            error = _errorText;
        } else {
            error = curl_easy_strerror(result);
        }
        return Response::NoResponse(std::move(error), _attempts);
    }
    long status = 0;
    curl_easy_getinfo(_handle, CURLINFO_RESPONSE_CODE, &status);
    Response response;
    response.statusCode = static_cast<int>(status);
    response.body = std::move(_body);
    response.headers = std::move(_headers);
    response.attempts = _attempts;
    return response;
}

std::size_t CurlTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<CurlTransfer*>(self)->TakeBody(data, size * count);
}

std::size_t CurlTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    static_cast<CurlTransfer*>(self)->TakeHeaderLine(std::string_view(data, size * count));
    return size * count;
}

// Returning less than `length` makes libcurl end the transfer with CURLE_WRITE_ERROR, which
// `ShouldRetry` refuses to repeat.
std::size_t CurlTransfer::TakeBody(const char* data, std::size_t length) {
    long status = 0;
    curl_easy_getinfo(_handle, CURLINFO_RESPONSE_CODE, &status);
    // The body of a 404, say, bypasses the sink and ends up in the response.
    if (_request.sink && IsSuccessStatus(status)) {
        bool accepted = false;
        const bool ran =
            _control->RunUnlessCancelled([&] { accepted = _request.sink(std::string_view(data, length)); });
        if (!ran) {
            return 0;
        }
        _sinkReceived = true;
        if (!accepted) {
            _sinkAborted = true;
            return 0;
        }
    } else {
        _body.append(data, length);
    }
    _received += static_cast<std::int64_t>(length);
    if (_progressed) {
        curl_off_t total = -1;
        curl_easy_getinfo(_handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        _progressed(_received, static_cast<std::int64_t>(total));
    }
    return length;
}

void CurlTransfer::TakeHeaderLine(std::string_view line) {
    // Every status line starts a new answer (a redirect, "100 Continue"): only the last one's count.
    if (line.starts_with("HTTP/")) {
        _headers.clear();
        return;
    }
    // The first colon splits: "X-Time: 10:30" gives "X-Time" and "10:30". The blank line ending
    // the headers has none and is skipped.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    _headers.push_back(Header{std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1)))});
}

} // namespace platform::http
