/*
 * Looks up region data for a culture name and copies it into the save table as text, and
 * separately switches the default culture of the process. The short overload only supplies the
 * device's culture name to the other one.
 */
#include "core/GameCulture.h"

#include "core/Iso3166Helper.h"
#include "engine/Log.h"
#include "platform/l10n/ProcessCulture.h"
#include "platform/l10n/RegionInfo.h"

void GameCulture::SaveCulture(SaveTable& saveDate) {
    SaveCulture(saveDate, platform::l10n::ProcessCulture::DeviceCultureName());
}

void GameCulture::SaveCulture(SaveTable& saveDate, std::string_view cultureName) {
    // Resolved before the first write, so when the lookup fails, entries left by an earlier call
    // stay as they were.
    const auto region = platform::l10n::RegionInfo::FromCulture(cultureName);
    if (!region) {
        engine::Log::Error("[GameMgr] SaveCulture: " + region.Error() + "; the region entries are not written");
        return;
    }
    saveDate["Region-ISOCode"] = std::to_string(Iso3166Helper::NumericIsoCode(region.Value()));
    saveDate["Region-GeoId"] = std::to_string(region->GeoId);
    saveDate["Region-Name"] = region->Name;
    saveDate["Region-TwoLetterISORegionName"] = region->TwoLetterISORegionName;
    saveDate["Region-ThreeLetterISORegionName"] = region->ThreeLetterISORegionName;
}

void GameCulture::SetCulture(std::string_view cultureName) {
    const auto set = platform::l10n::ProcessCulture::SetDefault(cultureName);
    if (!set) {
        engine::Log::Error("[GameMgr] SetCulture: " + set.Error() + "; the process keeps its formatting culture");
    }
}
