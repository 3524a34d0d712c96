#include "sdk/WhatTheFuckSDKBase.h"

#include <utility>

#include "core/GameMgr.h"
#include "core/INotificationCentre.h"
#include "engine/Log.h"

void WhatTheFuckSDKBase::Initial() {
    if (_observer) {
        return;
    }
    const std::string name = SDKName().value_or("");
    if (!GameMgr::NC) {
        engine::Log::Error("[" + name + "] Initial: there is no event bus (GameMgr::NC); requests will not arrive");
        return;
    }
    // The game manager's object, which lives for the whole run, owns the subscription; our own object
    // stands in when there is no game manager (tools, tests).
    NC_Listener listener = GameMgr::InstanceObject ? NC_Listener(GameMgr::InstanceObject) : NC_Listener(GetGameObject());
    engine::Ref<WhatTheFuckSDKBase> self(this);
    _observer = GameMgr::NC->Add(listener, name, [self](Notify& notify) {
        if (WhatTheFuckSDKBase* sdk = self.Get()) {
            sdk->OnNotify(GetOrDefault(notify, "event", std::string()), notify);
        }
    });
}

void WhatTheFuckSDKBase::OnDestroy() {
    // A record without listener is dropped at the next post or sweep.
    if (_observer) {
        _observer->Listener.Clear();
        _observer.reset();
    }
}

std::string WhatTheFuckSDKBase::GetOrDefault(const Notify& notify, std::string_view key, std::string defaultValue) {
    const PayloadValue* value = notify.Find(key);
    return value != nullptr ? PayloadText(*value) : std::move(defaultValue);
}

PayloadValue WhatTheFuckSDKBase::GetOrDefaultObj(const Notify& notify, std::string_view key, PayloadValue defaultValue) {
    const PayloadValue* value = notify.Find(key);
    return value != nullptr ? *value : std::move(defaultValue);
}
