/*
 * Finds the outermost canvas above a canvas and visits its fields.
 */
#include "engine/ui/Canvas.h"

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/render/Camera.h"

namespace engine {

void Canvas::SetWorldCamera(Camera* camera) { _worldCamera = camera; }

// The canvas must be attached to a game object. With no canvas above it, the result is the canvas
// itself.
Canvas* Canvas::RootCanvas() {
    Canvas* root = this;
    for (const GameObject* parent = GetGameObject()->Parent(); parent != nullptr;) {
        auto* above = parent->GetComponentInParent<Canvas>(true);
        if (above == nullptr) {
            break;
        }
        root = above;
        // Resumes above the canvas just found: with A holding B holding C, a search from C reaches
        // B, then A.
        parent = above->GetGameObject()->Parent();
    }
    return root;
}

bool Canvas::IsRootCanvas() { return RootCanvas() == this; }

void Canvas::Fields(FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("sortingOrder", _sortingOrder);
    visitor.Field("overrideSorting", _overrideSorting);
    visitor.Field("renderMode", _renderMode);
    visitor.Field("worldCamera", _worldCamera);
}

} // namespace engine
