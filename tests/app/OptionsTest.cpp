/*
 * Runs app::ParseOptions over tables of argument lists and checks either the resulting Options or
 * the exact error text. Accepted rows carry a function that inspects the parsed options, rejected
 * rows carry the message the user would read. A last test compares the program guide in the source
 * tree with the built-in help text, so the two cannot drift apart unnoticed.
 */
#include "app/Options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using app::Options;
using app::ParseOptions;

struct AcceptedRow {
    // Becomes part of the GoogleTest test name, so it may hold only letters, digits and
    // underscores and must be unique within its table.
    std::string name;
    // The program's own name is not part of the list; an empty list stands for a start without
    // options.
    std::vector<std::string> arguments;
    // A function instead of a whole expected Options, so that a row looks just at the fields it is
    // about and a new option does not touch the other rows.
    std::function<void(const Options&)> check;
};

class OptionsAccepted : public ::testing::TestWithParam<AcceptedRow> {};

TEST_P(OptionsAccepted, ParsesIntoTheOptions) {
    const auto parsed = ParseOptions(GetParam().arguments);
    // Stops the test here on an error, with the parser's message, because there would be no value
    // to hand to the check.
    ASSERT_TRUE(parsed.IsOk()) << parsed.Error();
    GetParam().check(parsed.Value());
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionsAccepted,
    ::testing::Values(
        AcceptedRow{"NothingGivesTheDefaults", {},
                    [](const Options& o) {
                        EXPECT_TRUE(o.DataDirectory.empty());
                        // EntryScene holds either a build index or a scene name. std::get throws
                        // if the other kind is stored, so this line also checks that the default
                        // is an index.
                        EXPECT_EQ(std::get<int>(o.EntryScene), 0);
                        EXPECT_EQ(o.Platform, engine::PlatformKind::LinuxPlayer);
                        EXPECT_EQ(o.MinimumLogLevel, engine::LogLevel::Info);
                        EXPECT_FALSE(o.Yes);
                        EXPECT_FALSE(o.Report);
                        // The unset limits are negative because 0 is a limit a user can give, as
                        // the "Limits" row does.
                        EXPECT_EQ(o.MaxFrames, -1);
                        EXPECT_LT(o.MaxSeconds, 0);
                    }},
        AcceptedRow{"FoldersAndFilesAsSeparateValues",
                    {"--data", "d", "--package-settings", "p.json", "--deployment", "dep.json", "--persistent", "pers",
                     "--simulated-device", "dev.json", "--log-file", "log.txt", "--answers", "a.txt"},
                    [](const Options& o) {
                        EXPECT_EQ(o.DataDirectory, "d");
                        EXPECT_EQ(o.PackageSettingsFile, "p.json");
                        EXPECT_EQ(o.DeploymentFile, "dep.json");
                        EXPECT_EQ(o.PersistentDirectory, "pers");
                        EXPECT_EQ(o.SimulatedDeviceFile, "dev.json");
                        EXPECT_EQ(o.LogFile, "log.txt");
                        EXPECT_EQ(o.AnswersFile, "a.txt");
                    }},
        AcceptedRow{"ValueAfterEqualsSign", {"--data=some/where", "--max-frames=12"},
                    [](const Options& o) {
                        // Both spellings are accepted: "--data=some/where" in one argument here,
                        // "--data" and "d" as two arguments in the row above.
                        EXPECT_EQ(o.DataDirectory, "some/where");
                        EXPECT_EQ(o.MaxFrames, 12);
                    }},
        AcceptedRow{"SceneByIndex", {"--scene", "1"}, [](const Options& o) { EXPECT_EQ(std::get<int>(o.EntryScene), 1); }},
        AcceptedRow{"SceneByName", {"--scene", "login"},
                    [](const Options& o) { EXPECT_EQ(std::get<std::string>(o.EntryScene), "login"); }},
        AcceptedRow{"PlatformIgnoresCase", {"--platform", "android"},
                    [](const Options& o) { EXPECT_EQ(o.Platform, engine::PlatformKind::Android); }},
        AcceptedRow{"LogLevelIgnoresCase", {"--log-level", "Warning"},
                    [](const Options& o) { EXPECT_EQ(o.MinimumLogLevel, engine::LogLevel::Warning); }},
        AcceptedRow{"Limits", {"--max-frames", "0", "--max-seconds", "2.5"},
                    [](const Options& o) {
                        // Zero frames must come through as 0 and not be mistaken for the unset -1.
                        EXPECT_EQ(o.MaxFrames, 0);
                        EXPECT_DOUBLE_EQ(o.MaxSeconds, 2.5);
                    }},
        AcceptedRow{"Yes", {"--yes"}, [](const Options& o) { EXPECT_TRUE(o.Yes); }},
        AcceptedRow{"Report", {"--report"},
                    [](const Options& o) {
                        EXPECT_TRUE(o.Report);
                        // Asking for the report must not switch on automatic answers as well.
                        EXPECT_FALSE(o.Yes);
                    }},
        AcceptedRow{"ShortHelp", {"-h"}, [](const Options& o) { EXPECT_TRUE(o.ShowHelp); }},
        AcceptedRow{"LongHelp", {"--help"}, [](const Options& o) { EXPECT_TRUE(o.ShowHelp); }}),
    [](const ::testing::TestParamInfo<AcceptedRow>& row) { return row.param.name; });

struct RejectedRow {
    std::string name;
    std::vector<std::string> arguments;
    // Compared as a whole, so a change of wording or punctuation in the parser has to be made here
    // too.
    std::string error;
};

class OptionsRejected : public ::testing::TestWithParam<RejectedRow> {};

TEST_P(OptionsRejected, NamesTheFault) {
    const auto parsed = ParseOptions(GetParam().arguments);
    // Ends the test if the arguments were accepted, since there is then no error to read.
    ASSERT_FALSE(parsed.IsOk());
    EXPECT_EQ(parsed.Error(), GetParam().error);
}

// The rows also settle how arguments are split. In "--data --yes" the second word is an option, so
// --data lacks its value, whereas "-3" after --max-frames is taken as the value and then refused
// as a number of frames. The scene index 99999999999 consists of digits, so it is not treated as a
// name, but it exceeds the 2147483647 that a 32-bit int can hold.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionsRejected,
    ::testing::Values(
        RejectedRow{"UnknownOption", {"--colour"}, "unknown option --colour (see --help)"},
        RejectedRow{"StrayArgument", {"login"}, "unexpected argument \"login\"; options start with --"},
        RejectedRow{"MissingValueAtTheEnd", {"--data"}, "--data needs a value"},
        RejectedRow{"OptionTakenForAValue", {"--data", "--yes"}, "--data needs a value"},
        RejectedRow{"EmptyValue", {"--scene="}, "--scene needs a value that is not empty"},
        RejectedRow{"GivenTwice", {"--scene", "0", "--scene", "1"}, "--scene is given more than once"},
        RejectedRow{"FlagWithValue", {"--yes=1"}, "--yes takes no value"},
        RejectedRow{"UnknownPlatform", {"--platform", "Amiga"},
                    "--platform: unknown platform \"Amiga\" (expected Android, IPhonePlayer, WebGLPlayer, "
                    "WindowsPlayer, WindowsEditor, OSXEditor, LinuxEditor or LinuxPlayer)"},
        RejectedRow{"UnknownLogLevel", {"--log-level", "debug"},
                    "--log-level: unknown level \"debug\" (expected info, warning, error or exception)"},
        RejectedRow{"NegativeFrames", {"--max-frames", "-3"}, "--max-frames: expected a whole number of frames, not \"-3\""},
        RejectedRow{"FractionalFrames", {"--max-frames", "1.5"},
                    "--max-frames: expected a whole number of frames, not \"1.5\""},
        RejectedRow{"SecondsNotANumber", {"--max-seconds", "soon"}, "--max-seconds: expected a number of seconds, not \"soon\""},
        RejectedRow{"NegativeSeconds", {"--max-seconds=-1"}, "--max-seconds: expected a number of seconds, not \"-1\""},
        RejectedRow{"SceneIndexOutOfRange", {"--scene", "99999999999"}, "--scene: build index 99999999999 is out of range"},
        RejectedRow{"YesWithAnswers", {"--yes", "--answers", "a.txt"}, "--yes and --answers exclude each other"}),
    [](const ::testing::TestParamInfo<RejectedRow>& row) { return row.param.name; });

TEST(Options, ProgramGuideCarriesTheHelpText) {
    // The guide is read from the source tree through GS_SOURCE_DIR, so the result does not depend
    // on the directory the test is started from.
    std::ifstream guide(std::filesystem::path(GS_SOURCE_DIR) / "docs" / "gameshell-program.md");
    ASSERT_TRUE(guide) << "docs/gameshell-program.md is missing";
    std::stringstream text;
    text << guide.rdbuf();
    // This is a plain substring search: the guide has to contain the help text character for
    // character, line breaks included. Whoever changes an option's help must copy the new text
    // into the guide.
    EXPECT_NE(text.str().find(std::string(app::UsageText())), std::string::npos)
        << "the guide's copy of the --help text is out of date";
}

} // namespace
