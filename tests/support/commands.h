// Running other programs from a test: tmux, the players, shell lines.
#pragma once

#include <string>
#include <vector>

namespace rupa_test {

// Runs a program (looked up on PATH) with these arguments, its standard error silenced; true
// when it exited with 0. Its standard output goes to output when one is given.
bool run_command(const std::vector<std::string>& arguments, std::string* output = nullptr);

// The text as one word of a POSIX shell line, whatever it holds.
std::string shell_quoted(const std::string& text);

}  // namespace rupa_test
