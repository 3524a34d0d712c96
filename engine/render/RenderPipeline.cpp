/*
 * Decides which cameras render in a frame and raises begin and end events around each. One
 * process-wide state holds the known cameras and both callback lists. A frame filters the cameras
 * down to usable base cameras, sorts them by depth, then runs each one followed by the overlays of
 * its stack. Callbacks can destroy or change cameras between steps, so cameras are held as `Ref`
 * and checked again right before use.
 */
#include "engine/render/RenderPipeline.h"

#include <algorithm>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/render/Camera.h"

namespace engine {

struct RenderPipeline::State {
    CallbackList<Camera&> beginCameraRendering{"RenderPipeline.BeginCameraRendering"};
    CallbackList<Camera&> endCameraRendering{"RenderPipeline.EndCameraRendering"};
    /// In creation order.
    std::vector<Ref<Camera>> cameras;
};

RenderPipeline::State& RenderPipeline::GetState() {
    static State state;
    return state;
}

RenderPipeline::SubscriptionId RenderPipeline::SubscribeBeginCameraRendering(CameraCallback callback) {
    return GetState().beginCameraRendering.Add(std::move(callback));
}

bool RenderPipeline::UnsubscribeBeginCameraRendering(SubscriptionId id) {
    return GetState().beginCameraRendering.Remove(id);
}

RenderPipeline::SubscriptionId RenderPipeline::SubscribeEndCameraRendering(CameraCallback callback) {
    return GetState().endCameraRendering.Add(std::move(callback));
}

bool RenderPipeline::UnsubscribeEndCameraRendering(SubscriptionId id) {
    return GetState().endCameraRendering.Remove(id);
}

void RenderPipeline::Reset() {
    State& state = GetState();
    state.beginCameraRendering.Clear();
    state.endCameraRendering.Clear();
}

void RenderPipeline::Register(Camera& camera) { GetState().cameras.emplace_back(&camera); }

void RenderPipeline::Unregister(Camera& camera) {
    const ObjectHandle handle = camera.Handle();
    // The remaining entries keep their creation order, which `RenderFrame` relies on for equal
    // depths.
    std::erase_if(GetState().cameras, [handle](const Ref<Camera>& known) { return known.Handle() == handle; });
}

namespace {

bool Renders(const Camera& camera, CameraRenderType type) {
    return camera.GetGameObject() != nullptr && camera.IsActiveAndEnabled() && camera.RenderType() == type;
}

} // namespace

bool RenderPipeline::RenderCamera(Camera& camera) {
    State& state = GetState();
    // The `Ref` can still be asked after a callback has destroyed the camera, when the reference
    // `camera` would dangle.
    const Ref<Camera> self(&camera);
    const auto alive = [&self] { return self.IsAlive(); };
    state.beginCameraRendering.Invoke(alive, camera);
    if (!self.IsAlive()) {
        return false;
    }
    state.endCameraRendering.Invoke(alive, camera);
    // An end callback may have destroyed the camera too; the caller must not read its stack then.
    return self.IsAlive();
}

void RenderPipeline::RenderFrame() {
    std::vector<Ref<Camera>> bases;
    // Collected into a separate list because callbacks may create or destroy cameras, changing the
    // known ones; a camera created during the frame waits for the next.
    for (const Ref<Camera>& camera : GetState().cameras) {
        if (camera.IsAlive() && Renders(*camera, CameraRenderType::Base)) {
            bases.push_back(camera);
        }
    }
    // Stability keeps creation order among equals: cameras A, B, C with depths 1, 0, 1 render as
    // B, A, C.
    std::stable_sort(bases.begin(), bases.end(),
                     [](const Ref<Camera>& left, const Ref<Camera>& right) { return left->Depth() < right->Depth(); });
    for (const Ref<Camera>& base : bases) {
        // An earlier camera's callback may have destroyed, disabled or retyped this one.
        if (!base.IsAlive() || !Renders(*base, CameraRenderType::Base) || !RenderCamera(*base)) {
            continue;
        }
        // Read after the base camera's events, which may have changed the stack.
        const std::vector<Ref<Camera>> stack = base->CameraStack();
        // Walking the copy lets an overlay's callback edit the stack or destroy the base camera
        // without invalidating this loop.
        for (const Ref<Camera>& overlay : stack) {
            if (overlay.IsAlive() && Renders(*overlay, CameraRenderType::Overlay)) {
                RenderCamera(*overlay);
            }
        }
    }
}

} // namespace engine
