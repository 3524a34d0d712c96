/*
 * Boots the client and ties its services together. Awake keeps a single instance alive and calls
 * SetUpComponents, which adds the managers to this object, creates the registered SDKs and hands
 * each to the manager of its kind. Start then follows the mode chosen in Awake: it opens the login
 * view, does nothing, or prepares resources and runs the hotfix stage. The managers are held in
 * class-wide references. SDKs and other code talk through the notification centre `NC`, which has
 * to exist before the SDK helpers are called.
 */
#include "core/GameMgr.h"

#include <map>
#include <stdexcept>
#include <string>

#include "core/CoroutineMgr.h"
#include "core/EventConst.h"
#include "core/ExceptionText.h"
#include "core/GameHost.h"
#include "core/INotificationCentre.h"
#include "core/GameCulture.h"
#include "core/GameExtension.h"
#include "core/LanguageSelection.h"
#include "core/LogMgr.h"
#include "core/MonitorMgr.h"
#include "core/NotificationCentre.h"
#include "core/UpdateMgr.h"
#include "engine/Errors.h"
#include "engine/Fields.h"
#include "engine/Input.h"
#include "engine/ObjectTree.h"
#include "engine/Resources.h"
#include "engine/Lifecycle.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/Task.h"
#include "launcher/DeviceInfo.h"
#include "launcher/LoginView.h"
#include "resources/GameSpriteMgr.h"
#include "resources/ResMgr.h"
#include "sdk/AdSDKMgr.h"
#include "sdk/ILoginSDK.h"
#include "sdk/IPaySDK.h"
#include "sdk/IStatisticSDK.h"
#include "sdk/IWhatTheFuckSDK.h"
#include "sdk/LoginSDKMgr.h"
#include "sdk/LoginSDK_Sunmote.h"
#include "sdk/PaySDKMgr.h"
#include "sdk/StatisticSDKMgr.h"
#include "sdk/WhatTheFuckSDKMgr.h"

namespace {

// Platforms without a case of their own, the Windows editor among them, share the key "editor".
std::string PlatformKey(engine::PlatformKind platform) {
    switch (platform) {
    case engine::PlatformKind::Android:
        return "android";
    case engine::PlatformKind::IPhonePlayer:
        return "ios";
    case engine::PlatformKind::WebGLPlayer:
        return "webgl";
    case engine::PlatformKind::WindowsPlayer:
        return "windows";
    default:
        return "editor";
    }
}

void Milestone(std::string_view state) {
    // LogMgr is empty until SetUpComponents has added it; a milestone before that is dropped.
    if (GameMgr::LogMgr) {
        GameMgr::LogMgr->LogTimeToLocalServer(state);
    }
}

/// Gives the new component to its manager as the interface of its kind; a component that does not
/// implement it hands over an empty instance.
template <class Interface>
engine::Ref<Interface> AsInterface(engine::Component* component) {
    // dynamic_cast also turns a null component into a null interface, so a failed creation takes
    // the same path as a component of the wrong type.
    return engine::Ref<Interface>::FromInterface(component, dynamic_cast<Interface*>(component));
}

} // namespace

void GameMgr::Fields(engine::FieldVisitor& visitor) {
    // The base class's fields are visited before the ones declared here.
    Component::Fields(visitor);
    visitor.Field("LogLevel", LogLevel);
    visitor.Field("LogAssetPackage", LogAssetPackage);
    visitor.Field("NeedQuit", NeedQuit);
}

void GameMgr::Awake() {
    // This and the culture switch come before the instance check, so a second GameMgr repeats both
    // before it removes itself.
    GameCulture::SaveCulture(SaveDate());
    GameCulture::SetCulture("en-US");
    // While an instance exists, a newcomer destroys its own object and leaves before it can
    // replace `Instance` or add a second set of managers.
    if (Instance) {
        engine::Destroy(GetGameObject());
        return;
    }
    auto& runtime = engine::Runtime::Current();
    runtime.GetTweens().Init(2048);
    runtime.App().SetDeveloperConsoleVisible(false);
    // The managers sit on this object, and the ResMgr and SDK holders become its children, so all
    // of them survive scene changes with it.
    engine::DontDestroyOnLoad(GetGameObject());

    // Set before SetUpComponents, so code that runs while the managers and SDKs are being created
    // already finds the instance.
    Instance = this;
    InstanceObject = GetGameObject();
    GetGameObject()->SetName("GameMgr");

    // Taken from the scene that is active now; RunStartLogic later branches on the stored value,
    // even if another scene has become active by then.
    CurrentStartMode = StartModeFor(runtime.Scenes().ActiveScene().Name());
    engine::Log::Info("GameMgr : 进入模式 : " + std::string(ToString(CurrentStartMode)));

    GameHost::SetTargetFrameRate(60);
    runtime.GetScreen().SetNeverSleep(true);

    // SetUpComponents runs SDK code, which may destroy this object. The reference shows whether it
    // is still there before the lines below use it again.
    const engine::Ref<GameMgr> self(this);
    SetUpComponents();
    if (!self) {
        return;
    }
    LanguageSelection::SetDefaultLanguage();
    engine::Log::Warning("[GameMgr] : GetATTrackingManagerAuthorizationStatus " +
                         Game::DeviceInfo::ATTrackingManagerAuthorizationStatus());

    // Replaces the whole SDK table when the main scene goes away, so types registered since
    // start-up are forgotten. SDK components that were already created are not touched by this.
    // `NC` is filled by SetUpComponents, so the subscription cannot move above that call.
    NC->Add(GetGameObject(), std::string(EventConst::MainSceneDestroy), [] { SDKDic() = InitialSDKDic(); })
        ->BindSceneObject(GetGameObject());
    AddOpenUrlNotification();
}

// The order matters: LogMgr comes first because Milestone writes through it, and the SDK managers
// must exist before InstantiateSDKs hands them their SDKs. Their Initial calls follow only after
// that, when the lists are filled.
void GameMgr::SetUpComponents() {
    engine::GameObject* object = GetGameObject();
    // The leading :: picks the class, because inside GameMgr the plain name means the member that
    // holds the manager.
    LogMgr = object->AddComponent<::LogMgr>();
    UpdateMgr = object->AddComponent<::UpdateMgr>();
    MonitorMgr = object->AddComponent<::MonitorMgr>();
    // Unlike the managers around it, this one is reused if the object already carries it.
    CoroutineMgr = GameExtension::GetOrAddComponent<::CoroutineMgr>(object);
    auto* centre = object->AddComponent<NotificationCentre>();
    // The component is passed twice: once as the engine object and once as the interface that
    // callers see.
    NC = engine::Ref<INotificationCentre>::FromInterface(centre, centre);
    SpriteMgr = object->AddComponent<GameSpriteMgr>();
    InstantiateResMgr();

    Milestone("SDK Initial Start");
    PaySDKMgr = object->AddComponent<::PaySDKMgr>();
    LoginSDKMgr = object->AddComponent<::LoginSDKMgr>();
    StatisticSDKMgr = object->AddComponent<::StatisticSDKMgr>();
    AdSDKMgr = object->AddComponent<::AdSDKMgr>();
    WhatTheFuckSDKMgr = object->AddComponent<::WhatTheFuckSDKMgr>();

    const auto& dic = SDKDic();
    const auto login = std::find_if(dic.begin(), dic.end(), [](const auto& entry) { return entry.first == GameSDKType::Login; });
    // A missing entry and an empty list both count as no login SDK. The fallback has to be
    // registered before InstantiateSDKs walks the table. `dic` and `login` are not used after
    // Register, which may change the table they refer to.
    if (login == dic.end() || login->second.empty()) {
        Register(GameSDKType::Login, SDKType::Of<LoginSDK_Sunmote>("LoginSDK_Sunmote"));
    }
    // A duplicated type ends the set-up here: no SDK is created, the device entries below are not
    // saved, neither Initial call runs and the finishing milestone is not logged. Awake itself
    // carries on.
    if (!InstantiateSDKs()) {
        return;
    }

    // A failure in statistics is logged and does not keep the rest of the set-up from running.
    try {
        StatisticSDKMgr->Initial();
    } catch (...) {
        engine::Log::Error(ExceptionText(std::current_exception()));
    }

    auto& runtime = engine::Runtime::Current();
    auto& saveDate = SaveDate();
    saveDate["platform"] = PlatformKey(runtime.App().Platform());
    saveDate["osVersion"] = "";
    saveDate["envVersion"] = "";
    saveDate["appVersion"] = runtime.App().Version();
    saveDate["sdkVersion"] = "";
    saveDate["screenWidth"] = std::to_string(runtime.GetScreen().Width());
    saveDate["screenHeight"] = std::to_string(runtime.GetScreen().Height());

    // Called after the device entries are stored, so they can already be read from the save table
    // while it runs.
    WhatTheFuckSDKMgr->Initial();
    Milestone("SDK Initial Finished");
}

// When the template cannot be loaded or instantiated, the method returns with `ResMgr` as it was.
// When only the component is missing, the error is logged but the holder is still attached to this
// object.
void GameMgr::InstantiateResMgr() {
    auto resMgrTemplate = engine::Runtime::Current().GetResources().LoadTemplate("ResMgr");
    if (!resMgrTemplate) {
        engine::Log::Error("[GameMgr] " + resMgrTemplate.Error() + "; the client has no resource manager");
        return;
    }
    auto instance = engine::Instantiate(*resMgrTemplate.Value());
    if (!instance) {
        engine::Log::Error("[GameMgr] the built-in template ResMgr: " + instance.Error());
        return;
    }
    engine::GameObject* holder = instance.Value();
    ResMgr = holder->GetComponent<::ResMgr>();
    if (!ResMgr) {
        engine::Log::Error("[GameMgr] the built-in template ResMgr carries no ResMgr component");
    }
    holder->SetParent(GetGameObject(), false);
    holder->SetName("ResMgr");
}

bool GameMgr::InstantiateSDKs() {
    // A type registered twice (in one list or across kinds) cannot be told apart by its managers.
    std::map<std::string, int> counts;
    // Keeps the names in the order they were first met, because the map sorts them alphabetically;
    // the errors below then follow the order of registration.
    std::vector<std::string> order;
    for (const auto& [kind, types] : SDKDic()) {
        for (const auto& type : types) {
            // The old count is tested, so a name enters `order` once. A type listed under both Ad
            // and Payment goes from 0 to 1 to 2 and is reported by a single line.
            if (counts[type.Name]++ == 0) {
                order.push_back(type.Name);
            }
        }
    }
    bool duplicated = false;
    for (const auto& name : order) {
        if (counts[name] > 1) {
            duplicated = true;
            // The temporary SDKType carries only the name and is never instantiated; it serves to
            // get the short form.
            engine::Log::Error("[GameMgr] Type(" + std::string(SDKType{name, {}}.ShortName()) +
                               ")包含多个不同的sdk类型正常人handle不住，bug满sky飞。放弃fantasy学习QuillonAppSDK进行拆分");
        }
    }
    // Checked after the loop so that every duplicate is logged, and before the first SDK is
    // created so that nothing is left half built.
    if (duplicated) {
        return false;
    }

    // The lists are copied: an SDK that registers more types while it is created does not change
    // this walk.
    const SDKDictionary dic = SDKDic();
    for (const auto& [kind, types] : dic) {
        for (const auto& type : types) {
            // The instance is created inside each case, so types listed under None produce no
            // object at all.
            switch (kind) {
            case GameSDKType::None:
                break;
            case GameSDKType::Ad:
                AdSDKMgr->AddSDK(AsInterface<::IAdSDK>(CreateSDKInstance(type)));
                break;
            case GameSDKType::Payment:
                PaySDKMgr->AddSDK(AsInterface<IPaySDK>(CreateSDKInstance(type)));
                break;
            case GameSDKType::Login:
                LoginSDKMgr->AddSDK(AsInterface<ILoginSDK>(CreateSDKInstance(type)));
                break;
            case GameSDKType::Statistic:
                StatisticSDKMgr->AddSDK(AsInterface<IStatisticSDK>(CreateSDKInstance(type)));
                break;
            case GameSDKType::WhatTheFuck:
                WhatTheFuckSDKMgr->AddSDK(AsInterface<IWhatTheFuckSDK>(CreateSDKInstance(type)));
                break;
            default:
                // Reached only when an unknown kind has at least one type listed. The exception is
                // not caught in SetUpComponents or Awake, and SDKs created earlier in the walk
                // remain.
                throw std::out_of_range("GameMgr: SDK kind " + std::to_string(static_cast<int>(kind)) +
                                        " is outside the known kinds");
            }
        }
    }
    return true;
}

// Gives each SDK a holder object of its own. The component is added before the holder is attached
// to this object, so code that runs during AddTo does not yet see GameMgr as its parent.
engine::Component* GameMgr::CreateSDKInstance(const SDKType& type) {
    engine::GameObject* holder = engine::GameObject::Create("");
    engine::Component* component = type.AddTo(*holder);
    holder->SetParent(GetGameObject());
    return component;
}

void GameMgr::Start() {
    engine::Log::Info("[GameMgr] Start");
    // Start does not wait for the task; the start logic goes on by itself after this returns.
    RunStartLogic().Named("GameMgr start logic").Forget();
}

engine::Task<> GameMgr::RunStartLogic() {
    switch (CurrentStartMode) {
    case StartMode::FromLogin:
        if (LoginView::Instance) {
            // In this mode only the login view is started; SetUpVersions and the resource
            // preparation below are not run from here.
            LoginView::Instance->Initial().Named("LoginView.Initial").Forget();
        } else {
            engine::Log::Error("[GameMgr] the login scene has no LoginView; the launcher cannot start");
        }
        co_return;
    case StartMode::FromAssetTest:
        co_return;
    default: {
        // This reference lives in the coroutine frame, so it can still be read after the wait even
        // if the GameMgr was destroyed meanwhile. HotfixStart is a member call and must not run in
        // that case.
        const engine::Ref<GameMgr> self(this);
        SetUpVersions();
        co_await InitialResMgr();
        if (self) {
            co_await HotfixStart();
        }
    }
    }
}

void GameMgr::Update() {
    auto& runtime = engine::Runtime::Current();
    const auto platform = runtime.App().Platform();
    // Escape is reported only on these three platforms; in the Windows player, for example,
    // OnEscapeDown is not called. The key notification further down has no such limit, so one
    // press can trigger both.
    const bool escapePlatform = platform == engine::PlatformKind::Android ||
                                platform == engine::PlatformKind::IPhonePlayer ||
                                platform == engine::PlatformKind::WindowsEditor;
    if (escapePlatform && runtime.GetInput().GetKeyDown(engine::KeyCode::Escape) && OnEscapeDown) {
        OnEscapeDown();
    }
    if (runtime.GetInput().AnyKeyDown() && NC) {
        NC->Post("GameMgr_OnKeyDown");
    }
}

// A table passed in is changed in place: its "sdk" and "event" entries are overwritten, and the
// caller sees that. Exceptions while filling or posting are logged, so reporting an error does not
// raise a second one in the SDK.
void GameMgr::PostSDKError(std::string_view sdkName, std::string_view eventName, std::shared_ptr<Payload> table) {
    try {
        if (!table) {
            table = std::make_shared<Payload>();
        }
        (*table)["sdk"] = std::string(sdkName);
        (*table)["event"] = std::string(eventName);
        NC->Post("SDK_Error", table);
    } catch (...) {
        engine::Log::Exception(ExceptionText(std::current_exception()));
    }
}

void GameMgr::SDK_AddNC(engine::GameObject* go, std::string sdkName,
                        std::function<void(const std::string& key, Notify& notify)> action) {
    // Copied before the lambda moves `sdkName` away. Function arguments have no fixed order of
    // evaluation, so using `sdkName` itself as the event name in the same call could read an
    // emptied string.
    const std::string eventName = sdkName;
    NC->Add(go, eventName, [sdkName = std::move(sdkName), action = std::move(action)](Notify& notify) {
          const PayloadValue* value = notify.Find("key");
          // A notification without "key" still reaches the action, with an empty key.
          const std::string key = value != nullptr ? PayloadText(*value) : std::string{};
          engine::Log::Info("[" + sdkName + "] Receive Notification : " + key);
          if (action) {
              action(key, notify);
          }
      })->BindSceneObject(go);
}

// Answers go out under the SDK name plus "_Response", apart from the plain name SDK_AddNC listens
// on, so a response does not come back as a request.
void GameMgr::SDK_PostNCResponse(std::string_view sdkName, std::string_view key, std::shared_ptr<Payload> table) {
    if (!table) {
        table = std::make_shared<Payload>();
    }
    // An existing key wins. If a table first sent with "login" is used again for "pay", it keeps
    // "login" and a warning is logged, but the response is still posted.
    if (table->contains("key")) {
        engine::Log::Warning("[SDK_PostNCResponse] sdkName: " + std::string(sdkName) + " 已包含key: " + std::string(key) +
                             "，不会覆盖这个key");
    } else {
        (*table)["key"] = std::string(key);
    }
    NC->Post(std::string(sdkName) + "_Response", table);
}

// Lets other code open a URL by posting an event instead of calling this class. A notification
// without "path" passes on an empty string.
void GameMgr::AddOpenUrlNotification() {
    NC->Add(GetGameObject(), "GameMgr.OpenUrl", [](Notify& notify) {
          const PayloadValue* path = notify.Find("path");
          OpenURL_AOT(path != nullptr ? PayloadText(*path) : std::string{});
      })->BindSceneObject(GetGameObject());
}

void GameMgr::OpenURL_AOT(std::string_view path) {
    auto& app = engine::Runtime::Current().App();
    // The iOS player is split off here and never reaches the general call below.
    if (app.Platform() == engine::PlatformKind::IPhonePlayer) {
        OpenUrlApple(path);
        return;
    }
    app.OpenURL(path);
}

void GameMgr::OpenUrlApple(std::string_view /*path*/) {}

void GameMgr::SetWXPixelRatio(float pixelRatio) { DefaultRatio = pixelRatio; }

std::string GameMgr::GetSDKChannelId() const { return SDKChannelId(); }

std::string GameMgr::DevLoginKey() { return {}; }
