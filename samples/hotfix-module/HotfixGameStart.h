#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Routine.h"
#include "engine/Task.h"

namespace Game::Hotfix {

/// The downloaded game's entry component, carried by the template "HotfixGameStart": its wakening is
/// where control passes from the shell to the downloaded code. The sample uses the shell the way a
/// game does: the event bus, storage, a routine, a milestone, a template and a sprite loaded by
/// name. It then says goodbye on the screen and quits the client after a few seconds.
class HotfixGameStart : public engine::Component {
public:
    /// The text line the front end shows for the running game.
    static constexpr const char* kLineObject = "HotfixLine";
    /// Seconds of real time the sample runs before it quits the client.
    static constexpr double kRunSeconds = 2.0;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Task<> LoadContent();
    engine::Routine CountDown();
    void Show(const std::string& line);

    int _ticks = 0;
};

} // namespace Game::Hotfix
