#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace engine {

class Camera;

enum class RenderMode {
    /// Drawn over everything, in screen pixels.
    ScreenSpaceOverlay,
    /// Drawn by `WorldCamera` at a fixed distance in front of it.
    ScreenSpaceCamera,
    /// Placed in the scene like any other object.
    WorldSpace,
};

/// The root of a widget tree. Canvases nest; a nested one draws with its root's settings unless it
/// overrides sorting.
class Canvas : public Component {
public:
    /// Higher orders draw on top; among equal orders, later siblings draw on top.
    std::int32_t SortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(std::int32_t order) { _sortingOrder = order; }
    /// Whether a nested canvas sorts by its own order instead of its root's.
    bool OverrideSorting() const { return _overrideSorting; }
    void SetOverrideSorting(bool overrideSorting) { _overrideSorting = overrideSorting; }
    RenderMode GetRenderMode() const { return _renderMode; }
    void SetRenderMode(RenderMode mode) { _renderMode = mode; }
    /// The camera of a `ScreenSpaceCamera` canvas; null when unset or destroyed.
    Camera* WorldCamera() const { return _worldCamera.Get(); }
    void SetWorldCamera(Camera* camera);

    /// The top-most canvas among this object and its parents (inactive ones included); this canvas
    /// when no parent has one.
    Canvas* RootCanvas();
    bool IsRootCanvas();

    void Fields(FieldVisitor& visitor) override;

private:
    std::int32_t _sortingOrder = 0;
    bool _overrideSorting = false;
    RenderMode _renderMode = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> _worldCamera;
};

} // namespace engine
