#pragma once

#include "engine/Result.h"

#include <cstdint>
#include <span>
#include <string>

namespace platform::hotupdate {

/// Maps a shared object given as bytes into the process without writing it to a file-system path: the
/// bytes go to an anonymous memory file (memfd, close-on-exec), the dynamic loader opens that through
/// /proc/self/fd with RTLD_NOW | RTLD_LOCAL, and the descriptor is closed again; the mapping keeps the
/// memory alive. Opening runs the object's static initialisers, so callers check the bytes first
/// (`ElfImage`). Any thread; the dynamic loader serialises opens itself.
class MemoryLibrary {
public:
    /// The loader's handle, owned by the caller (dlclose). `label` names the memory file in
    /// /proc/self/maps ("memfd:" + label). Fails with the system's or the dynamic loader's message.
    static engine::Result<void*> Open(std::span<const std::uint8_t> bytes, const std::string& label);
};

} // namespace platform::hotupdate
