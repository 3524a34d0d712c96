/*
 * Provides two event buses that look up handlers by name, one looping over a vector and one going
 * through Boost.Signals2, and handlers that add to a counter.
 */
#include "bench/handlers/BusHandlers.h"

#include <utility>

namespace benchhandlers {

// The counter is captured by reference and must outlive the handler.
std::function<void()> CountingHandler(std::size_t& calls) {
    return [&calls] { ++calls; };
}

std::function<void(Notify&)> CountingPayloadHandler(std::size_t& calls) {
    return [&calls](Notify& notify) { calls += notify.Key.size(); };
}

void PlainBus::Add(const std::string& name, std::function<void()> handler) {
    _handlers[name].push_back(std::move(handler));
}

void PlainBus::Post(const std::string& name) {
    // Uses find, so posting an unknown name adds no entry.
    const auto found = _handlers.find(name);
    if (found != _handlers.end()) {
        for (const auto& handler : found->second) {
            handler();
        }
    }
}

void SignalsBus::Add(const std::string& name, std::function<void()> handler) {
    auto& signal = _signals[name];
    // The first Add for a name creates its signal.
    if (!signal) {
        signal = std::make_unique<boost::signals2::signal<void()>>();
    }
    signal->connect(std::move(handler));
}

void SignalsBus::Post(const std::string& name) {
    const auto found = _signals.find(name);
    if (found != _signals.end()) {
        (*found->second)();
    }
}

} // namespace benchhandlers
