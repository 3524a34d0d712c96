#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/WaitList.h"

namespace engine {

class Component;

/// Drives the routines components start. Each routine advances once inside `Start`, then once per
/// frame in which its wait is over (routine phase, in start order). A routine that yields another
/// routine runs that one first, advancing it at once; when the inner one ends the outer one goes on
/// in the same step. A routine whose owner is gone is dropped before its next advance. An error
/// escaping a routine ends it and goes to the unobserved-error handler. Main thread only.
class RoutineScheduler {
public:
    RoutineScheduler() = default;
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;
    ~RoutineScheduler();

    RoutineHandle Start(Component& owner, Routine routine);
    /// Stops a routine; safe from inside the routine itself (it then ends at its current yield).
    void Stop(RoutineHandle handle);
    void StopAll(const Component& owner);
    bool IsRunning(RoutineHandle handle) const;
    std::size_t Count() const { return _byId.size(); }

    void Step(const Time& time);
    /// Drops every routine (shutdown).
    void Clear();

private:
    struct Running {
        RoutineHandle handle;
        Ref<Component> owner;
        std::vector<std::shared_ptr<Routine>> stack;
        PendingWait wait;
        bool stopped = false;
        bool advancing = false;
    };
    void Advance(Running& running, const Time& time);
    void Finish(Running& running);
    void Compact();

    std::vector<std::unique_ptr<Running>> _running;
    std::unordered_map<std::uint64_t, Running*> _byId;
    std::uint64_t _nextId = 1;
    bool _stepping = false;
};

} // namespace engine
