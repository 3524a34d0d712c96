#pragma once

#include "engine/Result.h"
#include "platform/android/JavaValue.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::android {

/// One scripted answer of a helper member: a value, or a Java exception that it throws.
struct SimulatedAnswer {
    /// What the member answers when `throws` is empty (null for void methods).
    JavaValue returns;
    /// The class of the Java exception thrown ("java.lang.SecurityException"); empty: no exception.
    std::string throws;
    std::string message;

    static SimulatedAnswer Value(JavaValue value) { return {std::move(value), {}, {}}; }
    static SimulatedAnswer Exception(std::string javaType, std::string message) {
        return {{}, std::move(javaType), std::move(message)};
    }
};

/// The script of one method: answers picked by the text of the first argument, else the default.
struct SimulatedMethod {
    SimulatedAnswer answer;
    /// Keyed by the first argument: a String's text, any other value in its journal form.
    std::map<std::string, SimulatedAnswer, std::less<>> byArgument;
};

/// A helper class of the application package, as far as the device script describes it.
struct SimulatedClass {
    std::map<std::string, SimulatedMethod, std::less<>> staticMethods;
    std::map<std::string, SimulatedMethod, std::less<>> methods;
    /// The constructor's answer (any returned value is ignored); no value: the class has no public
    /// constructor.
    std::optional<SimulatedAnswer> constructor = SimulatedAnswer{};
};

/// The simulated Android device: the facts the engine reports about it, what the framework answers
/// (current activity, installed packages) and the scripted helper classes of the application package.
/// The JSON form is described in docs/simulated-device.md.
struct SimulatedDevice {
    /// What the engine reports as the unique device identifier and as the device model.
    std::string deviceUniqueIdentifier;
    std::string deviceModel;
    /// Whether the player has a current activity (false: the activity is not available yet).
    bool hasActivity = true;
    /// Package names the package manager knows ("com.taptap").
    std::vector<std::string> installedPackages;
    /// Helper classes by fully qualified name; a class not listed is missing on the device.
    std::map<std::string, SimulatedClass, std::less<>> classes;

    /// Parses the JSON form; the error names `sourceName` and the path of the offending member.
    static engine::Result<SimulatedDevice> FromJson(const std::string& json, const std::string& sourceName);
    /// Reads and parses a device file; the error names the file.
    static engine::Result<SimulatedDevice> Load(const std::filesystem::path& path);
};

} // namespace platform::android
