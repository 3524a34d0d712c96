#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/contentformat/Bundle.h"

// Bundles are large binary downloads; their tables must never be trusted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace pc = platform::content;
    pc::BundleLimits limits;
    limits.MaxEntryRawSize = 1u << 20;
    limits.MaxEntries = 4096;
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Behind a valid header as well, so that mutations spend their time on the table and the data.
    for (const std::string& bytes : {input, std::string("GSBUNDLE\x01\x00\x00\x00", 12) + input}) {
        auto reader = pc::BundleReader::Open(bytes, "fuzz", limits);
        if (!reader) {
            continue;
        }
        for (const pc::BundleEntry& entry : reader.Value().Entries()) {
            auto raw = reader.Value().Read(entry);
            if (raw && raw.Value().size() != entry.RawSize) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
