/*
 * Chainable setters that modify the record in place, so the bus and a caller holding it see the
 * same values. Each returns another owning pointer, which requires that a shared_ptr already owns
 * the record.
 */
#include "core/NC_Observer.h"

#include <utility>

std::shared_ptr<NC_Observer> NC_Observer::SetIgnoreDisable() {
    IgnoreDisable = true;
    return shared_from_this();
}

std::shared_ptr<NC_Observer> NC_Observer::SetOnce() {
    RunOnce = true;
    return shared_from_this();
}

std::shared_ptr<NC_Observer> NC_Observer::SetEnable(bool enable) {
    Enable = enable;
    return shared_from_this();
}

std::shared_ptr<NC_Observer> NC_Observer::SetKey(std::string key) {
    Key = std::move(key);
    return shared_from_this();
}

std::shared_ptr<NC_Observer> NC_Observer::SetPriority(int priority) {
    Priority = priority;
    return shared_from_this();
}

std::shared_ptr<NC_Observer> NC_Observer::PriTop() {
    return SetPriority(1);
}

std::shared_ptr<NC_Observer> NC_Observer::PriUI() {
    return SetPriority(80);
}

// Once bound, the periodic sweep checks BoundObject instead of Listener. Binding to null therefore
// gets the record removed.
std::shared_ptr<NC_Observer> NC_Observer::BindSceneObject(engine::GameObject* observer) {
    ControlByScene = true;
    BoundObject = observer;
    return shared_from_this();
}
