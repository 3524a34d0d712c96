/*
 * Maps a launcher progress notification to a position on the progress bar. `ShowLoadNotify` takes
 * the stage key and the progress out of the payload, `BarValue` scales the progress into the band
 * that `ProgressDic` holds for that key, and the flow is handed the message together with the
 * result. A stage key without a band ends the path before the flow is touched.
 */
#include "launcher/LoginViewBase.h"

#include "core/Notify.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "launcher/LoginUpdatePanelMgr.h"

#include <algorithm>
#include <string>
#include <variant>

namespace {

/// The stage progress as the poster wrote it: a single-precision number, though any number is taken.
std::optional<float> NumberOf(const PayloadValue* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::visit(
        [](const auto& held) -> std::optional<float> {
            using Held = std::decay_t<decltype(held)>;
            // bool counts as arithmetic in C++, so it has to be sorted out before the numeric
            // branch; otherwise true would read as progress 1.
            if constexpr (std::is_same_v<Held, bool>) {
                return std::nullopt;
            } else if constexpr (std::is_arithmetic_v<Held>) {
                return static_cast<float>(held);
            } else {
                return std::nullopt;
            }
        },
        *value);
}

} // namespace

const std::map<std::string, LoginViewBase::ProgressBand, std::less<>>& LoginViewBase::ProgressDic() {
    // Built on the first call and shared afterwards. The `LoadHotfix` band starts at 0.25, where
    // the `InitialResMgr` band ends, although its key sorts earlier; the key order says nothing
    // about the position on the bar.
    static const std::map<std::string, ProgressBand, std::less<>> bands{
        {std::string(LoadNotify_Key_GetServerList), {0.00F, 0.05F}},
        {std::string(LoadNotify_Key_Initial), {0.05F, 0.10F}},
        {std::string(LoadNotify_Key_GetVersion), {0.10F, 0.15F}},
        {std::string(LoadNotify_Key_Download), {0.00F, 1.00F}},
        {std::string(LoadNotify_Key_InitialResMgr), {0.15F, 0.25F}},
        {std::string(LoadNotify_Key_LoadHotfix), {0.25F, 0.30F}},
    };
    return bands;
}

std::optional<float> LoginViewBase::BarValue(std::string_view key, float progress) {
    const auto& bands = ProgressDic();
    const auto band = bands.find(key);
    if (band == bands.end()) {
        return std::nullopt;
    }
    const auto [from, to] = band->second;
    // NaN counts as no progress rather than leaving the bar at an undefined place.
    const float clamped = progress >= 0 ? std::min(progress, 1.0F) : 0.0F;
    // Half-way through `LoadNotify_Key_LoadHotfix`, 0.25 + 0.5 × (0.30 − 0.25) gives 0.275.
    return from + clamped * (to - from);
}

bool LoginViewBase::ShowLoadNotify(LoginUpdatePanelMgr& flow, const Notify& notify) {
    const PayloadValue* key = notify.Find(LoadNotify_Key);
    const std::string stage = key != nullptr ? PayloadText(*key) : std::string();
    // Progress that is missing or not a number counts as 0, which puts the bar at the start of the
    // stage's band.
    const std::optional<float> bar = BarValue(stage, NumberOf(notify.Find(LoadNotify_Progress)).value_or(0.0F));
    if (!bar) {
        engine::Log::Warning("[LoginView] " + std::string(LoadNotify) + " with the unknown stage key \"" + stage +
                             "\" is ignored");
        return false;
    }
    const PayloadValue* message = notify.Find(LoadNotify_Msg);
    flow.ShowProgress(message != nullptr ? PayloadText(*message) : std::string(), *bar);
    return true;
}

engine::Ref<LoginViewBase> LoginViewBase::RefOf(LoginViewBase* view) {
    // `LoginViewBase` does not derive from `engine::Object`, so the cast has to go through the
    // complete object at run time; it yields null when that object has no such part.
    return engine::Ref<LoginViewBase>::FromInterface(dynamic_cast<engine::Object*>(view), view);
}
