#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Result.h"

namespace platform::l10n {

/// One translation table: languages as columns, terms as rows, read from one UTF-8 JSON document
///     {"languages": ["Chinese (Simplified)", "English"], "terms": {"确定": ["确定", "OK"]}}
/// (docs/translation-table-format.md). A row holds one entry per language, in the order of
/// "languages"; an empty string or null means "not translated". Immutable once parsed.
class TranslationTable {
public:
    /// Parses and checks a document; errors name `sourceName` and the offending member or term.
    static engine::Result<TranslationTable> Parse(std::string_view json, std::string_view sourceName);
    /// Reads and parses a file; errors name the file.
    static engine::Result<TranslationTable> LoadFile(const std::filesystem::path& file);

    /// Language names in column order.
    const std::vector<std::string>& Languages() const { return _languages; }
    /// The column of a language name (exact match), or `npos`.
    std::size_t LanguageIndex(std::string_view languageName) const;
    /// The translation of `term` in column `languageIndex`; empty when the term or the column has none.
    std::string_view Translation(std::string_view term, std::size_t languageIndex) const;
    std::size_t TermCount() const { return _terms.size(); }

    using Row = std::vector<std::string>;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    using Rows = std::unordered_map<std::string, Row, TextHash, std::equal_to<>>;
    const Rows& Terms() const { return _terms; }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    std::vector<std::string> _languages;
    Rows _terms;
};

} // namespace platform::l10n
