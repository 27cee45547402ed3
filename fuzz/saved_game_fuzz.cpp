// Any bytes as a saved game: read by the saved game reader, then chosen, played, saved and read
// back by the whole program. Nothing may land outside the board or the arrays.
//
// Every input is X.RSR, the only file of a folder in memory, read into a System of its own; the
// walk through the program runs once for each reading.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/file_selection.h"
#include "files/saved_game.h"
#include "fuzz_support.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "state/system.h"
#include "support/soak_engine.h"

namespace {

constexpr const char* target = "saved_game_fuzz";

[[noreturn]] void fault(const std::string& what) {
    rupa_fuzz::fault(target, what);
}
void check(const std::string& what) {
    rupa_fuzz::check(target, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    rupa_fuzz::FileInput input(target, "X.RSR", data, size);
    saved_game_read(sys(), "X.RSR");
    // Cells and clues only for a board the arrays hold; nothing at all for any other size.
    check(rupa_soak::board_fault());
    const bool fits = sys().puzzle.width >= 1 && sys().puzzle.width <= max_board_width &&
                      sys().puzzle.height >= 1 && sys().puzzle.height < cell_rows_capacity;
    if (!fits) {
        for (const auto& column : sys().puzzle.cells)
            for (int16_t cell : column)
                if (cell != 0) fault("a cell read for a board the arrays cannot hold");
        for (const auto& row : sys().puzzle.row_clues)
            for (int16_t clue : row)
                if (clue != 0) fault("a row clue read for a board the arrays cannot hold");
        for (const auto& column : sys().puzzle.column_clues)
            for (int16_t clue : column)
                if (clue != 0) fault("a column clue read for a board the arrays cannot hold");
    }

    input.walk();
    return 0;
}
