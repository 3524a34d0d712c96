#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Result.h"

namespace platform::l10n {

/// A region as the platform's culture data describe it.
struct RegionInfo {
    /// The English name of the region ("United States", "Germany").
    std::string Name;
    /// ISO 3166-1 alpha-2 ("US"); a UN M.49 area code ("419") for regions that have no country code.
    std::string TwoLetterISORegionName;
    /// ISO 3166-1 alpha-3 ("USA"); empty when the region has none.
    std::string ThreeLetterISORegionName;
    /// The platform's geographical id of the region: its UN M.49 code from the culture data (840 for
    /// the United States); 0 when the data have none.
    std::int32_t GeoId = 0;

    /// The region of a culture name of the form language-REGION ("de-DE", "zh-Hans-CN", "en_US.UTF-8").
    /// Fails, naming the culture, when the name is not a culture or has no region.
    static engine::Result<RegionInfo> FromCulture(std::string_view cultureName);
};

} // namespace platform::l10n
