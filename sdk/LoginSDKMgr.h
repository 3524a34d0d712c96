#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "sdk/ILoginSDK.h"

/// The login manager: the registered login adapters, one of which is "current". Most operations go to
/// the current adapter only; `Initial`, `Logout` and `ExitGame` go to every adapter. Main thread only.
class LoginSDKMgr : public engine::Component, public ILoginSDK {
public:
    /// The name that selects the current adapter (exact match); empty selects the first adapter.
    std::string CurrentSDKName;

    /// The current adapter: with `CurrentSDKName` empty the first registered one, otherwise the first
    /// whose name equals it, and none when no adapter has that name (no fallback).
    engine::Ref<ILoginSDK> LoginSDK() const;
    /// Number of registered adapters that are still alive.
    std::int32_t SDKCount() const;
    /// Appends an adapter; an empty instance (a type that is no login SDK) is logged and ignored.
    void AddSDK(engine::Ref<ILoginSDK> loginSDK);
    /// Stores the name unchecked; an unknown name leaves the manager without a current adapter.
    void SetSDKName(std::string sdkName);

    /// The current adapter's name; none without a current adapter.
    std::optional<std::string> SDKName() const override;
    /// Hands both callbacks to every adapter, in registration order.
    void Initial(std::function<void()> onLogOut, std::function<void(std::function<void()>)> exitGame) override;
    /// Current adapter only; without one nothing happens and `onLogin` is not called.
    void Login(std::function<void(const LoginCallBackData&)> onLogin) override;
    /// Every adapter, each guarded: an adapter's error is logged and the next one still logs out.
    void Logout() override;
    /// False without a current adapter.
    bool HasFloating() override;
    void ShowFloating() override;
    void HideFloating() override;
    /// Every adapter, each guarded like `Logout`.
    void ExitGame() override;
    /// Empty without a current adapter.
    std::string GetChannelId() override;
    void SwitchAccount() override;

private:
    /// The adapters that are still alive, in registration order (a copy, so adapters may register more
    /// while the caller walks it).
    std::vector<engine::Ref<ILoginSDK>> LiveSdks() const;

    std::vector<engine::Ref<ILoginSDK>> _Sdks;
};
