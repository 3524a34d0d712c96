#include "core/NotificationCentre.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "engine/Log.h"
#include "engine/Runtime.h"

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

void MarkRemoved(NC_Observer& record) {
    record.WaitRemove = true;
}

void LogHandlerError(std::string_view message, std::string_view form, std::int32_t createIndex,
                     std::string_view key) {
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

/// Runs `call`, logging what it throws; true when it returned normally.
template <class Call>
bool Guarded(Call&& call, std::string_view form, const NC_Observer& record, std::string_view key) {
    try {
        call();
        return true;
    } catch (const std::exception& error) {
        LogHandlerError(error.what(), form, record.CreateIndex, key);
    } catch (...) {
        LogHandlerError("unknown error", form, record.CreateIndex, key);
    }
    return false;
}

} // namespace

/// One name's records in posting order (once sorted). Records never leave `records` while a walk is
/// over this object (`walkers` > 0): removals only mark them and `hasMarked` remembers to drop them when
/// the outermost walk ends, so indices stay valid and every record stays alive while its handler runs.
class NotificationCentre::ObserverList {
public:
    explicit ObserverList(std::string eventName) : name(std::move(eventName)) {}

    /// Drops the marked records at once, or when the last walk ends.
    void DropMarked() {
        if (walkers > 0) {
            hasMarked = true;
            return;
        }
        std::erase_if(records, [](const std::shared_ptr<NC_Observer>& record) { return record->WaitRemove; });
        hasMarked = false;
    }

    const std::string name;
    std::vector<std::shared_ptr<NC_Observer>> records;
    int refs = 0;
    int walkers = 0;
    bool hasMarked = false;
};

NotificationCentre::ListRef::ListRef(ObserverList* list) : _list(list) {
    if (_list != nullptr) {
        ++_list->refs;
    }
}

NotificationCentre::ListRef::ListRef(const ListRef& other) : ListRef(other._list) {}

NotificationCentre::ListRef& NotificationCentre::ListRef::operator=(const ListRef& other) {
    ListRef copy(other);
    std::swap(_list, copy._list);
    return *this;
}

NotificationCentre::ListRef::~ListRef() {
    if (_list != nullptr && --_list->refs == 0) {
        delete _list;
    }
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
    auto found = _events.find(key);
    if (found == _events.end()) {
        found = _events.emplace(std::string(key), EventEntry{}).first;
    }
    EventEntry& entry = found->second;
    if (entry.list.Get() == nullptr) {
        entry.list = ListRef(new ObserverList(found->first));
    }
    ++entry.createIndex;

    auto record = std::make_shared<NC_Observer>();
    record->Key = key;
    record->Listener = observer;
    record->Priority = kDefaultPriority;
    record->Enable = true;
    record->CreateIndex = entry.createIndex;
    entry.list->records.push_back(record);
    entry.notNeedReorder = false;
    return record;
}

void NotificationCentre::RemoveAll(NC_Listener observer, std::string_view key) {
    const auto found = _events.find(key);
    if (found == _events.end()) {
        return;
    }
    RemoveWhere(found->second, [&observer](const NC_Observer& record) {
        return record.Listener.IsEmpty() || record.Listener == observer;
    });
    found->second.notNeedReorder = false;
}

void NotificationCentre::Remove(NC_Listener observer, std::string_view key, std::string_view observerKey) {
    if (observerKey.empty()) {
        RemoveAll(observer, key);
        return;
    }
    const auto found = _events.find(key);
    if (found == _events.end()) {
        return;
    }
    RemoveWhere(found->second, [&observer, observerKey](const NC_Observer& record) {
        return record.Listener.IsEmpty() || (record.Listener == observer && record.Key == observerKey);
    });
    found->second.notNeedReorder = false;
}

void NotificationCentre::RemoveToNaked(NC_Listener observer) {
    for (auto& [name, entry] : _events) {
        if (RemoveWhere(entry, [&observer](const NC_Observer& record) {
                return record.Listener.IsEmpty() || record.Listener == observer;
            })) {
            entry.notNeedReorder = false;
        }
    }
}

bool NotificationCentre::RemoveWhere(EventEntry& entry, const std::function<bool(const NC_Observer&)>& matches) {
    ObserverList& list = *entry.list;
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

void NotificationCentre::Sort(EventEntry& entry) {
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
    } else if (entry.list->hasMarked) {
        entry.list->DropMarked();
    }
    auto& records = entry.list->records;
    if (!std::is_sorted(records.begin(), records.end(), ByPostingOrder)) {
        std::sort(records.begin(), records.end(), ByPostingOrder);
    }
    entry.notNeedReorder = true;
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

void NotificationCentre::PostInternal(std::string_view key, Notify* notify, const std::shared_ptr<Payload>* table) {
    if (key.empty()) {
        engine::Log::Info("Null name sent to Post.");
        return;
    }
    const auto found = _events.find(key);
    if (found == _events.end()) {
        return;
    }
    EventEntry& entry = found->second;
    if (!entry.notNeedReorder) {
        Sort(entry);
    }
    // The walk owns its list object: handlers may re-sort the name, or destroy this centre.
    const ListRef list = entry.list;
    Walk(*list, notify, table);
}

void NotificationCentre::Walk(ObserverList& list, Notify* notify, const std::shared_ptr<Payload>* table) {
    std::optional<Notify> created;
    bool marked = false;
    ++list.walkers;
    // Records appended by handlers are visited too, hence the length is read at every step.
    for (std::size_t index = 0; index < list.records.size(); ++index) {
        NC_Observer& record = *list.records[index];
        if (record.WaitRemove) {
            continue;
        }
        if (record.Listener.IsEmpty()) {
            MarkRemoved(record);
            marked = true;
            continue;
        }
        if (record.ControlByScene) {
            const engine::GameObject* bound = record.BoundObject.Get();
            if (bound == nullptr) {
                MarkRemoved(record);
                marked = true;
                continue;
            }
            if (!bound->ActiveInHierarchy() && !record.IgnoreDisable) {
                continue;
            }
        }
        // A once-record is marked before its handler runs, so a nested post of the same name cannot
        // reach it a second time.
        if (record.RunOnce) {
            MarkRemoved(record);
            record.Listener.Clear();
            marked = true;
        }
        if (record.Enable) {
            bool actionReturned = true;
            if (record.Action) {
                actionReturned = Guarded([&record] { record.Action(); }, "Action", record, list.name);
            }
            if (actionReturned && record.Action2) {
                if (notify == nullptr) {
                    created.emplace(list.name);
                    if (table != nullptr) {
                        created->data = *table;
                    }
                    notify = &*created;
                }
                Guarded([&record, notify] { record.Action2(*notify); }, "Action2", record, list.name);
            }
            // The handler may have turned this into a once-record.
            if (record.RunOnce && !record.WaitRemove) {
                MarkRemoved(record);
                record.Listener.Clear();
                marked = true;
            }
        }
    }
    --list.walkers;
    if (marked || list.hasMarked) {
        list.DropMarked();
    }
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
    for (auto& [name, entry] : _events) {
        ObserverList& list = *entry.list;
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
