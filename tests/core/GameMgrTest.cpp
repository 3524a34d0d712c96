/*
 * Covers how the game manager sets itself up when its component is added, and how it then reacts
 * to notifications, keys and log level queries. A test enters a scene, calls `Wake`, and checks
 * the static members of `GameMgr`, the captured log or the child objects that carry the SDKs. SDK
 * types have to be registered before `Wake`, because the manager creates their instances while
 * waking. Registry, managers and saved data are static and outlive a test, so the fixture resets
 * them both before and after.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/CoroutineMgr.h"
#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/INotificationCentre.h"
#include "core/LogMgr.h"
#include "core/MonitorMgr.h"
#include "core/NotificationCentre.h"
#include "core/UpdateMgr.h"
#include "engine/Input.h"
#include "platform/l10n/ProcessCulture.h"
#include "engine/ObjectTree.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "sdk/AdSDKMgr.h"
#include "sdk/LoginSDKMgr.h"
#include "sdk/LoginSDK_Sunmote.h"
#include "sdk/StatisticSDKMgr.h"
#include "tests/sdk/SdkTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

namespace {

using engine::test::CallLog;
using engine::test::LogCapture;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Shared by the fake adapters, which are created from their type alone and so cannot be handed a
// log. As a local static it is built on first use.
CallLog& AdapterLog() {
    static CallLog log;
    return log;
}

// Needs a constructor without arguments, as the manager creates it from its registered type. The
// common base lets a test find both ad fakes with one query.
class FirstAd : public sdktest::FakeAdSDK {
public:
    FirstAd() : FakeAdSDK(AdapterLog(), "FirstAd", "first") {}
};
class SecondAd : public sdktest::FakeAdSDK {
public:
    SecondAd() : FakeAdSDK(AdapterLog(), "SecondAd", "second") {}
};
// Gets registered under two kinds to provoke the duplicate check.
class DualLogin : public sdktest::FakeLoginSDK {
public:
    DualLogin() : FakeLoginSDK(AdapterLog(), "DualLogin") {}
};
/// Registered for a kind whose interface it does not implement.
class NotAnSdk : public engine::Component {};

class GameMgrTest : public engine::test::RuntimeFixture {
protected:
    // The reset comes first in case class state is left from an earlier test. The "de-DE" culture
    // is the source of the region "Germany" expected further down.
    GameMgrTest() {
        ResetClassStates();
        platform::l10n::ProcessCulture::SetDeviceCultureOverride("de-DE");
        Data().Write("Resources/Configs/GamePackageSetting.json", R"({"ChannelId":"android_ts","Area":"cn"})");
    }
    // The runtime goes down before the static members are cleared, so components still find their
    // managers while being destroyed.
    ~GameMgrTest() override {
        ShutDown();
        ResetClassStates();
        platform::l10n::ProcessCulture::SetDeviceCultureOverride("");
    }
    static void ResetClassStates() {
        GameMgr::ResetClassState();
        GameConfig::ResetClassState();
        LogMgr::ResetClassState();
        CoroutineMgr::ResetClassState();
        // `Take` is called for its effect of emptying the log; the lines it returns are dropped.
        AdapterLog().Take();
    }
    /// An empty scene of that name becomes active, as an entry scene would.
    void EnterScene(const std::string& name) {
        // A failed `ASSERT` here returns from this helper only, and the calling test goes on.
        auto empty = engine::Template::Parse(R"({"format":1,"objects":[]})", name + ".scene");
        ASSERT_TRUE(empty);
        ASSERT_TRUE(Engine().Scenes().LoadScene(name, empty.Value(), engine::LoadSceneMode::Single));
    }
    // The component wakes within `AddComponent`, so tests can check the result without running a
    // frame. The scene must be entered beforehand, because the start mode is derived from its name
    // at that point.
    GameMgr* Wake(const std::string& objectName = "entry") {
        return engine::GameObject::Create(objectName)->AddComponent<GameMgr>();
    }
    std::vector<std::string> ChildNamesOfManager() const {
        std::vector<std::string> names;
        const engine::GameObject* object = GameMgr::InstanceObject.Get();
        for (std::size_t i = 0; i < object->ChildCount(); ++i) {
            names.push_back(object->Child(i)->ComponentCount() > 0 ? "sdk" : object->Child(i)->Name());
        }
        return names;
    }
};

struct ModeCase {
    std::string scene;
    StartMode mode;
    // True where the scene name is not supported and the default mode is taken with a warning.
    bool warns;
};

class StartModes : public GameMgrTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(StartModes, FollowTheEntrySceneName) {
    EnterScene(GetParam().scene);
    // Begins before `Wake`, as the mode is logged during waking.
    LogCapture capture;
    GameMgr* manager = Wake();
    EXPECT_EQ(manager->CurrentStartMode, GetParam().mode);
    EXPECT_THAT(capture.Lines(engine::LogLevel::Info),
                Contains("GameMgr : 进入模式 : " + std::string(ToString(GetParam().mode))));
    // Says that this way of entering is not supported and the default mode is used. For "mainmenu"
    // the full line names that scene.
    const std::string warning = "不支持的进入方式 : " + GetParam().scene + ", 使用默认模式";
    if (GetParam().warns) {
        EXPECT_THAT(capture.Lines(engine::LogLevel::Warning), Contains(warning));
    } else {
        EXPECT_THAT(capture.Lines(engine::LogLevel::Warning), Not(Contains(warning)));
    }
}

// The rows pin down the matching: "login_cn" counts as a login scene, "Login" does not because
// case matters, and "mainmenu" is not taken for "main". Scene names double as test names, so they
// must be unique.
INSTANTIATE_TEST_SUITE_P(GameMgr, StartModes,
                         ::testing::Values(ModeCase{"main", StartMode::FromMain, false},
                                           ModeCase{"battle", StartMode::FromBattle, false},
                                           ModeCase{"login", StartMode::FromLogin, false},
                                           ModeCase{"login_cn", StartMode::FromLogin, false},
                                           ModeCase{"Login", StartMode::FromOther, true},
                                           ModeCase{"dialog", StartMode::FromDialog, false},
                                           ModeCase{"battleAuto", StartMode::FromBattleAuto, false},
                                           ModeCase{"AssetTest", StartMode::FromAssetTest, false},
                                           ModeCase{"HotfixTest", StartMode::FromHotfixTest, false},
                                           ModeCase{"mainmenu", StartMode::FromOther, true}),
                         [](const auto& row) { return row.param.scene; });

// The object is created under another name on purpose, to show that waking renames it to "GameMgr"
// and moves it to the scene that outlives scene changes.
TEST_F(GameMgrTest, WakingSetsUpTheServicesAndSurvivesSceneChanges) {
    EnterScene("main");
    LogCapture capture;
    GameMgr* manager = Wake("entry object");
    EXPECT_EQ(GameMgr::Instance.Get(), manager);
    EXPECT_EQ(manager->GetGameObject()->Name(), "GameMgr");
    EXPECT_EQ(manager->GetGameObject()->GetScene(), &Engine().Scenes().SurvivorScene());
    EXPECT_EQ(Engine().GetTime().TargetFrameRate(), 60);
    EXPECT_TRUE(Engine().GetScreen().NeverSleep());
    EXPECT_EQ(Engine().GetTweens().Capacity(), 2048U);
    EXPECT_TRUE(GameMgr::LogMgr && GameMgr::UpdateMgr && GameMgr::MonitorMgr && GameMgr::CoroutineMgr && GameMgr::NC);
    EXPECT_TRUE(GameMgr::PaySDKMgr && GameMgr::LoginSDKMgr && GameMgr::StatisticSDKMgr && GameMgr::AdSDKMgr &&
                GameMgr::WhatTheFuckSDKMgr);
    EXPECT_EQ(GameMgr::MonitorMgr->RecordCount, 600);

    // A reference to the static table, filled during `Wake`.
    const auto& saveDate = GameMgr::SaveDate();
    EXPECT_EQ(saveDate.at("platform"), "editor") << "the Linux desktop player counts as editor";
    EXPECT_EQ(saveDate.at("screenWidth"), "1080");
    EXPECT_EQ(saveDate.at("screenHeight"), "2170");
    EXPECT_EQ(saveDate.at("appVersion"), Engine().App().Version());
    EXPECT_EQ(saveDate.at("osVersion"), "");

    const auto infos = capture.Lines(engine::LogLevel::Info);
    // Looks for the state with its brackets, so "SDK Initial Start" matches "State(SDK Initial
    // Start)" wherever it stands in a line.
    const auto milestone = [&infos](const std::string& state) {
        return std::any_of(infos.begin(), infos.end(), [&](const std::string& line) {
            return line.find("State(" + state + ")") != std::string::npos;
        });
    };
    EXPECT_TRUE(milestone("LogMgr Initial"));
    EXPECT_TRUE(milestone("SDK Initial Start"));
    EXPECT_TRUE(milestone("SDK Initial Finished"));
    EXPECT_THAT(capture.Lines(engine::LogLevel::Warning),
                Contains(HasSubstr("[GameMgr] : GetATTrackingManagerAuthorizationStatus ")));

    // A single-mode load would destroy the manager if it still belonged to the entry scene. The
    // frame gives pending destruction time to take effect.
    EnterScene("battle");
    Frame();
    EXPECT_EQ(GameMgr::Instance.Get(), manager) << "the resident manager survives single-mode loads";
    EXPECT_TRUE(GameMgr::NC);
}

TEST_F(GameMgrTest, NoLoginSdkRegisteredFallsBackToTheBuiltInOne) {
    EnterScene("main");
    Wake();
    const auto& dic = GameMgr::SDKDic();
    // The registry is a sequence of kind and type list pairs, so a kind is found by searching.
    const auto login = std::find_if(dic.begin(), dic.end(), [](const auto& e) { return e.first == GameSDKType::Login; });
    // Both assertions guard what follows: the iterator must be valid and the list must have an
    // element before either is read.
    ASSERT_NE(login, dic.end());
    ASSERT_EQ(login->second.size(), 1U);
    EXPECT_EQ(login->second[0].Name, "LoginSDK_Sunmote");
    EXPECT_EQ(GameMgr::InstanceObject->GetComponent<LoginSDK_Sunmote>(), nullptr)
        << "an SDK lives on a child object, not on the manager's own";
    // With nothing else registered, the first child is the object of the login SDK.
    EXPECT_NE(GameMgr::InstanceObject->Child(0)->GetComponent<LoginSDK_Sunmote>(), nullptr);
}

TEST_F(GameMgrTest, TwoAdTypesAreBothCreatedAndTheLaterOneIsCurrent) {
    // The registration order decides the outcome: both components are created, and the one
    // registered last ends up in `IAdSDK`.
    GameMgr::Register(GameSDKType::Ad, SDKType::Of<FirstAd>("Game.FirstAd"));
    GameMgr::Register(GameSDKType::Ad, SDKType::Of<SecondAd>("Game.SecondAd"));
    EnterScene("main");
    Wake();
    EXPECT_EQ(GameMgr::InstanceObject->GetComponentsInChildren<sdktest::FakeAdSDK>().size(), 2U);
    ASSERT_TRUE(GameMgr::AdSDKMgr->IAdSDK);
    EXPECT_EQ(GameMgr::AdSDKMgr->IAdSDK->SDKName(), "SecondAd");
}

TEST_F(GameMgrTest, TypeRegisteredTwiceStopsTheSetUpWithOneLinePerType) {
    // Covers both ways to repeat a type: `DualLogin` appears under two kinds, `FirstAd` twice
    // under the same kind. Each of them must give a single error line.
    GameMgr::Register(GameSDKType::Login, SDKType::Of<DualLogin>("Game.SDK.DualLogin"));
    GameMgr::Register(GameSDKType::Statistic, SDKType::Of<DualLogin>("Game.SDK.DualLogin"));
    GameMgr::Register(GameSDKType::Ad, SDKType::Of<FirstAd>("Game.FirstAd"));
    GameMgr::Register(GameSDKType::Ad, SDKType::Of<FirstAd>("Game.FirstAd"));
    EnterScene("main");
    LogCapture capture;
    Wake();
    std::vector<std::string> duplicates;
    for (const std::string& line : capture.Lines(engine::LogLevel::Error)) {
        // Keeps just the lines that begin with this text, so other errors do not disturb the exact
        // comparison below.
        if (line.find("[GameMgr] Type(") == 0) {
            duplicates.push_back(line);
        }
    }
    // `FirstAd` is expected first although it was registered last; the lines do not follow the
    // order of registration.
    EXPECT_THAT(duplicates,
                ElementsAre("[GameMgr] Type(FirstAd)包含多个不同的sdk类型正常人handle不住，bug满sky飞。放弃fantasy学习QuillonAppSDK进行拆分",
                            "[GameMgr] Type(DualLogin)包含多个不同的sdk类型正常人handle不住，bug满sky飞。放弃fantasy学习QuillonAppSDK进行拆分"));
    EXPECT_EQ(GameMgr::InstanceObject->ChildCount(), 0U) << "no SDK instance at all";
    EXPECT_EQ(GameMgr::SaveDate().count("platform"), 0U) << "the rest of the set-up is skipped";
    EXPECT_TRUE(GameMgr::WhatTheFuckSDKMgr) << "managers created before the check stay";
}

TEST_F(GameMgrTest, TypeWithoutTheKindsInterfaceGivesAnEmptyInstance) {
    GameMgr::Register(GameSDKType::Ad, SDKType::Of<NotAnSdk>("Game.NotAnSdk"));
    EnterScene("main");
    Wake();
    // The component is created all the same. Only the interface pointer stays empty, so callers
    // have to test `IAdSDK` before using it.
    EXPECT_NE(GameMgr::InstanceObject->GetComponentInChildren<NotAnSdk>(), nullptr);
    EXPECT_FALSE(GameMgr::AdSDKMgr->IAdSDK);
}

TEST_F(GameMgrTest, SecondManagerRemovesItselfAndLeavesTheFirstUntouched) {
    EnterScene("main");
    GameMgr* first = Wake();
    // Copies of the pointers, taken so that a replacement made by the second manager would show as
    // a difference.
    const auto nc = GameMgr::NC;
    const auto logMgr = GameMgr::LogMgr;
    // A marker value: if the second manager left the region alone, this text would still be there.
    GameMgr::SaveDate()["Region-Name"] = "overwritten?";
    // The reference has to notice the object's destruction, which a raw pointer could not. Removal
    // is deferred, hence the `Frame` before `IsAlive` is checked.
    const engine::Ref<engine::GameObject> secondObject(engine::GameObject::Create("second"));
    secondObject->AddComponent<GameMgr>();
    EXPECT_EQ(GameMgr::Instance.Get(), first);
    EXPECT_EQ(GameMgr::NC, nc);
    EXPECT_EQ(GameMgr::LogMgr, logMgr);
    EXPECT_EQ(GameMgr::SaveDate()["Region-Name"], "Germany") << "the copy still records the region";
    Frame();
    EXPECT_FALSE(secondObject.IsAlive());
    EXPECT_TRUE(GameMgr::Instance);
}

TEST_F(GameMgrTest, CheckLogLevelFollowsTheInstance) {
    // Without an instance `Debug` passes and `Info` does not. A fresh manager lets `Info` through,
    // and after raising its level to `Warning` even `Debug` is held back while `Error` still
    // passes.
    EXPECT_FALSE(GameMgr::CheckLogLevel(GameLogLevel::Info));
    EXPECT_TRUE(GameMgr::CheckLogLevel(GameLogLevel::Debug));
    EnterScene("main");
    GameMgr* manager = Wake();
    EXPECT_TRUE(GameMgr::CheckLogLevel(GameLogLevel::Info));
    manager->LogLevel = GameLogLevel::Warning;
    EXPECT_FALSE(GameMgr::CheckLogLevel(GameLogLevel::Debug));
    EXPECT_TRUE(GameMgr::CheckLogLevel(GameLogLevel::Error));
}

TEST_F(GameMgrTest, MainSceneDestroyResetsTheSdkRegistry) {
    EnterScene("main");
    Wake();
    // Registered after `Wake`, so the registry holds something from this test that the reset has
    // to remove.
    GameMgr::Register(GameSDKType::WhatTheFuck, SDKType::Of<NotAnSdk>("Game.NotAnSdk"));
    GameMgr::NC->Post("MainSceneDestroy");
    const auto& dic = GameMgr::SDKDic();
    // An `ASSERT`, because the checks below read index 0 and index 3. The kinds stay listed in a
    // fixed order with empty type lists.
    ASSERT_EQ(dic.size(), 4U);
    for (const auto& [kind, types] : dic) {
        EXPECT_TRUE(types.empty());
    }
    EXPECT_EQ(dic[0].first, GameSDKType::Ad);
    EXPECT_EQ(dic[3].first, GameSDKType::Payment);
}

TEST_F(GameMgrTest, OpenUrlEventOpensThePathOrTheEmptyAddress) {
    std::vector<std::string> opened;
    // The hook records the address in place of opening it.
    Engine().App().SetOpenUrlHook([&opened](std::string_view url) { opened.emplace_back(url); });
    EnterScene("main");
    Wake();
    auto table = std::make_shared<Payload>();
    (*table)["path"] = std::string("https://example.test/notice");
    GameMgr::NC->Post("GameMgr.OpenUrl", table);
    // Posted without a table, which must give an empty address and not a failure.
    GameMgr::NC->Post("GameMgr.OpenUrl");
    EXPECT_THAT(opened, ElementsAre("https://example.test/notice", ""));
    // Switched after waking, so the platform is looked up when the event arrives. The count stays
    // at 2 because the hook is not called.
    Engine().App().SetPlatform(engine::PlatformKind::IPhonePlayer);
    GameMgr::NC->Post("GameMgr.OpenUrl");
    EXPECT_EQ(opened.size(), 2U) << "iOS goes to the empty hook";
}

TEST_F(GameMgrTest, SdkBridgeRelaysResponsesWithoutOverwritingTheirKey) {
    EnterScene("main");
    Wake();
    std::vector<std::string> received;
    // The callback gets the "key" entry of the posted table as its first argument, so posting
    // "join" yields "join".
    GameMgr::SDK_AddNC(GameMgr::InstanceObject.Get(), "QQGroupSDK", [&received](const std::string& key, Notify&) {
        received.push_back(key);
    });
    std::shared_ptr<Payload> response;
    // Responses arrive under the SDK name with "_Response" appended.
    GameMgr::NC->Add(GameMgr::InstanceObject.Get(), "QQGroupSDK_Response", [&response](Notify& notify) { response = notify.data; });

    LogCapture capture;
    auto request = std::make_shared<Payload>();
    (*request)["key"] = std::string("join");
    GameMgr::NC->Post("QQGroupSDK", request);
    EXPECT_THAT(received, ElementsAre("join"));
    EXPECT_THAT(capture.Lines(engine::LogLevel::Info), Contains("[QQGroupSDK] Receive Notification : join"));

    auto table = std::make_shared<Payload>();
    (*table)["key"] = std::string("kept");
    GameMgr::SDK_PostNCResponse("QQGroupSDK", "done", table);
    // Compares pointers: the caller's own table is passed on, not a copy.
    ASSERT_EQ(response, table);
    // The table already had a "key", so "done" is not written over it and a warning is logged
    // instead. The empty table further down has none and receives "done".
    EXPECT_EQ(PayloadText(response->at("key")), "kept");
    EXPECT_THAT(capture.Lines(engine::LogLevel::Warning),
                Contains("[SDK_PostNCResponse] sdkName: QQGroupSDK 已包含key: done，不会覆盖这个key"));

    GameMgr::SDK_PostNCResponse("QQGroupSDK", "done", std::make_shared<Payload>());
    EXPECT_EQ(PayloadText(response->at("key")), "done");
}

TEST_F(GameMgrTest, SdkErrorsArePostedWithTheSdkAndEventNames) {
    EnterScene("main");
    Wake();
    std::shared_ptr<Payload> seen;
    GameMgr::NC->Add(GameMgr::InstanceObject.Get(), "SDK_Error", [&seen](Notify& notify) { seen = notify.data; });
    // The table goes in empty, so both entries checked below were added by `PostSDKError`.
    GameMgr::PostSDKError("ThinkingSDK", "login", std::make_shared<Payload>());
    ASSERT_TRUE(seen);
    EXPECT_EQ(PayloadText(seen->at("sdk")), "ThinkingSDK");
    EXPECT_EQ(PayloadText(seen->at("event")), "login");
}

TEST_F(GameMgrTest, KeysPostTheEventAndEscapeCallsTheHandlerOnMobile) {
    EnterScene("main");
    GameMgr* manager = Wake();
    int escapes = 0;
    int keyEvents = 0;
    manager->OnEscapeDown = [&escapes] { ++escapes; };
    GameMgr::NC->Add(GameMgr::InstanceObject.Get(), "GameMgr_OnKeyDown", [&keyEvents] { ++keyEvents; });
    // An idle frame without a key; the later count of 1 shows that it posted nothing.
    Frame();
    Engine().GetInput().Press(engine::KeyCode::Escape);
    Frame();
    EXPECT_EQ(keyEvents, 1);
    EXPECT_EQ(escapes, 0) << "the desktop player has no back key";
    // The same key press now also reaches `OnEscapeDown`. The event is posted on both platforms,
    // so `keyEvents` rises to 2 while `escapes` is 1.
    Engine().App().SetPlatform(engine::PlatformKind::Android);
    Engine().GetInput().Press(engine::KeyCode::Escape);
    Frame();
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(keyEvents, 2);
    Frame();
    EXPECT_EQ(keyEvents, 2) << "a key counts only in the frame after it went down";
}

TEST_F(GameMgrTest, FirstFrameLogsStart) {
    // Uses "AssetTest" because the start logic of "main" would go on to the hand-over.
    EnterScene("AssetTest");
    Wake();
    // Begins after `Wake`, so the line must come from the first frame and not from waking.
    LogCapture capture;
    Frame();
    EXPECT_THAT(capture.Lines(engine::LogLevel::Info), Contains("[GameMgr] Start"));
}

TEST_F(GameMgrTest, ChannelIdGetsTheSdkChannelOnceTheManagerExists) {
    EnterScene("main");
    Wake();
    // `SDKChannelId` returns a reference to the stored id, so it can be assigned. "77" is joined
    // to the package channel with a dash; an empty id leaves the channel as it is, without a
    // trailing dash.
    GameMgr::SDKChannelId() = "77";
    EXPECT_EQ(GameConfig::GamePackage_ChannelId(), "android_ts-77");
    GameMgr::SDKChannelId() = "";
    EXPECT_EQ(GameConfig::GamePackage_ChannelId(), "android_ts");
}

} // namespace
