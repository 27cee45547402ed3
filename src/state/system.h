// The system's whole state in one place, one part per module, so that a fresh System is the
// program at start: resetting is assigning one, and no module's part can be forgotten.
#pragma once

#include "state/assist_state.h"
#include "state/clock_state.h"
#include "state/colour_roles.h"
#include "state/console_state.h"
#include "state/file_list.h"
#include "state/key_state.h"
#include "state/play_state.h"
#include "state/puzzle_state.h"
#include "state/screen_view.h"
#include "state/settings.h"

struct System {
    PuzzleState puzzle;
    FileList files;
    ColourRoles colours;
    ClockState clock;
    ConsoleState console;
    KeyState keys;
    PlayState play;
    ScreenView view;
    Settings settings;
    AssistState assist;
};

// The instance every procedure works on: the program's own, or one a tool pointed them at.
System& sys();

// Points the procedures at another System for as long as it lives (a tool or a test reading
// files into a System of its own), then back at the one they used before.
class SystemInUse {
  public:
    explicit SystemInUse(System& system);
    ~SystemInUse();
    SystemInUse(const SystemInUse&) = delete;
    SystemInUse& operator=(const SystemInUse&) = delete;

  private:
    System* previous_;
};
