#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "engine/Result.h"

namespace engine {

class Component;

/// Component types by name: how object-tree documents name the components they carry, and how code
/// loaded later in the process (a code module) makes its types known. Names are full names such as
/// "Game.Hotfix.HotfixGameStart"; the short name is the part after the last '.'. Main thread only.
class TypeRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    template <class T>
    Status Register(std::string name) {
        return Register(std::move(name), std::type_index(typeid(T)), [] { return std::unique_ptr<Component>(new T()); });
    }
    /// Fails when the name is taken by another type or the type already has another name;
    /// registering the same pair again succeeds and changes nothing.
    Status Register(std::string name, std::type_index type, Factory factory);
    /// Removes a type (a code module being unloaded); components already created are not touched.
    void Unregister(std::string_view name);

    bool Contains(std::string_view name) const;
    /// A new, unattached component of the named type; null when the name is unknown.
    std::unique_ptr<Component> Create(std::string_view name) const;
    /// The registered name of the component's dynamic type; empty when it was never registered.
    std::string_view NameOf(const Component& component) const;
    static std::string_view ShortName(std::string_view fullName);

private:
    struct Entry {
        std::type_index type;
        Factory factory;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, Entry, NameHash, std::equal_to<>> _byName;
    std::unordered_map<std::type_index, std::string> _byType;
};

} // namespace engine
