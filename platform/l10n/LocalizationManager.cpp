/*
 * Merges translation tables into one grid, answers lookups from it and works out the language name
 * of the device. A language's position in _languages is its column in every row of _terms, so each
 * row must stay as long as _languages. Tables given as text or as a file are parsed first and
 * reach the grid through AddTable only when that succeeds. SetCurrentLanguage resolves loose names
 * through FindLanguage, while GetTranslation needs the exact name that IndexOf compares.
 */
#include "platform/l10n/LocalizationManager.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstring>

#include "engine/Log.h"
#include "platform/l10n/ProcessCulture.h"
#include "platform/l10n/RightToLeft.h"

namespace platform::l10n {
namespace {

// The static owns the one instance. Reset replaces that object, so a reference obtained from
// Current earlier must not be used afterwards.
std::unique_ptr<LocalizationManager>& Slot() {
    static std::unique_ptr<LocalizationManager> current;
    return current;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (AsciiLower(left[i]) != AsciiLower(right[i])) {
            return false;
        }
    }
    return true;
}

// Bytes of multi-byte UTF-8 sequences count as letters, so names in other scripts have words too.
bool IsWordByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Splits name at each byte that is not a word byte and compares whole runs: "Chinese (Simplified)"
// gives "Chinese" and "Simplified". A word that itself holds a space or bracket therefore matches
// nothing, nor does an empty one.
bool HasWord(std::string_view name, std::string_view word) {
    std::size_t at = 0;
    while (at < name.size()) {
        while (at < name.size() && !IsWordByte(name[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < name.size() && IsWordByte(name[at])) {
            ++at;
        }
        if (at > start && EqualsIgnoringCase(name.substr(start, at - start), word)) {
            return true;
        }
    }
    return false;
}

} // namespace

LocalizationManager& LocalizationManager::Current() {
    auto& slot = Slot();
    if (!slot) {
        slot = std::make_unique<LocalizationManager>();
    }
    return *slot;
}

void LocalizationManager::Reset() { Slot() = std::make_unique<LocalizationManager>(); }

void LocalizationManager::AddTable(const TranslationTable& table) {
    // Maps the table's columns to the manager's. With English and German known, a table of German
    // and French gets {1, 2}, French being appended as the third language.
    std::vector<std::size_t> columns;
    columns.reserve(table.Languages().size());
    for (const auto& language : table.Languages()) {
        std::size_t index = IndexOf(language);
        if (index == TranslationTable::npos) {
            index = _languages.size();
            _languages.push_back(language);
            // Existing rows gain an empty cell for the new language; without it GetTranslation
            // would index past their end.
            for (auto& [term, row] : _terms) {
                row.resize(_languages.size());
            }
        }
        columns.push_back(index);
    }
    for (const auto& [term, texts] : table.Terms()) {
        auto row = _terms.find(term);
        if (row == _terms.end()) {
            // The table's languages are all registered by now, so a new row starts at full width,
            // its empty cells meaning no translation.
            row = _terms.emplace(term, TranslationTable::Row(_languages.size())).first;
        }
        for (std::size_t column = 0; column < texts.size(); ++column) {
            if (!texts[column].empty()) {
                row->second[columns[column]] = texts[column];
            }
        }
    }
}

engine::Status LocalizationManager::AddTableText(std::string_view text, std::string_view sourceName) {
    auto table = TranslationTable::Parse(text, sourceName);
    if (!table) {
        return engine::Status::Fail(table.Error());
    }
    AddTable(table.Value());
    return engine::Succeeded();
}

engine::Status LocalizationManager::AddTableFile(const std::filesystem::path& file) {
    auto table = TranslationTable::LoadFile(file);
    if (!table) {
        return engine::Status::Fail(table.Error());
    }
    AddTable(table.Value());
    return engine::Succeeded();
}

std::size_t LocalizationManager::IndexOf(std::string_view languageName) const {
    for (std::size_t index = 0; index < _languages.size(); ++index) {
        if (_languages[index] == languageName) {
            return index;
        }
    }
    return TranslationTable::npos;
}

std::string LocalizationManager::FindLanguage(std::string_view nameOrCode) const {
    if (nameOrCode.empty()) {
        return {};
    }
    // The whole-name pass covers all languages first, so "english" picks "English" even when
    // "English (UK)" stands before it; the word pass alone would take the earlier one.
    for (const auto& language : _languages) {
        if (EqualsIgnoringCase(language, nameOrCode)) {
            return language;
        }
    }
    for (const auto& language : _languages) {
        if (HasWord(language, nameOrCode)) {
            return language;
        }
    }
    return {};
}

bool LocalizationManager::SetCurrentLanguage(std::string_view nameOrCode) {
    std::string language = FindLanguage(nameOrCode);
    if (language.empty()) {
        engine::Log::Warning("[Localization] No translation table has the language \"" + std::string(nameOrCode) +
                             "\"; texts in it will show their fallbacks");
        // Kept unresolved, so a table added later serves it only if it spells the language exactly
        // like this, case included.
        _currentLanguage = std::string(nameOrCode);
        return false;
    }
    _currentLanguage = std::move(language);
    return true;
}

std::string LocalizationManager::GetTranslation(std::string_view term) const {
    return GetTranslation(term, _currentLanguage);
}

std::string LocalizationManager::GetTranslation(std::string_view term, std::string_view languageName) const {
    const std::size_t column = IndexOf(languageName);
    const auto row = _terms.find(term);
    // The order of the tests matters: the cell may be read only once both column and row are known
    // to exist.
    if (column == TranslationTable::npos || row == _terms.end() || row->second[column].empty()) {
        return {};
    }
    const std::string& text = row->second[column];
    return RightToLeft::IsRightToLeftLanguage(languageName) ? RightToLeft::Fix(text) : text;
}

std::string LocalizationManager::DeviceLanguage() const {
    // The override is returned as given, without a check against the tables. Without one, an empty
    // device culture comes out as "English".
    if (!_deviceLanguageOverride.empty()) {
        return _deviceLanguageOverride;
    }
    return LanguageNameForCulture(ProcessCulture::DeviceCultureName());
}

std::string LocalizationManager::LanguageNameForCulture(std::string_view cultureName) {
    // The C locale is the English of the C library.
    const std::string_view base = cultureName.substr(0, cultureName.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX") {
        return "English";
    }
    // NormaliseCultureName returns empty for "C" and "POSIX" as well as for invalid names, so
    // those two have to be answered before this call.
    const std::string tag = ProcessCulture::NormaliseCultureName(cultureName);
    if (tag.empty()) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    if (U_FAILURE(status)) {
        return {};
    }
    if (std::strcmp(locale.getLanguage(), "zh") == 0) {
        const std::string_view script = locale.getScript();
        const std::string_view country = locale.getCountry();
        // An explicit script outranks the region: "zh-Hans-HK" is simplified, while "zh-HK" is
        // traditional and plain "zh" is simplified.
        const bool traditional =
            script == "Hant" || (script.empty() && (country == "TW" || country == "HK" || country == "MO"));
        return traditional ? "Chinese (Traditional)" : "Chinese (Simplified)";
    }
    icu::UnicodeString displayName;
    icu::Locale(locale.getLanguage()).getDisplayLanguage(icu::Locale::getEnglish(), displayName);
    std::string name;
    displayName.toUTF8String(name);
    return name;
}

} // namespace platform::l10n
