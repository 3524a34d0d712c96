#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/contentformat/AssetInfoTable.h"
#include "platform/contentformat/ContentName.h"
#include "platform/contentformat/Manifest.h"

// Manifests name the files that become paths on disk and addresses; the name table is read by the
// resource manager.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace pc = platform::content;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const pc::PublicKey key{};
    (void)pc::ParseManifest(text, "fuzz", key, pc::SignaturePolicy::AllowUnsigned);

    auto body = pc::ParseManifestBody(text, "fuzz");
    if (body) {
        for (const pc::ManifestBundle& bundle : body.Value().Bundles) {
            // Everything accepted must be a safe relative name.
            if (!pc::CheckContentName(bundle.Name, "bundle")) {
                __builtin_trap();
            }
        }
        auto again = pc::ParseManifestBody(pc::WriteManifestBody(body.Value()), "fuzz");
        if (!again || !(again.Value() == body.Value())) {
            __builtin_trap();
        }
    }
    (void)pc::ParseAssetInfos(text, "fuzz");
    return 0;
}
