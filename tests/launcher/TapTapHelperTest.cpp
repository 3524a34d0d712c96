/*
 * Checks `TapTapHelper` against a simulated Android device: its yes or no answer, and the package
 * manager call behind it. `SetUp` builds a device from the test's parameter, installs it in
 * `JavaBridge` and sets the app's platform; the tests then call the helper and read its answer or
 * the bridge's journal. The bridge's state is static, so it is reset both before and after a test.
 */
#include "launcher/TapTapHelper.h"

#include "platform/android/JavaBridge.h"
#include "tests/support/RuntimeFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using engine::PlatformKind;
using platform::android::JavaBridge;
using platform::android::SimulatedDevice;
using ::testing::Contains;

struct TapTapCase {
    std::string name;
    PlatformKind platform;
    bool hasActivity;
    bool installed;
    bool expected;
};

class TapTapHelperTest : public engine::test::RuntimeFixture, public ::testing::WithParamInterface<TapTapCase> {
protected:
    // The environment variable is cleared first, so that the outcome depends on the parameter row
    // and not on the shell the tests run in.
    void SetUp() override {
        ::unsetenv(std::string(JavaBridge::kDeviceFileVariable).c_str());
        JavaBridge::Reset();
        SimulatedDevice device;
        device.hasActivity = GetParam().hasActivity;
        if (GetParam().installed) {
            device.installedPackages.push_back("com.taptap");
        }
        JavaBridge::Install(device);
        Engine().App().SetPlatform(GetParam().platform);
    }
    void TearDown() override { JavaBridge::Reset(); }
};

TEST_P(TapTapHelperTest, AnswersWhetherThePackageManagerKnowsTheStoreApp) {
    EXPECT_EQ(TapTapHelper::TapTapInstalled(), GetParam().expected);
}

// The first row meets all three conditions and expects true; each other row takes away exactly
// one: the package, the activity or the platform.
INSTANTIATE_TEST_SUITE_P(TapTapHelper, TapTapHelperTest,
                         ::testing::Values(TapTapCase{"Installed", PlatformKind::Android, true, true, true},
                                           TapTapCase{"NotInstalled", PlatformKind::Android, true, false, false},
                                           TapTapCase{"NoActivityYet", PlatformKind::Android, false, true, false},
                                           TapTapCase{"OffAndroid", PlatformKind::IPhonePlayer, true, true, false}),
                         [](const auto& row) { return row.param.name; });

// Has rows of its own because the query is expected whether or not the package is installed,
// provided the platform is Android and an activity exists.
class TapTapQuery : public TapTapHelperTest {};

TEST_P(TapTapQuery, AsksForTheTapTapPackageWithFlagsZero) {
    TapTapHelper::TapTapInstalled();

    EXPECT_THAT(JavaBridge::Journal(),
                Contains(std::string(JavaBridge::kPackageManagerClass) + "#getPackageInfo(\"com.taptap\", 0)"));
}

INSTANTIATE_TEST_SUITE_P(TapTapHelper, TapTapQuery,
                         ::testing::Values(TapTapCase{"Installed", PlatformKind::Android, true, true, true},
                                           TapTapCase{"NotInstalled", PlatformKind::Android, true, false, false}),
                         [](const auto& row) { return row.param.name; });

} // namespace
