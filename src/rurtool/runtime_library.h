// Shared libraries opened only when a file needs them (expat for XML, libpng for PNG), so
// that a check of a puzzle file starts with libc alone. The package depends on them as usual.
#pragma once

#include <string>

#include "rurtool/tool_error.h"

namespace rurtool {

class RuntimeLibrary {
  public:
    // Opens the library of that file name (its soname), once; nothing is thrown.
    explicit RuntimeLibrary(const char* soname);
    ~RuntimeLibrary();
    RuntimeLibrary(const RuntimeLibrary&) = delete;
    RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

    // Finds the function of that name with the type of the declaration given; once one is
    // missing (or the library is), loaded() is false and failure() says why.
    template <typename Function>
    void find(Function*& function, const char* name) {
        function = reinterpret_cast<Function*>(symbol(name));
    }
    bool loaded() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }

  private:
    void* symbol(const char* name);

    void* handle_ = nullptr;
    std::string failure_;
};

// The functions of the library named soname, opened and found (by find, which fills a
// Functions through RuntimeLibrary::find) at the first call. Throws ToolError, saying what
// the library is for (needed_for), when it or one of the functions is missing.
template <typename Functions>
const Functions& library_functions(const char* soname,
                                   void (*find)(RuntimeLibrary& library, Functions& functions),
                                   const char* needed_for) {
    static RuntimeLibrary library(soname);
    static const Functions functions = [&] {
        Functions found;
        find(library, found);
        return found;
    }();
    if (!library.loaded())
        throw ToolError(std::string(needed_for) + ", which cannot be loaded: " + library.failure());
    return functions;
}

}  // namespace rurtool
