// Starting the program on the stand-in machine, as every host does it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "state/settings.h"

namespace host {

// Switches the machine on, lets the host set it up (its clock, say), then runs the program with
// these arguments (its name first) and the player's settings until it ends; returns its exit
// status. Exceptions other than the program's end pass through.
int run_program(const std::vector<std::string>& arguments,
                const std::function<void()>& after_power_on = {}, const Settings& settings = {});

}  // namespace host
