#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Result.h"

namespace app {

/// The command line of the client program, as parsed; folders and files are taken as given (the
/// defaults that depend on the machine are resolved at start-up, see `ClientStartup`).
struct Options {
    /// Scenes, built-in resources and the read-only data folder; empty: the default data folder.
    std::filesystem::path DataDirectory;
    /// Replaces the built-in "Configs/GamePackageSetting"; empty: the built-in one.
    std::filesystem::path PackageSettingsFile;
    /// Deployment settings over the built-in ones; empty: the file GAMESHELL_DEPLOYMENT names, if any.
    std::filesystem::path DeploymentFile;
    /// Settings store and content cache; empty: $XDG_DATA_HOME/gameshell or ~/.local/share/gameshell.
    std::filesystem::path PersistentDirectory;
    /// The entry scene, by build index or by name.
    std::variant<int, std::string> EntryScene = 0;
    engine::PlatformKind Platform = engine::PlatformKind::LinuxPlayer;
    /// Simulated Android device file; empty: the file GAMESHELL_SIMULATED_DEVICE names, if any.
    std::filesystem::path SimulatedDeviceFile;
    engine::LogLevel MinimumLogLevel = engine::LogLevel::Info;
    std::filesystem::path LogFile;
    /// Agree to the agreement screen and confirm every box.
    bool Yes = false;
    /// Scripted answers, one per line; empty: answers come from standard input (or `Yes`).
    std::filesystem::path AnswersFile;
    /// Negative: no limit.
    std::int64_t MaxFrames = -1;
    /// Seconds of real time; negative: no limit.
    double MaxSeconds = -1;
    /// Write the frame of every start-up milestone, and the frame count at the end, to standard error.
    bool Report = false;
    bool ShowHelp = false;
};

/// Parses the arguments after the program name. "--name value" and "--name=value" both work; an
/// unknown option, a missing or malformed value, an option given twice and a stray argument are
/// errors that name the option.
engine::Result<Options> ParseOptions(const std::vector<std::string>& arguments);

/// The text of `--help`; docs/gameshell-program.md carries the same text.
std::string_view UsageText();

/// The entry scene as the user wrote it, for messages ("index 0", "\"login\"").
std::string DescribeScene(const std::variant<int, std::string>& scene);

} // namespace app
