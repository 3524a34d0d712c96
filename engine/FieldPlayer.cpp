/*
 * Writes recorded references into a component's fields, sending each target through the remap
 * first.
 */
#include "engine/FieldPlayer.h"

namespace engine {

void FieldPlayer::ReferenceField(std::string_view name, Object* /*current*/,
                                 const std::function<bool(Object*)>& assign) {
    if (const auto* recorded = Next<RecordedReference>(name)) {
        // A recorded null is assigned without calling the remap, so an empty field empties its
        // counterpart too.
        assign(recorded->target != nullptr ? _remap(recorded->target) : nullptr);
    }
}

void FieldPlayer::ReferenceListField(std::string_view name, std::vector<Object*> /*current*/,
                                     const std::function<void(const std::vector<Object*>&)>& assign) {
    if (const auto* recorded = Next<RecordedReferenceList>(name)) {
        std::vector<Object*> targets;
        targets.reserve(recorded->targets.size());
        for (Object* target : recorded->targets) {
            // Null entries are kept, so each target stays at its recorded index.
            targets.push_back(target != nullptr ? _remap(target) : nullptr);
        }
        assign(targets);
    }
}

} // namespace engine
