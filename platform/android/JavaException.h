#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::android {

/// Why a call across the Java bridge failed.
enum class JavaErrorKind {
    /// No class of that name on the device.
    ClassNotFound,
    /// The class has no such static method, instance method, static field or constructor.
    MethodNotFound,
    /// The Java code ran and threw.
    Thrown,
    /// The answer is not of the Java type the caller reads it as.
    WrongType,
    /// The class handle was released before the call.
    Released,
    /// The run has no Java side at all (a platform other than Android).
    Unavailable,
};

/// A failed call across the Java bridge. `what()` reads like the Java exception's own text
/// ("java.lang.ClassNotFoundException: com.sunmote.util.QQHelper") and always names the class, and the
/// member when there is one, so a logged message says which helper call failed.
class JavaException : public std::runtime_error {
public:
    static JavaException ClassNotFound(std::string_view className, std::string_view member);
    /// `what` describes the member kind: "static method", "method", "static field", "constructor".
    static JavaException MethodNotFound(std::string_view className, std::string_view member, std::string_view what);
    /// `javaType` is the thrown exception's class, `message` its message.
    static JavaException Thrown(std::string_view className, std::string_view member, std::string_view javaType,
                                std::string_view message);
    /// `answered` and `expected` are Java type names ("String", "boolean", ...).
    static JavaException WrongType(std::string_view className, std::string_view member, std::string_view answered,
                                   std::string_view expected);
    static JavaException Released(std::string_view className, std::string_view member);
    /// `platformName` names the platform the run reports.
    static JavaException Unavailable(std::string_view className, std::string_view platformName);

    JavaErrorKind Kind() const { return _kind; }
    const std::string& ClassName() const { return _className; }
    /// The method or field called; empty for a class lookup.
    const std::string& Member() const { return _member; }
    /// The Java exception's class ("java.lang.NoSuchMethodError"); empty for `Unavailable`.
    const std::string& JavaType() const { return _javaType; }
    /// Java-style frames, one per line, each starting with a tab ("\tat com.sunmote.util.AndroidHelper.GetIMEI(...)").
    const std::string& StackTrace() const { return _stackTrace; }

private:
    JavaException(JavaErrorKind kind, std::string_view className, std::string_view member, std::string_view javaType,
                  const std::string& what);

    JavaErrorKind _kind;
    std::string _className;
    std::string _member;
    std::string _javaType;
    std::string _stackTrace;
};

} // namespace platform::android
