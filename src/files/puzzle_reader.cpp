#include "files/puzzle_reader.h"

#include <cstring>

#include "platform/dos_file.h"
#include "state/system.h"
#include "text/shift_jis.h"

namespace {

// One line as the C library's line reading delivers it: at most 127 bytes and a NUL.
constexpr int line_buffer_size = 128;
constexpr int16_t title_bytes = 30;
constexpr unsigned char empty_square_lead = 0x81;
constexpr unsigned char empty_square_trail = 0xA0;
constexpr unsigned char line_feed = 0x0A;
constexpr int16_t largest_height_count = 32767;
constexpr int16_t field_bytes = 2;

bool is_lead_byte(unsigned char byte) {
    return shift_jis::is_lead_byte(byte);
}

bool is_separator(unsigned char byte) {
    return (byte >= 0x21 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x40) ||
           (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7E) ||
           (byte >= 0xA1 && byte <= 0xA5);
}

bool is_grid_line(const char* line) {
    return static_cast<unsigned char>(line[0]) == empty_square_lead &&
           static_cast<unsigned char>(line[1]) == empty_square_trail;
}

int16_t line_length(const char* line) {
    return static_cast<int16_t>(std::strlen(line));
}

// Bytes less characters: each double-byte character adds one. A lead byte that ends the line
// has no partner and is no character, so it adds one as well.
int16_t double_byte_count(const char* line) {
    const int16_t length = line_length(line);
    int16_t characters = 0;
    int16_t i = 0;
    while (i < length) {
        if (is_lead_byte(static_cast<unsigned char>(line[i]))) {
            if (i + 1 < length) ++characters;
            i = static_cast<int16_t>(i + 2);
        } else {
            ++characters;
            ++i;
        }
    }
    return static_cast<int16_t>(length - characters);
}

// Columns the clue pass may fill: never beyond the arrays, whatever width the size pass found.
int16_t stored_columns(const PuzzleState& puzzle) {
    if (puzzle.width < 0) return 0;
    return puzzle.width < max_board_width ? puzzle.width : max_board_width;
}

// The bytes from first to last (exclusive) of a line, converted. A token of any length is
// converted whole: it is copied into a buffer as large as the line it came from.
int16_t token_value(const char* first, const char* last) {
    char token[line_buffer_size];
    const auto length = static_cast<std::size_t>(last - first);
    std::memcpy(token, first, length);
    token[length] = '\0';
    return number_conversion(token);
}

void store_row_clue(PuzzleState& puzzle, int16_t row, int16_t entry, int16_t value) {
    // Rows past the arrays and clues past the sixteenth are dropped.
    if (row < cell_rows_capacity && entry < row_clue_entries) puzzle.row_clues[row][entry] = value;
}

void read_row_clues(PuzzleState& puzzle, const char* line, int16_t row) {
    const int16_t length = line_length(line);
    // A line shorter than its grid part has an empty clue text, which gives one clue 0.
    const int grid_bytes = field_bytes * (puzzle.width > 0 ? puzzle.width : 0);
    const int16_t offset = grid_bytes < length ? static_cast<int16_t>(grid_bytes) : length;
    const char* token_start = line + offset;
    const char* end = line + length;
    int16_t entry = 0;
    for (const char* p = token_start; p < end; ++p) {
        if (is_separator(static_cast<unsigned char>(*p))) {
            ++entry;
            store_row_clue(puzzle, row, entry, token_value(token_start, p));
            token_start = p + 1;
        }
    }
    ++entry;
    store_row_clue(puzzle, row, entry, token_value(token_start, end));
}

void read_column_clues(PuzzleState& puzzle, char* line, int16_t entry) {
    // Lines past the fourteenth are dropped.
    if (entry >= column_clue_entries) return;
    const int16_t columns = stored_columns(puzzle);
    // Only the fields that are stored need filling up; they lie well inside the buffer.
    const int16_t wanted = static_cast<int16_t>(field_bytes * columns);
    const int16_t length = line_length(line);
    if (length < wanted) {
        std::memset(line + length, ' ', static_cast<std::size_t>(wanted - length));
        line[wanted] = '\0';
    }
    for (int16_t c = 1; c <= columns; ++c) {
        const char* field = line + field_bytes * (c - 1);
        puzzle.column_clues[c][entry] = token_value(field, field + field_bytes);
    }
}

}  // namespace

int16_t number_conversion(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Kept to the low 16 bits as it grows, so no number is too long.
    uint16_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*p - '0'));
        ++p;
    }
    if (negative) value = static_cast<uint16_t>(0u - value);
    return static_cast<int16_t>(value);
}

// A file that cannot be opened leaves the state as it is; the caller reports it.
void size_pass(System& system, const char* name) {
    PuzzleState& puzzle = system.puzzle;
    platform::DosFile* file = platform::dos_fopen(name, "rt");
    if (file == nullptr) return;
    char line[line_buffer_size];
    if (platform::dos_fgets(line, line_buffer_size, file) == nullptr) {
        // A file without a first line has an empty title.
        puzzle.title[0] = '\0';
        platform::dos_fclose(file);
        return;
    }
    int16_t length = line_length(line);
    if (length >= title_bytes) {
        length = title_bytes;
        if (is_lead_byte(static_cast<unsigned char>(line[title_bytes - 1])))
            line[title_bytes - 1] = static_cast<char>(line_feed);
    }
    std::memcpy(puzzle.title, line, static_cast<std::size_t>(length));
    puzzle.title[length] = '\0';
    while (platform::dos_fgets(line, line_buffer_size, file) != nullptr) {
        if (!is_grid_line(line)) continue;
        // Counted on without storing, so that an oversized board is refused; held at the
        // largest count so that no number of rows wraps round to an acceptable one.
        if (puzzle.height < largest_height_count) ++puzzle.height;
        puzzle.width = double_byte_count(line);
    }
    platform::dos_fclose(file);
}

bool clue_pass_wanted(const System& system) {
    const PuzzleState& puzzle = system.puzzle;
    return puzzle.width <= max_board_width && puzzle.height <= max_board_height + 1;
}

void clue_pass(System& system, const char* name) {
    PuzzleState& puzzle = system.puzzle;
    platform::DosFile* file = platform::dos_fopen(name, "rt");
    if (file == nullptr) return;
    char line[line_buffer_size];
    // The title line is never a row, whatever it begins with.
    if (platform::dos_fgets(line, line_buffer_size, file) == nullptr) {
        platform::dos_fclose(file);
        return;
    }
    int16_t row = 0;
    int16_t entry = 0;
    bool grid_seen = false;
    while (platform::dos_fgets(line, line_buffer_size, file) != nullptr) {
        if (is_grid_line(line)) {
            grid_seen = true;
            if (row < cell_rows_capacity) ++row;
            read_row_clues(puzzle, line, row);
        } else if (grid_seen && line_length(line) > 0) {
            if (entry < column_clue_entries) ++entry;
            read_column_clues(puzzle, line, entry);
        }
    }
    platform::dos_fclose(file);
}
