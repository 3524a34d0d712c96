/*
 * Runs the client's start-up inside the test process and judges it by exit status, output text and
 * the settings it leaves behind. The fixture prepares folders and options that work; a test
 * changes what it is about and then calls `Run`. One table breaks the set-up in a different way
 * per row and expects a single line of explanation. The remaining tests cover the choice of
 * default folders, which needs no run.
 */
#include "app/ClientStartup.h"

#include "app/TerminalFrontEnd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "core/DeploymentSettings.h"
#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/LogMgr.h"
#include "core/SdkRegistrations.h"
#include "engine/Clock.h"
#include "engine/Log.h"
#include "platform/assets/AssetPackage.h"
#include "tests/support/TempDirectory.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The quit test expects this title and both button captions in the printed screen, so the texts
// here and that expectation must change together.
constexpr const char* kAgreementScene = R"({
  "format": 1,
  "objects": [
    {
      "name": "LoginPermissionView",
      "components": [{"type": "LoginPermissionView"}],
      "children": [
        {"name": "DesTitle", "components": [{"type": "engine.Text", "fields": {"text": "用户协议与隐私政策"}}]},
        {
          "name": "BtnAgree",
          "components": [{"type": "engine.Button"}],
          "children": [{"name": "DesAgree", "components": [{"type": "engine.Text", "fields": {"text": "同意"}}]}]
        },
        {
          "name": "BtnQuit",
          "components": [{"type": "engine.Button"}],
          "children": [{"name": "DesQuit", "components": [{"type": "engine.Text", "fields": {"text": "退出"}}]}]
        }
      ]
    }
  ]
})";

/// A data folder with the agreement screen as build index 0, a persistent folder, and a virtual
/// clock; every class-wide state the start-up touches is put back afterwards.
class ClientStartupTest : public ::testing::Test {
public:
    ClientStartupTest() {
        _data.Write("Scenes/BuildSettings.json", R"({"scenes": ["agreement"]})");
        _data.Write("Scenes/agreement.scene", kAgreementScene);
        _data.Write("Resources/Configs/GamePackageSetting.json", R"({"ChannelId":"builtin","Area":"cn"})");
        Options.DataDirectory = _data.Path();
        Options.PersistentDirectory = _persistent.Path();
        // Limits the length of a run, so a test whose screen never gets an answer still ends.
        Options.MaxFrames = 200;
        // Virtual time keeps the reported durations independent of the machine's speed, which lets
        // the report test compare exact text.
        Environment.Clock = std::make_shared<engine::VirtualClock>();
    }
    ~ClientStartupTest() override {
        // These settings outlive the fixture object. Without the resets, a later test in the same
        // process could still see the channel id "fromfile" set by another.
        GameConfig::ResetClassState();
        GameMgr::ResetClassState();
        SdkRegistrations::ResetClassState();
        DeploymentSettings::Set({});
        platform::assets::AssetPackage::Settings() = {};
        engine::Log::SetMinimumLevel(engine::LogLevel::Info);
    }

    // Test inputs go to a folder of their own, so they do not show up when a test counts the files
    // in the data folder.
    std::filesystem::path Write(const std::string& name, const std::string& content) { return _files.Write(name, content); }
    const std::filesystem::path& DataFolder() const { return _data.Path(); }

    int Run() { return app::ClientStartup::Run(Options, Out, Err, Environment); }

    app::Options Options;
    app::StartupEnvironment Environment;
    std::ostringstream Out;
    std::ostringstream Err;

private:
    engine::test::TempDirectory _data;
    engine::test::TempDirectory _persistent;
    engine::test::TempDirectory _files;
};

TEST_F(ClientStartupTest, QuitOnTheAgreementScreenEndsTheProgramWithStatusZero) {
    Options.AnswersFile = Write("answers.txt", "quit\n");
    EXPECT_EQ(Run(), 0) << Err.str();
    // The closing "> quit" is the echo of the answer taken from the file, printed after the
    // screen.
    EXPECT_THAT(Out.str(), HasSubstr("---- agreement ----\n用户协议与隐私政策\n[agree] 同意   [quit] 退出\n> quit"));
}

TEST_F(ClientStartupTest, AnswersFileRunningOutEndsTheProgramWithAReason) {
    // A file with only a comment parses without error but holds no answer, so the run gets as far
    // as the agreement screen before it stops.
    Options.AnswersFile = Write("answers.txt", "# nothing to say\n");
    EXPECT_EQ(Run(), app::TerminalFrontEnd::kUnansweredExitCode);
    EXPECT_EQ(Err.str(), "gameshell: the answers file " + Options.AnswersFile.string() +
                             " ran out while the agreement screen was waiting for an answer\n");
}

TEST_F(ClientStartupTest, PackageSettingsFileReplacesTheBuiltInOne) {
    Options.PackageSettingsFile = Write("package.json", R"({"ChannelId":"fromfile","Area":"en"})");
    Options.AnswersFile = Write("answers.txt", "quit\n");
    EXPECT_EQ(Run(), 0) << Err.str();
    // The data folder's own settings say "builtin", so this value can only come from the file
    // given in the options.
    EXPECT_EQ(GameConfig::GamePackageSetting().ChannelId, "fromfile");
    // Counts the directory entries. The one expected is the settings file written by the
    // constructor; a second would mean the replacement had been copied in.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(DataFolder() / "Resources" / "Configs"),
                            std::filesystem::directory_iterator{}),
              1)
        << "the data folder is left as it was";
}

TEST_F(ClientStartupTest, ReportNamesTheFrameOfEachMilestoneAndTheFramesRun) {
    // An entry scene whose only work is the first milestone, reported as its timer wakes.
    std::ofstream(DataFolder() / "Scenes" / "BuildSettings.json") << R"({"scenes": ["agreement", "timed"]})";
    // The temporary stream is closed at the end of the statement, so the scene is completely
    // written before `Run` reads it.
    std::ofstream(DataFolder() / "Scenes" / "timed.scene")
        << R"({"format": 1, "objects": [{"name": "Timer", "components": [{"type": "LogMgr"}]}]})";
    // Starting in this scene instead of the agreement means that no screen asks a question, so no
    // answers file is needed.
    Options.EntryScene = std::string("timed");
    Options.MaxFrames = 1;
    Options.Report = true;
    EXPECT_EQ(Run(), 0) << Err.str();
    // The fixture's destructor does not reset `LogMgr`, so the one test that uses it does so
    // itself.
    LogMgr::ResetClassState();
    // The milestone line numbers frames from 0, while the closing line counts them: a single frame
    // gives "frame 0" and "after 1 frame".
    EXPECT_EQ(Err.str(), "gameshell: frame 0: [Timer][NativeGame] 0.000 State(LogMgr Initial) time = 0ms\n"
                         "gameshell: the frame loop ended after 1 frame, 0.017 s of real time since start-up\n");
}

// One way to make the start-up fail. `arrange` receives the fixture before the run and spoils an
// option or a file; `message` is only the beginning of the expected line, as the rest may vary.
struct FailureRow {
    std::string name;
    std::function<void(ClientStartupTest&)> arrange;
    std::string message;
};

// `WithParamInterface` adds just the parameter to the existing fixture; `TestWithParam` would
// bring in a second `Test` base.
class ClientStartupFailure : public ClientStartupTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(ClientStartupFailure, EndsWithStatusOneAndOneLineSayingWhy) {
    GetParam().arrange(*this);
    EXPECT_EQ(Run(), app::ClientStartup::kStartupFailure);
    const std::string err = Err.str();
    EXPECT_THAT(err, StartsWith("gameshell: " + GetParam().message));
    // Exactly one line break means that the reason is reported once and does not spill over
    // several lines.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(Out.str(), "") << "nothing ran";
}

// Two messages stop at "/" because a temporary path follows, which differs from run to run. The
// log file row uses /proc, where Linux lets no ordinary folder be created, so opening fails even
// for a privileged user.
INSTANTIATE_TEST_SUITE_P(
    ClientStartup, ClientStartupFailure,
    ::testing::Values(
        FailureRow{"MissingDataFolder", [](ClientStartupTest& fixture) { fixture.Options.DataDirectory = "/nonexistent/gameshell"; },
                   "the data folder /nonexistent/gameshell does not exist"},
        FailureRow{"UnreadablePackageSettings",
                   [](ClientStartupTest& fixture) { fixture.Options.PackageSettingsFile = "/nonexistent/package.json"; },
                   "package settings: cannot read /nonexistent/package.json"},
        FailureRow{"MalformedPackageSettings",
                   [](ClientStartupTest& fixture) { fixture.Options.PackageSettingsFile = fixture.Write("package.json", "{\"ChannelId\":"); },
                   "package settings /"},
        FailureRow{"MalformedBuiltInPackageSettings",
                   [](ClientStartupTest& fixture) {
                       // Replaces the valid settings written by the constructor with an array that
                       // is never closed. The stream closes with the statement, ahead of the run.
                       std::ofstream(fixture.DataFolder() / "Resources" / "Configs" / "GamePackageSetting.json") << "[1, 2";
                   },
                   "package settings Configs/GamePackageSetting: "},
        FailureRow{"BadDeploymentSettings",
                   [](ClientStartupTest& fixture) { fixture.Options.DeploymentFile = fixture.Write("deployment.json", "{\"AotKey\": 5}"); },
                   "deployment settings: "},
        FailureRow{"EntrySceneThatDoesNotLoad", [](ClientStartupTest& fixture) { fixture.Options.EntryScene = std::string("nowhere"); },
                   "cannot load the entry scene (\"nowhere\"): "},
        FailureRow{"AnswersFileWithAStrayWord",
                   [](ClientStartupTest& fixture) { fixture.Options.AnswersFile = fixture.Write("answers.txt", "confirm\nmaybe\n"); },
                   "answers file /"},
        FailureRow{"UnopenableLogFile", [](ClientStartupTest& fixture) { fixture.Options.LogFile = "/proc/gameshell/log.txt"; },
                   "cannot open the log file /proc/gameshell/log.txt"}),
    [](const ::testing::TestParamInfo<FailureRow>& row) { return row.param.name; });

struct PersistentRow {
    std::string name;
    std::map<std::string, std::string> variables;
    std::string folder; ///< empty: no default
};

class ClientStartupPersistentFolder : public ::testing::TestWithParam<PersistentRow> {};

TEST_P(ClientStartupPersistentFolder, FollowsTheDataHomeConvention) {
    app::StartupEnvironment environment;
    // Looks names up in the row's map instead of the real environment, so the test machine's own
    // variables have no influence. An absent key stands for an unset variable. The lambda needs no
    // capture because `GetParam` is static.
    environment.Variable = [](std::string_view name) -> std::optional<std::string> {
        const auto& variables = GetParam().variables;
        const auto found = variables.find(std::string(name));
        return found != variables.end() ? std::optional<std::string>(found->second) : std::nullopt;
    };
    const auto folder = app::ClientStartup::DefaultPersistentDirectory(environment);
    if (GetParam().folder.empty()) {
        ASSERT_FALSE(folder.IsOk());
        // The error has to name the option with which the user can supply the folder that could
        // not be derived.
        EXPECT_THAT(folder.Error(), HasSubstr("--persistent DIR"));
    } else {
        ASSERT_TRUE(folder.IsOk()) << folder.Error();
        EXPECT_EQ(folder.Value(), GetParam().folder);
    }
}

// An absolute data home wins over the home folder. The relative "rel" is passed over, so that row
// ends at the same folder as the one with only HOME set; with neither variable there is nothing to
// build on.
INSTANTIATE_TEST_SUITE_P(
    ClientStartup, ClientStartupPersistentFolder,
    ::testing::Values(PersistentRow{"DataHome", {{"XDG_DATA_HOME", "/data/home"}, {"HOME", "/home/p"}}, "/data/home/gameshell"},
                      PersistentRow{"RelativeDataHomeIsIgnored", {{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/p"}},
                                    "/home/p/.local/share/gameshell"},
                      PersistentRow{"Home", {{"HOME", "/home/p"}}, "/home/p/.local/share/gameshell"},
                      PersistentRow{"Neither", {}, ""}),
    [](const ::testing::TestParamInfo<PersistentRow>& row) { return row.param.name; });

TEST(ClientStartupDataFolder, DataInstalledNextToTheProgramComesFirst) {
    engine::test::TempDirectory install;
    install.Write("bin/data/Scenes/BuildSettings.json", R"({"scenes": []})");
    // The program file itself is never created, so the search has to work from the path alone: the
    // "data" folder beside "gameshell" in "bin".
    const auto folder = app::ClientStartup::DefaultDataDirectory(install.Path() / "bin" / "gameshell");
    ASSERT_TRUE(folder.IsOk()) << folder.Error();
    // Paths are compared as text, so the expected one is normalised to remove any "." or ".."
    // parts.
    EXPECT_EQ(folder.Value(), (install.Path() / "bin" / "data").lexically_normal());
}

} // namespace
