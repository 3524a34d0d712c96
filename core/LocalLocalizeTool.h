#pragma once

#include <string>
#include <string_view>

#include "engine/Result.h"

/// The translation of every text the shell shows, with the Chinese source text as the key.
/// Class-wide; main thread only.
class LocalLocalizeTool {
public:
    LocalLocalizeTool() = delete;

    /// The built-in text that holds the shipped translation table (Resources/Localization/
    /// Translations.json, format in docs/translation-table-format.md).
    static constexpr std::string_view TranslationsResource = "Localization/Translations";

    /// The text to show for `term`: empty for an empty term; the translation in the current language
    /// with backslash-n and backslash-t turned into a line break and a tab; for a missing translation
    /// the warning "缺少翻译---" + term and only the placeholders "{0}".."{3}" that the term holds
    /// ("{0}{1}" for a term with "{0}" and "{1}"), so that formatting shows the bare values.
    static std::string GetLocalTranslate(std::string_view term);

    /// Adds the shipped translation table to the localisation service (needs a live runtime). A
    /// missing table is logged as a warning, an invalid one as an error; both are returned.
    static engine::Status LoadTranslations();
};
