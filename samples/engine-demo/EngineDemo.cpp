// A small scene run headless on the engine layer: a component turning at a fixed speed, a routine
// counting real seconds and a task waiting on game time, until the narrator quits the loop.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/Await.h"
#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/Task.h"

namespace {

using namespace engine;

class Spinner : public Component {
public:
    void Fields(FieldVisitor& visitor) override {
        Component::Fields(visitor);
        visitor.Field("degreesPerSecond", _degreesPerSecond);
    }
    float Angle() const { return _angle; }

protected:
    // Scaling by the frame's duration keeps the speed independent of the frame rate: at 90 degrees
    // per second, sixty frames of 1/60 s add about 90 degrees, and so do thirty of 1/30 s.
    void Update() override { _angle += _degreesPerSecond * static_cast<float>(Runtime::Current().GetTime().DeltaTime()); }

private:
    float _degreesPerSecond = 0;
    float _angle = 0;
};

// Runs two timers side by side from `Start`: a routine that logs in real time and a task that
// waits in game time, reads the spinner's angle and ends the program.
class Narrator : public Component {
public:
    void Fields(FieldVisitor& visitor) override {
        Component::Fields(visitor);
        visitor.Field("seconds", _seconds);
        visitor.Field("target", _target);
    }

protected:
    void Start() override {
        Log::Info("demo: the scene started; the spinner turns for " + std::to_string(_seconds) + " s of game time");
        StartCoroutine(CountRealSeconds());
        FinishLater().Named("demo finish").Forget();
    }

private:
    Routine CountRealSeconds() {
        // The loop has no exit of its own and goes on until it is stopped from outside. The wait
        // comes first, so step 1 is logged after about 0.5 s and step 4 after about 2 s.
        for (int second = 1;; ++second) {
            co_yield WaitForSecondsRealtime(0.5);
            Log::Info("demo: routine step " + std::to_string(second) + " at frame " +
                      std::to_string(Runtime::Current().GetTime().FrameCount()));
        }
    }

    Task<> FinishLater() {
        // The task is detached and may outlive this component. The `Ref` is taken before the first
        // suspension so that it can tell afterwards whether the members may still be touched.
        const Ref<Narrator> self(this);
        co_await Delay(_seconds, TimeKind::Game);
        if (!self) {
            co_return;
        }
        // A missing or destroyed spinner counts as 0 degrees. The cast in the log line cuts the
        // fraction off, so 89.9 is reported as 89.
        const float angle = _target ? _target->Angle() : 0;
        Log::Info("demo: done after " + std::to_string(Runtime::Current().GetTime().FrameCount()) +
                  " frames; the spinner turned " + std::to_string(static_cast<int>(angle)) + " degrees");
        Runtime::Current().Quit(0);
    }

    double _seconds = 1;
    Ref<Spinner> _target;
};

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path data = argc > 1 ? argv[1] : "samples/engine-demo/data";
    RuntimeOptions options;
    options.dataDirectory = data;
    Runtime runtime(options);
    (void)runtime.Types().Register<Spinner>("Demo.Spinner");
    (void)runtime.Types().Register<Narrator>("Demo.Narrator");
    runtime.GetTime().SetTargetFrameRate(60);
    // The component types have to be registered before this point, so that the scene can create
    // them by name.
    if (const Status loaded = runtime.Scenes().LoadScene(0); !loaded) {
        std::fprintf(stderr, "engine demo: %s\n", loaded.Error().c_str());
        return 1;
    }
    return runtime.Run(-1, 10.0);
}
