/*
 * Builds the wait instructions that routines yield and implements the Routine object that owns a
 * coroutine frame. A driver alternates MoveNext, which resumes the body, with Current, which reads
 * the instruction the body left in its promise.
 */
#include "engine/Routine.h"

namespace engine {

WaitInstruction WaitForSeconds(double seconds) {
    WaitInstruction wait;
    wait._kind = WaitInstruction::Kind::Seconds;
    wait._seconds = seconds;
    wait._clock = TimeKind::Game;
    return wait;
}

WaitInstruction WaitForSecondsRealtime(double seconds) {
    WaitInstruction wait = WaitForSeconds(seconds);
    wait._clock = TimeKind::Real;
    return wait;
}

WaitInstruction WaitForSecondsUnscaled(double seconds) {
    WaitInstruction wait = WaitForSeconds(seconds);
    wait._clock = TimeKind::Unscaled;
    return wait;
}

WaitInstruction WaitUntil(std::function<bool()> predicate) {
    WaitInstruction wait;
    wait._kind = WaitInstruction::Kind::Until;
    wait._predicate = std::move(predicate);
    return wait;
}

// Only stores the inner routine; running it is the driver's job. The shared pointer keeps
// WaitInstruction copyable although Routine is move-only.
std::suspend_always Routine::promise_type::yield_value(Routine nested) {
    current = WaitInstruction{};
    current._kind = WaitInstruction::Kind::Nested;
    current._nested = std::make_shared<Routine>(std::move(nested));
    return {};
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (_handle) {
            _handle.destroy();
        }
        _handle = std::exchange(other._handle, {});
    }
    return *this;
}

Routine::~Routine() {
    if (_handle) {
        _handle.destroy();
    }
}

bool Routine::MoveNext() {
    if (IsDone()) {
        return false;
    }
    _handle.resume();
    // The error is taken out of the promise, so it is thrown once; the body is then at its final
    // suspend point and later calls return false.
    if (auto error = std::exchange(_handle.promise().error, {})) {
        std::rethrow_exception(error);
    }
    return !_handle.done();
}

const WaitInstruction& Routine::Current() const {
    static const WaitInstruction kNextFrame;
    return _handle ? _handle.promise().current : kNextFrame;
}

} // namespace engine
