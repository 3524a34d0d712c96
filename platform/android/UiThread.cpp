#include "platform/android/UiThread.h"

#include "engine/Errors.h"
#include "engine/Log.h"

#include <cassert>
#include <exception>
#include <string>

namespace platform::android {

UiThread::UiThread() : _worker([this] { Run(); }) {}

UiThread::~UiThread() {
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
        _queue.clear();
    }
    _wake.notify_all();
    _worker.join();
}

void UiThread::Post(std::function<void()> work) {
    {
        const std::lock_guard lock(_mutex);
        _queue.push_back(std::move(work));
        ++_posted;
    }
    _wake.notify_one();
}

void UiThread::Flush() {
    assert(!IsCurrent() && "Flush on the UI thread would wait for itself");
    std::unique_lock lock(_mutex);
    const std::uint64_t target = _posted;
    _done.wait(lock, [&] { return _finished >= target || _stopping; });
}

void UiThread::Run() {
    std::unique_lock lock(_mutex);
    while (true) {
        _wake.wait(lock, [&] { return _stopping || !_queue.empty(); });
        if (_stopping) {
            break;
        }
        std::function<void()> work = std::move(_queue.front());
        _queue.pop_front();
        lock.unlock();
        try {
            work();
        } catch (...) {
            // On a device an uncaught exception here ends the process; the simulation keeps the run
            // going so the failure shows up in the log instead of as a vanished thread.
            engine::Log::Error("[Android] a task on the UI thread failed: " +
                               engine::ErrorMessage(std::current_exception()));
        }
        work = nullptr;
        lock.lock();
        ++_finished;
        _done.notify_all();
    }
    _done.notify_all();
}

} // namespace platform::android
