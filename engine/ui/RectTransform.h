#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

enum class RectAxis { Horizontal, Vertical };

/// The layout rectangle of a widget, relative to its parent's rectangle. It sits beside the object's
/// transform and does not move it.
///
/// Anchors are fractions of the parent's rectangle (0,0 its lower-left corner, 1,1 its upper-right);
/// offsets are in canvas units from the anchor corners to the rectangle's corners. What is stored is
/// the anchored position (of the pivot, from the anchor reference point) and the size delta (the
/// rectangle's size minus the anchors' span); the offsets follow from them:
///     offsetMin = anchoredPosition - sizeDelta * pivot,  offsetMax = offsetMin + sizeDelta.
class RectTransform : public Component {
public:
    Vector2 AnchorMin() const { return _anchorMin; }
    void SetAnchorMin(Vector2 anchor) { _anchorMin = anchor; }
    Vector2 AnchorMax() const { return _anchorMax; }
    void SetAnchorMax(Vector2 anchor) { _anchorMax = anchor; }
    /// The point the rectangle is placed and sized about, as a fraction of its own size.
    Vector2 Pivot() const { return _pivot; }
    void SetPivot(Vector2 pivot) { _pivot = pivot; }
    Vector2 AnchoredPosition() const { return _anchoredPosition; }
    void SetAnchoredPosition(Vector2 position) { _anchoredPosition = position; }
    Vector2 SizeDelta() const { return _sizeDelta; }
    void SetSizeDelta(Vector2 sizeDelta) { _sizeDelta = sizeDelta; }

    /// Lower-left corner relative to the lower-left anchor.
    Vector2 OffsetMin() const;
    /// Moves the lower-left corner, keeping the upper-right one where it is.
    void SetOffsetMin(Vector2 offset);
    /// Upper-right corner relative to the upper-right anchor.
    Vector2 OffsetMax() const;
    /// Moves the upper-right corner, keeping the lower-left one where it is.
    void SetOffsetMax(Vector2 offset);

    /// The rectangle's size inside a parent rectangle of `parentSize`.
    Vector2 RectSize(Vector2 parentSize) const;
    /// The rectangle in its own space: the pivot at the origin.
    Rect LocalRect(Vector2 parentSize) const;
    /// Gives the rectangle `size` along `axis` inside a parent of `parentSize`, keeping the anchors and
    /// the pivot's place.
    void SetSizeWithCurrentAnchors(RectAxis axis, float size, Vector2 parentSize);

    void Fields(FieldVisitor& visitor) override;

private:
    Vector2 _anchorMin{0.5F, 0.5F};
    Vector2 _anchorMax{0.5F, 0.5F};
    Vector2 _pivot{0.5F, 0.5F};
    Vector2 _anchoredPosition;
    Vector2 _sizeDelta{100, 100};
};

} // namespace engine
