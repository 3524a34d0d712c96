#pragma once

#include "core/Notify.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "launcher/LoginMessageBoxTipsView.h"
#include "launcher/LoginUpdatePanel.h"
#include "launcher/LoginUpdatePanelMgr.h"
#include "launcher/LoginViewBase.h"
#include "sdk/IStatisticSDK.h"
#include "tests/launcher/ScriptedUpdatePackage.h"
#include "tests/support/CallRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

#include <httplib.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace launcher_test {

/// The login scene as the tests build it: a login view with the update panel and the message box
/// below it. The box starts hidden and names only some of its widgets in fields; the others (and the
/// panel's) are found by name.
extern const char* const kLoginSceneJson;

/// Stands in for the login view: builds the message box controller and the flow the way the view's
/// `Initial` does, maps the progress notification onto the bar and counts hand-overs.
class TestLoginView : public engine::Component, public LoginViewBase {
public:
    engine::Ref<LoginMessageBoxTipsView> TipsView;
    engine::Ref<::LoginUpdatePanel> LoginUpdatePanel;
    std::shared_ptr<::LoginUpdatePanelMgr> LoginUpdatePanelMgr;
    int DownloadFinishCount = 0;

    /// Creates the box controller (hidden) and the flow, subscribes to the progress notification.
    void Prepare();
    /// `Prepare`, then starts the flow.
    void Begin();

    void DownloadFinish() override { ++DownloadFinishCount; }
    void Fields(engine::FieldVisitor& visitor) override;

protected:
    void OnDestroy() override;
};

/// A statistics adapter that keeps the "lg_game_star" phases it is sent, with their durations.
class RecordingStatisticSDK : public engine::Component, public IStatisticSDK {
public:
    struct Phase {
        std::string phase;
        double duration = -1;
    };
    std::vector<Phase> Phases;

    std::optional<std::string> StatisticSDKName() const override { return "Recording"; }
    void SetOtherInfo(const SDKInfo& /*info*/) override {}
    void Initial() override {}
    void Login(const SDKInfo& /*info*/, bool /*success*/) override {}
    void Logout() override {}
    void EnterGame(const SDKInfo& /*info*/) override {}
    void ExitGame(const SDKInfo& /*info*/) override {}
    void CreateRole(const SDKInfo& /*info*/) override {}
    void UploadRoleInfo(const SDKInfo& /*info*/) override {}
    void StartLevel(const SDKInfo& /*info*/) override {}
    void FinishLevel(const SDKInfo& /*info*/) override {}
    void FailLevel(const SDKInfo& /*info*/) override {}
    void Pay(const SDKInfo& /*param*/) override {}
    void EventTrack(const std::string& eventKey, const SDKEventInfo& info) override;
    void OtherEvent(const std::string& /*key*/) override {}
    std::string GetDistinctId() override { return {}; }

    std::vector<std::string> PhaseNames() const;
};

/// The content server and the gate service on one loopback port. Each server list request takes the
/// next queued answer (the last one stays); requests are counted.
class LauncherContentServer {
public:
    static constexpr const char* kListPath = "/cdn/develop/ServerList.json";
    static constexpr const char* kGatePath = "/gate/api/server/checkresource";

    LauncherContentServer();
    LauncherContentServer(const LauncherContentServer&) = delete;
    LauncherContentServer& operator=(const LauncherContentServer&) = delete;
    ~LauncherContentServer();

    std::string Url(const std::string& path) const;
    /// Queues answers of the server list; the last one answers every later request too.
    void AnswerList(int status, std::string body);
    bool HasListAnswers() const;
    int ListRequests() const;
    int GateRequests() const;

private:
    struct Reply {
        int status = 200;
        std::string body;
    };

    mutable std::mutex _mutex;
    std::deque<Reply> _list;
    int _listRequests = 0;
    int _gateRequests = 0;
    httplib::Server _server;
    std::thread _thread;
    int _port = -1;
};

/// A runtime with what the launcher flow reaches through the game manager's registry (event bus,
/// milestones, routines, statistics, resource manager), the scripted package, a content server, an
/// English translation table and the login scene. Every class-wide state is reset afterwards.
class LoginSceneFixture : public engine::test::RuntimeFixture {
public:
    LoginSceneFixture();
    ~LoginSceneFixture() override;

    /// A server list document accepting `packageVersion` and `otherVersions`.
    std::string GroupJson(const std::string& packageVersion, const std::vector<std::string>& otherVersions = {"1.1.0"},
                          const std::string& newPackageUrl = kNewPackageUrl) const;
    /// Writes the package settings for `channelId`, pointing at the content server.
    void WritePackageSetting(const std::string& channelId);

    /// Starts the login view and its flow; the server list accepts the client's version "1.2.0" unless
    /// the test queued answers of its own.
    void StartFlow();
    /// Runs frames until `done` holds (bounded in wall time, for the loopback requests).
    bool RunUntilDone(const std::function<bool()>& done) { return RunUntil(done, 20.0); }
    /// Runs frames until the box shows or the hand-over happened.
    bool RunUntilBoxOrFinish();

    bool BoxShown() const;
    std::string BoxTitle() const;
    std::string BoxContent() const;
    /// Clicks one of the box's buttons; false when it could not be clicked (hidden).
    bool Press(std::string_view button);
    /// Answers every box with the confirm button until the hand-over; the titles seen, in order.
    std::vector<std::string> AnswerUntilFinished();

    /// The milestone names logged since the flow started, in order.
    std::vector<std::string> Milestones() const;
    /// The progress notifications posted, as "key|msg|progress".
    const std::vector<std::string>& Posted() const { return *_posted; }
    float Bar() const;
    std::string BarText() const;

    static constexpr const char* kNewPackageUrl = "https://store.example/client/new";
    static constexpr const char* kAssetTable =
        R"([{"Name":"GameMain","Ex":".bytes","Dir":"Assets/zPak/Code","UIAtlas":false}])";

    LauncherContentServer Server;
    engine::test::LogCapture Log;
    ScriptedUpdatePackage* Package = nullptr;
    RecordingStatisticSDK* Statistics = nullptr;
    TestLoginView* View = nullptr;
    std::vector<std::string> OpenedUrls;

private:
    std::shared_ptr<std::vector<std::string>> _posted = std::make_shared<std::vector<std::string>>();
};

} // namespace launcher_test
