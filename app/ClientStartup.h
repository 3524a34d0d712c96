#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Options.h"
#include "engine/Result.h"

namespace engine {
class Clock;
}

namespace app {

/// What the start-up takes from the process, so tests can stand in for it.
struct StartupEnvironment {
    /// An environment variable's value; no value when it is unset.
    std::function<std::optional<std::string>(std::string_view name)> Variable;
    /// The program file, to find the data folder installed next to it.
    std::filesystem::path ProgramPath;
    /// Whether the screens go to a terminal (drawn in place) or to a pipe or file (line by line).
    bool OutputIsTerminal = false;
    /// Where typed answers come from when neither --yes nor --answers is given.
    int InputDescriptor = 0;
    /// Null: the machine's steady clock.
    std::shared_ptr<engine::Clock> Clock;
};

/// The client program from parsed options to its exit status:
///   1. the log (level, file); the data, persistent and answer sources, checked before anything runs;
///   2. the engine runtime on the data and persistent folders and the chosen platform;
///   3. the shell's and the resource manager's component types;
///   4. the deployment settings, then the package settings (the client cannot start without them);
///   5. the SDK adapters' load-time registrations;
///   6. the asset package (the signed-content key of the deployment, its cache in the persistent
///      folder);
///   7. the terminal front end on a resident object, with `--report` the milestone report
///      (`MilestoneReport`, on `err`), then the entry scene;
///   8. the frame loop, until the client quits or a limit is reached.
/// A failure on the way is written to `err` as one "gameshell: ..." line and ends with
/// `kStartupFailure`. Main thread; one run per process at a time.
class ClientStartup {
public:
    static constexpr int kStartupFailure = 1;
    static constexpr int kBadCommandLine = 2;
    /// Frames per second until the game manager sets its own rate (the agreement screen has none).
    static constexpr int kDefaultFrameRate = 60;
    /// The content cache's folder below the persistent folder.
    static constexpr std::string_view kContentCacheFolder = "ContentCache";

    static int Run(const Options& options, std::ostream& out, std::ostream& err, const StartupEnvironment& environment);

    /// This process: its environment, /proc/self/exe, isatty(standard output), standard input.
    static StartupEnvironment ProcessEnvironment();

    /// The first data folder (one with a Scenes folder) of: "data" next to the program,
    /// "../share/gameshell/data" from it, the source tree's samples/shell-data, and
    /// samples/shell-data below the working folder. The error lists where it looked.
    static engine::Result<std::filesystem::path> DefaultDataDirectory(const std::filesystem::path& programPath);
    /// $XDG_DATA_HOME/gameshell when that is an absolute path, else $HOME/.local/share/gameshell.
    static engine::Result<std::filesystem::path> DefaultPersistentDirectory(const StartupEnvironment& environment);
};

} // namespace app
