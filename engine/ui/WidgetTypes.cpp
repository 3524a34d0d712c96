/*
 * Registers the widget component types with a type registry under fixed names and reports the
 * first failure in list order.
 */
#include "engine/ui/WidgetTypes.h"

#include "engine/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace engine {

Status RegisterWidgetTypes(TypeRegistry& registry) {
    // The braced list is built in full before the loop starts, so every registration is attempted,
    // in the order written, even when an earlier one fails. Returning early skips only the
    // remaining checks; types registered successfully stay registered.
    for (Status status : {
             registry.Register<Button>("engine.Button"),
             registry.Register<Canvas>("engine.Canvas"),
             registry.Register<CanvasScaler>("engine.CanvasScaler"),
             registry.Register<GridLayoutGroup>("engine.GridLayoutGroup"),
             registry.Register<Image>("engine.Image"),
             registry.Register<InputField>("engine.InputField"),
             registry.Register<RawImage>("engine.RawImage"),
             registry.Register<RectTransform>("engine.RectTransform"),
             registry.Register<Slider>("engine.Slider"),
             registry.Register<Text>("engine.Text"),
         }) {
        if (!status) {
            return status;
        }
    }
    return Succeeded();
}

} // namespace engine
