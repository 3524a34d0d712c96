#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/GameLogLevel.h"
#include "core/GameSDKType.h"
#include "core/Notify.h"
#include "core/SDKType.h"
#include "core/StartMode.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/Task.h"

namespace platform::assets {
class Operation;
}

class AdSDKMgr;
class AudioMgr;
class CameraFollow;
class CoroutineMgr;
class GameSpriteMgr;
class INotificationCentre;
class LogMgr;
class LoginSDKMgr;
class MonitorMgr;
class PaySDKMgr;
class PoolManager;
class ResMgr;
class StatisticSDKMgr;
class UpdateMgr;
class VolumeControl;
class WhatTheFuckSDKMgr;
namespace Game::Render {
class PlanarShaowCamera;
}

/// The SDK registry: kinds in insertion order, each with its types in registration order.
using SDKDictionary = std::vector<std::pair<GameSDKType, std::vector<SDKType>>>;

/// The one resident manager of the shell: start-up, the class-wide registry through which every
/// service is reached, the per-run information table and the bridge between SDK callbacks and the
/// event bus. Main thread only; the registry needs no locks.
class GameMgr : public engine::Component {
public:
    // Per-instance fields, set in the scene.
    GameLogLevel LogLevel = GameLogLevel::Info;
    bool LogAssetPackage = false;
    /// Invoked when the back/escape key goes down (mobile platforms and the Windows editor).
    std::function<void()> OnEscapeDown;
    StartMode CurrentStartMode = StartMode::None;
    /// Kept for the downloaded code; the shell neither reads nor writes it.
    bool NeedQuit = false;

    // The class-wide registry. Weak references: each reads as empty once its target is destroyed.
    static inline engine::Ref<GameMgr> Instance;
    static inline engine::Ref<engine::GameObject> InstanceObject;
    static inline engine::Ref<::LogMgr> LogMgr;
    static inline engine::Ref<::UpdateMgr> UpdateMgr;
    static inline engine::Ref<::MonitorMgr> MonitorMgr;
    static inline engine::Ref<::CoroutineMgr> CoroutineMgr;
    static inline engine::Ref<INotificationCentre> NC;
    static inline engine::Ref<::PaySDKMgr> PaySDKMgr;
    static inline engine::Ref<::LoginSDKMgr> LoginSDKMgr;
    static inline engine::Ref<::StatisticSDKMgr> StatisticSDKMgr;
    static inline engine::Ref<::WhatTheFuckSDKMgr> WhatTheFuckSDKMgr;
    static inline engine::Ref<::VolumeControl> VolumeControl;
    static inline engine::Ref<GameSpriteMgr> SpriteMgr;
    static inline engine::Ref<::PoolManager> PoolManager;
    static inline engine::Ref<::AudioMgr> AudioMgr;
    static inline engine::Ref<::ResMgr> ResMgr;
    static inline engine::Ref<::AdSDKMgr> AdSDKMgr;
    static inline engine::Ref<Game::Render::PlanarShaowCamera> ShadowCamera;
    static inline engine::Ref<::CameraFollow> Follow;
    /// Written by the downloaded code only.
    static inline std::chrono::system_clock::time_point ServerTime;
    static inline double PixelRatio = 0;
    static inline float DefaultRatio = 1;
    static inline bool CodeLoaded = false;

    /// The per-run information table (device, region, SDK and run facts).
    static std::unordered_map<std::string, std::string>& SaveDate();
    static SDKDictionary& SDKDic();
    /// Set by the publisher app SDK adapter from its channel id; may be empty.
    static std::string& SDKChannelId();
    /// Back to the state at class initialisation (tests; a process has one class state).
    static void ResetClassState();

    /// Appends `sdkType` to the list of `sdk`, creating the list when the kind has none.
    static void Register(GameSDKType sdk, SDKType sdkType);
    /// With no live instance: true below Info, false for Info. Otherwise whether the instance's
    /// `LogLevel` admits `level`.
    static bool CheckLogLevel(GameLogLevel level);
    static void PostSDKError(std::string_view sdkName, std::string_view eventName, std::shared_ptr<Payload> table);
    static void SDK_AddNC(engine::GameObject* go, std::string sdkName,
                          std::function<void(const std::string& key, Notify& notify)> action);
    static void SDK_PostNCResponse(std::string_view sdkName, std::string_view key, std::shared_ptr<Payload> table);
    void AddOpenUrlNotification();
    static void OpenURL_AOT(std::string_view path);
    /// The iOS hook for opening an address; does nothing in this shell.
    static void OpenUrlApple(std::string_view path);
    static void SetWXPixelRatio(float pixelRatio);
    std::string GetSDKChannelId() const;
    static std::string DevLoginKey();

    /// The hand-over after the launcher: loads the downloaded code module once per process and starts
    /// the downloaded entry (`HotfixStart`); a second arrival reuses the module on some channels and
    /// otherwise asks for a restart. Started without waiting by the login view.
    engine::Task<> LoginUpdateFinish();
    /// Loads and instantiates the downloaded entry template "HotfixGameStart" under the manager's
    /// object, retrying once per frame while it is missing.
    engine::Task<> HotfixStart();
    /// The resource start-up of the development start modes.
    engine::Task<> InitialResMgr();

    /// Points the asset package at the version file and the download location of the active server
    /// group, with the download-address rule for every file it fetches.
    static void SetUpVersions();
    /// Relays an asset load's or a package operation's progress to `action` once per frame in which it
    /// changed (0 first, 1 when done), from a detached task; returns at once.
    static void CatchProgress(std::shared_ptr<platform::assets::Operation> operation, std::function<void(float)> action);

    /// The initial shape of the SDK registry: empty lists for Ad, Login, Statistic, Payment.
    static SDKDictionary InitialSDKDic();
    /// The start mode a scene name selects (logs the warning for an unknown name).
    static StartMode StartModeFor(std::string_view sceneName);

    void Fields(engine::FieldVisitor& visitor) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    engine::Task<> RunStartLogic();
    void SetUpComponents();
    void InstantiateResMgr();
    bool InstantiateSDKs();
    engine::Component* CreateSDKInstance(const SDKType& type);
};
