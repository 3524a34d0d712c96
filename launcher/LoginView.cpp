/*
 * Sets up the login screen and starts the launcher flow behind it. Awake records the instance and
 * wires the age notice buttons; Initial then builds the message box controller and the update
 * flow, waits for the game manager and, on some channels, for the SDK, starts the flow and chooses
 * the filing notice. The flow's progress comes back as a notification, and DownloadFinish, called
 * at its end, hands over to the game manager. Waits and click handlers keep a Ref to the view, so
 * they stop or do nothing once it is destroyed.
 */
#include "launcher/LoginView.h"

#include "core/DeploymentSettings.h"
#include "core/GameConfig.h"
#include "core/GameExtension.h"
#include "core/GameMgr.h"
#include "core/INotificationCentre.h"
#include "core/LocalLocalizeTool.h"
#include "core/Notify.h"
#include "engine/Await.h"
#include "engine/Fields.h"
#include "engine/Log.h"
#include "engine/Routine.h"
#include "engine/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/ui/Text.h"
#include "launcher/LoginMessageBoxInputView.h"
#include "launcher/LoginMessageBoxTipsView.h"
#include "launcher/LoginMessageBoxTipsViewMgr.h"
#include "launcher/LoginUpdatePanel.h"
#include "launcher/LoginUpdatePanelMgr.h"
#include "launcher/WidgetLookup.h"

#include <cstddef>
#include <string>
#include <utility>

namespace {

constexpr std::string_view kSdkInitSucceeded = "loginSDKInitSucceed";
constexpr std::string_view kSdkInitFailed = "loginSDKInitFailed";

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Counts code points, not bytes: "备案" takes six bytes in UTF-8 but gives 2, so FirstLink makes one
// step per character.
std::size_t CodePointCount(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text) {
        // Continuation bytes (10xxxxxx) belong to the code point before them.
        if ((static_cast<unsigned char>(byte) & 0xC0U) != 0x80U) {
            ++count;
        }
    }
    return count;
}

/// The first link of the label, scanning its glyphs from the left as its layout places them.
std::string FirstLink(const engine::Text& label) {
    // A glyph is taken as half the font size wide, and its middle is tested: at size 24 the x
    // values are 6, 18, 30 and so on. The first hit from the left wins; no hit gives an empty
    // string.
    const float glyphWidth = label.FontSize() * 0.5F;
    const std::size_t glyphs = CodePointCount(label.VisibleText());
    for (std::size_t index = 0; index < glyphs; ++index) {
        const float middle = (static_cast<float>(index) + 0.5F) * glyphWidth;
        if (std::string link = label.FindLinkAt(engine::Vector2{middle, 0}); !link.empty()) {
            return link;
        }
    }
    return {};
}

} // namespace

void LoginView::Fields(engine::FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("TipsView", TipsView);
    visitor.Field("InputView", InputView);
    visitor.Field("LoginUpdatePanel", LoginUpdatePanel);
    visitor.Field("DesVersion", DesVersion);
    visitor.Field("DesBuildVersion", DesBuildVersion);
    visitor.Field("ViewPanel", ViewPanel);
    visitor.Field("AgeTipsView", AgeTipsView);
}

void LoginView::Awake() {
    Instance = this;
    WireButton(GetGameObject(), OpenAgeTipsButtonName, &LoginView::OpenAgeTips);
    // The close button usually sits inside the age notice panel, which need not be below the view.
    engine::GameObject* closeRoot = GetGameObject();
    if (AgeTipsView && WidgetLookup::FindDescendant(*closeRoot, CloseAgeTipsButtonName) == nullptr) {
        closeRoot = AgeTipsView.Get();
    }
    WireButton(closeRoot, CloseAgeTipsButtonName, &LoginView::CloseAgeTips);
}

void LoginView::OnDestroy() {
    // Stages still running keep the flow alive beyond the view, so it must be told to drop its
    // references.
    if (LoginUpdatePanelMgr) {
        LoginUpdatePanelMgr->Release();
    }
    // A newer view may have taken over Instance in its Awake, so it is cleared only if it still
    // points here.
    if (Instance == engine::Ref<LoginView>(this)) {
        Instance = nullptr;
    }
}

// A missing root, child or button leaves the action unwired without a message, so both age notice
// buttons are optional.
void LoginView::WireButton(engine::GameObject* root, std::string_view childName, void (LoginView::*action)()) {
    engine::GameObject* child = root != nullptr ? WidgetLookup::FindDescendant(*root, childName) : nullptr;
    auto* button = child != nullptr ? child->GetComponent<engine::Button>() : nullptr;
    if (button == nullptr) {
        return;
    }
    const engine::Ref<LoginView> self(this);
    button->AddClickHandler([self, action] {
        if (LoginView* view = self.Get()) {
            (view->*action)();
        }
    });
}

engine::Task<> LoginView::Initial() {
    if (_initialStarted) {
        engine::Log::Warning("[LoginView] Initial was called again; the launcher is already running");
        co_return;
    }
    // Set before the first wait, so a second call made while this one is suspended is turned away
    // too.
    _initialStarted = true;
    const engine::Ref<LoginView> self(this);

    // The box controller must exist before Run, because the flow fetches it from the view when it
    // needs to ask the player.
    MessageBoxTipsViewMgr = std::make_shared<LoginMessageBoxTipsViewMgr>();
    MessageBoxTipsViewMgr->InitialForLogin(TipsView.Get());
    MessageBoxTipsViewMgr->Hide();

    LoginUpdatePanelMgr = std::make_shared<::LoginUpdatePanelMgr>();
    LoginUpdatePanelMgr->Initial(this, LoginUpdatePanel.Get());
    LoginUpdatePanelMgr->ShowProgress(LocalLocalizeTool::GetLocalTranslate("正在初始化"), 0);

    if (DesVersion) {
        DesVersion->SetText(engine::Runtime::Current().App().Version());
    }

    while (!GameMgr::Instance) {
        co_await engine::NextFrame();
        // The view may be destroyed while the task is suspended, and using a member afterwards
        // would reach into a dead object.
        if (!self) {
            co_return;
        }
    }

    // This is a substring test, so "android_ts_discount" and "ios_ts_discount" both wait here. The
    // wait checks once a frame and has no time limit.
    if (Contains(GameConfig::GamePackageSetting().ChannelId, "discount")) {
        bool failureReported = false;
        while (!GameMgr::SaveDate().contains(std::string(kSdkInitSucceeded))) {
            // The shell has no answer to a failed SDK start-up; the wait goes on, in case the SDK
            // retries, but the failure is not kept silent.
            if (!failureReported && GameMgr::SaveDate().contains(std::string(kSdkInitFailed))) {
                failureReported = true;
                engine::Log::Warning("[LoginView] the publisher SDK reported loginSDKInitFailed; the launcher keeps "
                                     "waiting for loginSDKInitSucceed");
            }
            co_await engine::NextFrame();
            if (!self) {
                co_return;
            }
        }
    }

    LoginUpdatePanelMgr->Run();
    if (!self) {
        co_return;
    }

    if (GameMgr::NC) {
        GameMgr::NC->AddForView(GetGameObject(), LoadNotify, [self](Notify& notify) {
            LoginView* view = self.Get();
            if (view != nullptr && view->LoginUpdatePanelMgr) {
                ShowLoadNotify(*view->LoginUpdatePanelMgr, notify);
            }
        });
    } else {
        engine::Log::Error("[LoginView] the game manager has no event bus; the progress bar will not move");
    }

    const std::string& area = GameConfig::GamePackageSetting().Area;
    // An area set to something other than "cn" leaves the label untouched. Inside this branch a
    // None notice still sets it, to an empty text.
    if (area == "cn" || area.empty()) {
        SetBeiAn(
            BeiAnText(ChooseBeiAn(GameConfig::GamePackageSetting().ChannelId, GameConfig::GamePackage_ChannelId())));
    }
}

// The order of the tests decides: exact channel ids come first, and the last search in
// effectiveChannelId is reached only when none matched. Channel "android_ts" therefore gives N
// even if the effective id contains "2032201101"; an unlisted channel with the effective id
// "android_ts_2032201101" gives S.
LoginView::BeiAnNotice LoginView::ChooseBeiAn(std::string_view channelId, std::string_view effectiveChannelId) {
    if (channelId == "wx-minigame") {
        return BeiAnNotice::W;
    }
    if (channelId == "ios_ts") {
        return BeiAnNotice::P;
    }
    if (channelId == "android_ts" || channelId == "windows-editor") {
        return BeiAnNotice::N;
    }
    if (channelId == "android_ts_discount" || channelId == "ios_ts_discount") {
        return Contains(effectiveChannelId, "2032107126") ? BeiAnNotice::N : BeiAnNotice::G;
    }
    if (channelId == "qq-minigame") {
        return BeiAnNotice::S;
    }
    if (Contains(effectiveChannelId, "android_ts")) {
        return Contains(effectiveChannelId, "2032201101") ? BeiAnNotice::S : BeiAnNotice::None;
    }
    return BeiAnNotice::None;
}

std::string LoginView::BeiAnText(BeiAnNotice notice) {
    const DeploymentSettings& settings = DeploymentSettings::Current();
    const auto plain = [](const std::string& subject, const std::string& number) {
        return "备案主体：" + subject + " " + "备案号：" + number;
    };
    // Only the number sits inside the link tag, so a pointer on the subject finds no link. Plain
    // notices carry no tag of their own.
    const auto linked = [&settings](const std::string& subject, const std::string& number) {
        return "备案主体：" + subject + " " + "<color=#00C1FF><link=\"" + settings.FilingLookupUrl + "\">" +
               "备案号：" + number + "</link></color>";
    };
    switch (notice) {
    case BeiAnNotice::W:
        return plain(settings.FilingSubjectW, settings.FilingNumberW);
    case BeiAnNotice::P:
        return plain(settings.FilingSubjectP, settings.FilingNumberP);
    case BeiAnNotice::N:
        return linked(settings.FilingSubjectN, settings.FilingNumberN);
    case BeiAnNotice::G:
        return linked(settings.FilingSubjectG, settings.FilingNumberG);
    case BeiAnNotice::S:
        return plain(settings.FilingSubjectS, settings.FilingNumberS);
    case BeiAnNotice::None:
        break;
    }
    return {};
}

void LoginView::SetBeiAn(std::string text) {
    engine::GameObject* child = ViewPanel ? ViewPanel->FindChild(BeiAnChildName) : nullptr;
    if (child == nullptr) {
        return;
    }
    auto* label = child->GetComponent<engine::Text>();
    if (label == nullptr) {
        engine::Log::Warning("[LoginView] " + std::string(BeiAnChildName) +
                             " has no text label; the filing notice is not shown");
        return;
    }
    label->SetText(std::move(text));
    auto* button = child->GetComponent<engine::Button>();
    if (button == nullptr) {
        return;
    }
    // Applying the notice again must not open the address twice per click.
    if (engine::Button* previous = _beiAnButton.Get()) {
        previous->RemoveClickHandler(_beiAnHandler);
    }
    const engine::Ref<engine::Text> labelRef(label);
    // Button and handler id are stored as a pair: the id belongs to the button that issued it,
    // which is why the removal above goes through the stored button and not the new one.
    _beiAnButton = button;
    _beiAnHandler = button->AddClickHandler([labelRef] { OpenBeiAnLink(labelRef); });
}

void LoginView::OpenBeiAnLink(const engine::Ref<engine::Text>& label) {
    // Taking the position also clears it, so it serves one click. With a position only that point
    // is tested, and a miss opens nothing; without one the first link in the label is used.
    const std::optional<engine::Vector2> pointer = std::exchange(PointerPosition, std::nullopt);
    const engine::Text* text = label.Get();
    if (text == nullptr) {
        return;
    }
    const std::string link = pointer ? text->FindLinkAt(*pointer) : FirstLink(*text);
    if (!link.empty()) {
        GameMgr::OpenURL_AOT(link);
    }
}

engine::Camera* LoginView::UICamera() const {
    engine::GameObject* camera = GetGameObject()->FindChild("基础组件/Camera");
    return camera != nullptr ? camera->GetComponent<engine::Camera>() : nullptr;
}

void LoginView::DownloadFinish() {
    if (!GameMgr::Instance) {
        engine::Log::Error("[LoginView] DownloadFinish: no game manager; the downloaded game does not start");
        return;
    }
    // The task is started and forgotten, so this call returns without waiting for the game manager
    // to finish.
    GameMgr::Instance->LoginUpdateFinish().Named("GameMgr.LoginUpdateFinish").Forget();
}

void LoginView::OpenAgeTips() {
    GameExtension::SetActiveWhenNeeded(AgeTipsView.Get(), true);
}

// The wired button may sit inside AgeTipsView, so this can switch off the very object whose button
// is handling the click.
void LoginView::CloseAgeTips() {
    GameExtension::SetActiveWhenNeeded(AgeTipsView.Get(), false);
}
