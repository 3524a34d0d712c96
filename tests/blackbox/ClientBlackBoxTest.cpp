#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using tools::test::ChildProcess;

constexpr const char* kGoodbye = "[Hotfix] the sample game says goodbye";
constexpr const char* kNetworkBox = "网络连接似乎出了点问题";
constexpr const char* kSizePrompt = "的内容需要更新 是否开始下载";

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

struct ClientRun {
    int ExitCode = -1;
    std::string Output;
};

/// Packs the sample content with the sample module, serves it, and runs the client against it.
class ClientBlackBox : public ::testing::Test {
protected:
    ClientBlackBox() {
        const fs::path source = _dir.Path() / "source";
        fs::copy(fs::path(GS_SOURCE_DIR) / "samples/content", source, fs::copy_options::recursive);
        fs::create_directories(source / "Assets/Hotfix");
        fs::copy_file(GS_SAMPLE_MODULE, source / "Assets/Hotfix/GameMain.bytes");
        Tool({"keygen", (_dir.Path() / "content.key").string(), (_dir.Path() / "content.pub").string()});
        Tool({"pack", source.string(), Site().string(), "--key", (_dir.Path() / "content.key").string(),
              "--resources-key", "develop", "--version-file", "bundles-windows/versions_dev_windows.json"});
    }
    ~ClientBlackBox() override { StopServer(); }

    fs::path Site() const { return _dir.Path() / "site"; }

    void Tool(const std::vector<std::string>& arguments) {
        const auto run = tools::test::RunTool(arguments, _dir.Path());
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
    }

    /// Starts `gameshell-content serve` with the given fault rules; returns its port.
    int StartServer(const std::string& faults = "[]") {
        const fs::path faultFile = _dir.Path() / "faults.json";
        std::ofstream(faultFile) << faults;
        _server = ChildProcess::Start({GS_CONTENT_TOOL, "serve", "--root", Site().string(), "--port", "0", "--faults",
                                       faultFile.string()},
                                      {}, _dir.Path() / "serve.err");
        const auto line = _server->ReadLine();
        const std::string prefix = "listening on http://127.0.0.1:";
        if (!line || line->rfind(prefix, 0) != 0) {
            ADD_FAILURE() << "the content server did not start: " << ReadFile(_dir.Path() / "serve.err");
            return 0;
        }
        return std::stoi(line->substr(prefix.size()));
    }
    void StopServer() { _server.reset(); }

    /// Writes the server list (content on `contentPort`, gate on `gatePort`), the package settings and
    /// the deployment settings that point the client at them.
    void PointClientAt(int contentPort, int gatePort) {
        fs::create_directories(Site() / "develop");
        std::ofstream(Site() / "develop/ServerList.json")
            << R"({"Area":"cn","Platform":"windows","ResourcesKey":"develop",)"
            << R"("GameVersionFiles":"bundles-windows/versions_dev_windows.json",)"
            << R"("GateUrl":"http://127.0.0.1:)" << gatePort << R"(","PackageVersion":"1.0.0"})";
        std::ofstream(_dir.Path() / "package.json")
            << R"({"Area":"cn","ChannelId":"windows-editor","Platform":"windows","ResourcesKey":"develop",)"
            << R"("ServerListFileUrl":"http://127.0.0.1:)" << contentPort << R"(/"})";
        std::string key = ReadFile(_dir.Path() / "content.pub");
        key.erase(std::remove_if(key.begin(), key.end(), [](unsigned char c) { return std::isspace(c); }), key.end());
        std::ofstream(_dir.Path() / "deployment.json") << R"({"ContentPublicKey":")" << key << R"("})";
    }

    ClientRun RunClient(const std::vector<std::string>& answers) {
        const fs::path answerFile = _dir.Path() / "answers.txt";
        {
            std::ofstream out(answerFile);
            for (const auto& answer : answers) {
                out << answer << "\n";
            }
        }
        auto client = ChildProcess::Start(
            {GS_CLIENT_PROGRAM, "--data", (fs::path(GS_SOURCE_DIR) / "samples/shell-data").string(), "--package-settings",
             (_dir.Path() / "package.json").string(), "--deployment", (_dir.Path() / "deployment.json").string(),
             "--persistent", (_dir.Path() / "persistent").string(), "--answers", answerFile.string(), "--max-seconds",
             "60"},
            {}, _dir.Path() / "client.err");
        ClientRun run;
        run.Output = client->ReadRest();
        run.ExitCode = client->Wait();
        run.Output += ReadFile(_dir.Path() / "client.err");
        return run;
    }

private:
    engine::test::TempDirectory _dir;
    std::unique_ptr<ChildProcess> _server;
};

TEST_F(ClientBlackBox, ColdRunReachesTheGameAndAWarmRunDownloadsNothing) {
    const int port = StartServer();
    ASSERT_NE(port, 0);
    PointClientAt(port, port);

    const ClientRun cold = RunClient({"agree", "confirm"});
    EXPECT_EQ(cold.ExitCode, 0) << cold.Output;
    EXPECT_THAT(cold.Output, HasSubstr(kSizePrompt));
    EXPECT_THAT(cold.Output, HasSubstr("[HotUpdate] Loaded module GameMain"));
    EXPECT_THAT(cold.Output, HasSubstr(kGoodbye));

    const ClientRun warm = RunClient({});
    EXPECT_EQ(warm.ExitCode, 0) << warm.Output;
    EXPECT_THAT(warm.Output, Not(HasSubstr(kSizePrompt))) << "everything is cached";
    EXPECT_THAT(warm.Output, HasSubstr(kGoodbye));
}

TEST_F(ClientBlackBox, EveryFaultShowsItsBoxAndTheRunThenCompletes) {
    // The gate waits longer than the client's 2 s request timeout, for the first try and its three
    // retries; the bundle faults outlast the package's own retries. So each reaches the player as a box.
    const int port = StartServer(R"([
        {"path": "/develop/ServerList.json", "count": 1, "status": 500},
        {"path": "/api/server/checkresource", "count": 4, "delay_ms": 2500},
        {"path": "*/zpak/prefabs.empty", "count": 6, "corrupt": true},
        {"path": "*/assets/hotfix.empty", "count": 6, "drop": true}
    ])");
    ASSERT_NE(port, 0);
    PointClientAt(port, port);

    const ClientRun run = RunClient({"agree", "confirm", "confirm", "confirm", "confirm", "confirm", "confirm", "confirm",
                               "confirm", "confirm", "confirm"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("下载服务器配置出错 : 500"));
    EXPECT_THAT(run.Output, HasSubstr("检查服务器配置出错 : 500"));
    EXPECT_GE(Count(run.Output, kNetworkBox), 3U) << "server list, gate and the failed download each asked";
    EXPECT_EQ(Count(run.Output, kSizePrompt), 1U) << "the size prompt is shown once per run";
    EXPECT_THAT(run.Output, HasSubstr(kGoodbye));
}

} // namespace
