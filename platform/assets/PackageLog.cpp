/*
 * Puts the package tag in front of each text and passes it to the engine's log at the matching
 * level, with detail lines going out as info lines while the settings switch is on.
 */
#include "platform/assets/PackageLog.h"

#include <string>

#include "engine/Log.h"
#include "platform/assets/AssetPackage.h"

namespace platform::assets {

namespace {

std::string Tagged(std::string_view text) {
    std::string line = "[AssetPackage] ";
    line += text;
    return line;
}

} // namespace

void PackageLog::Info(std::string_view text) { engine::Log::Info(Tagged(text)); }

void PackageLog::Warning(std::string_view text) { engine::Log::Warning(Tagged(text)); }

void PackageLog::Error(std::string_view text) { engine::Log::Error(Tagged(text)); }

// The switch is tested before tagging, but the caller has built `text` by then; test DetailEnabled
// first where building it is costly.
void PackageLog::Detail(std::string_view text) {
    if (DetailEnabled()) {
        engine::Log::Info(Tagged(text));
    }
}

bool PackageLog::DetailEnabled() { return AssetPackage::Settings().Logging; }

} // namespace platform::assets
