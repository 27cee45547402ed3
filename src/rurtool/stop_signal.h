// Ctrl+C while a command solves: a flag that the solver looks at, so that the command can
// stop at once and tidy the terminal instead of dying in the middle of a line.
#pragma once

#include <csignal>

namespace rurtool {

// Set by the handler of SIGINT while a StopOnInterrupt lives.
extern volatile std::sig_atomic_t interrupted;

// Catches SIGINT from its making to its end, then puts back what was there.
class StopOnInterrupt {
  public:
    StopOnInterrupt();
    ~StopOnInterrupt();
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

  private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

}  // namespace rurtool
