/*
 * Runs the login view against a real engine fixture and checks the filing notice, the start of the
 * update flow, the progress bar and the teardown. The fixture resets the shared class state around
 * each test, builds the scene by hand and drives the view through Initial, frames, posted
 * notifications and button clicks. Results are read from the labels, the slider, the captured log
 * and the list of opened addresses. Tests that call Initial write the package setting first, and
 * those that need the flow running also provide the game manager.
 */
#include "launcher/LoginView.h"

#include "core/CoroutineMgr.h"
#include "core/DeploymentSettings.h"
#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/INotificationCentre.h"
#include "core/LogMgr.h"
#include "core/NotificationCentre.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "launcher/LoginMessageBoxTipsView.h"
#include "launcher/LoginMessageBoxTipsViewMgr.h"
#include "launcher/LoginUpdatePanel.h"
#include "launcher/LoginUpdatePanelMgr.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using engine::test::LogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Notice = LoginView::BeiAnNotice;

constexpr const char* kLookup = "https://lookup.invalid/icp";
constexpr float kFontSize = 20;
// Width of one glyph as the click tests count it: 20 * 0.5 = 10 units, so glyph n covers 10n to
// 10n + 10.
constexpr float kGlyph = kFontSize * 0.5F;

// Each suffix gets its own subject and number, so a notice built from the wrong pair fails the
// text comparison. The one-character subject for N also fixes where its link begins, and the click
// tests depend on that offset.
DeploymentSettings FilingSettings() {
    DeploymentSettings settings;
    settings.FilingSubjectW = "微公司";
    settings.FilingNumberW = "W-1";
    settings.FilingSubjectP = "发公司";
    settings.FilingNumberP = "P-2";
    settings.FilingSubjectN = "渠";
    settings.FilingNumberN = "N-3";
    settings.FilingSubjectG = "折公司";
    settings.FilingNumberG = "G-4";
    settings.FilingSubjectS = "企公司";
    settings.FilingNumberS = "S-5";
    settings.FilingLookupUrl = kLookup;
    return settings;
}

/// The filing rule table, row by row.
struct ChoiceRow {
    const char* name;
    const char* channelId;
    // In the rows this is the channel id alone or with a hyphenated suffix, such as
    // huawei-android_ts-2032201101.
    const char* effectiveChannelId;
    Notice expected;
};

class LoginViewChoice : public ::testing::TestWithParam<ChoiceRow> {};

// Rule order matters when two rules could match. With the suffix -2032201101, huawei yields S, yet
// android_ts yields N because its channel rule is tried first.
TEST_P(LoginViewChoice, PicksTheNoticeOfTheFirstMatchingRule) {
    EXPECT_EQ(LoginView::ChooseBeiAn(GetParam().channelId, GetParam().effectiveChannelId), GetParam().expected);
}

// Rows come in contrasting pairs: android_ts_discount gives N with the suffix 2032107126 but G
// with 55, and wx-minigame gives W while wx-minigame2 gives None. The googleplay row shows that
// the number which selects S for huawei isn't enough for every channel.
INSTANTIATE_TEST_SUITE_P(
    Rules, LoginViewChoice,
    ::testing::Values(
        ChoiceRow{"WeChatMiniGame", "wx-minigame", "wx-minigame", Notice::W},
        ChoiceRow{"WeChatNeedsTheExactName", "wx-minigame2", "wx-minigame2", Notice::None},
        ChoiceRow{"PublisherIos", "ios_ts", "ios_ts-77", Notice::P},
        ChoiceRow{"ChannelSdkAndroid", "android_ts", "android_ts", Notice::N},
        ChoiceRow{"ChannelRuleBeforeTheEffectiveIdRule", "android_ts", "android_ts-2032201101", Notice::N},
        ChoiceRow{"WindowsEditor", "windows-editor", "windows-editor", Notice::N},
        ChoiceRow{"DiscountWithTheFirstOperatorsId", "android_ts_discount", "android_ts_discount-2032107126",
                  Notice::N},
        ChoiceRow{"DiscountWithAnotherSdkChannel", "android_ts_discount", "android_ts_discount-55", Notice::G},
        ChoiceRow{"IosDiscountWithoutSdkChannel", "ios_ts_discount", "ios_ts_discount", Notice::G},
        ChoiceRow{"QqMiniGame", "qq-minigame", "qq-minigame", Notice::S},
        ChoiceRow{"OtherChannelWithQqNumber", "huawei", "huawei-android_ts-2032201101", Notice::S},
        ChoiceRow{"OtherChannelWithoutQqNumber", "huawei", "huawei-android_ts", Notice::None},
        ChoiceRow{"UnknownChannel", "googleplay", "googleplay-2032201101", Notice::None}),
    [](const ::testing::TestParamInfo<ChoiceRow>& row) { return std::string(row.param.name); });

class LoginViewTest : public engine::test::RuntimeFixture {
protected:
    // Class state is cleared before the settings are installed, so nothing left by an earlier test
    // reaches this one. The hook appends each address to _opened, which is how the click tests see
    // what was opened.
    LoginViewTest() {
        ResetClassStates();
        DeploymentSettings::Set(FilingSettings());
        Engine().App().SetOpenUrlHook([this](std::string_view url) { _opened.emplace_back(url); });
    }
    // ShutDown comes first so that objects being torn down still find the class state and
    // settings. The statics are cleared afterwards, because they would otherwise outlive the
    // fixture and reach the next test.
    ~LoginViewTest() override {
        ShutDown();
        ResetClassStates();
        DeploymentSettings::Set({});
    }
    // PointerPosition is static too; a position left by one test would steer the next test's
    // click.
    static void ResetClassStates() {
        GameMgr::ResetClassState();
        GameConfig::ResetClassState();
        LogMgr::ResetClassState();
        CoroutineMgr::ResetClassState();
        LoginView::PointerPosition.reset();
    }

    // Must run before Initial, which depends on these values. They are pasted into the JSON
    // without escaping, so they can't contain quotes or backslashes.
    void WritePackageSetting(const std::string& channelId, const std::string& area) {
        Data().Write("Resources/Configs/GamePackageSetting.json",
                     R"({"ChannelId":")" + channelId + R"(","Area":")" + area + R"(","ServerListFileUrl":""})");
    }

    /// The game manager as the view sees it: its registry entries. Its object stays inactive, so the
    /// manager never runs its own start-up in these tests.
    void ProvideGameMgr() {
        engine::GameObject* holder = engine::GameObject::Create("GameMgrHolder");
        // Has to precede AddComponent, otherwise the manager would be added to an active object
        // and could start.
        holder->SetActive(false);
        GameMgr::Instance = holder->AddComponent<GameMgr>();
        // The services sit on a separate, active object, so the inactive holder doesn't switch
        // them off.
        engine::GameObject* services = engine::GameObject::Create("Services");
        auto* centre = services->AddComponent<NotificationCentre>();
        GameMgr::NC = engine::Ref<INotificationCentre>::FromInterface(centre, centre);
        GameMgr::LogMgr = services->AddComponent<LogMgr>();
    }

    /// A login view with the parts the launcher touches: the box, the progress panel, the version
    /// label and the view panel with the filing label (with a button when asked).
    LoginView& BuildView(bool beiAnLabel = true, bool beiAnButton = true) {
        // Children are created before the LoginView component is added, and the view's references
        // are assigned last. Tests must therefore call Initial or SetBeiAn only after this
        // returns.
        engine::GameObject* root = engine::GameObject::Create("LoginView");
        engine::GameObject* tips = engine::GameObject::Create("LoginMessageBoxTipsView", root);
        auto* tipsView = tips->AddComponent<LoginMessageBoxTipsView>();
        engine::GameObject* panel = engine::GameObject::Create("LoginUpdatePanel", root);
        _slider = engine::GameObject::Create("SliderProgress", panel)->AddComponent<engine::Slider>();
        _progressText = engine::GameObject::Create("DesProgress", panel)->AddComponent<engine::Text>();
        auto* updatePanel = panel->AddComponent<LoginUpdatePanel>();
        engine::GameObject* viewPanel = engine::GameObject::Create("ViewPanel", root);
        auto* version = engine::GameObject::Create("DesVersion", viewPanel)->AddComponent<engine::Text>();
        // Without the label, _beiAn and _beiAnButton stay unset and must not be dereferenced;
        // without the button, only _beiAnButton does.
        if (beiAnLabel) {
            engine::GameObject* label = engine::GameObject::Create("DesInfo_BeiAn", viewPanel);
            _beiAn = label->AddComponent<engine::Text>();
            _beiAn->SetFontSize(kFontSize);
            // A marker text: a test that still finds it knows the view never wrote to the label,
            // whereas a written empty notice would leave "".
            _beiAn->SetText("set by the scene");
            if (beiAnButton) {
                _beiAnButton = label->AddComponent<engine::Button>();
            }
        }
        auto* view = root->AddComponent<LoginView>();
        view->TipsView = tipsView;
        view->LoginUpdatePanel = updatePanel;
        view->DesVersion = version;
        view->ViewPanel = viewPanel;
        _view = view;
        return *view;
    }

    // Needs ProvideGameMgr first, since it posts through GameMgr::NC. Callers check the widgets
    // straight after the call without running a frame, so delivery has to be immediate.
    void PostProgress(std::string_view key, float progress, std::string_view msg) {
        auto payload = std::make_shared<Payload>();
        (*payload)["key"] = std::string(key);
        (*payload)["msg"] = std::string(msg);
        (*payload)["progress"] = progress;
        GameMgr::NC->Post(LoginView::LoadNotify, payload);
    }

    // Detects the start by a log line, so the LogCapture must exist before Initial is called.
    // Changing the wording of that log line breaks the tests which use this.
    bool FlowStarted(const LogCapture& log) const {
        for (const std::string& line : log.Lines()) {
            if (line.find("State(LoginUpdatePanelMgr CheckVersion Begin)") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> _opened;
    engine::Ref<LoginView> _view;
    engine::Ref<engine::Slider> _slider;
    engine::Ref<engine::Text> _progressText;
    engine::Ref<engine::Text> _beiAn;
    engine::Ref<engine::Button> _beiAnButton;
};

TEST_F(LoginViewTest, NoticeTextsFollowTheDeploymentSettings) {
    EXPECT_EQ(LoginView::BeiAnText(Notice::W), "备案主体：微公司 备案号：W-1");
    EXPECT_EQ(LoginView::BeiAnText(Notice::P), "备案主体：发公司 备案号：P-2");
    EXPECT_EQ(LoginView::BeiAnText(Notice::S), "备案主体：企公司 备案号：S-5");
    // Only the N and G notices wrap the number in a colour and a link to the lookup address; W, P
    // and S are plain text, so a click on them has nothing to open.
    EXPECT_EQ(LoginView::BeiAnText(Notice::N),
              "备案主体：渠 <color=#00C1FF><link=\"https://lookup.invalid/icp\">备案号：N-3</link></color>");
    EXPECT_EQ(LoginView::BeiAnText(Notice::G),
              "备案主体：折公司 <color=#00C1FF><link=\"https://lookup.invalid/icp\">备案号：G-4</link></color>");
    EXPECT_EQ(LoginView::BeiAnText(Notice::None), "");
}

TEST_F(LoginViewTest, InstanceLivesAsLongAsTheView) {
    LoginView& view = BuildView();
    EXPECT_EQ(LoginView::Instance.Get(), &view);
    engine::DestroyImmediate(view.GetGameObject());
    // The static reference has to turn false with the object, or later callers would reach a
    // destroyed view.
    EXPECT_FALSE(LoginView::Instance);
}

// Covers two separate gaps: a view panel that has no filing label, then no view panel at all. The
// version label shares that panel, so its unchanged text shows that the notice didn't land on the
// wrong child.
TEST_F(LoginViewTest, SetBeiAnWithoutTheLabelChangesNothing) {
    LoginView& view = BuildView(/*beiAnLabel=*/false);
    engine::Text* version = view.DesVersion.Get();
    version->SetText("kept");
    view.SetBeiAn(LoginView::BeiAnText(Notice::N));
    EXPECT_EQ(version->GetText(), "kept");

    // Passing here means returning without a crash; there is no label left to inspect.
    view.ViewPanel = nullptr;
    view.SetBeiAn(LoginView::BeiAnText(Notice::N));
}

TEST_F(LoginViewTest, SetBeiAnOnALabelWithoutButtonOnlyShowsTheText) {
    LoginView& view = BuildView(/*beiAnLabel=*/true, /*beiAnButton=*/false);
    view.SetBeiAn(LoginView::BeiAnText(Notice::N));
    EXPECT_EQ(_beiAn->GetText(), LoginView::BeiAnText(Notice::N));
    view.SetBeiAn("");
    EXPECT_EQ(_beiAn->GetText(), "") << "an empty notice is written too";
}

// The position is set by hand before the click and must be consumed by it, so that a later click
// can't reuse an old spot.
TEST_F(LoginViewTest, ClickOnTheLinkUnderThePointerOpensTheLookupPage) {
    LoginView& view = BuildView();
    view.SetBeiAn(LoginView::BeiAnText(Notice::N));
    // Visible text: "备案主体：渠 " (7 glyphs), then the linked "备案号：N-3".
    LoginView::PointerPosition = engine::Vector2{7.5F * kGlyph, 5};
    ASSERT_TRUE(_beiAnButton->Click());
    EXPECT_THAT(_opened, ElementsAre(kLookup));
    EXPECT_FALSE(LoginView::PointerPosition) << "the click consumes the position";
}

TEST_F(LoginViewTest, ClickBesideTheLinkOpensNothing) {
    LoginView& view = BuildView();
    view.SetBeiAn(LoginView::BeiAnText(Notice::N));
    // 1.5 * 10 = 15 falls in the second glyph, well before the link, which starts at 70.
    LoginView::PointerPosition = engine::Vector2{1.5F * kGlyph, 5};
    ASSERT_TRUE(_beiAnButton->Click());
    EXPECT_THAT(_opened, IsEmpty());
}

// With no position there is nothing to hit-test, so the handler falls back to the first link in
// the text. The second half swaps in a notice without links on the same button, and the handler
// must use the current text, not the earlier link.
TEST_F(LoginViewTest, ClickWithoutPointerTakesTheFirstLink) {
    LoginView& view = BuildView();
    view.SetBeiAn(LoginView::BeiAnText(Notice::G));
    ASSERT_TRUE(_beiAnButton->Click());
    EXPECT_THAT(_opened, ElementsAre(kLookup));

    view.SetBeiAn(LoginView::BeiAnText(Notice::W));
    ASSERT_TRUE(_beiAnButton->Click());
    EXPECT_THAT(_opened, ElementsAre(kLookup)) << "a notice without a link opens nothing";
}

// If SetBeiAn added a handler on each call, a single click would record the address twice and the
// one-element match would fail.
TEST_F(LoginViewTest, ApplyingTheNoticeAgainKeepsOneClickHandler) {
    LoginView& view = BuildView();
    view.SetBeiAn(LoginView::BeiAnText(Notice::N));
    view.SetBeiAn(LoginView::BeiAnText(Notice::N));
    ASSERT_TRUE(_beiAnButton->Click());
    EXPECT_THAT(_opened, ElementsAre(kLookup));
}

TEST_F(LoginViewTest, InitialPreparesTheBoxTheFlowAndTheVersion) {
    WritePackageSetting("android_ts", "cn");
    Engine().App().SetVersion("3.2.1");
    ProvideGameMgr();
    LoginView& view = BuildView();
    // No frame runs after this, so with the manager already present Initial must complete all the
    // checked set-up before it first suspends.
    view.Initial().Forget();

    ASSERT_TRUE(view.MessageBoxTipsViewMgr);
    EXPECT_EQ(view.MessageBoxTipsViewMgr->View.Get(), view.TipsView.Get());
    EXPECT_FALSE(view.TipsView->GetGameObject()->ActiveSelf()) << "the box starts hidden";
    ASSERT_TRUE(view.LoginUpdatePanelMgr);
    EXPECT_EQ(view.LoginUpdatePanelMgr->View.Get(), view.LoginUpdatePanel.Get());
    EXPECT_EQ(view.DesVersion->GetText(), "3.2.1");
    EXPECT_EQ(_beiAn->GetText(), LoginView::BeiAnText(Notice::N));
}

// Initial may be called before the manager exists. It then keeps waiting across frames, leaves the
// filing label untouched, and needs just one frame to continue once the manager appears.
TEST_F(LoginViewTest, InitialWaitsForTheGameManager) {
    WritePackageSetting("android_ts", "cn");
    const LogCapture log;
    LoginView& view = BuildView();
    view.Initial().Forget();
    Frame(3);
    EXPECT_FALSE(FlowStarted(log));
    EXPECT_EQ(_beiAn->GetText(), "set by the scene");

    ProvideGameMgr();
    Frame();
    EXPECT_TRUE(FlowStarted(log));
    EXPECT_EQ(_beiAn->GetText(), LoginView::BeiAnText(Notice::N));
}

// For this channel a present manager isn't enough: the flow also waits for loginSDKInitSucceed in
// SaveDate. A failure flag doesn't end the wait, so a later success still starts the flow.
TEST_F(LoginViewTest, DiscountedChannelStartsTheFlowOnlyAfterTheSdkSucceeded) {
    WritePackageSetting("android_ts_discount", "cn");
    const LogCapture log;
    ProvideGameMgr();
    LoginView& view = BuildView();
    view.Initial().Forget();
    Frame(3);
    EXPECT_FALSE(FlowStarted(log));
    PostProgress(LoginView::LoadNotify_Key_InitialResMgr, 1, "not yet");
    EXPECT_NE(_progressText->GetText(), "not yet") << "no progress is shown before the flow runs";

    GameMgr::SaveDate()["loginSDKInitFailed"] = "1";
    // Two frames give the waiting loop a chance to repeat its warning, which the count of one
    // below rules out.
    Frame(2);
    EXPECT_FALSE(FlowStarted(log));
    EXPECT_THAT(log.Lines(engine::LogLevel::Warning), ::testing::Contains(HasSubstr("loginSDKInitFailed")).Times(1))
        << "a failed SDK start is reported once";

    GameMgr::SaveDate()["loginSDKInitSucceed"] = "1";
    Frame();
    EXPECT_TRUE(FlowStarted(log));
    PostProgress(LoginView::LoadNotify_Key_InitialResMgr, 1, "now");
    EXPECT_EQ(_progressText->GetText(), "now");
}

struct AreaRow {
    const char* name;
    const char* area;
    bool noticeShown;
};

class LoginViewArea : public LoginViewTest, public ::testing::WithParamInterface<AreaRow> {};

// For "en" the label keeps the scene's text: the view skips the write instead of writing an empty
// notice.
TEST_P(LoginViewArea, NoticeIsShownOnlyForTheMainlandArea) {
    WritePackageSetting("android_ts", GetParam().area);
    ProvideGameMgr();
    LoginView& view = BuildView();
    view.Initial().Forget();
    EXPECT_EQ(_beiAn->GetText(), GetParam().noticeShown ? LoginView::BeiAnText(Notice::N) : "set by the scene");
}

INSTANTIATE_TEST_SUITE_P(Areas, LoginViewArea,
                         ::testing::Values(AreaRow{"Mainland", "cn", true}, AreaRow{"Unset", "", true},
                                           AreaRow{"English", "en", false}),
                         [](const ::testing::TestParamInfo<AreaRow>& row) { return std::string(row.param.name); });

/// A stage notification and where it must put the bar.
struct BandRow {
    const char* name;
    std::string_view key;
    float progress;
    // Position on the whole bar, not within the stage.
    float bar;
};

class LoginViewProgress : public LoginViewTest, public ::testing::WithParamInterface<BandRow> {};

// Uses a channel that doesn't wait for the SDK, so the flow already listens when Initial returns
// and no frame is needed before posting. The message goes to the label unchanged, even when the
// progress is clamped.
TEST_P(LoginViewProgress, StageProgressMovesThroughItsBand) {
    WritePackageSetting("android_ts", "en");
    ProvideGameMgr();
    LoginView& view = BuildView();
    view.Initial().Forget();
    PostProgress(GetParam().key, GetParam().progress, "message");
    EXPECT_FLOAT_EQ(_slider->Value(), GetParam().bar);
    EXPECT_EQ(_progressText->GetText(), "message");
}

// Halfway through the server list gives 0.5 * 0.05 = 0.025. The two clamped rows meet at 0.25,
// where the resource band ends and the hotfix band begins: 1.7 is cut to 1 and -2 to 0.
INSTANTIATE_TEST_SUITE_P(
    Bands, LoginViewProgress,
    ::testing::Values(BandRow{"ServerListHalfway", LoginView::LoadNotify_Key_GetServerList, 0.5F, 0.025F},
                      BandRow{"DownloadSpansTheWholeBar", LoginView::LoadNotify_Key_Download, 0.4F, 0.4F},
                      BandRow{"HotfixHalfway", LoginView::LoadNotify_Key_LoadHotfix, 0.5F, 0.275F},
                      BandRow{"OvershootIsClamped", LoginView::LoadNotify_Key_InitialResMgr, 1.7F, 0.25F},
                      BandRow{"NegativeIsClamped", LoginView::LoadNotify_Key_LoadHotfix, -2.0F, 0.25F}),
    [](const ::testing::TestParamInfo<BandRow>& row) { return std::string(row.param.name); });

TEST_F(LoginViewTest, UnknownStageKeyLeavesTheBarAlone) {
    WritePackageSetting("android_ts", "en");
    ProvideGameMgr();
    LoginView& view = BuildView();
    view.Initial().Forget();
    PostProgress(LoginView::LoadNotify_Key_Download, 0.5F, "known");
    // Started only after the known stage was posted, so the warning list holds nothing but what
    // the unknown key caused.
    const LogCapture log;
    PostProgress("9.Unknown", 0.9F, "unknown");
    // Both the bar and the text must keep the last known stage; showing the new message beside the
    // old position would mix two stages.
    EXPECT_FLOAT_EQ(_slider->Value(), 0.5F);
    EXPECT_EQ(_progressText->GetText(), "known");
    EXPECT_THAT(log.Lines(engine::LogLevel::Warning), ElementsAre(HasSubstr("9.Unknown")));
}

// Without a manager the call logs one error and returns, and it can be repeated once a manager
// exists. CodeLoaded is checked to be false in between, so the final check proves that the second
// call set it.
TEST_F(LoginViewTest, DownloadFinishStartsTheGameManagersHandOver) {
    LoginView& view = BuildView();
    {
        const LogCapture log;
        view.DownloadFinish();
        EXPECT_THAT(log.Lines(engine::LogLevel::Error), ElementsAre(HasSubstr("no game manager")));
    }
    ProvideGameMgr();
    ASSERT_FALSE(GameMgr::CodeLoaded);
    const LogCapture log;
    view.DownloadFinish();
    EXPECT_TRUE(GameMgr::CodeLoaded) << "the code load began";
}

TEST_F(LoginViewTest, DestroyedViewReleasesTheFlow) {
    WritePackageSetting("android_ts", "en");
    ProvideGameMgr();
    LoginView& view = BuildView();
    view.Initial().Forget();
    // This shared pointer keeps the flow alive past the view, so its references can be inspected
    // after the destruction.
    const std::shared_ptr<LoginUpdatePanelMgr> flow = view.LoginUpdatePanelMgr;
    ASSERT_TRUE(flow->View);
    engine::DestroyImmediate(view.GetGameObject());
    // A reference to a destroyed object would already read as false, so WasSet is needed to tell a
    // cleared reference from an expired one.
    EXPECT_FALSE(flow->View.WasSet()) << "released, not merely expired";
    EXPECT_FALSE(flow->LoginView.WasSet());
}

// The open button lies under the view's own root, while the close button lies under the separate
// AgeTipsView object, which is inactive at that time. Both must be found by name in spite of that.
TEST_F(LoginViewTest, AgeNoticeButtonsAreWiredByName) {
    engine::GameObject* root = engine::GameObject::Create("LoginView");
    auto* open =
        engine::GameObject::Create(std::string(LoginView::OpenAgeTipsButtonName), root)->AddComponent<engine::Button>();
    engine::GameObject* ageTips = engine::GameObject::Create("AgeTipsView");
    ageTips->SetActive(false);
    auto* close = engine::GameObject::Create(std::string(LoginView::CloseAgeTipsButtonName), ageTips)
                      ->AddComponent<engine::Button>();
    // Keeping the root inactive while the component is added allows AgeTipsView to be assigned
    // before the view is activated and the close button is looked up.
    root->SetActive(false);
    auto* view = root->AddComponent<LoginView>();
    view->AgeTipsView = ageTips;
    root->SetActive(true);

    ASSERT_TRUE(open->Click());
    EXPECT_TRUE(ageTips->ActiveSelf());
    ASSERT_TRUE(close->Click());
    EXPECT_FALSE(ageTips->ActiveSelf());
}

} // namespace
