/*
 * For the guard's lifetime SIGINT only sets a flag, so the running code has to poll it to stop.
 */
#include "rurtool/stop_signal.h"

namespace rurtool {

volatile std::sig_atomic_t interrupted = 0;

namespace {

extern "C" void note_interrupt(int) {
    interrupted = 1;
}

}  // namespace

StopOnInterrupt::StopOnInterrupt() {
    // Cleared before the handler goes in, so no new signal is wiped.
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    installed_ = sigaction(SIGINT, &action, &previous_) == 0;
}

StopOnInterrupt::~StopOnInterrupt() {
    if (installed_) sigaction(SIGINT, &previous_, nullptr);
}

}  // namespace rurtool
