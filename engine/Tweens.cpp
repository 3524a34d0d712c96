/*
 * Turns each delay into an absolute due time on its chosen clock and keeps the calls in the order
 * they were scheduled. Each step takes the due calls out of that list, sorts them by due time and
 * runs them, so a call scheduled by an action, even with no delay, waits for the next step.
 */
#include "engine/Tweens.h"

#include <algorithm>
#include <string>

#include "engine/Errors.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace engine {

void Tweens::Init(std::size_t capacity) {
    _capacity = capacity;
    _calls.reserve(capacity);
    _warnedCapacity = false;
}

TweenHandle Tweens::DelayedCall(double seconds, std::function<void()> action, Ref<Object> target, TimeKind clock) {
    if (_calls.size() >= _capacity && !_warnedCapacity) {
        _warnedCapacity = true;
        Log::Warning("Tweens: more than " + std::to_string(_capacity) +
                     " simultaneous tweens; the capacity grows (initialise with a larger one)");
    }
    const Time& time = Runtime::Current().GetTime();
    const TweenHandle handle{_nextId++};
    // Kept apart from the reference so that a target that has died, which drops the call, can be
    // told from no target at all, which lets it run.
    const bool hasTarget = target.WasSet();
    _calls.push_back(Call{handle, time.Now(clock) + seconds, clock, std::move(action), target, hasTarget});
    return handle;
}

void Tweens::Kill(TweenHandle handle) {
    std::erase_if(_calls, [handle](const Call& call) { return call.handle == handle; });
}

void Tweens::Step(const Time& time) {
    // Calls due this frame are taken out first, so an action may schedule or kill freely.
    std::vector<Call> due;
    std::erase_if(_calls, [&](Call& call) {
        if (call.hasTarget && !call.target) {
            return true;
        }
        if (time.Now(call.clock) < call.due) {
            return false;
        }
        due.push_back(std::move(call));
        return true;
    });
    // The sort is stable, so calls with equal due times run in the order they were scheduled.
    std::stable_sort(due.begin(), due.end(), [](const Call& a, const Call& b) { return a.due < b.due; });
    for (Call& call : due) {
        // Tested a second time because an earlier action in this loop may have destroyed the
        // target.
        if (call.hasTarget && !call.target) {
            continue;
        }
        try {
            call.action();
        } catch (...) {
            // An exception ends only the action that threw it; the remaining due calls still run.
            ReportUnobservedError(std::current_exception(), "delayed call");
        }
    }
}

} // namespace engine
