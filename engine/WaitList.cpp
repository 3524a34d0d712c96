#include "engine/WaitList.h"

#include "engine/Await.h"
#include "engine/Runtime.h"

namespace engine {

PendingWait PendingWait::From(const WaitInstruction& instruction, const Time& time) {
    PendingWait wait;
    wait.kind = instruction.GetKind();
    wait.clock = instruction.Clock();
    wait.sinceFrame = time.FrameCount();
    if (wait.kind == WaitInstruction::Kind::Seconds) {
        wait.deadline = time.Now(wait.clock) + instruction.Seconds();
    } else if (wait.kind == WaitInstruction::Kind::Until) {
        wait.predicate = instruction.Predicate();
    }
    return wait;
}

bool PendingWait::IsOver(const Time& time) const {
    if (time.FrameCount() <= sinceFrame) {
        return false;
    }
    switch (kind) {
    case WaitInstruction::Kind::NextFrame:
    case WaitInstruction::Kind::Nested:
        return true;
    case WaitInstruction::Kind::Seconds:
        return time.Now(clock) >= deadline;
    case WaitInstruction::Kind::Until:
        return !predicate || predicate();
    }
    return true;
}

void WaitList::Add(PendingWait wait, std::coroutine_handle<> waiting, std::exception_ptr* error) {
    _entries.push_back(Entry{std::move(wait), waiting, error});
}

void WaitList::Step(const Time& time) {
    _stepping.clear();
    _stepping.swap(_entries);
    // Entries are taken out of the list before their task resumes, so a task that waits again (or
    // starts other tasks that wait) only adds to the fresh list.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < _stepping.size(); ++i) {
        Entry& entry = _stepping[i];
        bool over = false;
        try {
            over = entry.wait.IsOver(time);
        } catch (...) {
            *entry.error = std::current_exception();
            over = true;
        }
        if (!over) {
            _stepping[kept++] = std::move(entry);
            continue;
        }
        const auto waiting = entry.waiting;
        entry.waiting = {};
        waiting.resume();
    }
    _stepping.resize(kept);
    // Keep arrival order: the ones still waiting came before those added during the step.
    _stepping.insert(_stepping.end(), std::make_move_iterator(_entries.begin()), std::make_move_iterator(_entries.end()));
    _entries.swap(_stepping);
    _stepping.clear();
}

void WaitList::Clear() {
    // Destroying a frame may destroy others (the tasks awaiting it), never one of these: a frame
    // waits on one thing at a time.
    auto entries = std::move(_entries);
    _entries.clear();
    for (auto& entry : entries) {
        if (entry.waiting) {
            entry.waiting.destroy();
        }
    }
}

WaitInstruction Delay(double seconds, TimeKind clock) {
    switch (clock) {
    case TimeKind::Game:
        return WaitForSeconds(seconds);
    case TimeKind::Unscaled:
        return WaitForSecondsUnscaled(seconds);
    case TimeKind::Real:
        return WaitForSecondsRealtime(seconds);
    }
    return WaitForSeconds(seconds);
}

void WaitAwaiter::await_suspend(std::coroutine_handle<> waiting) {
    auto& runtime = Runtime::Current();
    runtime.Waits().Add(PendingWait::From(_instruction, runtime.GetTime()), waiting, &_error);
}

} // namespace engine
