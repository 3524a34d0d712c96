#pragma once

#include <cstdint>
#include <string_view>

/// How the client was entered, decided from the name of the entry scene.
enum class StartMode : std::int32_t {
    None = 0,
    FromMain = 1,
    FromLogin = 2,
    FromBattle = 3,
    FromDialog = 4,
    FromBattleAuto = 5,
    FromAssetTest = 6,
    FromHotfixTest = 7,
    FromOther = 8,
};

std::string_view ToString(StartMode mode);
