/*
 * Reads the description of a simulated device from JSON into plain structs. Load reads the file
 * and hands its text to FromJson, which parses it and starts a descent from the device through
 * classes and methods to single answers. Each reader gets the path of the member it reads, and the
 * first problem throws a ParseError carrying that path. FromJson turns it into a failed Result
 * with the source name in front, so a ParseError does not reach the caller and no half-read device
 * is returned.
 */
#include "platform/android/SimulatedDevice.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace platform::android {

namespace {

using Json = nlohmann::json;

/// Carries the path of the offending member out of the recursive readers.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn, this can end a branch of a function that returns a value, as in the default case
// of ReadValue.
[[noreturn]] void Fail(const std::string& path, const std::string& problem) {
    throw ParseError(path + ": " + problem);
}

// Makes a misspelled member an error: "method" in place of "methods" is reported instead of
// leaving the class without its methods.
void RejectUnknownKeys(const Json& object, const std::string& path, std::initializer_list<std::string_view> known) {
    for (const auto& [key, value] : object.items()) {
        bool found = false;
        for (const std::string_view name : known) {
            found = found || key == name;
        }
        if (!found) {
            Fail(path, "unknown member \"" + key + "\"");
        }
    }
}

JavaValue ReadValue(const Json& value, const std::string& path) {
    switch (value.type()) {
    case Json::value_t::null:
        return {};
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::string:
        return value.get<std::string>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
        // This test must come before the signed read below: 9223372036854775808 is one above the
        // largest long and would otherwise turn negative.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
            Fail(path, "integer out of the range of a Java long");
        }
        const auto number = value.get<std::int64_t>();
        // Picks the smallest Java type that holds the number: 2147483647 becomes an int,
        // 2147483648 a long. AsLong accepts both, AsInt only the first.
        if (number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max()) {
            return static_cast<std::int32_t>(number);
        }
        return number;
    }
    // A number written with a fraction or exponent becomes a double even when it is whole, so 5.0
    // cannot be read with AsInt.
    case Json::value_t::number_float:
        return value.get<double>();
    default:
        Fail(path, "an answer must be null, a boolean, a number or a string");
    }
}

std::string ReadText(const Json& value, const std::string& path) {
    if (!value.is_string()) {
        Fail(path, "expected a string");
    }
    return value.get<std::string>();
}

/// An answer is a plain value, or an object {"returns": value} / {"throws": type, "message": text}.
SimulatedAnswer ReadAnswer(const Json& script, const std::string& path, bool allowByArgument) {
    // A bare value is shorthand: 5 means the same as {"returns": 5}.
    if (!script.is_object()) {
        return SimulatedAnswer::Value(ReadValue(script, path));
    }
    // Only the outer script of a method may hold "byArgument"; constructors and the entries of
    // such a table may not, so tables do not nest.
    if (allowByArgument) {
        RejectUnknownKeys(script, path, {"returns", "throws", "message", "byArgument"});
    } else {
        RejectUnknownKeys(script, path, {"returns", "throws", "message"});
    }
    if (script.contains("returns") && script.contains("throws")) {
        Fail(path, "\"returns\" and \"throws\" exclude each other");
    }
    // An empty object is valid and leaves this default in place: answer null and throw nothing.
    SimulatedAnswer answer;
    if (script.contains("throws")) {
        answer.throws = ReadText(script.at("throws"), path + ".throws");
        // An empty type means "no exception" in SimulatedAnswer, so letting it through would turn
        // the scripted exception into a normal null answer.
        if (answer.throws.empty()) {
            Fail(path + ".throws", "names the Java exception class and cannot be empty");
        }
        if (script.contains("message")) {
            answer.message = ReadText(script.at("message"), path + ".message");
        }
    } else if (script.contains("message")) {
        Fail(path + ".message", "only goes with \"throws\"");
    }
    if (script.contains("returns")) {
        answer.returns = ReadValue(script.at("returns"), path + ".returns");
    }
    return answer;
}

SimulatedMethod ReadMethod(const Json& script, const std::string& path) {
    SimulatedMethod method;
    // The same object gives the default answer and the table. For {"returns": 1, "byArgument":
    // {"a": 2}} the default is 1 and the entry "a" is 2; without "returns" or "throws" the default
    // is null.
    method.answer = ReadAnswer(script, path, true);
    if (script.is_object() && script.contains("byArgument")) {
        const Json& table = script.at("byArgument");
        if (!table.is_object()) {
            Fail(path + ".byArgument", "expected an object keyed by the first argument");
        }
        for (const auto& [argument, answer] : table.items()) {
            method.byArgument.emplace(argument, ReadAnswer(answer, path + ".byArgument." + argument, false));
        }
    }
    return method;
}

std::map<std::string, SimulatedMethod, std::less<>> ReadMethods(const Json& script, const std::string& path) {
    if (!script.is_object()) {
        Fail(path, "expected an object of methods");
    }
    std::map<std::string, SimulatedMethod, std::less<>> methods;
    for (const auto& [name, method] : script.items()) {
        methods.emplace(name, ReadMethod(method, path + "." + name));
    }
    return methods;
}

// Missing sections keep the defaults of SimulatedClass: no methods, but a constructor that
// succeeds.
SimulatedClass ReadClass(const Json& script, const std::string& path) {
    if (!script.is_object()) {
        Fail(path, "expected an object");
    }
    RejectUnknownKeys(script, path, {"static", "methods", "constructor"});
    SimulatedClass cls;
    if (script.contains("static")) {
        cls.staticMethods = ReadMethods(script.at("static"), path + ".static");
    }
    if (script.contains("methods")) {
        cls.methods = ReadMethods(script.at("methods"), path + ".methods");
    }
    if (script.contains("constructor")) {
        const Json& constructor = script.at("constructor");
        if (constructor.is_boolean()) {
            // True gives a constructor that succeeds, false removes it; the object form below is
            // for one that throws.
            cls.constructor = constructor.get<bool>() ? std::optional(SimulatedAnswer{}) : std::nullopt;
        } else if (constructor.is_object()) {
            cls.constructor = ReadAnswer(constructor, path + ".constructor", false);
        } else {
            Fail(path + ".constructor", "expected true, false or {\"throws\": ...}");
        }
    }
    return cls;
}

SimulatedDevice ReadDevice(const Json& document) {
    if (!document.is_object()) {
        Fail("(document)", "expected a JSON object");
    }
    RejectUnknownKeys(document, "(document)",
                      {"deviceUniqueIdentifier", "deviceModel", "activity", "installedPackages", "classes"});
    // Starts from the struct's defaults, so a member left out of the document keeps its default;
    // the activity, for one, counts as present.
    SimulatedDevice device;
    if (document.contains("deviceUniqueIdentifier")) {
        device.deviceUniqueIdentifier = ReadText(document.at("deviceUniqueIdentifier"), "deviceUniqueIdentifier");
    }
    if (document.contains("deviceModel")) {
        device.deviceModel = ReadText(document.at("deviceModel"), "deviceModel");
    }
    if (document.contains("activity")) {
        if (!document.at("activity").is_boolean()) {
            Fail("activity", "expected a boolean");
        }
        device.hasActivity = document.at("activity").get<bool>();
    }
    if (document.contains("installedPackages")) {
        const Json& packages = document.at("installedPackages");
        if (!packages.is_array()) {
            Fail("installedPackages", "expected a list of package names");
        }
        for (std::size_t i = 0; i < packages.size(); ++i) {
            // The index goes into the path, so a bad third entry is reported as
            // "installedPackages[2]: expected a string".
            device.installedPackages.push_back(ReadText(packages[i], "installedPackages[" + std::to_string(i) + "]"));
        }
    }
    if (document.contains("classes")) {
        const Json& classes = document.at("classes");
        if (!classes.is_object()) {
            Fail("classes", "expected an object keyed by fully qualified class name");
        }
        for (const auto& [name, script] : classes.items()) {
            device.classes.emplace(name, ReadClass(script, "classes." + name));
        }
    }
    return device;
}

} // namespace

engine::Result<SimulatedDevice> SimulatedDevice::FromJson(const std::string& json, const std::string& sourceName) {
    using Result = engine::Result<SimulatedDevice>;
    // With exceptions turned off the parser returns a discarded value for bad syntax, which the
    // next test catches; an empty text ends there too.
    const Json document = Json::parse(json, nullptr, false);
    if (document.is_discarded()) {
        return Result::Fail(sourceName + ": malformed JSON");
    }
    try {
        return Result::Ok(ReadDevice(document));
    } catch (const ParseError& error) {
        return Result::Fail(sourceName + ": " + error.what());
    }
}

engine::Result<SimulatedDevice> SimulatedDevice::Load(const std::filesystem::path& path) {
    // Binary mode keeps the platform from translating line ends, so the parser sees the bytes as
    // stored.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return engine::Result<SimulatedDevice>::Fail(path.string() + ": cannot open the simulated device file");
    }
    std::ostringstream content;
    content << file.rdbuf();
    return FromJson(content.str(), path.string());
}

} // namespace platform::android
