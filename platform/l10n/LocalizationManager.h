#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Result.h"
#include "platform/l10n/TranslationTable.h"

namespace platform::l10n {

/// The localisation service: translation of terms into the current language, the current language,
/// and the device's language. Tables are added at start-up; a later table's non-empty translations
/// replace earlier ones for the same language and term. Process-wide, created on first use, main
/// thread only.
class LocalizationManager {
public:
    /// The process-wide service.
    static LocalizationManager& Current();
    /// Replaces the process-wide service by a fresh one: no tables, no current language (tests).
    static void Reset();

    void AddTable(const TranslationTable& table);
    /// Parses `text` (see `TranslationTable`) and adds it; errors name `sourceName`.
    engine::Status AddTableText(std::string_view text, std::string_view sourceName);
    engine::Status AddTableFile(const std::filesystem::path& file);
    bool HasTables() const { return !_languages.empty(); }
    /// Every language of the tables, in the order they first appeared.
    const std::vector<std::string>& Languages() const { return _languages; }

    /// The language of the tables that `nameOrCode` selects: the language of that exact name, else
    /// the first (in table order) whose name has `nameOrCode` as one of its words ("Simplified" selects
    /// "Chinese (Simplified)"). Both comparisons ignore ASCII case. Empty when none matches.
    std::string FindLanguage(std::string_view nameOrCode) const;
    /// Makes the language that `nameOrCode` selects current and returns true. When no table has it,
    /// the text is kept as the current language as given (lookups then find nothing), a warning is
    /// logged and the result is false.
    bool SetCurrentLanguage(std::string_view nameOrCode);
    const std::string& CurrentLanguage() const { return _currentLanguage; }

    /// The translation of `term` in the current language, with right-to-left fixing for languages
    /// written that way (see `RightToLeft`); placeholders are left as they are. Empty when missing.
    std::string GetTranslation(std::string_view term) const;
    /// The same in a named language (exact name of the tables), without switching to it.
    std::string GetTranslation(std::string_view term, std::string_view languageName) const;

    /// The device's language as a language name ("German", "Chinese (Simplified)"): the setting when
    /// one was made, else the language of the device culture (`ProcessCulture::DeviceCultureName`).
    std::string DeviceLanguage() const;
    /// A language name that replaces the device culture's; empty goes back to the culture.
    void SetDeviceLanguageOverride(std::string languageName) { _deviceLanguageOverride = std::move(languageName); }

    /// The English language name of a culture ("de-DE" → "German"). Chinese is "Chinese (Simplified)"
    /// or "Chinese (Traditional)" by its script, else by its region (TW, HK and MO are traditional).
    /// "English" for an empty culture and the C/POSIX locale; empty when the name is not a culture.
    static std::string LanguageNameForCulture(std::string_view cultureName);

private:
    std::size_t IndexOf(std::string_view languageName) const;

    std::vector<std::string> _languages;
    TranslationTable::Rows _terms;
    std::string _currentLanguage;
    std::string _deviceLanguageOverride;
};

} // namespace platform::l10n
