/*
 * Registers the render components with a type registry and returns the first failure in list
 * order, or success.
 */
#include "engine/render/RenderTypes.h"

#include "engine/TypeRegistry.h"
#include "engine/render/Animation.h"
#include "engine/render/BoxCollider2D.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Volume.h"

namespace engine {

Status RegisterRenderTypes(TypeRegistry& registry) {
    // The list is built in full before the loop starts, so a failed registration does not stop the
    // later ones from being attempted.
    for (Status status : {
             registry.Register<Animation>("engine.Animation"),
             registry.Register<BoxCollider2D>("engine.BoxCollider2D"),
             registry.Register<Camera>("engine.Camera"),
             registry.Register<SpriteRenderer>("engine.SpriteRenderer"),
             registry.Register<Volume>("engine.Volume"),
         }) {
        if (!status) {
            return status;
        }
    }
    return Succeeded();
}

} // namespace engine
