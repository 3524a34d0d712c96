/*
 * Checks loading compiled modules from memory into the running process: what a successful load
 * registers, how a name loaded before is reused, and how unfit bytes are refused before their code
 * runs. The fixture supplies an engine runtime, a log capture and a marker directory, in which the
 * test modules' activity is read back. Two parameter tables cover refusals and the result codes of
 * the differential form. Loaded modules outlive a test while the markers do not, so each test uses
 * module names of its own and starts with an empty record.
 */
#include "platform/hotupdate/ModuleLoader.h"

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "platform/hotupdate/ModuleAbi.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"
#include "tests/support/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace hotupdate = platform::hotupdate;
using hotupdate::DifferentialResult;
using hotupdate::ModuleLoader;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A missing file gives an empty list, which is how a module that never ran shows up in Ran.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Gives upper-case text with two digits per byte, high half first: a byte of 0x3F becomes "3F",
// and the 16 bytes of an MD5 become 32 characters.
std::string Md5Hex(const Bytes& bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
    std::ostringstream hex;
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        hex << kDigits[digest[i] >> 4U] << kDigits[digest[i] & 0xFU];
    }
    return hex.str();
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char may hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Modules stay loaded for the life of the process and are cached by name, so every test loads under
// names of its own.
std::string UniqueName(const std::string& suffix) {
    // This is null when no test is running, so the function may be called only from within a test,
    // not while parameter tables are built.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + "." + suffix;
    for (char& c : name) {
        // Parameterised tests have slashes in their names: "ModuleLoader/ModuleRefusalTest" turns
        // into "ModuleLoader_ModuleRefusalTest".
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

// Gives the name under which a test module registers its component type, so a test can ask the
// runtime whether that module's entry took effect.
std::string TypeOf(const std::string& moduleId) {
    return "HotUpdateTest." + moduleId;
}

class ModuleLoaderTest : public engine::test::RuntimeFixture {
protected:
    // The variable has to be set before a test loads a module. The base class and the members are
    // constructed before this body runs, so the directory's path is available.
    ModuleLoaderTest() { setenv("GS_HOTUPDATE_TEST_MARKERS", _markers.Path().c_str(), 1); }
    // This body runs before the members are destroyed, so the variable is gone before the
    // directory it names.
    ~ModuleLoaderTest() override { unsetenv("GS_HOTUPDATE_TEST_MARKERS"); }

    /// What the test module `moduleId` recorded while this test ran: "initialised", "entry".
    std::vector<std::string> Ran(const std::string& moduleId) const {
        // The file holds one line per event in the order they happened, so tests can check both
        // order and repetition.
        return ReadLines(_markers.Path() / (moduleId + ".ran"));
    }

    engine::test::LogCapture _log;

private:
    engine::test::TempDirectory _markers;
};

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(ModuleLoaderTest, LoadedModuleRegistersItsTypeAndItsComponentsWake) {
    const std::string name = UniqueName("good");
    const Bytes bytes = ReadFile(GS_MODULE_GOOD);

    const auto loaded = ModuleLoader::LoadModule(name, bytes);

    ASSERT_TRUE(loaded) << loaded.Error();
    EXPECT_EQ(loaded.Value()->Name(), name);
    EXPECT_EQ(ModuleLoader::Find(name), loaded.Value());
    EXPECT_THAT(Ran("hotupdate_module_good"), ElementsAre("initialised", "entry"));
    EXPECT_TRUE(_log.Contains("[HotUpdate] Loaded module " + name + " (" + std::to_string(bytes.size()) + " bytes)"));
    ASSERT_TRUE(Engine().Types().Contains(TypeOf("hotupdate_module_good")));

    engine::GameObject* holder = engine::GameObject::Create("Holder");
    // The type is looked up by its name alone; this file has no compile-time knowledge of the
    // module's class.
    EXPECT_NE(holder->AddComponent(TypeOf("hotupdate_module_good")), nullptr);
    EXPECT_TRUE(_log.Contains("[HotUpdateTest] hotupdate_module_good awake"));
}

TEST_F(ModuleLoaderTest, SampleModuleRegistersTheGameEntry) {
    const auto loaded = ModuleLoader::LoadModule(UniqueName("sample"), ReadFile(GS_MODULE_SAMPLE));

    ASSERT_TRUE(loaded) << loaded.Error();
    engine::GameObject* holder = engine::GameObject::Create("HotfixGameStart");
    EXPECT_NE(holder->AddComponent("Game.Hotfix.HotfixGameStart"), nullptr);
    EXPECT_TRUE(_log.Contains("[Hotfix] HotfixGameStart awake"));
}

TEST_F(ModuleLoaderTest, SecondLoadOfANameReturnsTheModuleLoadedFirst) {
    const std::string name = UniqueName("once");
    const auto first = ModuleLoader::LoadModule(name, ReadFile(GS_MODULE_GOOD));
    ASSERT_TRUE(first) << first.Error();

    // The bytes differ from the first load on purpose. The name decides, so they are ignored and
    // the first module is returned.
    const auto second = ModuleLoader::LoadModule(name, ReadFile(GS_MODULE_OTHER));

    ASSERT_TRUE(second) << second.Error();
    EXPECT_EQ(second.Value(), first.Value());
    EXPECT_TRUE(_log.Contains("[HotUpdate] Module " + name + " is loaded already; reusing it"));
    // Initialisers run once, when the object is mapped, while the entry is called again on reuse,
    // hence one "initialised" and two "entry" lines.
    EXPECT_THAT(Ran("hotupdate_module_good"), ElementsAre("initialised", "entry", "entry"));
    EXPECT_THAT(Ran("hotupdate_module_other"), IsEmpty());
    EXPECT_FALSE(Engine().Types().Contains(TypeOf("hotupdate_module_other")));
}

// The dynamic loader knows loaded objects by the path they came from, and the memory file's descriptor
// number is free again once the first load closed it.
TEST_F(ModuleLoaderTest, ModulesLoadedOneAfterAnotherEachRunTheirOwnCode) {
    const auto first = ModuleLoader::LoadModule(UniqueName("first"), ReadFile(GS_MODULE_GOOD));
    const auto second = ModuleLoader::LoadModule(UniqueName("second"), ReadFile(GS_MODULE_OTHER));

    ASSERT_TRUE(first) << first.Error();
    ASSERT_TRUE(second) << second.Error();
    // Equal addresses would mean that the dynamic loader had handed back the first object for the
    // second load.
    EXPECT_NE(first.Value()->FindSymbol("gameshell_module_register"),
              second.Value()->FindSymbol("gameshell_module_register"));
    EXPECT_THAT(Ran("hotupdate_module_good"), ElementsAre("initialised", "entry"));
    EXPECT_THAT(Ran("hotupdate_module_other"), ElementsAre("initialised", "entry"));
    EXPECT_TRUE(Engine().Types().Contains(TypeOf("hotupdate_module_good")));
    EXPECT_TRUE(Engine().Types().Contains(TypeOf("hotupdate_module_other")));
}

TEST_F(ModuleLoaderTest, ReusedModuleRegistersWithARuntimeCreatedLater) {
    const std::string name = UniqueName("again");
    ASSERT_TRUE(ModuleLoader::LoadModule(name, ReadFile(GS_MODULE_GOOD)));
    // Ends the fixture's runtime while the module stays mapped and cached.
    ShutDown();

    // Empty bytes are enough for a cached name. The error is about the runtime, not about empty
    // input or a reused module, so the runtime check comes first.
    const auto withoutRuntime = ModuleLoader::LoadModule(name, {});
    EXPECT_FALSE(withoutRuntime);
    EXPECT_EQ(withoutRuntime.Error(),
              "module " + name + " cannot be loaded: no engine runtime exists to register its types with");

    engine::RuntimeOptions options;
    options.clock = std::make_shared<engine::VirtualClock>();
    engine::Runtime later(options);
    // A new name with empty bytes would be refused as "is empty", so success here can only come
    // from the cached module.
    const auto reused = ModuleLoader::LoadModule(name, {});
    ASSERT_TRUE(reused) << reused.Error();
    EXPECT_TRUE(later.Types().Contains(TypeOf("hotupdate_module_good")));
    // The entry ran once for each of the two runtimes; the failed call in between added no line.
    EXPECT_THAT(Ran("hotupdate_module_good"), ElementsAre("initialised", "entry", "entry"));
}

// Lists what the process's open descriptors point to. Iterating the folder opens a descriptor of
// its own, which is in every listing and so cancels out when two are compared. As this is a set, a
// second descriptor on a target that is already open goes unnoticed.
std::set<std::string> OpenDescriptorTargets() {
    std::set<std::string> targets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        // A descriptor closed between listing and reading is skipped.
        if (!error) {
            targets.insert(target.string());
        }
    }
    return targets;
}

// The error-code overload gives an empty set for a folder that cannot be opened, so a machine
// without /dev/shm does not fail the test.
std::set<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::set<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error)) {
            files.insert(entry.path());
        }
    }
    return files;
}

// Finds the file behind an address by searching the process's memory map. Returns the text from
// the first slash to the end of the line, or an empty string when the address is unmapped or its
// mapping has no path.
std::string MappingOf(const void* address) {
    std::ifstream maps("/proc/self/maps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (std::string line; std::getline(maps, line);) {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream fields(line);
        // Each line starts with a range such as "1000-3000" in hexadecimal. Reading a number stops
        // at the dash, which the char then takes up.
        fields >> std::hex >> begin >> dash >> end;
        // The end is exclusive: "1000-3000" covers 0x1000 up to 0x2fff, and 0x3000 belongs to the
        // next mapping, if there is one.
        if (at >= begin && at < end) {
            const auto path = line.find('/');
            return path == std::string::npos ? std::string() : line.substr(path);
        }
    }
    return {};
}

TEST_F(ModuleLoaderTest, ModuleIsMappedFromAClosedMemoryFileAndNeverWrittenToDisk) {
    const std::string name = UniqueName("memory");
    const Bytes bytes = ReadFile(GS_MODULE_GOOD);
    const std::vector<std::filesystem::path> folders = {std::filesystem::temp_directory_path(), "/dev/shm"};
    // Taken before the load, so files that were already there are not blamed on the loader.
    std::vector<std::set<std::filesystem::path>> before;
    for (const auto& folder : folders) {
        before.push_back(FilesIn(folder));
    }
    const auto descriptorsBefore = OpenDescriptorTargets();

    const auto loaded = ModuleLoader::LoadModule(name, bytes);

    ASSERT_TRUE(loaded) << loaded.Error();
    // The address of a function inside the module leads to the mapping its code was loaded from.
    const std::string mapping = MappingOf(loaded.Value()->FindSymbol("gameshell_module_register"));
    EXPECT_THAT(mapping, ::testing::StartsWith("/memfd:gameshell-module:" + name));
    for (const auto& target : OpenDescriptorTargets()) {
        EXPECT_THAT(target, ::testing::Not(::testing::HasSubstr("memfd:gameshell-module"))) << "still open";
        // Catches leftovers of another kind too, since a target that was not open before the load
        // fails even if it is no memory file.
        EXPECT_TRUE(descriptorsBefore.contains(target)) << target << " was left open";
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        for (const auto& file : FilesIn(folders[i])) {
            std::error_code error;
            // Other processes may create files meanwhile, so a new file counts only if its
            // contents match. Comparing sizes first avoids reading unrelated files, and a file
            // that has vanished reports a size no module can have.
            if (!before[i].contains(file) && std::filesystem::file_size(file, error) == bytes.size()) {
                EXPECT_NE(ReadFile(file), bytes) << file << " holds the module";
            }
        }
    }
}

TEST_F(ModuleLoaderTest, EntryThatThrowsFailsTheLoad) {
    const std::string name = UniqueName("throws");

    const auto loaded = ModuleLoader::LoadModule(name, ReadFile(GS_MODULE_THROWS));

    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.Error(), "module " + name + " threw from its entry: no room for more types");
    // The log says "Failed" here and not "Refused", because the module was already mapped and its
    // code had run.
    EXPECT_TRUE(_log.Contains("[HotUpdate] Failed: " + loaded.Error()));
    EXPECT_THAT(Ran("hotupdate_module_throws"), ElementsAre("initialised", "entry"));
}

// Refusals: decided from the bytes (or by the dynamic loader before any initialiser), so nothing of the
// module runs.
struct Refusal {
    // Serves as the test's name suffix and as part of the module name, so it must be unique in the
    // table.
    std::string row;
    // A function and not the bytes themselves, so files are read and patched when the row's test
    // runs, not when the table is built.
    std::function<Bytes()> bytes;
    /// Continues "module NAME ".
    std::string reason;
    /// The test module whose initialiser must not have run; empty for bytes that are no module at all.
    std::string moduleId;
    // Set when the message goes on with text that varies from run to run, such as a descriptor
    // number.
    bool reasonIsPrefix = false;
};

// Lets the test framework print a row by its name when a test fails.
std::ostream& operator<<(std::ostream& out, const Refusal& refusal) {
    return out << refusal.row;
}

// Overwrites bytes in place without changing the length, so the offset plus the replacement's
// length must stay inside the module.
Bytes Patched(std::size_t offset, std::vector<std::uint8_t> replacement) {
    Bytes bytes = ReadFile(GS_MODULE_GOOD);
    std::copy(replacement.begin(), replacement.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

// Meant for sizes up to the module's length; a larger one would add zeros at the end.
Bytes Truncated(std::size_t size) {
    Bytes bytes = ReadFile(GS_MODULE_GOOD);
    bytes.resize(size);
    return bytes;
}

/// Where the good module's section header table starts, and where its last loadable segment ends in
/// the file: truncation points that fail one check each, whatever the build put in between.
struct GoodModuleLayout {
    std::size_t sectionHeaders = 0;
    std::size_t loadedEnd = 0;
};
GoodModuleLayout LayoutOfGoodModule() {
    const Bytes bytes = ReadFile(GS_MODULE_GOOD);
    Elf64_Ehdr header{};
    // Copied out because a byte buffer promises no alignment for the header type.
    std::memcpy(&header, bytes.data(), sizeof(header));
    GoodModuleLayout layout;
    layout.sectionHeaders = header.e_shoff;
    for (std::size_t index = 0; index < header.e_phnum; ++index) {
        Elf64_Phdr segment{};
        std::memcpy(&segment, bytes.data() + header.e_phoff + index * sizeof(segment), sizeof(segment));
        if (segment.p_type == PT_LOAD) {
            // The size in the file is used, not the size in memory, because zero-filled data takes
            // no room in the file. A segment at offset 0x1000 with 0x200 bytes in the file ends at
            // 0x1200; the furthest such end wins.
            layout.loadedEnd = std::max<std::size_t>(layout.loadedEnd, segment.p_offset + segment.p_filesz);
        }
    }
    return layout;
}

// Puts the low byte first, as little-endian ELF fields are stored: 0x0102 gives {0x02, 0x01}.
std::vector<std::uint8_t> Half(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value & 0xFFU), static_cast<std::uint8_t>(value >> 8U)};
}

#if defined(__aarch64__)
// Has to differ from the machine the tests run on, or the patched module would be accepted. The
// names must match the loader's wording, since the expected message is built from them.
constexpr std::uint16_t kOtherMachine = EM_X86_64;
constexpr const char* kOtherMachineName = "x86-64";
constexpr const char* kHostMachineName = "aarch64";
#else
// Every host other than aarch64 is taken to be x86-64.
constexpr std::uint16_t kOtherMachine = EM_AARCH64;
constexpr const char* kOtherMachineName = "aarch64";
constexpr const char* kHostMachineName = "x86-64";
#endif

class ModuleRefusalTest : public ModuleLoaderTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ModuleRefusalTest, IsRefusedWithAClearMessageAndRunsNothing) {
    const Refusal& refusal = GetParam();
    const std::string name = UniqueName(refusal.row);

    const auto loaded = ModuleLoader::LoadModule(name, refusal.bytes());

    ASSERT_FALSE(loaded);
    const std::string expected = "module " + name + " " + refusal.reason;
    if (refusal.reasonIsPrefix) {
        EXPECT_THAT(loaded.Error(), ::testing::StartsWith(expected));
    } else {
        EXPECT_EQ(loaded.Error(), expected);
    }
    // Exactly one error line is allowed, so a refusal must not be logged twice.
    EXPECT_THAT(_log.Lines(engine::LogLevel::Error), ElementsAre("[HotUpdate] Refused: " + loaded.Error()));
    // A refused name is not kept in the cache.
    EXPECT_EQ(ModuleLoader::Find(name), nullptr);
    // Rows without a test module have no marker file or type to look for.
    if (!refusal.moduleId.empty()) {
        EXPECT_THAT(Ran(refusal.moduleId), IsEmpty());
        EXPECT_FALSE(Engine().Types().Contains(TypeOf(refusal.moduleId)));
    }
}

// Most rows start from the good module and spoil one thing, so the message shows which check
// fired. The two cuts also fix an order: one just before the section headers leaves the loadable
// segments whole, while one byte short of the last segment's end must be blamed on the segment.
// TruncatedHeader keeps 40 bytes where a 64-bit ELF header needs 64.
INSTANTIATE_TEST_SUITE_P(
    ModuleLoader, ModuleRefusalTest,
    ::testing::Values(
        Refusal{"OtherAbiTag", [] { return ReadFile(GS_MODULE_WRONG_ABI); },
                std::string("was built for ABI \"gameshell-abi-0;" GS_MODULE_ABI_ARCH "\", but the shell has \"") +
                    std::string(ModuleLoader::ShellAbiTag()) + "\"; rebuild it against this shell's headers",
                "hotupdate_module_wrong_abi"},
        Refusal{"NoAbiTag", [] { return ReadFile(GS_MODULE_NO_ABI); },
                "exports no ABI tag (gameshell_module_abi); build it against the shell's headers with GS_MODULE_ENTRY",
                "hotupdate_module_no_abi"},
        Refusal{"NoEntry", [] { return ReadFile(GS_MODULE_NO_ENTRY); },
                "exports no entry (gameshell_module_register); define it with GS_MODULE_ENTRY",
                "hotupdate_module_no_entry"},
        Refusal{"UnresolvedSymbol", [] { return ReadFile(GS_MODULE_UNRESOLVED); },
                "could not be mapped: /proc/self/fd/", "hotupdate_module_unresolved", true},
        Refusal{"Garbage", [] { return Bytes{'G', 'a', 'm', 'e', 'M', 'a', 'i', 'n', 0, 1, 2, 3}; },
                "is not an ELF file (it does not start with the ELF signature)", ""},
        Refusal{"Empty", [] { return Bytes{}; }, "is empty", ""},
        Refusal{"TruncatedHeader", [] { return Truncated(40); }, "is too short for an ELF header (40 bytes)",
                "hotupdate_module_good"},
        Refusal{"TruncatedBeforeTheSectionHeaders", [] { return Truncated(LayoutOfGoodModule().sectionHeaders); },
                "has section headers outside the file (truncated?)", "hotupdate_module_good"},
        Refusal{"TruncatedInsideALoadableSegment", [] { return Truncated(LayoutOfGoodModule().loadedEnd - 1); },
                "has a loadable segment outside the file (truncated?)", "hotupdate_module_good"},
        Refusal{"ThirtyTwoBit", [] { return Patched(EI_CLASS, {ELFCLASS32}); }, "is not a 64-bit ELF file",
                "hotupdate_module_good"},
        Refusal{"BigEndian", [] { return Patched(EI_DATA, {ELFDATA2MSB}); }, "is not a little-endian ELF file",
                "hotupdate_module_good"},
        Refusal{"RelocatableObject", [] { return Patched(offsetof(Elf64_Ehdr, e_type), Half(ET_REL)); },
                "is a relocatable object file, not a shared object", "hotupdate_module_good"},
        Refusal{"Executable", [] { return ReadFile("/proc/self/exe"); }, "is an executable, not a shared object", ""},
        Refusal{"OtherArchitecture", [] { return Patched(offsetof(Elf64_Ehdr, e_machine), Half(kOtherMachine)); },
                std::string("is built for ") + kOtherMachineName + ", but the shell runs on " + kHostMachineName,
                "hotupdate_module_good"},
        Refusal{"UnsupportedArchitecture", [] { return Patched(offsetof(Elf64_Ehdr, e_machine), Half(EM_386)); },
                "is built for an unsupported architecture (ELF machine 3); modules are built for x86-64 or aarch64",
                "hotupdate_module_good"}),
    [](const ::testing::TestParamInfo<Refusal>& row) { return row.param.row; });

TEST_F(ModuleLoaderTest, UnresolvedSymbolRefusalQuotesTheDynamicLoader) {
    const auto loaded = ModuleLoader::LoadModule(UniqueName("unresolved"), ReadFile(GS_MODULE_UNRESOLVED));

    ASSERT_FALSE(loaded);
    // The matching row in the table compares only the start of the message, because a descriptor
    // number follows; this covers the part after it.
    EXPECT_THAT(loaded.Error(), ::testing::HasSubstr("undefined symbol: gs_test_symbol_that_nobody_defines"));
}

// The differential form: result codes.
struct Differential {
    std::string row;
    std::function<Bytes()> module;
    // False passes an empty options block, which is expected to give MissingOptions.
    bool withOptions = true;
    /// Both from the module's own checksum (upper-case hexadecimal).
    std::function<std::string(const std::string&)> manifestMd5;
    // Each function receives the module's true checksum and returns the one to pass, so a row can
    // hand it on, change its case or replace it.
    std::function<std::string(const std::string&)> newMd5;
    DifferentialResult expected = DifferentialResult::Ok;
};

std::ostream& operator<<(std::ostream& out, const Differential& row) {
    return out << row.row;
}

// Stands for a correct checksum in the table.
std::string Same(const std::string& md5) {
    return md5;
}

class DifferentialLoadTest : public ModuleLoaderTest, public ::testing::WithParamInterface<Differential> {};

TEST_P(DifferentialLoadTest, ReturnsItsCode) {
    const Differential& row = GetParam();
    const std::string name = UniqueName(row.row);
    const Bytes module = row.module();
    const Bytes options = row.withOptions ? Bytes{'d', 'h', 'a', 'o'} : Bytes{};
    // Computed from the bytes handed over, so rows need no fixed checksum that would go stale when
    // the modules are rebuilt.
    const std::string md5 = Md5Hex(module);

    const DifferentialResult result =
        ModuleLoader::LoadDifferential(name, module, options, row.manifestMd5(md5), row.newMd5(md5));

    EXPECT_EQ(result, row.expected);
    // The name must be findable exactly when the result is Ok; no other code may leave a module
    // behind.
    EXPECT_EQ(ModuleLoader::Find(name) != nullptr, row.expected == DifferentialResult::Ok);
    if (row.expected != DifferentialResult::Ok) {
        // Other error lines may appear beside it; one with the loader's prefix is enough.
        EXPECT_THAT(_log.Lines(engine::LogLevel::Error), ::testing::Contains(::testing::StartsWith("[HotUpdate] ")));
    }
}

// Each checksum is tested on its own terms. In ManifestNamesAnotherModule the new checksum is
// right and the manifest's is wrong. In NewChecksumIsNotTheModules the two agree with each other
// but not with the module, so comparing them alone would not be enough. The BadModule rows pass
// correct checksums and options, so the code comes from the module itself.
INSTANTIATE_TEST_SUITE_P(
    ModuleLoader, DifferentialLoadTest,
    ::testing::Values(Differential{"ChecksumsAgreeInEitherCase", [] { return ReadFile(GS_MODULE_GOOD); }, true, Same,
                                   Lower, DifferentialResult::Ok},
                      Differential{"ManifestNamesAnotherModule", [] { return ReadFile(GS_MODULE_GOOD); }, true,
                                   [](const std::string&) { return Md5Hex(ReadFile(GS_MODULE_OTHER)); }, Same,
                                   DifferentialResult::ChecksumMismatch},
                      Differential{"NewChecksumIsNotTheModules", [] { return ReadFile(GS_MODULE_GOOD); }, true,
                                   [](const std::string&) { return std::string(32, '0'); },
                                   [](const std::string&) { return std::string(32, '0'); },
                                   DifferentialResult::ChecksumMismatch},
                      Differential{"NoOptionsBlock", [] { return ReadFile(GS_MODULE_GOOD); }, false, Same, Same,
                                   DifferentialResult::MissingOptions},
                      Differential{"BytesAreNoModule",
                                   [] { return Bytes{'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'u', 'l', 'e'}; },
                                   true, Same, Same, DifferentialResult::BadModule},
                      Differential{"AbiTagDiffers", [] { return ReadFile(GS_MODULE_WRONG_ABI); }, true, Same, Same,
                                   DifferentialResult::BadModule}),
    [](const ::testing::TestParamInfo<Differential>& row) { return row.param.row; });

} // namespace
