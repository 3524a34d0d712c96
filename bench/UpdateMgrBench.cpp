#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/UpdateMgr.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"

namespace {

/// One pass of the update manager over `records` registrations, due every frame, spread over 100
/// objects; the frame around it has nothing else to do.
void BM_UpdateMgrPass(benchmark::State& state) {
    engine::RuntimeOptions options;
    options.clock = std::make_shared<engine::VirtualClock>();
    options.dataDirectory = "/nonexistent-bench-data";
    engine::Runtime runtime(options);
    auto* manager = engine::GameObject::Create("UpdateMgr")->AddComponent<UpdateMgr>();
    std::vector<engine::GameObject*> owners;
    for (int i = 0; i < 100; ++i) {
        owners.push_back(engine::GameObject::Create("owner"));
    }
    std::int64_t calls = 0;
    const auto records = state.range(0);
    for (std::int64_t i = 0; i < records; ++i) {
        manager->AddUpdate(owners[static_cast<std::size_t>(i) % owners.size()], 0.0F, [&calls] { ++calls; }, false);
    }
    runtime.RunFrame(); // the records join
    for (auto _ : state) {
        runtime.RunFrame();
    }
    state.SetItemsProcessed(calls);
}
BENCHMARK(BM_UpdateMgrPass)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
