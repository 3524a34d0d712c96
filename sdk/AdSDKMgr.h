#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "sdk/IAdSDK.h"

/// The rewarded-ad manager: exactly one adapter, or none. Main thread only.
class AdSDKMgr : public engine::Component, public IAdSDK {
public:
    /// The single adapter; a later one replaces an earlier one. Empty (no adapter) when never set, when
    /// set to an empty instance, or once the adapter is destroyed.
    engine::Ref<::IAdSDK> IAdSDK;

    /// Sets the single adapter.
    void AddSDK(engine::Ref<::IAdSDK> iAdSDK);

    /// The adapter's name; none without an adapter.
    std::optional<std::string> SDKName() const override;
    /// Logs "AdSDK Initial : " and the adapter's name (empty without one), then forwards.
    void Initial(const SDKInfo& info, std::function<void(const AdCallBackData&)> onAdCallBack) override;
    /// Without an adapter nothing happens.
    void StartAd(const std::string& type) override;
    /// Without an adapter nothing happens and `finish` is never called.
    void CheckAd(const std::string& type, std::function<void(const std::string&)> finish) override;
};
