// Any bytes as a puzzle file: read by the two passes as the file selection runs them, then
// chosen, played, saved and read back by the whole program. Nothing may land outside the board.
//
// Every input is X.RUR, the only file of a folder in memory, read into a System of its own; the
// walk through the program runs once for each reading.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/file_selection.h"
#include "files/puzzle_reader.h"
#include "fuzz_support.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "state/system.h"
#include "support/soak_engine.h"

namespace {

constexpr std::size_t puzzle_title_limit = 30;

constexpr const char* target = "puzzle_reader_fuzz";

[[noreturn]] void fault(const std::string& what) {
    rupa_fuzz::fault(target, what);
}
void check(const std::string& what) {
    rupa_fuzz::check(target, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    rupa_fuzz::FileInput input(target, "X.RUR", data, size);
    size_pass(sys(), "X.RUR");
    if (clue_pass_wanted(sys())) clue_pass(sys(), "X.RUR");
    check(rupa_soak::board_fault());
    // A puzzle file brings no cells, and at most 30 bytes of title.
    for (const auto& column : sys().puzzle.cells)
        for (int16_t cell : column)
            if (cell != cell_empty) fault("the puzzle reader set a cell");
    if (std::strlen(sys().puzzle.title) > puzzle_title_limit) fault("title longer than 30 bytes");
    if (sys().puzzle.width < 0 || sys().puzzle.height < 0) fault("negative size");

    input.walk();
    return 0;
}
