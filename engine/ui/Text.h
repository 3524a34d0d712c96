#pragma once

#include <string>

#include "engine/Math.h"
#include "engine/ui/Graphic.h"

namespace engine {

/// Where the text sits inside its rectangle.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

/// A text label.
///
/// With rich text on, the text may carry markup tags: b, i, u, s, sub, sup, mark, color, size, alpha,
/// font and link, each opened as `<name>` or `<name=value>` and closed as `</name>`. They are not shown;
/// any other `<...>` is shown as written. Links are written `<link="ID">shown text</link>` (the quotes
/// may be single or left out); a link left open runs to the end of the text.
///
/// Layout model, until a front end lays text out for real: the visible characters (code points) sit on
/// one line starting at x = 0, the left edge of the label's rectangle, each `FontSize() * 0.5` wide; the
/// line spans the whole height of the rectangle. Alignment does not move it.
class Text : public Graphic {
public:
    /// The text as set, markup included.
    const std::string& GetText() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }
    /// In points; negative sizes are stored as 0.
    float FontSize() const { return _fontSize; }
    void SetFontSize(float size);
    TextAnchor Alignment() const { return _alignment; }
    void SetAlignment(TextAnchor alignment) { _alignment = alignment; }
    /// Whether markup tags are interpreted; when off the text is shown as written and has no links.
    bool SupportRichText() const { return _supportRichText; }
    void SetSupportRichText(bool supportRichText) { _supportRichText = supportRichText; }

    /// The text as shown: without markup tags when rich text is on.
    std::string VisibleText() const;
    /// The id of the link under `localPosition` (relative to the lower-left corner of the label's
    /// rectangle, see the layout model above); empty when no link is there.
    std::string FindLinkAt(Vector2 localPosition) const;

    void Fields(FieldVisitor& visitor) override;

private:
    std::string _text;
    float _fontSize = 14;
    TextAnchor _alignment = TextAnchor::UpperLeft;
    bool _supportRichText = true;
};

} // namespace engine
