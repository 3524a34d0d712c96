// Cost of one post on the event bus against two references: a plain loop over std::function found
// through one string-keyed map lookup, and Boost.Signals2 found the same way. Every benchmark reports
// "allocs/post", counted by the replaced global operator new below.

#include <benchmark/benchmark.h>

#include <boost/signals2.hpp>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/NotificationCentre.h"
#include "core/Notify.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"

namespace {

std::atomic<std::size_t> gAllocations{0};

} // namespace

// Counting replacements of the global allocation functions; the whole process (the shell library
// included) allocates through them. They stay out of line so that the compiler pairs each delete with
// its new rather than with the malloc and free inside.
[[gnu::noinline]] void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
    return ::operator new(size);
}
[[gnu::noinline]] void operator delete(void* memory) noexcept {
    std::free(memory);
}
[[gnu::noinline]] void operator delete[](void* memory) noexcept {
    std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}
[[gnu::noinline]] void operator delete[](void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}

namespace {

const std::string kEventName = "Bench.Event";

/// Counts what the timed loop allocated, per iteration.
class AllocationMeter {
public:
    explicit AllocationMeter(benchmark::State& state) : _state(state), _before(gAllocations.load()) {}
    AllocationMeter(const AllocationMeter&) = delete;
    AllocationMeter& operator=(const AllocationMeter&) = delete;
    ~AllocationMeter() {
        _state.counters["allocs/post"] = benchmark::Counter(static_cast<double>(gAllocations.load() - _before),
                                                            benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& _state;
    std::size_t _before;
};

/// A runtime and a centre on its own object, as the game manager sets it up.
class CentreSetUp {
public:
    CentreSetUp() {
        engine::RuntimeOptions options;
        options.clock = std::make_shared<engine::VirtualClock>();
        _runtime = std::make_unique<engine::Runtime>(std::move(options));
        engine::GameObject* host = engine::GameObject::Create("GameMgr");
        Centre = host->AddComponent<NotificationCentre>();
        Owner = engine::GameObject::Create("owner");
    }

private:
    std::unique_ptr<engine::Runtime> _runtime;

public:
    NotificationCentre* Centre = nullptr;
    engine::GameObject* Owner = nullptr;
};

enum class ListenerKind { EngineObject, PlainObject };

void CentrePost(benchmark::State& state, ListenerKind kind) {
    CentreSetUp setUp;
    int plainOwner = 0;
    std::size_t calls = 0;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        const NC_Listener owner = kind == ListenerKind::EngineObject ? NC_Listener(setUp.Owner) : NC_Listener(&plainOwner);
        setUp.Centre->Add(owner, kEventName, [&calls] { ++calls; });
    }
    setUp.Centre->Post(kEventName); // sorts once; every timed post finds the list in order
    {
        const AllocationMeter meter(state);
        for (auto _ : state) {
            setUp.Centre->Post(kEventName);
            benchmark::DoNotOptimize(calls);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Centre_EngineListener(benchmark::State& state) {
    CentrePost(state, ListenerKind::EngineObject);
}
void BM_Centre_PlainListener(benchmark::State& state) {
    CentrePost(state, ListenerKind::PlainObject);
}

void BM_Centre_PayloadHandlers(benchmark::State& state) {
    CentreSetUp setUp;
    std::size_t calls = 0;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        setUp.Centre->Add(setUp.Owner, kEventName, [&calls](Notify& notify) { calls += notify.Key.size(); });
    }
    setUp.Centre->Post(kEventName);
    {
        const AllocationMeter meter(state);
        for (auto _ : state) {
            setUp.Centre->Post(kEventName);
            benchmark::DoNotOptimize(calls);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainFunctionLoop(benchmark::State& state) {
    std::unordered_map<std::string, std::vector<std::function<void()>>> handlers;
    std::size_t calls = 0;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        handlers[kEventName].emplace_back([&calls] { ++calls; });
    }
    {
        const AllocationMeter meter(state);
        for (auto _ : state) {
            const auto found = handlers.find(kEventName);
            if (found != handlers.end()) {
                for (const auto& handler : found->second) {
                    handler();
                }
            }
            benchmark::DoNotOptimize(calls);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BoostSignals2(benchmark::State& state) {
    std::unordered_map<std::string, std::unique_ptr<boost::signals2::signal<void()>>> signals;
    auto& signal = signals[kEventName];
    signal = std::make_unique<boost::signals2::signal<void()>>();
    std::size_t calls = 0;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        signal->connect([&calls] { ++calls; });
    }
    {
        const AllocationMeter meter(state);
        for (auto _ : state) {
            const auto found = signals.find(kEventName);
            if (found != signals.end()) {
                (*found->second)();
            }
            benchmark::DoNotOptimize(calls);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_PlainFunctionLoop)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_Centre_EngineListener)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_Centre_PlainListener)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_Centre_PayloadHandlers)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_BoostSignals2)->Arg(1)->Arg(10)->Arg(100);
