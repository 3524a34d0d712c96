#pragma once

#include "engine/Component.h"
#include "engine/render/ColorAdjustments.h"

namespace engine {

/// A post-processing volume: overrides that apply to cameras everywhere (global) or inside the volume,
/// blended by weight; higher priorities win over lower ones.
class Volume : public Component {
public:
    bool IsGlobal() const { return _isGlobal; }
    void SetIsGlobal(bool isGlobal) { _isGlobal = isGlobal; }
    /// How strongly the overrides apply, 0 to 1; clamped, NaN ignored.
    float Weight() const { return _weight; }
    void SetWeight(float weight);
    float Priority() const { return _priority; }
    void SetPriority(float priority) { _priority = priority; }

    /// The colour-adjustments override, owned by the volume and valid while it lives.
    ColorAdjustments& GetColorAdjustments() { return _colorAdjustments; }
    const ColorAdjustments& GetColorAdjustments() const { return _colorAdjustments; }

    void Fields(FieldVisitor& visitor) override;

private:
    bool _isGlobal = true;
    float _weight = 1;
    float _priority = 0;
    ColorAdjustments _colorAdjustments;
};

} // namespace engine
