// A module of about 5 MB, as big as a game's code module, for the load-time benchmark: the bulk is
// constant data stored in the file, so loading it moves that many bytes.

#include "engine/TypeRegistry.h"
#include "platform/hotupdate/ModuleAbi.h"

#include <cstddef>

constexpr std::size_t kPayloadBytes = std::size_t{5} << 20U;

extern "C" GS_MODULE_EXPORT const unsigned char gs_large_module_payload[kPayloadBytes] = {1};

GS_MODULE_ENTRY(types) {
    static_cast<void>(types);
}
