#pragma once

#include "platform/hotupdate/ModuleAbi.h"

#include <cstddef>
#include <string>

namespace platform::hotupdate {

/// A code module mapped into the process by `ModuleLoader`. It stays mapped until the process ends:
/// its component types and code may be referenced from anywhere, so nothing ever unloads it.
class LoadedModule {
public:
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    /// The name it was loaded under.
    const std::string& Name() const { return _name; }
    /// Size of the module's file, in bytes.
    std::size_t ByteSize() const { return _byteSize; }
    /// The address of a symbol the module exports (a class-wide function of a type, say); null when it
    /// exports none of that name. Main thread, like everything the module's code does.
    void* FindSymbol(const std::string& symbol) const;
    ModuleEntry Entry() const { return _entry; }

private:
    friend class ModuleLoader;
    LoadedModule(std::string name, void* handle, ModuleEntry entry, std::size_t byteSize);

    std::string _name;
    void* _handle;
    ModuleEntry _entry;
    std::size_t _byteSize;
};

} // namespace platform::hotupdate
