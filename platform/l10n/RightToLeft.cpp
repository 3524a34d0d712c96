/*
 * Turns text from logical (typing) order into the left-to-right order in which its characters are
 * displayed. Fix cuts the text at line breaks, passes each piece through FixLine and puts the
 * breaks back unchanged, so lines keep their sequence and only the characters within a line move.
 * When ICU reports an error, FixLine returns that line as it came.
 */
#include "platform/l10n/RightToLeft.h"

#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <vector>

namespace platform::l10n {
namespace {

struct BidiDeleter {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

std::string FixLine(std::string_view line) {
    if (line.empty()) {
        return {};
    }
    // The bidi object keeps a pointer into this string's buffer, so the string is declared before
    // it and outlives it.
    const icu::UnicodeString logical = icu::UnicodeString::fromUTF8(icu::StringPiece(line.data(), static_cast<int32_t>(line.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, BidiDeleter> bidi(ubidi_openSized(logical.length(), 0, &status));
    if (U_FAILURE(status)) {
        return std::string(line);
    }
    // UBIDI_DEFAULT_RTL takes the base direction from the line's first strongly directional
    // character, and right-to-left when there is none, as in a line of digits.
    ubidi_setPara(bidi.get(), logical.getBuffer(), logical.length(), UBIDI_DEFAULT_RTL, nullptr, &status);
    if (U_FAILURE(status)) {
        return std::string(line);
    }
    // Mirroring can only keep or shrink the length; removing controls can only shrink it.
    std::vector<UChar> visual(static_cast<std::size_t>(logical.length()) + 1);
    const int32_t length = ubidi_writeReordered(bidi.get(), visual.data(), static_cast<int32_t>(visual.size()),
                                                UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS, &status);
    if (U_FAILURE(status)) {
        return std::string(line);
    }
    std::string result;
    icu::UnicodeString(visual.data(), length).toUTF8String(result);
    return result;
}

} // namespace

std::string RightToLeft::Fix(std::string_view logical) {
    std::string result;
    result.reserve(logical.size());
    std::size_t lineStart = 0;
    std::size_t at = 0;
    while (at < logical.size()) {
        std::size_t breakLength = 0;
        if (logical[at] == '\n') {
            breakLength = 1;
        } else if (logical[at] == '\\' && at + 1 < logical.size() && logical[at + 1] == 'n') {
            // A backslash followed by the letter n is a break of two characters: in abc\ndef it
            // starts at 3 and the next line at 5.
            breakLength = 2;
        }
        if (breakLength == 0) {
            ++at;
            continue;
        }
        result += FixLine(logical.substr(lineStart, at - lineStart));
        result += logical.substr(at, breakLength);
        at += breakLength;
        lineStart = at;
    }
    // The rest after the last break, or the whole text when it has none; it is empty when the text
    // ends in a break.
    result += FixLine(logical.substr(lineStart));
    return result;
}

bool RightToLeft::IsRightToLeftLanguage(std::string_view languageName) {
    static constexpr std::array<std::string_view, 4> kNames{"Arabic", "Hebrew", "Persian", "Urdu"};
    for (const auto name : kNames) {
        // A substring match, so "Arabic (Egypt)" counts too; case matters.
        if (languageName.find(name) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

} // namespace platform::l10n
