/*
 * Searches recursively: a child is compared before its own subtree, and that whole subtree is
 * searched before the next sibling is looked at.
 */
#include "launcher/WidgetLookup.h"

engine::GameObject* WidgetLookup::FindDescendant(const engine::GameObject& root, std::string_view name) {
    for (std::size_t index = 0; index < root.ChildCount(); ++index) {
        engine::GameObject* child = root.Child(index);
        if (child->Name() == name) {
            return child;
        }
        if (engine::GameObject* found = FindDescendant(*child, name)) {
            return found;
        }
    }
    return nullptr;
}
