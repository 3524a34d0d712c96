/*
 * Turns the argument list into an `Options` value or into one error message, stopping at the first
 * fault. `ParseOptions` splits an argument into name and value, looks the name up in the `Specs`
 * table to learn whether a value belongs to it, sets flags itself and hands values to `Apply`,
 * which converts and stores them. The option names therefore appear in the table, in the branches
 * and in the usage text, and the three have to agree. Paths are stored without looking at the file
 * system.
 */
#include "app/Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <system_error>

namespace app {

namespace {

// The text begins right after the opening parenthesis, so it has no blank first line. Defaults and
// accepted words are repeated here by hand, so a change in `Options` or `Apply` needs the same
// change here.
constexpr std::string_view kUsage = R"(Usage: gameshell [OPTION]...
Runs the game client: the agreement screen, the launcher (server list, version check, content
update with progress) and the hand-over to the downloaded game, drawn on this terminal.

Options:
  --data DIR               the data folder: scenes, built-in resources, read-only data
                           (default: the data folder installed next to the program, else the
                           sample data folder samples/shell-data)
  --package-settings FILE  package settings to use instead of the built-in
                           Configs/GamePackageSetting
  --deployment FILE        deployment settings over the built-in ones (addresses, app ids, keys);
                           default: the file named by GAMESHELL_DEPLOYMENT, if set
  --persistent DIR         the persistent data folder: settings store and content cache
                           (default: $XDG_DATA_HOME/gameshell, else ~/.local/share/gameshell)
  --scene NAME|INDEX       the entry scene, by name or build index (default: build index 0)
  --platform KIND          the simulated platform: Android, IPhonePlayer, WebGLPlayer,
                           WindowsPlayer, WindowsEditor, OSXEditor, LinuxEditor, LinuxPlayer
                           (default: LinuxPlayer)
  --simulated-device FILE  the simulated Android device (default: the file named by
                           GAMESHELL_SIMULATED_DEVICE, else a bare device)
  --log-level LEVEL        lowest log level written: info, warning, error, exception
                           (default: info); the log goes to standard error
  --log-file FILE          also append the log to FILE
  --yes                    agree on the agreement screen and confirm every message box
  --answers FILE           scripted answers, one per line, used in order as questions appear:
                           confirm, cancel, back (message boxes), agree, quit (agreement screen);
                           empty lines and lines starting with # are skipped
  --max-frames N           stop after N frames
  --max-seconds S          stop after S seconds of real time
  --report                 after each start-up milestone, write the frame it fell in to standard
                           error ("gameshell: frame N: " and the milestone's timing line), and
                           when the client ends, the frames it ran
  -h, --help               show this text and exit

Answers: without --yes and --answers, questions are answered on standard input, one answer per
line (the words above; an empty line is the Return key: confirm, or agree). A message box maps
confirm, cancel and back to its buttons; confirm also presses Return and back presses Escape.

Exit status:
  0  the client quit normally, or a frame or time limit ended the run
  1  a start-up failure (unreadable settings, a scene that does not load, ...)
  2  a bad command line
  3  a question was left without an answer: the answers file or standard input ran out
)";

// `Value` options must get a non-empty value; `Flag` options refuse even an empty one, as in
// `--yes=`.
enum class Kind { Value, Flag };

const std::map<std::string, Kind, std::less<>>& Specs() {
    static const std::map<std::string, Kind, std::less<>> specs{
        {"data", Kind::Value},       {"package-settings", Kind::Value}, {"deployment", Kind::Value},
        {"persistent", Kind::Value}, {"scene", Kind::Value},            {"platform", Kind::Value},
        {"simulated-device", Kind::Value}, {"log-level", Kind::Value},  {"log-file", Kind::Value},
        {"yes", Kind::Flag},         {"answers", Kind::Value},          {"max-frames", Kind::Value},
        {"max-seconds", Kind::Value}, {"report", Kind::Flag},          {"help", Kind::Flag},
    };
    return specs;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// False for empty text and for a sign, so `-1` does not count as digits.
bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Case does not matter: `Warning` and `WARNING` both find `warning`. An unknown word gives no
// value, and the caller words the error.
std::optional<engine::LogLevel> ParseLogLevel(std::string_view text) {
    static const std::map<std::string, engine::LogLevel, std::less<>> levels{
        {"info", engine::LogLevel::Info},
        {"warning", engine::LogLevel::Warning},
        {"error", engine::LogLevel::Error},
        {"exception", engine::LogLevel::Exception},
    };
    const auto found = levels.find(Lower(text));
    if (found == levels.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Converts and stores one value, which `ParseOptions` has already found not to be empty. A `Value`
// entry of `Specs` without a branch here would fall through to success and its value would be
// dropped.
engine::Status Apply(Options& options, std::string_view name, const std::string& value) {
    const std::string option = "--" + std::string(name);
    if (name == "data") {
        options.DataDirectory = value;
    } else if (name == "package-settings") {
        options.PackageSettingsFile = value;
    } else if (name == "deployment") {
        options.DeploymentFile = value;
    } else if (name == "persistent") {
        options.PersistentDirectory = value;
    } else if (name == "simulated-device") {
        options.SimulatedDeviceFile = value;
    } else if (name == "log-file") {
        options.LogFile = value;
    } else if (name == "answers") {
        options.AnswersFile = value;
    } else if (name == "scene") {
        // Digits alone mean a build index, anything else a name: `2` is index 2, while `2b` and
        // `-1` are names. A scene whose name is only digits can therefore not be chosen by name.
        if (IsDigits(value)) {
            int index = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
            // The digits are already checked, so what fails here is overflow, such as 99999999999
            // for a 32-bit `int`.
            if (error != std::errc{} || end != value.data() + value.size()) {
                return engine::Status::Fail(option + ": build index " + value + " is out of range");
            }
            options.EntryScene = index;
        } else {
            options.EntryScene = value;
        }
    } else if (name == "platform") {
        if (!engine::ParsePlatform(value, options.Platform)) {
            return engine::Status::Fail(option + ": unknown platform \"" + value +
                                        "\" (expected Android, IPhonePlayer, WebGLPlayer, WindowsPlayer, "
                                        "WindowsEditor, OSXEditor, LinuxEditor or LinuxPlayer)");
        }
    } else if (name == "log-level") {
        const auto level = ParseLogLevel(value);
        if (!level) {
            return engine::Status::Fail(option + ": unknown level \"" + value +
                                        "\" (expected info, warning, error or exception)");
        }
        options.MinimumLogLevel = *level;
    } else if (name == "max-frames") {
        std::int64_t frames = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), frames);
        // `from_chars` would accept `-5`, and a negative `MaxFrames` means no limit, so `IsDigits`
        // shuts the sign out. `0` passes, and a number beyond 64 bits is caught by `error`.
        if (!IsDigits(value) || error != std::errc{} || end != value.data() + value.size()) {
            return engine::Status::Fail(option + ": expected a whole number of frames, not \"" + value + "\"");
        }
        options.MaxFrames = frames;
    } else if (name == "max-seconds") {
        double seconds = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        // `from_chars` also reads `inf` and `nan`, which the finite check refuses; negatives are
        // refused because they stand for no limit in `MaxSeconds`. `1.5` and `1e3` pass, while
        // `10s` stops before the `s` and fails the `end` test.
        if (error != std::errc{} || end != value.data() + value.size() || !std::isfinite(seconds) || seconds < 0) {
            return engine::Status::Fail(option + ": expected a number of seconds, not \"" + value + "\"");
        }
        options.MaxSeconds = seconds;
    }
    return engine::Succeeded();
}

} // namespace

engine::Result<Options> ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    std::set<std::string, std::less<>> seen;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        // `-h` skips the table and the duplicate check, so it may be repeated. Parsing goes on
        // after a help request, so a later fault still turns the result into an error.
        if (argument == "-h") {
            options.ShowHelp = true;
            continue;
        }
        if (!argument.starts_with("--") || argument.size() == 2) {
            return engine::Result<Options>::Fail("unexpected argument \"" + argument + "\"; options start with --");
        }
        const std::size_t equals = argument.find('=');
        // For `--scene=login`, `equals` is 7, and 7 - 2 = 5 characters give `scene`. Only the
        // first `=` splits, so a value may contain more of them.
        const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const auto known = Specs().find(name);
        if (known == Specs().end()) {
            return engine::Result<Options>::Fail("unknown option --" + name + " (see --help)");
        }
        // Both spellings share the name, so `--data a --data=b` is caught as well.
        if (!seen.insert(name).second) {
            return engine::Result<Options>::Fail("--" + name + " is given more than once");
        }
        if (known->second == Kind::Flag) {
            if (equals != std::string::npos) {
                return engine::Result<Options>::Fail("--" + name + " takes no value");
            }
            if (name == "help") {
                options.ShowHelp = true;
            } else if (name == "report") {
                options.Report = true;
            } else {
                // Only `yes` is left of the table's flags. A new flag needs its own branch above,
                // or it would switch on `Yes`.
                options.Yes = true;
            }
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            // The next argument is the value unless it starts with `--`, so `--data --yes` reports
            // a missing value instead of taking the flag as a folder. A value that does start that
            // way needs the `=` form. `++at` keeps the loop from reading the value as an option.
            value = argument.substr(equals + 1);
        } else if (at + 1 < arguments.size() && !arguments[at + 1].starts_with("--")) {
            value = arguments[++at];
        } else {
            return engine::Result<Options>::Fail("--" + name + " needs a value");
        }
        // Empty paths in `Options` mean the default, so an empty value would pass as if the option
        // had not been given.
        if (value.empty()) {
            return engine::Result<Options>::Fail("--" + name + " needs a value that is not empty");
        }
        if (const engine::Status applied = Apply(options, name, value); !applied) {
            return engine::Result<Options>::Fail(applied.Error());
        }
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (options.Yes && !options.AnswersFile.empty()) {
        return engine::Result<Options>::Fail("--yes and --answers exclude each other");
    }
    return engine::Result<Options>::Ok(std::move(options));
}

std::string_view UsageText() { return kUsage; }

std::string DescribeScene(const std::variant<int, std::string>& scene) {
    // Names are quoted and an index is not, which keeps the two apart in messages.
    if (const int* index = std::get_if<int>(&scene)) {
        return "build index " + std::to_string(*index);
    }
    return "\"" + std::get<std::string>(scene) + "\"";
}

} // namespace app
