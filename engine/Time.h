#pragma once

#include <cstdint>

namespace engine {

/// Which clock a wait or a delay counts in.
enum class TimeKind {
    Game,     ///< scaled by `Time::TimeScale`, stops while it is 0
    Unscaled, ///< frame time that ignores the time scale
    Real,     ///< real time since start-up, read from the clock
};

/// Frame times, all in seconds. The values are sampled once at the start of each frame and stay
/// fixed for the whole frame, except `RealtimeSinceStartup`, which reads the clock every call.
/// Inside FixedUpdate, `DeltaTime` is `FixedDeltaTime` and `GameTime` is the fixed-step time.
class Time {
public:
    double GameTime() const { return _inFixedStep ? _fixedTime : _gameTime; }
    double DeltaTime() const { return _inFixedStep ? _fixedDeltaTime : _deltaTime; }
    double UnscaledTime() const { return _unscaledTime; }
    double UnscaledDeltaTime() const { return _unscaledDeltaTime; }
    double RealtimeSinceStartup() const;
    /// Real time since start-up as it was at the start of this frame.
    double FrameRealtime() const { return _frameRealtime; }
    std::int64_t FrameCount() const { return _frameCount; }

    double TimeScale() const { return _timeScale; }
    void SetTimeScale(double scale) { _timeScale = scale < 0 ? 0 : scale; }
    double FixedDeltaTime() const { return _fixedDeltaTime; }
    void SetFixedDeltaTime(double seconds) { _fixedDeltaTime = seconds > 0 ? seconds : _fixedDeltaTime; }
    /// At most this many fixed steps run in one frame; the time beyond is dropped, not caught up.
    int MaxFixedStepsPerFrame() const { return _maxFixedSteps; }
    void SetMaxFixedStepsPerFrame(int steps) { _maxFixedSteps = steps > 0 ? steps : 1; }
    /// A frame's unscaled delta is clamped to this, so a stall (a debugger, a suspended process)
    /// does not arrive as one huge step.
    double MaximumDeltaTime() const { return _maximumDeltaTime; }
    void SetMaximumDeltaTime(double seconds) { _maximumDeltaTime = seconds > 0 ? seconds : _maximumDeltaTime; }
    /// Frames per second the frame pacer aims at; 0 or less runs unpaced.
    int TargetFrameRate() const { return _targetFrameRate; }
    void SetTargetFrameRate(int fps) { _targetFrameRate = fps; }

    /// The current time in the given kind, as the frame sees it.
    double Now(TimeKind kind) const {
        switch (kind) {
        case TimeKind::Game:
            return _gameTime;
        case TimeKind::Unscaled:
            return _unscaledTime;
        case TimeKind::Real:
            return _frameRealtime;
        }
        return _gameTime;
    }

private:
    friend class Runtime;
    const class Clock* _clock = nullptr;
    double _startup = 0;
    double _gameTime = 0;
    double _deltaTime = 0;
    double _unscaledTime = 0;
    double _unscaledDeltaTime = 0;
    double _frameRealtime = 0;
    double _fixedTime = 0;
    double _fixedDeltaTime = 0.02;
    double _maximumDeltaTime = 1.0 / 3.0;
    double _timeScale = 1;
    int _maxFixedSteps = 8;
    int _targetFrameRate = -1;
    bool _inFixedStep = false;
    std::int64_t _frameCount = 0;
};

} // namespace engine
