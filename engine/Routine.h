#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "engine/Time.h"

namespace engine {

class Routine;

/// What a routine yields: the condition for its next advance. Every wait lasts at least until the
/// next frame; a routine never advances twice in one frame.
class WaitInstruction {
public:
    enum class Kind { NextFrame, Seconds, Until, Nested };

    /// The empty instruction: resume at the next frame.
    WaitInstruction() = default;

    Kind GetKind() const { return _kind; }
    double Seconds() const { return _seconds; }
    TimeKind Clock() const { return _clock; }
    const std::function<bool()>& Predicate() const { return _predicate; }
    const std::shared_ptr<Routine>& NestedRoutine() const { return _nested; }

private:
    friend WaitInstruction WaitForSeconds(double);
    friend WaitInstruction WaitForSecondsRealtime(double);
    friend WaitInstruction WaitForSecondsUnscaled(double);
    friend WaitInstruction WaitUntil(std::function<bool()>);
    friend class Routine;

    Kind _kind = Kind::NextFrame;
    double _seconds = 0;
    TimeKind _clock = TimeKind::Game;
    std::function<bool()> _predicate;
    std::shared_ptr<Routine> _nested;
};

/// Waits `seconds` of game (scaled) time, counted from the frame the routine yielded in.
WaitInstruction WaitForSeconds(double seconds);
/// Waits `seconds` of real time since start-up.
WaitInstruction WaitForSecondsRealtime(double seconds);
/// Waits `seconds` of unscaled frame time.
WaitInstruction WaitForSecondsUnscaled(double seconds);
/// Checks `predicate` once per frame, from the next frame on; resumes in the first frame it holds.
WaitInstruction WaitUntil(std::function<bool()> predicate);
/// The next frame (the same as `co_yield nullptr`); tasks `co_await NextFrame()` (see Await.h).
inline WaitInstruction NextFrame() { return WaitInstruction{}; }
/// `seconds` in the given clock.
WaitInstruction Delay(double seconds, TimeKind clock = TimeKind::Game);

/// A resumable routine: a C++20 coroutine that `co_yield`s wait instructions (`co_yield nullptr` for
/// "next frame", `co_yield OtherRoutine()` to run another routine to its end first).
///
/// It is also a plain step object: `MoveNext` runs the body up to its next yield and says whether it
/// goes on, `Current` is the instruction it yielded. The scheduler (`Component::StartCoroutine`) drives
/// it; wrappers may drive another routine by hand. The body does not run until the first `MoveNext`.
class Routine {
public:
    struct promise_type {
        WaitInstruction current;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(WaitInstruction instruction) {
            current = std::move(instruction);
            return {};
        }
        std::suspend_always yield_value(std::nullptr_t) {
            current = WaitInstruction{};
            return {};
        }
        std::suspend_always yield_value(Routine nested);
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    /// Runs the body to its next yield. False once the body has returned (or for an empty routine).
    /// An error that escapes the body is rethrown here, and the routine counts as ended.
    bool MoveNext();
    /// The instruction of the last yield; "next frame" before the first advance.
    const WaitInstruction& Current() const;
    bool IsDone() const { return !_handle || _handle.done(); }
    bool IsValid() const { return static_cast<bool>(_handle); }

private:
    explicit Routine(std::coroutine_handle<promise_type> handle) : _handle(handle) {}
    std::coroutine_handle<promise_type> _handle;
};

/// Names one started routine; empty (id 0) when nothing was started.
struct RoutineHandle {
    std::uint64_t id = 0;

    explicit operator bool() const { return id != 0; }
    friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

} // namespace engine

template <>
struct std::hash<engine::RoutineHandle> {
    std::size_t operator()(engine::RoutineHandle handle) const noexcept { return std::hash<std::uint64_t>{}(handle.id); }
};
