#pragma once

#include <cassert>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace engine {

template <class T>
class CompletionSource;

/// An engine operation that completes later (an asset load, an HTTP request, a scene load): the
/// consumer's side. Any number of tasks may `co_await` it and callers outside coroutines may poll
/// `IsDone` or register `OnCompleted`. Completion happens on the main thread; awaiting tasks resume
/// inside the completing call, callbacks run after them in registration order. Copies share one state.
template <class T>
class AsyncOperation {
public:
    AsyncOperation() = default;

    bool IsValid() const { return static_cast<bool>(_state); }
    bool IsDone() const { return _state && _state->value.has_value(); }
    /// 0 to 1, as the producer reports it; 1 once done.
    float Progress() const { return IsDone() ? 1.0F : (_state ? _state->progress : 0.0F); }
    /// The result of a finished operation.
    const T& Result() const {
        assert(IsDone());
        return *_state->value;
    }
    /// Runs `callback` with the result once done (at once when it already is).
    void OnCompleted(std::function<void(const T&)> callback) const {
        if (IsDone()) {
            callback(*_state->value);
        } else {
            _state->callbacks.push_back(std::move(callback));
        }
    }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<typename CompletionSource<T>::State> state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> awaiting) { state->waiting.push_back(awaiting); }
            T await_resume() const { return *state->value; }
        };
        return Awaiter{_state};
    }

private:
    friend class CompletionSource<T>;
    explicit AsyncOperation(std::shared_ptr<typename CompletionSource<T>::State> state) : _state(std::move(state)) {}
    std::shared_ptr<typename CompletionSource<T>::State> _state;
};

/// The producer's side of an `AsyncOperation`. Copies share one producer; when the last copy goes
/// away without completing (a shutdown, a dropped request), every task awaiting the operation is
/// destroyed without resuming, so nothing waits forever. Main thread only, including its release:
/// worker threads hand results over through the `MainThreadQueue`.
template <class T>
class CompletionSource {
public:
    struct State {
        std::optional<T> value;
        float progress = 0;
        std::vector<std::coroutine_handle<>> waiting;
        std::vector<std::function<void(const T&)>> callbacks;
    };

    CompletionSource() : _producer(std::make_shared<Producer>()) {}

    AsyncOperation<T> Operation() const { return AsyncOperation<T>(_producer->state); }
    bool IsCompleted() const { return _producer->state->value.has_value(); }
    void SetProgress(float progress) const { _producer->state->progress = progress; }
    /// Completes the operation; later calls are ignored.
    void Complete(T value) const {
        const auto state = _producer->state;
        if (state->value) {
            return;
        }
        state->value.emplace(std::move(value));
        for (auto awaiting : std::exchange(state->waiting, {})) {
            awaiting.resume();
        }
        for (auto& callback : std::exchange(state->callbacks, {})) {
            callback(*state->value);
        }
    }

private:
    struct Producer {
        std::shared_ptr<State> state = std::make_shared<State>();
        Producer() = default;
        Producer(const Producer&) = delete;
        Producer& operator=(const Producer&) = delete;
        ~Producer() {
            if (!state->value) {
                for (auto awaiting : std::exchange(state->waiting, {})) {
                    awaiting.destroy();
                }
            }
        }
    };
    std::shared_ptr<Producer> _producer;
};

} // namespace engine
