/*
 * Runs a two-step exchange as a coroutine: a GET fetches the server list, then a POST sends its
 * hash to the gate, whose answer may carry a replacement list. Each response goes through a Take
 * method that writes `Code` and, on a good parse, the active group in `GameConfig`; the coroutine
 * then reads `Code` to decide whether to go on. An outer routine drives the inner one and turns
 * escaping exceptions into a reported failure. The runtime server is built last, from whichever
 * group is active by then.
 */
#include "launcher/VersionHelper.h"

#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/LogMgr.h"
#include "engine/AsyncOperation.h"
#include "engine/Log.h"
#include "launcher/Guid.h"
#include "launcher/MD5Helper.h"
#include "platform/http/HttpClient.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;
using platform::http::HttpClient;
using platform::http::Request;
using platform::http::Response;

constexpr std::string_view kGatePath = "/api/server/checkresource";
constexpr int kRetryCount = 3;
constexpr double kTimeoutSeconds = 2;
constexpr double kConnectTimeoutSeconds = 3;
// Lies outside the success range, so a request without an answer takes the same failure path as an
// HTTP error status.
constexpr std::int32_t kNoResponseCode = 500;

// The bounds are inclusive: 200, 299 and 304 pass, while 300 and the waiting value -1 do not.
bool IsSuccessStatus(std::int32_t code) {
    return (code >= 200 && code <= 299) || code == 304;
}

// Lets a path that begins with a slash be appended without doubling it: "host//" becomes "host". A
// text of nothing but slashes becomes empty.
std::string WithoutTrailingSlashes(std::string text) {
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string WithForwardSlashes(std::string text) {
    for (char& character : text) {
        if (character == '\\') {
            character = '/';
        }
    }
    return text;
}

Request MakeRequest(platform::http::Method method, std::string url) {
    Request request;
    request.method = method;
    request.url = std::move(url);
    request.disableCaching = true;
    request.retryCount = kRetryCount;
    request.timeoutSeconds = kTimeoutSeconds;
    request.connectTimeoutSeconds = kConnectTimeoutSeconds;
    return request;
}

// Does nothing while no log manager exists, so a run does not depend on one.
void Milestone(std::string_view state) {
    if (GameMgr::LogMgr) {
        GameMgr::LogMgr->LogTimeToLocalServer(state);
    }
}

/// One request of a run. Whoever stops the run (its object destroyed, the routine stopped) abandons the
/// request with it, so nothing keeps a transfer slot for an answer nobody reads.
class InFlight {
public:
    // Keeps just a weak reference, so a pending request does not extend the client's life. The
    // passed client must not be null, as it is used at once.
    InFlight(const std::shared_ptr<HttpClient>& client, Request request) : _client(client) {
        platform::http::SentRequest sent = client->Start(std::move(request));
        _id = sent.id;
        _operation = std::move(sent.operation);
    }
    // One object stands for one request id. With a copy, destroying either object could cancel the
    // transfer the other still waits for.
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
    InFlight(InFlight&&) = delete;
    InFlight& operator=(InFlight&&) = delete;
    // Runs on normal scope exit and also when a suspended coroutine frame is destroyed, which is
    // how stopping a run reaches the transfer. A finished request, or one whose client is gone,
    // needs no cancel.
    ~InFlight() {
        if (_operation.IsDone()) {
            return;
        }
        if (const auto client = _client.lock()) {
            client->Cancel(_id);
        }
    }

    [[nodiscard]] bool IsDone() const { return _operation.IsDone(); }
    [[nodiscard]] const Response& Result() const { return _operation.Result(); }

private:
    std::weak_ptr<HttpClient> _client;
    platform::http::RequestId _id = 0;
    engine::AsyncOperation<Response> _operation;
};

void LogNoResponse(std::string_view what, const std::string& url, const Response& response) {
    engine::Log::Warning(fmt::format("[VersionHelper] No answer to the {} request to {} after {} attempt(s): {}", what,
                                     url, response.attempts, response.error));
}

/// `value` (a single-precision quotient, exact in double) with two decimals, midpoints away from zero.
std::string TwoDecimals(float value, std::string_view unit) {
    // 24 significant bits times 100 stay exact in a double, so the rounding sees the true value.
    const double scaled = std::fabs(static_cast<double>(value)) * 100.0;
    // Rounding works on the magnitude, which makes midpoints move away from zero: -0.125 gives
    // 12.5, then 13, and prints as "-0.13".
    const auto hundredths = static_cast<long long>(std::floor(scaled + 0.5));
    // The sign is dropped when the rounded value is zero, so -1 byte shown in KB reads "0.00KB"
    // and not "-0.00KB".
    const std::string_view sign = (value < 0 && hundredths != 0) ? "-" : "";
    // The remainder is padded to two digits: 105 hundredths print as "1.05", where an unpadded
    // remainder would give "1.5".
    return fmt::format("{}{}.{:02}{}", sign, hundredths / 100, hundredths % 100, unit);
}

// Takes the callback alone and touches no member, because the helper no longer exists when this
// runs.
void ReportGone(const std::function<void(std::int32_t)>& onError) {
    engine::Log::Error("[VersionHelper] The helper was destroyed while the server list was being checked; the "
                       "run fails with 500");
    onError(kNoResponseCode);
}

/// Drives `run` and turns an error escaping it (no random source, no HTTP worker) into a failed run, so
/// the caller always hears either nothing (success) or one code.
engine::Routine Guarded(engine::Routine run, std::function<void(std::int32_t)> onError) {
    // Each pass advances the inner routine by one step. The exception is turned into text first
    // and handled after the try block, so an exception thrown by `onError` here is not caught and
    // reported again.
    while (true) {
        bool goesOn = false;
        std::string failure;
        try {
            goesOn = run.MoveNext();
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown error";
        }
        if (!failure.empty()) {
            engine::Log::Exception("[VersionHelper] The server list run stopped: " + failure + "; it fails with 500");
            onError(kNoResponseCode);
            co_return;
        }
        // The inner routine has ended by itself: it either succeeded or has already reported its
        // own code, so nothing is reported here.
        if (!goesOn) {
            co_return;
        }
        // Passes the inner routine's yielded value on unchanged, so the scheduler waits as if it
        // ran that routine directly.
        co_yield run.Current();
    }
}

} // namespace

std::string VersionHelper::GateCheckServerConfigRequest::ToJson() const {
    const Json json{{"url", url}, {"md5", md5}, {"guid", guid}};
    // Invalid UTF-8 in a field is replaced by U+FFFD; the default handler would throw instead. The
    // indent of -1 gives the compact form.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

engine::Result<VersionHelper::GateCheckServerConfigResponse>
VersionHelper::GateCheckServerConfigResponse::FromJson(const std::string& json) {
    using Parsed = engine::Result<GateCheckServerConfigResponse>;
    // With exceptions switched off, malformed text gives a discarded value, which the next check
    // turns into an error result.
    const Json document = Json::parse(json, nullptr, false);
    if (document.is_discarded()) {
        return Parsed::Fail("GateCheckServerConfigResponse: malformed JSON");
    }
    // Valid JSON such as `[]` gets this far. Looking up keys in it would find nothing, and the
    // answer would pass for "no update".
    if (!document.is_object()) {
        return Parsed::Fail("GateCheckServerConfigResponse: expected a JSON object");
    }
    GateCheckServerConfigResponse answer;
    // A missing key and an explicit null both leave the default false, while 0 or "true" is
    // rejected rather than converted.
    if (const auto found = document.find("HasUpdate"); found != document.end() && !found->is_null()) {
        if (!found->is_boolean()) {
            return Parsed::Fail("GateCheckServerConfigResponse: HasUpdate: expected a boolean");
        }
        answer.HasUpdate = found->get<bool>();
    }
    if (const auto found = document.find("ResourceData"); found != document.end() && !found->is_null()) {
        if (!found->is_string()) {
            return Parsed::Fail("GateCheckServerConfigResponse: ResourceData: expected a string");
        }
        answer.ResourceData = found->get<std::string>();
    }
    return Parsed::Ok(std::move(answer));
}

engine::Routine VersionHelper::GetServerListFile(std::function<void(std::int32_t)> onError) {
    // The callback wrapper is copied into both routines, so the flag lives on the heap and the
    // copies share it. A plain captured bool would be separate in each copy and allow two reports.
    auto reported = std::make_shared<bool>(false);
    auto reportOnce = [reported, onError = std::move(onError)](std::int32_t code) {
        // The flag is set before the call, so a callback that throws inside the inner routine is
        // not called again by the outer one. An empty callback is accepted.
        if (!std::exchange(*reported, true) && onError) {
            onError(code);
        }
    };
    return Guarded(RunServerListFile(engine::Ref<VersionHelper>(this), reportOnce), reportOnce);
}

// Static, with the helper passed as a checked reference, because the helper can be destroyed while
// the coroutine is suspended. `self` must be tested again after every `co_yield` before it is
// used. The parameters are taken by value so that the coroutine frame owns them across
// suspensions.
engine::Routine VersionHelper::RunServerListFile(engine::Ref<VersionHelper> self,
                                                 std::function<void(std::int32_t)> onError) {
    if (!self) {
        ReportGone(onError);
        co_return;
    }
    self->Code = -1;
    const std::string url = GameConfig::GetPackageVersionFile();
    engine::Log::Info(fmt::format("下载服务器配置文件：{}", url));
    {
        // The braces end this request before the gate request starts. The response belongs to it,
        // so `TakeServerList` has to copy what it keeps before the block closes.
        const InFlight list(self->Http(), MakeRequest(platform::http::Method::Get, url));
        while (!list.IsDone()) {
            co_yield nullptr;
            if (!self) {
                ReportGone(onError);
                co_return;
            }
        }
        self->TakeServerList(list.Result(), url);
    }

    if (!IsSuccessStatus(self->Code)) {
        engine::Log::Error("下载服务器配置出错 : " + std::to_string(self->Code));
        onError(self->Code);
        co_return;
    }
    // Without any group there is no gate to ask, and a run that ends without an error must leave one.
    if (!GameConfig::GameServerGroup()) {
        engine::Log::Error(fmt::format("[VersionHelper] No server list is active after {} answered {}; there is no "
                                       "gate address to check, so the run fails with 500",
                                       url, self->Code));
        engine::Log::Error("下载服务器配置出错 : " + std::to_string(kNoResponseCode));
        onError(kNoResponseCode);
        co_return;
    }

    Milestone("LoginUpdatePanelMgr DownloadServerListFile URL Finished");
    if (!self) {
        ReportGone(onError);
        co_return;
    }
    self->Code = -1;

    // Holding a share keeps this group alive across the yields below even if the `GameConfig` slot
    // is replaced or cleared, and provides the fallback used at the end.
    const std::shared_ptr<::GameServerGroup> askedGroup = GameConfig::GameServerGroup();
    // The slashes are stripped before the path is added and backslashes are converted last:
    // "host\gate/" becomes "host/gate/api/server/checkresource".
    const std::string gateUrl =
        WithForwardSlashes(WithoutTrailingSlashes(askedGroup->GateUrl) + std::string(kGatePath));
    GateCheckServerConfigRequest body;
    body.url = url;
    // Hashes the stored bytes as they were received. After a list that failed to parse, these are
    // still the bytes of the last good one.
    body.md5 = Game::MD5Helper::BytesToHashToString(self->GameServerData);
    body.guid = Game::Guid::NewGuid();
    engine::Log::Info(
        fmt::format("检查服务器配置文件：{} --- {} --- {} --- {}", gateUrl, body.url, body.md5, body.guid));
    {
        Request post = MakeRequest(platform::http::Method::Post, gateUrl);
        post.body = body.ToJson();
        post.headers.push_back({"Content-Type", "text/plain;charset=UTF-8"});
        const InFlight gate(self->Http(), std::move(post));
        while (!gate.IsDone()) {
            co_yield nullptr;
            if (!self) {
                ReportGone(onError);
                co_return;
            }
        }
        self->TakeGateAnswer(gate.Result(), gateUrl);
    }

    if (!IsSuccessStatus(self->Code)) {
        engine::Log::Error("检查服务器配置出错 : " + std::to_string(self->Code));
        onError(self->Code);
        co_return;
    }

    Milestone("LoginUpdatePanelMgr DownloadServerListFile Gate Finished");
    // A run that fails earlier never gets here, so it keeps the previous runtime server. If it
    // failed at the gate, the newly downloaded group is nevertheless already active.
    std::shared_ptr<::GameServerGroup> active = GameConfig::GameServerGroup();
    if (!active) {
        active = askedGroup;
    }
    GameConfig::RuntimeGameServer() = std::make_shared<::RuntimeGameServer>(*active, nullptr);
}

// Sets `Code` on each path, which the caller reads right afterwards. A parse error leaves the
// success status in place, so it does not by itself fail the run.
void VersionHelper::TakeServerList(const Response& response, const std::string& url) {
    if (response.IsNoResponse()) {
        LogNoResponse("server list", url, response);
        Code = kNoResponseCode;
        return;
    }
    Code = response.statusCode;
    engine::Log::Info("response.StatusCode: " + std::to_string(response.statusCode) +
                      "获得服务器配置 : " + response.Text());
    // An error page may well be JSON too (every key of a group is optional); it must not become the group.
    if (!IsSuccessStatus(Code)) {
        return;
    }
    auto group = ::GameServerGroup::FromJson(response.Text());
    if (!group) {
        engine::Log::Error(fmt::format("[VersionHelper] {} (server list from {}); the active server group stays as "
                                       "it was",
                                       group.Error(), url));
        return;
    }
    // Puts a new object in the slot instead of changing the old one, so anyone still holding the
    // old group sees it unchanged. Group and raw bytes are replaced only after a successful parse,
    // which keeps the hash matched to the list.
    GameConfig::GameServerGroup() = std::make_shared<::GameServerGroup>(std::move(group).Value());
    const auto bytes = response.Bytes();
    GameServerData.assign(bytes.begin(), bytes.end());
}

// Past the status check, an unreadable answer, no update or a bad replacement list all keep the
// current group and the success status, so the run still completes.
void VersionHelper::TakeGateAnswer(const Response& response, const std::string& gateUrl) {
    if (response.IsNoResponse()) {
        LogNoResponse("gate", gateUrl, response);
        Code = kNoResponseCode;
        return;
    }
    Code = response.statusCode;
    engine::Log::Info("response.StatusCode: " + std::to_string(response.statusCode) +
                      "检查服务器配置 : " + response.Text());
    if (!IsSuccessStatus(Code)) {
        return;
    }
    const auto answer = GateCheckServerConfigResponse::FromJson(response.Text());
    if (!answer) {
        engine::Log::Error(fmt::format("[VersionHelper] {} (gate answer from {}); the downloaded server list stays "
                                       "active",
                                       answer.Error(), gateUrl));
        return;
    }
    if (!answer->HasUpdate) {
        return;
    }
    auto group = ::GameServerGroup::FromJson(answer->ResourceData);
    // The replacement list is JSON text inside a JSON string, so it needs a second parse.
    // `GameServerData` is left alone and still holds the downloaded list.
    if (!group) {
        engine::Log::Error(fmt::format("[VersionHelper] {} (ResourceData of the gate answer from {}); the downloaded "
                                       "server list stays active",
                                       group.Error(), gateUrl));
        return;
    }
    GameConfig::GameServerGroup() = std::make_shared<::GameServerGroup>(std::move(group).Value());
}

std::string VersionHelper::ToFileSizeDisplay(std::int64_t size) {
    constexpr float kGigabyte = 1073741824.0F;
    constexpr float kMegabyte = 1048576.0F;
    constexpr float kKilobyte = 1024.0F;
    // Single precision decides the unit near the limits: 1073741825 rounds to exactly 2^30, is not
    // above it, and prints as "1024.00MB".
    const auto count = static_cast<float>(size);
    if (count > kGigabyte) {
        return TwoDecimals(count / kGigabyte, "GB");
    }
    if (count > kMegabyte) {
        return TwoDecimals(count / kMegabyte, "MB");
    }
    // Also takes zero and every negative size, whatever its magnitude: 0 gives "0.00KB" and -2048
    // gives "-2.00KB".
    return TwoDecimals(count / kKilobyte, "KB");
}

// Passing null is allowed: the next request then creates a client again through `Http()`.
void VersionHelper::SetHttpClient(std::shared_ptr<platform::http::HttpClient> client) {
    _http = std::move(client);
}

void VersionHelper::OnDestroy() {
    _http.reset();
}

// Created on first use and then kept, so the list and gate requests share one client unless it is
// replaced between them.
std::shared_ptr<platform::http::HttpClient> VersionHelper::Http() {
    if (!_http) {
        _http = std::make_shared<platform::http::HttpClient>();
    }
    return _http;
}
