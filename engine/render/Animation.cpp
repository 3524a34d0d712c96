/*
 * Tracks which clip is playing and for how long. The playing clip is remembered by name, an empty
 * name meaning stopped, and is looked up again on each update, so the clip list can change or be
 * rebuilt while one plays. Updates add the frame's game time and then stop or wrap at the clip's
 * end.
 */
#include "engine/render/Animation.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/Fields.h"
#include "engine/Runtime.h"

namespace engine {

const Animation::Clip* Animation::FindClip(std::string_view name) const {
    const auto found =
        std::find_if(_clips.begin(), _clips.end(), [name](const Clip& clip) { return clip.name == name; });
    // Points into the clip vector, so it is valid only until clips are added, removed or rebuilt.
    return found != _clips.end() ? &*found : nullptr;
}

void Animation::AddClip(std::string name, double lengthSeconds, bool loop) {
    // Written so that NaN, which fails the comparison, is stored as 0 as well.
    const double length = lengthSeconds > 0 ? lengthSeconds : 0;
    for (Clip& clip : _clips) {
        if (clip.name == name) {
            clip.length = length;
            clip.loop = loop;
            return;
        }
    }
    _clips.push_back(Clip{std::move(name), length, loop});
}

bool Animation::RemoveClip(std::string_view name) {
    // Stopped before the clip is erased, so that the playing name does not outlive it.
    if (IsPlaying(name)) {
        Stop();
    }
    return std::erase_if(_clips, [name](const Clip& clip) { return clip.name == name; }) > 0;
}

bool Animation::Play(std::string_view name) {
    if (FindClip(name) == nullptr) {
        return false;
    }
    _playing = std::string(name);
    _time = 0;
    return true;
}

void Animation::Stop() {
    _playing.clear();
    _time = 0;
}

void Animation::Start() {
    // A clip that code started before this point goes on playing instead of being replaced by the
    // default one.
    if (_playAutomatically && !_defaultClip.empty() && !IsPlaying()) {
        Play();
    }
}

void Animation::Update() {
    const Clip* clip = IsPlaying() ? FindClip(_playing) : nullptr;
    if (clip == nullptr) {
        return;
    }
    _time += Runtime::Current().GetTime().DeltaTime();
    if (_time < clip->length) {
        return;
    }
    if (!clip->loop) {
        Stop();
    } else if (clip->length > 0) {
        // Keeps the overshoot, so loops do not drift: with a length of 2, a time of 2.5 becomes
        // 0.5, and a long frame reaching 5 becomes 1.
        _time = std::fmod(_time, clip->length);
    } else {
        // A looping clip of length 0 stays at time 0 and keeps playing; fmod with a zero divisor
        // would give NaN.
        _time = 0;
    }
}

void Animation::Fields(FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("clip", _defaultClip);
    visitor.Field("playAutomatically", _playAutomatically);
    // Clips travel as parallel lists, which is what the field types offer. The clips are rebuilt only
    // when the visitor changed the lists, so that a visitor which only reads them loses no precision.
    std::vector<std::string> names;
    std::vector<float> lengths;
    std::vector<std::string> looping;
    for (const Clip& clip : _clips) {
        names.push_back(clip.name);
        lengths.push_back(static_cast<float>(clip.length));
        if (clip.loop) {
            looping.push_back(clip.name);
        }
    }
    // This tuple refers to the lists themselves while the next one copies them, so comparing the
    // two after the visits shows whether the visitor changed anything.
    const auto original = std::tie(names, lengths, looping);
    const auto before = std::make_tuple(names, lengths, looping);
    visitor.Field("clipNames", names);
    visitor.Field("clipLengths", lengths);
    visitor.Field("loopingClips", looping);
    if (original == before) {
        return;
    }
    std::vector<Clip> clips;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The names decide how many clips there are: names "a" and "b" with the single length 1.5
        // give "b" a length of 0, and surplus lengths are ignored.
        const double length = i < lengths.size() ? lengths[i] : 0.0;
        const bool loop = std::find(looping.begin(), looping.end(), names[i]) != looping.end();
        clips.push_back(Clip{names[i], length > 0 ? length : 0, loop});
    }
    _clips = std::move(clips);
    // A playing clip whose name is still in the new list goes on from its current time.
    if (IsPlaying() && !HasClip(_playing)) {
        Stop();
    }
}

} // namespace engine
