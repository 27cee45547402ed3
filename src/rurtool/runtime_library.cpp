/*
 * Opens a shared library and looks up its functions by name, keeping a failure as text for the
 * caller to read later.
 */
#include "rurtool/runtime_library.h"

// Nothing here where the libraries are linked in (runtime_library.h).
#ifndef RUPA_RURTOOL_LINKED

#include <dlfcn.h>

namespace rurtool {

RuntimeLibrary::RuntimeLibrary(const char* soname)
    : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        const char* why = dlerror();
        failure_ = why != nullptr ? why : std::string(soname) + ": cannot be loaded";
    }
}

RuntimeLibrary::~RuntimeLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

void* RuntimeLibrary::symbol(const char* name) {
    if (handle_ == nullptr) return nullptr;
    void* found = dlsym(handle_, name);
    // The first failure is kept, so the message names the first function missed, not the last.
    if (found == nullptr && failure_.empty()) failure_ = std::string(name) + " is missing";
    return found;
}

}  // namespace rurtool

#endif
