// Load time of a code module of about 5 MB from bytes, beside the reference of the same file opened
// from disk by the dynamic loader, in the same run. The module is built with the tests; without them
// there is nothing to measure.
#if defined(GS_MODULE_LARGE)

#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "platform/hotupdate/ElfImage.h"
#include "platform/hotupdate/MemoryLibrary.h"
#include "platform/hotupdate/ModuleAbi.h"
#include "platform/hotupdate/ModuleLoader.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace hotupdate = platform::hotupdate;

const std::vector<std::uint8_t>& LargeModule() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in(GS_MODULE_LARGE, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

/// Reference: the dynamic loader maps the module's file (in the page cache after the first round).
void BM_ModuleLoad_DlopenFromDisk(benchmark::State& state) {
    for (auto _ : state) {
        void* handle = dlopen(GS_MODULE_LARGE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            state.SkipWithError(dlerror());
            break;
        }
        dlclose(handle);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(LargeModule().size()));
}
BENCHMARK(BM_ModuleLoad_DlopenFromDisk)->Unit(benchmark::kMicrosecond);

/// The loader's mapping step on its own: memory file, copy of the bytes, dlopen through /proc/self/fd.
/// Closed again each round, which the loader itself never does.
void BM_ModuleLoad_MemoryFile(benchmark::State& state) {
    const auto& bytes = LargeModule();
    for (auto _ : state) {
        auto handle = hotupdate::MemoryLibrary::Open(bytes, "bench-module");
        if (!handle) {
            state.SkipWithError(handle.Error().c_str());
            break;
        }
        dlclose(handle.Value());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ModuleLoad_MemoryFile)->Unit(benchmark::kMicrosecond);

/// The checks made before mapping: ELF headers, section table, ABI tag and entry lookups.
void BM_ModuleLoad_ElfChecks(benchmark::State& state) {
    const auto& bytes = LargeModule();
    for (auto _ : state) {
        auto image = hotupdate::ElfImage::Parse(bytes);
        auto tag = image->FindDynamicSymbol(hotupdate::kModuleAbiSymbol);
        auto entry = image->FindDynamicSymbol(hotupdate::kModuleEntrySymbol);
        benchmark::DoNotOptimize(image->SymbolBytes(*tag));
        benchmark::DoNotOptimize(entry);
    }
}
BENCHMARK(BM_ModuleLoad_ElfChecks)->Unit(benchmark::kMicrosecond);

/// The whole `LoadModule`, each round under a fresh name. Modules stay mapped, so the rounds are few.
void BM_ModuleLoad_LoadModule(benchmark::State& state) {
    engine::RuntimeOptions options;
    options.clock = std::make_shared<engine::VirtualClock>();
    options.dataDirectory = "/nonexistent-bench-data";
    engine::Runtime runtime(options);
    const auto& bytes = LargeModule();
    static int round = 0;
    engine::Log::SetConsoleEnabled(false);
    for (auto _ : state) {
        auto loaded = hotupdate::ModuleLoader::LoadModule("BenchModule" + std::to_string(round++), bytes);
        if (!loaded) {
            state.SkipWithError(loaded.Error().c_str());
            break;
        }
    }
    engine::Log::SetConsoleEnabled(true);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ModuleLoad_LoadModule)->Iterations(20)->Unit(benchmark::kMicrosecond);

} // namespace

#endif
