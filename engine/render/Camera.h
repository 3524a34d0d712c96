#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace engine {

enum class CameraRenderType {
    /// Renders on its own, followed by the overlay cameras of its stack.
    Base,
    /// Renders only as part of a base camera's stack, over what that camera drew.
    Overlay,
};

/// A camera of the render model. Every camera is known to `RenderPipeline` from construction to
/// destruction; `RenderPipeline::RenderFrame` walks the active and enabled base cameras.
class Camera : public Component {
public:
    Camera();
    ~Camera() override;

    /// Vertical field of view of a perspective camera, in degrees.
    float FieldOfView() const { return _fieldOfView; }
    void SetFieldOfView(float degrees) { _fieldOfView = degrees; }
    bool IsOrthographic() const { return _orthographic; }
    void SetOrthographic(bool orthographic) { _orthographic = orthographic; }
    /// Half the view's height of an orthographic camera, in world units.
    float OrthographicSize() const { return _orthographicSize; }
    void SetOrthographicSize(float size) { _orthographicSize = size; }
    /// The part of the screen drawn into, in fractions of the screen (0,0 is its lower-left corner).
    Rect ViewportRect() const { return _viewportRect; }
    void SetViewportRect(Rect rect) { _viewportRect = rect; }
    /// Cameras render in increasing depth; equal depths in creation order.
    float Depth() const { return _depth; }
    void SetDepth(float depth) { _depth = depth; }
    /// One bit per layer; -1 (every bit) sees all layers.
    std::int32_t CullingMask() const { return _cullingMask; }
    void SetCullingMask(std::int32_t mask) { _cullingMask = mask; }
    CameraRenderType RenderType() const { return _renderType; }
    /// A base camera that becomes an overlay keeps its stack, unused until it is a base camera again.
    void SetRenderType(CameraRenderType type) { _renderType = type; }

    /// The overlay cameras a base camera renders after itself, in order. Entries read as empty once
    /// their camera is destroyed; they are skipped when rendering.
    const std::vector<Ref<Camera>>& CameraStack() const { return _cameraStack; }
    /// Appends `overlay` to this base camera's stack. Refused (false) when this camera is not a base
    /// camera, or `overlay` is not an overlay camera or is this camera. True when it is in the stack
    /// afterwards; adding it again keeps the one entry where it was.
    bool AddToCameraStack(Camera& overlay);
    /// False when `overlay` was not in the stack.
    bool RemoveFromCameraStack(const Camera& overlay);
    void ClearCameraStack() { _cameraStack.clear(); }

    void Fields(FieldVisitor& visitor) override;

private:
    float _fieldOfView = 60;
    bool _orthographic = false;
    float _orthographicSize = 5;
    Rect _viewportRect{0, 0, 1, 1};
    float _depth = 0;
    std::int32_t _cullingMask = -1;
    CameraRenderType _renderType = CameraRenderType::Base;
    std::vector<Ref<Camera>> _cameraStack;
};

} // namespace engine
