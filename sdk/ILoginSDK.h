#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/LoginCallBackData.h"

/// Account login through one platform SDK. Implemented by every login adapter and by `LoginSDKMgr`.
/// Main thread only; result callbacks are delivered on the main thread.
class ILoginSDK {
public:
    virtual ~ILoginSDK() = default;

    /// The adapter's name; none for a manager without a current adapter.
    virtual std::optional<std::string> SDKName() const = 0;
    /// `onLogOut` runs when the SDK logs the account out on its own side; `exitGame` is the game's
    /// default exit routine, given an optional continuation (adapters that use it pass none).
    virtual void Initial(std::function<void()> onLogOut, std::function<void(std::function<void()>)> exitGame) = 0;
    /// `onLogin` may run inside this call or later, or never when the SDK gives no answer.
    virtual void Login(std::function<void(const LoginCallBackData&)> onLogin) = 0;
    virtual void Logout() = 0;
    /// Whether the SDK shows a floating account button over the game.
    virtual bool HasFloating() = 0;
    virtual void ShowFloating() = 0;
    virtual void HideFloating() = 0;
    virtual void ExitGame() = 0;
    virtual std::string GetChannelId() = 0;
    virtual void SwitchAccount() = 0;
};
