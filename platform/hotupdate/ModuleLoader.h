#pragma once

#include "engine/Result.h"
#include "platform/hotupdate/LoadedModule.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace platform::hotupdate {

/// Result codes of `ModuleLoader::LoadDifferential`; 0 is success and every failure has its own code.
enum class DifferentialResult : int {
    Ok = 0,
    /// No options block was given for the module (its ".dhao.bytes" were empty).
    MissingOptions = 1,
    /// The manifest's checksum differs from the new module's, or the new checksum is not the MD5 of
    /// the module's bytes.
    ChecksumMismatch = 2,
    /// The checksums agree but the bytes are refused as a module (see `ModuleLoader::LoadModule`).
    BadModule = 3,
};

/// The hot-update runtime: loads downloaded code modules (ELF shared objects built against the shell's
/// headers, see ModuleAbi.h) from bytes into the running process. Class-wide state, main thread only.
///
/// A module is loaded at most once per process and name, and is never unloaded. Before anything of
/// the module runs, its bytes are checked without mapping them: a well-formed ELF64 little-endian
/// shared object for this process's architecture, exporting the ABI tag the shell was built with and
/// the entry. Only then is it mapped from an anonymous memory file (nothing is written to a
/// file-system path), which runs its static initialisers, and its entry registers its component types
/// with the current runtime's type registry. Refusals and failures are logged as errors tagged
/// "[HotUpdate]" and returned; a successful load logs an information line.
class ModuleLoader {
public:
    using LoadResult = engine::Result<std::shared_ptr<const LoadedModule>>;

    /// Loads `bytes` as the module `name` and calls its entry with `engine::Runtime::Current().Types()`.
    /// When a module of that name is loaded already the bytes are ignored and that module is returned,
    /// after its entry has run again with the current registry (registering again changes nothing, and
    /// a runtime created since gets the types too). Needs a current runtime.
    static LoadResult LoadModule(std::string_view name, std::span<const std::uint8_t> bytes);

    /// The differential form used by test scenes: `dllBytes` is the new module, `dhaoBytes` the
    /// runtime's precomputed options for it, `manifestMd5` the checksum of the module the client was
    /// built with and `newMd5` the new module's (32 hexadecimal digits, either case). Loads the module
    /// under `name` (as `LoadModule`) when the checksums agree; find it afterwards with `Find`.
    static DifferentialResult LoadDifferential(std::string_view name, std::span<const std::uint8_t> dllBytes,
                                               std::span<const std::uint8_t> dhaoBytes, std::string_view manifestMd5,
                                               std::string_view newMd5);

    /// The module loaded under `name`; null when none was.
    static std::shared_ptr<const LoadedModule> Find(std::string_view name);

    /// The ABI tag this shell was built with (GS_MODULE_ABI_TAG as the shell's compiler saw it).
    static std::string_view ShellAbiTag();
};

} // namespace platform::hotupdate
