/*
 * Holds weak references to the miscellaneous adapters and starts them in a single pass. The pass
 * works on a copy of the list taken when it begins, so adapters have to be added before `Initial`
 * to be started by it.
 */
#include "sdk/WhatTheFuckSDKMgr.h"

#include <utility>

#include "engine/Log.h"

// Dead entries are filtered out of the result but stay in `_bullshits`.
std::vector<engine::Ref<IWhatTheFuckSDK>> WhatTheFuckSDKMgr::Bullshits() const {
    std::vector<engine::Ref<IWhatTheFuckSDK>> live;
    live.reserve(_bullshits.size());
    for (const auto& sdk : _bullshits) {
        if (sdk) {
            live.push_back(sdk);
        }
    }
    return live;
}

void WhatTheFuckSDKMgr::AddSDK(engine::Ref<IWhatTheFuckSDK> duiduidui) {
    if (!duiduidui) {
        engine::Log::Error("[WTFSDK] AddSDK: the instance is not a miscellaneous SDK (IWhatTheFuckSDK); it is ignored");
        return;
    }
    _bullshits.push_back(std::move(duiduidui));
}

std::optional<std::string> WhatTheFuckSDKMgr::SDKName() const { return std::string(); }

void WhatTheFuckSDKMgr::Initial() {
    engine::Log::Warning("[WTFSDK] Start Initial");
    for (const auto& sdk : Bullshits()) {
        // An earlier adapter's Initial may have destroyed a later one.
        if (!sdk) {
            continue;
        }
        engine::Log::Warning("[WTFSDK] Start Initial : " + sdk->SDKName().value_or(""));
        sdk->Initial();
    }
}
