/*
 * Evaluates a piecewise linear curve. The constructor sorts the keys and AddKey inserts in place,
 * because the binary search in Evaluate relies on that order.
 */
#include "core/ConstAnimationCurve.h"

#include <algorithm>
#include <utility>

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : _keys(std::move(keys)) {
    std::stable_sort(_keys.begin(), _keys.end(),
                     [](const Keyframe& left, const Keyframe& right) { return left.time < right.time; });
}

float AnimationCurve::Evaluate(float time) const {
    if (_keys.empty()) {
        return 0;
    }
    if (time <= _keys.front().time) {
        return _keys.front().value;
    }
    // With both ends handled, the search below finds a key that is neither the first nor past the
    // last, so `after - 1` is valid.
    if (time >= _keys.back().time) {
        return _keys.back().value;
    }
    // First key strictly after `time`; the one before it is at or before `time`.
    const auto after =
        std::upper_bound(_keys.begin(), _keys.end(), time, [](float at, const Keyframe& key) { return at < key.time; });
    const Keyframe& right = *after;
    const Keyframe& left = *(after - 1);
    const float span = right.time - left.time;
    if (span <= 0) {
        return right.value;
    }
    // Between keys (0, 10) and (4, 30), time 1 gives the fraction 0.25 and the value 15.
    const float fraction = (time - left.time) / span;
    return left.value + (right.value - left.value) * fraction;
}

void AnimationCurve::AddKey(Keyframe key) {
    const auto at = std::upper_bound(_keys.begin(), _keys.end(), key.time,
                                     [](float time, const Keyframe& existing) { return time < existing.time; });
    _keys.insert(at, key);
}
