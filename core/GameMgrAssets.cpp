#include "core/GameMgr.h"

// The game manager's part between the shell and the asset package: where content lives and how
// package progress reaches the launcher.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/GameConfig.h"
#include "engine/Application.h"
#include "engine/Await.h"
#include "engine/Runtime.h"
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

/// The operation's progress, once a frame while it runs, until `finished` is set.
engine::Task<> RelayEachFrame(std::shared_ptr<platform::assets::Operation> operation, std::function<void(float)> action,
                              std::shared_ptr<const bool> finished) {
    float last = 0;
    for (;;) {
        co_await engine::NextFrame();
        if (*finished || operation->IsDone()) {
            co_return;
        }
        const float progress = operation->Progress();
        if (!Approximately(progress, last)) {
            last = progress;
            action(progress);
        }
    }
}

/// 0 at once, the progress every frame, and 1 the moment the operation completes. Callers start the
/// relay before they await the same completion, so this relay resumes first: the stage's bar is full
/// before the caller posts the next stage, and no late report pulls the bar back to the stage before.
engine::Task<> RelayProgress(std::shared_ptr<platform::assets::Operation> operation, std::function<void(float)> action) {
    if (!action) {
        co_return;
    }
    action(0);
    const auto finished = std::make_shared<bool>(false);
    if (!operation->IsDone()) {
        RelayEachFrame(operation, action, finished).Named("GameMgr.CatchProgress.EachFrame").Forget();
        const auto completion = operation->Completion();
        co_await completion;
    }
    *finished = true;
    action(1);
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
    // The web player's launcher has no content stage: its loads fetch what they need.
    settings.StreamBundles = engine::Runtime::Current().App().Platform() == engine::PlatformKind::WebGLPlayer;
    settings.DownloadBaseAddress = base;
    settings.DownloadAddress = [base](std::string_view name) { return platform::content::DownloadAddress(base, name); };
}

void GameMgr::CatchProgress(std::shared_ptr<platform::assets::Operation> operation, std::function<void(float)> action) {
    RelayProgress(std::move(operation), std::move(action)).Named("GameMgr.CatchProgress").Forget();
}
