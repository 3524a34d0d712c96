/*
 * Limits a volume's weight and visits its fields, followed by its colour adjustments.
 */
#include "engine/render/Volume.h"

#include <algorithm>
#include <cmath>

#include "engine/Fields.h"

namespace engine {

void Volume::SetWeight(float weight) {
    if (!std::isnan(weight)) {
        _weight = std::clamp(weight, 0.0F, 1.0F);
    }
}

void Volume::Fields(FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("isGlobal", _isGlobal);
    // The copy sends the visited weight through the setter, so 1.5 is stored as 1.
    float weight = _weight;
    visitor.Field("weight", weight);
    SetWeight(weight);
    visitor.Field("priority", _priority);
    _colorAdjustments.Fields(visitor);
}

} // namespace engine
