#pragma once

#include <string_view>

/// Names of the game-wide events on the event bus; each value equals its member name. The constants
/// can be used where a constant expression is needed; the read-only names are set when the class is
/// initialised (before any code runs) and never change. The shell itself observes only
/// `MainSceneDestroy`; the downloaded code posts and observes the rest.
class EventConst {
public:
    static constexpr std::string_view TapDownBlank = "TapDownBlank";
    static constexpr std::string_view TapUpBlank = "TapUpBlank";
    static constexpr std::string_view ChangLa = "ChangLa";
    static constexpr std::string_view OnMapSelectViewFadeOut = "OnMapSelectViewFadeOut";
    static constexpr std::string_view FinishLogin = "FinishLogin";
    static constexpr std::string_view PlayerLvup = "PlayerLvup";

    static const std::string_view FightEnd;
    static const std::string_view AdventureWin;
    static const std::string_view GameQuit;
    static const std::string_view GameStop;
    static const std::string_view GameResume;
    static const std::string_view MainSceneDestroy;
};
