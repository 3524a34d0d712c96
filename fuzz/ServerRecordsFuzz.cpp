#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/ServerRecords.h"

// The server list and the package settings come from the network and from the package.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)GameServerGroup::FromJson(text);
    (void)GamePackageSetting::FromJson(text);
    (void)RuntimeGameServer::FromJson(text);
    (void)GameServerSetting::FromJson(text);
    return 0;
}
