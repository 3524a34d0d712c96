#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Identity of a live object: a slot in the object table and the generation the slot had when the
/// object took it. A slot's generation grows every time an object leaves it, so a handle to a
/// destroyed object can never resolve to a later occupant of the same slot. Generation 0 is "none".
struct ObjectHandle {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;

    friend bool operator==(const ObjectHandle&, const ObjectHandle&) = default;
};

class Object;

/// The table every engine object is entered in while it lives. Main thread only.
class ObjectTable {
public:
    /// Resolves a handle; null once the object it named has been destroyed.
    static Object* Resolve(ObjectHandle handle) { return IsAlive(handle) ? s_entries[handle.slot].object : nullptr; }

    /// True while the object the handle names lives.
    static bool IsAlive(ObjectHandle handle) {
        const auto& entries = s_entries;
        // A slot's generation changes when its object leaves, so an equal one means the same, live object.
        return handle.generation != 0 && handle.slot < entries.size() &&
               entries[handle.slot].generation == handle.generation;
    }

    /// How many objects have left the table, plus one, so that 0 is never a current count. A
    /// liveness found true stays true while this count is unchanged, which lets a caller that checks the
    /// same handle often remember its answer.
    static std::uint64_t LeaveCount() { return s_leaveCount; }

    /// Number of objects alive right now (tests use it to prove nothing leaked).
    static std::size_t LiveCount();

private:
    friend class Object;
    struct Entry {
        Object* object = nullptr;
        std::uint32_t generation = 1;
    };
    // Defined once, in the engine library, and constant-initialised: no guard on the hot path of
    // every Ref check, and one table for the program and every library that uses the engine.
    static std::vector<Entry> s_entries;
    static std::vector<std::uint32_t> s_freeSlots;
    static std::uint64_t s_leaveCount;
    static ObjectHandle Enter(Object* object);
    static void Leave(ObjectHandle handle);
};

/// Base of everything the engine identifies: scene objects and components.
/// An object is entered in the object table on construction and leaves it on destruction, which is
/// what makes every `Ref` to it read as empty from then on.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    /// Unique for the life of the process; never reused.
    int InstanceId() const { return _instanceId; }
    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    ObjectHandle Handle() const { return _handle; }

protected:
    explicit Object(std::string name = {});

private:
    ObjectHandle _handle;
    int _instanceId;
    std::string _name;
};

} // namespace engine
