/*
 * Passes each statistics call on to all live adapters and controls the order in which they start.
 * `Initial` either starts everything at once or starts one adapter and leaves the others to
 * `OnQuillonInitCallback`, which the event bus triggers. Both paths start adapters through a guard
 * that logs errors, while the ordinary calls run through `ForEach`, which lets errors out. The
 * loops work on a fresh copy of the live adapters, so each reference is tested again just before
 * use.
 */
#include "sdk/StatisticSDKMgr.h"

#include <cmath>
#include <exception>
#include <utility>

#include "core/DeploymentSettings.h"
#include "core/ExceptionText.h"
#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/INotificationCentre.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace {

constexpr const char* kThinkingSDK = "ThinkingSDK";
constexpr const char* kQuillonAppSDK = "QuillonAppSDK";
constexpr const char* kQuillonInitCallback = "QuillonInitCallback";

// An empty reference matches no name, and neither does an adapter that returns no name, since an
// empty optional never equals a text.
bool HasName(const engine::Ref<IStatisticSDK>& sdk, std::string_view name) {
    return sdk && sdk->StatisticSDKName() == name;
}

/// One adapter's start, guarded: its error is logged and does not reach the caller.
void InitialGuarded(const engine::Ref<IStatisticSDK>& sdk) {
    // An adapter initialised before may have destroyed this one.
    if (!sdk) {
        return;
    }
    engine::Log::Warning("[StatisticSDK] Start Initial : " + sdk->StatisticSDKName().value_or(""));
    try {
        sdk->Initial();
    } catch (...) {
        engine::Log::Error("[StatisticSDK] " + ExceptionText(std::current_exception()));
    }
}

/// The first adapter named `name`, or an empty reference.
engine::Ref<IStatisticSDK> FirstNamed(const std::vector<engine::Ref<IStatisticSDK>>& sdks, std::string_view name) {
    for (const auto& sdk : sdks) {
        if (HasName(sdk, name)) {
            return sdk;
        }
    }
    // Callers can pass this straight to `InitialGuarded`, which returns at once on an empty
    // reference, so an adapter that is not registered is skipped silently.
    return {};
}

} // namespace

// Filters on each call and leaves dead entries in `_statisticSDK`, so the result can be shorter
// than the stored list.
std::vector<engine::Ref<IStatisticSDK>> StatisticSDKMgr::StatisticSDK() const {
    std::vector<engine::Ref<IStatisticSDK>> live;
    live.reserve(_statisticSDK.size());
    for (const auto& sdk : _statisticSDK) {
        if (sdk) {
            live.push_back(sdk);
        }
    }
    return live;
}

void StatisticSDKMgr::AddSDK(engine::Ref<IStatisticSDK> sdk) {
    if (!sdk) {
        engine::Log::Error("[StatisticSDK] AddSDK: the instance is not a statistics SDK (IStatisticSDK); it is ignored");
        return;
    }
    _statisticSDK.push_back(std::move(sdk));
}

std::optional<std::string> StatisticSDKMgr::StatisticSDKName() const { return std::nullopt; }

void StatisticSDKMgr::Initial() {
    const std::string channelId = GameConfig::GamePackage_ChannelId();
    engine::Log::Warning("[StatisticSDK] Start Initial");
    engine::Log::Warning("[StatisticSDK] Start Initial --- " + channelId);
    engine::Log::Warning(std::string("[StatisticSDK] Start Initial --- CodeLoaded : ") +
                         (GameMgr::CodeLoaded ? "True" : "False"));

    const auto sdks = StatisticSDK();
    // The text may stand anywhere in the channel id, so "my_android_ts_2" matches too. Once code
    // has been loaded, the same channel takes the ordinary path below.
    if (channelId.find("android_ts") != std::string::npos && !GameMgr::CodeLoaded) {
        // The publisher SDK must be up before the analytics and crash-report clients start.
        if (!_quillonInitObserver) {
            // The subscription comes before the adapter is started below, so that a callback
            // posted from inside its `Initial` still finds a listener.
            if (GameMgr::NC) {
                // The handler holds a weak reference instead of `this`, because the event can
                // arrive after the manager is destroyed; `Get()` then returns null and nothing
                // happens.
                engine::Ref<StatisticSDKMgr> self(this);
                _quillonInitObserver = GameMgr::NC->Add(GetGameObject(), kQuillonInitCallback, [self] {
                    if (StatisticSDKMgr* manager = self.Get()) {
                        manager->OnQuillonInitCallback();
                    }
                });
            } else {
                engine::Log::Error(std::string("[StatisticSDK] there is no event bus (GameMgr::NC) to wait for ") +
                                   kQuillonInitCallback + "; only " + kQuillonAppSDK + " is initialised");
            }
        }
        InitialGuarded(FirstNamed(sdks, kQuillonAppSDK));
        return;
    }

    InitialGuarded(FirstNamed(sdks, kThinkingSDK));
    for (const auto& sdk : sdks) {
        // The name test keeps the adapter started above from starting twice. Registered as Foo,
        // ThinkingSDK, Bar, they start as ThinkingSDK, Foo, Bar.
        if (sdk && !HasName(sdk, kThinkingSDK)) {
            InitialGuarded(sdk);
        }
    }
}

void StatisticSDKMgr::OnQuillonInitCallback() {
    // The list is read again at the time of the event, so adapters registered since `Initial` are
    // started as well.
    const auto sdks = StatisticSDK();
    InitialGuarded(FirstNamed(sdks, kThinkingSDK));
    for (const auto& sdk : sdks) {
        if (sdk && !HasName(sdk, kThinkingSDK) && !HasName(sdk, kQuillonAppSDK)) {
            InitialGuarded(sdk);
        }
    }

    if (!GameMgr::NC) {
        return;
    }
    // Posted after the loop, so that every adapter started here has had its turn before a listener
    // for "PindleSDK" reacts.
    const DeploymentSettings& settings = DeploymentSettings::Current();
    auto table = std::make_shared<Payload>();
    (*table)["event"] = std::string("PindleInit");
    (*table)["appKey"] = settings.PindleAppKey;
    (*table)["workSheetId"] = static_cast<std::int64_t>(settings.PindleWorkSheetId);
    GameMgr::NC->Post("PindleSDK", std::move(table));
}

template <class Call>
void StatisticSDKMgr::ForEach(Call&& call) {
    // The loop runs over a copy, so an adapter that calls `AddSDK` during its turn cannot
    // invalidate the iteration; the new one is reached from the next call on.
    for (const auto& sdk : StatisticSDK()) {
        // An adapter called before may have destroyed this one.
        if (sdk) {
            call(*sdk);
        }
    }
}

void StatisticSDKMgr::SetOtherInfo(const SDKInfo& info) {
    // Capturing by reference is enough here and in the calls below, because `ForEach` runs the
    // lambda before it returns and does not keep it.
    ForEach([&info](IStatisticSDK& sdk) { sdk.SetOtherInfo(info); });
}

void StatisticSDKMgr::Login(const SDKInfo& info, bool success) {
    ForEach([&info, success](IStatisticSDK& sdk) { sdk.Login(info, success); });
}

void StatisticSDKMgr::Logout() {
    ForEach([](IStatisticSDK& sdk) { sdk.Logout(); });
}

void StatisticSDKMgr::EnterGame(const SDKInfo& info) {
    ForEach([&info](IStatisticSDK& sdk) { sdk.EnterGame(info); });
}

void StatisticSDKMgr::ExitGame(const SDKInfo& info) {
    ForEach([&info](IStatisticSDK& sdk) { sdk.ExitGame(info); });
}

void StatisticSDKMgr::CreateRole(const SDKInfo& info) {
    ForEach([&info](IStatisticSDK& sdk) { sdk.CreateRole(info); });
}

void StatisticSDKMgr::UploadRoleInfo(const SDKInfo& info) {
    ForEach([&info](IStatisticSDK& sdk) { sdk.UploadRoleInfo(info); });
}

void StatisticSDKMgr::StartLevel(const SDKInfo& info) {
    ForEach([&info](IStatisticSDK& sdk) { sdk.StartLevel(info); });
}

void StatisticSDKMgr::FinishLevel(const SDKInfo& info) {
    ForEach([&info](IStatisticSDK& sdk) { sdk.FinishLevel(info); });
}

void StatisticSDKMgr::FailLevel(const SDKInfo& info) {
    ForEach([&info](IStatisticSDK& sdk) { sdk.FailLevel(info); });
}

void StatisticSDKMgr::Pay(const SDKInfo& param) {
    ForEach([&param](IStatisticSDK& sdk) { sdk.Pay(param); });
}

void StatisticSDKMgr::EventTrack(const std::string& eventKey, const SDKEventInfo& info) {
    ForEach([&eventKey, &info](IStatisticSDK& sdk) { sdk.EventTrack(eventKey, info); });
}

void StatisticSDKMgr::OtherEvent(const std::string& key) {
    ForEach([&key](IStatisticSDK& sdk) { sdk.OtherEvent(key); });
}

std::string StatisticSDKMgr::GetDistinctId() {
    std::string distinctId;
    ForEach([&distinctId](IStatisticSDK& sdk) {
        // An empty id does not overwrite an earlier one: the answers "a", "b" and "" give "b".
        if (std::string id = sdk.GetDistinctId(); !id.empty()) {
            distinctId = std::move(id);
        }
    });
    return distinctId;
}

void StatisticSDKMgr::TrackGameStartPhase(std::string_view phase) {
    // Being static, this can be called before a manager is registered; the phase is then dropped
    // without a log line.
    if (!GameMgr::StatisticSDKMgr) {
        return;
    }
    // Scaling by ten before rounding keeps one decimal: 12.34 becomes 123.4, then 123, then 12.3.
    // The tie 0.25 becomes 2.5, then 2, then 0.2.
    const double seconds = engine::Runtime::Current().GetTime().RealtimeSinceStartup();
    // nearbyint rounds in the default mode: to nearest, halves to even.
    const SDKEventInfo info{{"game_star_duration", std::nearbyint(seconds * 10.0) / 10.0},
                            {"game_star_phase", std::string(phase)}};
    try {
        // This is the ordinary fan-out, so when one adapter throws, those after it do not get this
        // phase.
        GameMgr::StatisticSDKMgr->EventTrack("lg_game_star", info);
    } catch (...) {
        engine::Log::Error(ExceptionText(std::current_exception()));
    }
}
