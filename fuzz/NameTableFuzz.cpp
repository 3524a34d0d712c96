#include "resources/AssetInfoMap.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The name table arrives inside a downloaded bundle; its records become views into the text and
// keys of an index, so every lookup of a table that loaded is exercised too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto table = AssetInfoMap::FromJson(text, "fuzz");
    if (table) {
        for (const auto& entry : table.Value()) {
            (void)table.Value().Find(entry.Key);
        }
        (void)table.Value().UIAtlasEntries();
    }
    return 0;
}
