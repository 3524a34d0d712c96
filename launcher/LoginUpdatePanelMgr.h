#pragma once

#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/Task.h"
#include "launcher/LoginUpdatePanel.h"
#include "launcher/LoginViewBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class LoginMessageBoxTipsViewMgr;
class VersionHelper;

/// The launcher flow between the start of the client and the start of the downloaded game: the
/// server list and gate check, the client version check, the asset package's version and manifest
/// update, the content download (asked once per run), the resource manager's start-up and the
/// hand-over through `LoginViewBase::DownloadFinish`. Each stage reports progress as
/// `LoginViewBase::LoadNotify`; each failure shows the launcher message box and restarts its stage
/// when the box is closed, without limit.
///
/// A plain object created and owned by the login view through a `std::shared_ptr` (the stages keep
/// it alive while they run). The server list stage is a routine bound to the panel's scene object;
/// the later stages are tasks that end at their next step once the panel or the view is gone (or
/// `Release` was called). Main thread only.
class LoginUpdatePanelMgr : public std::enable_shared_from_this<LoginUpdatePanelMgr> {
public:
    /// The progress panel; its scene object carries the routines and the `VersionHelper`.
    engine::Ref<LoginUpdatePanel> View;
    /// The owning login view: the message box controller and the end of the flow.
    engine::Ref<LoginViewBase> LoginView;
    /// Created on the panel's scene object when the server list stage first needs it.
    engine::Ref<::VersionHelper> VersionHelper;

    /// Stores the login view and the update panel.
    void Initial(LoginViewBase* loginView, LoginUpdatePanel* panel);
    /// Reports the start-up phase "check_version_begin" and starts the server list stage. The flow
    /// must be held by a `std::shared_ptr`.
    void Run();
    /// Posts `LoginViewBase::LoadNotify` with "key", "msg" and "progress" (single precision).
    static void PostProgress(std::string_view msg, float progress, std::string_view key);
    /// Sets the bar to `progress` (0 to 1) and the text line to `msg`.
    void ShowProgress(std::string_view msg, float progress);
    /// Forgets the panel and the login view; the running stages end at their next step. The login
    /// view calls it when it is destroyed.
    void Release();

    /// The download line: downloaded and total sizes, two tabs, then (finished/files).
    static std::string DownloadText(std::int64_t downloadedBytes, std::int64_t totalBytes, std::int32_t finishedFiles,
                                    std::int32_t files);

private:
    /// Whether the flow still has its panel and view.
    bool IsLive() const;
    /// The login view's message box controller, or null.
    std::shared_ptr<LoginMessageBoxTipsViewMgr> Box() const;
    void StartServerListStage();

    static engine::Routine ServerListStage(std::shared_ptr<LoginUpdatePanelMgr> self);
    /// Shows the box for a server list failure; closing it starts a new server list stage.
    void ShowServerListError();
    /// The box for an outdated client; closing it opens the store page where allowed, then quits.
    void ShowOutdatedClient(const std::string& clientVersion, const std::string& newestVersion,
                            const std::string& newPackageUrl);
    /// Opens `newPackageUrl` (unless it is empty, or the channel is a TapTap one without the TapTap
    /// app installed), then quits the application.
    static void SendToStoreAndQuit(const std::string& newPackageUrl);
    static engine::Task<> UpdateStage(std::shared_ptr<LoginUpdatePanelMgr> self);
    /// False when the flow ended before the stage was done.
    static engine::Task<bool> VersionStage(std::shared_ptr<LoginUpdatePanelMgr> self);
    static engine::Task<bool> ContentStage(std::shared_ptr<LoginUpdatePanelMgr> self);
    /// Asks the resource manager to initialise; an initialisation that throws counts as failed.
    static engine::Task<bool> InitialResMgr();
    /// Shows the box with `title` and `content` (translated by the caller) and the translated confirm
    /// caption, and waits, one frame at a time, until it is closed by any button. False when the flow
    /// ended meanwhile or there is no box to ask with.
    static engine::Task<bool> AskUser(std::shared_ptr<LoginUpdatePanelMgr> self, std::string title,
                                      std::string content);
};
