#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

/// The device region and the process culture, set while the game manager wakes. Class-wide; main
/// thread only.
class GameCulture {
public:
    GameCulture() = delete;

    using SaveTable = std::unordered_map<std::string, std::string>;

    /// Records the region of the device culture (`platform::l10n::ProcessCulture::DeviceCultureName`,
    /// which `SetCulture` does not change) into `saveDate`: see the overload below.
    static void SaveCulture(SaveTable& saveDate);
    /// Writes, in this order, "Region-ISOCode" (ISO 3166-1 numeric), "Region-GeoId", "Region-Name",
    /// "Region-TwoLetterISORegionName" and "Region-ThreeLetterISORegionName" for the region of
    /// `cultureName` ("de-DE"). When the culture names no region an error with the culture name is
    /// logged and nothing is written.
    static void SaveCulture(SaveTable& saveDate, std::string_view cultureName);
    /// Makes `cultureName` the default formatting and interface culture of the whole process (see
    /// `platform::l10n::ProcessCulture::SetDefault`); a failure is logged and changes nothing.
    static void SetCulture(std::string_view cultureName);
};
