/*
 * Hands out the current System through a pointer that SystemInUse swaps, so nested ones must end
 * in reverse order.
 */
#include "state/system.h"

namespace {
System program_system;
System* system_in_use = &program_system;
}  // namespace

System& sys() {
    return *system_in_use;
}

SystemInUse::SystemInUse(System& system) : previous_(system_in_use) {
    system_in_use = &system;
}

SystemInUse::~SystemInUse() {
    system_in_use = previous_;
}
