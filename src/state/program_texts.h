// Every text the program shows, in Japanese (its own) and in English, in one table. Each
// English text takes the same bytes on the screen as its Japanese one, so the screens keep
// their places, widths and wipes in either language.
#pragma once

#include <cstdint>

enum class TextId : uint8_t {
    program_title,
    column_clue_heading,
    row_clue_heading,
    help_heading,
    help_row_3,
    help_row_4,
    help_row_5,
    help_row_7,
    help_row_8,
    help_row_9,
    help_row_14,
    help_row_15,
    help_row_16,
    help_row_18,
    help_row_19,
    help_row_20,
    usage_too_many,
    usage_how,
    usage_command,
    usage_range,
    usage_end,
    no_file,
    no_file_press_a_key,
    too_wide,
    widest,
    too_tall,
    tallest,
    press_a_key,
    no_cells,
    unreadable,
    write_failure,
    // The comforts', shown only when the player asked for them.
    saved_note,
    solved_note,
    count,
};

// The text in the language of the settings, as Shift-JIS bytes.
const char* program_text(TextId id);

// The comforts' messages: printf formats, of whatever width (each message is printed in a row
// of its own, cut at 64 bytes).
enum class FormatId : uint8_t {
    row_name,     // %d: the row
    column_name,  // %d: the column
    fill_cell,    // %d
    fill_cells,   // %d-%d
    cross_cell,   // %d
    cross_cells,  // %d-%d
    line_step,    // %s: the line, %s: what to do, %s: why
    covered,      // %d: the run's length
    unreached,
    every_way,
    probe_fill,     // %d,%d: column and row, %s: the line the other way breaks
    probe_cross,    // likewise
    picture_fill,   // %d,%d
    picture_cross,  // %d,%d
    several_pictures,
    no_picture,
    marks_do_not_fit,  // %s: the line
    wrong_marks_hint,  // %d: how many
    solved_already,
    wrong_marks,  // %d: how many
    no_wrong_marks,
    count,
};
const char* program_format(FormatId id);
