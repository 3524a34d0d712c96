/*
 * Turns downloaded bytes into a module whose types are registered with the running engine.
 * LoadModule inspects the bytes first, then maps them through MemoryLibrary, records the module in
 * a process-wide map and runs its entry. That order matters because mapping already runs the
 * module's static initialisers. LoadDifferential puts checks of the options block and the
 * checksums in front of the same path. A name found in the map skips inspection and mapping, and
 * only the entry runs again.
 */
#include "platform/hotupdate/ModuleLoader.h"

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "platform/hotupdate/ElfImage.h"
#include "platform/hotupdate/MemoryLibrary.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <map>
#include <string>

namespace platform::hotupdate {

namespace {

constexpr std::string_view kTag = "[HotUpdate] ";

using Modules = std::map<std::string, std::shared_ptr<LoadedModule>, std::less<>>;

// Created on first use. Entries are added but not removed, in step with modules staying mapped.
// The transparent comparator lets callers search with a string_view without building a string.
Modules& LoadedModules() {
    static Modules modules;
    return modules;
}

// `reason` continues "module NAME ...". A refusal is decided before anything of the module ran; a
// failure after it was mapped.
ModuleLoader::LoadResult Report(std::string_view verdict, std::string_view name, const std::string& reason) {
    // The log line carries the verdict and the result does not: "[HotUpdate] Refused: module Foo
    // is empty" against "module Foo is empty".
    std::string message = "module " + std::string(name) + " " + reason;
    engine::Log::Error(std::string(kTag) + std::string(verdict) + ": " + message);
    return ModuleLoader::LoadResult::Fail(std::move(message));
}

ModuleLoader::LoadResult Refuse(std::string_view name, const std::string& reason) {
    return Report("Refused", name, reason);
}

ModuleLoader::LoadResult Fail(std::string_view name, const std::string& reason) {
    return Report("Failed", name, reason);
}

// Everything that can be learned from the bytes alone; returns the reason for refusing, empty when
// the module may be mapped.
std::string CheckBytes(std::span<const std::uint8_t> bytes) {
    auto image = ElfImage::Parse(bytes);
    if (!image) {
        return image.Error();
    }
    // Compared before the ABI tag, which names the architecture too, so a module for the wrong
    // processor gets the plainer message.
    if (image->Machine() != HostMachine()) {
        return "is built for " + std::string(MachineName(image->Machine())) + ", but the shell runs on " +
               std::string(MachineName(HostMachine()));
    }
    if (image->IsExecutable()) {
        return "is an executable, not a shared object";
    }
    if (!image->HasDynamicSymbols()) {
        return "has no dynamic symbol table";
    }
    const auto abi = image->FindDynamicSymbol(kModuleAbiSymbol);
    if (!abi) {
        return "exports no ABI tag (" + std::string(kModuleAbiSymbol) +
               "); build it against the shell's headers with GS_MODULE_ENTRY";
    }
    // A function exported under this name would have machine code where the tag is expected.
    if (!abi->isData) {
        return "exports " + std::string(kModuleAbiSymbol) + ", but not as constant data";
    }
    const auto tagBytes = image->SymbolBytes(*abi);
    if (!tagBytes) {
        return "has an unreadable ABI tag: " + tagBytes.Error();
    }
    const auto* text = reinterpret_cast<const char*>(tagBytes.Value().data());
    // The search is bounded by the symbol's own size. The tag
    // "gameshell-abi-1;x86_64;libstdc++-cxx11" takes 39 bytes with its terminator at index 38; a
    // symbol of size 0 finds none and is refused.
    const void* end = std::memchr(text, '\0', tagBytes.Value().size());
    if (end == nullptr) {
        return "has an ABI tag that is not a terminated string";
    }
    const std::string_view tag(text, static_cast<const char*>(end) - text);
    // The whole text must match, so a difference in version, architecture, library or container
    // variant is enough to refuse.
    if (tag != ModuleLoader::ShellAbiTag()) {
        return "was built for ABI \"" + std::string(tag) + "\", but the shell has \"" +
               std::string(ModuleLoader::ShellAbiTag()) + "\"; rebuild it against this shell's headers";
    }
    // Looked for in the file already, so that a module without an entry is refused before its
    // initialisers can run.
    const auto entry = image->FindDynamicSymbol(kModuleEntrySymbol);
    if (!entry || !entry->isFunction) {
        return "exports no entry (" + std::string(kModuleEntrySymbol) + "); define it with GS_MODULE_ENTRY";
    }
    return {};
}

// Takes the type registry from the current runtime on each call, so a module asked for again under
// a newer runtime registers there too. Exceptions become a failed result here and do not reach the
// caller of LoadModule.
ModuleLoader::LoadResult RunEntry(const std::shared_ptr<LoadedModule>& module) {
    try {
        module->Entry()(engine::Runtime::Current().Types());
    } catch (const std::exception& error) {
        return Fail(module->Name(), std::string("threw from its entry: ") + error.what());
    } catch (...) {
        return Fail(module->Name(), "threw an unknown exception from its entry");
    }
    return ModuleLoader::LoadResult::Ok(module);
}

// Lets checksums match whatever the case of their hex digits. The lambda takes unsigned char
// because std::tolower is undefined for negative values other than EOF.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char letter) { return static_cast<char>(std::tolower(letter)); });
    return lower;
}

// Gives lower-case digits, so callers must lower the text they compare with. The result is empty
// when OpenSSL cannot compute the digest.
std::string Md5Hex(std::span<const std::uint8_t> bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
        return {};
    }
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half comes first: byte 0xAF becomes "af".
        hex += kDigits[digest[i] >> 4U];
        hex += kDigits[digest[i] & 0xFU];
    }
    return hex;
}

} // namespace

std::string_view ModuleLoader::ShellAbiTag() {
    return GS_MODULE_ABI_TAG;
}

ModuleLoader::LoadResult ModuleLoader::LoadModule(std::string_view name, std::span<const std::uint8_t> bytes) {
    if (name.empty()) {
        return Refuse(name, "has no name");
    }
    // RunEntry needs a current runtime. Testing this early avoids mapping a module that could not
    // register anything and could not be unmapped again.
    if (!engine::Runtime::Exists()) {
        return Refuse(name, "cannot be loaded: no engine runtime exists to register its types with");
    }
    Modules& modules = LoadedModules();
    // The new bytes are not looked at here: other code under a name already loaded does not
    // replace the first, so an update needs a name of its own.
    if (const auto found = modules.find(name); found != modules.end()) {
        engine::Log::Info(std::string(kTag) + "Module " + std::string(name) + " is loaded already; reusing it");
        return RunEntry(found->second);
    }
    if (const std::string reason = CheckBytes(bytes); !reason.empty()) {
        return Refuse(name, reason);
    }
    auto handle = MemoryLibrary::Open(bytes, "gameshell-module:" + std::string(name));
    if (!handle) {
        return Refuse(name, "could not be mapped: " + handle.Error());
    }
    // The address found by CheckBytes is relative to the load base, so the callable one has to
    // come from the dynamic loader.
    auto entry = reinterpret_cast<ModuleEntry>(dlsym(handle.Value(), std::string(kModuleEntrySymbol).c_str()));
    if (entry == nullptr) {
        // Its initialisers have run already, so it stays mapped; it is not handed out.
        return Fail(name, "exports no entry (" + std::string(kModuleEntrySymbol) + ") once mapped");
    }
    // Kept from here on whatever the entry does: it cannot be mapped a second time safely.
    auto module =
        std::shared_ptr<LoadedModule>(new LoadedModule(std::string(name), handle.Value(), entry, bytes.size()));
    // Added before the entry runs: if that throws, the next request under this name finds the
    // module and retries the entry instead of mapping it twice.
    modules.emplace(std::string(name), module);
    auto registered = RunEntry(module);
    if (registered) {
        engine::Log::Info(std::string(kTag) + "Loaded module " + std::string(name) + " (" +
                          std::to_string(bytes.size()) + " bytes)");
    }
    return registered;
}

DifferentialResult ModuleLoader::LoadDifferential(std::string_view name, std::span<const std::uint8_t> dllBytes,
                                                  std::span<const std::uint8_t> dhaoBytes, std::string_view manifestMd5,
                                                  std::string_view newMd5) {
    // Only the presence of the options block is tested; its content is not read here.
    if (dhaoBytes.empty()) {
        // Called for its log line; the caller gets the enum value instead of the message.
        Refuse(name, "has no options block; nothing was loaded");
        return DifferentialResult::MissingOptions;
    }
    if (Lower(manifestMd5) != Lower(newMd5)) {
        Refuse(name,
               "has the checksum " + std::string(newMd5) + ", but the manifest names " + std::string(manifestMd5));
        return DifferentialResult::ChecksumMismatch;
    }
    // The two given checksums agree by now, so this one comparison ties the bytes to the manifest
    // as well.
    if (Lower(newMd5) != Md5Hex(dllBytes)) {
        Refuse(name, "does not have the checksum " + std::string(newMd5) + " it was given with");
        return DifferentialResult::ChecksumMismatch;
    }
    // Every failure of LoadModule, from a bad tag to a throwing entry, becomes BadModule; the
    // exact reason is found in the log.
    return LoadModule(name, dllBytes) ? DifferentialResult::Ok : DifferentialResult::BadModule;
}

// Gives null for an unknown name. A module whose entry threw is found too, since it stays in the
// map.
std::shared_ptr<const LoadedModule> ModuleLoader::Find(std::string_view name) {
    const Modules& modules = LoadedModules();
    const auto found = modules.find(name);
    return found == modules.end() ? nullptr : found->second;
}

} // namespace platform::hotupdate
