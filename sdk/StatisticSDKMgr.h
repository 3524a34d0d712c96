#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/NC_Observer.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "sdk/IStatisticSDK.h"

/// The statistics manager: every call goes to every registered adapter, in registration order, and
/// the manager decides when each adapter is initialised. Main thread only.
///
/// Start-up (`Initial`): on the publisher's Android channel at first start (channel id containing
/// "android_ts", no downloaded code loaded yet) only the "QuillonAppSDK" adapter is initialised; the
/// others wait for the event "QuillonInitCallback", after which "ThinkingSDK" is initialised first, then
/// the rest except "QuillonAppSDK", and "PindleSDK" is posted. Elsewhere "ThinkingSDK" is initialised
/// first, then every other adapter. Each initialisation is guarded: an error is logged and the next
/// adapter still starts.
class StatisticSDKMgr : public engine::Component, public IStatisticSDK {
public:
    /// The registered adapters that are still alive, in registration order.
    std::vector<engine::Ref<IStatisticSDK>> StatisticSDK() const;
    /// Appends an adapter; an empty instance (a type that is no statistics SDK) is logged and ignored.
    void AddSDK(engine::Ref<IStatisticSDK> sdk);

    /// None: the manager has no name of its own.
    std::optional<std::string> StatisticSDKName() const override;
    /// Called once by the game manager right after the adapters are created. Subscribes to
    /// "QuillonInitCallback" at most once, however often it is called.
    void Initial() override;

    // Fan-out: the same call on every adapter in order; an adapter's error stops the loop and passes
    // to the caller.
    void SetOtherInfo(const SDKInfo& info) override;
    void Login(const SDKInfo& info, bool success) override;
    void Logout() override;
    void EnterGame(const SDKInfo& info) override;
    void ExitGame(const SDKInfo& info) override;
    void CreateRole(const SDKInfo& info) override;
    void UploadRoleInfo(const SDKInfo& info) override;
    void StartLevel(const SDKInfo& info) override;
    void FinishLevel(const SDKInfo& info) override;
    void FailLevel(const SDKInfo& info) override;
    void Pay(const SDKInfo& param) override;
    void EventTrack(const std::string& eventKey, const SDKEventInfo& info) override;
    /// Reports a start-up phase as "lg_game_star" with "game_star_duration" (real seconds since
    /// start-up, one decimal, halves to even) and "game_star_phase" through the registry's manager.
    /// Statistics never stop the start-up: an adapter's error is logged and swallowed here.
    static void TrackGameStartPhase(std::string_view phase);
    void OtherEvent(const std::string& key) override;
    /// The last non-empty id the adapters return, asked in order; empty when all are empty.
    std::string GetDistinctId() override;

private:
    /// The deferred start-up, run on each "QuillonInitCallback".
    void OnQuillonInitCallback();
    template <class Call>
    void ForEach(Call&& call);

    std::vector<engine::Ref<IStatisticSDK>> _statisticSDK;
    std::shared_ptr<NC_Observer> _quillonInitObserver;
};
