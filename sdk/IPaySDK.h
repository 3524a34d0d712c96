#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/PayCallBackData.h"

/// Payment through one platform SDK. Implemented by every payment adapter and by `PaySDKMgr`.
/// Main thread only; result callbacks are delivered on the main thread.
class IPaySDK {
public:
    virtual ~IPaySDK() = default;

    /// The adapter's name; none for a manager without a current adapter.
    virtual std::optional<std::string> SDKName() const = 0;
    /// `onPayCallBack` receives the result of every later `StartPay`.
    virtual void Initial(std::function<void(const PayCallBackData&)> onPayCallBack) = 0;
    /// `param`'s format belongs to the adapter.
    virtual void StartPay(const std::string& param) = 0;
};
