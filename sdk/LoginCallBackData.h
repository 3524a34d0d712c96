#pragma once

#include <string>

#include "sdk/LoginState.h"

/// The result of a login, as an adapter hands it to the game.
struct LoginCallBackData {
    /// Name of the adapter that logged in.
    std::string SDKName;
    /// Adapter-specific data; no adapter of the shell fills it.
    std::string Params;
    LoginState State = LoginState::None;
    /// The account's user id at the SDK.
    std::string UID;
    std::string Account;
    /// Handed on to the game server.
    std::string Token;
};
