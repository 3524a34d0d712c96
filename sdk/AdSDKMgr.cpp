/*
 * Forwards rewarded-ad calls to the single adapter held and drops them when there is none, so
 * callers need no check of their own.
 */
#include "sdk/AdSDKMgr.h"

#include <utility>

#include "engine/Log.h"

// Inside the class the field hides the interface of the same name, which is why the type is
// written `::IAdSDK`.
void AdSDKMgr::AddSDK(engine::Ref<::IAdSDK> iAdSDK) { IAdSDK = std::move(iAdSDK); }

std::optional<std::string> AdSDKMgr::SDKName() const { return IAdSDK ? IAdSDK->SDKName() : std::nullopt; }

void AdSDKMgr::Initial(const SDKInfo& info, std::function<void(const AdCallBackData&)> onAdCallBack) {
    engine::Log::Info("AdSDK Initial : " + SDKName().value_or(""));
    // A copy: the adapter may replace the manager's field while it initialises.
    if (const auto sdk = IAdSDK) {
        sdk->Initial(info, std::move(onAdCallBack));
    }
}

void AdSDKMgr::StartAd(const std::string& type) {
    if (const auto sdk = IAdSDK) {
        sdk->StartAd(type);
    }
}

void AdSDKMgr::CheckAd(const std::string& type, std::function<void(const std::string&)> finish) {
    if (const auto sdk = IAdSDK) {
        sdk->CheckAd(type, std::move(finish));
    }
}
