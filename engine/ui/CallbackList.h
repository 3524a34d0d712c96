#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Errors.h"

namespace engine {

/// An ordered list of callbacks, each kept under an id unique for the life of the list. Widgets and the
/// render pipeline hold their listeners in one. Main thread only.
///
/// Invoking walks a snapshot taken when the call begins: a callback added meanwhile is first called by
/// the next invocation, one removed meanwhile is not called any more. A callback that throws is handed
/// to the unobserved-error handler (under the list's context name) and the others still run.
template <class... Args>
class CallbackList {
public:
    using Callback = std::function<void(Args...)>;
    /// 0 never names a callback.
    using Id = std::uint64_t;

    /// `context` names the list in error reports ("Button.onClick"); it must outlive the list.
    explicit CallbackList(const char* context) : _context(context) {}

    /// Appends a callback; an empty function is not added and yields 0.
    Id Add(Callback callback) {
        if (!callback) {
            return 0;
        }
        const Id id = ++_lastId;
        _entries.push_back(Entry{id, std::make_shared<const Callback>(std::move(callback))});
        return id;
    }
    /// False when no callback has this id (already removed, or never added).
    bool Remove(Id id) {
        return std::erase_if(_entries, [id](const Entry& entry) { return entry.id == id; }) > 0;
    }
    void Clear() { _entries.clear(); }
    bool Contains(Id id) const {
        return std::any_of(_entries.begin(), _entries.end(), [id](const Entry& entry) { return entry.id == id; });
    }
    std::size_t Size() const { return _entries.size(); }

    /// Calls the callbacks in the order they were added. `ownerAlive` is asked before each one; once it
    /// says false (the owner of this list was destroyed by an earlier callback, taking the list with it)
    /// the call returns without touching the list again.
    template <class OwnerAlive>
    void Invoke(const OwnerAlive& ownerAlive, Args... args) {
        const std::vector<Entry> snapshot = _entries;
        const char* context = _context;
        for (const Entry& entry : snapshot) {
            if (!ownerAlive()) {
                return;
            }
            if (!Contains(entry.id)) {
                continue;
            }
            try {
                (*entry.callback)(args...);
            } catch (...) {
                ReportUnobservedError(std::current_exception(), context);
            }
        }
    }

private:
    struct Entry {
        Id id;
        // Shared so that a callback which removes itself is not destroyed while it runs.
        std::shared_ptr<const Callback> callback;
    };

    const char* _context;
    std::vector<Entry> _entries;
    Id _lastId = 0;
};

} // namespace engine
