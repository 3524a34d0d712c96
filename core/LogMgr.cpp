/*
 * Measures start-up milestones on the engine clock, writes each to the local log and, when
 * enabled, also posts it as JSON. Awake settles whether to upload and then reports the first
 * milestone of the component. LogTimeToLocalServer computes both intervals, hands them to Upload
 * and then writes the local line. The clock readings are shared by all instances, while the HTTP
 * clients belong to each component.
 */
#include "core/LogMgr.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "core/DeploymentSettings.h"
#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/WrennLog.h"
#include "engine/Errors.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "launcher/DeviceInfo.h"
#include "launcher/Guid.h"
#include "platform/http/HttpClient.h"

namespace {

constexpr std::string_view kUploadChannel = "webgl-dev";
constexpr std::string_view kUploadPath = "/api/LogWrenn";
constexpr std::string_view kSessionKey = "gameSessionId";
// An upload that hangs must not keep a transfer slot for the rest of the run.
constexpr double kUploadTimeoutSeconds = 30;

/// The two stopwatches, as readings of the engine clock (seconds).
struct Stopwatches {
    // A separate flag, so that 0 needs no special meaning as a clock reading.
    bool started = false;
    double first = 0;
    double previous = 0;
};

// Built at first use and kept for the whole process, so a second component continues the timing of
// the first.
Stopwatches& Watches() {
    static Stopwatches watches;
    return watches;
}

double ClockNow() { return engine::Runtime::Current().GetClock().Now(); }

/// Whole milliseconds, truncated like a stopwatch's; the tolerance keeps an interval that is exact
/// in decimal (0.25 s) from losing a millisecond to binary rounding of the clock readings.
long long WholeMilliseconds(double seconds) { return static_cast<long long>(std::floor(seconds * 1000.0 + 1e-6)); }

} // namespace

void LogMgr::Awake() {
    LogToServer = GameConfig::GamePackage_ChannelId() == kUploadChannel;
    WrennLogServer = DeploymentSettings::Current().WrennLogServer;
    // Comes after the assignment of LogToServer, which this call reads; reported earlier, this
    // milestone would not be uploaded.
    LogTimeToLocalServer("LogMgr Initial");
}

void LogMgr::SetHttpClient(std::shared_ptr<platform::http::HttpClient> client) {
    // A client is parked just when it still has pending requests. Passing the current client again
    // changes nothing, and passing null makes the next upload create a new one.
    if (_http && _http != client && _http->PendingCount() > 0) {
        _replacedClients.push_back(std::move(_http));
    }
    _http = std::move(client);
}

void LogMgr::ResetClassState() { Watches() = Stopwatches{}; }

void LogMgr::LogTimeToLocalServer(std::string_view state) {
    try {
        Stopwatches& watches = Watches();
        const double now = ClockNow();
        // The first milestone starts both watches at its own reading, so it reports 0.000 and 0ms.
        if (!watches.started) {
            watches.started = true;
            watches.first = now;
            watches.previous = now;
        }
        const double sincePrevious = now - watches.previous;
        const double sinceFirst = now - watches.first;

        if (LogToServer) {
            Upload(state, sincePrevious, sinceFirst);
        }
        // With milestones at 10.0, 10.25 and 11.0 s and negligible reporting time, the third logs
        // 1.000 and 750ms.
        engine::Log::Info(fmt::format("[Timer][NativeGame] {:.3f} State({}) time = {}ms", sinceFirst, state,
                                      WholeMilliseconds(sincePrevious)));
        // The clock is read again so that time spent on uploading and logging is not charged to
        // the next milestone; the total since the first still includes it. After an exception this
        // line is skipped, and the next interval reaches further back.
        watches.previous = ClockNow();
    } catch (...) {
        engine::Log::Error(std::string("[LogMgr] Milestone \"") + std::string(state) + "\" could not be reported: " +
                           engine::ErrorMessage(std::current_exception()) + "; the start-up goes on");
    }
}

void LogMgr::Upload(std::string_view state, double secondsSincePrevious, double secondsSinceFirst) {
    // An owned copy, because the completion callback can run after the caller's text is gone.
    const std::string name(state);
    try {
        auto& saveDate = GameMgr::SaveDate();
        // The id is created once and then reused, so the records that share this save data carry
        // the same session id.
        if (!saveDate.contains(std::string(kSessionKey))) {
            saveDate[std::string(kSessionKey)] = Game::Guid::NewGuid();
        }

        WrennLog record;
        record._id = 0;
        record.Time = std::chrono::system_clock::now();
        record.Server = "[Native]";
        record.RoleId = Game::DeviceInfo::DeviceId();
        record.UserId = 0;
        record.Command = name;
        record.CommandParam = fmt::format("{}ms", WholeMilliseconds(secondsSincePrevious));
        record.CommandParamMain = fmt::format("{:.3f}", secondsSinceFirst);
        record.GainItemType = saveDate[std::string(kSessionKey)];

        const std::string& endpoint = DeploymentSettings::Current().LogServiceEndpoint;
        if (endpoint.empty()) {
            // The record is dropped at each call without an endpoint, but the warning appears once
            // per component.
            if (!_warnedNoEndpoint) {
                _warnedNoEndpoint = true;
                engine::Log::Warning("[LogMgr] No log service endpoint is set in the deployment settings; "
                                     "milestones stay in the local log");
            }
            return;
        }

        platform::http::Request request;
        request.method = platform::http::Method::Post;
        request.url = endpoint + std::string(kUploadPath);
        request.body = record.ToJson();
        request.headers.push_back({"Content-Type", "application/json"});
        // No retries are requested, so a failed attempt is final for this milestone.
        request.retryCount = 0;
        request.timeoutSeconds = kUploadTimeoutSeconds;

        if (!_http) {
            _http = std::make_shared<platform::http::HttpClient>();
        }
        // The answer is not waited for; it is only looked at to say when the upload failed. The
        // callback holds nothing of this component, which may be gone by then.
        _http->Send(std::move(request)).OnCompleted([name](const platform::http::Response& response) {
            // Cancellation is passed over in silence, like success.
            if (response.IsSuccess() || response.IsCancelled()) {
                return;
            }
            // Without a response there is no HTTP status to name.
            const std::string why = response.IsNoResponse()
                                        ? std::string("no response from the log service")
                                        : "the log service answered HTTP " + std::to_string(response.statusCode);
            engine::Log::Warning("[LogMgr] Upload of milestone \"" + name + "\" failed: " + why +
                                 "; it stays in the local log only");
        });
    } catch (...) {
        // Errors end here, so the caller still writes its local line and advances the stopwatch.
        engine::Log::Warning("[LogMgr] Upload of milestone \"" + name +
                             "\" failed: " + engine::ErrorMessage(std::current_exception()) +
                             "; it stays in the local log only");
    }
}
