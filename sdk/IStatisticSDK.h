#pragma once

#include <optional>
#include <string>

#include "sdk/SDKInfo.h"

namespace Orvanta::SDK {

/// Statistics through one analytics or crash-report client. Implemented by every statistics adapter
/// and by `StatisticSDKMgr`, which fans each call out to all adapters. Main thread only.
class IStatisticSDK {
public:
    virtual ~IStatisticSDK() = default;

    /// The adapter's name; none for the manager.
    virtual std::optional<std::string> StatisticSDKName() const = 0;
    /// Settings for the adapter, before `Initial`.
    virtual void SetOtherInfo(const SDKInfo& info) = 0;
    virtual void Initial() = 0;
    virtual void Login(const SDKInfo& info, bool success) = 0;
    virtual void Logout() = 0;
    virtual void EnterGame(const SDKInfo& info) = 0;
    virtual void ExitGame(const SDKInfo& info) = 0;
    virtual void CreateRole(const SDKInfo& info) = 0;
    virtual void UploadRoleInfo(const SDKInfo& info) = 0;
    virtual void StartLevel(const SDKInfo& info) = 0;
    virtual void FinishLevel(const SDKInfo& info) = 0;
    virtual void FailLevel(const SDKInfo& info) = 0;
    virtual void Pay(const SDKInfo& param) = 0;
    virtual void EventTrack(const std::string& eventKey, const SDKEventInfo& info) = 0;
    virtual void OtherEvent(const std::string& key) = 0;
    /// Empty when the adapter has no id.
    virtual std::string GetDistinctId() = 0;
};

} // namespace Orvanta::SDK

// The shell and the downloaded code name the interface without its namespace as well.
using Orvanta::SDK::IStatisticSDK;
