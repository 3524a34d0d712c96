// A game team's road: install the shell, build the sample module on its own with find_package(gameshell),
// and load what it built into this shell.

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "platform/hotupdate/ModuleLoader.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Single quotes make the shell take a path with spaces as one word, so the path must hold no
// single quote itself.
std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Binary mode keeps the bytes as they are, and a file that cannot be opened gives an empty string
// instead of an error.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a command with its output in `log`; an empty result means it succeeded.
std::string RunCommand(const std::string& command, const fs::path& log) {
    // The redirect truncates the log, so after each call it holds the output of that command
    // alone.
    const int status = std::system((command + " >" + Quoted(log) + " 2>&1").c_str());
    if (status == 0) {
        return {};
    }
    // The number is the raw result of std::system; on Linux that is a wait status, so exit code 1
    // shows as 256.
    return "`" + command + "` failed (" + std::to_string(status) + "):\n" + ReadText(log);
}

TEST(GameshellPackage, SampleModuleBuiltAgainstTheInstalledShellLoadsIntoIt) {
    const engine::test::TempDirectory work;
    const fs::path prefix = work.Path() / "prefix";
    const fs::path build = work.Path() / "module-build";
    const fs::path log = work.Path() / "command.log";
    const std::string cmake = Quoted(GS_CMAKE_COMMAND);

    // Comparing with an empty string makes a failure print the command and its whole log.
    ASSERT_EQ(RunCommand(cmake + " --install " + Quoted(GS_BINARY_DIR) + " --prefix " + Quoted(prefix), log), "");
    EXPECT_TRUE(fs::exists(prefix / "include/gameshell/platform/hotupdate/ModuleAbi.h"));
    EXPECT_TRUE(fs::exists(prefix / "include/gameshell/engine/Component.h"));
    // The module is configured in its own build tree and gets the shell only through the install
    // prefix. The compiler is named because C++ types cross the module boundary.
    ASSERT_EQ(RunCommand(cmake + " -S " + Quoted(fs::path(GS_SOURCE_DIR) / "samples/hotfix-module") + " -B " +
                             Quoted(build) + " -G Ninja -DCMAKE_MAKE_PROGRAM=" + Quoted(GS_MAKE_PROGRAM) +
                             " -DCMAKE_CXX_COMPILER=" + Quoted(GS_CXX_COMPILER) + " -DCMAKE_BUILD_TYPE=Release" +
                             " -DCMAKE_PREFIX_PATH=" + Quoted(prefix),
                         log),
              "");
    ASSERT_EQ(RunCommand(cmake + " --build " + Quoted(build), log), "");

    const fs::path module = build / "libgameshell-sample-module.so";
    ASSERT_TRUE(fs::exists(module));
    std::ifstream in(module, std::ios::binary);
    // These iterators cannot convert to a byte, so the braces pick the range constructor and read
    // the whole file.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    engine::RuntimeOptions options;
    options.clock = std::make_shared<engine::VirtualClock>();
    engine::Runtime runtime(options);
    // The capture has to exist before the component is added, or the awake line is missed.
    engine::test::LogCapture lines;
    const auto loaded = platform::hotupdate::ModuleLoader::LoadModule("GameMain", bytes);
    ASSERT_TRUE(loaded) << loaded.Error();
    engine::GameObject* start = engine::GameObject::Create("HotfixGameStart");
    // The type is asked for by name only, so this succeeds only if the loaded module registered
    // it.
    EXPECT_NE(start->AddComponent("Game.Hotfix.HotfixGameStart"), nullptr);
    EXPECT_TRUE(lines.Contains("[Hotfix] HotfixGameStart awake"));
}

} // namespace
