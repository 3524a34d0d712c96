/*
 * Builds the surroundings the launcher flow needs and steps it frame by frame for the tests. The
 * constructor fills the class-wide registries, the translations and the asset package before it
 * creates the login scene; StartFlow then serves the content, writes the settings that point at it
 * and starts the view. Progress travels as notifications: the view's handler moves the bar, and a
 * second subscriber records the posting with the bar's position. Tests answer message boxes
 * through Press and read results from the log, the statistics adapter, the postings and the
 * server's request counts. The class-wide state is cleared at both ends, so tests do not see each
 * other's managers.
 */
#include "tests/launcher/LoginSceneFixture.h"

#include "core/CoroutineMgr.h"
#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/INotificationCentre.h"
#include "core/LogMgr.h"
#include "core/NotificationCentre.h"
#include "engine/Fields.h"
#include "engine/Lifecycle.h"
#include "engine/Log.h"
#include "engine/ObjectTree.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "launcher/LoginMessageBoxInputView.h"
#include "launcher/LoginMessageBoxTipsViewMgr.h"
#include "platform/assets/BundlePackage.h"
#include "platform/l10n/LocalizationManager.h"
#include "resources/ResMgr.h"
#include "sdk/SDKRef.h"
#include "sdk/StatisticSDKMgr.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <stdexcept>
#include <variant>

namespace launcher_test {

using tools::test::SamplePackage;

// A ref holds the id of another object in this text, not its name: TipsView points at "tips", the
// id of the LoginMessageBoxTipsView object. DesTitle, BtnConfirm and BtnCancel occur in both
// message boxes, so these names are unique only within one box.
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

// These statics outlive a fixture, so the constructor and the destructor both clear them. Without
// that, a test would start with the managers, settings or translations of the one before.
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
    // The leading :: is needed because the member of the same name hides the class inside
    // TestLoginView.
    LoginUpdatePanelMgr = std::make_shared<::LoginUpdatePanelMgr>();
    LoginUpdatePanelMgr->Initial(this, LoginUpdatePanel.Get());
    // The handler holds the flow weakly. A shared pointer here would keep the flow alive for as
    // long as the subscription lasts, and the tests that wait for a released flow to expire would
    // never see it go. A notification that comes after the flow has gone is ignored.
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
    // The strings match the keys under "fields" in kLoginSceneJson, which is how the refs in the
    // scene text reach these members.
    visitor.Field("TipsView", TipsView);
    visitor.Field("LoginUpdatePanel", LoginUpdatePanel);
}

void TestLoginView::OnDestroy() {
    // Null when the view goes away before Prepare has run, or after a test has reset the pointer
    // itself.
    if (LoginUpdatePanelMgr) {
        LoginUpdatePanelMgr->Release();
    }
}

// Events with another key are dropped, so Phases holds the launcher's phases alone. A phase
// without a name is kept with an empty one, and a duration that is absent or not stored as a
// double stays at -1.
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

std::string Posting::Text() const {
    // The number goes through PayloadText like the other payload values, so a progress of 1.0F
    // ends the text as "|1" and not as "|1.000000".
    return key + "|" + msg + "|" + PayloadText(PayloadValue(progress));
}

LoginSceneFixture::LoginSceneFixture() {
    engine::Log::SetConsoleEnabled(false);
    ResetClassState();
    auto& types = Engine().Types();
    // All four types are registered before BuildLoginScene runs, because the scene text refers to
    // them by these names.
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
    // Keeps the addresses the flow opens, so a test can tell an opened store page from one that
    // stayed closed.
    Engine().App().SetOpenUrlHook([this](std::string_view url) { OpenedUrls.emplace_back(url); });

    // As the client program sets the package up: its cache in the persistent folder, the key from
    // the deployment (known once the content is packed).
    platform::assets::AssetPackage::Settings() = {};
    platform::assets::AssetPackage::Settings().CacheDirectory = CacheFolder();
    platform::assets::AssetPackage::Install(std::make_unique<platform::assets::BundlePackage>());

    auto* managers = engine::GameObject::Create("GameMgr");
    GameMgr::LogMgr = managers->AddComponent<LogMgr>();
    GameMgr::CoroutineMgr = managers->AddComponent<CoroutineMgr>();
    auto* centre = managers->AddComponent<NotificationCentre>();
    GameMgr::NC = engine::Ref<INotificationCentre>::FromInterface(centre, centre);
    auto* statistics = managers->AddComponent<StatisticSDKMgr>();
    GameMgr::StatisticSDKMgr = statistics;
    // The same adapter is handed to the statistics manager and kept in Statistics, so phases the
    // flow reports through the manager arrive where the tests read them.
    Statistics = engine::GameObject::Create("Recording", managers)->AddComponent<RecordingStatisticSDK>();
    statistics->AddSDK(SDKRef<IStatisticSDK>(Statistics));
    GameMgr::ResMgr = engine::GameObject::Create("ResMgr")->AddComponent<ResMgr>();

    // At the default priority, after the view's handler: the bar has moved when this reads it.
    GameMgr::NC->Add(managers, LoginViewBase::LoadNotify, [this](Notify& notify) {
        const auto text = [&notify](std::string_view key) {
            const PayloadValue* value = notify.Find(key);
            return value != nullptr ? PayloadText(*value) : std::string("<none>");
        };
        const PayloadValue* progress = notify.Find(LoginViewBase::LoadNotify_Progress);
        const float* number = progress != nullptr ? std::get_if<float>(progress) : nullptr;
        // View is null while a login scene is being built or torn down, and Bar() would
        // dereference it. The bar is then recorded as -1, as is a progress that is missing or not
        // a float; both lie outside the 0 to 1 of the bar.
        _posted.push_back({text(LoginViewBase::LoadNotify_Key), text(LoginViewBase::LoadNotify_Msg),
                           number != nullptr ? *number : -1.0F, View != nullptr ? Bar() : -1.0F});
    });

    // Comes last, once the types, translations and GameMgr entries that the scene and its flow
    // rely on are in place.
    View = BuildLoginScene();
}

LoginSceneFixture::~LoginSceneFixture() {
    platform::assets::AssetPackage::Install(nullptr);
    // The runtime goes first, with the HTTP clients of its components, so the server finds its
    // connections closed.
    ShutDown();
    Content.reset();
    // Cleared after ShutDown, so that a view whose OnDestroy releases its flow still runs against
    // filled registries.
    ResetClassState();
}

// A text that does not parse or build is recorded as a test failure and gives null. Each step runs
// only after the one before succeeded, since Value() is meaningful only on an Ok result.
TestLoginView* LoginSceneFixture::BuildLoginScene() {
    const auto scene = engine::Template::Parse(kLoginSceneJson, "Login.prefab");
    EXPECT_TRUE(scene.IsOk()) << scene.Error();
    TestLoginView* view = nullptr;
    if (scene.IsOk()) {
        const auto built = engine::Instantiate(*scene.Value());
        EXPECT_TRUE(built.IsOk()) << built.Error();
        if (built.IsOk()) {
            view = built.Value()->GetComponent<TestLoginView>();
        }
    }
    EXPECT_NE(view, nullptr);
    return view;
}

std::filesystem::path LoginSceneFixture::CacheFolder() const {
    return _folder.Path() / "persistent" / "ContentCache";
}

// Reads the server's address, so it can run only once Content exists and has started. ServerList
// is taken as it stands at this moment: a change a test makes after StartFlow no longer reaches
// the served list.
std::string LoginSceneFixture::ServerListJson() const {
    return nlohmann::json{{"Area", "cn"},
                          {"Platform", "android"},
                          {"ResourcesKey", SamplePackage::kResourcesKey},
                          {"GameVersionFiles", SamplePackage::kVersionFile},
                          {"GateUrl", Content->Url()},
                          {"NewPackageUrl", ServerList.NewPackageUrl},
                          {"PackageVersion", ServerList.PackageVersion},
                          {"OtherVersion", ServerList.OtherVersion}}
        .dump();
}

// The order is forced by what each step needs: the server list and the package settings contain
// the address of the running server, and the public key exists only once the content is packed.
// The view starts last and finds all of it ready. A test therefore sets ChannelId, ServerList, the
// client version, the platform and a scripted package before this call.
void LoginSceneFixture::StartFlow(const std::string& faults) {
    Content = std::make_unique<ServedContent>(_folder.Path() / "content");
    // Thrown, so that the test ends here rather than waiting for a flow that cannot run.
    if (!Content->Packed() || !Content->Start(faults)) {
        throw std::runtime_error("no content server to run the launcher flow against (see the failures above)");
    }
    Content->WriteServerList(ServerListJson());
    // Given as the client program's package settings file, which replaces the built-in settings on
    // every platform, the editor's included.
    const std::filesystem::path packageSettings =
        _folder.Write("GamePackageSetting.json", nlohmann::json{{"ChannelId", ChannelId},
                                                                {"ResourcesKey", SamplePackage::kResourcesKey},
                                                                {"ServerListFileUrl", Content->Url("/")}}
                                                     .dump());
    GameConfig::ResetClassState();
    if (const engine::Status loaded = GameConfig::LoadGamePackageSetting(packageSettings); !loaded) {
        throw std::runtime_error(loaded.Error());
    }
    platform::assets::AssetPackage::Settings().PublicKey = Content->PublicKey();
    // Dropped here so that Milestones() begins with this flow and not with lines from the set-up.
    Log.Clear();
    View->Begin();
}

void LoginSceneFixture::StartFlowAgain() {
    engine::GameObject* previous = View->GetGameObject();
    // Cleared before the old scene is destroyed, so that a notification posted meanwhile is
    // recorded without reading a bar that is going away.
    View = nullptr;
    engine::DestroyImmediate(previous);
    // The class-wide settings are left alone, so the new package works with the same cache folder
    // and public key and can find what the first start stored.
    platform::assets::AssetPackage::Install(std::make_unique<platform::assets::BundlePackage>());
    View = BuildLoginScene();
    // Only the log starts afresh. Postings, statistics and the server's request counts run on over
    // both starts: a file fetched once by each start counts 2. DownloadFinishCount belongs to the
    // view and so begins at 0 again.
    Log.Clear();
    View->Begin();
}

// The scripted package takes the place of the one the constructor installed. StartFlowAgain would
// put a BundlePackage back, so the two do not combine.
ScriptedUpdatePackage& LoginSceneFixture::UseScriptedPackage() {
    ScriptedUpdatePackage& package = ScriptedUpdatePackage::InstallNew();
    package.Assets.AddText(std::string(ResMgr::AssetInfosPath), kAssetTable);
    return package;
}

// The callback ends the run either because `done` holds or because the frame bound is passed, and
// RunUntil may stop by itself on wall time. The last answer of `done` is therefore kept apart in
// `held`, so both bounds come out as false. `done` is asked before the counter moves, so a
// condition that already holds costs no frame count.
bool LoginSceneFixture::RunUntilDone(const std::function<bool()>& done) {
    int frames = 0;
    bool held = false;
    RunUntil(
        [&] {
            held = done();
            return held || ++frames > kFrameLimit;
        },
        kRealSecondsLimit);
    return held;
}

// Quitting ends the wait as well, so true alone does not tell what happened: callers look at
// BoxShown or DownloadFinishCount next. That count never falls, so after a hand-over on the same
// view this returns at once.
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

// Any name other than the first three selects BtnClose, so a misspelt name presses that one.
// ActiveInHierarchy also covers the parents: a button that is active itself still counts as hidden
// while its box is.
bool LoginSceneFixture::Press(std::string_view button) {
    LoginMessageBoxTipsView& tips = *View->TipsView;
    engine::Button* target = button == "BtnConfirm"  ? tips.BtnConfirm.Get()
                             : button == "BtnCancel" ? tips.BtnCancel.Get()
                             : button == "BtnBack"   ? tips.BtnBack.Get()
                                                     : tips.BtnClose.Get();
    return target != nullptr && target->GetGameObject()->ActiveInHierarchy() && target->Click();
}

// Each round waits, notes the title and confirms. With one failed update check the first two
// rounds collect "Notice" and "Download update", and the third finds no box and returns both. The
// list also ends when the application quits. Ten answered boxes count as a failure, which keeps a
// flow that asks forever from hanging the test.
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
    // Takes the name out of a timer line: "[Timer][NativeGame] 0.250 State(ResMgr Initial Start)
    // time = 16ms" gives "ResMgr Initial Start". The greedy group runs to the last ") time = ", so
    // a name may contain brackets. Lines of another shape are skipped.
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

std::vector<std::string> LoginSceneFixture::PostedTexts() const {
    std::vector<std::string> texts;
    for (const Posting& posting : _posted) {
        texts.push_back(posting.Text());
    }
    return texts;
}

// Goes through View unchecked, so it must not be called once a test has destroyed the scene.
float LoginSceneFixture::Bar() const {
    return View->LoginUpdatePanel->SliderProgress->Value();
}

std::string LoginSceneFixture::BarText() const {
    return View->LoginUpdatePanel->DesProgress->GetText();
}

} // namespace launcher_test
