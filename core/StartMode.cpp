/*
 * Maps each start mode to its enumerator's name as a view of a string literal, so the result never
 * expires and needs no allocation.
 */
#include "core/StartMode.h"

std::string_view ToString(StartMode mode) {
    switch (mode) {
    case StartMode::None:
        return "None";
    case StartMode::FromMain:
        return "FromMain";
    case StartMode::FromLogin:
        return "FromLogin";
    case StartMode::FromBattle:
        return "FromBattle";
    case StartMode::FromDialog:
        return "FromDialog";
    case StartMode::FromBattleAuto:
        return "FromBattleAuto";
    case StartMode::FromAssetTest:
        return "FromAssetTest";
    case StartMode::FromHotfixTest:
        return "FromHotfixTest";
    case StartMode::FromOther:
        return "FromOther";
    }
    // Reached only by a value matching no case, such as an out-of-range integer cast.
    return "Unknown";
}
