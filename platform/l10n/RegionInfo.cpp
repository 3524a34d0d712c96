/*
 * Turns a culture name into region data by normalising it, parsing the tag with ICU and reading
 * names and codes from the resulting locale; a missing culture or region fails the call, a missing
 * numeric code does not.
 */
#include "platform/l10n/RegionInfo.h"

#include <unicode/locid.h>
#include <unicode/region.h>
#include <unicode/unistr.h>

#include "platform/l10n/ProcessCulture.h"

namespace platform::l10n {

engine::Result<RegionInfo> RegionInfo::FromCulture(std::string_view cultureName) {
    const std::string quoted = "\"" + std::string(cultureName) + "\"";
    const std::string tag = ProcessCulture::NormaliseCultureName(cultureName);
    if (tag.empty()) {
        return engine::Result<RegionInfo>::Fail("culture " + quoted + " is not a culture name");
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    // A bare language passes the check above but stops here: "de" has no country, "de-DE" has
    // "DE".
    if (U_FAILURE(status) || *locale.getCountry() == '\0') {
        return engine::Result<RegionInfo>::Fail("culture " + quoted + " names no region");
    }

    RegionInfo region;
    region.TwoLetterISORegionName = locale.getCountry();
    region.ThreeLetterISORegionName = locale.getISO3Country();
    icu::UnicodeString displayName;
    locale.getDisplayCountry(icu::Locale::getEnglish(), displayName);
    displayName.toUTF8String(region.Name);

    status = U_ZERO_ERROR;
    const icu::Region* data = icu::Region::getInstance(locale.getCountry(), status);
    // GeoId keeps its 0 when ICU does not know the region or reports no positive code for it.
    if (U_SUCCESS(status) && data != nullptr && data->getNumericCode() > 0) {
        region.GeoId = data->getNumericCode();
    }
    return engine::Result<RegionInfo>::Ok(std::move(region));
}

} // namespace platform::l10n
