/*
 * Maps platform kinds to names and back through one table, tells editor platforms from players,
 * and passes requests to open an address to the installed hook or else to the log.
 */
#include "engine/Application.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "engine/Log.h"

namespace engine {

namespace {
// Both directions read this table, so a new kind needs an entry here, and the array size raised,
// to be named and parsed.
constexpr std::array<std::pair<PlatformKind, std::string_view>, 8> kPlatformNames{{
    {PlatformKind::Android, "Android"},
    {PlatformKind::IPhonePlayer, "IPhonePlayer"},
    {PlatformKind::WebGLPlayer, "WebGLPlayer"},
    {PlatformKind::WindowsPlayer, "WindowsPlayer"},
    {PlatformKind::WindowsEditor, "WindowsEditor"},
    {PlatformKind::OSXEditor, "OSXEditor"},
    {PlatformKind::LinuxEditor, "LinuxEditor"},
    {PlatformKind::LinuxPlayer, "LinuxPlayer"},
}};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The size test must come first, because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast matters where char is signed: std::tolower is undefined for negative
               // values other than EOF.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

std::string_view PlatformName(PlatformKind kind) {
    for (const auto& [value, name] : kPlatformNames) {
        if (value == kind) {
            return name;
        }
    }
    return "Unknown";
}

// On failure `kind` keeps the caller's value; "Unknown" is not in the table, so it does not parse
// back.
bool ParsePlatform(std::string_view name, PlatformKind& kind) {
    for (const auto& [value, known] : kPlatformNames) {
        if (EqualsIgnoringCase(known, name)) {
            kind = value;
            return true;
        }
    }
    return false;
}

bool Application::IsEditor() const {
    return _platform == PlatformKind::WindowsEditor || _platform == PlatformKind::OSXEditor ||
           _platform == PlatformKind::LinuxEditor;
}

void Application::OpenURL(std::string_view url) {
    if (_openUrl) {
        _openUrl(url);
        return;
    }
    Log::Info("Application: open address " + std::string(url));
}

} // namespace engine
