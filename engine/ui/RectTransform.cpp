/*
 * Converts between the stored position and size delta and the corner offsets and sizes derived
 * from them. The offset setters rewrite both stored values, so that one corner moves while the
 * opposite one stays.
 */
#include "engine/ui/RectTransform.h"

#include "engine/Fields.h"

namespace engine {
namespace {

Vector2 Times(Vector2 left, Vector2 right) { return {left.x * right.x, left.y * right.y}; }

} // namespace

Vector2 RectTransform::OffsetMin() const { return _anchoredPosition - Times(_sizeDelta, _pivot); }

Vector2 RectTransform::OffsetMax() const { return OffsetMin() + _sizeDelta; }

void RectTransform::SetOffsetMin(Vector2 offset) {
    // Taken before either member changes, because `OffsetMin` reads both.
    const Vector2 shift = offset - OffsetMin();
    _sizeDelta = _sizeDelta - shift;
    // With size 100, pivot 0.5 and position 0, moving the corner from -50 to -30 gives size 80 and
    // position 10; the upper corner stays at 50.
    _anchoredPosition = _anchoredPosition + Times(shift, Vector2{1 - _pivot.x, 1 - _pivot.y});
}

void RectTransform::SetOffsetMax(Vector2 offset) {
    const Vector2 shift = offset - OffsetMax();
    _sizeDelta = _sizeDelta + shift;
    _anchoredPosition = _anchoredPosition + Times(shift, _pivot);
}

Vector2 RectTransform::RectSize(Vector2 parentSize) const {
    return Times(parentSize, _anchorMax - _anchorMin) + _sizeDelta;
}

Rect RectTransform::LocalRect(Vector2 parentSize) const {
    const Vector2 size = RectSize(parentSize);
    return Rect{-_pivot.x * size.x, -_pivot.y * size.y, size.x, size.y};
}

void RectTransform::SetSizeWithCurrentAnchors(RectAxis axis, float size, Vector2 parentSize) {
    const Vector2 span = Times(parentSize, _anchorMax - _anchorMin);
    if (axis == RectAxis::Horizontal) {
        // Under a 400-wide parent with anchors 0 and 1, a size of 300 stores -100.
        _sizeDelta.x = size - span.x;
    } else {
        _sizeDelta.y = size - span.y;
    }
}

void RectTransform::Fields(FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("anchorMin", _anchorMin);
    visitor.Field("anchorMax", _anchorMax);
    visitor.Field("pivot", _pivot);
    visitor.Field("anchoredPosition", _anchoredPosition);
    visitor.Field("sizeDelta", _sizeDelta);
}

} // namespace engine
