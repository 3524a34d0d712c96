#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/ObjectTree.h"

// Templates and scenes arrive in downloaded content: parsing any bytes must fail cleanly or succeed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)engine::Template::Parse(text, "fuzz.prefab");
    return 0;
}
