// A code module for the loader's tests. The definitions its target is built with choose what is wrong
// with it; every variant records what of it ran in a marker file, in the folder that the variable
// GS_HOTUPDATE_TEST_MARKERS names, so a test can tell that a refused module ran nothing.

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/TypeRegistry.h"
#include "platform/hotupdate/ModuleAbi.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

void Mark(const char* what) {
    if (const char* folder = std::getenv("GS_HOTUPDATE_TEST_MARKERS")) {
        std::ofstream(std::string(folder) + "/" GS_TEST_MODULE_ID ".ran", std::ios::app) << what << '\n';
    }
}

// Work in a static initialiser, which real modules must not have: here it is the witness of mapping.
struct InitialiserWitness {
    InitialiserWitness() { Mark("initialised"); }
};
const InitialiserWitness kWitness;

class Probe : public engine::Component {
protected:
    void Awake() override { engine::Log::Info("[HotUpdateTest] " GS_TEST_MODULE_ID " awake"); }
};

#if defined(GS_TEST_MODULE_UNRESOLVED)
extern "C" void gs_test_symbol_that_nobody_defines();
#endif

[[maybe_unused]] void Register(engine::TypeRegistry& types) {
    Mark("entry");
#if defined(GS_TEST_MODULE_UNRESOLVED)
    gs_test_symbol_that_nobody_defines();
#endif
#if defined(GS_TEST_MODULE_THROWS)
    throw std::runtime_error("no room for more types");
#endif
    types.Register<Probe>("HotUpdateTest." GS_TEST_MODULE_ID);
}

} // namespace

#if defined(GS_TEST_MODULE_OTHER_ABI) || defined(GS_TEST_MODULE_NO_ABI) || defined(GS_TEST_MODULE_NO_ENTRY)
#if defined(GS_TEST_MODULE_OTHER_ABI)
extern "C" GS_MODULE_EXPORT const char gameshell_module_abi[] = "gameshell-abi-0;" GS_MODULE_ABI_ARCH;
#elif defined(GS_TEST_MODULE_NO_ENTRY)
extern "C" GS_MODULE_EXPORT const char gameshell_module_abi[sizeof(GS_MODULE_ABI_TAG)] = GS_MODULE_ABI_TAG;
#endif
#if !defined(GS_TEST_MODULE_NO_ENTRY)
extern "C" GS_MODULE_EXPORT void gameshell_module_register(engine::TypeRegistry& types) {
    Register(types);
}
#endif
#else
GS_MODULE_ENTRY(types) {
    Register(types);
}
#endif
