#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "sdk/IPaySDK.h"

/// The payment manager: the registered payment adapters, one of which is "current" and takes the
/// payments. Main thread only.
class PaySDKMgr : public engine::Component, public IPaySDK {
public:
    /// The name that selects the current adapter (exact match); empty selects the first adapter.
    std::string CurrentSDKName;

    /// The registered adapters that are still alive, in registration order.
    std::vector<engine::Ref<IPaySDK>> All() const;
    /// The current adapter: with `CurrentSDKName` empty the first registered one, otherwise the first
    /// whose name equals it; when none has that name, the first one, after an error line (written again
    /// on every call).
    engine::Ref<IPaySDK> IPaySdk() const;
    /// Appends an adapter; an empty instance (a type that is no payment SDK) is logged and ignored.
    void AddSDK(engine::Ref<IPaySDK> iPaySDK);
    /// Selects the adapter of that name; an unknown name clears `CurrentSDKName` (back to the first
    /// adapter) with an error line.
    void SetSDKName(const std::string& sdkName);

    /// The current adapter's name; none without any adapter.
    std::optional<std::string> SDKName() const override;
    /// Logs "Payment SDK Initial : " and the current name, then initialises every adapter in order.
    void Initial(std::function<void(const PayCallBackData&)> onPayCallBack) override;
    /// Current adapter only; without one nothing happens.
    void StartPay(const std::string& param) override;

private:
    std::vector<engine::Ref<IPaySDK>> _all;
};
