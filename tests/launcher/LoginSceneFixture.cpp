#include "tests/launcher/LoginSceneFixture.h"

#include "core/CoroutineMgr.h"
#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/INotificationCentre.h"
#include "core/LogMgr.h"
#include "core/NotificationCentre.h"
#include "engine/Fields.h"
#include "engine/Log.h"
#include "engine/ObjectTree.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "launcher/LoginMessageBoxInputView.h"
#include "launcher/LoginMessageBoxTipsViewMgr.h"
#include "platform/l10n/LocalizationManager.h"
#include "resources/ResMgr.h"
#include "sdk/SDKRef.h"
#include "sdk/StatisticSDKMgr.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <regex>
#include <utility>

namespace launcher_test {

const char* const kLoginSceneJson = R"json({
  "format": 1,
  "objects": [{
    "name": "LoginView",
    "components": [{"type": "Test.LoginView",
                    "fields": {"TipsView": {"ref": "tips"}, "LoginUpdatePanel": {"ref": "panel"}}}],
    "children": [
      {"name": "LoginUpdatePanel", "id": "panel", "components": [{"type": "LoginUpdatePanel"}],
       "children": [
         {"name": "SliderProgress", "components": [{"type": "engine.Slider"}]},
         {"name": "DesProgress", "components": [{"type": "engine.Text"}]}
       ]},
      {"name": "LoginMessageBoxTipsView", "id": "tips", "active": false,
       "components": [{"type": "LoginMessageBoxTipsView",
                       "fields": {"DesTitle": {"ref": "title"}, "BtnConfirm": {"ref": "confirm"}}}],
       "children": [
         {"name": "MaskBg"},
         {"name": "Frame", "children": [
           {"name": "DesTitle", "id": "title", "components": [{"type": "engine.Text"}]},
           {"name": "DesContent", "components": [{"type": "engine.Text"}]},
           {"name": "BtnConfirm", "id": "confirm", "components": [{"type": "engine.Button"}],
            "children": [{"name": "DesConfirm", "components": [{"type": "engine.Text"}]}]},
           {"name": "BtnCancel", "components": [{"type": "engine.Button"}],
            "children": [{"name": "DesCancel", "components": [{"type": "engine.Text"}]}]},
           {"name": "BtnBack", "components": [{"type": "engine.Button"}]},
           {"name": "BtnClose", "components": [{"type": "engine.Button"}]}
         ]}
       ]},
      {"name": "LoginMessageBoxInputView", "active": false, "components": [{"type": "LoginMessageBoxInputView"}],
       "children": [
         {"name": "DesTitle", "components": [{"type": "engine.Text"}]},
         {"name": "InputField", "components": [{"type": "engine.InputField"}]},
         {"name": "BtnConfirm", "components": [{"type": "engine.Button"}]},
         {"name": "BtnCancel", "components": [{"type": "engine.Button"}]}
       ]}
    ]
  }]
})json";

namespace {

/// English texts for the terms the launcher shows, so a test sees each text went through the lookup.
constexpr const char* kTranslations = R"json({
  "languages": ["English"],
  "terms": {
    "确定": ["OK"],
    "提示": ["Notice"],
    "网络连接似乎出了点问题": ["The network seems to have a problem"],
    "网络错误": ["Network error"],
    "是否重新连接服务器": ["Reconnect to the server?"],
    "版本更新": ["Version update"],
    "当前版本 {0}": ["Current version {0}"],
    "最新版本 {0}": ["Newest version {0}"],
    "下载更新": ["Download update"],
    "检测到大小为{0}的内容需要更新 是否开始下载": ["{0} of new content. Download now?"],
    "正在查找游戏更新": ["Looking for updates"],
    "检测更新": ["Checking for updates"],
    "正在正在完成更新": ["Finishing the update"],
    "加载数据列表": ["Loading the asset list"]
  }
})json";

void ResetClassState() {
    GameMgr::ResetClassState();
    GameConfig::ResetClassState();
    LogMgr::ResetClassState();
    CoroutineMgr::ResetClassState();
    platform::l10n::LocalizationManager::Reset();
}

} // namespace

void TestLoginView::Prepare() {
    MessageBoxTipsViewMgr = std::make_shared<LoginMessageBoxTipsViewMgr>();
    MessageBoxTipsViewMgr->InitialForLogin(TipsView.Get());
    MessageBoxTipsViewMgr->Hide();
    LoginUpdatePanelMgr = std::make_shared<::LoginUpdatePanelMgr>();
    LoginUpdatePanelMgr->Initial(this, LoginUpdatePanel.Get());
    GameMgr::NC->AddForView(GetGameObject(), LoadNotify, [flow = std::weak_ptr(LoginUpdatePanelMgr)](Notify& notify) {
        if (const auto live = flow.lock()) {
            ShowLoadNotify(*live, notify);
        }
    });
}

void TestLoginView::Begin() {
    Prepare();
    LoginUpdatePanelMgr->Run();
}

void TestLoginView::Fields(engine::FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("TipsView", TipsView);
    visitor.Field("LoginUpdatePanel", LoginUpdatePanel);
}

void TestLoginView::OnDestroy() {
    if (LoginUpdatePanelMgr) {
        LoginUpdatePanelMgr->Release();
    }
}

void RecordingStatisticSDK::EventTrack(const std::string& eventKey, const SDKEventInfo& info) {
    if (eventKey != "lg_game_star") {
        return;
    }
    Phase phase;
    if (const auto found = info.find("game_star_phase"); found != info.end()) {
        phase.phase = PayloadText(found->second);
    }
    if (const auto found = info.find("game_star_duration"); found != info.end()) {
        if (const auto* seconds = std::get_if<double>(&found->second)) {
            phase.duration = *seconds;
        }
    }
    Phases.push_back(phase);
}

std::vector<std::string> RecordingStatisticSDK::PhaseNames() const {
    std::vector<std::string> names;
    for (const auto& phase : Phases) {
        names.push_back(phase.phase);
    }
    return names;
}

LauncherContentServer::LauncherContentServer() {
    _server.set_keep_alive_timeout(1);
    _server.Get(kListPath, [this](const httplib::Request& /*request*/, httplib::Response& response) {
        const std::lock_guard lock(_mutex);
        ++_listRequests;
        const Reply reply = _list.empty() ? Reply{404, ""} : _list.front();
        if (_list.size() > 1) {
            _list.pop_front();
        }
        response.status = reply.status;
        response.set_content(reply.body, "application/json");
    });
    _server.Post(kGatePath, [this](const httplib::Request& /*request*/, httplib::Response& response) {
        const std::lock_guard lock(_mutex);
        ++_gateRequests;
        response.status = 200;
        response.set_content(R"({"HasUpdate":false,"ResourceData":null})", "application/json");
    });
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    // stop() is ignored until the accept loop runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!_server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

LauncherContentServer::~LauncherContentServer() {
    _server.stop();
    _thread.join();
}

std::string LauncherContentServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

void LauncherContentServer::AnswerList(int status, std::string body) {
    const std::lock_guard lock(_mutex);
    _list.push_back(Reply{status, std::move(body)});
}

bool LauncherContentServer::HasListAnswers() const {
    const std::lock_guard lock(_mutex);
    return !_list.empty();
}

int LauncherContentServer::ListRequests() const {
    const std::lock_guard lock(_mutex);
    return _listRequests;
}

int LauncherContentServer::GateRequests() const {
    const std::lock_guard lock(_mutex);
    return _gateRequests;
}

LoginSceneFixture::LoginSceneFixture() {
    engine::Log::SetConsoleEnabled(false);
    ResetClassState();
    auto& types = Engine().Types();
    for (const auto& registered :
         {types.Register<TestLoginView>("Test.LoginView"), types.Register<LoginUpdatePanel>("LoginUpdatePanel"),
          types.Register<LoginMessageBoxTipsView>("LoginMessageBoxTipsView"),
          types.Register<LoginMessageBoxInputView>("LoginMessageBoxInputView")}) {
        EXPECT_TRUE(registered.IsOk()) << registered.Error();
    }

    auto& translations = platform::l10n::LocalizationManager::Current();
    EXPECT_TRUE(translations.AddTableText(kTranslations, "launcher-test.json"));
    translations.SetCurrentLanguage("English");

    Engine().App().SetVersion("1.2.0");
    Engine().App().SetOpenUrlHook([this](std::string_view url) { OpenedUrls.emplace_back(url); });
    WritePackageSetting("android_ts");

    platform::assets::AssetPackage::Settings() = {};
    Package = &ScriptedUpdatePackage::InstallNew();
    Package->Assets.AddText(std::string(ResMgr::AssetInfosPath), kAssetTable);

    auto* managers = engine::GameObject::Create("GameMgr");
    GameMgr::LogMgr = managers->AddComponent<LogMgr>();
    GameMgr::CoroutineMgr = managers->AddComponent<CoroutineMgr>();
    auto* centre = managers->AddComponent<NotificationCentre>();
    GameMgr::NC = engine::Ref<INotificationCentre>::FromInterface(centre, centre);
    auto* statistics = managers->AddComponent<StatisticSDKMgr>();
    GameMgr::StatisticSDKMgr = statistics;
    Statistics = engine::GameObject::Create("Recording", managers)->AddComponent<RecordingStatisticSDK>();
    statistics->AddSDK(SDKRef<IStatisticSDK>(Statistics));
    GameMgr::ResMgr = engine::GameObject::Create("ResMgr")->AddComponent<ResMgr>();

    GameMgr::NC->Add(managers, LoginViewBase::LoadNotify, [posted = _posted](Notify& notify) {
        const auto text = [&notify](std::string_view key) {
            const PayloadValue* value = notify.Find(key);
            return value != nullptr ? PayloadText(*value) : std::string("<none>");
        };
        posted->push_back(text("key") + "|" + text("msg") + "|" + text("progress"));
    });

    const auto scene = engine::Template::Parse(kLoginSceneJson, "Login.prefab");
    EXPECT_TRUE(scene.IsOk()) << scene.Error();
    if (scene.IsOk()) {
        const auto built = engine::Instantiate(*scene.Value());
        EXPECT_TRUE(built.IsOk()) << built.Error();
        if (built.IsOk()) {
            View = built.Value()->GetComponent<TestLoginView>();
        }
    }
    EXPECT_NE(View, nullptr);
}

LoginSceneFixture::~LoginSceneFixture() {
    platform::assets::AssetPackage::Install(nullptr);
    // The runtime goes first, with the HTTP clients of its components, so the server finds its
    // connections closed.
    ShutDown();
    ResetClassState();
}

std::string LoginSceneFixture::GroupJson(const std::string& packageVersion,
                                         const std::vector<std::string>& otherVersions,
                                         const std::string& newPackageUrl) const {
    return nlohmann::json{{"Area", "cn"},
                          {"Platform", "android"},
                          {"ResourcesKey", "res"},
                          {"GameVersionFiles", "bundles-android/versions.json"},
                          {"GateUrl", Server.Url("/gate")},
                          {"NewPackageUrl", newPackageUrl},
                          {"PackageVersion", packageVersion},
                          {"OtherVersion", otherVersions}}
        .dump();
}

void LoginSceneFixture::WritePackageSetting(const std::string& channelId) {
    Data().Write("Resources/Configs/GamePackageSetting.json",
                 nlohmann::json{{"ChannelId", channelId}, {"ServerListFileUrl", Server.Url("/cdn/")}}.dump());
    GameConfig::ResetClassState();
}

void LoginSceneFixture::StartFlow() {
    Log.Clear();
    if (!Server.HasListAnswers()) {
        Server.AnswerList(200, GroupJson("1.2.0"));
    }
    View->Begin();
}

bool LoginSceneFixture::RunUntilBoxOrFinish() {
    return RunUntilDone([this] { return BoxShown() || View->DownloadFinishCount > 0 || Engine().IsQuitting(); });
}

bool LoginSceneFixture::BoxShown() const {
    return View->TipsView && View->TipsView->GetGameObject()->ActiveSelf();
}

std::string LoginSceneFixture::BoxTitle() const {
    return View->TipsView->DesTitle ? View->TipsView->DesTitle->GetText() : std::string("<no title label>");
}

std::string LoginSceneFixture::BoxContent() const {
    return View->TipsView->DesContent ? View->TipsView->DesContent->GetText() : std::string("<no content label>");
}

bool LoginSceneFixture::Press(std::string_view button) {
    LoginMessageBoxTipsView& tips = *View->TipsView;
    engine::Button* target = button == "BtnConfirm"  ? tips.BtnConfirm.Get()
                             : button == "BtnCancel" ? tips.BtnCancel.Get()
                             : button == "BtnBack"   ? tips.BtnBack.Get()
                                                     : tips.BtnClose.Get();
    return target != nullptr && target->GetGameObject()->ActiveInHierarchy() && target->Click();
}

std::vector<std::string> LoginSceneFixture::AnswerUntilFinished() {
    std::vector<std::string> titles;
    for (int boxes = 0; boxes < 10; ++boxes) {
        if (!RunUntilBoxOrFinish()) {
            ADD_FAILURE() << "the flow neither finished nor asked anything";
            return titles;
        }
        if (!BoxShown()) {
            return titles;
        }
        titles.push_back(BoxTitle());
        EXPECT_TRUE(Press("BtnConfirm"));
    }
    ADD_FAILURE() << "more boxes than any scripted run shows";
    return titles;
}

std::vector<std::string> LoginSceneFixture::Milestones() const {
    static const std::regex kMilestone(R"(^\[Timer\]\[NativeGame\] \d+\.\d{3} State\((.*)\) time = \d+ms$)");
    std::vector<std::string> names;
    for (const auto& line : Log.Lines()) {
        std::smatch match;
        if (std::regex_match(line, match, kMilestone)) {
            names.push_back(match[1]);
        }
    }
    return names;
}

float LoginSceneFixture::Bar() const {
    return View->LoginUpdatePanel->SliderProgress->Value();
}

std::string LoginSceneFixture::BarText() const {
    return View->LoginUpdatePanel->DesProgress->GetText();
}

} // namespace launcher_test
