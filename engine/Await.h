#pragma once

#include <coroutine>
#include <exception>
#include <functional>

#include "engine/Routine.h"
#include "engine/Time.h"

namespace engine {

/// Makes wait instructions awaitable from tasks: `co_await Delay(2, TimeKind::Real)`,
/// `co_await WaitUntil(std::move(isReady))`. Name a callback before awaiting it: g++ 12 destroys a
/// temporary closure or std::function inside a co_await or co_yield twice. The task resumes in the routine phase of the first
/// frame, after the current one, in which the wait is over. An error thrown by a `WaitUntil`
/// predicate is rethrown inside the task. Nested routines cannot be awaited this way.
class WaitAwaiter {
public:
    explicit WaitAwaiter(WaitInstruction instruction) : _instruction(std::move(instruction)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const {
        if (_error) {
            std::rethrow_exception(_error);
        }
    }

private:
    WaitInstruction _instruction;
    std::exception_ptr _error;
};

inline WaitAwaiter operator co_await(WaitInstruction instruction) { return WaitAwaiter(std::move(instruction)); }

} // namespace engine
