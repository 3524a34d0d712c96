#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"

namespace platform::http {
class HttpClient;
}

/// Times the start-up: every component of the start-up path reports a named milestone, which is
/// logged with the time since the previous milestone and since the first one, and, on the package
/// channel "webgl-dev", sent as one `WrennLog` record to the log service. Lives on the game
/// manager's scene object. Main thread only.
class LogMgr : public engine::Component {
public:
    /// Whether milestones go to the log service; decided when the component wakes (package channel
    /// "webgl-dev").
    bool LogToServer = false;
    /// Base address of the log service for the downloaded code, from the deployment settings; the
    /// shell itself never reads it.
    std::string WrennLogServer;

    /// Reports the milestone `state`: logs "[Timer][NativeGame] {s:f3} State({state}) time = {ms}ms"
    /// (seconds since the first milestone of the process, whole milliseconds since the previous one,
    /// both on the engine's clock), and with `LogToServer` posts the record without waiting for it.
    /// Never throws; a failed upload is logged and changes nothing else.
    void LogTimeToLocalServer(std::string_view state);

    /// The client that carries the uploads from now on. Optional: without one, a client of its own
    /// is created at the first upload ("LogMgr Initial", while waking). A replaced client is kept
    /// until this component goes, so uploads already queued on it still run. Clients go away with
    /// this component, before the engine runtime ends; whoever shares one must not keep it beyond
    /// that either.
    void SetHttpClient(std::shared_ptr<platform::http::HttpClient> client);

    /// Forgets the class-wide stopwatches, so the next milestone is the first again (tests).
    static void ResetClassState();

protected:
    void Awake() override;

private:
    void Upload(std::string_view state, double secondsSincePrevious, double secondsSinceFirst);

    std::shared_ptr<platform::http::HttpClient> _http;
    std::vector<std::shared_ptr<platform::http::HttpClient>> _replacedClients;
    bool _warnedNoEndpoint = false;
};
