#pragma once

#include "platform/android/JavaObject.h"

#include <optional>
#include <string>
#include <string_view>

namespace com::sunmote::util {

/// The shell's side of one instance of the application's Java class "com.sunmote.util.QQHelper",
/// made with the constructor that takes no arguments. Main thread.
class QQHelper {
public:
    static constexpr std::string_view kClassName = "com.sunmote.util.QQHelper";

    /// Creates the Java object. Throws `platform::android::JavaException` when the class is missing,
    /// has no such constructor, the constructor throws, or the platform is not Android.
    QQHelper();

    /// Asks the QQ app to join the group with `key`: the empty string on success, otherwise a failure
    /// text; no value when the helper answers null (also a failure). Throws `JavaException` like any
    /// call.
    std::optional<std::string> joinQQGroup(std::string_view key) const;

private:
    platform::android::JavaObject _object;
};

} // namespace com::sunmote::util
