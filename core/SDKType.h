#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/GameObject.h"

/// A registered SDK implementation type: a named factory that adds the component to a scene object.
/// Two entries are the same type when their names are equal.
struct SDKType {
    std::string Name;
    std::function<engine::Component*(engine::GameObject&)> AddTo;

    template <class T>
    static SDKType Of(std::string name) {
        return SDKType{std::move(name), [](engine::GameObject& object) -> engine::Component* {
                           return object.AddComponent<T>();
                       }};
    }
    /// The part of the name after the last '.'.
    std::string_view ShortName() const {
        const auto dot = Name.rfind('.');
        return dot == std::string::npos ? std::string_view(Name) : std::string_view(Name).substr(dot + 1);
    }
    friend bool operator==(const SDKType& a, const SDKType& b) { return a.Name == b.Name; }
};
