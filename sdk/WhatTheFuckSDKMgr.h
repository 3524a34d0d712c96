#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "sdk/IWhatTheFuckSDK.h"

/// The manager of the miscellaneous adapters: initialises them all, after which each listens on the
/// event bus for its own requests. Main thread only.
class WhatTheFuckSDKMgr : public engine::Component, public IWhatTheFuckSDK {
public:
    /// The registered adapters that are still alive, in registration order.
    std::vector<engine::Ref<IWhatTheFuckSDK>> Bullshits() const;
    /// Appends an adapter; an empty instance (a type that is no such SDK) is logged and ignored.
    void AddSDK(engine::Ref<IWhatTheFuckSDK> duiduidui);

    /// Always an empty text.
    std::optional<std::string> SDKName() const override;
    /// Initialises every adapter in registration order, with a warning line before each. An adapter's
    /// error passes to the caller and the remaining adapters are not initialised.
    void Initial() override;

private:
    std::vector<engine::Ref<IWhatTheFuckSDK>> _bullshits;
};
