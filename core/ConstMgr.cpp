/*
 * Looks up named curves and colours, and exposes both lists to a field visitor that may read or
 * change them. Fields flattens each list into parallel lists, hands those to the visitor and
 * rebuilds the original only if they come back different. The lookups scan in list order, so the
 * first of several entries with the same name wins.
 */
#include "core/ConstMgr.h"

#include "engine/Fields.h"

#include <cstdint>

namespace {

constexpr std::size_t kColorChannels = 4;

} // namespace

void ConstMgr::Awake() {
    Intance = this;
}

// Returns a copy, so changing the result leaves the stored curve as it was.
std::optional<AnimationCurve> ConstMgr::GetCurve(std::string_view name) const {
    for (const ConstAnimationCurve& entry : ConstAnimationCurves) {
        if (entry.Name == name) {
            return entry.Value;
        }
    }
    return std::nullopt;
}

engine::Color ConstMgr::GetColor(std::string_view colorName) const {
    for (const ConstColor& entry : ConstColors) {
        if (entry.Name == colorName) {
            return entry.Value;
        }
    }
    // An unknown name cannot be told apart from a colour stored as transparent black.
    return engine::Color{0, 0, 0, 0};
}

void ConstMgr::Fields(engine::FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("PivotFxFireBottom", PivotFxFireBottom);
    visitor.Field("PivotFxFireTop", PivotFxFireTop);
    CurveFields(visitor);
    ColorFields(visitor);
}

// The lists travel as parallel lists, which is what the field types offer; they are rebuilt only when
// the visitor changed something, so a visitor that only reads them loses nothing.
void ConstMgr::ColorFields(engine::FieldVisitor& visitor) {
    std::vector<std::string> names;
    std::vector<float> values;
    for (const ConstColor& entry : ConstColors) {
        names.push_back(entry.Name);
        values.insert(values.end(), {entry.Value.r, entry.Value.g, entry.Value.b, entry.Value.a});
    }
    const auto namesBefore = names;
    const auto valuesBefore = values;
    visitor.Field("ConstColors.Name", names);
    visitor.Field("ConstColors.Value", values);
    if (names == namesBefore && values == valuesBefore) {
        return;
    }
    std::vector<ConstColor> colors;
    colors.reserve(names.size());
    // The names decide how many colours there are; values beyond the last name are dropped.
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A colour without its four numbers reads as transparent black, as a missing name would.
        engine::Color value{0, 0, 0, 0};
        // The third colour (i = 2) starts at 8 and needs at least 12 values in the list.
        const std::size_t first = i * kColorChannels;
        if (first + kColorChannels <= values.size()) {
            value = engine::Color{values[first], values[first + 1], values[first + 2], values[first + 3]};
        }
        colors.push_back(ConstColor{std::move(names[i]), value});
    }
    ConstColors = std::move(colors);
}

// The keys of all curves share one list of time and value pairs, which the counts divide. Counts
// of 2 and 1 go with six numbers: the first curve takes the first four, the second the last two.
void ConstMgr::CurveFields(engine::FieldVisitor& visitor) {
    std::vector<std::string> names;
    std::vector<std::int32_t> keyCounts;
    std::vector<float> keys;
    for (const ConstAnimationCurve& entry : ConstAnimationCurves) {
        names.push_back(entry.Name);
        keyCounts.push_back(static_cast<std::int32_t>(entry.Value.Keys().size()));
        for (const Keyframe& key : entry.Value.Keys()) {
            keys.insert(keys.end(), {key.time, key.value});
        }
    }
    const auto namesBefore = names;
    const auto countsBefore = keyCounts;
    const auto keysBefore = keys;
    visitor.Field("ConstAnimationCurves.Name", names);
    visitor.Field("ConstAnimationCurves.KeyCount", keyCounts);
    visitor.Field("ConstAnimationCurves.Keys", keys);
    if (names == namesBefore && keyCounts == countsBefore && keys == keysBefore) {
        return;
    }
    std::vector<ConstAnimationCurve> curves;
    curves.reserve(names.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A missing or negative count gives no keys; one that runs past the key list gets the keys left.
        const std::int32_t count = i < keyCounts.size() ? keyCounts[i] : 0;
        std::vector<Keyframe> curveKeys;
        // `next` runs on from curve to curve, so a changed count also shifts the keys of the
        // curves after it. An odd number left at the end is ignored.
        for (std::int32_t k = 0; k < count && next + 2 <= keys.size(); ++k, next += 2) {
            curveKeys.push_back(Keyframe{keys[next], keys[next + 1]});
        }
        // The AnimationCurve constructor sorts again, so the visitor may supply keys in any order.
        curves.push_back(ConstAnimationCurve{std::move(names[i]), AnimationCurve(std::move(curveKeys))});
    }
    ConstAnimationCurves = std::move(curves);
}
