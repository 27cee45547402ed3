// Every module of the system back to its state at program start.
#pragma once

namespace rupa {
void reset_system();
}
