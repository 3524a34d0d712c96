/*
 * Keeps two maps in step, one from name to type and factory, the other from type to name, so that
 * a name stands for one type and a type has one name. Registration tests both maps before it
 * writes to either, so a refused call leaves them unchanged. Creation goes through the first map,
 * naming a live component through the second.
 */
#include "engine/TypeRegistry.h"

#include "engine/Component.h"

#include <utility>

namespace engine {

Status TypeRegistry::Register(std::string name, std::type_index type, Factory factory) {
    if (name.empty()) {
        return Status::Fail("component types need a name");
    }
    if (!factory) {
        return Status::Fail("component type \"" + name + "\" registered without a factory");
    }
    const auto byName = _byName.find(name);
    if (byName != _byName.end()) {
        if (byName->second.type == type) {
            return Succeeded();
        }
        return Status::Fail("component type name \"" + name + "\" is already taken by another type");
    }
    const auto byType = _byType.find(type);
    if (byType != _byType.end()) {
        return Status::Fail("cannot register \"" + name + "\": the type is already registered as \"" + byType->second +
                            "\"");
    }
    // Copies the name, which the next line moves away; in the other order this map would store a
    // moved-from string.
    _byType.emplace(type, name);
    _byName.emplace(std::move(name), Entry{type, std::move(factory)});
    return Succeeded();
}

void TypeRegistry::Unregister(std::string_view name) {
    const auto found = _byName.find(name);
    if (found == _byName.end()) {
        return;
    }
    // Must come first, since the type is read from the entry that the next line destroys.
    _byType.erase(found->second.type);
    _byName.erase(found);
}

bool TypeRegistry::Contains(std::string_view name) const {
    return _byName.find(name) != _byName.end();
}

std::unique_ptr<Component> TypeRegistry::Create(std::string_view name) const {
    const auto found = _byName.find(name);
    if (found == _byName.end()) {
        return nullptr;
    }
    return found->second.factory();
}

std::string_view TypeRegistry::NameOf(const Component& component) const {
    // The lookup uses the exact dynamic type, so a class derived from a registered one is not
    // found under its base's name. The returned view points into the map and lasts until that type
    // is unregistered.
    const auto found = _byType.find(std::type_index(typeid(component)));
    return found != _byType.end() ? std::string_view(found->second) : std::string_view{};
}

std::string_view TypeRegistry::ShortName(std::string_view fullName) {
    const std::size_t dot = fullName.rfind('.');
    // For "A.B.C" the last dot is at 3, so the result starts at 4 and is "C"; a name without a dot
    // comes back whole.
    return dot == std::string_view::npos ? fullName : fullName.substr(dot + 1);
}

} // namespace engine
