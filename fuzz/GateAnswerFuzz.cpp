#include "launcher/ServerRecords.h"
#include "launcher/VersionHelper.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The gate's answer comes from the network, and with an update it carries a whole server list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto answer = VersionHelper::GateCheckServerConfigResponse::FromJson(text);
    if (answer && answer->HasUpdate) {
        (void)GameServerGroup::FromJson(answer->ResourceData);
    }
    return 0;
}
