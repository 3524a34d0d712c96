/*
 * Drives the simulated Java side of the bridge through class handles, objects and the UI thread,
 * and pins down answers, error texts, journal entries and toasts exactly. The fixture resets the
 * bridge and installs one scripted device before each test, so a test that needs another device
 * installs it, configures it from JSON, or resets and lets the next use read the environment.
 * Failing calls are rows of a table run by one parameterized test. Work queued for the UI thread
 * runs on another thread, so tests flush that thread before they look at the results.
 */
#include "platform/android/JavaBridge.h"

#include "platform/android/JavaClass.h"
#include "platform/android/JavaException.h"
#include "platform/android/JavaObject.h"
#include "platform/android/JavaValue.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bridge = platform::android::JavaBridge;
using platform::android::JavaClass;
using platform::android::JavaErrorKind;
using platform::android::JavaException;
using platform::android::JavaObject;
using platform::android::JavaValue;
using platform::android::ShownToast;
using platform::android::SimulatedAnswer;
using platform::android::SimulatedClass;
using platform::android::SimulatedDevice;
using ::testing::ElementsAre;

constexpr const char* kAndroidHelper = "com.sunmote.util.AndroidHelper";
constexpr const char* kNotchHelper = "com.sunmote.util.NotchHelper";
constexpr const char* kQQHelper = "com.sunmote.util.QQHelper";

// Many tests rely on the exact values here, such as the one installed package and the scripted
// exception texts. A fresh device is returned each time, so a test can change its copy and install
// that instead.
SimulatedDevice HelperDevice() {
    SimulatedDevice device;
    device.deviceUniqueIdentifier = "dev-1";
    device.installedPackages = {"com.taptap"};
    SimulatedClass android;
    // An empty value stands for Java null, which is what a test later reads back through IsNull.
    android.staticMethods["Initial"].answer = SimulatedAnswer::Value({});
    android.staticMethods["GetIMEI"].answer = SimulatedAnswer::Value("861234567890123");
    android.staticMethods["GetOAID"].answer = SimulatedAnswer::Exception("java.lang.SecurityException", "denied");
    device.classes[kAndroidHelper] = android;
    SimulatedClass notch;
    // The answer is a string on purpose: reading it with AsBool gives the WrongType row its
    // failure, and the test that loads a device file can tell its boolean from this one.
    notch.staticMethods["hasNotch"].answer = SimulatedAnswer::Value("yes");
    device.classes[kNotchHelper] = notch;
    SimulatedClass qq;
    qq.methods["joinQQGroup"].answer = SimulatedAnswer::Value("QQ is not installed");
    // An entry in byArgument wins when the first argument matches its key. So "good-key" gets the
    // empty string, while "other-key" falls back to the general answer "QQ is not installed".
    qq.methods["joinQQGroup"].byArgument["good-key"] = SimulatedAnswer::Value("");
    device.classes[kQQHelper] = qq;
    SimulatedClass noConstructor;
    // The constructor is an optional that is present by default, which is why QQHelper can be
    // created without scripting one. Emptying it makes New fail with MethodNotFound, unlike the
    // next class, whose constructor exists but throws.
    noConstructor.constructor.reset();
    device.classes["a.NoConstructor"] = noConstructor;
    SimulatedClass throwingConstructor;
    throwingConstructor.constructor = SimulatedAnswer::Exception("java.lang.IllegalStateException", "not ready");
    device.classes["a.ThrowingConstructor"] = throwingConstructor;
    return device;
}

/// Each test starts from a bridge that has never been used, with no device file in the environment.
class JavaBridge : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* value = std::getenv(kVariable)) {
            // The text is copied into a string because the pointer from getenv may not outlive the
            // unsetenv that follows.
            _savedVariable = value;
        }
        ::unsetenv(kVariable);
        // Reset comes before Install because it returns the bridge to its unused state and would
        // drop a device installed earlier. With a device installed, the first use in a test no
        // longer consults the environment.
        Bridge::Reset();
        Bridge::Install(HelperDevice());
    }
    void TearDown() override {
        Bridge::Reset();
        // Tests set the variable themselves, so it has to be removed when it was absent before,
        // not merely left alone. Otherwise a later test in the same process would inherit a path
        // into a deleted temporary folder.
        if (_savedVariable) {
            ::setenv(kVariable, _savedVariable->c_str(), 1);
        } else {
            ::unsetenv(kVariable);
        }
    }

    static constexpr const char* kVariable = "GAMESHELL_SIMULATED_DEVICE";

private:
    // Empty means the variable was not set at all, which differs from being set to an empty text.
    std::optional<std::string> _savedVariable;
};

// One row of the failure table. The call is stored as a function because the table is built at
// registration, before SetUp has installed a device; it must run only inside the test body. The
// message is compared in full, so a change of wording in the bridge has to be repeated here.
struct FailingCall {
    const char* name;
    std::function<void()> call;
    JavaErrorKind kind;
    const char* message;
};

// WithParamInterface adds only the parameter, since the fixture already derives from
// testing::Test. TestWithParam would bring in a second Test base.
class JavaBridgeFailures : public JavaBridge, public ::testing::WithParamInterface<FailingCall> {};

TEST_P(JavaBridgeFailures, ThrowJavaExceptionNamingClassAndMember) {
    try {
        GetParam().call();
        // FAIL records the failure and returns from the test, so a call that wrongly succeeds does
        // not reach the checks in the handler.
        FAIL() << "the call did not throw";
    } catch (const JavaException& error) {
        EXPECT_EQ(error.Kind(), GetParam().kind);
        EXPECT_STREQ(error.what(), GetParam().message);
        EXPECT_FALSE(error.StackTrace().empty());
    }
    // By now stack unwinding has destroyed the handles the call opened, so a count above zero
    // would mean that a failure path leaked one.
    EXPECT_EQ(Bridge::OpenClassHandles(), 0);
}

// MethodNotFound covers missing methods, static fields and constructors alike, and also a known
// framework method given arguments of the wrong type; the message tells them apart. Scripted
// exceptions read as type, message, then the member in parentheses, for example
// "java.lang.SecurityException: denied (in com.sunmote.util.AndroidHelper.GetOAID)". The last
// argument turns each row's name into the test name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, JavaBridgeFailures,
    ::testing::Values(
        FailingCall{"MissingClass", [] { JavaClass cls("com.sunmote.util.Absent"); }, JavaErrorKind::ClassNotFound,
                    "java.lang.ClassNotFoundException: com.sunmote.util.Absent"},
        FailingCall{"MissingClassOnNew", [] { JavaObject::New("com.sunmote.util.Absent"); },
                    JavaErrorKind::ClassNotFound, "java.lang.ClassNotFoundException: com.sunmote.util.Absent"},
        FailingCall{"MissingStaticMethod", [] { JavaClass(kAndroidHelper).CallStatic("GetMAC"); },
                    JavaErrorKind::MethodNotFound,
                    "java.lang.NoSuchMethodError: no static method com.sunmote.util.AndroidHelper.GetMAC"},
        FailingCall{"InstanceMethodCalledStatically", [] { JavaClass(kQQHelper).CallStatic("joinQQGroup", {"k"}); },
                    JavaErrorKind::MethodNotFound,
                    "java.lang.NoSuchMethodError: no static method com.sunmote.util.QQHelper.joinQQGroup"},
        FailingCall{"MissingInstanceMethod", [] { JavaObject::New(kQQHelper).Call("leaveQQGroup"); },
                    JavaErrorKind::MethodNotFound,
                    "java.lang.NoSuchMethodError: no method com.sunmote.util.QQHelper.leaveQQGroup"},
        FailingCall{"StaticFieldOfHelper", [] { JavaClass(kAndroidHelper).GetStatic("INSTANCE"); },
                    JavaErrorKind::MethodNotFound,
                    "java.lang.NoSuchMethodError: no static field com.sunmote.util.AndroidHelper.INSTANCE"},
        FailingCall{"NoConstructor", [] { JavaObject::New("a.NoConstructor"); }, JavaErrorKind::MethodNotFound,
                    "java.lang.NoSuchMethodError: no constructor a.NoConstructor.<init>"},
        FailingCall{"ConstructorThrows", [] { JavaObject::New("a.ThrowingConstructor"); }, JavaErrorKind::Thrown,
                    "java.lang.IllegalStateException: not ready (in a.ThrowingConstructor.<init>)"},
        FailingCall{"MethodThrows", [] { JavaClass(kAndroidHelper).CallStatic("GetOAID"); }, JavaErrorKind::Thrown,
                    "java.lang.SecurityException: denied (in com.sunmote.util.AndroidHelper.GetOAID)"},
        FailingCall{"AnswerOfWrongType", [] { JavaClass(kNotchHelper).CallStatic("hasNotch").AsBool(); },
                    JavaErrorKind::WrongType,
                    "java.lang.ClassCastException: com.sunmote.util.NotchHelper.hasNotch answered String, read as "
                    "boolean"},
        FailingCall{"ReleasedHandle",
                    [] {
                        JavaClass cls(kAndroidHelper);
                        // Initial is scripted and would answer on an open handle, so the failure
                        // can only come from the release.
                        cls.Dispose();
                        cls.CallStatic("Initial");
                    },
                    JavaErrorKind::Released,
                    "java.lang.IllegalStateException: the handle of com.sunmote.util.AndroidHelper was released "
                    "before calling Initial"},
        FailingCall{"FrameworkMethodWithWrongArguments",
                    [] { Bridge::CurrentActivity()->Call("runOnUiThread", {"not a runnable"}); },
                    JavaErrorKind::MethodNotFound,
                    "java.lang.NoSuchMethodError: no method "
                    "com.unity3d.player.UnityPlayerActivity.runOnUiThread(Runnable) for (\"not a runnable\")"}),
    [](const ::testing::TestParamInfo<FailingCall>& row) { return std::string(row.param.name); });

TEST_F(JavaBridge, ScriptedMethodsAnswerTheirValues) {
    const JavaClass cls(kAndroidHelper);
    EXPECT_TRUE(cls.CallStatic("Initial").IsNull());
    EXPECT_EQ(cls.CallStatic("GetIMEI").AsString(), "861234567890123");
}

TEST_F(JavaBridge, FirstArgumentPicksTheScriptedAnswer) {
    const JavaObject helper = JavaObject::New(kQQHelper);
    EXPECT_EQ(helper.ClassName(), kQQHelper);
    EXPECT_EQ(helper.Call("joinQQGroup", {"good-key"}).AsString(), "");
    EXPECT_EQ(helper.Call("joinQQGroup", {"other-key"}).AsString(), "QQ is not installed");
}

// Journal entries use a dot before static methods and # before instance methods, with strings
// quoted and numbers bare. The inner scope ends before the QQHelper object is made, which puts the
// release entry ahead of "new". A failed class lookup is still recorded but has no release to
// match, and objects made with New do not count as open class handles.
TEST_F(JavaBridge, JournalListsEveryCallAndTheRelease) {
    {
        JavaClass cls(kAndroidHelper);
        cls.CallStatic("Initial");
        cls.CallStatic("GetIMEI");
        EXPECT_EQ(Bridge::OpenClassHandles(), 1);
    }
    const JavaObject helper = JavaObject::New(kQQHelper);
    helper.Call("joinQQGroup", {"good-key", 3});
    EXPECT_THROW(JavaClass("x.Missing"), JavaException);

    EXPECT_THAT(Bridge::Journal(),
                ElementsAre("class com.sunmote.util.AndroidHelper", "com.sunmote.util.AndroidHelper.Initial()",
                            "com.sunmote.util.AndroidHelper.GetIMEI()", "release com.sunmote.util.AndroidHelper",
                            "new com.sunmote.util.QQHelper()", "com.sunmote.util.QQHelper#joinQQGroup(\"good-key\", 3)",
                            "class x.Missing"));
    EXPECT_EQ(Bridge::OpenClassHandles(), 0);
}

// Moving hands over the single open handle instead of opening another, so the journal holds one
// lookup. Both objects are still in scope at the checks, so the one release comes from the first
// Dispose and not from a destructor.
TEST_F(JavaBridge, DisposeIsIdempotentAndMovedFromHandlesDoNotReleaseTwice) {
    JavaClass first(kAndroidHelper);
    JavaClass second = std::move(first);
    second.Dispose();
    second.Dispose();
    EXPECT_EQ(Bridge::OpenClassHandles(), 0);
    EXPECT_THAT(Bridge::Journal(),
                ElementsAre("class com.sunmote.util.AndroidHelper", "release com.sunmote.util.AndroidHelper"));
}

TEST_F(JavaBridge, CurrentActivityIsOneObjectWhileTheDeviceHasOne) {
    const auto first = Bridge::CurrentActivity();
    const auto second = Bridge::CurrentActivity();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    // Identity is compared, not just the class name: two separate objects of the activity class
    // would fail here.
    EXPECT_TRUE(first->SameObject(*second));
    EXPECT_EQ(first->ClassName(), Bridge::kActivityClass);
    EXPECT_EQ(Bridge::OpenClassHandles(), 0);
}

TEST_F(JavaBridge, NoCurrentActivityWhenTheDeviceHasNone) {
    SimulatedDevice device = HelperDevice();
    device.hasActivity = false;
    // Installing again replaces the fixture's device, whose activity is present by default.
    Bridge::Install(device);
    EXPECT_FALSE(Bridge::CurrentActivity().has_value());
}

TEST_F(JavaBridge, PackageManagerKnowsInstalledPackagesOnly) {
    const JavaObject packages = *Bridge::CurrentActivity()->Call("getPackageManager").AsObject();
    const auto info = packages.Call("getPackageInfo", {"com.taptap", 0}).AsObject();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->ClassName(), Bridge::kPackageInfoClass);
    try {
        packages.Call("getPackageInfo", {"com.tencent.mobileqq", 0});
        FAIL() << "a package that is not installed was found";
    } catch (const JavaException& error) {
        EXPECT_EQ(error.Kind(), JavaErrorKind::Thrown);
        // JavaType holds the bare exception class, while what() adds the message and the place.
        // The inner class is written with $, as Java names it at run time.
        EXPECT_EQ(error.JavaType(), "android.content.pm.PackageManager$NameNotFoundException");
        EXPECT_STREQ(error.what(), "android.content.pm.PackageManager$NameNotFoundException: com.tencent.mobileqq (in "
                                   "android.app.ApplicationPackageManager.getPackageInfo)");
    }
}

TEST_F(JavaBridge, ToastCannotBeMadeOutsideTheUiThread) {
    const JavaObject activity = *Bridge::CurrentActivity();
    try {
        // The test body does not run on the bridge's UI thread, so makeText itself throws and
        // nothing is left to show.
        JavaClass(Bridge::kToastClass).CallStatic("makeText", {activity, "hi", 0});
        FAIL() << "a toast was made on the main thread";
    } catch (const JavaException& error) {
        EXPECT_STREQ(error.what(), "java.lang.RuntimeException: Can't toast on a thread that has not called "
                                   "Looper.prepare() (in android.widget.Toast.makeText)");
    }
    EXPECT_TRUE(Bridge::ShownToasts().empty());
}

/// What the toast path does: queue a task on the activity's UI thread that makes and shows the toast.
void QueueToast(const JavaObject& activity, const std::string& text) {
    // The activity and text are captured by value because the task may run after this function has
    // returned. The class handle is opened inside the task and released when the task ends. A
    // failure in there is logged by the bridge and does not reach the caller.
    activity.Call("runOnUiThread", {[activity, text] {
                      const JavaClass toastClass(Bridge::kToastClass);
                      const auto toast = toastClass.CallStatic("makeText", {activity, text, 0}).AsObject();
                      toast->Call("show");
                  }});
}

TEST_F(JavaBridge, ToastsQueuedFromTheMainThreadAreShownOnTheUiThreadInOrder) {
    std::mutex mutex;
    std::vector<std::thread::id> shownOn;
    // The listener runs on the UI thread and refers to locals of this test, so the toasts must be
    // flushed before the body ends.
    Bridge::SetToastListener([&](const ShownToast&) {
        const std::lock_guard lock(mutex);
        shownOn.push_back(std::this_thread::get_id());
    });
    const JavaObject activity = *Bridge::CurrentActivity();

    QueueToast(activity, "first");
    QueueToast(activity, "second");
    QueueToast(activity, "第三");
    // Waits for the queued tasks; without it the list of toasts could be read too early.
    Bridge::FlushUiThread();

    const auto toasts = Bridge::ShownToasts();
    ASSERT_EQ(toasts.size(), 3U);
    EXPECT_EQ(toasts[0].text, "first");
    EXPECT_EQ(toasts[1].text, "second");
    EXPECT_EQ(toasts[2].text, "第三");
    EXPECT_EQ(toasts[2].duration, 0);
    const std::lock_guard lock(mutex);
    ASSERT_EQ(shownOn.size(), 3U);
    // Comparing with the first id as well as with this thread shows that one single other thread
    // displayed all three.
    for (const auto& id : shownOn) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, shownOn.front());
    }
    EXPECT_FALSE(Bridge::IsUiThread());
}

TEST_F(JavaBridge, RunOnUiThreadFromTheUiThreadRunsAtOnce) {
    std::vector<std::string> order;
    const JavaObject activity = *Bridge::CurrentActivity();
    activity.Call("runOnUiThread", {[&order, activity] {
                      order.emplace_back("outer begins");
                      // Were the nested task queued instead, the order would be "outer begins",
                      // "outer ends", "inner". Running it in place also means the outer task can
                      // rely on its effects straight away.
                      activity.Call("runOnUiThread", {[&order] { order.emplace_back("inner"); }});
                      order.emplace_back("outer ends");
                  }});
    Bridge::FlushUiThread();
    EXPECT_THAT(order, ElementsAre("outer begins", "inner", "outer ends"));
}

TEST_F(JavaBridge, FailingUiTaskIsLoggedAndLaterTasksStillRun) {
    const engine::test::LogCapture log;
    const JavaObject activity = *Bridge::CurrentActivity();
    // The exception is thrown on the UI thread, not out of Call, and that thread must survive it
    // to show the next toast.
    activity.Call("runOnUiThread", {[] { throw std::runtime_error("boom"); }});
    QueueToast(activity, "after");
    Bridge::FlushUiThread();
    EXPECT_TRUE(log.Contains("[Android] a task on the UI thread failed: boom"));
    ASSERT_EQ(Bridge::ShownToasts().size(), 1U);
    EXPECT_EQ(Bridge::ShownToasts()[0].text, "after");
}

TEST_F(JavaBridge, ConfigureReadsTheGivenFileBeforeTheEnvironmentsOne) {
    const engine::test::TempDirectory folder;
    const auto given = folder.Write("given.json", R"({"deviceModel": "given"})");
    const auto fromEnvironment = folder.Write("env.json", R"({"deviceModel": "environment"})");
    ::setenv(kVariable, fromEnvironment.c_str(), 1);

    ASSERT_TRUE(Bridge::Configure(given));
    EXPECT_EQ(Bridge::Device().deviceModel, "given");
    // Without an argument, Configure falls back to the file named by the variable and replaces the
    // device given before.
    ASSERT_TRUE(Bridge::Configure());
    EXPECT_EQ(Bridge::Device().deviceModel, "environment");
}

TEST_F(JavaBridge, FailedConfigureKeepsTheDeviceInForce) {
    const engine::test::TempDirectory folder;
    const auto broken = folder.Write("broken.json", R"({"deviceModel": 3})");
    const auto status = Bridge::Configure(broken);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.Error(), broken.string() + ": deviceModel: expected a string");
    // "dev-1" comes from the fixture's device, so the rejected file has changed nothing.
    EXPECT_EQ(Bridge::Device().deviceUniqueIdentifier, "dev-1");
}

TEST_F(JavaBridge, FirstUseReadsTheEnvironmentsDeviceFile) {
    const engine::test::TempDirectory folder;
    const auto file =
        folder.Write("env.json", R"({"classes": {"com.sunmote.util.NotchHelper": {"static": {"hasNotch": true}}}})");
    ::setenv(kVariable, file.c_str(), 1);
    // Undoes the Install from SetUp; only an unused bridge reads the variable at its next use.
    Bridge::Reset();
    EXPECT_TRUE(JavaClass(kNotchHelper).CallStatic("hasNotch").AsBool());
}

TEST_F(JavaBridge, FirstUseWithABrokenEnvironmentFileLogsAndUsesABareDevice) {
    const engine::test::TempDirectory folder;
    const auto file = folder.Write("env.json", "{");
    ::setenv(kVariable, file.c_str(), 1);
    Bridge::Reset();
    const engine::test::LogCapture log;
    // Braces are needed here: with parentheses the statement would declare a variable named
    // kAndroidHelper instead of creating a handle. This first use triggers the failed read, so the
    // log capture has to exist already, and the bare device then has no such class.
    EXPECT_THROW(JavaClass{kAndroidHelper}, JavaException);
    EXPECT_THAT(
        log.Lines(engine::LogLevel::Error),
        ElementsAre("[Android] " + file.string() + ": malformed JSON; the run goes on with a bare simulated device"));
    EXPECT_TRUE(Bridge::CurrentActivity().has_value());
}

} // namespace
