#pragma once

// The event-bus benchmark's handlers and its two reference buses, built as a shared library.
//
// Where a handler sits changes what a call to it costs: on x86-64 an indirect call from a shared
// library into the main program, whose code is mapped far from the libraries, can cost more than a call
// within a library or between two libraries (`BM_Centre_HandlersInProgram` shows it). A game's handlers
// sit in libraries, the shell's own and the downloaded module. So the handlers are here, and so are the
// reference loops, so that the bus (in the shell's library) and the references make the same kind of
// call.

#include "core/Notify.h"

#include <boost/signals2.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace benchhandlers {

/// A handler that counts its calls in `calls`.
std::function<void()> CountingHandler(std::size_t& calls);
/// A payload handler that adds the length of the event name to `calls`.
std::function<void(Notify&)> CountingPayloadHandler(std::size_t& calls);

/// The plain reference: one string-keyed map lookup, then a loop over `std::function`.
class PlainBus {
public:
    void Add(const std::string& name, std::function<void()> handler);
    void Post(const std::string& name);

private:
    std::unordered_map<std::string, std::vector<std::function<void()>>> _handlers;
};

/// Boost.Signals2 behind the same lookup.
class SignalsBus {
public:
    void Add(const std::string& name, std::function<void()> handler);
    void Post(const std::string& name);

private:
    std::unordered_map<std::string, std::unique_ptr<boost::signals2::signal<void()>>> _signals;
};

} // namespace benchhandlers
