/*
 * Checks how a JSON description of a phone becomes a SimulatedDevice, and which error text comes
 * back when it cannot. FromJson takes the text and a name that serves as the prefix of its errors,
 * while Load reads the text from a path and reports under that path. Both return a result that
 * holds either a device or an error, so each test checks it before reading fields. The accepted
 * shapes come first, then a table of rejected documents, then reading from disk.
 */
#include "platform/android/SimulatedDevice.h"

#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::android::SimulatedDevice;

// An answer has a short form and a long one. A plain value such as 80 or null is returned as it
// is, while an object can name an exception with "throws", or pair "returns" with answers chosen
// by argument. "constructor": true merely states the default.
TEST(SimulatedDevice, ReadsDeviceFactsPackagesAndScriptedClasses) {
    const auto device = SimulatedDevice::FromJson(R"({
        "deviceUniqueIdentifier": "dev-1",
        "deviceModel": "Xiaomi MI 8",
        "activity": false,
        "installedPackages": ["com.taptap"],
        "classes": {
            "com.sunmote.util.AndroidHelper": {
                "static": {
                    "Initial": null,
                    "GetIMEI": "861234567890123",
                    "GetOAID": {"throws": "java.lang.SecurityException", "message": "denied"}
                }
            },
            "com.sunmote.util.NotchHelper": {"static": {"hasNotch": true, "getSafeInsetTop": 80}},
            "com.sunmote.util.QQHelper": {
                "constructor": true,
                "methods": {"joinQQGroup": {"returns": "QQ missing", "byArgument": {"good": ""}}}
            }
        }
    })",
                                                  "device.json");
    // The streamed error is evaluated only when the assertion fails, so Error() is not called on a
    // successful result.
    ASSERT_TRUE(device) << device.Error();
    EXPECT_EQ(device->deviceUniqueIdentifier, "dev-1");
    EXPECT_EQ(device->deviceModel, "Xiaomi MI 8");
    EXPECT_FALSE(device->hasActivity);
    EXPECT_EQ(device->installedPackages, std::vector<std::string>{"com.taptap"});

    const auto& helper = device->classes.at("com.sunmote.util.AndroidHelper");
    EXPECT_TRUE(helper.staticMethods.at("Initial").answer.returns.IsNull());
    EXPECT_EQ(helper.staticMethods.at("GetIMEI").answer.returns.AsString(), "861234567890123");
    EXPECT_EQ(helper.staticMethods.at("GetOAID").answer.throws, "java.lang.SecurityException");
    EXPECT_EQ(helper.staticMethods.at("GetOAID").answer.message, "denied");

    const auto& notch = device->classes.at("com.sunmote.util.NotchHelper");
    EXPECT_TRUE(notch.staticMethods.at("hasNotch").answer.returns.AsBool());
    EXPECT_EQ(notch.staticMethods.at("getSafeInsetTop").answer.returns.AsInt(), 80);

    const auto& join = device->classes.at("com.sunmote.util.QQHelper").methods.at("joinQQGroup");
    EXPECT_EQ(join.answer.returns.AsString(), "QQ missing");
    // An empty string is a real answer and must not fall back to "QQ missing".
    EXPECT_EQ(join.byArgument.at("good").returns.AsString(), "");
}

// Every member is optional. The activity defaults to present, so a file must say false to take it
// away.
TEST(SimulatedDevice, EmptyDocumentIsABareDeviceWithAnActivity) {
    const auto device = SimulatedDevice::FromJson("{}", "bare.json");
    ASSERT_TRUE(device) << device.Error();
    EXPECT_TRUE(device->hasActivity);
    EXPECT_TRUE(device->classes.empty());
    EXPECT_TRUE(device->installedPackages.empty());
}

// The optional separates two cases that both make creation fail: empty means there is no
// constructor, while a value with "throws" set means it exists and raises that exception.
TEST(SimulatedDevice, ConstructorDefaultsToPresentAndCanBeRemovedOrMadeToThrow) {
    const auto device = SimulatedDevice::FromJson(R"({"classes": {
        "a.Default": {},
        "a.NoConstructor": {"constructor": false},
        "a.Throwing": {"constructor": {"throws": "java.lang.IllegalStateException", "message": "no QQ"}}
    }})",
                                                  "device.json");
    ASSERT_TRUE(device) << device.Error();
    EXPECT_TRUE(device->classes.at("a.Default").constructor.has_value());
    EXPECT_FALSE(device->classes.at("a.NoConstructor").constructor.has_value());
    ASSERT_TRUE(device->classes.at("a.Throwing").constructor.has_value());
    EXPECT_EQ(device->classes.at("a.Throwing").constructor->throws, "java.lang.IllegalStateException");
}

// Java's int ends at 2147483647, so 5000000000 has to be kept as a long to avoid losing its upper
// bits, while 7 stays an int.
TEST(SimulatedDevice, IntegersBeyondJavaIntBecomeLongs) {
    const auto device =
        SimulatedDevice::FromJson(R"({"classes": {"a.B": {"static": {"small": 7, "big": 5000000000}}}})", "d.json");
    ASSERT_TRUE(device) << device.Error();
    EXPECT_EQ(device->classes.at("a.B").staticMethods.at("small").answer.returns.TypeName(), "int");
    EXPECT_EQ(device->classes.at("a.B").staticMethods.at("big").answer.returns.AsLong(), 5000000000);
}

// The error is the whole expected text, including the file name that the test passes in, so each
// row must start with "phone.json: ".
struct BadDocument {
    const char* name;
    const char* json;
    const char* error;
};

class SimulatedDeviceErrors : public ::testing::TestWithParam<BadDocument> {};

TEST_P(SimulatedDeviceErrors, NameTheFileAndTheMember) {
    const auto device = SimulatedDevice::FromJson(GetParam().json, "phone.json");
    ASSERT_FALSE(device);
    EXPECT_EQ(device.Error(), GetParam().error);
}

// Errors give the path from the root to the faulty value, with dots between members and a
// zero-based index for lists: the 3 after "com.taptap" is installedPackages[1]. The root itself is
// written "(document)". An unknown member is reported at the object that contains it, so "statics"
// is blamed on classes.a.B, whereas a value of the wrong type is reported at its own path.
INSTANTIATE_TEST_SUITE_P(
    Rows, SimulatedDeviceErrors,
    ::testing::Values(
        BadDocument{"Malformed", "{", "phone.json: malformed JSON"},
        BadDocument{"NotAnObject", "[]", "phone.json: (document): expected a JSON object"},
        BadDocument{"UnknownTopLevelKey", R"({"activty": true})", "phone.json: (document): unknown member \"activty\""},
        BadDocument{"ActivityNotBoolean", R"({"activity": "yes"})", "phone.json: activity: expected a boolean"},
        BadDocument{"PackageNotText", R"({"installedPackages": ["com.taptap", 3]})",
                    "phone.json: installedPackages[1]: expected a string"},
        BadDocument{"AnswerIsAList", R"({"classes": {"a.B": {"static": {"m": [1]}}}})",
                    "phone.json: classes.a.B.static.m: an answer must be null, a boolean, a number or a string"},
        BadDocument{"ThrowsNotText", R"({"classes": {"a.B": {"static": {"m": {"throws": 1}}}}})",
                    "phone.json: classes.a.B.static.m.throws: expected a string"},
        BadDocument{"ReturnsAndThrows", R"({"classes": {"a.B": {"methods": {"m": {"returns": 1, "throws": "x.Y"}}}}})",
                    "phone.json: classes.a.B.methods.m: \"returns\" and \"throws\" exclude each other"},
        BadDocument{"MessageWithoutThrows", R"({"classes": {"a.B": {"static": {"m": {"message": "x"}}}}})",
                    "phone.json: classes.a.B.static.m.message: only goes with \"throws\""},
        BadDocument{"UnknownClassMember", R"({"classes": {"a.B": {"statics": {}}}})",
                    "phone.json: classes.a.B: unknown member \"statics\""},
        BadDocument{"ConstructorNotUnderstood", R"({"classes": {"a.B": {"constructor": 1}}})",
                    "phone.json: classes.a.B.constructor: expected true, false or {\"throws\": ...}"}),
    [](const ::testing::TestParamInfo<BadDocument>& row) { return std::string(row.param.name); });

TEST(SimulatedDevice, LoadNamesAMissingFile) {
    const engine::test::TempDirectory folder;
    // The path is only composed, never written, so opening it fails inside a folder that does
    // exist.
    const auto path = folder.Path() / "absent.json";
    const auto device = SimulatedDevice::Load(path);
    ASSERT_FALSE(device);
    EXPECT_EQ(device.Error(), path.string() + ": cannot open the simulated device file");
}

TEST(SimulatedDevice, LoadReadsAFile) {
    const engine::test::TempDirectory folder;
    // Write returns the full path of the new file, and the folder object must stay alive until
    // Load has read it.
    const auto path = folder.Write("phone.json", R"({"deviceModel": "Pixel 7"})");
    const auto device = SimulatedDevice::Load(path);
    ASSERT_TRUE(device) << device.Error();
    EXPECT_EQ(device->deviceModel, "Pixel 7");
}

} // namespace
