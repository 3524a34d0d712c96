#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/AdCallBackData.h"
#include "sdk/SDKInfo.h"

/// Rewarded ads through one platform SDK. Implemented by every ad adapter and by `AdSDKMgr`.
/// Main thread only; result callbacks are delivered on the main thread.
class IAdSDK {
public:
    virtual ~IAdSDK() = default;

    /// The adapter's name; none for a manager without an adapter.
    virtual std::optional<std::string> SDKName() const = 0;
    /// `info`: settings for the adapter; `onAdCallBack` receives the result of every later `StartAd`.
    virtual void Initial(const SDKInfo& info, std::function<void(const AdCallBackData&)> onAdCallBack) = 0;
    /// `type` names the ad placement.
    virtual void StartAd(const std::string& type) = 0;
    /// `finish` gets an empty text when no ad can be shown now, else the ticket for the next `StartAd`.
    virtual void CheckAd(const std::string& type, std::function<void(const std::string&)> finish) = 0;
};
