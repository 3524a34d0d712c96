/*
 * Creates the engine's services, drives them frame by frame and takes them down in order. RunFrame
 * samples the clock once through BeginFrame and then runs the phases with those times; Run, RunFor
 * and RunFrames repeat it and differ in when they stop and how they wait between frames. Quit
 * merely sets a flag that the loops and RunFrame test, so a frame in progress finishes.
 */
#include "engine/Runtime.h"

#include <cassert>
#include <cmath>

#include "engine/Errors.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/RoutineScheduler.h"
#include "engine/SceneManager.h"
#include "engine/SettingsStore.h"
#include "engine/WaitList.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTypes.h"
#include "engine/ui/WidgetTypes.h"

namespace engine {

namespace {
Runtime* g_current = nullptr;
UnobservedErrorHandler g_previousHandler;

void LogUnobservedError(std::exception_ptr error, std::string_view context) {
    Log::Exception(ErrorMessage(error) + "\n" + std::string(context));
}
} // namespace

// 0 for a Time that no Runtime has given a clock.
double Time::RealtimeSinceStartup() const { return _clock != nullptr ? _clock->Now() - _startup : 0.0; }

Runtime::Runtime(RuntimeOptions options) : _options(std::move(options)) {
    assert(g_current == nullptr && "only one engine runtime may exist at a time");
    // Published before the services are built, so that their construction may already call
    // Current.
    g_current = this;
    _clock = _options.clock ? _options.clock : std::make_shared<SteadyClock>();
    _time._clock = _clock.get();
    _time._startup = _clock->Now();
    _application.SetPlatform(_options.platform);
    _application.SetVersion(_options.applicationVersion);
    _tweens = Tweens{};
    _routines = std::make_unique<RoutineScheduler>();
    _waits = std::make_unique<WaitList>();
    _resources = std::make_unique<Resources>(_options.dataDirectory);
    _scenes = std::make_unique<SceneManager>(_resources->ScenesDirectory());
    g_previousHandler = SetUnobservedErrorHandler(LogUnobservedError);
    // The engine's own components can be named by templates and copied by instantiate.
    for (const Status& registered : {RegisterWidgetTypes(_types), RegisterRenderTypes(_types)}) {
        // Registration runs in every build; only the check disappears when asserts are disabled,
        // and the cast then avoids an unused-variable warning.
        assert(registered.IsOk());
        (void)registered;
    }
    if (const Status read = _scenes->ReadBuildList(); !read) {
        Log::Warning(read.Error() + "; starting with an empty build list");
    }
}

Runtime::~Runtime() {
    _quitting = true;
    // Objects go first, while routines, queue, resources and settings still exist for their
    // OnDestroy code. Settings are saved after that, so values written during destruction are
    // included.
    _scenes->DestroyAll();
    _routines->Clear();
    _waits->Clear();
    _queue.Clear();
    if (_settings) {
        if (const Status saved = _settings->Save(); !saved) {
            Log::Error(saved.Error());
        }
        _settings.reset();
    }
    _scenes.reset();
    _resources.reset();
    SetUnobservedErrorHandler(std::move(g_previousHandler));
    // Cleared last, so the teardown above can still use Current.
    g_current = nullptr;
}

Runtime& Runtime::Current() {
    assert(g_current != nullptr && "no engine runtime exists");
    return *g_current;
}

bool Runtime::Exists() { return g_current != nullptr; }

SettingsStore& Runtime::Settings() {
    if (!_settings) {
        const auto file = _options.persistentDataDirectory.empty() ? std::filesystem::path{}
                                                                    : _options.persistentDataDirectory / "settings.db";
        auto opened = SettingsStore::Open(file);
        if (!opened) {
            Log::Error(opened.Error() + "; settings are kept in memory for this run");
            opened = SettingsStore::Open({});
        }
        _settings = std::move(opened).Value();
    }
    return *_settings;
}

void Runtime::BeginFrame() {
    const double now = _clock->Now();
    // A negative _lastFrameStart marks the first frame, whose delta is 0. Later deltas are capped:
    // with a maximum of 0.1, a 2-second stall counts as 0.1 and the rest is lost to game time,
    // though not to _frameRealtime.
    const double unscaledDelta = _lastFrameStart < 0 ? 0.0 : std::min(now - _lastFrameStart, _time._maximumDeltaTime);
    _lastFrameStart = now;
    _time._unscaledDeltaTime = unscaledDelta;
    _time._unscaledTime += unscaledDelta;
    _time._deltaTime = unscaledDelta * _time._timeScale;
    _time._gameTime += _time._deltaTime;
    _time._frameRealtime = now - _time._startup;
    ++_time._frameCount;
    _input.BeginFrame();
}

void Runtime::RunFrame() {
    if (_quitting) {
        return;
    }
    _inFrame = true;
    BeginFrame();
    _queue.Drain();
    _lifecycle.RunStart();

    // With a fixed step of 0.02 and a delta of 0.05, two steps run and 0.01 carries over to the
    // next frame. A time scale of 0 adds nothing, so no time builds up.
    _fixedAccumulator += _time._deltaTime;
    int steps = 0;
    _time._inFixedStep = true;
    while (_fixedAccumulator >= _time._fixedDeltaTime && steps < _time._maxFixedSteps) {
        _time._fixedTime += _time._fixedDeltaTime;
        _fixedAccumulator -= _time._fixedDeltaTime;
        _lifecycle.RunFixedUpdate();
        ++steps;
    }
    _time._inFixedStep = false;
    // Whole steps beyond the cap are dropped rather than caught up later.
    _fixedAccumulator = std::fmod(_fixedAccumulator, _time._fixedDeltaTime);

    _lifecycle.RunUpdate();
    _routines->Step(_time);
    _waits->Step(_time);
    _scenes->StepAsync();
    _lifecycle.RunLateUpdate();
    _tweens.Step(_time);
    RenderPipeline::RenderFrame();
    _lifecycle.RunGUI();
    _lifecycle.RunEndOfFrame();
    _lifecycle.FlushDestroyed();
    _inFrame = false;
    // Runs after _inFrame is cleared and destroyed objects are flushed, so scene changes happen
    // between frames.
    _scenes->ApplyPending();
}

void Runtime::Pace() {
    // The deadline counts from the frame's start, so work is included: at 50 frames per second, a
    // frame that took 5 ms is followed by a 15 ms wait.
    if (_time._targetFrameRate > 0 && _lastFrameStart >= 0) {
        _clock->WaitUntil(_lastFrameStart + 1.0 / _time._targetFrameRate);
    }
}

int Runtime::Run(std::int64_t maxFrames, double maxSeconds) {
    const double start = _clock->Now();
    for (std::int64_t frames = 0; !_quitting; ++frames) {
        if (maxFrames >= 0 && frames >= maxFrames) {
            break;
        }
        // Limits are tested between frames only, so the last frame may run past maxSeconds.
        if (maxSeconds >= 0 && _clock->Now() - start >= maxSeconds) {
            break;
        }
        RunFrame();
        Pace();
    }
    return _quitting ? _exitCode : 0;
}

void Runtime::RunFor(double seconds) {
    const double end = _clock->Now() + seconds;
    // Computed once, so a target rate changed during the run applies from the next call; Pace
    // reads it every frame.
    const double frame = 1.0 / (_time._targetFrameRate > 0 ? _time._targetFrameRate : 60);
    while (!_quitting && _clock->Now() < end) {
        RunFrame();
        // The final wait is cut at `end`: at 50 frames per second, RunFor(0.05) starts frames at
        // 0, 0.02 and 0.04 if they take no time themselves, then stops at 0.05, not 0.06.
        _clock->WaitUntil(std::min(end, _lastFrameStart + frame));
    }
}

void Runtime::RunFrames(int count) {
    const double frame = 1.0 / (_time._targetFrameRate > 0 ? _time._targetFrameRate : 60);
    for (int i = 0; i < count && !_quitting; ++i) {
        RunFrame();
        // Also waits after the last frame, so a whole frame interval has passed on return.
        _clock->WaitUntil(_lastFrameStart + frame);
    }
}

void Runtime::Quit(int exitCode) {
    // The first call decides the exit code; later ones are ignored.
    if (!_quitting) {
        _quitting = true;
        _exitCode = exitCode;
    }
}

} // namespace engine
