#include "platform/machine.h"

#include <chrono>
#include <optional>
#include <thread>

#include "platform/dos_directory.h"
#include "platform/host_interface.h"

namespace platform {

namespace {
Host* the_host = nullptr;
// Built at its first use: a tool that reads files without the machine never touches its pages.
std::optional<Machine> the_machine;
}  // namespace

Machine& machine() {
    if (!the_machine) the_machine.emplace();
    return *the_machine;
}

void power_on() {
    Machine& the_machine = machine();
    the_machine.text.reset();
    the_machine.graphics.reset();
    the_machine.keyboard.reset();
    the_machine.clock.reset();
    the_machine.text_cursor_visible = true;
    the_machine.exit_status.reset();
    dos_directory_reset();
}

void Host::show_and_wait(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void set_host(Host* host) {
    the_host = host;
}
Host* host() {
    return the_host;
}

}  // namespace platform
