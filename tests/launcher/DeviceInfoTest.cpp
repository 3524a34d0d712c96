/*
 * Checks what the launcher reports about the device, using replaceable engine sources, a chosen
 * platform and a simulated Java side. A test picks the platform, optionally loads a device
 * description from JSON, queries DeviceInfo, and then reads the bridge's journal to see which Java
 * calls were made. Three outcomes are kept apart for the Android identifiers: a value, null when
 * the platform or the helper has none, and the empty string plus one error line when the helper
 * fails. DeviceInfo and JavaBridge hold static state, so both are reset around each test.
 */
#include "launcher/DeviceInfo.h"

#include "platform/android/JavaBridge.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"
#include "tests/support/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using engine::PlatformKind;
using Game::DeviceInfo;
using platform::android::JavaBridge;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// A runtime on a virtual clock, a fresh device-information class state and a bridge that has not
/// been used, with no device file in the environment.
class DeviceInfoTest : public engine::test::RuntimeFixture {
protected:
    void SetUp() override {
        ::unsetenv("GAMESHELL_SIMULATED_DEVICE");
        // The device id is cached in class state, so without this a test could be answered with
        // the id of an earlier one.
        DeviceInfo::ResetClassState();
        JavaBridge::Reset();
    }
    // Sources set by a test capture its local counter by reference, so they must not be called
    // after the test body has returned.
    void TearDown() override {
        DeviceInfo::ResetClassState();
        JavaBridge::Reset();
    }

    /// Switches the run to Android with the device described by `json`, read from a file.
    void UseAndroidDevice(const std::string& json) {
        Engine().App().SetPlatform(PlatformKind::Android);
        const auto file = _folder.Write("device.json", json);
        const auto status = JavaBridge::Configure(file);
        // A failed ASSERT in a helper returns only from the helper; the calling test carries on
        // and may report further failures.
        ASSERT_TRUE(status) << status.Error();
        // Starts the journal afresh, so a test that compares it sees only the calls of its own
        // queries.
        JavaBridge::ClearJournal();
    }

private:
    // A member and not a local, so the directory outlives the helper call that writes the device
    // file into it.
    engine::test::TempDirectory _folder;
};

// The top-level entries feed DeviceId and DeviceModel, and the nested ones are the answers of the
// helper's static methods. Initial has to be listed although its answer is null: leaving it out
// raises NoSuchMethodError, as the MissingInitial row shows.
constexpr const char* kHelperDevice = R"({
    "deviceUniqueIdentifier": "a1b2c3",
    "deviceModel": "Xiaomi MI 8",
    "classes": {"com.sunmote.util.AndroidHelper": {"static": {
        "Initial": null, "GetIMEI": "861234567890123", "GetOAID": "oaid-1", "GetAndroidID": "9774d56d682e549c"
    }}}
})";

TEST_F(DeviceInfoTest, DeviceIdIsAskedOnceAndKept) {
    int asked = 0;
    // The first function supplies the id and the second the model; the one a test does not need is
    // left empty. The counter makes each answer different, so "device-1" twice can only come from
    // the cache.
    DeviceInfo::SetEngineSource({[&] { return "device-" + std::to_string(++asked); }, {}});
    EXPECT_EQ(DeviceInfo::DeviceId(), "device-1");
    EXPECT_EQ(DeviceInfo::DeviceId(), "device-1");
    EXPECT_EQ(asked, 1);
}

// The cache has to remember that it was filled, not merely hold a non-empty value. If emptiness
// meant "not asked yet", the second call would ask again and return "late".
TEST_F(DeviceInfoTest, EmptyDeviceIdIsKeptToo) {
    int asked = 0;
    DeviceInfo::SetEngineSource({[&] { return ++asked == 1 ? std::string() : std::string("late"); }, {}});
    EXPECT_EQ(DeviceInfo::DeviceId(), "");
    EXPECT_EQ(DeviceInfo::DeviceId(), "");
    EXPECT_EQ(asked, 1);
}

// Unlike the id, the model is not cached, so the second call reaches the source and gets
// "model-2".
TEST_F(DeviceInfoTest, DeviceModelIsReadOnEveryCall) {
    int asked = 0;
    DeviceInfo::SetEngineSource({{}, [&] { return "model-" + std::to_string(++asked); }});
    EXPECT_EQ(DeviceInfo::DeviceModel(), "model-1");
    EXPECT_EQ(DeviceInfo::DeviceModel(), "model-2");
}

TEST_F(DeviceInfoTest, AndroidDeviceFactsComeFromTheSimulatedDevice) {
    UseAndroidDevice(kHelperDevice);
    EXPECT_EQ(DeviceInfo::DeviceId(), "a1b2c3");
    EXPECT_EQ(DeviceInfo::DeviceModel(), "Xiaomi MI 8");
}

TEST_F(DeviceInfoTest, HostDeviceIdIsStableAndDoesNotExposeTheMachineId) {
    Engine().App().SetPlatform(PlatformKind::LinuxEditor);
    const std::string first = DeviceInfo::DeviceId();
    // Drops the cached id so that the next call works it out again; otherwise the comparison would
    // only test the cache.
    DeviceInfo::ResetClassState();
    EXPECT_EQ(DeviceInfo::DeviceId(), first);
    // A host may yield no id at all, which is accepted. Otherwise the id must be exactly 40
    // lowercase hex digits, a form that a raw 32-digit Linux machine-id does not have.
    if (!first.empty()) {
        EXPECT_THAT(first, ::testing::MatchesRegex("[0-9a-f]{40}"));
    }
    EXPECT_THAT(JavaBridge::Journal(), IsEmpty());
}

struct PlatformRow {
    const char* name;
    PlatformKind platform;
    const char* systemType;
    // Null and the empty string are different answers here: the iPhone row expects an empty
    // string, the other rows expect null.
    std::optional<std::string> idfa;
};

// The base fixture already is a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class DeviceInfoPlatforms : public DeviceInfoTest, public ::testing::WithParamInterface<PlatformRow> {};

TEST_P(DeviceInfoPlatforms, SystemTypeAndIdfaFollowThePlatform) {
    Engine().App().SetPlatform(GetParam().platform);
    EXPECT_EQ(DeviceInfo::SystemType(), GetParam().systemType);
    EXPECT_EQ(DeviceInfo::IDFA(), GetParam().idfa);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceInfoPlatforms,
    ::testing::Values(PlatformRow{"Android", PlatformKind::Android, "android", std::nullopt},
                      PlatformRow{"IPhone", PlatformKind::IPhonePlayer, "ios", ""},
                      PlatformRow{"WebGL", PlatformKind::WebGLPlayer, "dev", std::nullopt},
                      PlatformRow{"WindowsPlayer", PlatformKind::WindowsPlayer, "dev", std::nullopt},
                      PlatformRow{"WindowsEditor", PlatformKind::WindowsEditor, "dev", std::nullopt},
                      PlatformRow{"LinuxEditor", PlatformKind::LinuxEditor, "dev", std::nullopt}),
    [](const ::testing::TestParamInfo<PlatformRow>& row) { return std::string(row.param.name); });

// The platform has to be checked before the bridge is touched: an attempt to reach the helper
// class would leave an entry in the journal.
TEST_F(DeviceInfoTest, AndroidIdentifiersAreNullElsewhereWithoutAJavaCall) {
    for (const PlatformKind platform : {PlatformKind::IPhonePlayer, PlatformKind::WindowsEditor}) {
        Engine().App().SetPlatform(platform);
        EXPECT_EQ(DeviceInfo::IMEI(), std::nullopt);
        EXPECT_EQ(DeviceInfo::OAID(), std::nullopt);
        EXPECT_EQ(DeviceInfo::AndroidID(), std::nullopt);
    }
    EXPECT_THAT(JavaBridge::Journal(), IsEmpty());
}

// Each query is self-contained: open the class, call Initial, call the getter, release the handle.
// Three queries therefore give twelve entries, with Initial repeated each time and no handle
// shared between them.
TEST_F(DeviceInfoTest, AndroidQueryPreparesTheHelperAndReleasesItsHandle) {
    UseAndroidDevice(kHelperDevice);
    EXPECT_EQ(DeviceInfo::IMEI(), "861234567890123");
    EXPECT_EQ(DeviceInfo::OAID(), "oaid-1");
    EXPECT_EQ(DeviceInfo::AndroidID(), "9774d56d682e549c");
    EXPECT_THAT(JavaBridge::Journal(),
                ElementsAre("class com.sunmote.util.AndroidHelper", "com.sunmote.util.AndroidHelper.Initial()",
                            "com.sunmote.util.AndroidHelper.GetIMEI()", "release com.sunmote.util.AndroidHelper",
                            "class com.sunmote.util.AndroidHelper", "com.sunmote.util.AndroidHelper.Initial()",
                            "com.sunmote.util.AndroidHelper.GetOAID()", "release com.sunmote.util.AndroidHelper",
                            "class com.sunmote.util.AndroidHelper", "com.sunmote.util.AndroidHelper.Initial()",
                            "com.sunmote.util.AndroidHelper.GetAndroidID()", "release com.sunmote.util.AndroidHelper"));
    EXPECT_EQ(JavaBridge::OpenClassHandles(), 0);
}

// A null from the helper is a regular answer, so it is passed on as null and nothing is logged.
// Only a failure is turned into the empty string.
TEST_F(DeviceInfoTest, NullAnswerOfTheHelperStaysNull) {
    UseAndroidDevice(
        R"({"classes": {"com.sunmote.util.AndroidHelper": {"static": {"Initial": null, "GetOAID": null}}}})");
    const engine::test::LogCapture log;
    EXPECT_EQ(DeviceInfo::OAID(), std::nullopt);
    EXPECT_THAT(log.Lines(), IsEmpty());
}

struct FallbackRow {
    const char* name;
    const char* device;
    // The getters are static, so a plain function pointer lets one test body serve all three.
    std::optional<std::string> (*query)();
    const char* errorLine;
    // Tells how far the query got before it failed, counting the release of the class handle.
    int journalEntries;
};

class DeviceInfoFallbacks : public DeviceInfoTest, public ::testing::WithParamInterface<FallbackRow> {};

// The query must not let the Java exception escape. The handle count at the end shows that the
// class is released on the failing paths too.
TEST_P(DeviceInfoFallbacks, FailingHelperGivesTheEmptyStringAndAnErrorLine) {
    UseAndroidDevice(GetParam().device);
    const engine::test::LogCapture log;
    EXPECT_EQ(GetParam().query(), "");
    EXPECT_THAT(log.Lines(engine::LogLevel::Error), ElementsAre(GetParam().errorLine));
    // Counts lines of every level, so an extra warning or info line beside the expected error
    // would fail here.
    EXPECT_EQ(log.Lines().size(), 1U);
    EXPECT_EQ(JavaBridge::Journal().size(), static_cast<std::size_t>(GetParam().journalEntries));
    EXPECT_EQ(JavaBridge::OpenClassHandles(), 0);
}

// A missing class leaves one entry, the lookup, as there is no handle to release. A failure in
// Initial leaves three: lookup, Initial, release. A failure in the getter leaves four. An answer
// of the wrong type, such as the number 42 for GetIMEI, counts as a getter failure. The trace
// after the line break belongs to the same log line, which is why each row expects a single entry.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceInfoFallbacks,
    ::testing::Values(
        FallbackRow{"MissingClass", "{}", &DeviceInfo::IMEI,
                    "java.lang.ClassNotFoundException: com.sunmote.util.AndroidHelper\n"
                    "\tat java.lang.Class.forName(Native Method)",
                    1},
        FallbackRow{"MissingInitial",
                    R"({"classes": {"com.sunmote.util.AndroidHelper": {"static": {"GetIMEI": "1"}}}})",
                    &DeviceInfo::IMEI,
                    "java.lang.NoSuchMethodError: no static method com.sunmote.util.AndroidHelper.Initial\n"
                    "\tat com.sunmote.util.AndroidHelper.Initial(Native Method)",
                    3},
        FallbackRow{"MissingGetter",
                    R"({"classes": {"com.sunmote.util.AndroidHelper": {"static": {"Initial": null}}}})",
                    &DeviceInfo::OAID,
                    "java.lang.NoSuchMethodError: no static method com.sunmote.util.AndroidHelper.GetOAID\n"
                    "\tat com.sunmote.util.AndroidHelper.GetOAID(Native Method)",
                    4},
        FallbackRow{"InitialThrows",
                    R"({"classes": {"com.sunmote.util.AndroidHelper": {"static": {
                        "Initial": {"throws": "java.lang.IllegalStateException", "message": "no context"},
                        "GetAndroidID": "x"}}}})",
                    &DeviceInfo::AndroidID,
                    "java.lang.IllegalStateException: no context (in com.sunmote.util.AndroidHelper.Initial)\n"
                    "\tat com.sunmote.util.AndroidHelper.Initial(Native Method)",
                    3},
        FallbackRow{"GetterThrows",
                    R"({"classes": {"com.sunmote.util.AndroidHelper": {"static": {"Initial": null,
                        "GetAndroidID": {"throws": "java.lang.SecurityException", "message": "READ_PHONE_STATE"}}}}})",
                    &DeviceInfo::AndroidID,
                    "java.lang.SecurityException: READ_PHONE_STATE (in com.sunmote.util.AndroidHelper.GetAndroidID)\n"
                    "\tat com.sunmote.util.AndroidHelper.GetAndroidID(Native Method)",
                    4},
        FallbackRow{
            "GetterAnswersNoString",
            R"({"classes": {"com.sunmote.util.AndroidHelper": {"static": {"Initial": null, "GetIMEI": 42}}}})",
            &DeviceInfo::IMEI,
            "java.lang.ClassCastException: com.sunmote.util.AndroidHelper.GetIMEI answered int, read as String\n"
            "\tat com.sunmote.util.AndroidHelper.GetIMEI(Native Method)",
            4}),
    [](const ::testing::TestParamInfo<FallbackRow>& row) { return std::string(row.param.name); });

} // namespace
