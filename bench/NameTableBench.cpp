#include <benchmark/benchmark.h>

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "resources/AssetInfoMap.h"

namespace {

// Loading the asset name table (Assets/zPak/AssetInfos.json: parse, records, the three keys of every
// record and the UI-atlas subset) against the least any reader of it must do: an on-demand parse that
// takes the four members of every record. Both start from the document's text in memory, make the
// padded copy the reader needs and use a reader of their own, as the one load per process does.

constexpr int kRecords = 100000;

struct Kind {
    const char* folder;
    const char* prefix;
    const char* ex;
    bool uiAtlas;
};

/// A name table shaped like a game's: UI sprites in atlas folders, views, prefabs, effects, skeletal
/// data, audio banks, configuration tables and materials below "Assets/zPak/", some art outside it.
const std::string& TableText() {
    static const std::string text = [] {
        static constexpr Kind kKinds[] = {
            {"Assets/zPak/UI/Atlas/Common", "ui_common", ".png", true},
            {"Assets/zPak/UI/Atlas/Icon/Items", "icon_item", ".png", true},
            {"Assets/zPak/UI/Atlas/MainView", "ui_mainview", ".png", true},
            {"Assets/zPak/UI/Prefabs/Views", "View", ".prefab", false},
            {"Assets/zPak/Prefabs/Heroes/Warrior", "hero_warrior", ".prefab", false},
            {"Assets/zPak/Prefabs/Monsters/Forest", "monster_forest", ".prefab", false},
            {"Assets/zPak/Effects/Skills", "fx_skill", ".prefab", false},
            {"Assets/zPak/Spine/Heroes", "spine_hero", ".asset", false},
            {"Assets/zPak/Audio/Banks", "bank_sfx", ".bytes", false},
            {"Assets/zPak/Config/Tables", "cfg", ".json", false},
            {"Assets/zPak/Materials/Characters", "mat_char", ".mat", false},
            {"Assets/Art/Textures/Environment/Desert", "tex_desert", ".png", false},
        };
        static constexpr const char* kWords[] = {"idle", "attack", "run", "hit", "die", "skill", "btn", "bg",
                                                 "frame", "glow", "ring", "tab", "shadow", "small", "large"};
        std::mt19937 random(20240607);
        std::string json = "[\n";
        for (int index = 0; index < kRecords; ++index) {
            const Kind& kind = kKinds[random() % std::size(kKinds)];
            const std::string name = std::string(kind.prefix) + "_" + kWords[random() % std::size(kWords)] + "_" +
                                     std::to_string(index);
            json += R"(  {"Name":")" + name + R"(","Ex":")" + kind.ex + R"(","Dir":")" + kind.folder +
                    R"(","UIAtlas":)" + (kind.uiAtlas ? "true" : "false") + "}";
            json += index + 1 < kRecords ? ",\n" : "\n";
        }
        return json + "]\n";
    }();
    return text;
}

void BareOnDemandParse(benchmark::State& state) {
    const std::string& text = TableText();
    for (auto _ : state) {
        const simdjson::padded_string json(text);
        simdjson::ondemand::parser parser;
        simdjson::ondemand::document document = parser.iterate(json);
        std::size_t sum = 0;
        for (simdjson::ondemand::object record : document.get_array()) {
            const std::string_view name = record["Name"];
            const std::string_view ex = record["Ex"];
            const std::string_view dir = record["Dir"];
            const bool uiAtlas = record["UIAtlas"];
            sum += name.size() + ex.size() + dir.size() + (uiAtlas ? 1 : 0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BareOnDemandParse)->Unit(benchmark::kMillisecond);

void NameTableLoad(benchmark::State& state) {
    const std::string& text = TableText();
    for (auto _ : state) {
        auto table = AssetInfoMap::FromJson(text, "Assets/zPak/AssetInfos.json");
        if (!table) {
            state.SkipWithError(table.Error().c_str());
            break;
        }
        const AssetInfoMap uiAtlas = table.Value().UIAtlasEntries();
        benchmark::DoNotOptimize(table.Value().Size() + uiAtlas.Size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(NameTableLoad)->Unit(benchmark::kMillisecond);

void NameTableLookup(benchmark::State& state) {
    const auto table = AssetInfoMap::FromJson(TableText(), "Assets/zPak/AssetInfos.json");
    std::vector<std::string> built;
    for (const auto& entry : table.Value()) {
        built.push_back(entry.Key);
    }
    // Copies made one after the other in key order: where the keys lie in memory (each lookup reads
    // one from there) then does not depend on how the table builds the texts it hands out.
    const std::vector<std::string> keys(built.begin(), built.end());
    std::size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Value().Find(keys[at]));
        at = (at + 7919) % keys.size();
    }
}
BENCHMARK(NameTableLookup);

} // namespace
