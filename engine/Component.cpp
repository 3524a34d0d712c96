/*
 * Passes a component's enabling and routine requests to the current runtime's lifecycle and
 * scheduler.
 */
#include "engine/Component.h"

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/RoutineScheduler.h"

namespace engine {

Component::Component() = default;

Component::~Component() {
    // A component may be destroyed when no runtime exists; there is then no scheduler to ask.
    if (Runtime::Exists()) {
        Runtime::Current().Routines().StopAll(*this);
    }
}

void Component::SetEnabled(bool enabled) {
    // Setting the same value again notifies nobody.
    if (_enabled == enabled) {
        return;
    }
    // The flag changes first, so the lifecycle sees the new state.
    _enabled = enabled;
    Runtime::Current().GetLifecycle().EnabledChanged(*this);
}

RoutineHandle Component::StartCoroutine(Routine routine) {
    if (!_gameObject->ActiveInHierarchy()) {
        Log::Error("Routine not started: the object \"" + _gameObject->Name() + "\" is inactive");
        // The caller gets a default handle, and the routine is never advanced.
        return {};
    }
    return Runtime::Current().Routines().Start(*this, std::move(routine));
}

void Component::StopCoroutine(RoutineHandle handle) { Runtime::Current().Routines().Stop(handle); }

void Component::StopAllCoroutines() { Runtime::Current().Routines().StopAll(*this); }

void Component::Fields(FieldVisitor& /*visitor*/) {}

} // namespace engine
