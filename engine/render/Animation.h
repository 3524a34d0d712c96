#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"

namespace engine {

/// Plays named clips, one at a time. Nothing is animated yet: a clip is a name and a length, and what
/// is tracked is which clip plays and for how long. Time is game time (scaled, stops while the time
/// scale is 0), advanced in Update, so a clip only progresses while the component is active and
/// enabled. A clip that does not loop stops once its length has passed.
class Animation : public Component {
public:
    struct Clip {
        std::string name;
        /// Seconds of game time.
        double length = 0;
        bool loop = false;
    };

    /// Adds a clip, or replaces the one with the same name (a playing clip goes on with the new
    /// length). Negative lengths are stored as 0.
    void AddClip(std::string name, double lengthSeconds, bool loop = false);
    /// Stops it first when it is playing. False when there is no such clip.
    bool RemoveClip(std::string_view name);
    const std::vector<Clip>& Clips() const { return _clips; }
    bool HasClip(std::string_view name) const { return FindClip(name) != nullptr; }

    /// The clip `Play()` plays, and the one started automatically.
    const std::string& DefaultClip() const { return _defaultClip; }
    void SetDefaultClip(std::string name) { _defaultClip = std::move(name); }
    /// Whether the default clip starts when the component starts.
    bool PlayAutomatically() const { return _playAutomatically; }
    void SetPlayAutomatically(bool playAutomatically) { _playAutomatically = playAutomatically; }

    /// Plays the clip from its beginning, stopping the one playing. False, changing nothing, when
    /// there is no such clip.
    bool Play(std::string_view name);
    bool Play() { return Play(_defaultClip); }
    bool IsPlaying() const { return !_playing.empty(); }
    bool IsPlaying(std::string_view name) const { return !_playing.empty() && _playing == name; }
    /// Seconds of game time the playing clip has played (wrapped for a looping one); 0 when stopped.
    double PlayingTime() const { return _time; }
    void Stop();

    void Fields(FieldVisitor& visitor) override;

protected:
    void Start() override;
    void Update() override;

private:
    const Clip* FindClip(std::string_view name) const;

    std::vector<Clip> _clips;
    std::string _defaultClip;
    bool _playAutomatically = true;
    std::string _playing;
    double _time = 0;
};

} // namespace engine
