/*
 * Keeps the slot table behind object handles: construction takes a slot, destruction frees it for
 * reuse and changes its generation so that old handles stop matching. The table is unsynchronised
 * static state shared by all objects.
 */
#include "engine/Object.h"

#include <cassert>

namespace engine {

std::vector<ObjectTable::Entry> ObjectTable::s_entries;
std::vector<std::uint32_t> ObjectTable::s_freeSlots;
std::uint64_t ObjectTable::s_leaveCount = 1;

std::size_t ObjectTable::LiveCount() { return s_entries.size() - s_freeSlots.size(); }

ObjectHandle ObjectTable::Enter(Object* object) {
    auto& entries = s_entries;
    auto& freeSlots = s_freeSlots;
    std::uint32_t slot;
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(entries.size());
        entries.emplace_back();
    }
    entries[slot].object = object;
    return ObjectHandle{slot, entries[slot].generation};
}

// Raising the generation here rather than in Enter invalidates handles at once: after {3, 1}
// leaves, the slot's next object gets {3, 2}.
void ObjectTable::Leave(ObjectHandle handle) {
    auto& entries = s_entries;
    assert(handle.slot < entries.size() && entries[handle.slot].generation == handle.generation);
    Entry& entry = entries[handle.slot];
    entry.object = nullptr;
    // Generation 0 means "no object"; skip it when the counter wraps.
    if (++entry.generation == 0) {
        entry.generation = 1;
    }
    s_freeSlots.push_back(handle.slot);
    ++s_leaveCount;
}

namespace {
int NextInstanceId() {
    static int next = 0;
    return ++next;
}
} // namespace

Object::Object(std::string name) : _handle(ObjectTable::Enter(this)), _instanceId(NextInstanceId()), _name(std::move(name)) {}

// Runs after derived destructors, so the handle still resolves during those.
Object::~Object() { ObjectTable::Leave(_handle); }

} // namespace engine
