/*
 * Runs each started routine as a stack of nested routines whose top is the one being advanced.
 * Start registers an entry and advances it at once; Step later advances the entries whose wait is
 * over. Ending an entry only marks it and frees its frames, while Compact removes it from the list
 * afterwards, so indices and references stay valid while routines start or stop one another.
 */
#include "engine/RoutineScheduler.h"

#include <algorithm>
#include <cassert>

#include "engine/Component.h"
#include "engine/Errors.h"
#include "engine/Runtime.h"

namespace engine {

RoutineScheduler::~RoutineScheduler() { Clear(); }

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
    auto running = std::make_unique<Running>();
    running->handle = RoutineHandle{_nextId++};
    running->owner = &owner;
    running->stack.push_back(std::make_shared<Routine>(std::move(routine)));
    // The entry lives on the heap, so this reference and the pointer in _byId survive growth of
    // _running when the body starts further routines.
    Running& entry = *running;
    _byId.emplace(entry.handle.id, &entry);
    _running.push_back(std::move(running));
    const RoutineHandle handle = entry.handle;
    Advance(entry, Runtime::Current().GetTime());
    // During Step the list must not shrink, as Step walks it by index; it compacts at its end.
    if (!_stepping) {
        Compact();
    }
    return handle;
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    const auto found = _byId.find(handle.id);
    if (found != _byId.end()) {
        Finish(*found->second);
    }
}

void RoutineScheduler::StopAll(const Component& owner) {
    // Collected first because Finish erases from _byId, which would break the loop over it.
    std::vector<Running*> owned;
    for (const auto& [id, running] : _byId) {
        if (running->owner.Handle() == owner.Handle()) {
            owned.push_back(running);
        }
    }
    for (Running* running : owned) {
        Finish(*running);
    }
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const { return _byId.contains(handle.id); }

void RoutineScheduler::Step(const Time& time) {
    _stepping = true;
    // Routines started during this step land beyond `count`; they already had their first advance
    // in Start.
    const std::size_t count = _running.size();
    for (std::size_t i = 0; i < count; ++i) {
        Running& running = *_running[i];
        if (running.stopped) {
            continue;
        }
        if (!running.owner) {
            Finish(running);
            continue;
        }
        bool over = false;
        try {
            over = running.wait.IsOver(time);
        } catch (...) {
            ReportUnobservedError(std::current_exception(), "routine wait condition");
            Finish(running);
            continue;
        }
        if (over) {
            Advance(running, time);
        }
    }
    _stepping = false;
    Compact();
}

void RoutineScheduler::Clear() {
    for (auto& running : _running) {
        running->stopped = true;
        running->advancing = false;
    }
    _byId.clear();
    _running.clear();
}

// Loops until the top routine yields a real wait or the stack is empty. If A yields B, B is pushed
// and advanced; when B ends it is popped and A resumes in the same call. An error in B ends the
// whole stack and is not passed into A.
void RoutineScheduler::Advance(Running& running, const Time& time) {
    running.advancing = true;
    while (!running.stopped) {
        // Keep the routine alive across its own advance: Stop from inside only marks it.
        const std::shared_ptr<Routine> top = running.stack.back();
        bool goesOn = false;
        try {
            goesOn = top->MoveNext();
        } catch (...) {
            ReportUnobservedError(std::current_exception(), "routine");
            break;
        }
        if (running.stopped) {
            break;
        }
        if (!goesOn) {
            running.stack.pop_back();
            if (running.stack.empty()) {
                break;
            }
            continue;
        }
        const WaitInstruction& current = top->Current();
        if (current.GetKind() == WaitInstruction::Kind::Nested && current.NestedRoutine()) {
            running.stack.push_back(current.NestedRoutine());
            continue;
        }
        running.wait = PendingWait::From(current, time);
        running.advancing = false;
        return;
    }
    // Must be cleared before Finish, which otherwise would leave the stack in place.
    running.advancing = false;
    Finish(running);
}

// Can run twice for one entry: a Stop from inside the body unregisters it, and Advance calls again
// once the body has suspended. Destroying a coroutine frame while it is executing would be
// undefined behaviour, hence the `advancing` test.
void RoutineScheduler::Finish(Running& running) {
    if (!running.stopped) {
        running.stopped = true;
        _byId.erase(running.handle.id);
    }
    if (!running.advancing) {
        // Destroys the coroutine frames now, so their locals go away with the routine.
        running.stack.clear();
    }
}

void RoutineScheduler::Compact() {
    std::erase_if(_running, [](const std::unique_ptr<Running>& running) { return running->stopped && !running->advancing; });
}

} // namespace engine
