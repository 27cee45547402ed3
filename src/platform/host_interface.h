// The one way the platform reaches the front-end that shows it: a small table of what a host
// must do, registered by the host before it starts the program.
#pragma once

#include <optional>

#include "platform/keyboard.h"

namespace platform {

class Host {
  public:
    virtual ~Host() = default;
    // The program wants a key and the console buffer is empty. Show what changed, then give the
    // next key, waiting at most timeout_ms for it (negative: as long as it takes). No key within
    // the time: nullopt.
    virtual std::optional<KeyEvent> next_key(int timeout_ms) = 0;
    // The program holds a message up for the player to read: show what changed, then let
    // milliseconds pass (0: none). A host that cannot show anything only waits.
    virtual void show_and_wait(int milliseconds);
    // The program ends with this status: put back whatever the host changed. Called once, by
    // end_program.
    virtual void program_ending(int status) = 0;
};

// The host the platform talks to; none is a machine with no keyboard and no screen to show.
void set_host(Host* host);
Host* host();

// The one way the program ends, whoever ends it: the program itself through MS-DOS's exit
// service, or a host whose player is gone (its window closed, its terminal hung up) from inside
// any of the calls above. The status is recorded in the machine, the host's program_ending is
// called, and ProgramExit unwinds the program to the host's main, which returns the status.
// No host throws ProgramExit or calls dos_exit itself.
[[noreturn]] void end_program(int status);

// What end_program throws: the program's own stack unwinds, so that no state is left
// half-written behind its back.
struct ProgramExit {
    int status;
};

}  // namespace platform
