#pragma once

#include <string_view>

namespace platform::assets {

/// The package's log lines, all tagged "[AssetPackage]". `Detail` lines are written only while
/// `PackageSettings::Logging` is on. Main thread only (they read the class-wide settings); worker
/// jobs hand their findings back instead of logging.
class PackageLog {
public:
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Detail(std::string_view text);
    static bool DetailEnabled();
};

} // namespace platform::assets
