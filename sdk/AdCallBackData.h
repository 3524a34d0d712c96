#pragma once

#include <string>

/// The result of showing a rewarded ad.
struct AdCallBackData {
    /// Name of the adapter that showed the ad.
    std::string AdSDK;
    bool IsSuccess = false;
    /// The ticket that `CheckAd` handed out for this ad.
    std::string Params;
};
