// The module's entry: the shell calls it once the module is mapped, after checking its ABI tag.
// Nothing here may run earlier, so the module has no static initialisers with work in them.

#include "HotfixGameStart.h"

#include "engine/TypeRegistry.h"
#include "platform/hotupdate/ModuleAbi.h"

GS_MODULE_ENTRY(types) {
    types.Register<Game::Hotfix::HotfixGameStart>("Game.Hotfix.HotfixGameStart");
}
