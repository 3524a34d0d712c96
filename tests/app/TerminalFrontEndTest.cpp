/*
 * Runs app::TerminalFrontEnd inside the engine's test runtime against small hand-built copies of
 * the launcher's screens. A test builds the widgets, attaches the front end with a source of
 * answers and advances frames; the front end draws the screens as text, takes an answer and
 * presses the matching button. The results are read from the Out and Err streams, the callback of
 * the box and the engine's quit state. Answers come from a script, from lines the test pushes as
 * if typed, or from the --yes source, and mistakes are handled differently for scripts and typed
 * lines.
 */
#include "app/TerminalFrontEnd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Answers.h"
#include "core/GameMgr.h"
#include "core/GameStorage.h"
#include "core/NotificationCentre.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "launcher/LoginMessageBoxTipsView.h"
#include "launcher/LoginMessageBoxTipsViewMgr.h"
#include "launcher/LoginPermissionView.h"
#include "launcher/LoginUpdatePanel.h"
#include "launcher/LoginViewBase.h"
#include "platform/assets/AssetPackage.h"
#include "tests/support/RuntimeFixture.h"

namespace {

using ::testing::HasSubstr;

engine::Text* Label(engine::GameObject* parent, const char* name, std::string text = {}) {
    auto* label = engine::GameObject::Create(name, parent)->AddComponent<engine::Text>();
    label->SetText(std::move(text));
    return label;
}

// Returns the object and not its Button, so that the caller can hang a label below it.
engine::GameObject* ButtonObject(engine::GameObject* parent, const char* name) {
    auto* object = engine::GameObject::Create(name, parent);
    object->AddComponent<engine::Button>();
    return object;
}

/// The counters of a download in progress; nothing else of a package is used here.
class CountingPackage final : public platform::assets::AssetPackage {
public:
    std::int64_t Downloaded = 0;
    std::int64_t Total = 0;
    int Active = 0;

    // The asynchronous calls return null instead of an operation, so this package suits only code
    // that reads the counters.
    std::shared_ptr<platform::assets::Operation> InitializeAsync() override { return nullptr; }
    std::shared_ptr<platform::assets::CheckUpdateOperation> CheckUpdateAsync() override { return nullptr; }
    std::vector<platform::assets::ManifestInfo> Manifests() const override { return {}; }
    std::shared_ptr<platform::assets::DownloadSizeOperation> GetDownloadSizeAsync(std::vector<std::string>) override {
        return nullptr;
    }
    std::shared_ptr<platform::assets::Operation> DownloadAsync(std::vector<platform::assets::DownloadFile>,
                                                               std::function<void()>) override {
        return nullptr;
    }
    std::int64_t DownloadedBytes() const override { return Downloaded; }
    std::int64_t TotalBytesToDownload() const override { return Total; }
    int ActiveDownloads() const override { return Active; }
    std::shared_ptr<platform::assets::LoadHandle> LoadAssetAsync(std::string_view, platform::assets::AssetKind) override {
        return nullptr;
    }
    void UnloadAllAssets() override {}
    void UnloadUnusedAssets() override {}
    void Shutdown() override {}
    std::vector<engine::Ref<engine::GameObject>> ResidentObjects() const override { return {}; }
};

/// Moves a download on by a fixed number of bytes every frame and writes the panel as the launcher
/// flow would.
class DownloadDriver : public engine::Component {
public:
    // Does not own the package, which belongs to whoever installed it. This pointer, the panel and
    // the byte count must be set before the first frame runs Update.
    CountingPackage* Package = nullptr;
    engine::Ref<LoginUpdatePanel> Panel;
    std::int64_t BytesPerFrame = 0;

protected:
    void Update() override {
        // Capped at the total, so the bar ends at exactly 1 and the text at the full size however
        // many frames follow.
        Package->Downloaded = std::min(Package->Total, Package->Downloaded + BytesPerFrame);
        // Reports four running downloads until the last byte is in, then none.
        Package->Active = Package->Downloaded < Package->Total ? 4 : 0;
        // The counters are moved first, so the panel shows the same state as the package within a
        // frame. Total must not be zero here, because it is the divisor.
        Panel->SliderProgress->SetValue(static_cast<float>(Package->Downloaded) / static_cast<float>(Package->Total));
        Panel->DesProgress->SetText(platform::assets::AssetPackage::FormatBytes(Package->Downloaded) + "/" +
                                    platform::assets::AssetPackage::FormatBytes(Package->Total) + "\t\t(0/4)");
    }
};

class TerminalFrontEndTest : public engine::test::RuntimeFixture {
public:
    // The installed package is static state that would outlast the fixture. Removing it here also
    // covers tests that fail halfway, and does no harm to tests that installed none.
    ~TerminalFrontEndTest() override { platform::assets::AssetPackage::Install(nullptr); }

    void StartFrontEnd(std::shared_ptr<app::AnswerSource> answers, app::LineMode mode = app::LineMode::Lines) {
        auto* resident = engine::GameObject::Create("FrontEnd");
        // Marked to survive scene loads, so the front end does not go away with the scene whose
        // screens it draws.
        Engine().Scenes().DontDestroyOnLoad(resident);
        resident->AddComponent<app::TerminalFrontEnd>(Out, Err, mode, std::move(answers));
    }

    static std::shared_ptr<app::ScriptedAnswers> Script(std::string_view text) {
        return app::ScriptedAnswers::Parse(text, "answers file a.txt").Value();
    }

    /// The login scene's message box, hidden, with its controller.
    LoginMessageBoxTipsViewMgr& MakeBox() {
        auto* box = engine::GameObject::Create("TipsView");
        Label(box, "DesTitle");
        Label(box, "DesContent");
        Label(ButtonObject(box, "BtnConfirm"), "DesConfirm");
        Label(ButtonObject(box, "BtnCancel"), "DesCancel");
        ButtonObject(box, "BtnBack");
        // The fixture keeps the controller, so it lives through all frames of the test after this
        // method has returned. A second call would replace it and leave the earlier reference
        // dangling.
        _boxes = std::make_unique<LoginMessageBoxTipsViewMgr>();
        // The view is added last, when its labels and buttons already exist below the object.
        _boxes->InitialForLogin(box->AddComponent<LoginMessageBoxTipsView>());
        // Starts hidden, so that a test decides with Show when there is a question to answer.
        _boxes->Hide();
        return *_boxes;
    }

    LoginUpdatePanel* MakePanel() {
        auto* panel = engine::GameObject::Create("LoginUpdatePanel");
        engine::GameObject::Create("SliderProgress", panel)->AddComponent<engine::Slider>();
        Label(panel, "DesProgress");
        return panel->AddComponent<LoginUpdatePanel>();
    }

    LoginPermissionView* MakeAgreement() {
        auto* screen = engine::GameObject::Create("LoginPermissionView");
        // The labels carry their texts from the start, since no controller fills them in; the
        // front end draws these as the title and the two choices.
        Label(screen, "DesTitle", "用户协议与隐私政策");
        Label(ButtonObject(screen, "BtnAgree"), "DesAgree", "同意");
        Label(ButtonObject(screen, "BtnQuit"), "DesQuit", "退出");
        return screen->AddComponent<LoginPermissionView>();
    }

    std::vector<std::string> OutLines() const {
        std::vector<std::string> lines;
        std::istringstream in(Out.str());
        // The newline that ends the output does not produce an extra empty entry, so tests can
        // list exactly the lines they expect.
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::ostringstream Out;
    std::ostringstream Err;

private:
    std::unique_ptr<LoginMessageBoxTipsViewMgr> _boxes;
};

TEST_F(TerminalFrontEndTest, BoxIsDrawnThenConfirmedByTheScript) {
    auto& boxes = MakeBox();
    StartFrontEnd(Script("confirm\n"));
    std::optional<bool> answered;
    // The empty cancel text makes this a box without a cancel button, and the drawn choices are
    // just confirm and back.
    boxes.Show("提示", "网络连接似乎出了点问题", "确定", "", [&answered](bool confirmed) { answered = confirmed; });
    Frame();
    // The optional is compared as a whole: a callback that was not called leaves it empty, which
    // equals neither true nor false and fails the test.
    EXPECT_EQ(answered, true);
    EXPECT_EQ(Out.str(), "---- 提示 ----\n网络连接似乎出了点问题\n[confirm] 确定   [back]\n"
                         "> confirm   (answers file a.txt line 1)\n");
    EXPECT_EQ(Err.str(), "");
}

struct ButtonRow {
    std::string name;
    std::string answer;
    bool confirmed;
    // The key the front end should press along with the button; empty if neither Return nor Escape
    // may go down.
    std::optional<engine::KeyCode> key;
};

class TerminalFrontEndButtons : public TerminalFrontEndTest, public ::testing::WithParamInterface<ButtonRow> {};

TEST_P(TerminalFrontEndButtons, AnswerPressesTheButtonAndItsKey) {
    auto& boxes = MakeBox();
    StartFrontEnd(Script(GetParam().answer));
    std::optional<bool> answered;
    boxes.Show("网络错误", "是否重新连接服务器", "确定", "取消", [&answered](bool confirmed) { answered = confirmed; });
    Frame();
    EXPECT_EQ(answered, GetParam().confirmed);
    EXPECT_THAT(Out.str(), HasSubstr("[confirm] 确定   [cancel] 取消   [back]\n"));
    // The answer is taken in the first frame, and the key press it causes is visible to the input
    // state in the next one.
    Frame();
    engine::Input& input = Engine().GetInput();
    // An empty key equals neither code, so for "cancel" both lines demand that the key is not
    // down.
    EXPECT_EQ(input.GetKeyDown(engine::KeyCode::Return), GetParam().key == engine::KeyCode::Return);
    EXPECT_EQ(input.GetKeyDown(engine::KeyCode::Escape), GetParam().key == engine::KeyCode::Escape);
}

// Cancel and back both answer false; what tells them apart is the Escape key that goes with back.
INSTANTIATE_TEST_SUITE_P(TerminalFrontEnd, TerminalFrontEndButtons,
                         ::testing::Values(ButtonRow{"Confirm", "confirm", true, engine::KeyCode::Return},
                                           ButtonRow{"Cancel", "cancel", false, std::nullopt},
                                           ButtonRow{"Back", "back", false, engine::KeyCode::Escape}),
                         [](const ::testing::TestParamInfo<ButtonRow>& row) { return row.param.name; });

TEST_F(TerminalFrontEndTest, ScriptRunningOutWhileABoxWaitsEndsTheRunWithAReason) {
    auto& boxes = MakeBox();
    StartFrontEnd(Script("confirm\n"));
    int asked = 0;
    // The callback shows the same box again and passes itself on, as a retry after a network error
    // does. It captures itself by reference, so it has to stay in scope while frames run.
    std::function<void(bool)> retry = [&](bool) {
        ++asked;
        boxes.Show("提示", "网络连接似乎出了点问题", "确定", "", retry);
    };
    boxes.Show("提示", "网络连接似乎出了点问题", "确定", "", retry);
    // The first answer is used up by the first box. The box shown again from the callback then
    // finds the script empty, and the frames are enough for both steps.
    Frame(3);
    // The second box is drawn but not answered, so the callback has run once.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Engine().IsQuitting());
    EXPECT_EQ(Engine().ExitCode(), app::TerminalFrontEnd::kUnansweredExitCode);
    EXPECT_EQ(Err.str(), "gameshell: the answers file a.txt ran out while a box was waiting for an answer\n");
    EXPECT_EQ(Out.str(), "---- 提示 ----\n网络连接似乎出了点问题\n[confirm] 确定   [back]\n"
                         "> confirm   (answers file a.txt line 1)\n"
                         "---- 提示 ----\n网络连接似乎出了点问题\n[confirm] 确定   [back]\n")
        << "the same question asked again is drawn again";
}

TEST_F(TerminalFrontEndTest, EndOfStandardInputWhileABoxWaitsEndsTheRunWithAReason) {
    auto& boxes = MakeBox();
    // The test keeps its own pointer to the source, so it can push lines or end the input between
    // frames.
    auto typed = std::make_shared<app::LineAnswers>();
    StartFrontEnd(typed);
    boxes.Show("下载更新", "检测到大小为4 MB的内容需要更新 是否开始下载", "确定", "", [](bool) {});
    Frame(5);
    EXPECT_FALSE(Engine().IsQuitting()) << "a person may take their time";
    // An open input without lines means waiting; only its end turns the unanswered box into a
    // failed run.
    typed->End();
    Frame();
    EXPECT_TRUE(Engine().IsQuitting());
    EXPECT_EQ(Engine().ExitCode(), app::TerminalFrontEnd::kUnansweredExitCode);
    EXPECT_EQ(Err.str(), "gameshell: standard input ended while a box was waiting for an answer\n");
}

TEST_F(TerminalFrontEndTest, TypedAnswerThatDoesNotFitIsReportedAndTheNextOneCounts) {
    auto& boxes = MakeBox();
    auto typed = std::make_shared<app::LineAnswers>();
    StartFrontEnd(typed);
    std::optional<bool> answered;
    boxes.Show("提示", "网络连接似乎出了点问题", "确定", "", [&answered](bool confirmed) { answered = confirmed; });
    // Both lines are waiting before the frame starts. The front end goes through them in one
    // frame, reports each and leaves the box open.
    typed->Push("agree");
    typed->Push("cancel");
    Frame();
    // Tests that the optional is still empty, not that the answer was no; the later check after
    // "back" covers the false answer.
    EXPECT_FALSE(answered);
    EXPECT_EQ(Err.str(), "gameshell: standard input: \"agree\" does not answer a box; answer confirm or back\n"
                         "gameshell: standard input: this box has no cancel button; answer confirm or back\n");
    // The same box is still waiting, so a fitting line answers it without its being shown again.
    typed->Push("back");
    Frame();
    EXPECT_EQ(answered, false);
    EXPECT_FALSE(Engine().IsQuitting());
}

TEST_F(TerminalFrontEndTest, ScriptOutOfStepWithTheClientEndsTheRun) {
    auto& boxes = MakeBox();
    // The word is wrong for a box, as in the typed case above. A typed mistake can be corrected
    // with the next line, but a script is fixed in advance, so here the run ends with the exit
    // code for an unanswered box.
    StartFrontEnd(Script("agree\n"));
    boxes.Show("提示", "网络连接似乎出了点问题", "确定", "", [](bool) {});
    Frame();
    EXPECT_TRUE(Engine().IsQuitting());
    EXPECT_EQ(Engine().ExitCode(), app::TerminalFrontEnd::kUnansweredExitCode);
    EXPECT_EQ(Err.str(),
              "gameshell: answers file a.txt line 1: \"agree\" does not answer a box; answer confirm or back\n");
}

TEST_F(TerminalFrontEndTest, AgreementScreenQuitEndsTheClientNormally) {
    MakeAgreement();
    StartFrontEnd(Script("quit\n"));
    Frame(2);
    EXPECT_TRUE(Engine().IsQuitting());
    // Quitting is a proper answer to this screen, so the exit code is 0 and not the one used for
    // unanswered boxes.
    EXPECT_EQ(Engine().ExitCode(), 0);
    EXPECT_EQ(Out.str(), "---- agreement ----\n用户协议与隐私政策\n[agree] 同意   [quit] 退出\n"
                         "> quit   (answers file a.txt line 1)\n");
}

TEST_F(TerminalFrontEndTest, AgreementScreenAgreeIsAskedOnce) {
    MakeAgreement();
    StartFrontEnd(std::make_shared<app::YesAnswers>());
    // More frames than one answer needs: if the front end asked again after the button was
    // pressed, the exact list of lines below would not match.
    Frame(3);
    // Shows that the agree button really took effect in the client, beyond the line that was
    // printed.
    EXPECT_TRUE(GameStorage::HasKey(LoginPermissionView::PermissionAgreeKey));
    EXPECT_THAT(OutLines(), ::testing::ElementsAre("---- agreement ----", "用户协议与隐私政策", "[agree] 同意   [quit] 退出",
                                                   "> agree   (--yes)"));
}

TEST_F(TerminalFrontEndTest, ProgressPanelIsDrawnFromItsWidgets) {
    LoginUpdatePanel* panel = MakePanel();
    // An empty script is fine as long as no box waits for an answer; progress needs none.
    StartFrontEnd(Script(""));
    const auto show = [&](float value, const char* text) {
        panel->SliderProgress->SetValue(value);
        panel->DesProgress->SetText(text);
        Frame();
    };
    // Five updates give three lines. 0.005 brings a new text, 0.05 changes neither text nor tenth,
    // 0.1 brings both, and 0.12 stays in the tenth of the line before.
    show(0.0F, "正在初始化");
    show(0.005F, "正在查找游戏更新");
    show(0.05F, "正在查找游戏更新");
    show(0.1F, "检测更新");
    show(0.12F, "检测更新");
    EXPECT_THAT(OutLines(), ::testing::ElementsAre("[--------------------]   0% 正在初始化",
                                                   "[--------------------]   0% 正在查找游戏更新",
                                                   "[##------------------]  10% 检测更新"));
}

TEST_F(TerminalFrontEndTest, DownloadLineShowsSpeedAndTimeLeftBesideTheFlowsText) {
    auto* managers = engine::GameObject::Create("GameMgr");
    auto* centre = managers->AddComponent<NotificationCentre>();
    // The notice below is posted through this static reference, so it must be set first. The same
    // object is passed twice, once as the component and once as the interface.
    GameMgr::NC = engine::Ref<INotificationCentre>::FromInterface(centre, centre);
    auto package = std::make_unique<CountingPackage>();
    // Ownership moves to Install just below, so this plain pointer is kept for the driver and is
    // valid only while the package stays installed.
    CountingPackage* counting = package.get();
    counting->Total = 16 << 20;
    platform::assets::AssetPackage::Install(std::move(package));
    LoginUpdatePanel* panel = MakePanel();
    StartFrontEnd(Script(""));
    Frame();

    auto payload = std::make_shared<Payload>();
    (*payload)[std::string(LoginViewBase::LoadNotify_Key)] = std::string(LoginViewBase::LoadNotify_Key_Download);
    // Announces the download stage the way the launcher does, before the driver moves the first
    // bytes.
    GameMgr::NC->Post(LoginViewBase::LoadNotify, payload);
    auto* driver = engine::GameObject::Create("Download")->AddComponent<DownloadDriver>();
    driver->Package = counting;
    driver->Panel = panel;
    driver->BytesPerFrame = 64 << 10; // 4 MiB/s at 64 frames per second
    // Four seconds at 64 frames each are 256 frames, and 256 times 64 KiB is exactly the 16 MiB
    // total, so the download completes with the last of them.
    Frame(kFramesPerSecond * 4);

    std::vector<std::string> halfway;
    for (const std::string& line : OutLines()) {
        // Only the start is compared, because speed and remaining time follow it. Line mode writes
        // one line per tenth, so exactly one line should match.
        if (line.starts_with("[##########----------]  50% 8 MB/16 MB\t\t(0/4)")) {
            halfway.push_back(line);
        }
    }
    ASSERT_EQ(halfway.size(), 1U) << Out.str();
    // At the halfway point 8 MB remain, which takes 2 seconds at 4 MB/s. The pattern also accepts
    // 3, since a speed measured slightly lower gives a little over 2 seconds, which may be rounded
    // up.
    EXPECT_THAT(halfway[0], ::testing::MatchesRegex(R"(.*\(0/4\)  \(4 MB/s, [23] s left\))"));
    EXPECT_THAT(OutLines().back(), ::testing::StartsWith("[####################] 100% 16 MB/16 MB\t\t(0/4)"))
        << "the text stays as the flow writes it";
    EXPECT_THAT(OutLines().back(), ::testing::Not(HasSubstr("left"))) << "nothing is left once it is in";
}

TEST_F(TerminalFrontEndTest, FilingNoticeIsShownWithoutItsMarkup) {
    // The label holds colour and link tags around part of its text. The words between the tags
    // must be kept, while the tags and the address inside them are dropped.
    Label(engine::GameObject::Create("ViewPanel"), "DesInfo_BeiAn",
          "备案主体：某某网络科技有限公司 <color=#00C1FF><link=\"https://beian.example\">备案号：京ICP备00000000号</link></color>");
    StartFrontEnd(Script(""));
    // Several frames pass, but the notice is expected exactly once.
    Frame(3);
    EXPECT_EQ(Out.str(), "filing notice: 备案主体：某某网络科技有限公司 备案号：京ICP备00000000号\n");
}

TEST_F(TerminalFrontEndTest, AddressTheClientOpensIsShown) {
    StartFrontEnd(Script(""));
    // No frame runs between this call and the check, so the address has to be written during the
    // call itself.
    Engine().App().OpenURL("https://store.example/client/new");
    EXPECT_EQ(Out.str(), "open address: https://store.example/client/new\n");
}

} // namespace
