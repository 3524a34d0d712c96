// Cost of one post on the event bus against two references: a plain loop over std::function found
// through one string-keyed map lookup, and Boost.Signals2 found the same way. The handlers and the
// references live in a shared library, as a game's handlers do (bench/handlers/BusHandlers.h). Every
// benchmark reports "allocs/post", counted by the replaced global operator new below.

#include "bench/handlers/BusHandlers.h"
#include "core/NotificationCentre.h"
#include "core/Notify.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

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

/// The other names a bus holds besides the posted one; benchmarks take the total as their second
/// argument (1: the posted name alone, where the standard map scans instead of hashing).
std::vector<std::string> OtherNames(std::int64_t total) {
    std::vector<std::string> names;
    for (std::int64_t i = 1; i < total; ++i) {
        names.push_back("Game.Event" + std::to_string(i));
    }
    return names;
}

/// Counts what the timed loop allocated, per iteration.
class AllocationMeter {
public:
    explicit AllocationMeter(benchmark::State& state) : _state(state), _before(gAllocations.load()) {}
    AllocationMeter(const AllocationMeter&) = delete;
    AllocationMeter& operator=(const AllocationMeter&) = delete;
    ~AllocationMeter() {
        _state.counters["allocs/post"] =
            benchmark::Counter(static_cast<double>(gAllocations.load() - _before), benchmark::Counter::kAvgIterations);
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
enum class HandlerPlace { Library, Program };

void CentrePost(benchmark::State& state, ListenerKind kind, HandlerPlace place = HandlerPlace::Library) {
    CentreSetUp setUp;
    int plainOwner = 0;
    std::size_t calls = 0;
    const auto handler = [&calls, place]() -> std::function<void()> {
        if (place == HandlerPlace::Program) {
            return [&calls] { ++calls; };
        }
        return benchhandlers::CountingHandler(calls);
    };
    for (const std::string& name : OtherNames(state.range(1))) {
        setUp.Centre->Add(&plainOwner, name, handler());
    }
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        const NC_Listener owner =
            kind == ListenerKind::EngineObject ? NC_Listener(setUp.Owner) : NC_Listener(&plainOwner);
        setUp.Centre->Add(owner, kEventName, handler());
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
/// Handlers compiled into the benchmark program itself, which the centre calls from its library.
void BM_Centre_HandlersInProgram(benchmark::State& state) {
    CentrePost(state, ListenerKind::PlainObject, HandlerPlace::Program);
}

void BM_Centre_PayloadHandlers(benchmark::State& state) {
    CentreSetUp setUp;
    std::size_t calls = 0;
    for (const std::string& name : OtherNames(state.range(1))) {
        setUp.Centre->Add(setUp.Owner, name, benchhandlers::CountingHandler(calls));
    }
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        setUp.Centre->Add(setUp.Owner, kEventName, benchhandlers::CountingPayloadHandler(calls));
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

/// A reference bus (`PlainBus` or `SignalsBus`) with the same names and handlers as the centre.
template <class Bus> void ReferencePost(benchmark::State& state) {
    Bus bus;
    std::size_t calls = 0;
    for (const std::string& name : OtherNames(state.range(1))) {
        bus.Add(name, benchhandlers::CountingHandler(calls));
    }
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        bus.Add(kEventName, benchhandlers::CountingHandler(calls));
    }
    {
        const AllocationMeter meter(state);
        for (auto _ : state) {
            bus.Post(kEventName);
            benchmark::DoNotOptimize(calls);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainFunctionLoop(benchmark::State& state) {
    ReferencePost<benchhandlers::PlainBus>(state);
}
void BM_BoostSignals2(benchmark::State& state) {
    ReferencePost<benchhandlers::SignalsBus>(state);
}

} // namespace

// Arguments: handlers of the posted name, names on the bus.
#define GS_POST_SIZES ArgNames({"handlers", "names"})->ArgsProduct({{1, 10, 100}, {1, 64}})
BENCHMARK(BM_PlainFunctionLoop)->GS_POST_SIZES;
BENCHMARK(BM_Centre_EngineListener)->GS_POST_SIZES;
BENCHMARK(BM_Centre_PlainListener)->GS_POST_SIZES;
BENCHMARK(BM_Centre_HandlersInProgram)->GS_POST_SIZES;
BENCHMARK(BM_Centre_PayloadHandlers)->GS_POST_SIZES;
BENCHMARK(BM_BoostSignals2)->GS_POST_SIZES;
