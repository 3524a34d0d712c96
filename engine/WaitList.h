#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "engine/Routine.h"
#include "engine/Time.h"

namespace engine {

/// A wait instruction made concrete when a routine or task begins waiting: deadlines are fixed
/// against the clock of the instruction, and nothing is over before the next frame.
struct PendingWait {
    WaitInstruction::Kind kind = WaitInstruction::Kind::NextFrame;
    TimeKind clock = TimeKind::Game;
    double deadline = 0;
    std::function<bool()> predicate;
    std::int64_t sinceFrame = 0;

    static PendingWait From(const WaitInstruction& instruction, const Time& time);
    /// Whether the wait is over in the frame `time` describes. May throw what the predicate throws.
    bool IsOver(const Time& time) const;
};

/// The tasks suspended on a wait instruction (`co_await NextFrame()`, `Delay`, `WaitUntil`), resumed by
/// the runtime once per frame in the order they began waiting. Main thread only.
class WaitList {
public:
    WaitList() = default;
    WaitList(const WaitList&) = delete;
    WaitList& operator=(const WaitList&) = delete;
    ~WaitList() { Clear(); }

    /// `error` receives what a throwing predicate threw, before the task resumes to rethrow it.
    void Add(PendingWait wait, std::coroutine_handle<> waiting, std::exception_ptr* error);
    /// Resumes every task whose wait is over. Tasks that begin waiting during the step wait at least
    /// until the next one.
    void Step(const Time& time);
    /// Destroys every waiting task frame without resuming it (shutdown).
    void Clear();
    std::size_t Count() const { return _entries.size(); }

private:
    struct Entry {
        PendingWait wait;
        std::coroutine_handle<> waiting;
        std::exception_ptr* error;
    };
    std::vector<Entry> _entries;
    std::vector<Entry> _stepping;
};

} // namespace engine
