#pragma once

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Result.h"
#include "engine/Routine.h"
#include "launcher/ServerRecords.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::http {
class HttpClient;
struct Response;
} // namespace platform::http

/// Downloads the server list, asks the gate service whether a newer one exists, and leaves the active
/// server group and runtime server in `GameConfig`. Added to the update panel's scene object by the
/// launcher. Main thread only.
class VersionHelper : public engine::Component {
public:
    /// What the gate service is asked: serialised as one compact JSON object with the keys `url`,
    /// `md5`, `guid` in this order.
    struct GateCheckServerConfigRequest {
        /// The server list URL.
        std::string url;
        /// `Game::MD5Helper::BytesToHashToString` of the downloaded server list bytes (16 to 32 characters).
        std::string md5;
        /// A fresh random GUID, 36 characters, hyphenated, lowercase.
        std::string guid;

        std::string ToJson() const;
    };

    /// The gate service's answer.
    struct GateCheckServerConfigResponse {
        bool HasUpdate = false;
        /// With `HasUpdate`: a complete server list document, as JSON text.
        std::string ResourceData;

        /// Missing keys keep their defaults, a null `ResourceData` reads as empty, extra keys are ignored;
        /// malformed JSON or a member of the wrong type is an error naming the key.
        static engine::Result<GateCheckServerConfigResponse> FromJson(const std::string& json);
    };

    /// Status of the request in flight: -1 while waiting, 500 when no response arrived, otherwise the
    /// HTTP status of the response.
    std::int32_t Code = 0;
    /// Declared for the downloaded code; the shell never fills them.
    std::vector<GameFileVersion> StreamingAssetVersions;
    std::vector<GameFileVersion> Newest;
    /// The raw bytes of the last server list document that was read successfully.
    std::vector<std::uint8_t> GameServerData;

    /// One run of the download and the gate check, to be started through `CoroutineMgr::Run` (or any
    /// routine scheduler) and waited for. `onError` gets the failing status and is called at most once,
    /// as the last thing the run does; a run that ends without calling it has set
    /// `GameConfig::GameServerGroup()` and `GameConfig::RuntimeGameServer()` (built with no server). A
    /// run whose helper is destroyed before it ends, or that stops on an error, reports 500. Stopping the
    /// routine abandons the requests still in flight.
    engine::Routine GetServerListFile(std::function<void(std::int32_t)> onError);

    /// The byte count as "{0:f2}KB", "{0:f2}MB" above 2^20 or "{0:f2}GB" above 2^30 (after conversion to
    /// single precision; midpoints round away from zero): 1536 gives "1.50KB", 1048576 "1024.00KB".
    static std::string ToFileSizeDisplay(std::int64_t size);

    /// The client that carries the requests. Optional: without one, a client of its own is created at
    /// the first request. Takes effect for requests sent afterwards. The client must not outlive the
    /// engine runtime; this component drops its share when it is destroyed.
    void SetHttpClient(std::shared_ptr<platform::http::HttpClient> client);

protected:
    void OnDestroy() override;

private:
    static engine::Routine RunServerListFile(engine::Ref<VersionHelper> self,
                                             std::function<void(std::int32_t)> onError);
    std::shared_ptr<platform::http::HttpClient> Http();
    void TakeServerList(const platform::http::Response& response, const std::string& url);
    void TakeGateAnswer(const platform::http::Response& response, const std::string& gateUrl);

    std::shared_ptr<platform::http::HttpClient> _http;
};
