#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/Time.h"

namespace engine {

/// Names one delayed call; empty (id 0) when nothing was scheduled.
struct TweenHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(TweenHandle, TweenHandle) = default;
};

/// The tween facility, the part the shell uses: delayed calls, optionally tied to an object so that
/// the call is dropped when the object is destroyed first. Calls are due in the tween step of the
/// frame (after LateUpdate), in the order they fall due. Main thread only.
class Tweens {
public:
    /// Reserves room for `capacity` simultaneous tweens. More may be scheduled; going beyond the
    /// capacity logs one warning and grows it.
    void Init(std::size_t capacity);
    bool IsInitialised() const { return _capacity > 0; }
    std::size_t Capacity() const { return _capacity; }

    /// Calls `action` once `seconds` have passed in `clock` (game time by default).
    TweenHandle DelayedCall(double seconds, std::function<void()> action, Ref<Object> target = {},
                            TimeKind clock = TimeKind::Game);
    void Kill(TweenHandle handle);
    std::size_t ActiveCount() const { return _calls.size(); }

    /// Runs the calls that are due; called by the runtime once per frame.
    void Step(const Time& time);

private:
    struct Call {
        TweenHandle handle;
        double due;
        TimeKind clock;
        std::function<void()> action;
        Ref<Object> target;
        bool hasTarget;
    };
    std::vector<Call> _calls;
    std::size_t _capacity = 0;
    std::uint64_t _nextId = 1;
    bool _warnedCapacity = false;
};

} // namespace engine
