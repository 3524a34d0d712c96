#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/l10n/RegionInfo.h"

/// One officially assigned ISO 3166-1 country code.
struct Iso3166Country {
    std::string_view Alpha2;
    std::string_view Alpha3;
    std::int32_t Numeric = 0;
    /// The English short name as the standard publishes it.
    std::string_view Name;
};

/// ISO 3166-1 codes: alpha-2 to numeric. Class-wide; the table is built once per process, on first
/// use. Main thread only (the first use builds the map).
class Iso3166Helper {
public:
    Iso3166Helper() = delete;

    /// The 249 officially assigned codes, ordered by alpha-2 code.
    static std::span<const Iso3166Country> Countries();
    /// Alpha-2 code to numeric code, for every entry of `Countries`.
    static const std::unordered_map<std::string, std::int32_t>& Iso3166NumericDictionary();
    /// The numeric code of the region's two-letter code. 0, with the error line "There is no numeric
    /// value for regionInfo " + the region's name, when the table has none.
    static std::int32_t NumericIsoCode(const platform::l10n::RegionInfo& region);
};
