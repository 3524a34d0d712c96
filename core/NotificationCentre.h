#pragma once

#include "core/INotificationCentre.h"
#include "core/NC_Listener.h"
#include "core/NC_Observer.h"
#include "core/Notify.h"
#include "engine/Component.h"
#include "engine/GameObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// The shell's event bus: a component on the game manager's object, reached as `GameMgr::NC`.
///
/// Ordering: each name's records are sorted by `Priority`, then `CreateIndex`, at the first post after
/// a registration or removal for that name; otherwise a post walks the list as it is (so a priority
/// changed after that post counts from the name's next change). Each post walks the list object it
/// fetched (or sorted) at its start, by index, re-reading its length, so records appended during the
/// post are visited in that post; a nested post of the same name that re-sorts installs a new list
/// object, which the outer walk does not see.
///
/// Removal takes effect at once: a removed record is never called again, not even by an outer post
/// still walking an older list object, and no other record is skipped because of it (records leave a
/// list that is being walked when its outermost walk ends). A once-record is marked before its handler
/// runs, so a nested post of its own name does not call it again.
///
/// A record whose owner is gone, whose bound object was destroyed, or which ran once, is removed by the
/// post that finds it; every 5 seconds of unscaled time (in `LateUpdate`, after the frame's updates) a
/// sweep removes such records from every name, leaving the order as it was.
///
/// Logging: "Null name specificed for notify in Add_Internal." and "Null name sent to Post." are
/// information lines, "注册监听不能传空 : " + name is an error line. A handler error is logged as an
/// error line: message + "\n" + where it happened + " event " + name, where "where" reads
/// "at NotificationCentre::Post, Action of registration N" (or `Action2`), N being the record's
/// `CreateIndex`; errors that are not standard exceptions have the message "unknown error".
///
/// A handler may destroy the centre: the post in progress still finishes its walk. Main thread only.
class NotificationCentre : public engine::Component, public INotificationCentre {
public:
    NotificationCentre();
    ~NotificationCentre() override;

    /// Unscaled time, in seconds, of the next sweep; 0 until the first sweep.
    float CleanUpTime = 0;

    std::shared_ptr<NC_Observer> Add(NC_Listener observer, std::string_view key, std::function<void()> method) override;
    std::shared_ptr<NC_Observer> Add(NC_Listener observer, std::string_view key,
                                     std::function<void(Notify&)> method) override;
    std::shared_ptr<NC_Observer> AddForView(engine::GameObject* observer, std::string_view key,
                                            std::function<void()> method) override;
    std::shared_ptr<NC_Observer> AddForView(engine::GameObject* observer, std::string_view key,
                                            std::function<void(Notify&)> method) override;
    void RemoveAll(NC_Listener observer, std::string_view key) override;
    void Remove(NC_Listener observer, std::string_view key, std::string_view observerKey) override;
    void Post(std::string_view key) override;
    void Post(std::string_view key, Notify& notify) override;
    void Post(std::string_view key, std::shared_ptr<Payload> table) override;
    using INotificationCentre::Post;

    /// Removes, from every name, the records owned by `observer` and those whose owner is gone; a name
    /// that lost records is re-sorted at its next post, as after any removal.
    void RemoveToNaked(NC_Listener observer);

protected:
    void LateUpdate() override;

private:
    // Members declared `inline` below are defined, and used, only in NotificationCentre.cpp: they form
    // the post's hot path, which a shared library would otherwise call through its symbol table.
    class ObserverList;
    /// Shared, non-atomic ownership of a list object: the name's entry holds one, and so does every
    /// walk over it, so a list replaced (or a centre destroyed) during a post outlives that post.
    class ListRef {
    public:
        ListRef() = default;
        inline explicit ListRef(ObserverList* list) noexcept;
        inline ListRef(const ListRef& other) noexcept;
        inline ListRef(ListRef&& other) noexcept;
        inline ListRef& operator=(ListRef other) noexcept;
        inline ~ListRef();
        ObserverList* operator->() const { return _list; }
        ObserverList& operator*() const { return *_list; }
        ObserverList* Get() const { return _list; }

    private:
        ObserverList* _list = nullptr;
    };
    struct EventEntry {
        ListRef list;
        /// True while the list is in posting order.
        bool notNeedReorder = false;
        /// Last registration number handed out for the name; never reset.
        std::int32_t createIndex = 0;
    };
    /// Event names to their entries; names are never removed. Open addressing over a power-of-two
    /// table searched with a view of the name, so a post builds no string and divides nothing.
    class EventTable {
    public:
        struct Named {
            std::string name;
            EventEntry entry;
        };
        inline EventEntry* Find(std::string_view name);
        EventEntry& FindOrAdd(std::string_view name);
        /// Entries in the order their names were first registered. Adding a name moves them.
        std::size_t Size() const { return _entries.size(); }
        Named& At(std::size_t index) { return _entries[index]; }

    private:
        struct Slot {
            std::uint64_t hash = 0;
            /// Index into `_entries` plus one; 0 for a free slot.
            std::uint32_t entry = 0;
        };
        void Grow();

        std::vector<Slot> _slots;
        std::vector<Named> _entries;
    };

    std::shared_ptr<NC_Observer> Add_Internal(const NC_Listener& observer, std::string_view key);
    /// Marks the matching records removed and drops them; true when one matched.
    static bool RemoveWhere(EventEntry& entry, const std::function<bool(const NC_Observer&)>& matches);
    /// Puts the name's list in posting order and returns it.
    static ListRef Sort(EventEntry& entry);
    /// `notify` null: a record is created from `table` when the first payload handler is reached.
    inline void PostInternal(std::string_view key, Notify* notify, const std::shared_ptr<Payload>* table);
    /// Touches nothing but `list`: the centre may be destroyed by a handler.
    inline static void Walk(ObserverList& list, Notify* notify, const std::shared_ptr<Payload>* table);
    void CleanUp();

    EventTable _events;
};
