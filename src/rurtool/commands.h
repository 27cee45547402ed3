// The commands of rurtool: check, solve, make, import and generate.
#pragma once

#include <string>
#include <vector>

#include "rurtool/text_output.h"

namespace rurtool {

// Exit statuses of make, import and solve. check has its own (see check_status).
constexpr int status_done = 0;
constexpr int status_warned =
    1;  // done, but the result needs a look (or solve found no one solution)
constexpr int status_failed =
    2;  // nothing done: bad arguments, a file that cannot be read, a refusal

// check and solve when the solver gave no verdict within --limit.
constexpr int status_undecided = 3;
// Any command stopped by Ctrl+C.
constexpr int status_interrupted = 130;

// arguments without the program name. Reports go to out, errors to err.
int run(const std::vector<std::string>& arguments, TextOutput& out, TextOutput& err);

int run_check(const std::vector<std::string>& arguments, TextOutput& out, TextOutput& err);
int run_solve(const std::vector<std::string>& arguments, TextOutput& out, TextOutput& err);
int run_make(const std::vector<std::string>& arguments, TextOutput& out, TextOutput& err);
int run_generate(const std::vector<std::string>& arguments, TextOutput& out, TextOutput& err);
int run_import(const std::vector<std::string>& arguments, TextOutput& out, TextOutput& err);

}  // namespace rurtool
