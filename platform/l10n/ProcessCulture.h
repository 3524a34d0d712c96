#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/Result.h"

namespace platform::l10n {

/// The device's culture and the process-wide formatting culture.
///
/// The device culture is what the user chose for the device: an explicit setting when one was made,
/// else the process locale (LC_ALL, then LC_MESSAGES, then LANG). It is never changed by `SetDefault`,
/// so the device region can be read again after the formatting culture was fixed.
/// Main thread only; `SetDefault` belongs at start-up, before other threads format anything.
class ProcessCulture {
public:
    /// The device culture as a language tag ("de-DE"); empty for the C/POSIX locale or when unset.
    static std::string DeviceCultureName();
    /// Replaces the process locale as the device culture (a setting, and how tests pin it); an empty
    /// name goes back to the process locale.
    static void SetDeviceCultureOverride(std::string cultureName);

    using EnvironmentReader = std::function<const char*(const char* variable)>;
    /// The culture the locale variables name, read through `read` (null means unset): the first
    /// non-empty of LC_ALL, LC_MESSAGES, LANG, normalised; empty for "C" and "POSIX".
    static std::string CultureFromEnvironment(const EnvironmentReader& read);

    /// "en_US.UTF-8", "en_US@euro", "zh-hans-cn" → "en-US", "en-US", "zh-Hans-CN": the BCP 47 form of a
    /// POSIX locale name or language tag; empty when it names none (including "C" and "POSIX").
    static std::string NormaliseCultureName(std::string_view cultureName);

    /// Makes `cultureName` ("en-US") the default culture of ICU and the global C++ locale for every
    /// thread that did not choose its own. The C++ locale takes its character, time, money and
    /// message rules from the named system locale ("en_US.UTF-8"); when that locale is not installed
    /// it falls back to "C.UTF-8", then to the classic locale, with a warning. Numbers written through
    /// C++ streams keep the classic form ("1234.5", no digit grouping) whatever the culture, because
    /// the shell writes machine-read numbers that way; the C library's locale is not touched.
    /// Fails, changing nothing, when the name is not a valid language tag.
    static engine::Status SetDefault(std::string_view cultureName);
    /// ICU's default culture as a language tag.
    static std::string DefaultName();
};

} // namespace platform::l10n
