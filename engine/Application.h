#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

/// The platforms the shell branches on. Which one a run reports is selectable, for simulation.
enum class PlatformKind {
    Android,
    IPhonePlayer,
    WebGLPlayer,
    WindowsPlayer,
    WindowsEditor,
    OSXEditor,
    LinuxEditor,
    LinuxPlayer,
};

std::string_view PlatformName(PlatformKind kind);
/// Parses a name as `PlatformName` writes it, case-insensitive; false when unknown.
bool ParsePlatform(std::string_view name, PlatformKind& kind);

/// Application facts and requests. Main thread only.
class Application {
public:
    PlatformKind Platform() const { return _platform; }
    void SetPlatform(PlatformKind platform) { _platform = platform; }
    bool IsEditor() const;
    bool IsMobile() const { return _platform == PlatformKind::Android || _platform == PlatformKind::IPhonePlayer; }

    const std::string& Version() const { return _version; }
    void SetVersion(std::string version) { _version = std::move(version); }

    /// Asks the platform to open an address. Goes to the hook a front end installs; without one the
    /// request is only logged.
    void OpenURL(std::string_view url);
    void SetOpenUrlHook(std::function<void(std::string_view)> hook) { _openUrl = std::move(hook); }

    bool IsDeveloperConsoleVisible() const { return _developerConsoleVisible; }
    void SetDeveloperConsoleVisible(bool visible) { _developerConsoleVisible = visible; }

private:
    PlatformKind _platform = PlatformKind::LinuxPlayer;
    std::string _version = "1.0.0";
    std::function<void(std::string_view)> _openUrl;
    bool _developerConsoleVisible = false;
};

} // namespace engine
