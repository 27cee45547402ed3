#include "state/system.h"

namespace {
// Made at the first sys() with no other System in use: a tool that reads into Systems of its
// own never fills the program's 80 KB.
System* system_in_use = nullptr;

System& program_system() {
    static System system;
    return system;
}
}  // namespace

System& sys() {
    if (!system_in_use) [[unlikely]]
        system_in_use = &program_system();
    return *system_in_use;
}

SystemInUse::SystemInUse(System& system) : previous_(system_in_use) {
    system_in_use = &system;
}

SystemInUse::~SystemInUse() {
    system_in_use = previous_;
}
