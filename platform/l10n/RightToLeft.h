#pragma once

#include <string>
#include <string_view>

namespace platform::l10n {

/// Right-to-left text fixing for renderers that draw code points strictly left to right: the text is
/// reordered from logical to visual order with the Unicode bidirectional algorithm (mirrored brackets
/// included). Letters are not reshaped. Thread-safe (no shared state).
class RightToLeft {
public:
    /// The visual order of `logical` (UTF-8; invalid sequences become U+FFFD). Each line is fixed on
    /// its own, for real line breaks and for the two-character sequence backslash-n that translations
    /// use for them, so that line order is kept and the sequence survives. A line's base direction is
    /// that of its first strong character, right-to-left when it has none.
    static std::string Fix(std::string_view logical);
    /// Whether a language name ("Arabic", "Hebrew", "Persian", "Urdu") is written right to left.
    static bool IsRightToLeftLanguage(std::string_view languageName);
};

} // namespace platform::l10n
