/*
 * Keeps the registered login adapters and routes calls to them. Calls about one account session go
 * to the current adapter, which is looked up afresh each time from the live adapters and
 * `CurrentSDKName`; set-up, log-out and exit walk a snapshot of all live ones. Adapters are held
 * by `Ref` and may be destroyed at any time, so each walk tests an entry again before using it.
 */
#include "sdk/LoginSDKMgr.h"

#include <utility>

#include "engine/Log.h"
#include "core/ExceptionText.h"

namespace {

std::string NameOf(const ILoginSDK& sdk) { return sdk.SDKName().value_or(""); }

} // namespace

// Nothing is cached, so the answer follows later changes. With A and B registered and no name set,
// A is current; once A is destroyed, B is. A name that neither has gives none.
engine::Ref<ILoginSDK> LoginSDKMgr::LoginSDK() const {
    const auto sdks = LiveSdks();
    if (sdks.empty()) {
        return {};
    }
    if (CurrentSDKName.empty()) {
        return sdks.front();
    }
    for (const auto& sdk : sdks) {
        // An adapter that reports no name cannot match here, since an empty optional is unequal to
        // any string.
        if (sdk->SDKName() == CurrentSDKName) {
            return sdk;
        }
    }
    return {};
}

std::int32_t LoginSDKMgr::SDKCount() const { return static_cast<std::int32_t>(LiveSdks().size()); }

void LoginSDKMgr::AddSDK(engine::Ref<ILoginSDK> loginSDK) {
    if (!loginSDK) {
        engine::Log::Error("[LoginSDKMgr] AddSDK: the instance is not a login SDK (ILoginSDK); it is ignored");
        return;
    }
    // Duplicates are not filtered: an adapter added twice is counted twice and gets each fan-out
    // call twice.
    _Sdks.push_back(std::move(loginSDK));
}

void LoginSDKMgr::SetSDKName(std::string sdkName) { CurrentSDKName = std::move(sdkName); }

std::optional<std::string> LoginSDKMgr::SDKName() const {
    const auto sdk = LoginSDK();
    return sdk ? sdk->SDKName() : std::nullopt;
}

void LoginSDKMgr::Initial(std::function<void()> onLogOut, std::function<void(std::function<void()>)> exitGame) {
    for (const auto& sdk : LiveSdks()) {
        // An earlier adapter's Initial may have destroyed a later one.
        if (sdk) {
            // The callbacks are copied, not moved, because the next adapter needs them too. There
            // is no guard here, unlike in `Logout`: an exception reaches the caller and the
            // remaining adapters are not initialised.
            sdk->Initial(onLogOut, exitGame);
        }
    }
}

void LoginSDKMgr::Login(std::function<void(const LoginCallBackData&)> onLogin) {
    if (const auto sdk = LoginSDK()) {
        sdk->Login(std::move(onLogin));
    }
}

void LoginSDKMgr::Logout() {
    for (const auto& sdk : LiveSdks()) {
        if (!sdk) {
            continue;
        }
        // The name is taken before the call because the adapter may be destroyed during its own
        // log-out, and the error line still needs it.
        const std::string name = NameOf(*sdk);
        engine::Log::Warning("[LoginSDKMgr][" + name + "] Logout");
        try {
            sdk->Logout();
        } catch (...) {
            engine::Log::Error("[LoginSDKMgr][" + name + "] Logout : " + ExceptionText(std::current_exception()));
        }
    }
}

bool LoginSDKMgr::HasFloating() {
    const auto sdk = LoginSDK();
    return sdk ? sdk->HasFloating() : false;
}

void LoginSDKMgr::ShowFloating() {
    if (const auto sdk = LoginSDK()) {
        sdk->ShowFloating();
    }
}

void LoginSDKMgr::HideFloating() {
    if (const auto sdk = LoginSDK()) {
        sdk->HideFloating();
    }
}

void LoginSDKMgr::ExitGame() {
    for (const auto& sdk : LiveSdks()) {
        if (!sdk) {
            continue;
        }
        const std::string name = NameOf(*sdk);
        engine::Log::Error("[LoginSDKMgr][" + name + "] ExitGame");
        try {
            sdk->ExitGame();
        } catch (...) {
            engine::Log::Error("[LoginSDKMgr][" + name + "] ExitGame : " + ExceptionText(std::current_exception()));
        }
    }
}

std::string LoginSDKMgr::GetChannelId() {
    const auto sdk = LoginSDK();
    return sdk ? sdk->GetChannelId() : std::string();
}

void LoginSDKMgr::SwitchAccount() {
    if (const auto sdk = LoginSDK()) {
        sdk->SwitchAccount();
    }
}

// Destroyed adapters are skipped but stay in `_Sdks`, so the order of the others does not change.
std::vector<engine::Ref<ILoginSDK>> LoginSDKMgr::LiveSdks() const {
    std::vector<engine::Ref<ILoginSDK>> live;
    live.reserve(_Sdks.size());
    for (const auto& sdk : _Sdks) {
        if (sdk) {
            live.push_back(sdk);
        }
    }
    return live;
}
