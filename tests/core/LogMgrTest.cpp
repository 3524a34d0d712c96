/*
 * Checks the startup milestones of LogMgr: the timing line each one writes to the log, the JSON
 * record uploaded on the "webgl-dev" channel, and the record format of WrennLog. A test sets the
 * channel and the log service first, then wakes a LogMgr, which reports "LogMgr Initial" at once.
 * Timing lines follow the runtime's virtual clock, while uploads cross a real loopback connection
 * and are awaited by running frames. LogMgr, GameMgr, GameConfig, DeviceInfo and
 * DeploymentSettings hold class-wide state, so the fixture resets or restores them around each
 * test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/DeploymentSettings.h"
#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/LogMgr.h"
#include "core/WrennLog.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "launcher/DeviceInfo.h"
#include "platform/http/HttpClient.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

/// A log service on 127.0.0.1 that records every POST to "/api/LogWrenn" and answers `status`.
class LoopbackLogService {
public:
    // Holds copies, because the request object belongs to the server and is gone after the handler
    // returns.
    struct Received {
        std::string body;
        std::string contentType;
    };

    explicit LoopbackLogService(int status = 200) {
        // The handler runs on a server thread while the test reads the list from its own, so both
        // sides take the mutex.
        _server.Post("/api/LogWrenn", [this, status](const httplib::Request& request, httplib::Response& response) {
            {
                const std::lock_guard lock(_mutex);
                _received.push_back({request.body, request.get_header_value("Content-Type")});
            }
            response.status = status;
            response.set_content("{}", "application/json");
        });
        // One request per connection: a kept-alive connection would hold the server's stop for
        // its keep-alive timeout.
        _server.set_keep_alive_max_count(1);
        // Binding before the thread starts means the port is known by the time Endpoint() is
        // called, and a free port avoids clashes between parallel test runs.
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // A stop before the accept loop has begun would be lost, and the loop would never end.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!_server.is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    }
    // The handler and the thread both capture this, so a copy would leave them pointing at the
    // original.
    LoopbackLogService(const LoopbackLogService&) = delete;
    LoopbackLogService& operator=(const LoopbackLogService&) = delete;
    ~LoopbackLogService() {
        // The stop has to come before the join, since the thread ends only when the accept loop
        // returns.
        _server.stop();
        _thread.join();
    }

    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(_port); }
    // Returns a copy made under the lock, so a caller can walk through it while further requests
    // arrive.
    std::vector<Received> ReceivedRequests() const {
        const std::lock_guard lock(_mutex);
        return _received;
    }

private:
    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
    mutable std::mutex _mutex;
    std::vector<Received> _received;
};

class LogMgrTest : public engine::test::RuntimeFixture {
protected:
    static constexpr const char* kDeviceId = "device-under-test";

    // Class state left by an earlier test would change the results: running stopwatches shift the
    // times, and a session id in GameMgr would be reused.
    LogMgrTest() {
        LogMgr::ResetClassState();
        GameMgr::ResetClassState();
        GameConfig::ResetClassState();
        // The fixed id makes the RoleId of uploaded records predictable.
        Game::DeviceInfo::SetEngineSource({[] { return std::string(kDeviceId); }, {}});
        _savedSettings = DeploymentSettings::Current();
    }
    ~LogMgrTest() override {
        // The settings are put back before the classes are reset, so the values of UseLogService
        // do not reach the next test.
        DeploymentSettings::Set(_savedSettings);
        Game::DeviceInfo::ResetClassState();
        GameConfig::ResetClassState();
        GameMgr::ResetClassState();
        LogMgr::ResetClassState();
    }

    void UsePackageChannel(const std::string& channel) {
        const std::filesystem::path folder = Data().Path() / "Resources" / "Configs";
        std::filesystem::create_directories(folder);
        // The temporary stream is destroyed at the end of this statement, which writes out and
        // closes the file before GameConfig is reset to pick it up.
        std::ofstream(folder / "GamePackageSetting.json") << nlohmann::json{{"ChannelId", channel}}.dump();
        GameConfig::ResetClassState();
    }
    void UseLogService(const std::string& endpoint) {
        // Starting from the current settings leaves fields other than the two log ones as they
        // were. The server text is deliberately not an address, so a test can tell it from the
        // endpoint that receives the uploads.
        DeploymentSettings settings = DeploymentSettings::Current();
        settings.LogServiceEndpoint = endpoint;
        settings.WrennLogServer = "wrenn-server-setting";
        DeploymentSettings::Set(settings);
    }
    /// Wakes a LogMgr that sends through `client` (its first milestone goes through it too).
    LogMgr* WakeLogMgr(std::shared_ptr<platform::http::HttpClient> client) {
        engine::GameObject* object = engine::GameObject::Create("GameMgr");
        // A component added to an inactive object does not wake yet. That leaves time to set the
        // client before activation reports the first milestone.
        object->SetActive(false);
        auto* logMgr = object->AddComponent<LogMgr>();
        logMgr->SetHttpClient(std::move(client));
        object->SetActive(true);
        return logMgr;
    }
    /// Runs frames until `done` holds, at most 100000 frames or 10 s of real time.
    bool PumpUntil(const std::function<bool()>& done) {
        // The limit uses real time because the network does not follow the virtual clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int frame = 0; frame < 100000 && std::chrono::steady_clock::now() < deadline; ++frame) {
            // The condition is tested before a frame runs, so one that already holds costs no
            // frame.
            if (done()) {
                return true;
            }
            Frame();
        }
        // One last test catches a condition met by the final frame.
        return done();
    }

private:
    DeploymentSettings _savedSettings;
};

// The first number is the time since the first milestone in seconds, and the second is the time
// since the previous one. After 0.25, 1.5 and 0.125 s the total is 1.875. A further 1/64 s gives
// 1.890625, printed rounded as 1.891, while its 15.625 ms are cut to 15. These steps are exact
// binary fractions, so no rounding error builds up.
TEST_F(LogMgrTest, TimingLinesCountFromTheFirstAndThePreviousMilestone) {
    UsePackageChannel("android-cn");
    engine::test::LogCapture capture;
    auto* logMgr = engine::GameObject::Create("GameMgr")->AddComponent<LogMgr>();
    Clock().Advance(0.25);
    logMgr->LogTimeToLocalServer("SDK Initial Start");
    Clock().Advance(1.5);
    logMgr->LogTimeToLocalServer("SDK Initial Finished");
    Clock().Advance(0.125);
    logMgr->LogTimeToLocalServer("");
    Clock().Advance(1.0 / 64); // 15.625 ms: whole milliseconds are truncated, like a stopwatch's
    logMgr->LogTimeToLocalServer("ResMgr Initial Start");

    EXPECT_THAT(capture.Lines(), ElementsAre("[Timer][NativeGame] 0.000 State(LogMgr Initial) time = 0ms",
                                             "[Timer][NativeGame] 0.250 State(SDK Initial Start) time = 250ms",
                                             "[Timer][NativeGame] 1.750 State(SDK Initial Finished) time = 1500ms",
                                             "[Timer][NativeGame] 1.875 State() time = 125ms",
                                             "[Timer][NativeGame] 1.891 State(ResMgr Initial Start) time = 15ms"));
}

// The second instance carries on from the first one's milestone two seconds earlier, so both
// values show 2 s instead of starting at zero.
TEST_F(LogMgrTest, StopwatchesAreClassWideAcrossInstances) {
    UsePackageChannel("android-cn");
    engine::GameObject::Create("First")->AddComponent<LogMgr>();
    Clock().Advance(2);
    // Capturing starts after the first instance has woken, which keeps its line out of the
    // comparison.
    engine::test::LogCapture capture;
    engine::GameObject::Create("Second")->AddComponent<LogMgr>();
    EXPECT_THAT(capture.Lines(), ElementsAre("[Timer][NativeGame] 2.000 State(LogMgr Initial) time = 2000ms"));
}

TEST_F(LogMgrTest, WakingTakesTheLogServiceBaseFromTheDeploymentSettings) {
    UsePackageChannel("android-cn");
    UseLogService("");
    auto* logMgr = engine::GameObject::Create("GameMgr")->AddComponent<LogMgr>();
    EXPECT_EQ(logMgr->WrennLogServer, "wrenn-server-setting");
    EXPECT_FALSE(logMgr->LogToServer);
}

// ordered_json keeps members in document order, whereas plain json would sort them by name and
// hide a wrong order.
std::vector<std::string> MemberNames(const nlohmann::ordered_json& object) {
    std::vector<std::string> names;
    for (const auto& [name, value] : object.items()) {
        names.push_back(name);
    }
    return names;
}

/// The instant an ISO 8601 date-time with offset names; empty when the text does not have that form.
std::optional<std::chrono::system_clock::time_point> ParseIsoWithOffset(const std::string& text) {
    static const std::regex form(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,7}))?([+-])(\d{2}):(\d{2}))");
    std::smatch match;
    // The whole text has to match, so extra characters before or after the date give an empty
    // result.
    if (!std::regex_match(text, match, form)) {
        return std::nullopt;
    }
    std::tm fields{};
    // tm counts years from 1900 and months from 0.
    fields.tm_year = std::stoi(match[1]) - 1900;
    fields.tm_mon = std::stoi(match[2]) - 1;
    fields.tm_mday = std::stoi(match[3]);
    fields.tm_hour = std::stoi(match[4]);
    fields.tm_min = std::stoi(match[5]);
    fields.tm_sec = std::stoi(match[6]);
    // The sign applies to hours and minutes together, so "-03:30" becomes -210.
    const int offsetMinutes = (match[8] == "-" ? -1 : 1) * (std::stoi(match[9]) * 60 + std::stoi(match[10]));
    std::string fraction = match[7].matched ? match[7].str() : "";
    // Padding to seven digits turns the fraction into a count of 100 ns ticks: "123" becomes
    // 1230000, which is 123 ms, and a missing fraction becomes 0.
    fraction.resize(7, '0');
    // timegm reads the fields as UTC, so the offset is subtracted to reach the true instant:
    // 10:20:30+08:00 becomes 02:20:30 UTC.
    return std::chrono::system_clock::from_time_t(timegm(&fields)) - std::chrono::minutes(offsetMinutes) +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(
               std::chrono::duration<long long, std::ratio<1, 10'000'000>>(std::stoll(fraction)));
}

TEST_F(LogMgrTest, DevelopmentWebChannelPostsOneRecordPerMilestone) {
    LoopbackLogService service;
    UsePackageChannel("webgl-dev");
    UseLogService(service.Endpoint());
    auto client = std::make_shared<platform::http::HttpClient>();

    // Record times come from the system clock and not from Clock(), so the test takes real times
    // before and after to bound them.
    const auto before = std::chrono::system_clock::now();
    LogMgr* logMgr = WakeLogMgr(client);
    Clock().Advance(0.25);
    logMgr->LogTimeToLocalServer("");
    const auto after = std::chrono::system_clock::now();
    EXPECT_TRUE(logMgr->LogToServer);

    // Waiting for the pending count as well makes sure that the client has finished with both
    // answers, not just that the requests arrived.
    ASSERT_TRUE(PumpUntil([&] { return service.ReceivedRequests().size() == 2 && client->PendingCount() == 0; }));
    auto received = service.ReceivedRequests();
    // Uploads run side by side, so they may arrive in either order; the time since the first
    // milestone puts them back in the order they were reported.
    std::sort(received.begin(), received.end(), [](const auto& left, const auto& right) {
        // The values are strings of equal width, such as "0.000" and "0.250", so comparing them as
        // text gives the order of time.
        return nlohmann::json::parse(left.body)["CommandParamMain"] < nlohmann::json::parse(right.body)["CommandParamMain"];
    });
    const std::string sessionId = GameMgr::SaveDate().at("gameSessionId");
    // The pattern is that of a random UUID: version digit 4 and a variant digit of 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(sessionId, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << sessionId;

    const std::vector<std::string> members{"_id",          "Time",     "Server",   "RoleId",    "UserId",
                                           "Command",      "CommandParam", "CommandParamMain", "GainItemType",
                                           "ItemGain",     "ItemCost", "ItemCount", "Atk",      "AtkMul",
                                           "Def",          "DefMul",   "Hp",        "HpMul",    "Level",
                                           "Stage"};
    const std::vector<std::string> commands{"LogMgr Initial", ""};
    const std::vector<std::string> milliseconds{"0ms", "250ms"};
    const std::vector<std::string> seconds{"0.000", "0.250"};
    for (std::size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(received[i].contentType, "application/json");
        const auto record = nlohmann::ordered_json::parse(received[i].body);
        // Compares the names together with their order, so a missing, extra or moved member fails.
        EXPECT_THAT(MemberNames(record), ElementsAreArray(members));
        EXPECT_EQ(record["_id"], 0);
        EXPECT_EQ(record["Server"], "[Native]");
        EXPECT_EQ(record["RoleId"], kDeviceId);
        EXPECT_EQ(record["UserId"], 0);
        EXPECT_EQ(record["Command"], commands[i]);
        EXPECT_EQ(record["CommandParam"], milliseconds[i]);
        EXPECT_EQ(record["CommandParamMain"], seconds[i]);
        EXPECT_EQ(record["GainItemType"], sessionId);
        for (const char* number : {"ItemGain", "ItemCost", "ItemCount", "Level", "Stage"}) {
            // The type is tested too, because a JSON 0.0 would also compare equal to 0.
            EXPECT_TRUE(record[number].is_number_integer() && record[number] == 0) << number;
        }
        for (const char* unset : {"Atk", "AtkMul", "Def", "DefMul", "Hp", "HpMul"}) {
            EXPECT_TRUE(record[unset].is_null()) << unset;
        }
        const std::string time = record["Time"];
        // Finds a fraction whose last digit before the offset sign is 0.
        EXPECT_FALSE(std::regex_search(time, std::regex(R"(\.\d*0[+-])"))) << time << ": trailing zeros are dropped";
        const auto instant = ParseIsoWithOffset(time);
        ASSERT_TRUE(instant.has_value()) << time;
        // The text has at most seven fraction digits, so cutting can place the instant slightly
        // before the first reading. Rounding the lower bound down to a microsecond allows for
        // that. Cutting cannot make the time later, so the upper bound needs no slack.
        EXPECT_GE(*instant, std::chrono::floor<std::chrono::microseconds>(before));
        EXPECT_LE(*instant, after);
        std::tm local{};
        const std::time_t whole = std::chrono::system_clock::to_time_t(*instant);
        localtime_r(&whole, &local);
        // The expected offset comes from the machine's own zone at that instant. tm_gmtoff is in
        // seconds east of UTC, so this is in minutes. The sign is printed apart from the absolute
        // value: -210 gives "-03:30".
        const long offset = local.tm_gmtoff / 60;
        EXPECT_THAT(time, ::testing::EndsWith(fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', std::labs(offset) / 60,
                                                          std::labs(offset) % 60)));
    }
}

TEST_F(LogMgrTest, OtherChannelsSendNothingButStillLogTheTimingLines) {
    LoopbackLogService service;
    UsePackageChannel("webgl");
    UseLogService(service.Endpoint());
    auto client = std::make_shared<platform::http::HttpClient>();
    engine::test::LogCapture capture;

    LogMgr* logMgr = WakeLogMgr(client);
    logMgr->LogTimeToLocalServer("SDK Initial Start");
    EXPECT_FALSE(logMgr->LogToServer);
    EXPECT_EQ(client->PendingCount(), 0U);
    // The frames give a wrongly started upload a chance to reach the service before the list is
    // checked.
    Frame(10);

    EXPECT_THAT(service.ReceivedRequests(), IsEmpty());
    // The session id is made for uploads, so a channel that sends nothing leaves the saved data
    // untouched.
    EXPECT_FALSE(GameMgr::SaveDate().contains("gameSessionId"));
    EXPECT_THAT(capture.Lines(), ElementsAre("[Timer][NativeGame] 0.000 State(LogMgr Initial) time = 0ms",
                                             "[Timer][NativeGame] 0.000 State(SDK Initial Start) time = 0ms"));
}

TEST_F(LogMgrTest, SessionIdIsMadeOnceAndKept) {
    LoopbackLogService service;
    UsePackageChannel("webgl-dev");
    UseLogService(service.Endpoint());
    // An id present before the first milestone must be used as it is, both in the record and in
    // the saved data.
    GameMgr::SaveDate()["gameSessionId"] = "kept-session";
    auto client = std::make_shared<platform::http::HttpClient>();

    WakeLogMgr(client);
    ASSERT_TRUE(PumpUntil([&] { return service.ReceivedRequests().size() == 1; }));
    EXPECT_EQ(nlohmann::json::parse(service.ReceivedRequests()[0].body)["GainItemType"], "kept-session");
    EXPECT_EQ(GameMgr::SaveDate().at("gameSessionId"), "kept-session");
}

TEST_F(LogMgrTest, ReplacedClientStillDeliversWhatWasQueuedOnIt) {
    LoopbackLogService service;
    UsePackageChannel("webgl-dev");
    UseLogService(service.Endpoint());
    auto* logMgr = engine::GameObject::Create("GameMgr")->AddComponent<LogMgr>(); // sends through its own client
    auto client = std::make_shared<platform::http::HttpClient>();
    logMgr->SetHttpClient(client);
    logMgr->LogTimeToLocalServer("SDK Initial Start");
    // A count of one shows that the first milestone stayed on the earlier client and was not moved
    // to this one.
    EXPECT_EQ(client->PendingCount(), 1U);

    // Both records must arrive, so LogMgr has to keep serving the earlier client until its upload
    // is done.
    ASSERT_TRUE(PumpUntil([&] { return service.ReceivedRequests().size() == 2; }));
    std::vector<std::string> commands;
    for (const auto& request : service.ReceivedRequests()) {
        commands.push_back(nlohmann::json::parse(request.body)["Command"]);
    }
    // Two clients work independently, so the order of arrival is not fixed.
    EXPECT_THAT(commands, ::testing::UnorderedElementsAre("LogMgr Initial", "SDK Initial Start"));
}

TEST_F(LogMgrTest, FailedUploadIsLoggedWithoutTheAddressAndChangesNothingElse) {
    LoopbackLogService service(500);
    UsePackageChannel("webgl-dev");
    UseLogService(service.Endpoint());
    engine::test::LogCapture capture;
    const std::string failure =
        "[LogMgr] Upload of milestone \"LogMgr Initial\" failed: the log service answered HTTP 500; it stays in "
        "the local log only";

    engine::GameObject::Create("GameMgr")->AddComponent<LogMgr>(); // with a client of its own
    // The failure becomes known only after the answer has come back, so frames run until its line
    // appears.
    ASSERT_TRUE(PumpUntil([&] { return capture.Contains(failure); }));
    // The exact list shows that the failed upload is logged once and causes no further milestone
    // line.
    EXPECT_THAT(capture.Lines(), ElementsAre("[Timer][NativeGame] 0.000 State(LogMgr Initial) time = 0ms", failure));
    for (const std::string& line : capture.Lines()) {
        EXPECT_THAT(line, Not(HasSubstr("127.0.0.1")));
    }
}

TEST_F(LogMgrTest, MissingEndpointIsReportedOnceAndNothingIsSent) {
    UsePackageChannel("webgl-dev");
    UseLogService("");
    auto client = std::make_shared<platform::http::HttpClient>();
    engine::test::LogCapture capture;

    LogMgr* logMgr = WakeLogMgr(client);
    logMgr->LogTimeToLocalServer("SDK Initial Start");
    EXPECT_EQ(client->PendingCount(), 0U);
    // Two milestones were reported but only one warning appears, while each still has its own
    // timing line at Info level.
    EXPECT_EQ(capture.Lines(engine::LogLevel::Warning).size(), 1U);
    EXPECT_EQ(capture.Lines(engine::LogLevel::Info).size(), 2U);
}

struct LocalTimeCase {
    std::string name;
    const char* zone;
    // Kept in the clock's own unit. Durations convert implicitly only without loss, so the
    // nanosecond cases below compile only where system_clock is that fine.
    std::chrono::system_clock::duration sinceEpoch;
    std::string expected;
};

// TZ belongs to the whole process, so the constructor changes it for one case and the destructor
// puts it back.
class WrennLogLocalTime : public ::testing::TestWithParam<LocalTimeCase> {
protected:
    WrennLogLocalTime() {
        if (const char* zone = std::getenv("TZ")) {
            // The value is copied because the setenv call below may invalidate the pointer
            // returned by getenv.
            _savedZone = zone;
        }
        setenv("TZ", GetParam().zone, 1);
        // Makes the C library take over the new zone for its local time functions.
        tzset();
    }
    ~WrennLogLocalTime() override {
        // An unset variable differs from an empty one, so a zone that was not set before is
        // removed again.
        if (_savedZone) {
            setenv("TZ", _savedZone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> _savedZone;
};

TEST_P(WrennLogLocalTime, IsIsoLocalTimeWithOffsetAndNoTrailingZeros) {
    const std::chrono::system_clock::time_point time(GetParam().sinceEpoch);
    EXPECT_EQ(WrennLog::FormatLocalTime(time), GetParam().expected);
}

using namespace std::chrono_literals;
// 2024-05-01T02:20:30Z
constexpr auto kMayFirst = std::chrono::seconds(1714530030);

// POSIX zone strings count hours west of UTC as positive, so "XST-8" is +08:00 and "XNT3:30" is
// -03:30. Fractions are cut to 100 ns: 1234567 ns * 100 is 0.1234567 s and stays whole, while the
// 99 ns on top of 500 ms vanish and leave ".5". The negative offset also moves the date back to 30
// April.
INSTANTIATE_TEST_SUITE_P(
    WrennLog, WrennLogLocalTime,
    ::testing::Values(
        LocalTimeCase{"Milliseconds", "XST-8", kMayFirst + 123ms, "2024-05-01T10:20:30.123+08:00"},
        LocalTimeCase{"WholeSecond", "XST-8", kMayFirst, "2024-05-01T10:20:30+08:00"},
        LocalTimeCase{"SevenDigits", "XST-8", kMayFirst + 1234567ns * 100, "2024-05-01T10:20:30.1234567+08:00"},
        LocalTimeCase{"BelowTicksCut", "XST-8", kMayFirst + 500ms + 99ns, "2024-05-01T10:20:30.5+08:00"},
        LocalTimeCase{"NegativeHalfHour", "XNT3:30", kMayFirst, "2024-04-30T22:50:30-03:30"},
        LocalTimeCase{"Utc", "UTC0", kMayFirst + 10ms, "2024-05-01T02:20:30.01+00:00"}),
    [](const auto& row) { return row.param.name; });

TEST(WrennLog, NewRecordHasZerosAndNullStringsInFieldOrder) {
    const std::string json = WrennLog{}.ToJson();
    // The text is compared in two pieces, before "Time" and from "Server" on, so the value of
    // "Time" itself is left open.
    EXPECT_EQ(json.substr(0, json.find("\"Time\"")), R"({"_id":0,)");
    EXPECT_EQ(json.substr(json.find(",\"Server\"")),
              R"(,"Server":null,"RoleId":null,"UserId":0,"Command":null,"CommandParam":null,"CommandParamMain":null,)"
              R"("GainItemType":null,"ItemGain":0,"ItemCost":0,"ItemCount":0,"Atk":null,"AtkMul":null,"Def":null,)"
              R"("DefMul":null,"Hp":null,"HpMul":null,"Level":0,"Stage":0})");
}

} // namespace
