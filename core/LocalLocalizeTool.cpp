/*
 * Turns a source text into the text to display. The localisation service is asked first and the
 * escapes in its answer are decoded; a missing translation degrades to a bare placeholder pattern.
 * LoadTranslations fills that same service from a built-in resource, so a lookup made earlier sees
 * just what the service already holds.
 */
#include "core/LocalLocalizeTool.h"

#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "platform/l10n/LocalizationManager.h"

namespace {

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// One pass, so decoded characters are not examined again. A backslash before any other character,
// or at the very end, is kept: two backslashes and an n give one backslash and a line break.
std::string ReplaceEscapes(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\\' && at + 1 < text.size() && (text[at + 1] == 'n' || text[at + 1] == 't')) {
            result += text[at + 1] == 'n' ? '\n' : '\t';
            ++at;
        } else {
            result += text[at];
        }
    }
    return result;
}

} // namespace

std::string LocalLocalizeTool::GetLocalTranslate(std::string_view term) {
    if (term.empty()) {
        return {};
    }
    const std::string translation = platform::l10n::LocalizationManager::Current().GetTranslation(term);
    if (!translation.empty()) {
        return ReplaceEscapes(translation);
    }
    engine::Log::Warning("缺少翻译---" + std::string(term));
    const bool has0 = Contains(term, "{0}");
    const bool has1 = Contains(term, "{1}");
    const bool has2 = Contains(term, "{2}");
    const bool has3 = Contains(term, "{3}");
    // Longest run first, and a gap ends the run: "{0}" with "{2}" but no "{1}" gives "{0}", and a
    // term without "{0}" gives an empty text.
    if (has0 && has1 && has2 && has3) {
        return "{0}{1}{2}{3}";
    }
    if (has0 && has1 && has2) {
        return "{0}{1}{2}";
    }
    if (has0 && has1) {
        return "{0}{1}";
    }
    if (has0) {
        return "{0}";
    }
    return {};
}

engine::Status LocalLocalizeTool::LoadTranslations() {
    const auto text = engine::Runtime::Current().GetResources().LoadText(TranslationsResource);
    if (!text) {
        engine::Log::Warning("[LocalLocalizeTool] No translation table: " + text.Error() +
                             "; texts show their fallbacks");
        return engine::Status::Fail(text.Error());
    }
    auto added = platform::l10n::LocalizationManager::Current().AddTableText(
        text.Value(), "Resources/" + std::string(TranslationsResource));
    if (!added) {
        engine::Log::Error("[LocalLocalizeTool] " + added.Error() + "; texts show their fallbacks");
    }
    return added;
}
