#include "core/GameMgr.h"

// The game manager's part between the shell and the asset package: where content lives and how
// package progress reaches the launcher.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/GameConfig.h"
#include "engine/Await.h"
#include "engine/Task.h"
#include "platform/assets/AssetPackage.h"
#include "platform/contentformat/DownloadAddress.h"

namespace {

constexpr const char* kDefaultVersionFile = "bundles-windows/versions_dev_windows.json";

std::string JoinPath(std::string left, std::string_view right) {
    if (right.empty()) {
        return left;
    }
    if (!left.empty() && left.back() != '/') {
        left += '/';
    }
    return left + std::string(right);
}

/// Equal within a millionth of the larger magnitude, with a floor of eight times the smallest float.
bool Approximately(float a, float b) {
    const float tolerance = std::max(1e-6F * std::max(std::fabs(a), std::fabs(b)), std::numeric_limits<float>::min() * 8);
    return std::fabs(b - a) < tolerance;
}

engine::Task<> RelayProgress(std::shared_ptr<platform::assets::Operation> operation, std::function<void(float)> action) {
    float last = 0;
    if (action) {
        action(0);
    }
    while (!operation->IsDone()) {
        co_await engine::NextFrame();
        const float progress = operation->Progress();
        if (!Approximately(progress, last)) {
            last = progress;
            if (action) {
                action(progress);
            }
        }
    }
    if (action) {
        action(1);
    }
}

} // namespace

void GameMgr::SetUpVersions() {
    std::string versionFile;
    if (const auto& group = GameConfig::GameServerGroup(); group && !group->GameVersionFiles.empty()) {
        versionFile = group->GameVersionFiles;
    } else if (const auto server = GameConfig::GameServer(); server && !server->GameVersionFiles.empty()) {
        versionFile = server->GameVersionFiles;
    } else {
        versionFile = kDefaultVersionFile;
    }
    const std::size_t slash = versionFile.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string{} : versionFile.substr(0, slash);
    const std::string fileName = slash == std::string::npos ? versionFile : versionFile.substr(slash + 1);

    const auto& package = GameConfig::GamePackageSetting();
    const std::string base = JoinPath(JoinPath(package.ServerListFileUrl, package.ResourcesKey), directory);

    auto& settings = platform::assets::AssetPackage::Settings();
    settings.VersionFileName = fileName;
    settings.Verify = platform::assets::VerifyMode::Size;
    settings.AutoUpdateBundles = true;
    settings.DownloadBaseAddress = base;
    settings.DownloadAddress = [base](std::string_view name) { return platform::content::DownloadAddress(base, name); };
}

void GameMgr::CatchProgress(std::shared_ptr<platform::assets::Operation> operation, std::function<void(float)> action) {
    RelayProgress(std::move(operation), std::move(action)).Named("GameMgr.CatchProgress").Forget();
}
