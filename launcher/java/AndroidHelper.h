#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace com::sunmote::util {

/// The shell's side of the application's Java class "com.sunmote.util.AndroidHelper" (static methods
/// only). Every query follows the helper's protocol: a fresh class handle, `Initial()`, the getter,
/// release of the handle (also when a step throws). Main thread.
class AndroidHelper {
public:
    static constexpr std::string_view kClassName = "com.sunmote.util.AndroidHelper";

    /// Runs one query with the static getter `getter` and returns its string; no value when the helper
    /// answers null. Throws `platform::android::JavaException` when the class or a method is missing,
    /// the helper throws, the answer is not a String, or the platform is not Android.
    static std::optional<std::string> Query(std::string_view getter);
    static std::optional<std::string> GetIMEI() { return Query("GetIMEI"); }
    static std::optional<std::string> GetOAID() { return Query("GetOAID"); }
    static std::optional<std::string> GetAndroidID() { return Query("GetAndroidID"); }
};

} // namespace com::sunmote::util
