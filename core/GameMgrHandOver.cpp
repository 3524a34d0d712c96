#include "core/GameMgr.h"

// The game manager's hand-over to the downloaded code: the code module "GameMain" loaded once per
// process through the hot-update runtime, then the entry template "HotfixGameStart".

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/GameConfig.h"
#include "core/LocalLocalizeTool.h"
#include "core/LogMgr.h"
#include "engine/Await.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "launcher/LoginMessageBoxTipsViewMgr.h"
#include "launcher/LoginUpdatePanelMgr.h"
#include "launcher/LoginView.h"
#include "platform/assets/AssetPackage.h"
#include "platform/hotupdate/ModuleLoader.h"
#include "resources/ResMgr.h"
#include "sdk/StatisticSDKMgr.h"

namespace {

constexpr std::string_view kLoadHotfixKey = "4.LoadHotfix";
constexpr const char* kCodeAsset = "GameMain";
constexpr const char* kEntryTemplate = "HotfixGameStart";

/// The resource manager the hand-over loads through; its absence is a set-up fault, not a retry.
::ResMgr& Resources() {
    if (!GameMgr::ResMgr) {
        throw std::runtime_error("[GameMgr] no resource manager to load the downloaded code with");
    }
    return *GameMgr::ResMgr;
}

void Milestone(std::string_view state) {
    if (GameMgr::LogMgr) {
        GameMgr::LogMgr->LogTimeToLocalServer(state);
    }
}

std::string Translate(std::string_view text) { return LocalLocalizeTool::GetLocalTranslate(std::string(text)); }

/// Channels on which a module loaded before is used again after a return to the login scene.
bool ReusesModule(const std::string& channel) {
    for (const char* fragment : {"android_ts", "ios_ts_korvi", "ios_ts_discount"}) {
        if (channel.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

/// Shows the launcher box and waits, frame by frame, until one of its buttons answers.
engine::Task<> AskAndWait(std::string_view title, std::string_view content, std::string_view confirm) {
    auto answered = std::make_shared<bool>(false);
    if (LoginView::Instance && LoginView::Instance->MessageBoxTipsViewMgr) {
        LoginView::Instance->MessageBoxTipsViewMgr->Show(Translate(title), Translate(content), Translate(confirm), "",
                                                         [answered](bool) { *answered = true; });
    } else {
        // Without a box nobody can answer; the retry still waits a frame so it never spins.
        engine::Log::Error("[GameMgr] no launcher box to ask: " + std::string(content) + "; trying again");
        *answered = true;
    }
    do {
        co_await engine::NextFrame();
    } while (!*answered);
}

} // namespace

engine::Task<> GameMgr::LoginUpdateFinish() {
    const engine::Ref<GameMgr> self(this);
    auto& runtime = engine::Runtime::Current();
    const double started = runtime.GetTime().RealtimeSinceStartup();
    const bool reuses = ReusesModule(GameConfig::GamePackage_ChannelId());

    if (runtime.App().IsEditor()) {
        HotfixStart().Named("GameMgr.HotfixStart").Forget();
        co_return;
    }
    if (CodeLoaded) {
        if (LoginView::Instance && reuses) {
            HotfixStart().Named("GameMgr.HotfixStart").Forget();
        } else if (LoginView::Instance && LoginView::Instance->MessageBoxTipsViewMgr) {
            LoginView::Instance->MessageBoxTipsViewMgr->Show(Translate("提示"), Translate("检测到需要手动重新启动游戏"),
                                                             Translate("关闭游戏"), "",
                                                             [](bool) { engine::Runtime::Current().Quit(0); });
        } else {
            // No view, or one without its message box: nobody can be asked to restart, and the module
            // cannot be loaded a second time.
            runtime.Quit(0);
        }
        co_return;
    }

    CodeLoaded = true;
    StatisticSDKMgr::TrackGameStartPhase("loadasset_gamemain_star");
    Milestone("GameMgr Load Program Start");
    std::vector<std::uint8_t> bytes;
    // The load's progress relay may report once more after the module is in; it must not pull the
    // bar back from its end.
    const auto moduleIn = std::make_shared<bool>(false);
    for (;;) {
        // Named before the await: g++ 12 destroys a temporary callback inside a co_await twice.
        std::function<void(float)> onLoading = [moduleIn](float progress) {
            // The bar stays below the end of its band until the module is in.
            if (!*moduleIn) {
                LoginUpdatePanelMgr::PostProgress(Translate("启动中"), progress * 0.8F, kLoadHotfixKey);
            }
        };
        auto handle = co_await Resources().LoadAssetAsync<platform::assets::TextAsset>(kCodeAsset, std::move(onLoading));
        if (!self) {
            co_return;
        }
        if (handle) {
            if (const auto asset = ::ResMgr::AssetOf<platform::assets::TextAsset>(*handle)) {
                bytes = asset->Bytes;
                handle->Release();
                break;
            }
            handle->Release();
        }
        co_await AskAndWait("提示", "请检查您的网络", "确定");
        if (!self) {
            co_return;
        }
    }

    Milestone("GameMgr Load Program Download Finished");
    const auto loaded = platform::hotupdate::ModuleLoader::LoadModule(kCodeAsset, bytes);
    if (!loaded) {
        throw std::runtime_error("[GameMgr] the code module was refused: " + loaded.Error());
    }
    Milestone("GameMgr Load Program Load Finished");
    *moduleIn = true;
    LoginUpdatePanelMgr::PostProgress(Translate("启动中"), 1.0F, kLoadHotfixKey);

    bytes.clear();
    bytes.shrink_to_fit();
    const auto elapsedMs = static_cast<long long>((runtime.GetTime().RealtimeSinceStartup() - started) * 1000.0);
    engine::Log::Warning("[GameMgr] [Load] [2] " + std::to_string(elapsedMs) + "ms");
    StatisticSDKMgr::TrackGameStartPhase("loadasset_gamemain_end");
    HotfixStart().Named("GameMgr.HotfixStart").Forget();
}

engine::Task<> GameMgr::HotfixStart() {
    const engine::Ref<GameMgr> self(this);
    Milestone("GameMgr Main Start");
    StatisticSDKMgr::TrackGameStartPhase("loadobj_hotfix_star");
    engine::Ref<engine::GameObject> entry;
    for (;;) {
        entry = co_await Resources().LoadSceneObjectAsync(kEntryTemplate);
        if (!self) {
            co_return;
        }
        if (entry) {
            break;
        }
        // A missing template fails at once; one retry per frame keeps the main thread free.
        co_await engine::NextFrame();
        if (!self) {
            co_return;
        }
    }
    Milestone("GameMgr Main download finish");
    entry->SetParent(GetGameObject(), true);
    StatisticSDKMgr::TrackGameStartPhase("loadobj_hotfix_end");
}

engine::Task<> GameMgr::InitialResMgr() {
    const engine::Ref<GameMgr> self(this);
    Milestone("ResMgr Initial Start");
    auto* package = platform::assets::AssetPackage::Current();
    if (package == nullptr) {
        throw std::runtime_error("[GameMgr] no asset package is installed");
    }
    auto& settings = platform::assets::AssetPackage::Settings();
    settings.Verify = platform::assets::VerifyMode::Size;
    settings.AutoUpdateBundles = true;
    const auto initialise = package->InitializeAsync();
    co_await initialise->Completion();
    if (!self) {
        co_return;
    }
    Milestone("AssetPackage InitializeAsync Finished");
    engine::Log::Info("[GameMgr] the asset package is ready: " +
                      std::string(initialise->Status() == platform::assets::OperationStatus::Success ? "success" : "failed: " + initialise->Error()));
    (void)co_await Resources().Initial();
    Milestone("ResMgr Initial Finished");
}
