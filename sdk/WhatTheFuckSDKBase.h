#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/NC_Observer.h"
#include "core/Notify.h"
#include "engine/Component.h"
#include "sdk/IWhatTheFuckSDK.h"

/// Base of the miscellaneous adapters. `Initial` subscribes to the event-bus notification named after
/// the adapter (`SDKName`); each such notification reaches `OnNotify` with its "event" entry as the
/// operation. Main thread only.
class WhatTheFuckSDKBase : public engine::Component, public IWhatTheFuckSDK {
public:
    std::optional<std::string> SDKName() const override = 0;
    /// Subscribes once (later calls do nothing more). The listener is the game manager's scene object,
    /// unbound, so the subscription lives as long as this adapter does. Subclasses that override it
    /// call this first.
    void Initial() override;

protected:
    /// Called for each notification named `SDKName`, inside the post. `eventType` is the payload's
    /// "event" entry as text, empty when there is none.
    virtual void OnNotify(const std::string& eventType, Notify& notify) = 0;
    /// Drops the subscription. Subclasses that override it call this too.
    void OnDestroy() override;

    /// The payload entry under `key` as text, or `defaultValue` when there is no such entry.
    static std::string GetOrDefault(const Notify& notify, std::string_view key, std::string defaultValue);
    /// The payload entry under `key` as it is, or `defaultValue` when there is no such entry.
    static PayloadValue GetOrDefaultObj(const Notify& notify, std::string_view key, PayloadValue defaultValue);

private:
    std::shared_ptr<NC_Observer> _observer;
};
