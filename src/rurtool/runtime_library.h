// Libraries rurtool reads some files with (expat for XML, libpng for PNG). Where rurtool is a
// shared-library program they are opened only when a file needs them, so that a check of a
// puzzle file starts with libc alone; the package depends on them as usual. Where it is one
// static program (RUPA_RURTOOL_LINKED) they are linked in, and the same calls find the
// linked functions.
#pragma once

#include <string>
#include <type_traits>

#include "rurtool/tool_error.h"

// The name of a library function and, where the libraries are linked in, its address; a null
// pointer of its type otherwise, which does not need the function at link time. The last two
// arguments of RuntimeLibrary::find.
// clang-format off
#ifdef RUPA_RURTOOL_LINKED
#define RURTOOL_FUNCTION(function) #function, (&function)
#else
#define RURTOOL_FUNCTION(function) #function, (static_cast<decltype(&function)>(nullptr))
#endif
// clang-format on

namespace rurtool {

class RuntimeLibrary {
  public:
    // Opens the library of that file name (its soname), once; nothing is thrown. Where the
    // libraries are linked in there is nothing to open.
    explicit RuntimeLibrary(const char* soname);
    ~RuntimeLibrary();
    RuntimeLibrary(const RuntimeLibrary&) = delete;
    RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

    // Whether the library and every function asked of it were found; if not, failure() says
    // why.
    bool loaded() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }

    // Finds the function of that name with the type of the declaration given (linked is its
    // address where it is linked in: RURTOOL_FUNCTION gives both); once one is missing (or the
    // library is), loaded() is false and failure() says why.
    template <typename Function>
    void find(Function*& function, const char* name, std::type_identity_t<Function>* linked) {
#ifdef RUPA_RURTOOL_LINKED
        static_cast<void>(name);
        function = linked;
#else
        static_cast<void>(linked);
        function = reinterpret_cast<Function*>(symbol(name));
#endif
    }

  private:
#ifndef RUPA_RURTOOL_LINKED
    void* symbol(const char* name);

    void* handle_ = nullptr;
#endif
    std::string failure_;
};

#ifdef RUPA_RURTOOL_LINKED
// No dlopen at all in a static program: glibc's would need the shared C library after all.
inline RuntimeLibrary::RuntimeLibrary(const char*) {}
inline RuntimeLibrary::~RuntimeLibrary() = default;
#endif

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
