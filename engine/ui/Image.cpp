/*
 * Keeps the fill fraction within [0, 1], whether set by code or by a field visitor.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/Fields.h"

namespace engine {

void Image::SetFillAmount(float amount) {
    if (!std::isnan(amount)) {
        _fillAmount = std::clamp(amount, 0.0F, 1.0F);
    }
}

void Image::Fields(FieldVisitor& visitor) {
    Graphic::Fields(visitor);
    visitor.Field("type", _type);
    // The local lets `SetFillAmount` reject NaN before the member changes.
    float fillAmount = _fillAmount;
    visitor.Field("fillAmount", fillAmount);
    SetFillAmount(fillAmount);
}

} // namespace engine
