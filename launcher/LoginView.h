#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Task.h"
#include "engine/ui/Button.h"
#include "launcher/LoginViewBase.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Camera;
class Text;
} // namespace engine

class LoginMessageBoxInputView;
class LoginMessageBoxTipsView;
class LoginUpdatePanel;
class LoginUpdatePanelMgr;

/// The root view of the login scene: builds the launcher's message box controller and flow, waits
/// for the game manager (and, on discounted channels, for the publisher SDK's start-up), starts the
/// flow, turns its progress notifications into the bar and shows the ICP filing notice on builds for
/// the mainland-China area. The game manager reaches the launcher message box through `Instance`.
///
/// The progress constants and the band table (`LoadNotify`, `ProgressDic`, ...) come from
/// `LoginViewBase`. The age notice buttons are wired at wake, by name: a descendant named
/// `OpenAgeTipsButtonName` calls `OpenAgeTips`, one named `CloseAgeTipsButtonName` (below the view or
/// below `AgeTipsView`) calls `CloseAgeTips`. Main thread only.
class LoginView : public engine::Component, public LoginViewBase {
public:
    // Set in the scene.
    /// The message box view of the scene.
    engine::Ref<LoginMessageBoxTipsView> TipsView;
    /// The input box view of the scene; not used by the shell.
    engine::Ref<LoginMessageBoxInputView> InputView;
    /// The progress panel.
    engine::Ref<::LoginUpdatePanel> LoginUpdatePanel;
    /// Shows the client's version text.
    engine::Ref<engine::Text> DesVersion;
    /// Not written by the shell.
    engine::Ref<engine::Text> DesBuildVersion;
    /// Holds the child "DesInfo_BeiAn", the filing notice label (a text, optionally with a button).
    engine::Ref<engine::GameObject> ViewPanel;
    /// The age-rating notice panel.
    engine::Ref<engine::GameObject> AgeTipsView;

    /// The launcher flow; created by `Initial`, released when the view is destroyed.
    std::shared_ptr<::LoginUpdatePanelMgr> LoginUpdatePanelMgr;

    /// The live login view: set when it wakes, empty once it is destroyed.
    static inline engine::Ref<LoginView> Instance;

    /// Where the pointer pressed the filing notice label, in the label's own coordinates (from the
    /// lower-left corner of its rectangle, see `engine::Text`). The engine has no pointer: a front end
    /// converts the press through `UICamera` and sets this right before it clicks the label's button;
    /// the click consumes it. A click with no position (a simulated or keyboard click) takes the
    /// label's first link.
    static inline std::optional<engine::Vector2> PointerPosition;

    static constexpr std::string_view BeiAnChildName = "DesInfo_BeiAn";
    static constexpr std::string_view OpenAgeTipsButtonName = "BtnOpenAgeTips";
    static constexpr std::string_view CloseAgeTipsButtonName = "BtnCloseAgeTips";

    /// The ICP filing notices of the editions (see `DeploymentSettings`).
    enum class BeiAnNotice {
        None,
        /// WeChat mini-game edition.
        W,
        /// The publisher.
        P,
        /// Channel SDK edition; linked.
        N,
        /// Second operator of the discounted channel edition; linked.
        G,
        /// QQ mini-game edition.
        S,
    };
    /// The notice for the package `channelId` and the effective channel id (the package channel id,
    /// then "-" and the SDK channel id when known); the first matching rule wins.
    static BeiAnNotice ChooseBeiAn(std::string_view channelId, std::string_view effectiveChannelId);
    /// "备案主体：" + subject + " " + "备案号：" + number, from the deployment settings; for N and G the
    /// number part is wrapped in the colour #00C1FF and a link to the filing lookup page. Empty for
    /// `None`.
    static std::string BeiAnText(BeiAnNotice notice);

    /// Starts the view: called once by the game manager in the login start mode; the caller does not
    /// wait for it. Resumes on the main thread; ends early when the view is destroyed meanwhile.
    engine::Task<> Initial();
    /// Writes `text` (also an empty one) into the label "DesInfo_BeiAn" of `ViewPanel`; when the label
    /// also carries a button, its click opens the link under the pointer (see `PointerPosition`)
    /// through the game manager's URL opener. Nothing without the label.
    void SetBeiAn(std::string text);
    /// The camera that draws the login interface ("基础组件/Camera" below the view); null without one.
    engine::Camera* UICamera() const;

    void DownloadFinish() override;
    void OpenAgeTips();
    void CloseAgeTips();

    void Fields(engine::FieldVisitor& visitor) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void WireButton(engine::GameObject* root, std::string_view childName, void (LoginView::*action)());
    static void OpenBeiAnLink(const engine::Ref<engine::Text>& label);

    bool _initialStarted = false;
    engine::Ref<engine::Button> _beiAnButton;
    engine::Button::HandlerId _beiAnHandler = 0;
};
