#pragma once

#include "platform/android/JavaClass.h"

#include <cstdint>
#include <string_view>

namespace com::sunmote::util {

/// The shell's side of the application's Java class "com.sunmote.util.NotchHelper" (static methods).
/// One class handle, made with the object and kept until it is destroyed. Every call may throw
/// `platform::android::JavaException` (method missing, failure inside the helper, an answer of the
/// wrong type); the caller falls back to no notch and insets of 0. Main thread.
class NotchHelper {
public:
    static constexpr std::string_view kClassName = "com.sunmote.util.NotchHelper";

    /// Opens the class handle. Throws `JavaException` when the class is missing or the platform is not
    /// Android.
    NotchHelper();

    /// Whether the display has a cut-out.
    bool hasNotch() const;
    /// Insets of the cut-out, in pixels.
    std::int32_t getSafeInsetTop() const;
    std::int32_t getSafeInsetBottom() const;
    std::int32_t getSafeInsetLeft() const;
    std::int32_t getSafeInsetRight() const;

private:
    platform::android::JavaClass _cls;
};

} // namespace com::sunmote::util
