/*
 * Checks what happens between `LoginUpdateFinish` and the downloaded entry object showing up under
 * the resident game manager. The fixtures build a runtime with a fake asset package; a test then
 * calls `LoginUpdateFinish` and looks at `EntryIsUp`, `BoxShown` or `IsQuitting`, mostly after
 * running frames. Manager, config and package are class-level state, so the constructor resets or
 * installs them before use and the destructor shuts the runtime down before clearing them.
 * Second-arrival tests call `LoginUpdateFinish` twice with no reset in between, and counts of log
 * lines tell a reused module from one loaded again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/CoroutineMgr.h"
#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/INotificationCentre.h"
#include "core/LocalLocalizeTool.h"
#include "core/LogMgr.h"
#include "core/ShellTypes.h"
#include "engine/Lifecycle.h"
#include "engine/ObjectTree.h"
#include "engine/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "launcher/LoginMessageBoxTipsView.h"
#include "launcher/LoginMessageBoxTipsViewMgr.h"
#include "launcher/LoginView.h"
#include "platform/assets/AssetPackage.h"
#include "platform/hotupdate/ModuleLoader.h"
#include "platform/l10n/LocalizationManager.h"
#include "platform/l10n/ProcessCulture.h"
#include "resources/ResMgr.h"
#include "tests/support/FakeAssetPackage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

namespace {

using engine::test::LogCapture;
using ::testing::Contains;
using ::testing::Each;
using ::testing::Le;

// `Dir`, `Name` and `Ex` join to an asset path: "Assets/Hotfix", "GameMain" and ".bytes" give
// "Assets/Hotfix/GameMain.bytes". The fixture adds its assets to the fake package under the same
// joined paths, so both places must change together.
constexpr const char* kNameTable = R"([
    {"Dir": "Assets/Hotfix", "Name": "GameMain", "Ex": ".bytes", "UIAtlas": false},
    {"Dir": "Assets/zPak/Prefabs", "Name": "HotfixGameStart", "Ex": ".prefab", "UIAtlas": false}
])";
// The object name must stay "HotfixGameStart", because `EntryIsUp` and `LeaveTheGame` find the
// entry by that name.
constexpr const char* kEntryTemplate =
    R"({"format":1,"objects":[{"name":"HotfixGameStart","components":[{"type":"Game.Hotfix.HotfixGameStart"}]}]})";

// Reads the bytes unchanged, hence the binary mode. A file that cannot be opened gives an empty
// vector and no failure at this point.
std::vector<std::uint8_t> SampleModule() {
    std::ifstream in(GS_SAMPLE_MODULE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A game manager with a resource manager over a fake package that holds the code asset and the
/// entry template, on the package channel `channelId`. The entry scene is "AssetTest", whose start
/// logic does nothing on its own.
class GameMgrHandOver : public engine::test::RuntimeFixture {
protected:
    // The order matters: class state is reset first, the package settings are written before a
    // manager exists, and the entry scene is active before `GameMgr` is added, since the manager
    // takes its start mode from the scene name.
    explicit GameMgrHandOver(const std::string& scene = "AssetTest", const std::string& channelId = "android_ts") {
        GameMgr::ResetClassState();
        GameConfig::ResetClassState();
        LogMgr::ResetClassState();
        CoroutineMgr::ResetClassState();
        platform::l10n::ProcessCulture::SetDeviceCultureOverride("en-US");
        // For the default channel this writes {"ChannelId":"android_ts","Area":"en"}.
        Data().Write("Resources/Configs/GamePackageSetting.json",
                     R"({"ChannelId":")" + channelId + R"(","Area":"en"})");
        (void)Engine().Types().Register<::ResMgr>("ResMgr");
        // A plain pointer that the fixture does not delete; the destructor ends the installation
        // with `Install(nullptr)`.
        _package = &platform::assets::test::FakeAssetPackage::InstallNew();
        _package->AddText("Assets/zPak/AssetInfos.json", kNameTable);
        _package->AddTemplate("Assets/zPak/Prefabs/HotfixGameStart.prefab", kEntryTemplate);

        auto empty = engine::Template::Parse(R"({"format":1,"objects":[]})", scene + ".scene");
        (void)Engine().Scenes().LoadScene(scene, empty.Value(), engine::LoadSceneMode::Single);
        _manager = engine::GameObject::Create("entry")->AddComponent<GameMgr>();
        GameMgr::ResMgr = engine::GameObject::Create("ResMgr")->AddComponent<::ResMgr>();
        // `Initial` is a task that needs frames to finish, so frames run here before a test body
        // starts.
        auto initial = GameMgr::ResMgr->Initial();
        RunUntil([&] { return initial.IsDone(); });
        // The address of `_progressListener` identifies the listener. A notification without
        // "progress" is ignored, while a value that is not a float would make `std::get` throw.
        GameMgr::NC->Add(&_progressListener, "LoginView.LoadNotify", [this](Notify& notify) {
            if (const PayloadValue* progress = notify.Find("progress")) {
                _progress.push_back(std::get<float>(*progress));
            }
        });
    }
    // The shutdown comes first, so objects going down still find the package and the class state
    // they may use.
    ~GameMgrHandOver() override {
        ShutDown();
        platform::assets::AssetPackage::Install(nullptr);
        GameMgr::ResetClassState();
        GameConfig::ResetClassState();
        platform::l10n::ProcessCulture::SetDeviceCultureOverride("");
    }

    // Kept apart from the constructor so that a test can start a hand-over without the code asset
    // and supply it later. The asset is filled in while still mutable, then handed over as a
    // pointer to const.
    void AddCodeAsset() {
        auto asset = std::make_shared<platform::assets::TextAsset>();
        asset->Name = "GameMain";
        asset->Bytes = SampleModule();
        _package->Add("Assets/Hotfix/GameMain.bytes", std::shared_ptr<const platform::assets::TextAsset>(asset));
    }
    // Gives false when there is no manager object, so it can serve as a stop condition for
    // `RunUntil` at any moment.
    bool EntryIsUp() const {
        return GameMgr::InstanceObject && GameMgr::InstanceObject->FindChild("HotfixGameStart") != nullptr;
    }

    platform::assets::test::FakeAssetPackage* _package = nullptr;
    GameMgr* _manager = nullptr;
    // The number itself is not read; the field exists to lend its address as the listener key.
    int _progressListener = 0;
    // Values in the order they were posted, so `back()` is the latest one.
    std::vector<float> _progress;
};

TEST_F(GameMgrHandOver, LoadsTheModuleAndStartsTheEntryWithProgressHeldBelowEightTenths) {
    AddCodeAsset();
    // With automatic completion off, the load stays open and the test sets its progress by hand.
    _package->SetAutoComplete(false);
    auto handOver = _manager->LoginUpdateFinish();
    // The flag is already set before a frame has run, so it marks that the hand-over began, not
    // that the module is in.
    EXPECT_TRUE(GameMgr::CodeLoaded);
    Frame();
    _package->SetProgress("Assets/Hotfix/GameMain.bytes", 0.5F);
    Frame(2);
    _package->SetProgress("Assets/Hotfix/GameMain.bytes", 0.99F);
    Frame(2);
    // `Each` also passes on an empty list, so the list must first be shown to hold something. A
    // raw load progress of 0.99 must still be reported as at most 0.8.
    ASSERT_FALSE(_progress.empty());
    EXPECT_THAT(_progress, Each(Le(0.8F))) << "nothing above 0.8 before the module is loaded";
    // Switched on before `Complete` ends the open load, so that loads requested afterwards, such
    // as the entry template, finish without further help.
    _package->SetAutoComplete(true);
    _package->Complete();
    ASSERT_TRUE(RunUntil([&] { return EntryIsUp(); }));
    Frame(3);
    EXPECT_FLOAT_EQ(_progress.back(), 1.0F) << "the bar ends at the end of its band";
}

TEST_F(GameMgrHandOver, MissingCodeAssetIsAskedAboutAndTriedAgainEachFrameWithoutABox) {
    // Starts before the hand-over so that the first error line is captured too.
    const LogCapture log;
    auto handOver = _manager->LoginUpdateFinish();
    Frame(3);
    EXPECT_FALSE(handOver.IsDone()) << "it keeps trying";
    // The text asks the player to check the network. No login view exists in this test, so the log
    // is where the question shows up.
    EXPECT_THAT(log.Lines(engine::LogLevel::Error), Contains(::testing::HasSubstr("请检查您的网络")));
    // The same task must pick up the asset on a later try; `LoginUpdateFinish` is not called
    // again.
    AddCodeAsset();
    ASSERT_TRUE(RunUntil([&] { return EntryIsUp(); }));
}

/// The player is back at the login scene after a first hand-over in this process. The login view is
/// the shell's own, built from the login scene the client ships.
class LoginSceneHandOver : public GameMgrHandOver {
protected:
    // Must match the path used in `AddCodeAsset`, or the load count in `ExpectTheModuleLoadedOnce`
    // would look at the wrong asset.
    static constexpr const char* kCodeAssetPath = "Assets/Hotfix/GameMain.bytes";

    /// With the shipped translation table, in English (the package area is "en").
    LoginSceneHandOver(const std::string& channelId, const std::string& sdkChannelId)
        : GameMgrHandOver("AssetTest", channelId) {
        // Set after the base constructor has run, because that one resets the class state of
        // `GameMgr`. The shell types must be registered before the login scene is built from its
        // template, and the table must be written before `LoadTranslations` reads it.
        GameMgr::SDKChannelId() = sdkChannelId;
        EXPECT_TRUE(RegisterShellTypes(Engine().Types()));
        const std::string translations = "Resources/Localization/Translations.json";
        Data().Write(translations, ShippedText(translations));
        EXPECT_TRUE(LocalLocalizeTool::LoadTranslations());
    }
    // Runs before the base destructor, so the translations are dropped while the runtime is still
    // up.
    ~LoginSceneHandOver() override { platform::l10n::LocalizationManager::Reset(); }

    // Uses `EXPECT_TRUE` because an `ASSERT` macro cannot return from a function with a result.
    // After a failed open the test is marked failed and an empty text comes back.
    static std::string ShippedText(const std::filesystem::path& relative) {
        std::ifstream in(std::filesystem::path(GS_SHELL_DATA_DIR) / relative, std::ios::binary);
        EXPECT_TRUE(in) << relative << " is missing from the shipped data";
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /// Adds the shipped login scene. Its own game manager gives way to the resident one, as on every
    /// later arrival. The box controller is put in place as the view's `Initial` does first thing
    /// (unless `withBox` is false: a view not set up yet); the launcher flow that `Initial` goes on to
    /// run is not part of the hand-over.
    LoginView* OpenLoginScene(bool withBox = true) {
        auto login = engine::Template::Parse(ShippedText("Scenes/login.scene"), "login.scene");
        EXPECT_TRUE(login) << login.Error();
        // The additive load leaves the entry scene in place. A null result means the template or
        // the load failed, which callers check with `ASSERT_NE`.
        if (!login || !Engine().Scenes().LoadScene("login", login.Value(), engine::LoadSceneMode::Additive)) {
            return nullptr;
        }
        LoginView* view = LoginView::Instance.Get();
        EXPECT_NE(view, nullptr) << "the login scene carries the login view";
        if (view != nullptr && withBox) {
            // The controller is bound to the view first and hidden last, so `BoxShown` starts out
            // false and a later true must come from the hand-over.
            view->MessageBoxTipsViewMgr = std::make_shared<LoginMessageBoxTipsViewMgr>();
            view->MessageBoxTipsViewMgr->InitialForLogin(view->TipsView.Get());
            view->MessageBoxTipsViewMgr->Hide();
        }
        return view;
    }
    /// The first hand-over of the process, up to the downloaded entry.
    bool FirstArrival() {
        AddCodeAsset();
        // Storing the task keeps it past the end of this function, while the test goes on running
        // frames.
        _handOvers.push_back(_manager->LoginUpdateFinish());
        return RunUntil([&] { return EntryIsUp(); });
    }
    /// What the return to the login scene does to the downloaded game: its objects are gone.
    void LeaveTheGame() {
        // Destroys just the entry and leaves the manager and the loaded module alone, which is
        // what makes the next call a second arrival. It has to be immediate: with the old entry
        // still there, `EntryIsUp` would report success at once.
        if (engine::GameObject* entry = GameMgr::InstanceObject->FindChild("HotfixGameStart")) {
            engine::DestroyImmediate(entry);
        }
    }
    // Runs no frame, so whatever a test sees directly afterwards happened inside the call.
    void ArriveAgain() { _handOvers.push_back(_manager->LoginUpdateFinish()); }

    // Reads the object's own active flag, not that of its parents. A view without a box counts as
    // not shown.
    static bool BoxShown(const LoginView& view) {
        return view.TipsView && view.TipsView->GetGameObject()->ActiveSelf();
    }
    // Compares whole lines across all log levels; a line with extra text around it does not count.
    int Count(std::string_view exactLine) const {
        const auto lines = _log.Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), exactLine));
    }
    // For "GameMgr Main Start" it counts info lines that begin with the timer tag and contain
    // "State(GameMgr Main Start)". The closing bracket keeps a longer state name with the same
    // beginning from matching.
    int MilestoneCount(std::string_view state) const {
        const std::string marker = "State(" + std::string(state) + ")";
        const auto lines = _log.Lines(engine::LogLevel::Info);
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with("[Timer][NativeGame]") && line.find(marker) != std::string::npos;
        }));
    }
    /// The code asset loaded and the module taken in exactly once in this process.
    void ExpectTheModuleLoadedOnce() const {
        // The load count and both milestones are totals since the test began, so after two
        // arrivals a value of 1 proves the second one loaded nothing.
        EXPECT_EQ(_package->LoadCount(kCodeAssetPath), 1);
        EXPECT_EQ(MilestoneCount("GameMgr Load Program Start"), 1);
        EXPECT_EQ(MilestoneCount("GameMgr Load Program Load Finished"), 1);
    }

    // Constructed after the base fixture, so it misses the set-up there but covers both arrivals.
    LogCapture _log;
    // Destroyed before the base destructor runs `ShutDown`.
    std::vector<engine::Task<>> _handOvers;
};

/// A package channel, the channel id the publisher SDK reported (empty: none), and whether the
/// channel reuses the module on a second arrival.
struct ChannelCase {
    // Becomes the last part of the test name, so it must be unique and made of letters and digits.
    const char* name;
    const char* channelId;
    const char* sdkChannelId;
    bool reusesModule;
};

// Found by googletest through the namespace of `ChannelCase`; failures then print the row's name
// instead of raw bytes.
void PrintTo(const ChannelCase& row, std::ostream* out) { *out << row.name; }

class SecondArrival : public LoginSceneHandOver, public ::testing::WithParamInterface<ChannelCase> {
protected:
    // `GetParam` is static, so it can be called before the parameter base class is constructed.
    SecondArrival() : LoginSceneHandOver(GetParam().channelId, GetParam().sdkChannelId) {}
};

// Holds for each channel row, including those that reuse the module. No frame runs between the
// arrival and the check, so the quit must happen inside the call.
TEST_P(SecondArrival, WithoutALoginViewQuits) {
    ASSERT_TRUE(FirstArrival());
    LeaveTheGame();
    EXPECT_FALSE(Engine().IsQuitting());
    ArriveAgain();
    EXPECT_TRUE(Engine().IsQuitting());
    EXPECT_EQ(Engine().ExitCode(), 0);
    ExpectTheModuleLoadedOnce();
    EXPECT_EQ(MilestoneCount("GameMgr Main Start"), 1) << "the entry is not started again";
}

TEST_P(SecondArrival, WithTheLoginViewReusesTheModuleOrAsksForARestart) {
    // Opened before the first arrival so that the next checks also show that a normal first
    // hand-over leaves the box hidden.
    LoginView* view = OpenLoginScene();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(FirstArrival());
    ASSERT_FALSE(BoxShown(*view));
    LeaveTheGame();

    ArriveAgain();
    // Stops at either outcome, so a wrong one fails in the checks below and not as a timeout.
    ASSERT_TRUE(RunUntil([&] { return EntryIsUp() || BoxShown(*view); }));
    // Long enough for the other outcome to show too, were it to follow.
    Frame(2);

    ExpectTheModuleLoadedOnce();
    EXPECT_FALSE(Engine().IsQuitting()) << "nothing quits before the player answers";
    const bool reused = GetParam().reusesModule;
    EXPECT_EQ(EntryIsUp(), reused);
    // "Android" expects 2 starts, one per arrival; "DesktopDevelopment" stays at 1.
    EXPECT_EQ(MilestoneCount("GameMgr Main Start"), reused ? 2 : 1);
    EXPECT_EQ(Count("[Hotfix] HotfixGameStart awake"), reused ? 2 : 1) << "the downloaded entry wakes once per start";
    // An `ASSERT`, so the texts are not compared when the box is in the wrong state.
    ASSERT_EQ(BoxShown(*view), !reused);
    if (!reused) {
        // The shipped English of "提示", "检测到需要手动重新启动游戏" and "关闭游戏".
        const LoginMessageBoxTipsView& box = *view->TipsView;
        EXPECT_EQ(box.DesTitle->GetText(), "Notice");
        EXPECT_EQ(box.DesContent->GetText(), "Please restart the game by hand");
        EXPECT_EQ(box.DesConfirm->GetText(), "Close the game");
        EXPECT_TRUE(box.BtnConfirm->GetGameObject()->ActiveSelf());
        EXPECT_FALSE(box.BtnCancel->GetGameObject()->ActiveSelf()) << "the restart box has no cancel button";
    }
}

TEST_P(SecondArrival, WithALoginViewThatHasNoMessageBoxYetReusesTheModuleOrQuits) {
    // The view exists but `MessageBoxTipsViewMgr` is not set by the test, which separates this
    // case from having no view at all.
    LoginView* view = OpenLoginScene(/*withBox=*/false);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(FirstArrival());
    LeaveTheGame();

    ArriveAgain();
    const bool reused = GetParam().reusesModule;
    ASSERT_TRUE(RunUntil([&] { return EntryIsUp() || Engine().IsQuitting(); }));
    ExpectTheModuleLoadedOnce();
    EXPECT_EQ(EntryIsUp(), reused);
    EXPECT_EQ(Engine().IsQuitting(), !reused) << "nobody could be asked to restart, so the client ends";
}

// Seven rows run through three tests each. "ios_ts" does not reuse the module but the two longer
// ids starting with it do, so that part alone does not decide. In the last row "cps" relies on the
// SDK channel: the two join to "cps-android_ts", which contains a reusing id.
INSTANTIATE_TEST_SUITE_P(Channels, SecondArrival,
                         ::testing::Values(ChannelCase{"DesktopDevelopment", "windows-editor", "", false},
                                           ChannelCase{"IosPublisherPlain", "ios_ts", "", false},
                                           ChannelCase{"Android", "android_ts", "", true},
                                           ChannelCase{"AndroidDiscount", "android_ts_discount", "", true},
                                           ChannelCase{"IosKorvi", "ios_ts_korvi", "", true},
                                           ChannelCase{"IosDiscount", "ios_ts_discount", "", true},
                                           ChannelCase{"FragmentFromTheSdkChannel", "cps", "android_ts", true}),
                         [](const ::testing::TestParamInfo<ChannelCase>& row) { return std::string(row.param.name); });

/// The restart box on a channel that does not reuse the module, answered by one of its buttons.
class RestartBox : public LoginSceneHandOver, public ::testing::WithParamInterface<const char*> {
protected:
    // Takes a channel that `SecondArrival` lists as not reusing the module, since otherwise no
    // restart box would appear.
    RestartBox() : LoginSceneHandOver("windows-editor", "") {}

    // Any name other than "BtnConfirm" selects `BtnBack`, so a third button needs a branch of its
    // own.
    engine::Button* ButtonNamed(const LoginMessageBoxTipsView& box) const {
        const std::string_view name = GetParam();
        return name == "BtnConfirm" ? box.BtnConfirm.Get() : box.BtnBack.Get();
    }
};

TEST_P(RestartBox, AnyButtonQuitsTheClient) {
    LoginView* view = OpenLoginScene();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(FirstArrival());
    LeaveTheGame();
    ArriveAgain();
    ASSERT_TRUE(RunUntil([&] { return BoxShown(*view); }));
    // Checked before the click, so the quit seen afterwards is the button's doing. No frame runs
    // in between.
    EXPECT_FALSE(Engine().IsQuitting());
    engine::Button* button = ButtonNamed(*view->TipsView);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->Click());
    EXPECT_TRUE(Engine().IsQuitting());
    EXPECT_EQ(Engine().ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Buttons, RestartBox, ::testing::Values("BtnConfirm", "BtnBack"),
                         [](const ::testing::TestParamInfo<const char*>& row) { return std::string(row.param); });

class DevelopmentStart : public GameMgrHandOver {
protected:
    // "main" is the scene name whose start logic performs the hand-over by itself.
    DevelopmentStart() : GameMgrHandOver("main") {}
};

TEST_F(DevelopmentStart, MainSceneReachesTheHandOverWithoutTheLauncher) {
    // In development the code is present already; here the module's types come from loading it.
    const auto bytes = SampleModule();
    // `AddCodeAsset` is not called here, so the entry can come up only if the hand-over does
    // without the code asset in the package.
    ASSERT_TRUE(platform::hotupdate::ModuleLoader::LoadModule("GameMain", bytes));
    const LogCapture log;
    ASSERT_TRUE(RunUntil([&] { return EntryIsUp(); })) << "the first frame's start logic hands over";
    EXPECT_THAT(log.Lines(engine::LogLevel::Info), Contains(::testing::HasSubstr("State(ResMgr Initial Finished)")));
}

} // namespace
