/*
 * Names, prints and reads the values that cross the Java bridge. TypeName and ToString visit the
 * stored variant, while the As readers test for the alternative they want and otherwise end in
 * ThrowWrongType. That error uses the origin recorded by SetOrigin, so the origin must be set
 * before an answer is read if the message is to name the member.
 */
#include "platform/android/JavaValue.h"

#include "platform/android/JavaException.h"
#include "platform/android/JavaInstance.h"

#include <array>
#include <charconv>

namespace platform::android {

namespace {

// std::to_chars ignores the locale and writes no terminator, so the text ends at result.ptr.
template <class T> std::string NumberText(T value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {buffer.data(), result.ptr};
}

// Merges several lambdas into one visitor, so that overload resolution picks the branch for the
// stored type.
template <class... Fs> struct Overloaded : Fs... { using Fs::operator()...; };
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

} // namespace

std::string JavaValue::TypeName() const {
    return std::visit(Overloaded{
                          [](std::monostate) -> std::string { return "null"; },
                          [](bool) -> std::string { return "boolean"; },
                          [](std::int32_t) -> std::string { return "int"; },
                          [](std::int64_t) -> std::string { return "long"; },
                          [](float) -> std::string { return "float"; },
                          [](double) -> std::string { return "double"; },
                          [](const std::string&) -> std::string { return "String"; },
                          [](const JavaObject& object) -> std::string { return object.ClassName(); },
                          [](const JavaRunnable&) -> std::string { return "Runnable"; },
                      },
                      _value);
}

// The suffixes keep number types apart in a journal: int 5 prints as 5, long as 5L and float as
// 5f. A double has no suffix, so 5.0 also prints as 5.
std::string JavaValue::ToString() const {
    return std::visit(Overloaded{
                          [](std::monostate) -> std::string { return "null"; },
                          [](bool value) -> std::string { return value ? "true" : "false"; },
                          [](std::int32_t value) { return NumberText(value); },
                          [](std::int64_t value) { return NumberText(value) + "L"; },
                          [](float value) { return NumberText(value) + "f"; },
                          [](double value) { return NumberText(value); },
                          [](const std::string& value) { return "\"" + value + "\""; },
                          [](const JavaObject& object) { return object.ClassName(); },
                          [](const JavaRunnable&) -> std::string { return "Runnable"; },
                      },
                      _value);
}

void JavaValue::ThrowWrongType(std::string_view expected) const {
    // A value that never got an origin is reported as "value answered int, read as String".
    throw JavaException::WrongType(_originClass.empty() ? "value" : _originClass, _originMember, TypeName(), expected);
}

// Only a stored boolean passes; an int 1 or a null throws.
bool JavaValue::AsBool() const {
    if (const auto* value = std::get_if<bool>(&_value)) {
        return *value;
    }
    ThrowWrongType("boolean");
}

// A long is refused even when its number would fit an int.
std::int32_t JavaValue::AsInt() const {
    if (const auto* value = std::get_if<std::int32_t>(&_value)) {
        return *value;
    }
    ThrowWrongType("int");
}

std::int64_t JavaValue::AsLong() const {
    if (const auto* value = std::get_if<std::int64_t>(&_value)) {
        return *value;
    }
    // An int widens to a long without loss, as in Java.
    if (const auto* value = std::get_if<std::int32_t>(&_value)) {
        return *value;
    }
    ThrowWrongType("long");
}

std::optional<std::string> JavaValue::AsString() const {
    // Null is a valid answer here and must be handled first, or it would end as a wrong type; an
    // empty String still returns a value.
    if (IsNull()) {
        return std::nullopt;
    }
    if (const auto* value = std::get_if<std::string>(&_value)) {
        return *value;
    }
    ThrowWrongType("String");
}

std::optional<JavaObject> JavaValue::AsObject() const {
    if (IsNull()) {
        return std::nullopt;
    }
    if (const auto* value = std::get_if<JavaObject>(&_value)) {
        return *value;
    }
    ThrowWrongType("Object");
}

JavaValue& JavaValue::SetOrigin(std::string_view className, std::string_view member) {
    _originClass = className;
    _originMember = member;
    return *this;
}

} // namespace platform::android
