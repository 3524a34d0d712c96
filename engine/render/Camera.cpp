/*
 * Enrols each camera with the render pipeline from construction to destruction, and keeps a base
 * camera's stack of overlay cameras. The stack holds references that can outlive their cameras, so
 * dead entries are cleared out whenever an overlay is accepted.
 */
#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/Fields.h"
#include "engine/render/RenderPipeline.h"

namespace engine {

Camera::Camera() { RenderPipeline::Register(*this); }

Camera::~Camera() { RenderPipeline::Unregister(*this); }

bool Camera::AddToCameraStack(Camera& overlay) {
    if (_renderType != CameraRenderType::Base || overlay._renderType != CameraRenderType::Overlay ||
        &overlay == this) {
        return false;
    }
    const Ref<Camera> entry(&overlay);
    std::erase_if(_cameraStack, [](const Ref<Camera>& camera) { return !camera.IsAlive(); });
    if (std::find(_cameraStack.begin(), _cameraStack.end(), entry) == _cameraStack.end()) {
        _cameraStack.push_back(entry);
    }
    // Also true when the overlay was already in the stack, in which case it keeps its place.
    return true;
}

bool Camera::RemoveFromCameraStack(const Camera& overlay) {
    // Entries are matched by handle, so none of them has to be resolved to a live camera.
    const ObjectHandle handle = overlay.Handle();
    return std::erase_if(_cameraStack, [handle](const Ref<Camera>& camera) { return camera.Handle() == handle; }) > 0;
}

void Camera::Fields(FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("fieldOfView", _fieldOfView);
    visitor.Field("orthographic", _orthographic);
    visitor.Field("orthographicSize", _orthographicSize);
    visitor.Field("viewportRect", _viewportRect);
    visitor.Field("depth", _depth);
    visitor.Field("cullingMask", _cullingMask);
    visitor.Field("renderType", _renderType);
    visitor.Field("cameraStack", _cameraStack);
}

} // namespace engine
