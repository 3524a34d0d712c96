#pragma once

#include <string_view>

namespace Game {

/// Whether this run has a Java side to call: only Android players do (`engine::PlatformKind::Android`;
/// in a simulated run the `platform::android` bridge answers for the Java side). Main thread.
class AndroidPlatform {
public:
    /// False also when no engine runtime exists.
    static bool IsAndroid();
    /// Throws `platform::android::JavaException` (`Unavailable`, naming `className`) unless `IsAndroid()`.
    static void RequireJava(std::string_view className);
};

} // namespace Game
