#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/contentformat/VersionFile.h"

// Version files arrive from the content server before anything else is trusted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace pc = platform::content;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const pc::PublicKey key{};
    (void)pc::ParseVersionFile(text, "fuzz", key, pc::SignaturePolicy::AllowUnsigned);

    // The body parser sits behind the signature in production; reach it directly, and check that
    // whatever it accepts survives a write and a second read unchanged.
    auto body = pc::ParseVersionFileBody(text, "fuzz");
    if (body) {
        auto again = pc::ParseVersionFileBody(pc::WriteVersionFileBody(body.Value()), "fuzz");
        if (!again || !(again.Value() == body.Value())) {
            __builtin_trap();
        }
    }
    return 0;
}
