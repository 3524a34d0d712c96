/*
 * Drives the client from its start to the hand-over to the game, reporting progress and asking the
 * player to retry along the way. Run starts ServerListStage as a routine; when that accepts the
 * client version it launches UpdateStage, a task that awaits VersionStage, ContentStage and
 * InitialResMgr in turn and then calls DownloadFinish on the view. Initial must come before Run,
 * since the flow needs both the panel and the view. The stages share the object through shared
 * pointers and test IsLive after a wait, so Release stops them at the next test.
 */
#include "launcher/LoginUpdatePanelMgr.h"

#include "core/CoroutineMgr.h"
#include "core/ExceptionText.h"
#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/INotificationCentre.h"
#include "core/LocalLocalizeTool.h"
#include "core/LogMgr.h"
#include "core/Notify.h"
#include "engine/Application.h"
#include "engine/Await.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "launcher/LoginMessageBoxTipsViewMgr.h"
#include "launcher/TapTapHelper.h"
#include "launcher/VersionHelper.h"
#include "platform/assets/AssetPackage.h"
#include "resources/ResMgr.h"
#include "sdk/StatisticSDKMgr.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <exception>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

using platform::assets::AssetPackage;
using platform::assets::Operation;
using platform::assets::OperationStatus;


// The Chinese source text is itself the lookup term, so editing a literal at a call also changes
// the key that is searched.
std::string Translate(std::string_view term) {
    return LocalLocalizeTool::GetLocalTranslate(term);
}

/// Fills "{0}", "{1}" ... of a looked-up text. A brace that names no given value stays as written, so
/// a translation with stray braces still shows.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    const std::vector<std::string_view> given(values);
    std::string text;
    text.reserve(pattern.size());
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern[at] == '{') {
            const std::size_t close = pattern.find('}', at + 1);
            const std::string_view digits =
                close != std::string_view::npos ? pattern.substr(at + 1, close - at - 1) : std::string_view();
            // At most three digits are taken, so the index stays below 1000 and stoul cannot
            // overflow. With the single value "1.2", "v{0} {5}" becomes "v1.2 {5}": index 5 is not
            // below 1, and its brace is copied like plain text.
            const bool isIndex = !digits.empty() && digits.size() < 4 &&
                                 std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (isIndex) {
                const std::size_t index = std::stoul(std::string(digits));
                if (index < given.size()) {
                    text += given[index];
                    at = close;
                    continue;
                }
            }
        }
        text += pattern[at];
    }
    return text;
}

void Milestone(std::string_view state) {
    if (GameMgr::LogMgr) {
        GameMgr::LogMgr->LogTimeToLocalServer(state);
    }
}

bool IsWebPlayer() {
    return engine::Runtime::Current().App().Platform() == engine::PlatformKind::WebGLPlayer;
}

std::string Lower(std::string text) {
    // The lambda takes each byte as unsigned char because tolower has undefined behaviour for
    // negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// Waits for a package operation; true when it ended in success. A missing operation (no package
/// installed) counts as failed.
engine::Task<bool> Succeeded(std::shared_ptr<Operation> operation) {
    if (!operation) {
        co_return false;
    }
    // The operation is held here: its completion source goes with it.
    co_await operation->Completion();
    co_return operation->Status() == OperationStatus::Success;
}

// Stages fetch the pointer again after a wait instead of carrying it across. Null leaves the
// operation empty, which Succeeded turns into false, so a missing package takes the same retry
// path as a failed operation.
AssetPackage* Package() {
    AssetPackage* package = AssetPackage::Current();
    if (package == nullptr) {
        engine::Log::Error("[LoginUpdatePanelMgr] No asset package is installed; the stage fails and asks to retry");
    }
    return package;
}

} // namespace

void LoginUpdatePanelMgr::Initial(LoginViewBase* loginView, LoginUpdatePanel* panel) {
    LoginView = LoginViewBase::RefOf(loginView);
    View = panel;
    if (panel != nullptr) {
        panel->FindWidgets();
    }
}

void LoginUpdatePanelMgr::Run() {
    StatisticSDKMgr::TrackGameStartPhase("check_version_begin");
    StartServerListStage();
}

void LoginUpdatePanelMgr::PostProgress(std::string_view msg, float progress, std::string_view key) {
    if (!GameMgr::NC) {
        return;
    }
    auto payload = std::make_shared<Payload>();
    (*payload)[std::string(LoginViewBase::LoadNotify_Key)] = std::string(key);
    (*payload)[std::string(LoginViewBase::LoadNotify_Msg)] = std::string(msg);
    (*payload)[std::string(LoginViewBase::LoadNotify_Progress)] = progress;
    GameMgr::NC->Post(LoginViewBase::LoadNotify, payload);
}

void LoginUpdatePanelMgr::ShowProgress(std::string_view msg, float progress) {
    if (!View) {
        return;
    }
    // A local copy of the reference is used because SetValue can run listeners, and one of them
    // may call Release and clear View.
    const engine::Ref<LoginUpdatePanel> panel = View;
    if (panel->SliderProgress) {
        panel->SliderProgress->SetValue(progress);
    }
    // A value listener may have taken the panel down with it.
    if (panel && panel->DesProgress) {
        panel->DesProgress->SetText(std::string(msg));
    }
}

// Clearing the references makes IsLive false; running stages hold shared pointers to the flow, so
// the object itself lives until they have ended.
void LoginUpdatePanelMgr::Release() {
    View = nullptr;
    LoginView = nullptr;
}

std::string LoginUpdatePanelMgr::DownloadText(std::int64_t downloadedBytes, std::int64_t totalBytes,
                                              std::int32_t finishedFiles, std::int32_t files) {
    // With 3 of 10 files done the tail reads "(3/10)". The to_string temporaries live until the
    // whole expression ends, so the views handed to Fill stay valid.
    return AssetPackage::FormatBytes(downloadedBytes) + "/" + AssetPackage::FormatBytes(totalBytes) + "\t\t(" +
           Fill("{0}/{1}", {std::to_string(finishedFiles), std::to_string(files)}) + ")";
}

bool LoginUpdatePanelMgr::IsLive() const {
    return View.IsAlive() && LoginView.IsAlive();
}

std::shared_ptr<LoginMessageBoxTipsViewMgr> LoginUpdatePanelMgr::Box() const {
    return LoginView ? LoginView->MessageBoxTipsViewMgr : nullptr;
}

void LoginUpdatePanelMgr::StartServerListStage() {
    // Locking the weak pointer gives null for an object without a shared owner, where
    // shared_from_this would throw. The check after the assert still works in builds with NDEBUG,
    // where the assert is gone.
    std::shared_ptr<LoginUpdatePanelMgr> self = weak_from_this().lock();
    assert(self && "the launcher flow must be held by a std::shared_ptr");
    if (!self) {
        engine::Log::Error("[LoginUpdatePanelMgr] The flow is not held by a shared pointer; it cannot run");
        return;
    }
    if (!IsLive()) {
        return;
    }
    if (GameMgr::CoroutineMgr) {
        GameMgr::CoroutineMgr->Run(View->GetGameObject(), ServerListStage(std::move(self)));
    } else {
        View->StartCoroutine(ServerListStage(std::move(self)));
    }
}

// Fetches the server list, compares the client version and then starts UpdateStage, shows the
// outdated box or leaves the retry to the error box. A failed run is not resumed; closing the box
// starts a new routine from the top.
engine::Routine LoginUpdatePanelMgr::ServerListStage(std::shared_ptr<LoginUpdatePanelMgr> self) {
    const std::string searching = Translate("正在查找游戏更新");
    Milestone("LoginUpdatePanelMgr CheckVersion Begin");
    PostProgress(searching, 0, LoginViewBase::LoadNotify_Key_GetServerList);
    co_yield engine::WaitForSeconds(0.1);
    if (!self->IsLive()) {
        co_return;
    }

    if (!self->VersionHelper) {
        // An existing component is reused, so a retry does not stack a second helper on the same
        // object.
        engine::GameObject* panelObject = self->View->GetGameObject();
        ::VersionHelper* existing = panelObject->GetComponent<::VersionHelper>();
        self->VersionHelper = existing != nullptr ? existing : panelObject->AddComponent<::VersionHelper>();
    }
    // One flag per run: a retry is a new run with a flag of its own.
    const auto failed = std::make_shared<bool>(false);
    PostProgress(searching, 0.1F, LoginViewBase::LoadNotify_Key_GetServerList);
    Milestone("LoginUpdatePanelMgr DownloadServerListFile Begin");

    // The error callback holds the flow weakly, so a helper that keeps the callback does not
    // extend the flow's life. The flag is shared instead, because the routine reads it after the
    // callback has run.
    const std::weak_ptr<LoginUpdatePanelMgr> weak = self;
    // Named, not a temporary of the co_yield: GCC 12 destroys such temporaries twice.
    std::function<void(std::int32_t)> onError = [failed, weak](std::int32_t /*code*/) {
        *failed = true;
        if (const auto flow = weak.lock()) {
            flow->ShowServerListError();
        }
    };
    co_yield self->VersionHelper->GetServerListFile(std::move(onError));
    if (!self->IsLive()) {
        co_return;
    }

    Milestone("LoginUpdatePanelMgr DownloadServerListFile Finish");
    StatisticSDKMgr::TrackGameStartPhase("got_serverlist_file");
    PostProgress(searching, 1, LoginViewBase::LoadNotify_Key_GetServerList);
    if (*failed) {
        // The box shown by the error callback drives the retry.
        StatisticSDKMgr::TrackGameStartPhase("check_version_base_failure");
        co_return;
    }

    const engine::Application& app = engine::Runtime::Current().App();
    const std::string clientVersion = app.Version();
    const std::shared_ptr<GameServerGroup> group = GameConfig::GameServerGroup();
    // Windows players and the editor pass without a comparison, even when group is null. Others
    // need an exact string match: with PackageVersion "1.4.0" and OtherVersion {"1.3.9"}, client
    // "1.3.9" passes and "1.3.8" gets the outdated box.
    bool accepted = app.Platform() == engine::PlatformKind::WindowsPlayer || app.IsEditor();
    if (!accepted && group) {
        accepted = group->PackageVersion == clientVersion ||
                   std::find(group->OtherVersion.begin(), group->OtherVersion.end(), clientVersion) !=
                       group->OtherVersion.end();
    }
    if (accepted) {
        // UpdateStage gets its own copy of the shared pointer, because this routine returns at
        // once and drops its own. Nobody awaits the forgotten task, so it has to watch IsLive
        // itself.
        UpdateStage(self).Named("LoginUpdatePanelMgr update stage").Forget();
        co_return;
    }
    if (!group) {
        // Nothing to compare the client with: the list did not arrive after all.
        engine::Log::Error("[LoginUpdatePanelMgr] The server list run ended without a server group; asking to retry");
        self->ShowServerListError();
        co_return;
    }
    self->ShowOutdatedClient(clientVersion, group->PackageVersion, group->NewPackageUrl);
}

void LoginUpdatePanelMgr::ShowServerListError() {
    const auto box = Box();
    if (!box || !IsLive()) {
        engine::Log::Error("[LoginUpdatePanelMgr] The server list failed and there is no message box to retry with");
        return;
    }
    // The box holds the flow weakly, so an open box does not keep it alive, and closing it after
    // the flow is gone does nothing.
    const std::weak_ptr<LoginUpdatePanelMgr> weak = weak_from_this();
    box->Show(Translate("提示"), Translate("网络连接似乎出了点问题"), Translate("确定"), {},
              [weak](bool /*confirmed*/) {
                  if (const auto flow = weak.lock()) {
                      flow->StartServerListStage();
                  }
              });
}

void LoginUpdatePanelMgr::ShowOutdatedClient(const std::string& clientVersion, const std::string& newestVersion,
                                             const std::string& newPackageUrl) {
    const auto box = Box();
    if (!box) {
        engine::Log::Error("[LoginUpdatePanelMgr] The client version " + clientVersion +
                           " is not accepted and there is no message box to say so");
        return;
    }
    const std::string content =
        Fill(Translate("当前版本 {0}"), {clientVersion}) + "\n" + Fill(Translate("最新版本 {0}"), {newestVersion});
    // The callback copies the address and calls a static method, so it needs no flow: closing the
    // box quits the client even after Release.
    box->Show(Translate("版本更新"), content, Translate("确定"), {},
              [newPackageUrl](bool /*confirmed*/) { SendToStoreAndQuit(newPackageUrl); });
}

void LoginUpdatePanelMgr::SendToStoreAndQuit(const std::string& newPackageUrl) {
    const std::string channel = Lower(GameConfig::GamePackage_ChannelId());
    // Stays true for other channels; only one whose lowered id ends in "taptap", such as
    // "Android_TapTap", depends on the installed check.
    bool storeReachable = true;
    if (channel.ends_with("taptap")) {
        try {
            storeReachable = TapTapHelper::TapTapInstalled();
        } catch (const std::exception& error) {
            // The client quits either way; without an answer it only does not open the page.
            engine::Log::Error(std::string("[LoginUpdatePanelMgr] The TapTap check failed: ") + error.what());
            storeReachable = false;
        }
    }
    if (storeReachable && !newPackageUrl.empty()) {
        GameMgr::OpenURL_AOT(newPackageUrl);
    }
    engine::Runtime::Current().Quit();
}

// The order is fixed: the content query needs the manifests that VersionStage fetched, and the
// resource manager starts after any content download. False from a stage means the flow ended,
// since failures the player can retry are looped inside the stages.
engine::Task<> LoginUpdatePanelMgr::UpdateStage(std::shared_ptr<LoginUpdatePanelMgr> self) {
    Milestone("LoginUpdatePanelMgr StartDownload Finish");
    GameMgr::SetUpVersions();
    StatisticSDKMgr::TrackGameStartPhase("star_download");

    if (!co_await VersionStage(self)) {
        co_return;
    }
    // A WebGL player skips ContentStage and its closing progress report and goes from the
    // manifests straight to the resource manager.
    const bool webPlayer = IsWebPlayer();
    if (!webPlayer) {
        Milestone("LoginUpdatePanelMgr Download Data Start");
        if (!co_await ContentStage(self)) {
            co_return;
        }
        Milestone("LoginUpdatePanelMgr Download Data Finished");
    }
    StatisticSDKMgr::TrackGameStartPhase("initial_versions_finish");
    if (!webPlayer) {
        PostProgress(Translate("正在正在完成更新"), 1, LoginViewBase::LoadNotify_Key_Download);
    }

    // InitialResMgr knows nothing of the flow, so liveness is tested here after it. A false result
    // asks the player and tries again until it succeeds or AskUser returns false.
    while (true) {
        const bool ready = co_await InitialResMgr();
        if (!self->IsLive()) {
            co_return;
        }
        if (ready) {
            break;
        }
        if (!co_await AskUser(self, Translate("网络错误"), Translate("是否重新连接服务器"))) {
            co_return;
        }
    }
    Milestone("LoginUpdatePanelMgr ResMgr Initial Finished");
    StatisticSDKMgr::TrackGameStartPhase("download_finish");
    self->LoginView->DownloadFinish();
}

// A round has three steps: initialise the package, check for an update, download the manifests. A
// failure in any of them asks the player and starts again from initialising, since a later step
// relies on the one before.
engine::Task<bool> LoginUpdatePanelMgr::VersionStage(std::shared_ptr<LoginUpdatePanelMgr> self) {
    while (self->IsLive()) {
        const std::string checking = Translate("检测更新");
        Milestone("LoginUpdatePanelMgr InitialVersions Start");
        PostProgress(checking, 0, LoginViewBase::LoadNotify_Key_Initial);
        AssetPackage* package = Package();
        std::shared_ptr<Operation> initialize;
        if (package != nullptr) {
            initialize = package->InitializeAsync();
        }
        const bool initialized = co_await Succeeded(initialize);
        if (!self->IsLive()) {
            co_return false;
        }
        Milestone("LoginUpdatePanelMgr InitializeAsync Finish");
        PostProgress(checking, 1, LoginViewBase::LoadNotify_Key_Initial);
        if (!initialized) {
            if (!co_await AskUser(self, Translate("网络错误"), Translate("是否重新连接服务器"))) {
                co_return false;
            }
            continue;
        }

        package = Package();
        const std::shared_ptr<platform::assets::CheckUpdateOperation> check =
            package != nullptr ? package->CheckUpdateAsync() : nullptr;
        if (check) {
            // The check fills the first half of this bar and the manifest download the second:
            // progress 0.4 shows as 0.2 here and as 0.5 + 0.2 = 0.7 there. The text is captured by
            // value, as the handler may outlast this round of the loop.
            GameMgr::CatchProgress(check, [checking](float progress) {
                PostProgress(checking, progress * 0.5F, LoginViewBase::LoadNotify_Key_GetVersion);
            });
        }
        const bool checked = co_await Succeeded(check);
        if (!self->IsLive()) {
            co_return false;
        }
        Milestone("LoginUpdatePanelMgr CheckUpdateAsync Finish");
        if (!checked) {
            if (!co_await AskUser(self, Translate("提示"), Translate("网络连接似乎出了点问题"))) {
                co_return false;
            }
            continue;
        }

        // The check cannot be null here: Succeeded returns false for an empty operation, and that
        // case has left above.
        const std::shared_ptr<Operation> manifests = check->DownloadAsync();
        if (manifests) {
            GameMgr::CatchProgress(manifests, [checking](float progress) {
                PostProgress(checking, 0.5F + progress * 0.5F, LoginViewBase::LoadNotify_Key_GetVersion);
            });
        }
        const bool downloaded = co_await Succeeded(manifests);
        if (!self->IsLive()) {
            co_return false;
        }
        Milestone("LoginUpdatePanelMgr CheckUpdateAsync.Download Finish");
        if (!downloaded) {
            if (!co_await AskUser(self, Translate("提示"), Translate("网络连接似乎出了点问题"))) {
                co_return false;
            }
            continue;
        }
        co_return true;
    }
    co_return false;
}

// Loops over size query, question and download until nothing is left to fetch or a download
// succeeds. A retry queries the size again, so it works with a fresh file list instead of the one
// from the failed attempt.
engine::Task<bool> LoginUpdatePanelMgr::ContentStage(std::shared_ptr<LoginUpdatePanelMgr> self) {
    // Asked once per run of this stage: a retried download starts without a new prompt.
    bool confirmed = false;
    while (self->IsLive()) {
        PostProgress(Translate("下载更新"), 0, LoginViewBase::LoadNotify_Key_Download);
        AssetPackage* package = Package();
        std::shared_ptr<platform::assets::DownloadSizeOperation> size;
        if (package != nullptr) {
            std::vector<std::string> names;
            for (const auto& manifest : package->Manifests()) {
                names.push_back(manifest.Name);
            }
            size = package->GetDownloadSizeAsync(std::move(names));
        }
        const bool sized = co_await Succeeded(size);
        if (!self->IsLive()) {
            co_return false;
        }
        if (!sized) {
            // Not knowing what to fetch is no reason to start with stale content: ask and try again.
            engine::Log::Warning("[LoginUpdatePanelMgr] The download size query failed; asking to retry");
            if (!co_await AskUser(self, Translate("提示"), Translate("网络连接似乎出了点问题"))) {
                co_return false;
            }
            continue;
        }
        const std::vector<platform::assets::DownloadFile> files = size->Files();
        if (files.empty()) {
            co_return true;
        }

        if (!confirmed) {
            // The sum is 64-bit because it can pass the 32-bit limit: three files of 1 GiB make
            // 3221225472 bytes, above 2147483647.
            std::int64_t totalBytes = 0;
            for (const auto& file : files) {
                totalBytes += file.Size;
            }
            const std::string question =
                Fill(Translate("检测到大小为{0}的内容需要更新 是否开始下载"), {AssetPackage::FormatBytes(totalBytes)});
            if (!co_await AskUser(self, Translate("下载更新"), question)) {
                co_return false;
            }
            confirmed = true;
        }

        package = Package();
        std::shared_ptr<Operation> download;
        if (package != nullptr) {
            const auto fileCount = static_cast<std::int32_t>(files.size());
            // Filled once the download exists; weak, since the package keeps the handler while the
            // download keeps running.
            const auto running = std::make_shared<std::weak_ptr<Operation>>();
            // The handler asks for the current package on each call instead of capturing the
            // pointer, so it does nothing once no package is installed. A call made before running
            // is filled finds no operation and reports 0.
            download = package->DownloadAsync(files, [running, fileCount] {
                AssetPackage* current = AssetPackage::Current();
                if (current == nullptr) {
                    return;
                }
                const std::shared_ptr<Operation> operation = running->lock();
                // Files no longer active count as finished: 10 files with 4 active give 6. The
                // clamp keeps the figure between 0 and 10 should the package's count exceed this
                // list.
                const std::int32_t finished = std::clamp(fileCount - current->ActiveDownloads(), 0, fileCount);
                PostProgress(
                    DownloadText(current->DownloadedBytes(), current->TotalBytesToDownload(), finished, fileCount),
                    operation ? operation->Progress() : 0.0F, LoginViewBase::LoadNotify_Key_Download);
            });
            *running = download;
        }
        const bool downloaded = co_await Succeeded(download);
        if (!self->IsLive()) {
            co_return false;
        }
        if (downloaded) {
            co_return true;
        }
        if (!co_await AskUser(self, Translate("提示"), Translate("网络连接似乎出了点问题"))) {
            co_return false;
        }
    }
    co_return false;
}

engine::Task<bool> LoginUpdatePanelMgr::InitialResMgr() {
    if (!GameMgr::ResMgr) {
        engine::Log::Error("[LoginUpdatePanelMgr] There is no resource manager to initialise; asking to retry");
        co_return false;
    }
    try {
        // The await has to sit inside the try, or an exception from the resource manager's task
        // would surface outside the handler.
        co_return co_await GameMgr::ResMgr->Initial();
    } catch (...) {
        // A broken name table is a failed start-up like any other: the player is asked to retry.
        engine::Log::Error(ExceptionText(std::current_exception()));
    }
    co_return false;
}

engine::Task<bool> LoginUpdatePanelMgr::AskUser(std::shared_ptr<LoginUpdatePanelMgr> self, std::string title,
                                                std::string content) {
    const auto box = self->Box();
    if (!box || !self->IsLive()) {
        engine::Log::Error("[LoginUpdatePanelMgr] No message box to show \"" + title + "\" / \"" + content +
                           "\"; the launcher flow stops here");
        co_return false;
    }
    // The flag is shared between the box's callback and the waiting task, so a box closed late
    // still writes to valid memory after the task has ended.
    const auto waiting = std::make_shared<bool>(true);
    box->Show(title, content, Translate("确定"), {}, [waiting](bool /*confirmed*/) { *waiting = false; });
    // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
    std::function<bool()> closed = [waiting, self] { return !*waiting || !self->IsLive(); };
    co_await engine::WaitUntil(std::move(closed));
    co_return !*waiting && self->IsLive();
}
