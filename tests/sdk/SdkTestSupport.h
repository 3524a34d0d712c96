/*
 * Supplies what the SDK manager tests share: fake adapters that record their calls, and a fixture
 * that builds a root object with an event bus. Each fake writes an entry such as "A.Login" before
 * it does anything else, so a call is on record even if it then throws. The fakes, the test
 * callbacks and the fixture use one log, which makes the order across several adapters comparable.
 * The fixture adds managers to the root object and puts each adapter on its own child object.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/NotificationCentre.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "sdk/IAdSDK.h"
#include "sdk/ILoginSDK.h"
#include "sdk/IPaySDK.h"
#include "sdk/IStatisticSDK.h"
#include "sdk/IWhatTheFuckSDK.h"
#include "sdk/SDKRef.h"
#include "tests/support/CallRecorder.h"
#include "tests/support/RuntimeFixture.h"

namespace sdktest {

using engine::test::CallLog;

/// A login adapter that writes "name.Operation" for every call.
class FakeLoginSDK : public engine::Component, public ILoginSDK {
public:
    // The log comes in by value. Tests read the entries back from the fixture's Calls, so copies
    // of a CallLog have to share their entries.
    FakeLoginSDK(CallLog log, std::string name, std::string channelId = {})
        : _log(std::move(log)), _name(std::move(name)), _channelId(std::move(channelId)) {}

    // Makes Logout throw after its entry is written; ThrowOnExitGame does the same for ExitGame.
    bool ThrowOnLogout = false;
    bool ThrowOnExitGame = false;
    // The callbacks received by Initial, kept public so that a test can fire them as the platform
    // would. They are empty until Initial has run.
    std::function<void()> OnLogOut;
    std::function<void(std::function<void()>)> ExitGameRoutine;

    std::optional<std::string> SDKName() const override { return _name; }
    void Initial(std::function<void()> onLogOut, std::function<void(std::function<void()>)> exitGame) override {
        _log.Add(_name + ".Initial");
        OnLogOut = std::move(onLogOut);
        ExitGameRoutine = std::move(exitGame);
    }
    void Login(std::function<void(const LoginCallBackData&)> onLogin) override {
        _log.Add(_name + ".Login");
        LoginCallBackData data;
        data.SDKName = _name;
        data.State = LoginState::Success;
        // Reports success before Login returns, so tests need no frame or wait. The callback must
        // not be empty, or std::function throws.
        onLogin(data);
    }
    void Logout() override {
        _log.Add(_name + ".Logout");
        if (ThrowOnLogout) {
            throw std::runtime_error(_name + " logout failed");
        }
    }
    bool HasFloating() override {
        _log.Add(_name + ".HasFloating");
        // True, so that a test can tell this answer from the false that the login manager gives
        // when it has no adapter to ask.
        return true;
    }
    void ShowFloating() override { _log.Add(_name + ".ShowFloating"); }
    void HideFloating() override { _log.Add(_name + ".HideFloating"); }
    void ExitGame() override {
        _log.Add(_name + ".ExitGame");
        if (ThrowOnExitGame) {
            throw std::runtime_error(_name + " exit failed");
        }
    }
    std::string GetChannelId() override {
        _log.Add(_name + ".GetChannelId");
        return _channelId;
    }
    void SwitchAccount() override { _log.Add(_name + ".SwitchAccount"); }

private:
    CallLog _log;
    std::string _name;
    std::string _channelId;
};

/// A payment adapter that writes "name.Initial" and "name.StartPay(param)".
class FakePaySDK : public engine::Component, public IPaySDK {
public:
    FakePaySDK(CallLog log, std::string name) : _log(std::move(log)), _name(std::move(name)) {}

    // Filled by Initial; a test calls it to deliver a payment result.
    std::function<void(const PayCallBackData&)> OnPayCallBack;

    std::optional<std::string> SDKName() const override { return _name; }
    void Initial(std::function<void(const PayCallBackData&)> onPayCallBack) override {
        _log.Add(_name + ".Initial");
        OnPayCallBack = std::move(onPayCallBack);
    }
    void StartPay(const std::string& param) override { _log.Add(_name + ".StartPay(" + param + ")"); }

private:
    CallLog _log;
    std::string _name;
};

/// An ad adapter that hands out a fixed ticket.
class FakeAdSDK : public engine::Component, public IAdSDK {
public:
    FakeAdSDK(CallLog log, std::string name, std::string ticket)
        : _log(std::move(log)), _name(std::move(name)), _ticket(std::move(ticket)) {}

    std::optional<std::string> SDKName() const override { return _name; }
    // Only the number of info entries is recorded, so {{"k", "v"}} gives "Initial(1)". The ad
    // callback is not kept and can't be fired through this fake.
    void Initial(const SDKInfo& info, std::function<void(const AdCallBackData&)> /*onAdCallBack*/) override {
        _log.Add(_name + ".Initial(" + std::to_string(info.size()) + ")");
    }
    void StartAd(const std::string& type) override { _log.Add(_name + ".StartAd(" + type + ")"); }
    void CheckAd(const std::string& type, std::function<void(const std::string&)> finish) override {
        _log.Add(_name + ".CheckAd(" + type + ")");
        // Hands over the ticket within the call, so it is there as soon as the manager's CheckAd
        // returns.
        finish(_ticket);
    }

private:
    CallLog _log;
    std::string _name;
    std::string _ticket;
};

/// A statistics adapter that writes "name.Operation" for every call; `OnInitial` runs inside Initial.
class FakeStatisticSDK : public engine::Component, public IStatisticSDK {
public:
    FakeStatisticSDK(CallLog log, std::string name, std::string distinctId = {})
        : _log(std::move(log)), _name(std::move(name)), _distinctId(std::move(distinctId)) {}

    // Runs after the entry is written, so whatever it records follows "name.Initial". It is not
    // reached when ThrowOn names Initial.
    std::function<void()> OnInitial;
    /// The operation (by name, for instance "Initial") that throws after it was recorded.
    std::string ThrowOn;

    std::optional<std::string> StatisticSDKName() const override { return _name; }
    void SetOtherInfo(const SDKInfo& info) override { Record("SetOtherInfo", info); }
    void Initial() override {
        Record("Initial");
        if (OnInitial) {
            OnInitial();
        }
    }
    void Login(const SDKInfo& info, bool success) override {
        // The flag becomes part of the operation text: a successful login with roleId r1 is
        // recorded as "A.Login(true) roleId=r1".
        Record(std::string("Login(") + (success ? "true" : "false") + ")", info);
    }
    void Logout() override { Record("Logout"); }
    void EnterGame(const SDKInfo& info) override { Record("EnterGame", info); }
    void ExitGame(const SDKInfo& info) override { Record("ExitGame", info); }
    void CreateRole(const SDKInfo& info) override { Record("CreateRole", info); }
    void UploadRoleInfo(const SDKInfo& info) override { Record("UploadRoleInfo", info); }
    void StartLevel(const SDKInfo& info) override { Record("StartLevel", info); }
    void FinishLevel(const SDKInfo& info) override { Record("FinishLevel", info); }
    void FailLevel(const SDKInfo& info) override { Record("FailLevel", info); }
    void Pay(const SDKInfo& param) override { Record("Pay", param); }
    void EventTrack(const std::string& eventKey, const SDKEventInfo& info) override {
        std::string text;
        for (const auto& [key, value] : info) {
            // Each pair ends with a semicolon, the last one too, as in
            // "game_star_duration=1.5;game_star_phase=x;".
            text += key + "=" + PayloadText(value) + ";";
        }
        Record("EventTrack(" + eventKey + "," + text + ")");
    }
    void OtherEvent(const std::string& key) override { Record("OtherEvent(" + key + ")"); }
    std::string GetDistinctId() override {
        Record("GetDistinctId");
        return _distinctId;
    }

private:
    // Writes one entry for all operations of this fake and then throws if ThrowOn asks for it.
    // Info pairs are appended with a leading space each, so an empty map leaves just "A.Pay".
    void Record(const std::string& operation, const SDKInfo& info = {}) {
        std::string entry = _name + "." + operation;
        for (const auto& [key, value] : info) {
            entry += " " + key + "=" + value;
        }
        _log.Add(entry);
        // Cuts the arguments off, so ThrowOn = "Login" matches "Login(true)". Without a
        // parenthesis, find returns npos and substr keeps the whole name.
        const std::string bare = operation.substr(0, operation.find('('));
        if (!ThrowOn.empty() && bare == ThrowOn) {
            throw std::runtime_error(_name + " " + bare + " failed");
        }
    }

    CallLog _log;
    std::string _name;
    std::string _distinctId;
};

/// A miscellaneous adapter that only records its initialisation.
class FakeWhatTheFuckSDK : public engine::Component, public IWhatTheFuckSDK {
public:
    FakeWhatTheFuckSDK(CallLog log, std::string name) : _log(std::move(log)), _name(std::move(name)) {}

    std::optional<std::string> SDKName() const override { return _name; }
    void Initial() override { _log.Add(_name + ".Initial"); }

private:
    CallLog _log;
    std::string _name;
};

/// A component that implements no SDK interface: what the managers receive as an "empty instance".
class NotAnSDK : public engine::Component {};

/// A runtime with a game manager object that carries the event bus (`GameMgr::NC`); the class-wide
/// registry and the configuration are reset afterwards.
class SdkFixture : public engine::test::RuntimeFixture {
protected:
    void SetUp() override {
        // The event bus and the configuration are static and outlive a test, so they are reset
        // both before and after each one.
        GameMgr::ResetClassState();
        GameConfig::ResetClassState();
        _root = engine::GameObject::Create("GameMgr");
        NotificationCentre* centre = _root->AddComponent<NotificationCentre>();
        // The same component serves as the owning object and as the interface in this reference.
        GameMgr::NC = engine::Ref<INotificationCentre>::FromInterface(centre, centre);
    }
    void TearDown() override {
        GameMgr::ResetClassState();
        GameConfig::ResetClassState();
    }

public:
    // Public, like the helpers below, because table scripts are lambdas outside the class that
    // work on an SdkFixture reference.
    engine::GameObject* Root() const { return _root; }
    // Dereferences the static reference, so it must not be used after a test has set GameMgr::NC
    // to null.
    INotificationCentre& NC() const { return *GameMgr::NC; }

    /// A manager component on the root object.
    template <class Manager>
    Manager* AddManager() {
        // Each call adds another component. Tests use this to get a second manager without
        // adapters beside the one from their set-up.
        return _root->AddComponent<Manager>();
    }
    /// An adapter on a new child object, as the game manager creates it.
    template <class Adapter, class... Args>
    Adapter* AddAdapter(Args&&... args) {
        // A separate object per adapter lets a test destroy one adapter without touching the
        // others or the manager.
        engine::GameObject* object = engine::GameObject::Create("GameObject", _root);
        return object->AddComponent<Adapter>(std::forward<Args>(args)...);
    }
    /// An empty instance: a component that does not implement `Interface`.
    template <class Interface>
    engine::Ref<Interface> AddEmptyInstance() {
        // The conversion looks for the interface on the component and doesn't find it, so the
        // reference is empty although a living component was passed in.
        return SDKRef<Interface>(engine::GameObject::Create("GameObject", _root)->AddComponent<NotAnSDK>());
    }

    // The log all fakes of a test are given. Take returns the entries so far and removes them, so
    // a later Take shows only what came after.
    CallLog Calls;

private:
    engine::GameObject* _root = nullptr;
};

} // namespace sdktest
