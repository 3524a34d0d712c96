#include "core/EventConst.h"

// Constant-initialised: safe to read from any other class's initialisation.
const std::string_view EventConst::FightEnd = "FightEnd";
const std::string_view EventConst::AdventureWin = "AdventureWin";
const std::string_view EventConst::GameQuit = "GameQuit";
const std::string_view EventConst::GameStop = "GameStop";
const std::string_view EventConst::GameResume = "GameResume";
const std::string_view EventConst::MainSceneDestroy = "MainSceneDestroy";
