#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "engine/FileReadWorker.h"
#include "engine/MainThreadQueue.h"

namespace platform::assets {

/// One worker thread for the package's file work (hashing, reading bundles, syncing) whose results
/// come back on the main thread. Created and destroyed on the main thread; destruction drops jobs not
/// yet started, waits for the running one, and no completion runs afterwards.
class BackgroundWork {
public:
    explicit BackgroundWork(engine::MainThreadQueue& queue) : _queue(queue) {}
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;
    ~BackgroundWork() {
        _alive.reset();
        _worker.reset();
    }

    /// Runs `job` on the worker (it must not throw nor touch scene state), then `done` with its result
    /// on the main thread, in a later frame. `done` is destroyed on the main thread only; `job` may be
    /// destroyed on either, so it captures nothing that must die on the main thread.
    template <class T>
    void Run(std::function<T()> job, std::function<void(T)> done) {
        auto completion = std::make_shared<std::function<void(T)>>(std::move(done));
        // The worker holds the completion only through the main-thread side's box: the box itself is
        // moved on to the queue, so no main-thread object is ever released on the worker.
        auto box = std::make_shared<std::shared_ptr<std::function<void(T)>>>(completion);
        completion.reset();
        _worker->Post([job = std::move(job), box, alive = std::weak_ptr<int>(_alive), queue = &_queue]() {
            auto result = std::make_shared<T>(job());
            queue->Post([alive, result, callback = std::move(*box)]() {
                if (alive.lock() && callback && *callback) {
                    (*callback)(std::move(*result));
                }
            });
        });
    }

private:
    engine::MainThreadQueue& _queue;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    std::unique_ptr<engine::FileReadWorker> _worker = std::make_unique<engine::FileReadWorker>();
};

} // namespace platform::assets
