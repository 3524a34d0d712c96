/*
 * Stands in as a login adapter that talks to no SDK: it stores the two callbacks from `Initial`
 * and runs them on log-out and exit. Before `Initial` both are empty, and those requests do
 * nothing.
 */
#include "sdk/LoginSDK_Sunmote.h"

#include <stdexcept>
#include <utility>

SDKType LoginSDK_Sunmote::Type() { return SDKType::Of<LoginSDK_Sunmote>("LoginSDK_Sunmote"); }

std::optional<std::string> LoginSDK_Sunmote::SDKName() const { return std::string("Sunmote"); }

void LoginSDK_Sunmote::Initial(std::function<void()> onLogOut,
                               std::function<void(std::function<void()>)> defaultExitGame) {
    OnLogOut = std::move(onLogOut);
    DefaultExitGame = std::move(defaultExitGame);
}

void LoginSDK_Sunmote::Login(std::function<void(const LoginCallBackData&)> /*onLogin*/) {
    // `LoginSDKMgr::Login` does not catch this, so it reaches whoever asked the manager to log in.
    throw std::logic_error("需要特殊处理，不跑这里");
}

void LoginSDK_Sunmote::Logout() {
    // A copy: the callback may call Initial again and replace the one running.
    if (const auto onLogOut = OnLogOut) {
        onLogOut();
    }
}

bool LoginSDK_Sunmote::HasFloating() { return false; }

void LoginSDK_Sunmote::ShowFloating() {}

void LoginSDK_Sunmote::HideFloating() {}

void LoginSDK_Sunmote::ExitGame() {
    // Copied for the same reason as in `Logout`. The `nullptr` becomes an empty function, which
    // stands for no continuation.
    if (const auto exitGame = DefaultExitGame) {
        exitGame(nullptr);
    }
}

std::string LoginSDK_Sunmote::GetChannelId() { return {}; }

void LoginSDK_Sunmote::SwitchAccount() {}

void LoginSDK_Sunmote::EnterGame(const std::string& /*info*/) {}

void LoginSDK_Sunmote::CreatRole(const std::string& /*info*/) {}

void LoginSDK_Sunmote::UploadRoleInfo(const std::string& /*info*/) {}

void LoginSDK_Sunmote::Start() { GetGameObject()->SetName("LoginSDK_Sunmote"); }
