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
