/*
 * Keeps the state shared by the whole game manager class, together with the lookups that need no
 * component. The information table, the SDK registry and the channel id sit in one function-local
 * object built on first use, and the accessors hand out references into it, so callers change the
 * shared state in place.
 */
#include "core/GameMgr.h"

// The class-wide registry of the game manager; its component behaviour is in GameMgr.cpp.

#include <string>

#include "engine/Log.h"

namespace {

struct ClassState {
    std::unordered_map<std::string, std::string> saveDate;
    SDKDictionary sdkDic = GameMgr::InitialSDKDic();
    std::string sdkChannelId;
};

ClassState& State() {
    static ClassState state;
    return state;
}

} // namespace

std::unordered_map<std::string, std::string>& GameMgr::SaveDate() { return State().saveDate; }

SDKDictionary& GameMgr::SDKDic() { return State().sdkDic; }

std::string& GameMgr::SDKChannelId() { return State().sdkChannelId; }

SDKDictionary GameMgr::InitialSDKDic() {
    return {{GameSDKType::Ad, {}}, {GameSDKType::Login, {}}, {GameSDKType::Statistic, {}}, {GameSDKType::Payment, {}}};
}

// Assigns over the state object in place, so references obtained from the accessors stay valid
// while their contents start afresh. Clearing the weak references does not destroy their targets.
void GameMgr::ResetClassState() {
    State() = ClassState{};
    Instance = nullptr;
    InstanceObject = nullptr;
    LogMgr = nullptr;
    UpdateMgr = nullptr;
    MonitorMgr = nullptr;
    CoroutineMgr = nullptr;
    NC = nullptr;
    PaySDKMgr = nullptr;
    LoginSDKMgr = nullptr;
    StatisticSDKMgr = nullptr;
    WhatTheFuckSDKMgr = nullptr;
    VolumeControl = nullptr;
    SpriteMgr = nullptr;
    PoolManager = nullptr;
    AudioMgr = nullptr;
    ResMgr = nullptr;
    AdSDKMgr = nullptr;
    ShadowCamera = nullptr;
    Follow = nullptr;
    ServerTime = {};
    PixelRatio = 0;
    DefaultRatio = 1;
    CodeLoaded = false;
}

// The linear search keeps kinds in insertion order. A kind outside the initial four, such as
// WhatTheFuck, is appended as a new last entry. Nothing filters duplicates: a type registered
// twice is listed twice.
void GameMgr::Register(GameSDKType sdk, SDKType sdkType) {
    auto& dic = SDKDic();
    for (auto& [kind, types] : dic) {
        if (kind == sdk) {
            types.push_back(std::move(sdkType));
            return;
        }
    }
    dic.emplace_back(sdk, std::vector<SDKType>{std::move(sdkType)});
}

bool GameMgr::CheckLogLevel(GameLogLevel level) {
    if (!Instance) {
        return level < GameLogLevel::Info;
    }
    return Instance->LogLevel >= level;
}

// Names must match exactly except for the login prefix: "login2" gives FromLogin, while "main2"
// logs the warning and gives FromOther.
StartMode GameMgr::StartModeFor(std::string_view sceneName) {
    if (sceneName == "main") {
        return StartMode::FromMain;
    }
    if (sceneName == "battle") {
        return StartMode::FromBattle;
    }
    if (sceneName.starts_with("login")) {
        return StartMode::FromLogin;
    }
    if (sceneName == "dialog") {
        return StartMode::FromDialog;
    }
    if (sceneName == "battleAuto") {
        return StartMode::FromBattleAuto;
    }
    if (sceneName == "AssetTest") {
        return StartMode::FromAssetTest;
    }
    if (sceneName == "HotfixTest") {
        return StartMode::FromHotfixTest;
    }
    engine::Log::Warning("不支持的进入方式 : " + std::string(sceneName) + ", 使用默认模式");
    return StartMode::FromOther;
}

