#pragma once

#include <string>
#include <vector>

/// One key of an animation curve: the value the curve has at a time.
struct Keyframe {
    float time = 0;
    float value = 0;

    friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

/// A curve through keyframes, evaluated by linear interpolation between neighbouring keys and held at
/// the first and last key's value outside them. Units of time and value are the user's.
class AnimationCurve {
public:
    AnimationCurve() = default;
    /// Keys in any order; they are kept sorted by time (keys with equal times keep their order).
    explicit AnimationCurve(std::vector<Keyframe> keys);

    /// 0 for a curve without keys.
    float Evaluate(float time) const;
    /// Inserts after any key with the same time.
    void AddKey(Keyframe key);
    /// Sorted by time.
    const std::vector<Keyframe>& Keys() const { return _keys; }

    friend bool operator==(const AnimationCurve&, const AnimationCurve&) = default;

private:
    std::vector<Keyframe> _keys;
};

/// A named curve of `ConstMgr`, set in the scene.
struct ConstAnimationCurve {
    std::string Name;
    AnimationCurve Value;
};
