/*
 * Moves closures between threads through one vector under a mutex, which is held only while the
 * vector is touched, not while work runs.
 */
#include "engine/MainThreadQueue.h"

#include "engine/Errors.h"

namespace engine {

void MainThreadQueue::Post(std::function<void()> work) {
    std::lock_guard lock(_mutex);
    _items.push_back(std::move(work));
}

std::size_t MainThreadQueue::Drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(_mutex);
        batch.swap(_items);
    }
    for (auto& work : batch) {
        try {
            work();
        } catch (...) {
            ReportUnobservedError(std::current_exception(), "main-thread queue");
        }
    }
    return batch.size();
}

void MainThreadQueue::Clear() {
    // Declared before the lock, so it is destroyed after the unlock and closure destructors run
    // without holding the mutex.
    std::vector<std::function<void()>> dropped;
    std::lock_guard lock(_mutex);
    dropped.swap(_items);
}

std::size_t MainThreadQueue::Pending() const {
    std::lock_guard lock(_mutex);
    return _items.size();
}

} // namespace engine
