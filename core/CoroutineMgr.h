#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/Routine.h"

/// Runs resumable routines for callers that are not components themselves, optionally bound to an
/// object so that the routine stops once the object is destroyed, and runs wait-until-then-act
/// routines. Every routine runs on this component: it stops with it, and while its object is
/// inactive none can be started. With `Log` set it keeps the ids of the running routines and logs
/// each start and end. Main thread only.
class CoroutineMgr : public engine::Component {
public:
    /// The id the next wrapped routine takes; only grows.
    static inline std::int32_t ID = 0;
    /// Ids of the running wrapped routines, in start order; kept only with `Log`.
    std::vector<std::int32_t> RunningIds;
    /// The id each started wrapper took, by its handle; kept only with `Log`. Entries stay after the
    /// routine ends.
    std::unordered_map<engine::RoutineHandle, std::int32_t> RoutineIdByHandle;
    /// Set in the scene.
    bool Log = false;

    /// Starts a wrapper that drives `routine`: the wrapper's first advance (inside this call) only
    /// takes an id and yields `routine`'s current wait, so the body of `routine` starts at the next
    /// advance. With a `go`, the wrapper ends at its first advance after `go` is destroyed; with an
    /// empty `go` it runs until `routine` ends. Returns the wrapper's handle (empty when this
    /// component's object is inactive and nothing was started).
    engine::RoutineHandle Run(engine::Object* go, engine::Routine routine);
    /// Starts a routine that, from the next frame on, calls `checkB` once per frame and, the first
    /// time it returns true, calls `doAction` (may be empty) and ends. `checkB` must be given
    /// (std::invalid_argument otherwise). Returns the routine's handle.
    engine::RoutineHandle Wait(std::function<bool()> checkB, std::function<void()> doAction);
    /// Stops a routine through the scheduler; with `Log`, the id of a wrapper started by `Run` leaves
    /// `RunningIds`.
    void Stop(engine::RoutineHandle handle);

    /// Back to the state at class initialisation (tests; a process has one class state).
    static void ResetClassState();

    void Fields(engine::FieldVisitor& visitor) override;

private:
    engine::Routine Wrap(engine::Ref<engine::Object> go, bool unbound, engine::Routine routine,
                         std::optional<std::int32_t>* takenId);
    engine::Routine WaitThenAct(std::function<bool()> checkB, std::function<void()> doAction);
    void Forget(std::int32_t id);
};
