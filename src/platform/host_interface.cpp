/*
 * Keeps the current host in the machine and ends the program through it.
 */
#include "platform/host_interface.h"

#include <chrono>
#include <thread>

#include "platform/machine.h"

namespace platform {

void Host::show_and_wait(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void set_host(Host* host) {
    machine().host = host;
}

Host* host() {
    return machine().host;
}

void end_program(int status) {
    machine().exit_status = status;
    // With no host registered, the status is still recorded and the exception still thrown.
    if (Host* current = host()) current->program_ending(status);
    throw ProgramExit{status};
}

}  // namespace platform
