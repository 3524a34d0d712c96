#pragma once

#include "platform/android/JavaObject.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace platform::android {

/// Work handed to a Java method that takes a `Runnable` (the activity's "runOnUiThread").
using JavaRunnable = std::function<void()>;

/// One argument or answer crossing the bridge: null (also the answer of a void method), a Java
/// boolean, int, long, float, double, String, object or runnable. An answer remembers which member
/// gave it, so reading it as the wrong type throws a `JavaException` that names that member.
class JavaValue {
public:
    using Storage = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string,
                                 JavaObject, JavaRunnable>;

    JavaValue() = default;
    // Exactly bool: pointers and lambdas must not decay into a Java boolean.
    template <class T>
    requires std::same_as<T, bool> JavaValue(T value) : _value(value) {}
    JavaValue(std::int32_t value) : _value(value) {}
    JavaValue(std::int64_t value) : _value(value) {}
    JavaValue(float value) : _value(value) {}
    JavaValue(double value) : _value(value) {}
    JavaValue(std::string value) : _value(std::move(value)) {}
    JavaValue(std::string_view value) : _value(std::string(value)) {}
    JavaValue(const char* value) : _value(std::string(value)) {}
    JavaValue(JavaObject value) : _value(std::move(value)) {}
    JavaValue(std::optional<JavaObject> value) {
        if (value) {
            _value = std::move(*value);
        }
    }
    template <class F>
    requires(std::is_invocable_r_v<void, F&> && !std::same_as<std::remove_cvref_t<F>, JavaValue>) JavaValue(F&& work)
        : _value(JavaRunnable(std::forward<F>(work))) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(_value); }
    const Storage& Get() const { return _value; }
    /// The Java type: "null", "boolean", "int", "long", "float", "double", "String", "Runnable", or
    /// the class name of an object.
    std::string TypeName() const;
    /// A short form for call journals: strings quoted, objects as their class name.
    std::string ToString() const;

    /// Typed reads of an answer. A value of another type throws `JavaException` (`WrongType`).
    bool AsBool() const;
    std::int32_t AsInt() const;
    /// A Java int or long.
    std::int64_t AsLong() const;
    /// The text; no value for a null String.
    std::optional<std::string> AsString() const;
    /// The object; no value for null.
    std::optional<JavaObject> AsObject() const;

    /// The bridge's side: marks the value as the answer of `className`.`member`.
    JavaValue& SetOrigin(std::string_view className, std::string_view member);

private:
    [[noreturn]] void ThrowWrongType(std::string_view expected) const;

    Storage _value;
    std::string _originClass;
    std::string _originMember;
};

} // namespace platform::android
