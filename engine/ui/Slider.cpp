/*
 * Holds a clamped value and tells listeners when it changes. The setters and the field visit all
 * pass through `Store`, whose result decides whether `SetValue` notifies; the other two ignore it.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/Fields.h"
#include "engine/Ref.h"

namespace engine {

bool Slider::Store(float value) {
    if (std::isnan(value)) {
        return false;
    }
    const float clamped = std::clamp(value, kMinValue, kMaxValue);
    // Compared after clamping, so setting 5 on a slider already at 1 is no change and runs no
    // listener.
    if (clamped == _value) {
        return false;
    }
    _value = clamped;
    return true;
}

void Slider::SetValue(float value) {
    if (!Store(value)) {
        return;
    }
    // Lets the callback list check between listeners whether the slider still exists.
    const Ref<Slider> self(this);
    // A copy: a listener may set the value again, or destroy the slider and its members with it.
    const float newValue = _value;
    _onValueChanged.Invoke([&self] { return self.IsAlive(); }, newValue);
}

void Slider::SetValueWithoutNotify(float value) { Store(value); }

Slider::ListenerId Slider::AddValueChangedListener(ValueChangedListener listener) {
    return _onValueChanged.Add(std::move(listener));
}

bool Slider::RemoveValueChangedListener(ListenerId id) { return _onValueChanged.Remove(id); }

void Slider::Fields(FieldVisitor& visitor) {
    Component::Fields(visitor);
    // A local keeps an out-of-range or NaN value from reaching the member.
    float value = _value;
    visitor.Field("value", value);
    Store(value);
}

} // namespace engine
