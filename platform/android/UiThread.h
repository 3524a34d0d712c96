#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform::android {

/// The simulated Android user-interface thread: one worker thread that runs posted work one item at
/// a time, in posting order. It is the one place where the shell hands work to another thread (the
/// toast); work that runs here must not touch scene state and hands results back through the engine's
/// main-thread queue. A task that throws is logged as an error and the thread goes on.
class UiThread {
public:
    /// Starts the worker.
    UiThread();
    /// Stops the worker after the item it is running; items not started by then are dropped, as when
    /// the application process dies.
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    /// Queues `work`. Any thread.
    void Post(std::function<void()> work);
    /// Blocks until everything posted before the call has run. Any thread but the UI thread itself.
    void Flush();
    /// Whether the calling thread is this UI thread.
    bool IsCurrent() const { return std::this_thread::get_id() == _worker.get_id(); }

private:
    void Run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _done;
    std::deque<std::function<void()>> _queue;
    std::uint64_t _posted = 0;
    std::uint64_t _finished = 0;
    bool _stopping = false;
    std::thread _worker;
};

} // namespace platform::android
