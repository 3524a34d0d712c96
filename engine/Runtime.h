#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Input.h"
#include "engine/Lifecycle.h"
#include "engine/MainThreadQueue.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/Tweens.h"
#include "engine/TypeRegistry.h"

namespace engine {

class Resources;
class RoutineScheduler;
class SceneManager;
class SettingsStore;
class WaitList;

struct RuntimeOptions {
    /// Where time comes from; a `SteadyClock` when empty. Tests pass a `VirtualClock`.
    std::shared_ptr<Clock> clock;
    /// Scenes, built-in resources and the read-only data folder (see `Resources`).
    std::filesystem::path dataDirectory = ".";
    /// The settings store's folder; empty keeps settings in memory only.
    std::filesystem::path persistentDataDirectory;
    PlatformKind platform = PlatformKind::LinuxPlayer;
    std::string applicationVersion = "1.0.0";
};

/// The engine instance: owns the clock and times, the object lifecycle, scenes, routines and task
/// waits, the main-thread queue and the application, screen, input, tween, type and resource
/// services. Exactly one exists at a time, created and used on the main thread (`Current`); its
/// destructor destroys every object (OnDisable, OnDestroy) and every waiting routine and task.
///
/// One frame (`RunFrame`):
///   1. times are sampled from the clock; keys pressed since the last frame become "down";
///   2. work posted to the main-thread queue runs (worker completions resume their tasks here);
///   3. Start for components that have not started;
///   4. FixedUpdate, once per fixed step of game time accumulated (at most MaxFixedStepsPerFrame);
///   5. Update;
///   6. routines and task waits whose condition is met resume, in the order they began waiting;
///      asynchronous scene loads advance;
///   7. LateUpdate; 8. delayed calls (tweens); 9. camera rendering events (RenderPipeline);
///   10. OnGUI; 11. OnEndOfFrame; 12. deferred destruction, then scene loads asked for during the frame.
/// `Run` repeats frames, pacing them to the target frame rate through the clock, until `Quit`.
class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

    static Runtime& Current();
    static bool Exists();

    Clock& GetClock() { return *_clock; }
    Time& GetTime() { return _time; }
    Application& App() { return _application; }
    Screen& GetScreen() { return _screen; }
    Input& GetInput() { return _input; }
    Tweens& GetTweens() { return _tweens; }
    TypeRegistry& Types() { return _types; }
    MainThreadQueue& Queue() { return _queue; }
    Lifecycle& GetLifecycle() { return _lifecycle; }
    SceneManager& Scenes() { return *_scenes; }
    Resources& GetResources() { return *_resources; }
    RoutineScheduler& Routines() { return *_routines; }
    WaitList& Waits() { return *_waits; }
    /// The settings store, opened on first use in the persistent data folder ("settings.db").
    SettingsStore& Settings();
    const RuntimeOptions& Options() const { return _options; }

    /// Runs one frame (see above); does nothing once quitting.
    void RunFrame();
    /// Runs paced frames until `Quit`, or until `maxFrames` frames or `maxSeconds` of real time have
    /// run (negative: no limit). Returns the exit code (0 when a limit ended the run).
    int Run(std::int64_t maxFrames = -1, double maxSeconds = -1);
    /// Runs frames while `seconds` of real time pass on the clock, paced at the target frame rate
    /// (60 when none is set). With a virtual clock this is how tests let simulated time go by.
    void RunFor(double seconds);
    void RunFrames(int count);

    /// Ends the frame loop after the current frame.
    void Quit(int exitCode = 0);
    bool IsQuitting() const { return _quitting; }
    int ExitCode() const { return _exitCode; }
    bool InFrame() const { return _inFrame; }

private:
    void BeginFrame();
    void Pace();

    RuntimeOptions _options;
    std::shared_ptr<Clock> _clock;
    Time _time;
    Application _application;
    Screen _screen;
    Input _input;
    Tweens _tweens;
    TypeRegistry _types;
    MainThreadQueue _queue;
    Lifecycle _lifecycle;
    std::unique_ptr<RoutineScheduler> _routines;
    std::unique_ptr<WaitList> _waits;
    std::unique_ptr<Resources> _resources;
    std::unique_ptr<SceneManager> _scenes;
    std::unique_ptr<SettingsStore> _settings;
    double _fixedAccumulator = 0;
    double _lastFrameStart = -1;
    bool _inFrame = false;
    bool _quitting = false;
    int _exitCode = 0;
};

} // namespace engine
