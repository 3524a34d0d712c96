#pragma once

#include <cassert>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/Errors.h"

namespace engine {

template <class T = void>
class Task;

namespace detail {

struct TaskStateBase {
    std::exception_ptr error;
    std::coroutine_handle<> continuation;
    std::string name;
    bool done = false;
    bool observed = false;

    TaskStateBase() = default;
    TaskStateBase(const TaskStateBase&) = delete;
    TaskStateBase& operator=(const TaskStateBase&) = delete;
    ~TaskStateBase() {
        if (error && !observed) {
            ReportUnobservedError(error, name.empty() ? std::string_view("task") : std::string_view(name));
        }
    }
};

template <class T>
struct TaskState : TaskStateBase {
    std::optional<T> value;
};

template <>
struct TaskState<void> : TaskStateBase {};

template <class T>
struct TaskPromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();

    TaskPromiseBase() = default;
    TaskPromiseBase(const TaskPromiseBase&) = delete;
    TaskPromiseBase& operator=(const TaskPromiseBase&) = delete;
    /// A frame destroyed before it finished (the runtime shutting down with the task still waiting)
    /// takes the frame that awaits it along: nothing would ever resume that one.
    ~TaskPromiseBase() {
        if (!state->done) {
            if (auto continuation = std::exchange(state->continuation, {})) {
                continuation.destroy();
            }
        }
    }

    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> finished) noexcept {
            // Everything needed after the frame is gone is copied out first; destroying a suspended
            // frame from its own final await is allowed as long as nothing of it is touched after.
            std::shared_ptr<TaskState<T>> keep = finished.promise().state;
            keep->done = true;
            std::coroutine_handle<> next = std::exchange(keep->continuation, {});
            finished.destroy();
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { state->error = std::current_exception(); }
};

} // namespace detail

namespace detail {

template <class T, class Promise>
struct TaskReturn {
    template <class U>
    void return_value(U&& value) {
        static_cast<Promise*>(this)->state->value.emplace(std::forward<U>(value));
    }
};

template <class Promise>
struct TaskReturn<void, Promise> {
    void return_void() {}
};

} // namespace detail

/// A main-thread asynchronous task: a C++20 coroutine that starts running at once, inside the call
/// that creates it, up to its first suspension, and can `co_await` other tasks, the engine's waits
/// (`NextFrame`, `Delay`, `WaitUntilAsync`) and engine operations (`AsyncOperation<T>`).
///
/// Awaiting a task gives its value or rethrows its error. A task that is never awaited is detached:
/// drop it (or call `Forget`) and an error that escapes it goes to the unobserved-error handler when
/// it happens. All resumptions happen on the main thread. If the runtime shuts down while a task
/// waits, its frame and every frame awaiting it are destroyed without resuming.
template <class T>
class Task {
public:
    struct promise_type : detail::TaskPromiseBase<T>, detail::TaskReturn<T, promise_type> {
        Task get_return_object() { return Task(this->state); }
    };

    Task() = default;

    bool IsValid() const { return static_cast<bool>(_state); }
    bool IsDone() const { return _state && _state->done; }
    bool IsFaulted() const { return _state && _state->done && _state->error; }
    /// The outcome of a finished task, for callers outside coroutines: its value (a reference to the
    /// value the task keeps), or its error rethrown.
    std::add_lvalue_reference_t<T> Result() {
        assert(IsDone());
        _state->observed = true;
        if (_state->error) {
            std::rethrow_exception(_state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return *_state->value;
        }
    }
    /// Names the task in the unobserved-error report.
    Task&& Named(std::string name) && {
        _state->name = std::move(name);
        return std::move(*this);
    }
    /// Detaches the task: nobody will await it.
    void Forget() && { _state.reset(); }

    auto operator co_await() && { return Awaiter{std::move(_state)}; }
    auto operator co_await() & { return Awaiter{_state}; }

private:
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : _state(std::move(state)) {}

    struct Awaiter {
        std::shared_ptr<detail::TaskState<T>> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> awaiting) noexcept {
            assert(!state->continuation && "a task can be awaited by one coroutine at a time");
            state->continuation = awaiting;
        }
        T await_resume() {
            state->observed = true;
            if (state->error) {
                std::rethrow_exception(state->error);
            }
            if constexpr (!std::is_void_v<T>) {
                return std::move(*state->value);
            }
        }
    };

    std::shared_ptr<detail::TaskState<T>> _state;
};

} // namespace engine
