/*
 * Exercises the thin C++ wrappers around Java helper classes against a simulated device built in
 * code. Each test creates a wrapper, calls it, and compares the answers, the kind and text of any
 * JavaException, and the journal of calls the bridge recorded. Unlike the device queries built on
 * top of them, the wrappers let failures through to the caller. Platform and installed device are
 * set before each test, and a test that needs another device installs it over the first.
 */
#include "launcher/java/AndroidHelper.h"
#include "launcher/java/NotchHelper.h"
#include "launcher/java/QQHelper.h"
#include "platform/android/JavaBridge.h"
#include "platform/android/JavaException.h"
#include "tests/support/RuntimeFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using engine::PlatformKind;
using platform::android::JavaBridge;
using platform::android::JavaErrorKind;
using platform::android::JavaException;
using platform::android::SimulatedAnswer;
using platform::android::SimulatedClass;
using platform::android::SimulatedDevice;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// getSafeInsetLeft is deliberately absent, since a test relies on it to get a missing-method
// failure; adding it here would break that test.
SimulatedDevice HelperDevice() {
    SimulatedDevice device;
    SimulatedClass notch;
    notch.staticMethods["hasNotch"].answer = SimulatedAnswer::Value(true);
    notch.staticMethods["getSafeInsetTop"].answer = SimulatedAnswer::Value(80);
    notch.staticMethods["getSafeInsetBottom"].answer = SimulatedAnswer::Value(0);
    notch.staticMethods["getSafeInsetRight"].answer = SimulatedAnswer::Exception("java.lang.RuntimeException", "x");
    device.classes["com.sunmote.util.NotchHelper"] = notch;
    SimulatedClass qq;
    // This is the answer for arguments without an entry of their own; the byArgument entries below
    // take precedence, so "good" gives an empty string and "other" gives this text.
    qq.methods["joinQQGroup"].answer = SimulatedAnswer::Value("未安装手机QQ");
    qq.methods["joinQQGroup"].byArgument["good"] = SimulatedAnswer::Value("");
    // An empty value stands for a Java null, which the wrapper returns as nullopt and not as an
    // empty string.
    qq.methods["joinQQGroup"].byArgument["silent"] = SimulatedAnswer::Value({});
    device.classes["com.sunmote.util.QQHelper"] = qq;
    return device;
}

/// An Android run against the helper device above; nothing is shared between tests.
class JavaHelpers : public engine::test::RuntimeFixture {
protected:
    void SetUp() override {
        ::unsetenv("GAMESHELL_SIMULATED_DEVICE");
        // Clears the bridge first, so no journal entries or open handles of an earlier test are
        // counted in this one.
        JavaBridge::Reset();
        JavaBridge::Install(HelperDevice());
        Engine().App().SetPlatform(PlatformKind::Android);
    }
    void TearDown() override { JavaBridge::Reset(); }

    /// Runs `call`, which must throw; the exception's kind and text.
    template <class F> static std::pair<JavaErrorKind, std::string> Failure(F&& call) {
        try {
            call();
        } catch (const JavaException& error) {
            // Only JavaException is turned into a result; an exception of another type escapes and
            // fails the test.
            return {error.Kind(), error.what()};
        }
        // ADD_FAILURE is used because the fatal assertions of gtest need a void function. The
        // default pair returned next merely lets the caller finish its comparison.
        ADD_FAILURE() << "the call did not throw";
        return {};
    }
};

TEST_F(JavaHelpers, NotchHelperKeepsOneClassHandleForAllQueries) {
    {
        // The inner block ends the wrapper's life before the journal is read, so that the release
        // is already recorded as the last entry.
        const com::sunmote::util::NotchHelper helper;
        EXPECT_TRUE(helper.hasNotch());
        EXPECT_EQ(helper.getSafeInsetTop(), 80);
        EXPECT_EQ(helper.getSafeInsetBottom(), 0);
        // Still one handle after three queries: it is opened by the constructor and kept, not
        // reopened for each call.
        EXPECT_EQ(JavaBridge::OpenClassHandles(), 1);
    }
    EXPECT_THAT(JavaBridge::Journal(),
                ElementsAre("class com.sunmote.util.NotchHelper", "com.sunmote.util.NotchHelper.hasNotch()",
                            "com.sunmote.util.NotchHelper.getSafeInsetTop()",
                            "com.sunmote.util.NotchHelper.getSafeInsetBottom()",
                            "release com.sunmote.util.NotchHelper"));
}

// Both failures name class and method, but differ in kind: the left inset has no method on the
// device, while the right one has a method that throws.
TEST_F(JavaHelpers, NotchHelperFailuresNameTheMethod) {
    const com::sunmote::util::NotchHelper helper;
    EXPECT_EQ(Failure([&] { helper.getSafeInsetLeft(); }),
              std::pair(JavaErrorKind::MethodNotFound, std::string("java.lang.NoSuchMethodError: no static method "
                                                                   "com.sunmote.util.NotchHelper.getSafeInsetLeft")));
    EXPECT_EQ(
        Failure([&] { helper.getSafeInsetRight(); }),
        std::pair(JavaErrorKind::Thrown,
                  std::string("java.lang.RuntimeException: x (in com.sunmote.util.NotchHelper.getSafeInsetRight)")));
}

TEST_F(JavaHelpers, NotchHelperWithoutTheClassFailsWhenMade) {
    // Replaces the device with one that has no classes, so the lookup in the constructor is what
    // fails.
    JavaBridge::Install({});
    EXPECT_EQ(Failure([] { com::sunmote::util::NotchHelper helper; }),
              std::pair(JavaErrorKind::ClassNotFound,
                        std::string("java.lang.ClassNotFoundException: com.sunmote.util.NotchHelper")));
    // A constructor that throws never runs its destructor, so a handle left open here would stay
    // open.
    EXPECT_EQ(JavaBridge::OpenClassHandles(), 0);
}

TEST_F(JavaHelpers, QQHelperAnswersTheJoinOfEachKey) {
    const com::sunmote::util::QQHelper helper;
    EXPECT_EQ(helper.joinQQGroup("good"), "");
    EXPECT_EQ(helper.joinQQGroup("other"), "未安装手机QQ");
    EXPECT_EQ(helper.joinQQGroup("silent"), std::nullopt);
    // Instance calls are written with '#' and their quoted argument, static calls with '.', and
    // construction as "new".
    EXPECT_THAT(JavaBridge::Journal(),
                ElementsAre("new com.sunmote.util.QQHelper()", "com.sunmote.util.QQHelper#joinQQGroup(\"good\")",
                            "com.sunmote.util.QQHelper#joinQQGroup(\"other\")",
                            "com.sunmote.util.QQHelper#joinQQGroup(\"silent\")"));
}

TEST_F(JavaHelpers, QQHelperThatCannotBeMadeThrows) {
    // Works on its own copy of the device, so the changed constructor affects this test alone.
    SimulatedDevice device = HelperDevice();
    device.classes["com.sunmote.util.QQHelper"].constructor =
        SimulatedAnswer::Exception("java.lang.IllegalStateException", "no activity");
    JavaBridge::Install(device);
    // The constructor is reported as <init>, the name the JVM gives it.
    EXPECT_EQ(Failure([] { com::sunmote::util::QQHelper helper; }),
              std::pair(JavaErrorKind::Thrown, std::string("java.lang.IllegalStateException: no activity (in "
                                                           "com.sunmote.util.QQHelper.<init>)")));
    JavaBridge::Install({});
    EXPECT_EQ(Failure([] { com::sunmote::util::QQHelper helper; }).first, JavaErrorKind::ClassNotFound);
}

// The helper device is still installed, so only the platform check can cause these failures. The
// first two come from constructors, the last from a static function that needs no object, and the
// empty journal shows that none of them got as far as the bridge.
TEST_F(JavaHelpers, OutsideAndroidTheHelpersThrowWithoutAJavaCall) {
    Engine().App().SetPlatform(PlatformKind::WindowsEditor);
    EXPECT_EQ(Failure([] { com::sunmote::util::NotchHelper helper; }),
              std::pair(JavaErrorKind::Unavailable,
                        std::string("no Java side on WindowsEditor: cannot reach com.sunmote.util.NotchHelper")));
    EXPECT_EQ(Failure([] { com::sunmote::util::QQHelper helper; }).first, JavaErrorKind::Unavailable);
    EXPECT_EQ(Failure([] { com::sunmote::util::AndroidHelper::GetIMEI(); }).first, JavaErrorKind::Unavailable);
    EXPECT_THAT(JavaBridge::Journal(), IsEmpty());
}

} // namespace
