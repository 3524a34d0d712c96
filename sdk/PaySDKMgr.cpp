/*
 * Keeps weak references to payment adapters and sends each payment to one of them. The choice is
 * worked out anew on every call from the adapters still alive, so nothing has to be updated here
 * when one is destroyed. Initialisation, by contrast, goes to all of them.
 */
#include "sdk/PaySDKMgr.h"

#include <algorithm>
#include <utility>

#include "engine/Log.h"

std::vector<engine::Ref<IPaySDK>> PaySDKMgr::All() const {
    std::vector<engine::Ref<IPaySDK>> live;
    live.reserve(_all.size());
    for (const auto& sdk : _all) {
        if (sdk) {
            live.push_back(sdk);
        }
    }
    return live;
}

engine::Ref<IPaySDK> PaySDKMgr::IPaySdk() const {
    const auto sdks = All();
    if (sdks.empty()) {
        return {};
    }
    if (CurrentSDKName.empty()) {
        return sdks.front();
    }
    for (const auto& sdk : sdks) {
        if (sdk->SDKName() == CurrentSDKName) {
            return sdk;
        }
    }
    // `CurrentSDKName` keeps its value here, so the wanted adapter is picked up as soon as one of
    // that name is added.
    engine::Log::Error("[PaySDKMgr] 没有找到SDK(" + CurrentSDKName + ")，切换到" + sdks.front()->SDKName().value_or(""));
    return sdks.front();
}

void PaySDKMgr::AddSDK(engine::Ref<IPaySDK> iPaySDK) {
    if (!iPaySDK) {
        engine::Log::Error("[PaySDKMgr] AddSDK: the instance is not a payment SDK (IPaySDK); it is ignored");
        return;
    }
    _all.push_back(std::move(iPaySDK));
}

void PaySDKMgr::SetSDKName(const std::string& sdkName) {
    const auto sdks = All();
    const bool known = std::any_of(sdks.begin(), sdks.end(),
                                   [&sdkName](const engine::Ref<IPaySDK>& sdk) { return sdk->SDKName() == sdkName; });
    if (known) {
        CurrentSDKName = sdkName;
        return;
    }
    // Cleared before the message is built, because `SDKName()` goes through `IPaySdk()`: an empty
    // name yields the first adapter without a second error line.
    CurrentSDKName.clear();
    engine::Log::Error("[PaySDKMgr] 没有找到SDK(" + sdkName + ")，切换到默认支付SDK : " + SDKName().value_or(""));
}

std::optional<std::string> PaySDKMgr::SDKName() const {
    const auto sdk = IPaySdk();
    return sdk ? sdk->SDKName() : std::nullopt;
}

void PaySDKMgr::Initial(std::function<void(const PayCallBackData&)> onPayCallBack) {
    engine::Log::Info("Payment SDK Initial : " + SDKName().value_or(""));
    // `All()` returns a copy, so an adapter added during the loop neither disturbs it nor is
    // initialised by it.
    for (const auto& sdk : All()) {
        // An earlier adapter's Initial may have destroyed a later one.
        if (sdk) {
            sdk->Initial(onPayCallBack);
        }
    }
}

void PaySDKMgr::StartPay(const std::string& param) {
    if (const auto sdk = IPaySdk()) {
        sdk->StartPay(param);
    }
}
