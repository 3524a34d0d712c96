/*
 * Turns a JSON document into a table with one column per language and one row per term, then
 * answers lookups in it. LoadFile reads a file's bytes and hands them to Parse, which checks the
 * languages first because their number is the width every term row must have. A failed check
 * returns at once, so a partly filled table never reaches the caller. For a lookup, LanguageIndex
 * turns a language name into the column that Translation takes.
 */
#include "platform/l10n/TranslationTable.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <unordered_set>

namespace platform::l10n {
namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

} // namespace

engine::Result<TranslationTable> TranslationTable::Parse(std::string_view json, std::string_view sourceName) {
    const std::string source(sourceName);
    nlohmann::json document;
    try {
        // The parser reports malformed text by throwing; the handler turns that into a failed
        // result, so callers have one way to check for errors.
        document = nlohmann::json::parse(json.begin(), json.end());
    } catch (const nlohmann::json::parse_error& error) {
        return engine::Result<TranslationTable>::Fail(source + ": not a JSON document: " + error.what());
    }
    if (!document.is_object()) {
        return engine::Result<TranslationTable>::Fail(source + ": the document must be a JSON object");
    }

    TranslationTable table;
    const auto languages = document.find("languages");
    if (languages == document.end() || !languages->is_array() || languages->empty()) {
        return engine::Result<TranslationTable>::Fail(source + ": \"languages\" must be a non-empty array of names");
    }
    std::unordered_set<std::string> seen;
    for (const auto& language : *languages) {
        if (!language.is_string() || language.get_ref<const std::string&>().empty()) {
            return engine::Result<TranslationTable>::Fail(source + ": every entry of \"languages\" must be a non-empty string");
        }
        const auto& name = language.get_ref<const std::string&>();
        // The insert reports false for a name already in the set. A repeated name has to fail,
        // since LanguageIndex stops at the first match and the later column could not be reached
        // by name.
        if (!seen.insert(name).second) {
            return engine::Result<TranslationTable>::Fail(source + ": language " + Quoted(name) + " is listed twice");
        }
        table._languages.push_back(name);
    }

    const auto terms = document.find("terms");
    if (terms == document.end() || !terms->is_object()) {
        return engine::Result<TranslationTable>::Fail(source + ": \"terms\" must be an object of term rows");
    }
    for (const auto& [term, row] : terms->items()) {
        // With two languages, a row of one or three entries fails here, so a column index that
        // fits one stored row fits them all.
        if (!row.is_array() || row.size() != table._languages.size()) {
            return engine::Result<TranslationTable>::Fail(
                source + ": term " + Quoted(term) + " must be an array of " + std::to_string(table._languages.size()) +
                " translations, one per language");
        }
        Row texts;
        texts.reserve(row.size());
        for (const auto& text : row) {
            if (text.is_null()) {
                // A null still takes its place as an empty string, which keeps later entries in
                // their columns: in ["a", null, "c"], "c" stays at index 2.
                texts.emplace_back();
            } else if (text.is_string()) {
                texts.push_back(text.get<std::string>());
            } else {
                return engine::Result<TranslationTable>::Fail(source + ": term " + Quoted(term) +
                                                              " has a translation that is neither a string nor null");
            }
        }
        table._terms.emplace(term, std::move(texts));
    }
    return engine::Result<TranslationTable>::Ok(std::move(table));
}

engine::Result<TranslationTable> TranslationTable::LoadFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return engine::Result<TranslationTable>::Fail(file.string() + ": cannot open the translation table");
    }
    std::ostringstream content;
    // An empty file leaves the content empty, which Parse then rejects as not being JSON.
    content << stream.rdbuf();
    return Parse(content.str(), file.string());
}

std::size_t TranslationTable::LanguageIndex(std::string_view languageName) const {
    for (std::size_t index = 0; index < _languages.size(); ++index) {
        if (_languages[index] == languageName) {
            return index;
        }
    }
    return npos;
}

std::string_view TranslationTable::Translation(std::string_view term, std::size_t languageIndex) const {
    const auto row = _terms.find(term);
    // The range check also catches npos, the largest size_t, so the result of a failed
    // LanguageIndex can be passed on and gives an empty text.
    if (row == _terms.end() || languageIndex >= row->second.size()) {
        return {};
    }
    // The view points into the table's own string, so it must not outlive the table.
    return row->second[languageIndex];
}

} // namespace platform::l10n
