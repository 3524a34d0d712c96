#pragma once

#include "engine/Component.h"
#include "engine/Ref.h"

/// A weak reference to `component` as the SDK interface `Interface`; empty when the component is null
/// or does not implement the interface (an "empty instance", which the managers ignore).
template <class Interface>
engine::Ref<Interface> SDKRef(engine::Component* component) {
    return engine::Ref<Interface>::FromInterface(component, dynamic_cast<Interface*>(component));
}
