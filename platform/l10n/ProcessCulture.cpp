/*
 * Reads the device's culture and sets the process-wide formatting culture, two values that are
 * kept apart. The device culture comes from the override or the environment and passes through
 * NormaliseCultureName, which reduces POSIX names and language tags to one form. SetDefault uses
 * the same normalisation, then picks an installed system locale and changes ICU's default before
 * the global C++ locale. The override is held in a function-local static without locking.
 */
#include "platform/l10n/ProcessCulture.h"

#include <unicode/locid.h>

#include <cstdlib>
#include <locale>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/Log.h"

namespace platform::l10n {
namespace {

std::string& DeviceCultureOverride() {
    static std::string name;
    return name;
}

std::optional<icu::Locale> LocaleOf(std::string_view cultureName) {
    const std::string tag = ProcessCulture::NormaliseCultureName(cultureName);
    if (tag.empty()) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    if (U_FAILURE(status) || locale.isBogus()) {
        return std::nullopt;
    }
    return locale;
}

// std::locale throws std::runtime_error for a name the system does not have; an empty optional
// lets SetDefault go on to the next candidate.
std::optional<std::locale> TryCppLocale(const std::string& name) {
    try {
        return std::locale(name);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

} // namespace

std::string ProcessCulture::DeviceCultureName() {
    // A non-empty override is final: one that names no culture gives an empty result, not the
    // environment's culture.
    if (!DeviceCultureOverride().empty()) {
        return NormaliseCultureName(DeviceCultureOverride());
    }
    return CultureFromEnvironment([](const char* variable) { return std::getenv(variable); });
}

void ProcessCulture::SetDeviceCultureOverride(std::string cultureName) { DeviceCultureOverride() = std::move(cultureName); }

std::string ProcessCulture::CultureFromEnvironment(const EnvironmentReader& read) {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = read(variable);
        // The first non-empty variable decides, even when it normalises to nothing: LC_ALL=C with
        // LANG=de_DE.UTF-8 gives an empty culture.
        if (value != nullptr && *value != '\0') {
            return NormaliseCultureName(value);
        }
    }
    return {};
}

std::string ProcessCulture::NormaliseCultureName(std::string_view cultureName) {
    // POSIX names carry a code set and a modifier ("en_US.UTF-8@euro") that a language tag has no room for.
    std::string_view base = cultureName.substr(0, cultureName.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX") {
        return {};
    }
    std::string tag(base);
    for (char& c : tag) {
        if (c == '_') {
            c = '-';
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    // A tag such as "und-US" parses but carries no language, so it counts as no culture.
    if (U_FAILURE(status) || locale.isBogus() || *locale.getLanguage() == '\0') {
        return {};
    }
    status = U_ZERO_ERROR;
    std::string normalised = locale.toLanguageTag<std::string>(status);
    if (U_FAILURE(status) || normalised == "und") {
        return {};
    }
    return normalised;
}

engine::Status ProcessCulture::SetDefault(std::string_view cultureName) {
    const auto locale = LocaleOf(cultureName);
    if (!locale) {
        return engine::Status::Fail("\"" + std::string(cultureName) + "\" is not a culture name");
    }

    // The script is left out: "zh-Hans-CN" gives "zh_CN", hence the candidates zh_CN.UTF-8,
    // zh_CN.utf8 and C.UTF-8.
    std::string posixName = locale->getLanguage();
    if (*locale->getCountry() != '\0') {
        posixName += std::string("_") + locale->getCountry();
    }
    std::vector<std::string> candidates{posixName + ".UTF-8", posixName + ".utf8", "C.UTF-8"};
    std::optional<std::locale> cppLocale;
    std::string chosen = "the classic locale";
    for (const auto& candidate : candidates) {
        cppLocale = TryCppLocale(candidate);
        if (cppLocale) {
            chosen = candidate;
            break;
        }
    }
    // Both spellings of the code set name the wanted locale, so only C.UTF-8 or the classic locale
    // brings a warning.
    if (chosen != candidates.front() && chosen != candidates[1]) {
        engine::Log::Warning("[ProcessCulture] The system locale " + candidates.front() +
                             " is not installed; C++ streams use " + chosen + " for culture " +
                             std::string(cultureName));
    }

    UErrorCode status = U_ZERO_ERROR;
    // ICU goes first, so a refusal returns before the global C++ locale is touched.
    icu::Locale::setDefault(*locale, status);
    if (U_FAILURE(status)) {
        return engine::Status::Fail("ICU refused culture \"" + std::string(cultureName) + "\": " + u_errorName(status));
    }
    // Only the numeric category is replaced by the classic one: under de_DE a new stream writes
    // 1234.5, not 1.234,5. Streams that already exist keep the locale they have.
    const std::locale base = cppLocale ? *cppLocale : std::locale::classic();
    // The combined locale has no name, so std::locale::global leaves the C library's locale alone.
    std::locale::global(std::locale(base, std::locale::classic(), std::locale::numeric));
    return engine::Succeeded();
}

std::string ProcessCulture::DefaultName() {
    UErrorCode status = U_ZERO_ERROR;
    std::string tag = icu::Locale::getDefault().toLanguageTag<std::string>(status);
    return U_FAILURE(status) ? std::string() : tag;
}

} // namespace platform::l10n
