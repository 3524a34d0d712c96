/*
 * Measures engine costs with Google Benchmark: frames over many components, object creation and
 * destruction, template instantiation, resuming tasks and checking weak references. Each benchmark
 * first builds a runtime of its own and holds it in a local until it returns. Set-up stays before
 * the timed loop or between PauseTiming and ResumeTiming, so the figures cover just the operation
 * under test.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Await.h"
#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/ObjectTree.h"
#include "engine/Runtime.h"
#include "engine/Task.h"

namespace {

using namespace engine;

std::unique_ptr<Runtime> MakeRuntime() {
    RuntimeOptions options;
    options.clock = std::make_shared<VirtualClock>();
    options.dataDirectory = "/nonexistent-bench-data";
    return std::make_unique<Runtime>(std::move(options));
}

// Its Update is a single addition, so the frame benchmark shows mainly the engine's cost per
// component. The field names are also the keys in FiftyObjectTemplate and must change together
// with them.
class Spinner : public Component {
public:
    void Fields(FieldVisitor& visitor) override {
        Component::Fields(visitor);
        visitor.Field("angle", _angle);
        visitor.Field("count", _count);
        visitor.Field("label", _label);
    }

protected:
    void Update() override { _angle += 0.5F; }

private:
    float _angle = 0;
    std::int32_t _count = 0;
    std::string _label = "spinner";
};

void BM_FrameWithActiveComponents(benchmark::State& state) {
    auto runtime = MakeRuntime();
    const auto count = state.range(0);
    for (std::int64_t i = 0; i < count; ++i) {
        GameObject::Create("spinner")->AddComponent<Spinner>();
    }
    // Done before the timed loop, so that this one-time work does not count.
    runtime->RunFrame(); // Start for all of them
    for (auto _ : state) {
        runtime->RunFrame();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FrameWithActiveComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CreateAndDestroyObjects(benchmark::State& state) {
    auto runtime = MakeRuntime();
    const auto count = state.range(0);
    std::vector<GameObject*> objects;
    objects.reserve(static_cast<std::size_t>(count));
    for (auto _ : state) {
        for (std::int64_t i = 0; i < count; ++i) {
            GameObject* object = GameObject::Create("object");
            object->AddComponent<Spinner>();
            objects.push_back(object);
        }
        for (GameObject* object : objects) {
            Destroy(object);
        }
        // The pointers are dropped before the frame runs, and clear keeps the reserved capacity,
        // so later rounds do not reallocate. The frame is timed too, which counts whatever work
        // Destroy leaves to it.
        objects.clear();
        runtime->RunFrame();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CreateAndDestroyObjects)->Arg(10000)->Unit(benchmark::kMillisecond);

// One root and 49 children make the fifty objects, each with a Bench.Spinner; the root's has no
// field values. The type name must match the one registered in BM_InstantiateTemplate.
std::string FiftyObjectTemplate() {
    std::string children;
    for (int i = 0; i < 49; ++i) {
        if (i > 0) {
            children += ",";
        }
        children += R"({"name":"child)" + std::to_string(i) +
                    R"(","position":[1,2,3],"components":[{"type":"Bench.Spinner","fields":{"angle":1.5,"count":3,"label":"x"}}]})";
    }
    return R"({"format":1,"objects":[{"name":"root","components":[{"type":"Bench.Spinner"}],"children":[)" + children +
           "]}]}";
}

void BM_InstantiateTemplate(benchmark::State& state) {
    auto runtime = MakeRuntime();
    (void)runtime->Types().Register<Spinner>("Bench.Spinner");
    // Parsed once outside the loop, so the timing covers Instantiate without the JSON work.
    const auto parsed = Template::Parse(FiftyObjectTemplate(), "bench.prefab");
    if (!parsed) {
        state.SkipWithError(parsed.Error().c_str());
        return;
    }
    const Template& source = *parsed.Value();
    for (auto _ : state) {
        auto instance = Instantiate(source);
        benchmark::DoNotOptimize(instance);
        // Removing the instance is not timed, but it happens every round so that instances do not
        // pile up.
        state.PauseTiming();
        DestroyImmediate(instance.Value());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InstantiateTemplate)->Unit(benchmark::kMicrosecond);

void BM_ResumeWaitingTasks(benchmark::State& state) {
    auto runtime = MakeRuntime();
    const auto count = state.range(0);
    std::int64_t resumed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::int64_t i = 0; i < count; ++i) {
            // The counter is a parameter, not a capture: the closure is a temporary that is gone
            // by the time the suspended coroutine resumes, while the reference in the coroutine's
            // frame still points at the local above.
            [](std::int64_t& counter) -> Task<> {
                co_await NextFrame();
                ++counter;
            }(resumed)
                                             .Forget();
        }
        state.ResumeTiming();
        runtime->RunFrame();
    }
    // Each round must resume all its tasks in its one frame: 3 rounds of 10000 have to give 30000.
    if (resumed != state.iterations() * count) {
        state.SkipWithError("not every task resumed");
    }
    state.SetItemsProcessed(resumed);
}
BENCHMARK(BM_ResumeWaitingTasks)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_WeakReferenceCheck(benchmark::State& state) {
    auto runtime = MakeRuntime();
    const Ref<GameObject> alive(GameObject::Create("alive"));
    GameObject* doomed = GameObject::Create("doomed");
    // Taken while the object still exists, so the loop checks one reference to a living object and
    // one whose target was destroyed.
    const Ref<GameObject> dead(doomed);
    DestroyImmediate(doomed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(alive.IsAlive());
        benchmark::DoNotOptimize(dead.IsAlive());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_WeakReferenceCheck);

} // namespace
