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
    Machine& switched_on = machine();
    switched_on.text.reset();
    switched_on.graphics.reset();
    switched_on.keyboard.reset();
    switched_on.clock.reset();
    switched_on.text_cursor_visible = true;
    switched_on.exit_status.reset();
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
