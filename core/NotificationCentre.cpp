#include "core/NotificationCentre.h"

#include "engine/Log.h"
#include "engine/Runtime.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr std::int32_t kDefaultPriority = 100;
constexpr std::int32_t kViewPriority = 80;
constexpr float kCleanUpIntervalSeconds = 5;

bool ByPostingOrder(const std::shared_ptr<NC_Observer>& left, const std::shared_ptr<NC_Observer>& right) {
    if (left->Priority != right->Priority) {
        return left->Priority < right->Priority;
    }
    return left->CreateIndex < right->CreateIndex;
}

inline std::uint64_t Load64(const char* from) {
    std::uint64_t word = 0;
    std::memcpy(&word, from, sizeof(word));
    return word;
}

/// A hash over 8-byte words: each step folds the two halves of a 128-bit product, which spreads every
/// input bit over the whole result (the low bits pick the slot). Names are short, and a post hashes one.
inline std::uint64_t NameHash(std::string_view name) {
    __extension__ using Wide = unsigned __int128;
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    const auto step = [](std::uint64_t hash, std::uint64_t word) {
        const Wide product = static_cast<Wide>(hash ^ word) * kMultiplier;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64U);
    };
    const char* at = name.data();
    std::size_t left = name.size();
    std::uint64_t hash = 0xA0761D6478BD642FULL ^ name.size();
    for (; left > sizeof(std::uint64_t); at += sizeof(std::uint64_t), left -= sizeof(std::uint64_t)) {
        hash = step(hash, Load64(at));
    }
    std::uint64_t tail = 0;
    if (name.size() >= sizeof(std::uint64_t)) {
        // The last word, overlapping the one before when the size is not a multiple of eight.
        tail = Load64(name.data() + name.size() - sizeof(std::uint64_t));
    } else {
        for (std::size_t i = 0; i < left; ++i) {
            tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8U * i);
        }
    }
    return step(step(hash, tail), kMultiplier);
}

void MarkRemoved(NC_Observer& record) {
    record.WaitRemove = true;
}

/// The log line of a handler error: message, where it happened, and the event name.
[[gnu::cold]] void LogHandlerError(std::exception_ptr error, std::string_view form, std::int32_t createIndex,
                                   std::string_view key) {
    std::string message;
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& thrown) {
        message = thrown.what();
    } catch (...) {
        message = "unknown error";
    }
    std::string line;
    line.reserve(message.size() + key.size() + 64);
    line.append(message);
    line.append("\nat NotificationCentre::Post, ");
    line.append(form);
    line.append(" of registration ");
    line.append(std::to_string(createIndex));
    line.append(" event ");
    line.append(key);
    engine::Log::Error(line);
}

/// Equal texts, compared a word at a time: event names are short, and a post compares one.
inline bool SameText(std::string_view left, std::string_view right) {
    const std::size_t size = left.size();
    if (size != right.size()) {
        return false;
    }
    const char* a = left.data();
    const char* b = right.data();
    if (size >= sizeof(std::uint64_t)) {
        for (std::size_t at = 0; at + sizeof(std::uint64_t) < size; at += sizeof(std::uint64_t)) {
            if (Load64(a + at) != Load64(b + at)) {
                return false;
            }
        }
        // The last word, overlapping the one before when the size is not a multiple of eight.
        const std::size_t last = size - sizeof(std::uint64_t);
        return Load64(a + last) == Load64(b + last);
    }
    for (std::size_t at = 0; at < size; ++at) {
        if (a[at] != b[at]) {
            return false;
        }
    }
    return true;
}

/// What one post hands to its handlers: the record of the post, created on the first payload handler
/// when the poster gave none.
struct PostState {
    Notify* notify;
    std::optional<Notify> created;
    const std::string& name;
    const std::shared_ptr<Payload>* table;
};

/// Calls `Action2` with the post's record.
inline void CallAction2(NC_Observer& record, PostState& state) {
    if (state.notify == nullptr) {
        state.created.emplace(state.name);
        if (state.table != nullptr) {
            state.created->data = *state.table;
        }
        state.notify = &*state.created;
    }
    try {
        record.Action2(*state.notify);
    } catch (...) {
        LogHandlerError(std::current_exception(), "Action2", record.CreateIndex, state.name);
    }
}

/// Calls `Action` when set; false when it threw (the error is logged), which leaves `Action2` uncalled.
[[gnu::always_inline]] inline bool CallAction(NC_Observer& record, const PostState& state) {
    if (record.Action) {
        try {
            record.Action();
        } catch (...) {
            LogHandlerError(std::current_exception(), "Action", record.CreateIndex, state.name);
            return false;
        }
    }
    return true;
}

/// Marks a record that ran once; its owner is let go at once.
void MarkRanOnce(NC_Observer& record) {
    MarkRemoved(record);
    record.Listener.Clear();
}

/// After `Action`: `Action2` unless `Action` threw, then the mark of a record that its handler made a
/// once-record; true when it marked the record. Out of line: most records have neither.
[[gnu::noinline]] bool FinishCall(NC_Observer& record, PostState& state, bool actionCompleted) {
    if (actionCompleted && record.Action2) {
        CallAction2(record, state);
    }
    if (!record.RunOnce || record.WaitRemove) {
        return false;
    }
    MarkRanOnce(record);
    return true;
}

/// A record that is marked, bound, once, disabled or whose owner is gone; true when it marked the
/// record for removal. Kept out of the walk, so that its common case stays short.
[[gnu::noinline]] bool VisitUncommon(NC_Observer& record, PostState& state) {
    if (record.WaitRemove) {
        return false;
    }
    if (record.Listener.IsEmpty()) {
        MarkRemoved(record);
        return true;
    }
    if (record.ControlByScene) {
        const engine::GameObject* bound = record.BoundObject.Get();
        if (bound == nullptr) {
            MarkRemoved(record);
            return true;
        }
        if (!bound->ActiveInHierarchy() && !record.IgnoreDisable) {
            return false;
        }
    }
    // A once-record is marked before its handler runs, so that a nested post of the same name
    // cannot reach it a second time.
    bool marked = false;
    if (record.RunOnce) {
        MarkRanOnce(record);
        marked = true;
    }
    if (record.Enable) {
        const bool actionCompleted = CallAction(record, state);
        marked |= FinishCall(record, state, actionCompleted);
    }
    return marked;
}

} // namespace

/// One name's records in posting order (once sorted). Records never leave `records` while a walk is
/// over this object (`walkers` > 0): removals only mark them and `hasMarked` remembers to drop them when
/// the outermost walk ends, so indices stay valid and every record stays alive while its handler runs.
class NotificationCentre::ObserverList {
public:
    explicit ObserverList(std::string eventName) : name(std::move(eventName)) {}

    /// Adds a record at the end. While a walk is over this list, storage that is full is not grown in
    /// place but replaced, the old one kept as it was until the last walk ends: a walk goes on through
    /// the storage it started with and looks at the list again only at its end (see `Walk`).
    void Append(std::shared_ptr<NC_Observer> record) {
        if (walkers > 0 && records.size() == records.capacity()) {
            std::vector<std::shared_ptr<NC_Observer>> grown;
            grown.reserve(std::max<std::size_t>(1, records.capacity() * 2));
            grown.assign(records.begin(), records.end());
            retired.push_back(std::move(records));
            records = std::move(grown);
        }
        records.push_back(std::move(record));
    }

    /// Ends a walk (`marked`: it marked records): drops the marked records, and after the last walk
    /// lets go of replaced storage. That storage holds copies of listed records, except those dropped
    /// since, whose handlers' destructors may come back to this list.
    void EndWalk(bool marked) {
        --walkers;
        if (marked || hasMarked) {
            DropMarked();
        }
        if (walkers == 0 && !retired.empty()) {
            const auto released = std::move(retired);
            retired.clear();
        }
    }

    /// Drops the marked records at once, or when the last walk ends.
    void DropMarked() {
        if (walkers > 0) {
            hasMarked = true;
            return;
        }
        // The dropped records are released only once the list is whole again: their handlers'
        // destructors are foreign code and may come back to this list.
        std::vector<std::shared_ptr<NC_Observer>> dropped;
        std::size_t kept = 0;
        for (auto& record : records) {
            if (record->WaitRemove) {
                dropped.push_back(std::move(record));
            } else {
                records[kept++] = std::move(record);
            }
        }
        records.resize(kept);
        hasMarked = false;
    }

    const std::string name;
    std::vector<std::shared_ptr<NC_Observer>> records;
    int refs = 0;
    int walkers = 0;
    /// Storage that `Append` replaced during a walk (see there).
    std::vector<std::vector<std::shared_ptr<NC_Observer>>> retired;
    bool hasMarked = false;
};

inline NotificationCentre::ListRef::ListRef(ObserverList* list) noexcept : _list(list) {
    if (_list != nullptr) {
        ++_list->refs;
    }
}

inline NotificationCentre::ListRef::ListRef(const ListRef& other) noexcept : ListRef(other._list) {}

inline NotificationCentre::ListRef::ListRef(ListRef&& other) noexcept : _list(std::exchange(other._list, nullptr)) {}

inline NotificationCentre::ListRef& NotificationCentre::ListRef::operator=(ListRef other) noexcept {
    std::swap(_list, other._list);
    return *this;
}

inline NotificationCentre::ListRef::~ListRef() {
    if (_list != nullptr && --_list->refs == 0) {
        delete _list;
    }
}

inline NotificationCentre::EventEntry* NotificationCentre::EventTable::Find(std::string_view name) {
    if (_slots.empty()) {
        return nullptr;
    }
    const std::uint64_t hash = NameHash(name);
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t index = hash & mask;; index = (index + 1) & mask) {
        const Slot& slot = _slots[index];
        if (slot.entry == 0) {
            return nullptr;
        }
        if (slot.hash == hash) {
            Named& named = _entries[slot.entry - 1];
            if (SameText(named.name, name)) {
                return &named.entry;
            }
        }
    }
}

NotificationCentre::EventEntry& NotificationCentre::EventTable::FindOrAdd(std::string_view name) {
    if (EventEntry* found = Find(name)) {
        return *found;
    }
    // At most half full, so probes stay short and always end at a free slot.
    if ((_entries.size() + 1) * 2 > _slots.size()) {
        Grow();
    }
    _entries.push_back(Named{std::string(name), EventEntry{}});
    const std::uint64_t hash = NameHash(name);
    const std::size_t mask = _slots.size() - 1;
    std::size_t index = hash & mask;
    while (_slots[index].entry != 0) {
        index = (index + 1) & mask;
    }
    _slots[index] = Slot{hash, static_cast<std::uint32_t>(_entries.size())};
    return _entries.back().entry;
}

void NotificationCentre::EventTable::Grow() {
    constexpr std::size_t kInitialSlots = 16;
    std::vector<Slot> grown(_slots.empty() ? kInitialSlots : _slots.size() * 2);
    const std::size_t mask = grown.size() - 1;
    for (const Slot& slot : _slots) {
        if (slot.entry == 0) {
            continue;
        }
        std::size_t index = slot.hash & mask;
        while (grown[index].entry != 0) {
            index = (index + 1) & mask;
        }
        grown[index] = slot;
    }
    _slots = std::move(grown);
}

NotificationCentre::NotificationCentre() = default;

NotificationCentre::~NotificationCentre() = default;

std::shared_ptr<NC_Observer> NotificationCentre::Add(NC_Listener observer, std::string_view key,
                                                     std::function<void()> method) {
    auto record = Add_Internal(observer, key);
    if (record) {
        record->Action = std::move(method);
    }
    return record;
}

std::shared_ptr<NC_Observer> NotificationCentre::Add(NC_Listener observer, std::string_view key,
                                                     std::function<void(Notify&)> method) {
    auto record = Add_Internal(observer, key);
    if (record) {
        record->Action2 = std::move(method);
    }
    return record;
}

std::shared_ptr<NC_Observer> NotificationCentre::AddForView(engine::GameObject* observer, std::string_view key,
                                                            std::function<void()> method) {
    auto record = Add(NC_Listener(observer), key, std::move(method));
    if (record) {
        record->Priority = kViewPriority;
        record->BindSceneObject(observer);
    }
    return record;
}

std::shared_ptr<NC_Observer> NotificationCentre::AddForView(engine::GameObject* observer, std::string_view key,
                                                            std::function<void(Notify&)> method) {
    auto record = Add(NC_Listener(observer), key, std::move(method));
    if (record) {
        record->Priority = kViewPriority;
        record->BindSceneObject(observer);
    }
    return record;
}

std::shared_ptr<NC_Observer> NotificationCentre::Add_Internal(const NC_Listener& observer, std::string_view key) {
    if (key.empty()) {
        engine::Log::Info("Null name specificed for notify in Add_Internal.");
        return nullptr;
    }
    if (observer.IsEmpty()) {
        engine::Log::Error("注册监听不能传空 : " + std::string(key));
        return nullptr;
    }
    EventEntry& entry = _events.FindOrAdd(key);
    if (entry.list.Get() == nullptr) {
        entry.list = ListRef(new ObserverList(std::string(key)));
    }
    ++entry.createIndex;

    auto record = std::make_shared<NC_Observer>();
    record->Key = key;
    record->Listener = observer;
    record->Priority = kDefaultPriority;
    record->Enable = true;
    record->CreateIndex = entry.createIndex;
    entry.list->Append(record);
    entry.notNeedReorder = false;
    return record;
}

void NotificationCentre::RemoveAll(NC_Listener observer, std::string_view key) {
    EventEntry* entry = _events.Find(key);
    if (entry == nullptr) {
        return;
    }
    // Before the removal: dropped handlers may register names, which moves the entries.
    entry->notNeedReorder = false;
    RemoveWhere(*entry, [&observer](const NC_Observer& record) {
        return record.Listener.IsEmpty() || record.Listener == observer;
    });
}

void NotificationCentre::Remove(NC_Listener observer, std::string_view key, std::string_view observerKey) {
    if (observerKey.empty()) {
        RemoveAll(observer, key);
        return;
    }
    EventEntry* entry = _events.Find(key);
    if (entry == nullptr) {
        return;
    }
    entry->notNeedReorder = false;
    RemoveWhere(*entry, [&observer, observerKey](const NC_Observer& record) {
        return record.Listener.IsEmpty() || (record.Listener == observer && record.Key == observerKey);
    });
}

void NotificationCentre::RemoveToNaked(NC_Listener observer) {
    // By index: dropping records runs their handlers' destructors, which may register new names.
    for (std::size_t index = 0; index < _events.Size(); ++index) {
        EventEntry& entry = _events.At(index).entry;
        if (RemoveWhere(entry, [&observer](const NC_Observer& record) {
                return record.Listener.IsEmpty() || record.Listener == observer;
            })) {
            _events.At(index).entry.notNeedReorder = false;
        }
    }
}

bool NotificationCentre::RemoveWhere(EventEntry& entry, const std::function<bool(const NC_Observer&)>& matches) {
    // Dropped records destroy their handlers, whose captures could reach back into this centre.
    const ListRef hold = entry.list;
    ObserverList& list = *hold;
    bool removed = false;
    for (const auto& record : list.records) {
        if (!record->WaitRemove && matches(*record)) {
            MarkRemoved(*record);
            removed = true;
        }
    }
    if (removed) {
        list.DropMarked();
    }
    return removed;
}

NotificationCentre::ListRef NotificationCentre::Sort(EventEntry& entry) {
    entry.notNeedReorder = true;
    if (entry.list->walkers > 0) {
        // A post of this name is walking the current list: it keeps its object, later posts get a new one.
        auto* fresh = new ObserverList(entry.list->name);
        fresh->records.reserve(entry.list->records.size());
        for (const auto& record : entry.list->records) {
            if (!record->WaitRemove) {
                fresh->records.push_back(record);
            }
        }
        entry.list = ListRef(fresh);
    }
    // `entry` is not touched past this point: dropping records runs foreign destructors.
    ListRef list = entry.list;
    auto& records = list->records;
    if (!std::is_sorted(records.begin(), records.end(), ByPostingOrder)) {
        std::sort(records.begin(), records.end(), ByPostingOrder);
    }
    if (list->hasMarked) {
        list->DropMarked();
    }
    return list;
}

void NotificationCentre::Post(std::string_view key) {
    PostInternal(key, nullptr, nullptr);
}

void NotificationCentre::Post(std::string_view key, Notify& notify) {
    notify.Key = key;
    PostInternal(notify.Key, &notify, nullptr);
}

void NotificationCentre::Post(std::string_view key, std::shared_ptr<Payload> table) {
    PostInternal(key, nullptr, &table);
}

inline void NotificationCentre::PostInternal(std::string_view key, Notify* notify,
                                             const std::shared_ptr<Payload>* table) {
    if (key.empty()) {
        engine::Log::Info("Null name sent to Post.");
        return;
    }
    EventEntry* entry = _events.Find(key);
    if (entry == nullptr) {
        return;
    }
    // The walk owns its list object: handlers may re-sort the name, or destroy this centre.
    const ListRef list = entry->notNeedReorder ? entry->list : Sort(*entry);
    Walk(*list, notify, table);
}

inline void NotificationCentre::Walk(ObserverList& list, Notify* notify, const std::shared_ptr<Payload>* table) {
    PostState state{notify, {}, list.name, table};
    bool marked = false;
    ++list.walkers;
    const std::shared_ptr<NC_Observer>* start = list.records.data();
    const std::shared_ptr<NC_Observer>* at = start;
    const std::shared_ptr<NC_Observer>* end = start + list.records.size();
    for (;; ++at) {
        if (at == end) {
            // Records appended by handlers are visited too. The walk reads the list again only here,
            // where its place is the same index in the list's storage of now: loads of the list
            // after every call cost more than the calls. What handlers change while it walks leaves
            // the storage it walks readable (records are only marked, and see `Append`).
            const std::ptrdiff_t index = at - start;
            start = list.records.data();
            at = start + index;
            end = start + list.records.size();
            if (at == end) {
                break;
            }
        }
        NC_Observer& record = **at;
        // The common record: enabled, unbound, not once, not marked. One test before the call and one
        // after, so that posting to many handlers costs little more than calling them.
        if (record.PostingState() != NC_ObserverFlags::CommonPostingState() || record.Listener.IsEmpty()) [[unlikely]] {
            marked |= VisitUncommon(record, state);
            continue;
        }
        if (!record.Action) [[unlikely]] {
            // A payload handler alone.
            marked |= FinishCall(record, state, true);
            continue;
        }
        const bool actionCompleted = CallAction(record, state);
        // What is rare after the call: an error, a payload handler as well, or a handler that made its
        // record a once-record.
        if (!actionCompleted || record.RunOnce || record.Action2) [[unlikely]] {
            marked |= FinishCall(record, state, actionCompleted);
        }
    }
    list.EndWalk(marked);
}

void NotificationCentre::LateUpdate() {
    const double now = engine::Runtime::Current().GetTime().UnscaledTime();
    if (CleanUpTime > now) {
        return;
    }
    CleanUpTime = static_cast<float>(now + kCleanUpIntervalSeconds);
    CleanUp();
}

void NotificationCentre::CleanUp() {
    for (std::size_t index = 0; index < _events.Size(); ++index) {
        const ListRef hold = _events.At(index).entry.list;
        ObserverList& list = *hold;
        bool marked = false;
        for (const auto& record : list.records) {
            if (record->WaitRemove) {
                marked = true;
            } else if (record->ControlByScene ? !record->BoundObject.IsAlive() : record->Listener.IsEmpty()) {
                MarkRemoved(*record);
                marked = true;
            }
        }
        if (marked) {
            list.DropMarked();
        }
    }
}
