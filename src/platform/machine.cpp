#include "platform/machine.h"

#include <optional>

namespace platform {

namespace {
// Built at its first use.
std::optional<Machine> the_machine;
}  // namespace

Machine::Machine() = default;

Machine& machine() {
    if (!the_machine) the_machine.emplace();
    return *the_machine;
}

void power_on() {
    Host* const registered = the_machine ? the_machine->host : nullptr;
    MemoryFolder* const disk = the_machine ? the_machine->memory_folder : nullptr;
    // In place, so that references to the machine and its parts stay good.
    the_machine.emplace();
    the_machine->host = registered;
    the_machine->memory_folder = disk;
}

}  // namespace platform
