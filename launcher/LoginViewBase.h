#pragma once

#include "engine/Ref.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class LoginMessageBoxTipsViewMgr;
class LoginUpdatePanelMgr;
class Notify;

/// What the launcher flow and the game manager's hand-over need of the login view, and the progress
/// notification that the flow posts and the view turns into its bar. `LoginView` derives from it
/// next to `engine::Component`, so the flow can hold it weakly without knowing the view. Main thread
/// only.
class LoginViewBase {
public:
    /// The progress notification and its payload keys.
    static constexpr std::string_view LoadNotify = "LoginView.LoadNotify";
    static constexpr std::string_view LoadNotify_Progress = "progress";
    static constexpr std::string_view LoadNotify_Msg = "msg";
    static constexpr std::string_view LoadNotify_Key = "key";
    /// The stage keys, in the order the player meets them.
    static constexpr std::string_view LoadNotify_Key_GetServerList = "0.GetServerList 下载包体配置";
    static constexpr std::string_view LoadNotify_Key_Initial = "1.Initial 资源包初始化";
    static constexpr std::string_view LoadNotify_Key_GetVersion = "2.GetVersion 获得网络版本";
    static constexpr std::string_view LoadNotify_Key_Download = "3.Download 下载更新";
    static constexpr std::string_view LoadNotify_Key_LoadHotfix = "4.LoadHotfix";
    static constexpr std::string_view LoadNotify_Key_InitialResMgr = "5.InitialResMgr";

    /// The part of the bar (from, to) a stage's progress 0 to 1 moves through.
    using ProgressBand = std::pair<float, float>;
    /// The band of each of the six stage keys. The download stage spans the whole bar: the bar starts
    /// again at 0 when the download starts.
    static const std::map<std::string, ProgressBand, std::less<>>& ProgressDic();
    /// from + clamp(progress, 0, 1) × (to − from) for the stage `key`; no value for any other key.
    static std::optional<float> BarValue(std::string_view key, float progress);
    /// The view's handler of `LoadNotify`: reads "key", "msg" and "progress" from the payload and
    /// shows "msg" with the bar at `BarValue` through `flow.ShowProgress`. A notification without a
    /// known stage key is logged as a warning and changes nothing; false then.
    static bool ShowLoadNotify(LoginUpdatePanelMgr& flow, const Notify& notify);

    /// Created by the view's `Initial`; empty before.
    std::shared_ptr<LoginMessageBoxTipsViewMgr> MessageBoxTipsViewMgr;

    /// Called by the launcher flow once everything is up to date: starts the game manager's
    /// `LoginUpdateFinish` (loading the downloaded code and the hand-over) without waiting for it.
    virtual void DownloadFinish() = 0;

    /// `view` as a weak reference, through the engine object that implements it; empty for null or
    /// for an implementation that is no engine object.
    static engine::Ref<LoginViewBase> RefOf(LoginViewBase* view);

    virtual ~LoginViewBase() = default;

protected:
    LoginViewBase() = default;
    LoginViewBase(const LoginViewBase&) = default;
    LoginViewBase& operator=(const LoginViewBase&) = default;
};
