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
    // The program ends with this status: put back whatever the host changed. Called once.
    virtual void program_ending(int status) = 0;
};

// The host the platform talks to; none is a machine with no keyboard and no screen to show.
void set_host(Host* host);
Host* host();

// What the platform throws to end the program: every host's main catches it and returns
// the status, so that no state is left half-written behind the program's back.
struct ProgramExit {
    int status;
};

}  // namespace platform
