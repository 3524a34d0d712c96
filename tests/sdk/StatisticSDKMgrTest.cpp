/*
 * Tests the statistics manager, which passes its operations on to all registered adapters but
 * starts them in an order that depends on the channel. Normally Initial starts the analytics
 * adapter first and then the rest. On the publisher channel, with code not yet loaded, it starts
 * only the publisher's adapter and leaves the others until the event "QuillonInitCallback", after
 * which it also posts a "PindleSDK" event. Ordinary operations let an adapter's exception through,
 * while start-up logs it and carries on. Adapters and event posts are recorded in one call log,
 * which is how their relative order is checked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "core/DeploymentSettings.h"
#include "sdk/StatisticSDKMgr.h"
#include "tests/sdk/SdkTestSupport.h"
#include "tests/support/LogCapture.h"

namespace sdktest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Expected in the posted event payload and forbidden in the log lines.
constexpr const char* kPindleKey = "0123456789abcdef0123456789abcdef";

class StatisticSDKMgrTest : public SdkFixture {
protected:
    void SetUp() override {
        SdkFixture::SetUp();
        // The settings are shared by the whole process, so the current ones are kept here and put
        // back in TearDown.
        _savedSettings = DeploymentSettings::Current();
        DeploymentSettings settings = _savedSettings;
        settings.PindleAppKey = kPindleKey;
        // Reappears in kPindlePost, where the text also states the type it must be posted with.
        settings.PindleWorkSheetId = 4938441;
        DeploymentSettings::Set(settings);
        Manager = AddManager<StatisticSDKMgr>();
    }
    void TearDown() override {
        DeploymentSettings::Set(_savedSettings);
        SdkFixture::TearDown();
    }

    void SetChannel(const std::string& channelId) {
        // The id is pasted into the JSON without escaping, so it must not contain quotes or
        // backslashes.
        Data().Write("Resources/Configs/GamePackageSetting.json", R"({"ChannelId":")" + channelId + R"("})");
        // Comes after the write, so that a configuration loaded earlier can't hide the new
        // channel. It has to happen before Initial, which depends on the channel.
        GameConfig::ResetClassState();
    }
    // Returns the registered fake so that a test can still set ThrowOn or OnInitial on it.
    FakeStatisticSDK* Add(const std::string& name, const std::string& distinctId = {}) {
        auto* sdk = AddAdapter<FakeStatisticSDK>(Calls, name, distinctId);
        Manager->AddSDK(SDKRef<IStatisticSDK>(sdk));
        return sdk;
    }
    /// The registration order of the shell's default build, with the analytics adapter last.
    void AddDefaultAdapters() {
        // The analytics adapter goes in last but is started first, so the start-up tests can tell
        // channel order from registration order.
        Bugly = Add("BuglySDK");
        Quillon = Add("QuillonAppSDK");
        Thinking = Add("ThinkingSDK");
    }
    /// Records each "PindleSDK" post into `Calls`, with the payload's entries and their types.
    void RecordPindle() {
        // Subscribes like any listener on the bus. Call it before the event is expected; earlier
        // posts are not recorded.
        NC().Add(Root(), "PindleSDK", [this](Notify& notify) {
            const PayloadValue* sheet = notify.Find("workSheetId");
            // Notes the type held by the variant as well as the value: a sheet id posted as
            // another number type would print the same digits but show "other:".
            const bool is64 = sheet != nullptr && std::holds_alternative<std::int64_t>(*sheet);
            Calls.Add("PindleSDK(event=" + PayloadText(*notify.Find("event")) + ",appKey=" +
                      PayloadText(*notify.Find("appKey")) + ",workSheetId=" + (is64 ? "int64:" : "other:") +
                      (sheet != nullptr ? PayloadText(*sheet) : "") + ")");
        });
    }

    StatisticSDKMgr* Manager = nullptr;
    // These three stay null until AddDefaultAdapters has run.
    FakeStatisticSDK* Bugly = nullptr;
    FakeStatisticSDK* Quillon = nullptr;
    FakeStatisticSDK* Thinking = nullptr;

private:
    DeploymentSettings _savedSettings;
};

// The entry RecordPindle writes for a correct post, with all three payload values and the 64-bit
// sheet id.
const std::string kPindlePost = std::string("PindleSDK(event=PindleInit,appKey=") + kPindleKey + ",workSheetId=int64:4938441)";

struct FanOutCase {
    std::string name;
    friend void PrintTo(const FanOutCase& row, std::ostream* os) { *os << row.name; }
    std::function<void(StatisticSDKMgr&)> call;
    // Without the adapter name; the test puts "A.", "B." and "C." in front.
    std::string entry; ///< what each adapter records
};

class StatisticFanOutTest : public StatisticSDKMgrTest, public ::testing::WithParamInterface<FanOutCase> {};

TEST_P(StatisticFanOutTest, ReachesEveryAdapterInOrder) {
    Add("A");
    Add("B");
    Add("C");

    GetParam().call(*Manager);

    // Compares the whole log, so an extra, missing or swapped call fails as well.
    EXPECT_THAT(Calls.Take(), ElementsAre("A." + GetParam().entry, "B." + GetParam().entry, "C." + GetParam().entry));
}

// Recorded as " roleId=r1" behind the operation name, which shows that the map arrives unchanged.
const SDKInfo kInfo = {{"roleId", "r1"}};

INSTANTIATE_TEST_SUITE_P(
    StatisticSDKMgr, StatisticFanOutTest,
    ::testing::Values(
        FanOutCase{"SetOtherInfo", [](StatisticSDKMgr& m) { m.SetOtherInfo(kInfo); }, "SetOtherInfo roleId=r1"},
        FanOutCase{"Login", [](StatisticSDKMgr& m) { m.Login(kInfo, true); }, "Login(true) roleId=r1"},
        FanOutCase{"Logout", [](StatisticSDKMgr& m) { m.Logout(); }, "Logout"},
        FanOutCase{"EnterGame", [](StatisticSDKMgr& m) { m.EnterGame(kInfo); }, "EnterGame roleId=r1"},
        FanOutCase{"ExitGame", [](StatisticSDKMgr& m) { m.ExitGame(kInfo); }, "ExitGame roleId=r1"},
        FanOutCase{"CreateRole", [](StatisticSDKMgr& m) { m.CreateRole(kInfo); }, "CreateRole roleId=r1"},
        FanOutCase{"UploadRoleInfo", [](StatisticSDKMgr& m) { m.UploadRoleInfo(kInfo); }, "UploadRoleInfo roleId=r1"},
        FanOutCase{"StartLevel", [](StatisticSDKMgr& m) { m.StartLevel(kInfo); }, "StartLevel roleId=r1"},
        FanOutCase{"FinishLevel", [](StatisticSDKMgr& m) { m.FinishLevel(kInfo); }, "FinishLevel roleId=r1"},
        FanOutCase{"FailLevel", [](StatisticSDKMgr& m) { m.FailLevel(kInfo); }, "FailLevel roleId=r1"},
        FanOutCase{"PayWithEmptyMap", [](StatisticSDKMgr& m) { m.Pay({}); }, "Pay"},
        FanOutCase{"EventTrack",
                   [](StatisticSDKMgr& m) {
                       // Uses a number and a text value, so the expected entry covers both kinds
                       // of payload.
                       m.EventTrack("lg_game_star", {{"game_star_duration", 1.5}, {"game_star_phase", std::string("x")}});
                   },
                   "EventTrack(lg_game_star,game_star_duration=1.5;game_star_phase=x;)"},
        FanOutCase{"OtherEvent", [](StatisticSDKMgr& m) { m.OtherEvent("k"); }, "OtherEvent(k)"}),
    [](const ::testing::TestParamInfo<FanOutCase>& row) { return row.param.name; });

TEST_F(StatisticSDKMgrTest, FanOutErrorStopsAtTheFailingAdapterAndReachesTheCaller) {
    Add("A");
    // The fake records the call before it throws, so "B" still appears in the log. "C" doesn't,
    // because the exception ends the fan-out.
    Add("B")->ThrowOn = "EnterGame";
    Add("C");

    EXPECT_THROW(Manager->EnterGame({}), std::runtime_error);

    EXPECT_THAT(Calls.Take(), ElementsAre("A.EnterGame", "B.EnterGame"));
}

struct DistinctIdCase {
    std::string name;
    friend void PrintTo(const DistinctIdCase& row, std::ostream* os) { *os << row.name; }
    // One adapter is registered per id, in this order; an empty string stands for an adapter
    // without an id.
    std::vector<std::string> ids;
    std::string expected;
};

class StatisticDistinctIdTest : public StatisticSDKMgrTest, public ::testing::WithParamInterface<DistinctIdCase> {};

TEST_P(StatisticDistinctIdTest, IsTheLastNonEmptyId) {
    for (std::size_t i = 0; i < GetParam().ids.size(); ++i) {
        Add("S" + std::to_string(i), GetParam().ids[i]);
    }

    EXPECT_EQ(Manager->GetDistinctId(), GetParam().expected);
    // All adapters are asked, even after an id was found. For "first", "", "second" that makes
    // three calls and the result "second": a later id wins, but an empty one never overwrites.
    EXPECT_EQ(Calls.Take().size(), GetParam().ids.size());
}

INSTANTIATE_TEST_SUITE_P(StatisticSDKMgr, StatisticDistinctIdTest,
                         ::testing::Values(DistinctIdCase{"LastNonEmptyWins", {"first", "", "second"}, "second"},
                                           DistinctIdCase{"TrailingEmptyKeepsEarlierId", {"first", ""}, "first"},
                                           DistinctIdCase{"AllEmptyGivesEmpty", {"", "", ""}, ""},
                                           DistinctIdCase{"NoAdaptersGivesEmpty", {}, ""}),
                         [](const ::testing::TestParamInfo<DistinctIdCase>& row) { return row.param.name; });

TEST_F(StatisticSDKMgrTest, HasNoNameOfItsOwn) { EXPECT_EQ(Manager->StatisticSDKName(), std::nullopt); }

// One start-up in two phases: what Initial does at once, and what the publisher's event sets off
// afterwards.
struct StartUpCase {
    std::string name;
    friend void PrintTo(const StartUpCase& row, std::ostream* os) { *os << row.name; }
    std::string channelId;
    bool codeLoaded;
    std::vector<std::string> warnings;     ///< written by Initial
    std::vector<std::string> atInitial;    ///< adapters started by Initial
    std::vector<std::string> atCallback;   ///< what a later "QuillonInitCallback" starts and posts
};

class StatisticStartUpTest : public StatisticSDKMgrTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(StatisticStartUpTest, StartsAdaptersInTheChannelsOrder) {
    SetChannel(GetParam().channelId);
    // Set before Initial, which decides by this flag whether the publisher channel has to wait.
    GameMgr::CodeLoaded = GetParam().codeLoaded;
    AddDefaultAdapters();
    RecordPindle();
    engine::test::LogCapture log;

    Manager->Initial();
    // Take empties the log here, so the comparison after the event sees only what the event
    // caused.
    EXPECT_THAT(Calls.Take(), ElementsAreArray(GetParam().atInitial));
    EXPECT_THAT(log.Lines(engine::LogLevel::Warning), ElementsAreArray(GetParam().warnings));

    // Posted in every row. Where all adapters were started at once it must have no effect,
    // otherwise they would start twice.
    NC().Post("QuillonInitCallback");
    EXPECT_THAT(Calls.Take(), ElementsAreArray(GetParam().atCallback));
}

// Adapters are registered as BuglySDK, QuillonAppSDK, ThinkingSDK. Starting all at once moves
// ThinkingSDK to the front and keeps the other two in order. When waiting, QuillonAppSDK starts
// alone, and the event then starts ThinkingSDK and BuglySDK before the "PindleSDK" post. With code
// loaded, the publisher channel behaves like any other.
INSTANTIATE_TEST_SUITE_P(
    StatisticSDKMgr, StatisticStartUpTest,
    ::testing::Values(
        StartUpCase{"OtherChannelStartsAnalyticsFirstThenTheRest",
                    "android_official",
                    false,
                    {"[StatisticSDK] Start Initial", "[StatisticSDK] Start Initial --- android_official",
                     "[StatisticSDK] Start Initial --- CodeLoaded : False", "[StatisticSDK] Start Initial : ThinkingSDK",
                     "[StatisticSDK] Start Initial : BuglySDK", "[StatisticSDK] Start Initial : QuillonAppSDK"},
                    {"ThinkingSDK.Initial", "BuglySDK.Initial", "QuillonAppSDK.Initial"},
                    {}},
        StartUpCase{"PublisherChannelWaitsForQuillonInitCallback",
                    "android_ts_discount",
                    false,
                    {"[StatisticSDK] Start Initial", "[StatisticSDK] Start Initial --- android_ts_discount",
                     "[StatisticSDK] Start Initial --- CodeLoaded : False",
                     "[StatisticSDK] Start Initial : QuillonAppSDK"},
                    {"QuillonAppSDK.Initial"},
                    {"ThinkingSDK.Initial", "BuglySDK.Initial", kPindlePost}},
        StartUpCase{"PublisherChannelWithCodeLoadedStartsAllAtOnce",
                    "android_ts_discount",
                    true,
                    {"[StatisticSDK] Start Initial", "[StatisticSDK] Start Initial --- android_ts_discount",
                     "[StatisticSDK] Start Initial --- CodeLoaded : True", "[StatisticSDK] Start Initial : ThinkingSDK",
                     "[StatisticSDK] Start Initial : BuglySDK", "[StatisticSDK] Start Initial : QuillonAppSDK"},
                    {"ThinkingSDK.Initial", "BuglySDK.Initial", "QuillonAppSDK.Initial"},
                    {}}),
    [](const ::testing::TestParamInfo<StartUpCase>& row) { return row.param.name; });

TEST_F(StatisticSDKMgrTest, QuillonInitCallbackDuringThePublishersInitialStartsTheRestRightThere) {
    SetChannel("android_ts_discount");
    AddDefaultAdapters();
    RecordPindle();
    Quillon->OnInitial = [this] {
        // Posts from inside the adapter's own Initial, so the manager must have subscribed before
        // it started the adapter; otherwise this event would be lost.
        NC().Post("QuillonInitCallback");
        Calls.Add("QuillonAppSDK.Initial returns");
    };

    Manager->Initial();
    // The subscription stays after the first event, so a second one starts the other adapters and
    // posts again.
    NC().Post("QuillonInitCallback");

    // The nested start shows up before "QuillonAppSDK.Initial returns": posting runs the listeners
    // immediately, within the call.
    EXPECT_THAT(Calls.Take(), ElementsAre("QuillonAppSDK.Initial", "ThinkingSDK.Initial", "BuglySDK.Initial", kPindlePost,
                                          "QuillonAppSDK.Initial returns", "ThinkingSDK.Initial", "BuglySDK.Initial",
                                          kPindlePost));
}

TEST_F(StatisticSDKMgrTest, RepeatedInitialSubscribesOnce) {
    SetChannel("android_ts_discount");
    AddDefaultAdapters();
    RecordPindle();

    Manager->Initial();
    Manager->Initial();
    // Drops the entries of the two start-ups; only the reaction to the event counts here.
    Calls.Take();
    NC().Post("QuillonInitCallback");

    // One set of entries for one event. A second subscription would have listed each of them
    // twice.
    EXPECT_THAT(Calls.Take(), ElementsAre("ThinkingSDK.Initial", "BuglySDK.Initial", kPindlePost));
}

struct GuardedCase {
    std::string name;
    friend void PrintTo(const GuardedCase& row, std::ostream* os) { *os << row.name; }
    std::string channelId;
    // In waiting order the list also holds the "PindleSDK" post, which must go out although an
    // adapter failed before it.
    std::vector<std::string> calls; ///< after Initial and one "QuillonInitCallback"
};

class StatisticGuardedInitialTest : public StatisticSDKMgrTest, public ::testing::WithParamInterface<GuardedCase> {};

TEST_P(StatisticGuardedInitialTest, FailingAdapterIsLoggedAndTheOthersStillStart) {
    SetChannel(GetParam().channelId);
    AddDefaultAdapters();
    // The analytics adapter is first in its group on both paths, so its failure puts all adapters
    // after it at risk.
    Thinking->ThrowOn = "Initial";
    RecordPindle();
    engine::test::LogCapture log;

    EXPECT_NO_THROW(Manager->Initial());
    NC().Post("QuillonInitCallback");

    EXPECT_THAT(Calls.Take(), ElementsAreArray(GetParam().calls));
    const auto errors = log.Lines(engine::LogLevel::Error);
    // The failure is logged once, and the event on the direct path adds no second attempt.
    ASSERT_EQ(errors.size(), 1U);
    // Ends with the line break that separates the message from the stack trace, whose text varies
    // and is only checked for being there.
    const std::string prefix = "[StatisticSDK] ThinkingSDK Initial failed\n";
    EXPECT_THAT(errors.front(), StartsWith(prefix));
    EXPECT_GT(errors.front().size(), prefix.size()) << "the stack trace follows the message";
}

INSTANTIATE_TEST_SUITE_P(
    StatisticSDKMgr, StatisticGuardedInitialTest,
    ::testing::Values(GuardedCase{"AtStartUp",
                                  "android_official",
                                  {"ThinkingSDK.Initial", "BuglySDK.Initial", "QuillonAppSDK.Initial"}},
                      GuardedCase{"AfterQuillonInitCallback",
                                  "android_ts_discount",
                                  {"QuillonAppSDK.Initial", "ThinkingSDK.Initial", "BuglySDK.Initial", kPindlePost}}),
    [](const ::testing::TestParamInfo<GuardedCase>& row) { return row.param.name; });

TEST_F(StatisticSDKMgrTest, PindleAppKeyIsNeverLogged) {
    SetChannel("android_ts_discount");
    AddDefaultAdapters();
    engine::test::LogCapture log;

    // Start-up and the event are both run, because the key is used in the post that follows the
    // event.
    Manager->Initial();
    NC().Post("QuillonInitCallback");

    // Looks at lines of all levels, not just errors.
    for (const std::string& line : log.Lines()) {
        EXPECT_THAT(line, Not(HasSubstr(kPindleKey)));
    }
}

TEST_F(StatisticSDKMgrTest, PublisherChannelWithoutEventBusStillStartsThePublisher) {
    SetChannel("android_ts_discount");
    AddDefaultAdapters();
    // Removed after the adapters are registered and before Initial, which would otherwise
    // subscribe to it.
    GameMgr::NC = nullptr;
    engine::test::LogCapture log;

    Manager->Initial();

    // With no bus the event can never arrive, so the other two adapters stay unstarted. The
    // manager reports that as an error instead of starting them early or throwing.
    EXPECT_THAT(Calls.Take(), ElementsAre("QuillonAppSDK.Initial"));
    EXPECT_THAT(log.Lines(engine::LogLevel::Error),
                ElementsAre("[StatisticSDK] there is no event bus (GameMgr::NC) to wait for QuillonInitCallback; "
                            "only QuillonAppSDK is initialised"));
}

} // namespace
} // namespace sdktest
