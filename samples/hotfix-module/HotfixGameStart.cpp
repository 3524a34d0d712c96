#include "HotfixGameStart.h"

#include "engine/Log.h"

namespace Game::Hotfix {

void HotfixGameStart::Awake() {
    engine::Log::Info("[Hotfix] HotfixGameStart awake");
}

} // namespace Game::Hotfix
