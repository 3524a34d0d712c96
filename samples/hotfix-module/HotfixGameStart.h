#pragma once

#include "engine/Component.h"

namespace Game::Hotfix {

/// The downloaded game's entry component, carried by the template "HotfixGameStart": its wakening is
/// where control passes from the shell to the downloaded code.
class HotfixGameStart : public engine::Component {
protected:
    void Awake() override;
};

} // namespace Game::Hotfix
