#pragma once

#include <optional>
#include <string>

/// Miscellaneous platform functions, requested by the game as event-bus notifications named after the
/// adapter. Implemented by every miscellaneous adapter and by `WhatTheFuckSDKMgr`. Main thread only.
class IWhatTheFuckSDK {
public:
    virtual ~IWhatTheFuckSDK() = default;

    /// The adapter's name, which is also the notification name it listens to.
    virtual std::optional<std::string> SDKName() const = 0;
    virtual void Initial() = 0;
};
