/*
 * Takes the client from parsed options to an exit code, and works out the default folders and
 * process environment it needs. Run settles folders and answers first, then builds the runtime,
 * loads settings, installs the asset package, adds the front end and enters the frame loop. Each
 * step that fails returns at once through Failure, and the locals built so far clean up in reverse
 * order of declaration. That order is part of the design: the log file outlives the runtime, and
 * the runtime outlives the package and the reader thread.
 */
#include "app/ClientStartup.h"

#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <system_error>
#include <utility>

#include "app/Answers.h"
#include "app/LineReader.h"
#include "app/MilestoneReport.h"
#include "app/TerminalFrontEnd.h"
#include "core/DeploymentSettings.h"
#include "core/GameConfig.h"
#include "core/SdkRegistrations.h"
#include "core/ShellTypes.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "launcher/ServerRecords.h"
#include "platform/android/JavaBridge.h"
#include "platform/assets/AssetPackage.h"
#include "platform/assets/BundlePackage.h"
#include "resources/ResourceTypes.h"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFrontEndObjectName = "GameShellFrontEnd";

/// Ends a start-up step: the one line that says what failed.
class Failure {
public:
    explicit Failure(std::ostream& err) : _err(err) {}
    // Returns the exit code so that a step can report and leave in one statement, `return
    // fail(...)`. The message should carry no line break of its own.
    int operator()(const std::string& message) const {
        _err << "gameshell: " << message << '\n' << std::flush;
        return ClientStartup::kStartupFailure;
    }

private:
    std::ostream& _err;
};

/// The asset package leaves before the runtime it was created in; the reader stops before the queue
/// it posts to goes away. Declared after the runtime, so they go first.
struct PackageRemoval {
    // Copying is deleted because each copy's destructor would uninstall the package once more.
    PackageRemoval() = default;
    PackageRemoval(const PackageRemoval&) = delete;
    PackageRemoval& operator=(const PackageRemoval&) = delete;
    ~PackageRemoval() { platform::assets::AssetPackage::Install(nullptr); }
};

// Run declares its holder before the runtime, so the file closes after the runtime is destroyed
// and can still take messages logged during that teardown.
struct LogFileClose {
    LogFileClose() = default;
    LogFileClose(const LogFileClose&) = delete;
    LogFileClose& operator=(const LogFileClose&) = delete;
    ~LogFileClose() { engine::Log::CloseFile(); }
};

// Precedence is --yes, then a script, then typed lines. A null `scripted` means that no answers
// file was given; a script without answers is not null and still wins over typing.
std::shared_ptr<AnswerSource> ChooseAnswers(const Options& options, std::shared_ptr<ScriptedAnswers> scripted,
                                            std::shared_ptr<LineAnswers> typed) {
    if (options.Yes) {
        return std::make_shared<YesAnswers>();
    }
    if (scripted) {
        return scripted;
    }
    return typed;
}

} // namespace

int ClientStartup::Run(const Options& options, std::ostream& out, std::ostream& err, const StartupEnvironment& environment) {
    const Failure fail(err);

    engine::Log::SetMinimumLevel(options.MinimumLogLevel);
    std::optional<LogFileClose> logFile;
    if (!options.LogFile.empty()) {
        if (!engine::Log::OpenFile(options.LogFile)) {
            return fail("cannot open the log file " + options.LogFile.string());
        }
        // Filled only after OpenFile succeeds, so CloseFile runs just for a file opened here.
        logFile.emplace();
    }

    fs::path data = options.DataDirectory;
    if (data.empty()) {
        auto found = DefaultDataDirectory(environment.ProgramPath);
        if (!found) {
            return fail(found.Error());
        }
        data = std::move(found).Value();
    }
    std::error_code error;
    // A folder named by the user only has to exist; the search for a Scenes folder applies to the
    // default alone.
    if (!fs::is_directory(data, error)) {
        return fail("the data folder " + data.string() + " does not exist");
    }

    fs::path persistent = options.PersistentDirectory;
    if (persistent.empty()) {
        auto found = DefaultPersistentDirectory(environment);
        if (!found) {
            return fail(found.Error());
        }
        persistent = std::move(found).Value();
    }
    fs::create_directories(persistent, error);
    // The error code decides, not the return value: create_directories also returns false when the
    // folder is already there.
    if (error) {
        return fail("cannot create the persistent data folder " + persistent.string() + ": " + error.message());
    }

    std::shared_ptr<ScriptedAnswers> scripted;
    // Parsed before the runtime exists, so a misspelt answer ends the start at once rather than in
    // the middle of a run.
    if (!options.AnswersFile.empty()) {
        auto loaded = ScriptedAnswers::Load(options.AnswersFile);
        if (!loaded) {
            return fail(loaded.Error());
        }
        scripted = std::move(loaded).Value();
    }

    // Without the option or the variable, Configure is not called. `Variable` is tested first
    // because calling an empty std::function throws. When only the variable is set, Configure gets
    // an empty path.
    if (!options.SimulatedDeviceFile.empty() ||
        (environment.Variable && environment.Variable(platform::android::JavaBridge::kDeviceFileVariable))) {
        if (const engine::Status configured = platform::android::JavaBridge::Configure(options.SimulatedDeviceFile);
            !configured) {
            return fail("simulated device: " + configured.Error());
        }
    }

    engine::RuntimeOptions runtimeOptions;
    runtimeOptions.clock = environment.Clock;
    runtimeOptions.dataDirectory = data;
    runtimeOptions.persistentDataDirectory = persistent;
    runtimeOptions.platform = options.Platform;
    // Everything declared from here on is destroyed before the runtime. Anything that holds a
    // reference into it, such as the reader's callbacks, must therefore be declared below this
    // line.
    engine::Runtime runtime(runtimeOptions);
    runtime.GetTime().SetTargetFrameRate(kDefaultFrameRate);

    if (const engine::Status registered = RegisterShellTypes(runtime.Types()); !registered) {
        return fail("shell component types: " + registered.Error());
    }
    if (const engine::Status registered = RegisterResourceTypes(runtime.Types()); !registered) {
        return fail("resource component types: " + registered.Error());
    }
    // Has to come before the package settings are filled in below, which copy the content key from
    // DeploymentSettings::Current().
    if (const engine::Status loaded = DeploymentSettings::Load(options.DeploymentFile); !loaded) {
        return fail("deployment settings: " + loaded.Error());
    }
    if (const engine::Status loaded = GameConfig::LoadGamePackageSetting(options.PackageSettingsFile); !loaded) {
        return fail(loaded.Error());
    }
    SdkRegistrations::RunOnce();

    platform::assets::PackageSettings& package = platform::assets::AssetPackage::Settings();
    package.PublicKey = DeploymentSettings::Current().ContentPublicKey;
    package.CacheDirectory = persistent / kContentCacheFolder;
    // Declared ahead of Install so that each later return, early or not, uninstalls the package
    // while the runtime still exists.
    const PackageRemoval packageRemoval;
    platform::assets::AssetPackage::Install(std::make_unique<platform::assets::BundlePackage>());

    // Typed answers: a reader thread hands the lines to the main thread through the engine's queue.
    auto typed = std::make_shared<LineAnswers>();
    std::unique_ptr<LineReader> reader;
    // With --yes or a script no reader is started, so the input descriptor is left unread and
    // `typed` stays unused.
    if (!options.Yes && !scripted) {
        engine::MainThreadQueue& queue = runtime.Queue();
        // A weak pointer, so a line still queued when the answers are gone is dropped instead of
        // keeping them alive.
        const std::weak_ptr<LineAnswers> lines = typed;
        reader = std::make_unique<LineReader>(
            environment.InputDescriptor,
            [&queue, lines](std::string line) {
                // The outer callback belongs to the reader thread, but LineAnswers has no lock;
                // posting moves the Push to the main thread. The inner lambda is mutable so that
                // it can move the line on.
                queue.Post([lines, line = std::move(line)]() mutable {
                    if (const auto answers = lines.lock()) {
                        answers->Push(std::move(line));
                    }
                });
            },
            [&queue, lines] {
                // The end of input takes the same queue as the lines, so _ended too is set on the
                // main thread.
                queue.Post([lines] {
                    if (const auto answers = lines.lock()) {
                        answers->End();
                    }
                });
            });
    }

    engine::GameObject* resident = engine::GameObject::Create(std::string(kFrontEndObjectName));
    // Keeps the front end alive through scene loads. It is added before the entry scene is loaded,
    // so it is in place when that scene's first questions come up.
    runtime.Scenes().DontDestroyOnLoad(resident);
    resident->AddComponent<TerminalFrontEnd>(out, err, environment.OutputIsTerminal ? LineMode::InPlace : LineMode::Lines,
                                             ChooseAnswers(options, scripted, typed));

    std::optional<MilestoneReport> report;
    if (options.Report) {
        report.emplace(err);
    }
    // EntryScene holds either a number or a name, and the held type picks the LoadScene overload.
    const engine::Status loaded = std::holds_alternative<int>(options.EntryScene)
                                      ? runtime.Scenes().LoadScene(std::get<int>(options.EntryScene))
                                      : runtime.Scenes().LoadScene(std::get<std::string>(options.EntryScene));
    if (!loaded) {
        return fail("cannot load the entry scene (" + DescribeScene(options.EntryScene) + "): " + loaded.Error());
    }

    const int exitCode = runtime.Run(options.MaxFrames, options.MaxSeconds);
    if (report) {
        report->FrameLoopEnded(runtime.GetTime().FrameCount(), runtime.GetTime().RealtimeSinceStartup());
    }
    // Stops the reader before any other local is torn down, since its callbacks refer to the
    // runtime's queue.
    reader.reset();
    return exitCode;
}

StartupEnvironment ClientStartup::ProcessEnvironment() {
    StartupEnvironment environment;
    environment.Variable = [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise, hence the copy.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    };
    std::error_code error;
    // If the link cannot be read the path is empty, and DefaultDataDirectory then leaves out the
    // two folders that depend on it.
    environment.ProgramPath = fs::read_symlink("/proc/self/exe", error);
    environment.OutputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    environment.InputDescriptor = STDIN_FILENO;
    return environment;
}

// The first candidate with a Scenes folder wins, so order is priority. For /opt/gs/bin/client the
// first two are /opt/gs/bin/data and, once normalized, /opt/gs/share/gameshell/data.
engine::Result<fs::path> ClientStartup::DefaultDataDirectory(const fs::path& programPath) {
    std::vector<fs::path> candidates;
    if (!programPath.empty()) {
        const fs::path folder = programPath.parent_path();
        candidates.push_back(folder / "data");
        candidates.push_back(folder / ".." / "share" / "gameshell" / "data");
    }
#ifdef GS_SAMPLE_DATA_DIR
    candidates.emplace_back(GS_SAMPLE_DATA_DIR);
#endif
    candidates.push_back(fs::path("samples") / "shell-data");
    std::string looked;
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (fs::is_directory(candidate / "Scenes", error)) {
            return engine::Result<fs::path>::Ok(candidate.lexically_normal());
        }
        // Each rejected folder joins the list for the error text, with a comma before all but the
        // first.
        looked += (looked.empty() ? "" : ", ") + candidate.lexically_normal().string();
    }
    return engine::Result<fs::path>::Fail("no data folder found (looked in " + looked + "); name one with --data DIR");
}

// An unset variable and an empty one count the same. With XDG_DATA_HOME=data, a relative path, and
// HOME=/home/u, the result is /home/u/.local/share/gameshell. The folder is not created here; Run
// does that.
engine::Result<fs::path> ClientStartup::DefaultPersistentDirectory(const StartupEnvironment& environment) {
    const auto variable = [&environment](std::string_view name) {
        return environment.Variable ? environment.Variable(name).value_or("") : std::string{};
    };
    if (const fs::path xdg = variable("XDG_DATA_HOME"); !xdg.empty() && xdg.is_absolute()) {
        return engine::Result<fs::path>::Ok(xdg / "gameshell");
    }
    if (const fs::path home = variable("HOME"); !home.empty()) {
        return engine::Result<fs::path>::Ok(home / ".local" / "share" / "gameshell");
    }
    return engine::Result<fs::path>::Fail(
        "neither XDG_DATA_HOME nor HOME is set, so there is no default persistent data folder; name one with --persistent DIR");
}

} // namespace app
