#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/ui/CallbackList.h"

namespace engine {

/// A slider whose value runs over the fixed range [0, 1].
class Slider : public Component {
public:
    using ValueChangedListener = std::function<void(float value)>;
    using ListenerId = CallbackList<float>::Id;

    static constexpr float kMinValue = 0;
    static constexpr float kMaxValue = 1;

    float Value() const { return _value; }
    /// Clamps to [kMinValue, kMaxValue]; NaN is ignored. When the stored value changes, the listeners
    /// run inside this call, in the order they were added, with the new value. A listener may destroy
    /// the slider; the remaining listeners are then skipped.
    void SetValue(float value);
    /// Like `SetValue` without running the listeners (a view reflecting state it was handed).
    void SetValueWithoutNotify(float value);

    ListenerId AddValueChangedListener(ValueChangedListener listener);
    /// False when no listener has this id.
    bool RemoveValueChangedListener(ListenerId id);
    void RemoveAllValueChangedListeners() { _onValueChanged.Clear(); }

    void Fields(FieldVisitor& visitor) override;

private:
    /// True when the stored value changed.
    bool Store(float value);

    float _value = 0;
    CallbackList<float> _onValueChanged{"Slider.onValueChanged"};
};

} // namespace engine
