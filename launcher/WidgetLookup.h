#pragma once

#include "engine/GameObject.h"
#include "engine/Ref.h"

#include <string_view>
#include <type_traits>

/// How the launcher's views find the widgets the scene did not assign: the descendant object named
/// like the field. Main thread only.
class WidgetLookup {
public:
    WidgetLookup() = delete;

    /// The first descendant of `root` named `name`, depth first in sibling order, inactive objects
    /// included; `root` itself is not considered. Null when there is none.
    static engine::GameObject* FindDescendant(const engine::GameObject& root, std::string_view name);

    /// Leaves a field that is set alone; otherwise points it at the descendant named `name` (for a
    /// `Ref<GameObject>`) or at that descendant's first component of type `T`. Stays empty when
    /// nothing fits.
    template <class T> static void Fill(engine::Ref<T>& field, const engine::GameObject& root, std::string_view name) {
        if (field) {
            return;
        }
        engine::GameObject* found = FindDescendant(root, name);
        if (found == nullptr) {
            return;
        }
        if constexpr (std::is_same_v<T, engine::GameObject>) {
            field = found;
        } else {
            field = found->GetComponent<T>();
        }
    }
};
