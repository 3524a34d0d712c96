#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

/// Hands work from any thread to the main thread. `Post` is thread-safe; the runtime drains the queue
/// at the start of every frame, on the main thread, in posting order. Work posted while a drain runs
/// waits for the next frame. Work still queued when the runtime shuts down is dropped (destroyed on
/// the main thread, never run).
class MainThreadQueue {
public:
    void Post(std::function<void()> work);
    /// Runs what was posted before the call; returns how many items ran. Main thread only.
    std::size_t Drain();
    /// Drops everything queued. Main thread only.
    void Clear();
    std::size_t Pending() const;

private:
    mutable std::mutex _mutex;
    std::vector<std::function<void()>> _items;
};

} // namespace engine
