#pragma once

#include <functional>

#include "engine/ui/CallbackList.h"

namespace engine {

class Camera;

/// The render model's frame: which cameras render, in which order, and the events around each.
/// Class-wide state, created on first use. Main thread only.
///
/// Callbacks may destroy cameras, change stacks and subscribe or unsubscribe; a callback added during
/// a frame is first called for the next camera that begins or ends.
class RenderPipeline {
public:
    using CameraCallback = std::function<void(Camera& camera)>;
    using SubscriptionId = CallbackList<Camera&>::Id;

    /// Called when a camera begins rendering, in subscription order. Returns an id for unsubscribing
    /// (0 for an empty function, which is not added).
    static SubscriptionId SubscribeBeginCameraRendering(CameraCallback callback);
    /// False when nothing was subscribed under `id`.
    static bool UnsubscribeBeginCameraRendering(SubscriptionId id);
    /// Called when a camera has finished rendering, in subscription order.
    static SubscriptionId SubscribeEndCameraRendering(CameraCallback callback);
    static bool UnsubscribeEndCameraRendering(SubscriptionId id);

    /// Renders one frame, inside this call: every active and enabled base camera in increasing depth
    /// (equal depths in creation order) gets begin and end, then each overlay of its stack that is
    /// alive, active, enabled and still an overlay camera gets begin and end, in stack order. A camera
    /// destroyed by a callback gets no further event; a base camera destroyed so has its stack
    /// skipped.
    static void RenderFrame();

    /// Drops every subscription (tests). Cameras stay known; they leave when destroyed.
    static void Reset();

private:
    friend class Camera;
    struct State;
    static State& GetState();
    static void Register(Camera& camera);
    static void Unregister(Camera& camera);
    /// Raises begin and end for `camera`; false when a callback destroyed it.
    static bool RenderCamera(Camera& camera);
};

} // namespace engine
