/*
 * Powers the machine on, resets the program's state and runs its entry point, turning the
 * ProgramExit it throws into a returned status.
 */
#include "host/program_runner.h"

#include "app/entry.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "state/system.h"

namespace host {

int run_program(const std::vector<std::string>& arguments,
                const std::function<void()>& after_power_on, const Settings& settings) {
    platform::power_on();
    if (after_power_on) after_power_on();
    sys() = System{};
    // Set after the reset, which would otherwise wipe the settings out.
    sys().settings = settings;
    // The entry point takes writable char pointers, so it gets copies that live until it ends.
    std::vector<std::string> storage = arguments;
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    try {
        program_entry(static_cast<int>(storage.size()), argv.data());
    } catch (const platform::ProgramExit& exit) {
        return exit.status;
    }
}

}  // namespace host
