#pragma once

// The contract between the shell and a downloaded code module, for the authors of such modules.
//
// A code module is an ELF shared object built against the shell's public headers (find_package(gameshell),
// target gameshell::module). It exports two things, both written by GS_MODULE_ENTRY:
//   - `gameshell_module_abi`: a constant, NUL-terminated character array holding GS_MODULE_ABI_TAG as the
//     module's compiler saw it. The shell reads it from the file's dynamic symbol table before it maps the
//     module and refuses a module whose tag differs from its own.
//   - `gameshell_module_register`: the entry, called once the module is mapped, with the type registry
//     of the running engine. It registers the module's component types and does nothing else: it may be
//     called again, with another registry, when the module is asked for again under the same name
//     (registering the same name and type again changes nothing).
//
// Do not put work in static initialisers (namespace-scope objects with constructors, initialiser
// functions): they run while the module is being mapped, before the entry, and they are the one part of
// a module the shell cannot keep from running once the checks have passed. Anything that needs the
// engine starts in the entry or in the components it registers.
//
// Example:
//     GS_MODULE_ENTRY(types) {
//         types.Register<Game::Hotfix::HotfixGameStart>("Game.Hotfix.HotfixGameStart");
//     }

#include <string_view>
#include <version>

namespace engine {
class TypeRegistry;
}

/// Bumped by hand whenever a public header of the shell changes in a way that breaks modules built
/// before (a changed class layout, virtual table, signature or inline body that modules compile in).
#define GS_MODULE_ABI_VERSION "1"

#if defined(__x86_64__)
#define GS_MODULE_ABI_ARCH "x86_64"
#elif defined(__aarch64__)
#define GS_MODULE_ABI_ARCH "aarch64"
#else
#error "code modules are built for x86-64 or AArch64 only"
#endif

// The C++ library decides the layout of every std::string, std::function and container that crosses the
// boundary. Compilers themselves (GCC, Clang) share the Itanium C++ ABI and are not part of the tag.
#if defined(_LIBCPP_VERSION)
#define GS_MODULE_ABI_STDLIB "libc++"
#elif defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
#define GS_MODULE_ABI_STDLIB "libstdc++-cxx11"
#elif defined(__GLIBCXX__)
#define GS_MODULE_ABI_STDLIB "libstdc++-cow"
#else
#define GS_MODULE_ABI_STDLIB "unknown-stdlib"
#endif

// The checked containers of libstdc++ have other layouts than the plain ones.
#if defined(_GLIBCXX_DEBUG)
#define GS_MODULE_ABI_VARIANT ";checked-containers"
#else
#define GS_MODULE_ABI_VARIANT ""
#endif

/// The tag a module must carry to be loaded, for instance "gameshell-abi-1;x86_64;libstdc++-cxx11".
#define GS_MODULE_ABI_TAG                                                                                              \
    "gameshell-abi-" GS_MODULE_ABI_VERSION ";" GS_MODULE_ABI_ARCH ";" GS_MODULE_ABI_STDLIB GS_MODULE_ABI_VARIANT

/// Keeps a symbol in the dynamic symbol table even when the module builds with hidden visibility.
#define GS_MODULE_EXPORT __attribute__((visibility("default"), used))

/// Defines the module's ABI tag and opens the definition of its entry; `registry` names the
/// `engine::TypeRegistry&` parameter. Use it once per module, at namespace scope, followed by the body.
#define GS_MODULE_ENTRY(registry)                                                                                      \
    extern "C" GS_MODULE_EXPORT const char gameshell_module_abi[sizeof(GS_MODULE_ABI_TAG)] = GS_MODULE_ABI_TAG;        \
    extern "C" GS_MODULE_EXPORT void gameshell_module_register(::engine::TypeRegistry& registry)

namespace platform::hotupdate {

/// The entry's type: called on the main thread, after the module's checks passed and it was mapped.
using ModuleEntry = void (*)(engine::TypeRegistry&);

/// Names of the two symbols every module exports (see GS_MODULE_ENTRY).
inline constexpr std::string_view kModuleAbiSymbol = "gameshell_module_abi";
inline constexpr std::string_view kModuleEntrySymbol = "gameshell_module_register";

} // namespace platform::hotupdate
