#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/SDKType.h"
#include "engine/Component.h"
#include "sdk/ILoginSDK.h"

/// The login adapter used when no login SDK is registered: the game recognises the name "Sunmote" and
/// performs the login itself, so `Login` must not be called. It only relays log-out and exit requests
/// to the callbacks given to `Initial`. Main thread only.
class LoginSDK_Sunmote : public engine::Component, public ILoginSDK {
public:
    /// Set by `Initial`; run by `Logout`.
    std::function<void()> OnLogOut;
    /// Set by `Initial`; run by `ExitGame` without a continuation.
    std::function<void(std::function<void()>)> DefaultExitGame;

    /// The registry entry of this adapter ("LoginSDK_Sunmote"). Registered for `Login` by the game
    /// manager itself when nothing else registered a login SDK; no load-time registration of its own.
    static SDKType Type();

    /// "Sunmote".
    std::optional<std::string> SDKName() const override;
    void Initial(std::function<void()> onLogOut, std::function<void(std::function<void()>)> defaultExitGame) override;
    /// Always throws std::logic_error("需要特殊处理，不跑这里"): the game logs in by itself for this SDK.
    void Login(std::function<void(const LoginCallBackData&)> onLogin) override;
    /// Runs `OnLogOut` when set.
    void Logout() override;
    /// False.
    bool HasFloating() override;
    void ShowFloating() override;
    void HideFloating() override;
    /// Runs `DefaultExitGame` with no continuation, when set.
    void ExitGame() override;
    /// Empty.
    std::string GetChannelId() override;
    void SwitchAccount() override;

    // Kept for the downloaded code; they do nothing.
    void EnterGame(const std::string& info);
    void CreatRole(const std::string& info);
    void UploadRoleInfo(const std::string& info);

protected:
    /// Renames the scene object to "LoginSDK_Sunmote".
    void Start() override;
};
