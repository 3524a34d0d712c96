#pragma once

#include "engine/Result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::hotupdate {

/// The processor architectures a code module may be built for.
enum class ElfMachine { X86_64, AArch64 };

/// "x86-64" or "aarch64", as messages name them.
std::string_view MachineName(ElfMachine machine);
/// The architecture this process runs on.
ElfMachine HostMachine();

/// One entry of the dynamic symbol table.
struct ElfSymbol {
    std::string name;
    bool isFunction = false;
    bool isData = false;
    /// Index of the section that holds the symbol.
    std::uint16_t section = 0;
    /// Address relative to the object's load base.
    std::uint64_t value = 0;
    /// In bytes.
    std::uint64_t size = 0;
};

/// A read-only view of an ELF64 little-endian shared object (x86-64 or AArch64) held in memory, checked
/// without mapping or running anything of it. `Parse` checks the file header, the section header table
/// and every section's extent against the size of the bytes; the lookups check each further offset.
/// Keeps a view of the bytes, which must outlive it. Any thread.
class ElfImage {
public:
    /// Fails with a message naming the first defect found: too short, not ELF, not 64-bit, not
    /// little-endian, not a shared object, an unsupported architecture, tables outside the file.
    static engine::Result<ElfImage> Parse(std::span<const std::uint8_t> bytes);

    ElfMachine Machine() const { return _machine; }
    /// True for a position-independent executable: its type says shared object, but it cannot be
    /// loaded into another program.
    bool IsExecutable() const { return _executable; }
    bool HasDynamicSymbols() const { return _dynsymIndex != 0; }

    /// The defined, exported (global or weak) dynamic symbol named `name`; empty when there is none.
    std::optional<ElfSymbol> FindDynamicSymbol(std::string_view name) const;
    /// The bytes that a defined data symbol has in the file; fails when they are not stored in the file
    /// (zero-initialised data) or lie outside the section that holds them.
    engine::Result<std::span<const std::uint8_t>> SymbolBytes(const ElfSymbol& symbol) const;

private:
    struct Section {
        std::uint32_t type = 0;
        std::uint64_t address = 0;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::uint32_t link = 0;
        std::uint64_t entrySize = 0;
    };

    ElfImage() = default;
    Section SectionAt(std::size_t index) const;
    engine::Status ReadDynamicFlags();

    std::span<const std::uint8_t> _bytes;
    ElfMachine _machine = ElfMachine::X86_64;
    std::uint64_t _sectionTable = 0;
    std::size_t _sectionCount = 0;
    std::size_t _dynsymIndex = 0;
    bool _executable = false;
};

} // namespace platform::hotupdate
