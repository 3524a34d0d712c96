#pragma once

#include <cstdint>
#include <set>

namespace engine {

enum class KeyCode : std::uint16_t {
    None = 0,
    Escape,
    Return,
    Space,
    Backspace,
    Tab,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    Mouse0,
};

/// Key input, fed by the front end. A key pressed between two frames counts as "down" during the whole
/// next frame and no longer after it. Main thread only.
class Input {
public:
    /// Front ends report presses here; they become visible at the start of the next frame.
    void Press(KeyCode key) { _pending.insert(key); }
    bool GetKeyDown(KeyCode key) const { return _down.contains(key); }
    bool AnyKeyDown() const { return !_down.empty(); }

private:
    friend class Runtime;
    void BeginFrame() {
        _down = std::move(_pending);
        _pending.clear();
    }
    std::set<KeyCode> _pending;
    std::set<KeyCode> _down;
};

} // namespace engine
