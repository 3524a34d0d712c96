/*
 * Keeps the dynamic loader's handle of a mapped module and looks up exports through it; destroying
 * the object does not close the handle.
 */
#include "platform/hotupdate/LoadedModule.h"

#include <dlfcn.h>
#include <utility>

namespace platform::hotupdate {

LoadedModule::LoadedModule(std::string name, void* handle, ModuleEntry entry, std::size_t byteSize)
    : _name(std::move(name)), _handle(handle), _entry(entry), _byteSize(byteSize) {}

void* LoadedModule::FindSymbol(const std::string& symbol) const {
    return dlsym(_handle, symbol.c_str());
}

} // namespace platform::hotupdate
