/*
 * Runs the real client as a separate process against local servers and judges it from outside, by
 * its exit code, its printed output and the servers' access logs. The fixture packs the sample
 * content and copies it to a server root; each test then starts its servers, points the client at
 * their ports and runs it with scripted answers. One test compares a first run with a second one
 * over the same installation, with two kinds of content server. The other injects server faults
 * and expects the run to complete all the same.
 */
#include "tests/blackbox/ClientSetup.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempDirectory.h"
#include "tests/tools/ContentServeProcess.h"
#include "tests/tools/RequestLog.h"
#include "tests/tools/SamplePackage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace blackbox::test {
namespace {

namespace fs = std::filesystem;
using engine::test::NginxServer;
using namespace tools::test;
using ::testing::HasSubstr;
using ::testing::Not;

// Pieces of the client's own box texts, matched against its output: the first says that the
// network connection seems to have a problem, the second asks whether to start downloading an
// update. The second starts in mid-sentence, so the amount printed before it can vary. Both must
// change together with the client's wording.
constexpr const char* kNetworkBox = "网络连接似乎出了点问题";
constexpr const char* kSizePrompt = "的内容需要更新 是否开始下载";

// Counts occurrences that do not overlap, since the search resumes behind each match: "aa" is
// found twice in "aaaa". `part` must not be empty, or the position would never advance.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

/// The sample content packed and copied into a server root, and one client installation.
class ClientBlackBox : public ::testing::Test {
protected:
    void SetUp() override {
        auto package = SamplePackage::Pack(_dir.Path() / "package", fs::path(GS_SAMPLE_MODULE));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // `_package` without checking it.
        ASSERT_TRUE(package) << package.Error();
        _package.emplace(std::move(package).Value());
        _package->CopyTo(Root());
    }

    fs::path Root() const { return _dir.Path() / "root"; }

    /// `gameshell-content serve` on the root with the given fault rules.
    std::unique_ptr<ContentServeProcess> StartContentTool(const std::string& faults = "[]") {
        auto server = ContentServeProcess::Start(Root(), faults, _dir.Path() / "serve");
        // ASSERT_TRUE cannot be used in a function that returns a value. The failure is recorded
        // here and null returned, so callers have to check the pointer before using it.
        EXPECT_TRUE(server) << server.Error();
        return server ? std::move(server).Value() : nullptr;
    }

    /// The one client installation of a test.
    ClientSetup Client() const { return ClientSetup(_dir.Path() / "client", _package->PublicKeyHex()); }

    // Declared first and therefore destroyed last: the package is created inside this directory.
    engine::test::TempDirectory _dir;
    std::optional<SamplePackage> _package;
};

// --- A cold run and a warm one, with the content on either server ------------------------------------

enum class ContentServer { ContentTool, Nginx };

std::string NameOf(ContentServer server) {
    return server == ContentServer::ContentTool ? "ContentTool" : "Nginx";
}
// GoogleTest finds this overload by its argument's namespace and prints the server's name in
// failure messages instead of raw bytes.
void PrintTo(ContentServer server, std::ostream* out) {
    *out << NameOf(server);
}

class ClientBlackBoxOnServer : public ClientBlackBox, public ::testing::WithParamInterface<ContentServer> {};

TEST_P(ClientBlackBoxOnServer, ColdRunReachesTheGameAndAWarmRunDownloadsNothing) {
    if (GetParam() == ContentServer::Nginx && !NginxServer::IsInstalled()) {
        GTEST_SKIP() << "nginx is not installed at " << NginxServer::kBinary << " (scripts/setup installs nginx-light)";
    }
    // The gate is always the content tool's: nginx serves files only.
    const auto gate = StartContentTool();
    ASSERT_NE(gate, nullptr);
    std::unique_ptr<NginxServer> nginx;
    int contentPort = gate->Port();
    // Captures by reference and reads the log when called, so a later call also returns the
    // requests made since the earlier one.
    std::function<std::string()> contentAccessLog = [&] { return gate->AccessLog(); };
    if (GetParam() == ContentServer::Nginx) {
        nginx = std::make_unique<NginxServer>(Root());
        ASSERT_TRUE(nginx->IsRunning()) << "nginx did not start: " << nginx->StartError();
        contentPort = nginx->Port();
        // With nginx the file requests are counted in its log; the content tool keeps running, but
        // only to answer as the gate.
        contentAccessLog = [&] { return nginx->AccessLog(); };
    }
    const ClientSetup client = Client();
    // The ports are known only once the servers are up, so this has to follow their start and come
    // before the first run.
    client.PointAt(Root(), contentPort, gate->Port());

    const ClientRun cold = client.Run(ClientAnswers::Scripted({"agree", "confirm"}), "cold");
    EXPECT_EQ(cold.ExitCode, 0) << cold.Output;
    EXPECT_THAT(cold.Output, HasSubstr(kSizePrompt));
    EXPECT_THAT(cold.Output, HasSubstr("[HotUpdate] Loaded module GameMain"));
    EXPECT_THAT(cold.Output, HasSubstr(kSampleGameGoodbye));
    // Taken between the two runs: its length marks where the warm run's requests begin in the log.
    const std::vector<ServedRequest> coldRequests = ParseRequests(contentAccessLog());
    for (const ReleaseFile& file : _package->Files()) {
        // Exactly one request: zero would mean that the file never came from this server, two that
        // it was fetched again.
        EXPECT_EQ(CountOf(coldRequests, file.UrlPath), 1) << file.Name << " is fetched once";
    }

    // Uses the same installation, so the cache filled by the cold run is still there. The script
    // is empty because this run should have nothing to ask about a download.
    const ClientRun warm = client.Run(ClientAnswers::Scripted({}), "warm");
    EXPECT_EQ(warm.ExitCode, 0) << warm.Output;
    EXPECT_THAT(warm.Output, Not(HasSubstr(kSizePrompt))) << "everything is cached";
    EXPECT_THAT(warm.Output, HasSubstr(kSampleGameGoodbye));
    const std::vector<ServedRequest> allRequests = ParseRequests(contentAccessLog());
    // The log holds both runs, so the cold part is skipped. If the cold run made 9 requests and
    // the log now has 14, the warm run made the last 5.
    const std::vector<ServedRequest> warmRequests(allRequests.begin() + static_cast<long>(coldRequests.size()),
                                                  allRequests.end());
    for (const ReleaseFile& file : _package->Files()) {
        EXPECT_EQ(CountOf(warmRequests, file.UrlPath), 0) << file.Name << " is cached";
    }
    const std::string versionFile = "/develop/" + std::string(SamplePackage::kVersionFile);
    EXPECT_EQ(CountOf(warmRequests, versionFile), 1) << "the warm run still looks for a newer release";
}

INSTANTIATE_TEST_SUITE_P(Servers, ClientBlackBoxOnServer,
                         ::testing::Values(ContentServer::ContentTool, ContentServer::Nginx),
                         [](const ::testing::TestParamInfo<ContentServer>& row) { return NameOf(row.param); });

// --- Faults ------------------------------------------------------------------------------------------

TEST_F(ClientBlackBox, EveryFaultShowsItsBoxAndTheRunThenCompletes) {
    // The gate waits longer than the client's 2 s request timeout, for the first try and its three
    // retries; the bundle faults outlast the package's own retries. So each reaches the player as a box.
    const auto server = StartContentTool(R"([
        {"path": "/develop/ServerList.json", "count": 1, "status": 500},
        {"path": "/api/server/checkresource", "count": 4, "delay_ms": 2500},
        {"path": "*/zpak/prefabs.empty", "count": 6, "corrupt": true},
        {"path": "*/assets/hotfix.empty", "count": 6, "drop": true}
    ])");
    ASSERT_NE(server, nullptr);
    const ClientSetup client = Client();
    // One process plays both parts here, content server and gate, so a single rule list covers all
    // the faults.
    client.PointAt(Root(), server->Port(), server->Port());

    // One "agree" and ten "confirm" answers, more than the three network boxes and the size prompt
    // that the checks below require, which leaves room for further boxes.
    const ClientRun run =
        client.Run(ClientAnswers::Scripted({"agree", "confirm", "confirm", "confirm", "confirm", "confirm", "confirm",
                                            "confirm", "confirm", "confirm", "confirm"}),
                   "faults");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("下载服务器配置出错 : 500"));
    // The gate's rule sets a delay and no status, yet this text is expected to carry 500 just like
    // the one for the server list.
    EXPECT_THAT(run.Output, HasSubstr("检查服务器配置出错 : 500"));
    // A lower bound, because two bundles are faulty and the number of boxes they lead to is not
    // fixed.
    EXPECT_GE(Count(run.Output, kNetworkBox), 3U) << "server list, gate and the failed download each asked";
    EXPECT_EQ(Count(run.Output, kSizePrompt), 1U) << "the size prompt is shown once per run";
    // The farewell of the sample game shows that the client got past the faults and into the game,
    // which the box texts alone would not prove.
    EXPECT_THAT(run.Output, HasSubstr(kSampleGameGoodbye));
}

} // namespace
} // namespace blackbox::test
