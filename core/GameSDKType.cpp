/*
 * Turns an SDK kind into its name; a value outside the enumerators, such as a cast 5, falls past
 * the switch to "Unknown".
 */
#include "core/GameSDKType.h"

std::string_view ToString(GameSDKType type) {
    switch (type) {
    case GameSDKType::None:
        return "None";
    case GameSDKType::Ad:
        return "Ad";
    case GameSDKType::Payment:
        return "Payment";
    case GameSDKType::Login:
        return "Login";
    case GameSDKType::Statistic:
        return "Statistic";
    case GameSDKType::WhatTheFuck:
        return "WhatTheFuck";
    }
    return "Unknown";
}
