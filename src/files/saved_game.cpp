#include "files/saved_game.h"

#include <cstring>

#include "files/puzzle_reader.h"
#include "pc98/console.h"
#include "pc98/keyboard.h"
#include "platform/dos.h"
#include "platform/dos_file.h"
#include "state/program_texts.h"
#include "state/system.h"

namespace {

constexpr int line_buffer_size = 128;
constexpr int16_t column_clues_saved = column_clue_entries - 1;  // entries 1..14
constexpr int16_t row_clues_saved = row_clue_entries - 1;        // entries 1..16
constexpr int16_t highest_stored_row = cell_rows_capacity - 1;

constexpr int message_row = 21;
constexpr int message_column = 40;
constexpr int pause_colour_digit = 6;
// Long enough to read the message; the original's pause was a loop of console calls.
constexpr int message_milliseconds = 1000;
// As wide as the message: 23 spaces.
constexpr char message_blank[] = "                       \n";

int16_t at_most(int16_t value, int16_t limit) {
    return value < limit ? value : limit;
}

bool write_value(platform::DosFile* file, int16_t value) {
    return platform::dos_fprintf(file, "%d\n", value) >= 0;
}

// Stops at the first write that fails: the file will not be committed anyway.
bool write_contents(platform::DosFile* file) {
    PuzzleState& puzzle = sys().puzzle;
    const auto title_length = static_cast<int>(strnlen(puzzle.title, title_capacity));
    if (platform::dos_fprintf(file, "%.*s", title_length, puzzle.title) < 0) return false;
    if (title_length == 0 || puzzle.title[title_length - 1] != '\n') {
        if (platform::dos_fprintf(file, "\n") < 0) return false;
    }
    if (!write_value(file, puzzle.width) || !write_value(file, puzzle.height)) return false;
    // A loaded board always fits the arrays; the bounds only guard against one that does not.
    const int16_t columns = at_most(puzzle.width, max_board_width);
    const int16_t rows = at_most(puzzle.height, highest_stored_row);
    for (int16_t c = 1; c <= columns; ++c)
        for (int16_t r = 1; r <= rows; ++r)
            if (!write_value(file, puzzle.cells[c][r])) return false;
    for (int16_t c = 1; c <= columns; ++c)
        for (int16_t k = 1; k <= column_clues_saved; ++k)
            if (!write_value(file, puzzle.column_clues[c][k])) return false;
    for (int16_t r = 1; r <= rows; ++r)
        for (int16_t k = 1; k <= row_clues_saved; ++k)
            if (!write_value(file, puzzle.row_clues[r][k])) return false;
    return true;
}

// A value line past the end of the file reads as 0.
int16_t read_value(platform::DosFile* file) {
    char line[line_buffer_size];
    if (platform::dos_fgets(line, line_buffer_size, file) == nullptr) return 0;
    return number_conversion(line);
}

void show_at_message_position(int16_t attribute, const char* text) {
    set_text_attribute(attribute);
    set_text_position(text_position(message_row, message_column));
    console_printf("%s", text);
}

}  // namespace

// Every write and the close are checked, so that a disk that fills up or a name that cannot
// be written shows the failure message rather than leaving a silently damaged saved game; the
// previous saved game stays whole because an incomplete file is never committed.
bool saved_game_write() {
    platform::DosFile* file = platform::dos_fopen(sys().files.save_name, "wt");
    if (file == nullptr) {
        write_failure_sequence();
        return false;
    }
    const bool written = write_contents(file);
    const bool closed = platform::dos_fclose(file) == 0;
    if (written && closed) return true;
    write_failure_sequence();
    return false;
}

void saved_game_read(System& system, const char* name) {
    PuzzleState& puzzle = system.puzzle;
    platform::DosFile* file = platform::dos_fopen(name, "rt");
    // As with a puzzle file, one that cannot be opened leaves the state as it is.
    if (file == nullptr) return;
    char line[line_buffer_size];
    if (platform::dos_fgets(line, line_buffer_size, file) == nullptr) line[0] = '\0';
    std::memcpy(puzzle.title, line, std::strlen(line) + 1);
    // A title of 127 bytes fills the buffer without its line feed, and the write adds one: the
    // rest of such a line is passed over, or the values would be read from the wrong lines and
    // the game saved from it could not be resumed.
    while (std::strlen(line) == line_buffer_size - 1 && line[line_buffer_size - 2] != '\n' &&
           platform::dos_fgets(line, line_buffer_size, file) != nullptr) {
    }
    puzzle.width = read_value(file);
    puzzle.height = read_value(file);
    // Cells and clues only for a size that fits the arrays; the game load refuses the others.
    const bool fits = puzzle.width >= 1 && puzzle.width <= max_board_width && puzzle.height >= 1 &&
                      puzzle.height <= highest_stored_row;
    if (fits) {
        for (int16_t c = 1; c <= puzzle.width; ++c)
            for (int16_t r = 1; r <= puzzle.height; ++r) puzzle.cells[c][r] = read_value(file);
        for (int16_t c = 1; c <= puzzle.width; ++c)
            for (int16_t k = 1; k <= column_clues_saved; ++k)
                puzzle.column_clues[c][k] = read_value(file);
        for (int16_t r = 1; r <= puzzle.height; ++r)
            for (int16_t k = 1; k <= row_clues_saved; ++k)
                puzzle.row_clues[r][k] = read_value(file);
    }
    platform::dos_fclose(file);
}

// Ends where it began, in play: the game is still in memory, and the player can free some
// room or quit and save again.
void write_failure_sequence() {
    const int16_t pause_attribute = sys().console.attribute_table[pause_colour_digit];
    show_at_message_position(sys().colours.figure_colour, program_text(TextId::write_failure));
    platform::show_screen_and_wait(message_milliseconds);
    set_text_attribute(pause_attribute);
    set_text_position(text_position(message_row, message_column));
    console_printf("%s", message_blank);
    set_text_attribute(sys().colours.figure_colour);
    set_text_position(text_position(message_row, message_column));
    console_printf("%s\n", sys().files.save_name);
    wait_any_key();
    show_at_message_position(pause_attribute, message_blank);
}
