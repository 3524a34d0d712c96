/*
 * Checks the bytes of an ELF shared object and answers symbol lookups from them without mapping
 * the object. Parse works through the file header, the program headers, the section headers and
 * the dynamic flags, and hands out an image only when all of them pass. The lookups build on what
 * Parse stored: the place and length of the section table, and the index of the dynamic symbol
 * table. They read section headers without testing the extents again, so a check removed from
 * Parse can turn a later lookup into a read outside the bytes.
 */
#include "platform/hotupdate/ElfImage.h"

#include <bit>
#include <cstring>
#include <elf.h>

namespace platform::hotupdate {

namespace {

// Fields are read straight into the host's structures.
static_assert(std::endian::native == std::endian::little, "the ELF reader expects a little-endian host");

// Copies with memcpy because an offset taken from the file need not be aligned for T. The first
// comparison keeps the subtraction from wrapping. With 100 bytes and offset 40, 60 bytes remain,
// so a 64-byte Elf64_Ehdr gives an empty result.
template <class T> std::optional<T> ReadAt(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
        return std::nullopt;
    }
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Compares by subtraction, since offset + size could wrap around for huge values from the file.
// Offset 90 with size 20 in a total of 100 fails because only 10 remain; size 0 at offset 100
// passes.
bool FitsIn(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    return offset <= total && size <= total - offset;
}

std::string TypeProblem(std::uint16_t type) {
    switch (type) {
    case ET_REL:
        return "is a relocatable object file, not a shared object";
    case ET_EXEC:
        return "is an executable, not a shared object";
    case ET_CORE:
        return "is a core dump, not a shared object";
    default:
        return "has ELF type " + std::to_string(type) + ", not a shared object";
    }
}

// Reasons are phrased without a subject, because ModuleLoader puts "module NAME" in front of them.
engine::Result<ElfImage> Refuse(std::string message) {
    return engine::Result<ElfImage>::Fail(std::move(message));
}

} // namespace

std::string_view MachineName(ElfMachine machine) {
    return machine == ElfMachine::X86_64 ? "x86-64" : "aarch64";
}

// Settled when the shell is compiled; nothing is asked of the running system.
ElfMachine HostMachine() {
#if defined(__aarch64__)
    return ElfMachine::AArch64;
#else
    return ElfMachine::X86_64;
#endif
}

engine::Result<ElfImage> ElfImage::Parse(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return Refuse("is empty");
    }
    if (bytes.size() < SELFMAG || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) {
        return Refuse("is not an ELF file (it does not start with the ELF signature)");
    }
    // Read here but tested only after the class byte, so that a 32-bit file shorter than the
    // 64-byte header is reported as not 64-bit rather than as too short.
    const auto header = ReadAt<Elf64_Ehdr>(bytes, 0);
    if (bytes.size() > EI_CLASS && bytes[EI_CLASS] != ELFCLASS64) {
        return Refuse("is not a 64-bit ELF file");
    }
    if (!header) {
        return Refuse("is too short for an ELF header (" + std::to_string(bytes.size()) + " bytes)");
    }
    if (header->e_ident[EI_DATA] != ELFDATA2LSB) {
        return Refuse("is not a little-endian ELF file");
    }
    if (header->e_ident[EI_VERSION] != EV_CURRENT || header->e_version != EV_CURRENT) {
        return Refuse("has an unknown ELF version");
    }
    // Position-independent executables carry ET_DYN as well and pass this test; ReadDynamicFlags
    // tells them apart later.
    if (header->e_type != ET_DYN) {
        return Refuse(TypeProblem(header->e_type));
    }

    ElfImage image;
    image._bytes = bytes;
    if (header->e_machine == EM_X86_64) {
        image._machine = ElfMachine::X86_64;
    } else if (header->e_machine == EM_AARCH64) {
        image._machine = ElfMachine::AArch64;
    } else {
        return Refuse("is built for an unsupported architecture (ELF machine " + std::to_string(header->e_machine) +
                      "); modules are built for x86-64 or aarch64");
    }

    // Program headers: a loadable shared object has a dynamic segment.
    if (header->e_phoff == 0 || header->e_phnum == 0) {
        return Refuse("has no program headers (truncated or not a loadable object)");
    }
    if (header->e_phentsize != sizeof(Elf64_Phdr)) {
        return Refuse("has program headers of an unexpected size");
    }
    // Once the whole table fits, each ReadAt in the loop below must succeed, which is why its
    // result is used untested. Nine headers of 56 bytes at offset 64, for example, need a file of
    // at least 568 bytes.
    if (!FitsIn(header->e_phoff, std::uint64_t{header->e_phnum} * sizeof(Elf64_Phdr), bytes.size())) {
        return Refuse("has program headers outside the file (truncated?)");
    }
    bool dynamicSegment = false;
    for (std::uint16_t i = 0; i < header->e_phnum; ++i) {
        const auto segment = ReadAt<Elf64_Phdr>(bytes, header->e_phoff + std::uint64_t{i} * sizeof(Elf64_Phdr));
        if (segment->p_type == PT_DYNAMIC) {
            dynamicSegment = true;
        }
        // The file size of the segment counts, not its memory size: the loader fills the
        // difference with zeros, so that part has no bytes in the file.
        if (segment->p_type == PT_LOAD && !FitsIn(segment->p_offset, segment->p_filesz, bytes.size())) {
            return Refuse("has a loadable segment outside the file (truncated?)");
        }
    }
    if (!dynamicSegment) {
        return Refuse("has no dynamic segment, so it cannot be loaded as a shared object");
    }

    // Section headers: where the dynamic symbol table is.
    if (header->e_shoff == 0) {
        return Refuse("has no section headers, so its exported symbols cannot be checked");
    }
    if (header->e_shentsize != sizeof(Elf64_Shdr)) {
        return Refuse("has section headers of an unexpected size");
    }
    std::uint64_t count = header->e_shnum;
    if (count == 0) {
        // More sections than the header field holds: the count is kept in the first section header.
        const auto first = ReadAt<Elf64_Shdr>(bytes, header->e_shoff);
        if (!first) {
            return Refuse("has section headers outside the file (truncated?)");
        }
        count = first->sh_size;
    }
    // The count may be a 64-bit value from the first section header. Bounding it by division first
    // keeps the multiplication in FitsIn's argument from overflowing: a file of 6400 bytes can
    // hold at most 100 headers of 64 bytes.
    if (count == 0 || count > (bytes.size() / sizeof(Elf64_Shdr)) ||
        !FitsIn(header->e_shoff, count * sizeof(Elf64_Shdr), bytes.size())) {
        return Refuse("has section headers outside the file (truncated?)");
    }
    image._sectionTable = header->e_shoff;
    image._sectionCount = static_cast<std::size_t>(count);

    // Entry 0 is the reserved null section, whose size field may hold the section count instead of
    // an extent. Skipping it also lets index 0 stand for "no dynamic symbol table".
    for (std::size_t i = 1; i < image._sectionCount; ++i) {
        const Section section = image.SectionAt(i);
        // A SHT_NOBITS section such as .bss takes no room in the file, so its size may rightly
        // exceed what is there.
        if (section.type != SHT_NOBITS && !FitsIn(section.offset, section.size, bytes.size())) {
            return Refuse("has section " + std::to_string(i) + " outside the file (truncated?)");
        }
        if (section.type == SHT_DYNSYM) {
            if (image._dynsymIndex != 0) {
                return Refuse("has more than one dynamic symbol table");
            }
            // FindDynamicSymbol follows the link and steps by the size of Elf64_Sym without
            // checking either again. The extent of the linked string table is covered by this same
            // loop.
            if (section.entrySize != sizeof(Elf64_Sym) || section.link == 0 || section.link >= image._sectionCount ||
                image.SectionAt(section.link).type != SHT_STRTAB) {
                return Refuse("has a malformed dynamic symbol table");
            }
            image._dynsymIndex = i;
        }
    }
    // Must come after the loop, since it reads dynamic entries at section offsets that the loop
    // has checked.
    if (auto flags = image.ReadDynamicFlags(); !flags) {
        return Refuse(flags.Error());
    }
    return engine::Result<ElfImage>::Ok(image);
}

// The index must be below _sectionCount; the header is used without testing that the read
// succeeded.
ElfImage::Section ElfImage::SectionAt(std::size_t index) const {
    // Parse has checked that the whole table lies inside the bytes.
    const auto header = ReadAt<Elf64_Shdr>(_bytes, _sectionTable + index * sizeof(Elf64_Shdr));
    return Section{header->sh_type, header->sh_addr, header->sh_offset,
                   header->sh_size, header->sh_link, header->sh_entsize};
}

engine::Status ElfImage::ReadDynamicFlags() {
    for (std::size_t i = 1; i < _sectionCount; ++i) {
        const Section section = SectionAt(i);
        if (section.type != SHT_DYNAMIC) {
            continue;
        }
        if (section.entrySize != sizeof(Elf64_Dyn)) {
            return engine::Status::Fail("has a malformed dynamic section");
        }
        // A partial entry at the end is ignored: a 40-byte section yields the entries at 0 and 16,
        // and stops at 32 because 48 exceeds 40.
        for (std::uint64_t at = 0; at + sizeof(Elf64_Dyn) <= section.size; at += sizeof(Elf64_Dyn)) {
            const auto entry = ReadAt<Elf64_Dyn>(_bytes, section.offset + at);
            // DT_NULL ends the array; entries after it are padding.
            if (entry->d_tag == DT_NULL) {
                break;
            }
            if (entry->d_tag == DT_FLAGS_1 && (entry->d_un.d_val & DF_1_PIE) != 0) {
                _executable = true;
            }
        }
    }
    return engine::Succeeded();
}

// Scans the table in order and returns the first match, so the cost of a lookup grows with the
// number of symbols.
std::optional<ElfSymbol> ElfImage::FindDynamicSymbol(std::string_view name) const {
    if (_dynsymIndex == 0) {
        return std::nullopt;
    }
    const Section symbols = SectionAt(_dynsymIndex);
    const Section strings = SectionAt(symbols.link);
    const auto* stringData = reinterpret_cast<const char*>(_bytes.data() + strings.offset);
    // Starts at the second entry, because the first one in a symbol table is reserved and
    // undefined.
    for (std::uint64_t at = sizeof(Elf64_Sym); at + sizeof(Elf64_Sym) <= symbols.size; at += sizeof(Elf64_Sym)) {
        const auto symbol = ReadAt<Elf64_Sym>(_bytes, symbols.offset + at);
        // Undefined entries are imports from other objects. The bound on st_name keeps the
        // subtraction for `room` below from wrapping.
        if (symbol->st_shndx == SHN_UNDEF || symbol->st_name >= strings.size) {
            continue;
        }
        const unsigned char binding = ELF64_ST_BIND(symbol->st_info);
        const unsigned char visibility = ELF64_ST_VISIBILITY(symbol->st_other);
        if ((binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) ||
            (visibility != STV_DEFAULT && visibility != STV_PROTECTED)) {
            continue;
        }
        const std::size_t room = strings.size - symbol->st_name;
        const char* start = stringData + symbol->st_name;
        // The search stops at the end of the string table, so a name without a terminator is
        // skipped instead of being read past the table.
        const void* end = std::memchr(start, '\0', room);
        if (end == nullptr) {
            continue;
        }
        if (std::string_view(start, static_cast<const char*>(end) - start) != name) {
            continue;
        }
        // An STT_GNU_IFUNC symbol counts as a function because dlsym returns the implementation
        // its resolver picks. Other types, thread-local data for one, leave both flags false.
        const unsigned char type = ELF64_ST_TYPE(symbol->st_info);
        return ElfSymbol{std::string(name),  type == STT_FUNC || type == STT_GNU_IFUNC,
                         type == STT_OBJECT, symbol->st_shndx,
                         symbol->st_value,   symbol->st_size};
    }
    return std::nullopt;
}

engine::Result<std::span<const std::uint8_t>> ElfImage::SymbolBytes(const ElfSymbol& symbol) const {
    using Bytes = engine::Result<std::span<const std::uint8_t>>;
    // Indices from SHN_LORESERVE up, such as SHN_ABS, are special values and name no section, even
    // in a file with that many sections.
    if (symbol.section == SHN_UNDEF || symbol.section >= SHN_LORESERVE || symbol.section >= _sectionCount) {
        return Bytes::Fail("symbol " + symbol.name + " is not stored in a section of the file");
    }
    const Section section = SectionAt(symbol.section);
    if (section.type == SHT_NOBITS) {
        return Bytes::Fail("symbol " + symbol.name + " holds no bytes in the file (zero-initialised data)");
    }
    // Turns an address into a file position by way of the section. With the section at address
    // 0x2000 and offset 0x1000, a symbol at 0x2010 starts at byte 0x1010. Testing for a lower
    // address first keeps the subtraction from wrapping.
    if (symbol.value < section.address || !FitsIn(symbol.value - section.address, symbol.size, section.size)) {
        return Bytes::Fail("symbol " + symbol.name + " lies outside the section that holds it");
    }
    return Bytes::Ok(_bytes.subspan(section.offset + (symbol.value - section.address), symbol.size));
}

} // namespace platform::hotupdate
