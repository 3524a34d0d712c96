/*
 * Strips markup from a label and finds the link under a point. Both queries run `LayOut` afresh on
 * the current text, so nothing is cached that a setter would have to invalidate. `LayOut` scans
 * the bytes once, lets `ParseTag` judge each `<...>` candidate, and records a link index per
 * visible code point, which `FindLinkAt` then looks up by horizontal position.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/Fields.h"

namespace engine {
namespace {

constexpr std::array<std::string_view, 12> kKnownTags = {"b",    "i",     "u",    "s",     "sub",  "sup",
                                                         "mark", "color", "size", "alpha", "font", "link"};

bool IsKnownTag(std::string_view name) { return std::ranges::find(kKnownTags, name) != kKnownTags.end(); }

bool IsAsciiLetter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U; }

// The views point into the parsed text, so a tag must not outlive it.
struct Tag {
    bool closing = false;
    std::string_view name;
    std::string_view value;
};

/// Reads `inner` (what stands between '<' and '>') as a tag; false when it is not a known one.
bool ParseTag(std::string_view inner, Tag& tag) {
    tag.closing = !inner.empty() && inner.front() == '/';
    if (tag.closing) {
        inner.remove_prefix(1);
    }
    std::size_t nameLength = 0;
    while (nameLength < inner.size() && IsAsciiLetter(inner[nameLength])) {
        ++nameLength;
    }
    tag.name = inner.substr(0, nameLength);
    std::string_view rest = inner.substr(nameLength);
    // The match is exact and case-sensitive, so `<B>` stays visible text.
    if (!IsKnownTag(tag.name)) {
        return false;
    }
    if (tag.closing) {
        // A closing tag takes nothing after its name: `</b >` is shown as written.
        return rest.empty();
    }
    if (rest.empty()) {
        return true;
    }
    if (rest.front() != '=') {
        // Attribute lists ("<font name=x>") are accepted, their content ignored.
        return rest.front() == ' ';
    }
    rest.remove_prefix(1);
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (rest.size() >= 2 && (rest.front() == '"' || rest.front() == '\'') && rest.back() == rest.front()) {
        rest = rest.substr(1, rest.size() - 2);
    }
    tag.value = rest;
    return true;
}

// Owns copies of the text and the link ids, so it stays valid without the source string.
struct Layout {
    std::string visible;
    /// For each visible code point, the index of its link in `links`, or -1.
    std::vector<int> linkOfGlyph;
    std::vector<std::string> links;
};

Layout LayOut(std::string_view text, bool richText) {
    Layout layout;
    layout.visible.reserve(text.size());
    int currentLink = -1;
    const auto append = [&](char byte) {
        layout.visible.push_back(byte);
        // Only a lead byte adds an entry, so a three-byte character takes one glyph slot.
        if (!IsContinuationByte(byte)) {
            layout.linkOfGlyph.push_back(currentLink);
        }
    };
    std::size_t position = 0;
    while (position < text.size()) {
        const char byte = text[position];
        if (richText && byte == '<') {
            const std::size_t close = text.find('>', position + 1);
            if (close != std::string_view::npos) {
                const std::string_view inner = text.substr(position + 1, close - position - 1);
                Tag tag;
                // An inner '<' means this one opens no tag. In `a < b <i>c</i>` the first '<' is
                // kept as text and the scan goes on to find `<i>`.
                if (inner.find('<') == std::string_view::npos && ParseTag(inner, tag)) {
                    if (tag.name == "link") {
                        if (tag.closing) {
                            // Closing does not return to an enclosing link: text after an inner
                            // `</link>` has none.
                            currentLink = -1;
                        } else {
                            layout.links.emplace_back(tag.value);
                            currentLink = static_cast<int>(layout.links.size()) - 1;
                        }
                    }
                    position = close + 1;
                    continue;
                }
            }
        }
        append(byte);
        ++position;
    }
    return layout;
}

} // namespace

void Text::SetFontSize(float size) { _fontSize = size > 0 ? size : 0; }

std::string Text::VisibleText() const { return LayOut(_text, _supportRichText).visible; }

std::string Text::FindLinkAt(Vector2 localPosition) const {
    const float glyphWidth = _fontSize * 0.5F;
    // Written as a negation so that a NaN position is rejected too.
    if (!_supportRichText || glyphWidth <= 0 || !(localPosition.x >= 0)) {
        return {};
    }
    const Layout layout = LayOut(_text, true);
    // At font size 14 a glyph is 7 wide, so x = 20 gives index 2, the third code point.
    const double index = std::floor(static_cast<double>(localPosition.x) / glyphWidth);
    // Compared as doubles before the cast, since converting a huge or infinite index to an integer
    // would be undefined.
    if (index >= static_cast<double>(layout.linkOfGlyph.size())) {
        return {};
    }
    const int link = layout.linkOfGlyph[static_cast<std::size_t>(index)];
    return link < 0 ? std::string{} : layout.links[static_cast<std::size_t>(link)];
}

void Text::Fields(FieldVisitor& visitor) {
    Graphic::Fields(visitor);
    visitor.Field("text", _text);
    visitor.Field("fontSize", _fontSize);
    visitor.Field("alignment", _alignment);
    visitor.Field("supportRichText", _supportRichText);
    // Turns a negative or NaN size written by the visitor into 0.
    SetFontSize(_fontSize);
}

} // namespace engine
