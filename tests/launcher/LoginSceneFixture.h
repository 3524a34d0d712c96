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
#include "tests/launcher/ServedContent.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"
#include "tests/support/TempDirectory.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

/// What a posted progress notification asked for and where the bar stood once the view had shown it.
struct Posting {
    std::string key;
    std::string msg;
    float progress = 0;
    float bar = 0;

    /// "key|msg|progress".
    std::string Text() const;
};

/// The store page of a newer client that the served server list names unless a test changes it.
inline constexpr const char* kNewPackageUrl = "https://store.example/client/new";

/// The versions and the store page the served server list names.
struct ServerListVersions {
    std::string PackageVersion = "1.2.0";
    std::vector<std::string> OtherVersion = {"1.1.0"};
    std::string NewPackageUrl = kNewPackageUrl;
};

/// A runtime with what the launcher flow reaches through the game manager's registry (event bus,
/// milestones, routines, statistics, resource manager), the real asset package as the client program
/// installs it, an English translation table and the login scene. The flow runs against the sample
/// content on the test's own `gameshell-content serve`, started with the test's fault rules by
/// `StartFlow`. Every class-wide state is reset afterwards.
class LoginSceneFixture : public engine::test::RuntimeFixture {
public:
    /// Bounds of `RunUntilDone`: transfers take real time while virtual frames take none, so the wait
    /// is bounded in wall time too.
    static constexpr int kFrameLimit = 1'000'000;
    static constexpr double kRealSecondsLimit = 30.0;

    LoginSceneFixture();
    ~LoginSceneFixture() override;

    /// Packs the sample content, serves it with `faults` (a JSON array of fault rules, as in the
    /// content tool's faults file), writes the package settings (channel `ChannelId`) and the server
    /// list (`ServerList`) that point the client at it, then starts the login view and its flow.
    void StartFlow(const std::string& faults = "[]");
    /// The client started again on the same cache and server, as a player would: a fresh package and
    /// login scene, and their flow.
    void StartFlowAgain();
    /// Replaces the real package by a scripted one (before `StartFlow`), for situations no server can
    /// bring about; it holds the name table of `kAssetTable`.
    ScriptedUpdatePackage& UseScriptedPackage();

    /// Runs frames until `done` holds; false when a bound was reached first.
    bool RunUntilDone(const std::function<bool()>& done);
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
    /// The progress notifications posted, in order.
    const std::vector<Posting>& Posted() const { return _posted; }
    /// Their `Posting::Text`s.
    std::vector<std::string> PostedTexts() const;
    float Bar() const;
    std::string BarText() const;
    /// Where the package caches the content.
    std::filesystem::path CacheFolder() const;

    static constexpr const char* kAssetTable =
        R"([{"Name":"GameMain","Ex":".bytes","Dir":"Assets/zPak/Code","UIAtlas":false}])";

    /// The package settings' channel, written by `StartFlow`.
    std::string ChannelId = "android_ts";
    /// What the served server list accepts, written by `StartFlow`.
    ServerListVersions ServerList;
    /// The served release; null before `StartFlow`.
    std::unique_ptr<ServedContent> Content;
    engine::test::LogCapture Log;
    RecordingStatisticSDK* Statistics = nullptr;
    TestLoginView* View = nullptr;
    std::vector<std::string> OpenedUrls;

private:
    TestLoginView* BuildLoginScene();
    std::string ServerListJson() const;

    engine::test::TempDirectory _folder;
    std::vector<Posting> _posted;
};

} // namespace launcher_test
