// What the file fuzz targets share: reporting a fault, and an input set up as the only file
// of a private directory on a machine just switched on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/support/soak_engine.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "state/system.h"

namespace rupa_fuzz {

[[noreturn]] inline void fault(const char* target, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", target, what.c_str());
    std::abort();
}

// A check of the soak engine: empty when it holds.
inline void check(const char* target, const std::string& what) {
    if (!what.empty()) fault(target, what);
}

// The input written as file_name in a private directory made once, which is the current
// directory while this lives; the machine and every module switched on afresh.
class FileInput {
  public:
    FileInput(const char* target, const char* file_name, const uint8_t* data, std::size_t size)
        : inside_(directory().path()) {
        directory().empty();
        if (!rupa_soak::write_file(file_name, data, size))
            fault(target, std::string("cannot write ") + file_name);
        platform::set_host(nullptr);
        platform::power_on();
        sys() = System{};
    }

  private:
    static const rupa_soak::PrivateDirectory& directory() {
        static const rupa_soak::PrivateDirectory made;
        return made;
    }
    rupa_soak::CurrentDirectory inside_;
};

}  // namespace rupa_fuzz
