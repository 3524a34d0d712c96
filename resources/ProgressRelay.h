#pragma once

#include <functional>
#include <memory>

namespace platform::assets {
class Operation;
}

/// The one place the resource folder relays a package operation's progress. It does what the game
/// manager's relay (`GameMgr::CatchProgress`) does and stands in for it until that one links; then
/// `CatchProgress` forwards there. Main thread only.
class ProgressRelay {
public:
    ProgressRelay() = delete;

    /// `action(0)` at once, then once per frame in which the progress changed, then `action(1)` once
    /// the operation is done, from a detached task; returns at once. `action` may be empty.
    static void CatchProgress(std::shared_ptr<platform::assets::Operation> operation, std::function<void(float)> action);

    /// Whether two progress values count as the same: closer than a millionth of the larger
    /// magnitude, or than eight times the smallest positive float.
    static bool SameProgress(float left, float right);
};
