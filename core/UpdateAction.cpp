/*
 * Builds, compares and runs callbacks; the constructor for free functions sets call and identity
 * together, so a null function leaves both unset and the action empty.
 */
#include "core/UpdateAction.h"

UpdateAction::UpdateAction(void (*function)()) {
    if (function != nullptr) {
        _call = function;
        _identity = std::make_shared<const FunctionIdentity>(function);
    }
}

bool UpdateAction::FunctionIdentity::Equals(const Identity& other) const {
    // The cast gives null for an identity of another kind, so a free function never equals a
    // lambda.
    const auto* same = dynamic_cast<const FunctionIdentity*>(&other);
    return same != nullptr && same->function == function;
}

void UpdateAction::operator()() const {
    if (!IsEmpty()) {
        _call();
    }
}

bool UpdateAction::IsEmpty() const { return !_call || (_weakTarget && !_target.IsAlive()); }

bool operator==(const UpdateAction& left, const UpdateAction& right) {
    if (!left._identity || !right._identity) {
        return !left._identity && !right._identity;
    }
    // Copies share one identity object, so the pointer test settles them before the virtual
    // comparison.
    return left._identity == right._identity || left._identity->Equals(*right._identity);
}
