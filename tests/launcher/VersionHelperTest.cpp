/*
 * Drives the helper's server list download and gate check over real HTTP on loopback, then checks
 * reported codes, log lines, the active group and the runtime server. A test sets the answers in
 * `ContentServer`, lets `RunToEnd` start the routine and run the engine until it ends, and reads
 * `GameConfig` and the recorded requests. Answers must be set before the run. The server works on
 * its own threads, so one mutex guards answers and records. The tests at the end need no server:
 * they cover parsing the gate's answer and formatting sizes.
 */
#include "launcher/VersionHelper.h"

#include "core/CoroutineMgr.h"
#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/LogMgr.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/RoutineScheduler.h"
#include "launcher/MD5Helper.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::SizeIs;
using ::testing::StartsWith;

// The fixture configures "/cdn//" and one test "/gate//". Requests reach these handlers only if
// the helper reduces the trailing slashes to one before it appends the rest.
constexpr const char* kListPath = "/cdn/develop/ServerList.json";
constexpr const char* kGatePath = "/gate/api/server/checkresource";

/// What the content server saw of one request.
struct Received {
    std::string body;
    std::string contentType;
    std::string cacheControl;
};

/// The content server and the gate service on one loopback port: answers are set by the test, requests
/// are recorded. The server list handler can be held until `Release`.
class ContentServer {
public:
    ContentServer() {
        // An idle kept-alive connection occupies a worker until this timeout, so a short one keeps
        // shutting down quick.
        _server.set_keep_alive_timeout(1);
        _server.Get(kListPath, [this](const httplib::Request& request, httplib::Response& response) {
            Answer(request, response, _list, _listReceived, true);
        });
        _server.Post(kGatePath, [this](const httplib::Request& request, httplib::Response& response) {
            Answer(request, response, _gate, _gateReceived, false);
        });
        // Binding happens before the thread starts, so the port is known and `Url` is valid once
        // the constructor returns.
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // stop() is ignored until the accept loop runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!_server.is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    }
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;
    ContentServer(ContentServer&&) = delete;
    ContentServer& operator=(ContentServer&&) = delete;
    ~ContentServer() {
        // A handler still held would keep the listening thread from finishing, and the join would
        // wait for the hold to time out. So the order is release, stop, join.
        Release();
        _server.stop();
        _thread.join();
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }

    void AnswerList(int status, std::string body) { Set(_list, status, std::move(body)); }
    void AnswerGate(int status, std::string body) { Set(_gate, status, std::move(body)); }
    /// Server list requests wait in the handler until `Release`.
    void HoldList() {
        const std::lock_guard lock(_mutex);
        _held = true;
    }
    void Release() {
        const std::lock_guard lock(_mutex);
        _held = false;
        _changed.notify_all();
    }
    std::vector<Received> ListRequests() const {
        // Copied out under the lock, since a handler may append while the test looks at the list.
        const std::lock_guard lock(_mutex);
        return _listReceived;
    }
    std::vector<Received> GateRequests() const {
        const std::lock_guard lock(_mutex);
        return _gateReceived;
    }

private:
    struct Reply {
        int status = 200;
        std::string body;
    };

    void Set(Reply& reply, int status, std::string body) {
        // Status and body change together under the lock, so a handler cannot send a new status
        // with an old body.
        const std::lock_guard lock(_mutex);
        reply = Reply{status, std::move(body)};
    }

    void Answer(const httplib::Request& request, httplib::Response& response, const Reply& reply,
                std::vector<Received>& received, bool mayHold) {
        std::unique_lock lock(_mutex);
        // Recorded before the wait, so a test can see that a request has arrived while its answer
        // is held back. The wait gives up the mutex, which lets `ListRequests` and `Release` in
        // meanwhile.
        received.push_back(Received{request.body, request.get_header_value("Content-Type"),
                                    request.get_header_value("Cache-Control")});
        if (mayHold) {
            // Bounded only as a safety net; the test releases it.
            _changed.wait_for(lock, std::chrono::seconds(10), [this] { return !_held; });
        }
        // Read after the wait, so an answer set during a hold is the one sent.
        response.status = reply.status;
        if (!reply.body.empty()) {
            response.set_content(reply.body, "application/json");
        }
    }

    mutable std::mutex _mutex;
    std::condition_variable _changed;
    bool _held = false;
    Reply _list;
    Reply _gate;
    std::vector<Received> _listReceived;
    std::vector<Received> _gateReceived;
    httplib::Server _server;
    std::thread _thread;
    int _port = -1;
};

/// A loopback port with nothing listening: bound once and closed again.
int ClosedPort() {
    const int socketId = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose. `getsockname` writes the chosen port back into `address` in
    // network byte order, hence the `ntohs` at the end.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    const bool bound = ::bind(socketId, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                       ::getsockname(socketId, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(socketId);
    EXPECT_TRUE(bound) << "could not find a free loopback port";
    return ntohs(address.sin_port);
}

// Tests tell groups apart by version and platform. The version is repeated in `Others` under "k",
// which shows whose map is in use. `buildKey` varies the text, and so its digest, without touching
// a value the tests check.
std::string GroupJson(const std::string& gateUrl, const std::string& packageVersion, const std::string& platform,
                      const std::string& buildKey = "b") {
    return nlohmann::ordered_json{{"Area", "cn"},
                                  {"Platform", platform},
                                  {"ResourcesKey", "res"},
                                  {"BuildKey", buildKey},
                                  {"GameVersionFiles", "bundles-android/versions.json"},
                                  {"GateUrl", gateUrl},
                                  {"Others", {{"k", packageVersion}}},
                                  {"GameServers", {"s1"}},
                                  {"PackageVersion", packageVersion},
                                  {"ChatServer", "chat"}}
        .dump();
}

/// The gate's form of the digest, derived from the full 32-digit form: each byte without its leading zero.
std::string ShortHash(const std::string& text) {
    const std::string full = Game::MD5Helper::CreateMD5Hash(text);
    std::string hash;
    // Takes two digits at a time and drops a leading zero: "0a" becomes "a", "00" becomes "0" and
    // "a0" stays. The result has 16 to 32 characters.
    for (std::size_t at = 0; at < full.size(); at += 2) {
        if (full[at] != '0') {
            hash += full[at];
        }
        hash += full[at + 1];
    }
    return hash;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

class VersionHelperTest : public engine::test::RuntimeFixture {
protected:
    VersionHelperTest() {
        // Clears what an earlier test in the same process left behind, before the components below
        // are created.
        ResetClassState();
        WritePackageSetting(_server.Url("/cdn//"));
        auto* managers = engine::GameObject::Create("GameMgr");
        GameMgr::LogMgr = managers->AddComponent<LogMgr>();
        _routines = managers->AddComponent<CoroutineMgr>();
        _panel = engine::GameObject::Create("LoginUpdatePanel");
        _helper = _panel->AddComponent<VersionHelper>();
    }
    ~VersionHelperTest() override {
        // The helper's HTTP client goes first, so the server finds its connections closed.
        ShutDown();
        ResetClassState();
    }

    static void ResetClassState() {
        GameConfig::ResetClassState();
        GameMgr::ResetClassState();
        CoroutineMgr::ResetClassState();
        LogMgr::ResetClassState();
    }

    void WritePackageSetting(const std::string& serverListFileUrl) {
        Data().Write("Resources/Configs/GamePackageSetting.json",
                     nlohmann::json{{"ChannelId", "android_ts"}, {"ServerListFileUrl", serverListFileUrl}}.dump());
    }

    /// A group from an earlier run, whose gate is this server.
    static std::shared_ptr<GameServerGroup> ActivatePreviousGroup(const std::string& gateUrl) {
        auto group =
            std::make_shared<GameServerGroup>(GameServerGroup::FromJson(GroupJson(gateUrl, "0.9.0", "old")).Value());
        GameConfig::GameServerGroup() = group;
        // The very pointer that was installed, so a test can check by identity that the group was
        // not replaced.
        return group;
    }

    engine::RoutineHandle Start() {
        // Drops the lines logged during set-up, so tests that list the whole log see this run
        // alone. `_errors` is not cleared.
        _log.Clear();
        // The routine is started on the panel, not on the helper, so destroying the helper
        // component alone leaves the routine running to report its failure.
        return _routines->Run(_panel.Get(),
                              _helper->GetServerListFile([this](std::int32_t code) { _errors.push_back(code); }));
    }
    void RunToEnd() {
        const engine::RoutineHandle handle = Start();
        // A failed assertion leaves this method but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(RunUntil([&] { return !Engine().Routines().IsRunning(handle); })) << "the run did not end";
    }

    std::string ListUrl() const { return _server.Url(kListPath); }
    std::string GateUrl() const { return _server.Url(kGatePath); }

    ContentServer _server;
    engine::test::LogCapture _log;
    engine::Ref<CoroutineMgr> _routines;
    engine::Ref<engine::GameObject> _panel;
    engine::Ref<VersionHelper> _helper;
    std::vector<std::int32_t> _errors;
};

TEST_F(VersionHelperTest, SuccessfulRunLogsEachStepAndAsksTheGateWithTheListDigest) {
    // A list whose digest has bytes below 0x10, so the gate sees the short form of the hash.
    std::string listBody;
    // The text contains the server's port, which varies between runs, so a suitable list has to be
    // searched for. A 16-byte digest has no byte below 0x10 with a chance of (15/16)^16, about
    // 0.36, so a hundred candidates practically always include one that does.
    for (int candidate = 0; candidate < 100 && listBody.empty(); ++candidate) {
        const std::string body = GroupJson(_server.Url("/gate//"), "1.0.0", "android", std::to_string(candidate));
        if (ShortHash(body).size() < 32) {
            listBody = body;
        }
    }
    ASSERT_FALSE(listBody.empty());
    const std::string gateBody = R"({"HasUpdate":false,"ResourceData":null})";
    _server.AnswerList(200, listBody);
    _server.AnswerGate(200, gateBody);

    RunToEnd();

    EXPECT_THAT(_errors, IsEmpty());
    const auto gateRequests = _server.GateRequests();
    ASSERT_THAT(gateRequests, SizeIs(1));
    // The guid is not known beforehand: it is read back, checked for its shape and then put into
    // the expected text. A missing one reads as empty and fails the pattern.
    const std::string guid = nlohmann::json::parse(gateRequests[0].body).value("guid", "");
    EXPECT_THAT(guid, MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
    const std::string md5 = ShortHash(listBody);
    // Compared as text and not as JSON, which also pins the order of the keys and the absence of
    // spaces.
    EXPECT_EQ(gateRequests[0].body,
              R"({"url":")" + ListUrl() + R"(","md5":")" + md5 + R"(","guid":")" + guid + R"("})");
    EXPECT_EQ(gateRequests[0].contentType, "text/plain;charset=UTF-8");
    EXPECT_EQ(gateRequests[0].cacheControl, "no-cache");
    ASSERT_THAT(_server.ListRequests(), SizeIs(1));
    EXPECT_EQ(_server.ListRequests()[0].cacheControl, "no-cache");

    // The whole log of the run, in order. The timer lines end in a measured time, so they are
    // matched by their start and middle. The last line comes from building the runtime server
    // without a chosen server.
    EXPECT_THAT(
        _log.Lines(),
        ElementsAre("下载服务器配置文件：" + ListUrl(), "response.StatusCode: 200获得服务器配置 : " + listBody,
                    AllOf(StartsWith("[Timer][NativeGame] "),
                          HasSubstr(" State(LoginUpdatePanelMgr DownloadServerListFile URL Finished) time = ")),
                    "检查服务器配置文件：" + GateUrl() + " --- " + ListUrl() + " --- " + md5 + " --- " + guid,
                    "response.StatusCode: 200检查服务器配置 : " + gateBody,
                    AllOf(StartsWith("[Timer][NativeGame] "),
                          HasSubstr(" State(LoginUpdatePanelMgr DownloadServerListFile Gate Finished) time = ")),
                    "Server = null"));

    const auto group = GameConfig::GameServerGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->PackageVersion, "1.0.0");
    EXPECT_EQ(_helper->GameServerData, Bytes(listBody));
    EXPECT_EQ(_helper->Code, 200);
    const auto server = GameConfig::RuntimeGameServer();
    ASSERT_NE(server, nullptr);
    // The stored address keeps its double slash; the clean-up applies to the request address and
    // not to the record.
    EXPECT_EQ(server->GateUrl, _server.Url("/gate//"));
    EXPECT_EQ(server->Platform, "android");
    EXPECT_EQ(server->ServerID, "");
    EXPECT_EQ(server->Others, group->Others) << "the group's map itself";
}

TEST_F(VersionHelperTest, GateUpdateReplacesTheGroupAndTheRuntimeServerFollowsIt) {
    const std::string listBody = GroupJson(_server.Url("/gate"), "1.0.0", "android");
    const std::string replacement = GroupJson("http://gate.next", "2.0.0", "ios");
    _server.AnswerList(200, listBody);
    // `ResourceData` is a string that holds JSON, not a nested object, so `dump` escapes the
    // quotes of the replacement.
    _server.AnswerGate(200, nlohmann::json{{"HasUpdate", true}, {"ResourceData", replacement}}.dump());

    RunToEnd();

    EXPECT_THAT(_errors, IsEmpty());
    const auto group = GameConfig::GameServerGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->PackageVersion, "2.0.0");
    EXPECT_EQ(group->GateUrl, "http://gate.next");
    const auto server = GameConfig::RuntimeGameServer();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->Platform, "ios");
    EXPECT_EQ(server->GateUrl, "http://gate.next");
    EXPECT_EQ(server->Others, group->Others);
    EXPECT_EQ(server->Others->at("k"), "2.0.0");
    // Building a runtime server without a server logs this warning, so a single one shows that it
    // was built once, from the replacement, and not for the downloaded group as well.
    EXPECT_THAT(_log.Lines(engine::LogLevel::Warning), ElementsAre("Server = null"));
    EXPECT_EQ(_helper->GameServerData, Bytes(listBody)) << "the downloaded bytes, not the gate's";
}

struct GateAnswerCase {
    std::string name;
    std::string body;
    /// Part of the one error line expected; empty for none.
    std::string error;
};

class GateAnswersKeepingTheList : public VersionHelperTest, public ::testing::WithParamInterface<GateAnswerCase> {};

TEST_P(GateAnswersKeepingTheList, LeaveTheDownloadedGroupActive) {
    _server.AnswerList(200, GroupJson(_server.Url("/gate"), "1.0.0", "android"));
    _server.AnswerGate(200, GetParam().body);

    RunToEnd();

    // An unusable gate answer with status 200 is logged but not reported to the callback, and the
    // run still goes on to build the runtime server.
    EXPECT_THAT(_errors, IsEmpty());
    ASSERT_NE(GameConfig::GameServerGroup(), nullptr);
    EXPECT_EQ(GameConfig::GameServerGroup()->PackageVersion, "1.0.0");
    ASSERT_NE(GameConfig::RuntimeGameServer(), nullptr);
    EXPECT_EQ(GameConfig::RuntimeGameServer()->Platform, "android");
    if (GetParam().error.empty()) {
        EXPECT_THAT(_log.Lines(engine::LogLevel::Error), IsEmpty());
    } else {
        EXPECT_THAT(_log.Lines(engine::LogLevel::Error), ElementsAre(HasSubstr(GetParam().error)));
    }
}

// "HasUpdateFalse" carries readable data of version 9, so it passes only if the flag decides and
// not the presence of data. "MalformedResourceData" is a valid answer whose inner string "{oops"
// fails in the second parse, which is why its error names the group and not the response.
INSTANTIATE_TEST_SUITE_P(
    VersionHelper, GateAnswersKeepingTheList,
    ::testing::Values(
        GateAnswerCase{"HasUpdateFalse", R"({"HasUpdate":false,"ResourceData":"{\"PackageVersion\":\"9\"}"})", ""},
        GateAnswerCase{"MalformedAnswer", "<html>busy</html>", "GateCheckServerConfigResponse: malformed JSON"},
        GateAnswerCase{"HasUpdateOfTheWrongType", R"({"HasUpdate":"yes"})", "HasUpdate: expected a boolean"},
        GateAnswerCase{"MalformedResourceData", R"({"HasUpdate":true,"ResourceData":"{oops"})",
                       "GameServerGroup: malformed JSON"}),
    [](const auto& row) { return row.param.name; });

TEST_F(VersionHelperTest, NotModifiedCountsAsSuccessOnBothRequests) {
    // A retry run: the group of the earlier run stays, its gate address written with a backslash.
    const auto previous = ActivatePreviousGroup(_server.Url("\\gate"));
    // A 304 has no body, so the gate address can come only from the earlier group. The request
    // arrives at `kGatePath` only if the helper turns the backslash into a slash.
    _server.AnswerList(304, "");
    _server.AnswerGate(304, "");

    RunToEnd();

    EXPECT_THAT(_errors, IsEmpty());
    EXPECT_THAT(_server.GateRequests(), SizeIs(1)) << "asked at " << GateUrl();
    EXPECT_EQ(GameConfig::GameServerGroup(), previous);
    ASSERT_NE(GameConfig::RuntimeGameServer(), nullptr);
    EXPECT_EQ(GameConfig::RuntimeGameServer()->Platform, "old");
    EXPECT_EQ(_helper->Code, 304);
}

class ListFailures : public VersionHelperTest, public ::testing::WithParamInterface<int> {};

TEST_P(ListFailures, ReportTheStatusWithoutAskingTheGate) {
    const auto previous = ActivatePreviousGroup(_server.Url("/gate"));
    // The error page is a readable group on purpose: parsing it before checking the status would
    // make version 6.6.6 the active group.
    const std::string body = GroupJson(_server.Url("/gate"), "6.6.6", "error-page");
    _server.AnswerList(GetParam(), body);

    RunToEnd();

    EXPECT_THAT(_errors, ElementsAre(GetParam()));
    EXPECT_THAT(_server.GateRequests(), IsEmpty());
    EXPECT_EQ(GameConfig::GameServerGroup(), previous) << "an error answer never becomes the group";
    EXPECT_EQ(GameConfig::RuntimeGameServer(), nullptr);
    // The body is logged even for a failed status. No timer line follows, because the run ends
    // with the error report.
    EXPECT_THAT(_log.Lines(),
                ElementsAre("下载服务器配置文件：" + ListUrl(),
                            "response.StatusCode: " + std::to_string(GetParam()) + "获得服务器配置 : " + body,
                            "下载服务器配置出错 : " + std::to_string(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(VersionHelper, ListFailures, ::testing::Values(500, 404),
                         [](const auto& row) { return "Status" + std::to_string(row.param); });

TEST_F(VersionHelperTest, ListWithoutAnyResponseReportsFiveHundred) {
    // The constructor has already written a setting that points to the running server; the reset
    // makes sure nothing read from it is used.
    GameConfig::ResetClassState();
    WritePackageSetting("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/cdn/");

    RunToEnd();

    // Without a response there is no HTTP status, so the callback and `Code` both carry 500.
    EXPECT_THAT(_errors, ElementsAre(500));
    EXPECT_EQ(_helper->Code, 500);
    EXPECT_THAT(_log.Lines(), Contains("下载服务器配置出错 : 500"));
    EXPECT_EQ(GameConfig::RuntimeGameServer(), nullptr);
}

// `status` is both what the server is told to answer and the code expected. When `reachable` is
// false the gate address leads to a closed port, so 500 is the expectation alone.
struct GateFailureCase {
    std::string name;
    bool reachable;
    int status;
};

class GateFailures : public VersionHelperTest, public ::testing::WithParamInterface<GateFailureCase> {};

TEST_P(GateFailures, ReportTheCodeAndKeepTheDownloadedGroup) {
    const std::string gate =
        GetParam().reachable ? _server.Url("/gate") : "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/gate";
    _server.AnswerList(200, GroupJson(gate, "1.0.0", "android"));
    _server.AnswerGate(GetParam().status, "down for maintenance");

    RunToEnd();

    EXPECT_THAT(_errors, ElementsAre(GetParam().status));
    EXPECT_THAT(_log.Lines(), Contains("检查服务器配置出错 : " + std::to_string(GetParam().status)));
    ASSERT_NE(GameConfig::GameServerGroup(), nullptr);
    EXPECT_EQ(GameConfig::GameServerGroup()->PackageVersion, "1.0.0");
    // The downloaded group is already active when the gate fails, but the runtime server is built
    // only after a successful check.
    EXPECT_EQ(GameConfig::RuntimeGameServer(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(VersionHelper, GateFailures,
                         ::testing::Values(GateFailureCase{"ServiceUnavailable", true, 503},
                                           GateFailureCase{"NoResponse", false, 500}),
                         [](const auto& row) { return row.param.name; });

TEST_F(VersionHelperTest, MalformedListKeepsThePreviousGroupAndItsBytes) {
    const std::string previousBytes = GroupJson(_server.Url("/gate"), "0.9.0", "old");
    const auto previous = ActivatePreviousGroup(_server.Url("/gate"));
    // The same text the previous group was parsed from, as an earlier run would have left it.
    // Group and bytes must stay a matching pair.
    _helper->GameServerData = Bytes(previousBytes);
    _server.AnswerList(200, R"({"GateUrl": 5})");
    _server.AnswerGate(200, R"({"HasUpdate":false})");

    RunToEnd();

    // Not reported as a failure, because the previous group still supplies a gate address to
    // continue with.
    EXPECT_THAT(_errors, IsEmpty());
    EXPECT_EQ(GameConfig::GameServerGroup(), previous);
    EXPECT_EQ(_helper->GameServerData, Bytes(previousBytes));
    EXPECT_THAT(_log.Lines(engine::LogLevel::Error),
                ElementsAre(HasSubstr("GameServerGroup: GateUrl: expected a string")));
    ASSERT_THAT(_server.GateRequests(), SizeIs(1));
    // The digest sent belongs to the bytes that were kept, not to the refused download.
    EXPECT_EQ(nlohmann::json::parse(_server.GateRequests()[0].body).value("md5", ""), ShortHash(previousBytes));
    ASSERT_NE(GameConfig::RuntimeGameServer(), nullptr);
    EXPECT_EQ(GameConfig::RuntimeGameServer()->Platform, "old");
}

TEST_F(VersionHelperTest, UnreadableFirstListFailsWithoutPostingToAnEmptyGate) {
    // Valid JSON but not an object, and no earlier group exists. With no gate address to fall back
    // on, the run ends with 500, unlike the malformed list above.
    _server.AnswerList(200, "[1, 2]");

    RunToEnd();

    EXPECT_THAT(_errors, ElementsAre(500));
    EXPECT_THAT(_server.GateRequests(), IsEmpty());
    EXPECT_EQ(GameConfig::GameServerGroup(), nullptr);
    EXPECT_EQ(GameConfig::RuntimeGameServer(), nullptr);
    EXPECT_THAT(_log.Lines(engine::LogLevel::Error),
                ElementsAre(HasSubstr("GameServerGroup: expected a JSON object"), HasSubstr("no gate address"),
                            "下载服务器配置出错 : 500"));
}

TEST_F(VersionHelperTest, HelperDestroyedWhileWaitingReportsFiveHundred) {
    _server.HoldList();
    _server.AnswerList(200, GroupJson(_server.Url("/gate"), "1.0.0", "android"));
    const engine::RoutineHandle handle = Start();
    // Waits until the request is recorded, so the helper is destroyed while its download is under
    // way; the hold keeps the answer from arriving first.
    ASSERT_TRUE(RunUntil([&] { return !_server.ListRequests().empty(); }));

    engine::Destroy(_helper.Get());
    // The list is still held here. `~ContentServer` releases it later, so the handler does not
    // delay the join.
    ASSERT_TRUE(RunUntil([&] { return !Engine().Routines().IsRunning(handle); }));

    EXPECT_THAT(_errors, ElementsAre(500));
    EXPECT_THAT(_log.Lines(engine::LogLevel::Error), Contains(HasSubstr("destroyed")));
    EXPECT_EQ(GameConfig::GameServerGroup(), nullptr);
}

TEST(VersionHelper, GateAnswerWithNullsAndExtraKeysKeepsDefaults) {
    // An absent flag means no update, and a null text reads as empty, so such an answer changes
    // nothing.
    const auto answer = VersionHelper::GateCheckServerConfigResponse::FromJson(R"({"ResourceData":null,"Extra":[1]})");
    ASSERT_TRUE(answer) << answer.Error();
    EXPECT_FALSE(answer->HasUpdate);
    EXPECT_EQ(answer->ResourceData, "");
}

struct SizeCase {
    std::string name;
    std::int64_t size;
    std::string text;
};

class SizeDisplay : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeDisplay, ToFileSizeDisplay) {
    EXPECT_EQ(VersionHelper::ToFileSizeDisplay(GetParam().size), GetParam().text);
}

// A unit is left only above its limit: 1048576 is still "1024.00KB" and 1048577 is "1.00MB".
// Halves round up: 128 / 1024 is 0.125 and gives "0.13KB", where rounding to even would give 0.12.
// The gigabyte limit is compared in single precision, whose values lie 128 apart just above
// 1073741824: 1073741825 rounds down to the limit and stays in megabytes, while 1073741952 is the
// next value and becomes "1.00GB". Gigabytes are the largest unit, so five terabytes give
// "5120.00GB".
INSTANTIATE_TEST_SUITE_P(
    VersionHelper, SizeDisplay,
    ::testing::Values(SizeCase{"Zero", 0, "0.00KB"}, SizeCase{"OneAndAHalfKilobytes", 1536, "1.50KB"},
                      SizeCase{"MidpointRoundsUp", 128, "0.13KB"},
                      SizeCase{"ExactlyOneMegabyteStaysKilobytes", 1048576, "1024.00KB"},
                      SizeCase{"JustAboveOneMegabyte", 1048577, "1.00MB"},
                      SizeCase{"ExactlyOneGigabyteStaysMegabytes", 1073741824, "1024.00MB"},
                      SizeCase{"BelowSinglePrecisionStepAboveOneGigabyte", 1073741825, "1024.00MB"},
                      SizeCase{"NextSinglePrecisionValueAboveOneGigabyte", 1073741952, "1.00GB"},
                      SizeCase{"OneAndAHalfGigabytes", 1610612736, "1.50GB"},
                      SizeCase{"FiveTerabytes", 5497558138880, "5120.00GB"}),
    [](const auto& row) { return row.param.name; });

} // namespace
