/*
 * Builds the exceptions that report a failed call into Java, worded like Java's own. The static
 * factories compose the message for their kind of failure and pass it to the private constructor,
 * which keeps the names and derives a one-frame stack trace from the kind and member. Code that
 * has to tell failures apart can use the kind and need not parse the text.
 */
#include "platform/android/JavaException.h"

namespace platform::android {

namespace {

// Leaves out the dot when there is no member, so a failure that concerns only a class reads "a.B"
// and not "a.B.".
std::string Qualified(std::string_view className, std::string_view member) {
    std::string text(className);
    if (!member.empty()) {
        text += '.';
        text += member;
    }
    return text;
}

} // namespace

// The views are copied into owned strings, because the exception outlives the call whose arguments
// they point into.
JavaException::JavaException(JavaErrorKind kind, std::string_view className, std::string_view member,
                             std::string_view javaType, const std::string& what)
    : std::runtime_error(what), _kind(kind), _className(className), _member(member), _javaType(javaType) {
    // Without a Java side there is no Java frame to show, so the trace stays empty.
    if (kind == JavaErrorKind::Unavailable) {
        return;
    }
    // A class lookup fails inside the class loader; everything else fails in the member itself.
    _stackTrace = member.empty() || kind == JavaErrorKind::ClassNotFound
                      ? "\tat java.lang.Class.forName(Native Method)"
                      : "\tat " + Qualified(className, member) + "(Native Method)";
}

// The message names only the class; the member that was wanted is still kept for Member().
JavaException JavaException::ClassNotFound(std::string_view className, std::string_view member) {
    return {JavaErrorKind::ClassNotFound, className, member, "java.lang.ClassNotFoundException",
            "java.lang.ClassNotFoundException: " + std::string(className)};
}

JavaException JavaException::MethodNotFound(std::string_view className, std::string_view member,
                                            std::string_view what) {
    return {JavaErrorKind::MethodNotFound, className, member, "java.lang.NoSuchMethodError",
            "java.lang.NoSuchMethodError: no " + std::string(what) + " " + Qualified(className, member)};
}

// With type "java.lang.SecurityException", message "denied" and member "c" of "a.B" the text is
// "java.lang.SecurityException: denied (in a.B.c)"; an empty message drops the colon as well.
JavaException JavaException::Thrown(std::string_view className, std::string_view member, std::string_view javaType,
                                    std::string_view message) {
    std::string what(javaType);
    if (!message.empty()) {
        what += ": ";
        what += message;
    }
    what += " (in " + Qualified(className, member) + ")";
    return {JavaErrorKind::Thrown, className, member, javaType, what};
}

JavaException JavaException::WrongType(std::string_view className, std::string_view member, std::string_view answered,
                                       std::string_view expected) {
    return {JavaErrorKind::WrongType, className, member, "java.lang.ClassCastException",
            "java.lang.ClassCastException: " + Qualified(className, member) + " answered " + std::string(answered) +
                ", read as " + std::string(expected)};
}

JavaException JavaException::Released(std::string_view className, std::string_view member) {
    return {JavaErrorKind::Released, className, member, "java.lang.IllegalStateException",
            "java.lang.IllegalStateException: the handle of " + std::string(className) +
                " was released before calling " + std::string(member)};
}

// Member and Java type stay empty, since no Java exception stands behind this failure.
JavaException JavaException::Unavailable(std::string_view className, std::string_view platformName) {
    return {JavaErrorKind::Unavailable,
            className,
            {},
            {},
            "no Java side on " + std::string(platformName) + ": cannot reach " + std::string(className)};
}

} // namespace platform::android
