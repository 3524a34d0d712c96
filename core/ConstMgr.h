#pragma once

#include "core/ConstAnimationCurve.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Ref.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// A named colour of `ConstMgr`, set in the scene.
struct ConstColor {
    std::string Name;
    engine::Color Value;
};

/// Named colours and curves and the anchor objects of auxiliary effects, filled in the scene and looked
/// up by name. One is expected per scene; the last one to wake is `Intance`. Main thread only.
///
/// Scene fields: "PivotFxFireBottom", "PivotFxFireTop" (object lists); the colours as the parallel lists
/// "ConstColors.Name" (texts) and "ConstColors.Value" (four numbers per colour: red, green, blue, alpha);
/// the curves as "ConstAnimationCurves.Name" (texts), "ConstAnimationCurves.KeyCount" (keys per curve)
/// and "ConstAnimationCurves.Keys" (time, value pairs of all curves, one curve after the other).
class ConstMgr : public engine::Component {
public:
    /// The component that woke last; empty once it is destroyed.
    static inline engine::Ref<ConstMgr> Intance;

    std::vector<engine::Ref<engine::GameObject>> PivotFxFireBottom;
    std::vector<engine::Ref<engine::GameObject>> PivotFxFireTop;
    std::vector<ConstAnimationCurve> ConstAnimationCurves;
    std::vector<ConstColor> ConstColors;

    /// A copy of the first curve named `name`, or empty.
    std::optional<AnimationCurve> GetCurve(std::string_view name) const;
    /// The first colour named `colorName`, or transparent black (all channels 0).
    engine::Color GetColor(std::string_view colorName) const;

    void Fields(engine::FieldVisitor& visitor) override;

protected:
    void Awake() override;

private:
    void ColorFields(engine::FieldVisitor& visitor);
    void CurveFields(engine::FieldVisitor& visitor);
};
