/*
 * Lists the matching files, lets the player move a highlight over the pages and loads the chosen
 * one. game_load drives it: one scan, then rounds of clearing the puzzle, showing the list,
 * reading the file and checking its size, until a board can be played. The cursor is page and
 * page_position in sys().files, both counted from 1; chosen_number turns them into a slot of
 * file_list, whose slot 0 stays empty. The reading reports back through chosen_file_unreadable and
 * the puzzle's size.
 */
#include "files/file_selection.h"

#include <cstdio>
#include <cstring>

#include "clock/clock.h"
#include "files/puzzle_reader.h"
#include "files/saved_game.h"
#include "pc98/console.h"
#include "pc98/exit_sequences.h"
#include "pc98/keyboard.h"
#include "platform/dos_directory.h"
#include "platform/dos_file.h"
#include "state/program_texts.h"
#include "state/screen_layout.h"
#include "state/shared_texts.h"
#include "state/system.h"

namespace {
// Takes in .RUR and .RSR alike, and other middle letters too; read_chosen_file treats whatever is
// not .RUR as a saved game.
constexpr const char* search_pattern = "*.R?R";
constexpr uint16_t every_kind_of_entry = 0xFFFF;
// Whole pages only, so that a page draw never reads past the list: 62 pages of 16 names.
constexpr int16_t max_listed_names = (file_list_slots - 1) / names_per_page * names_per_page;
constexpr int first_list_row = list_row_offset + 1;
constexpr const char* bar_spaces = "                            ";
static_assert(sizeof "                            " == list_bar_width + 1);
constexpr int16_t cleared_attribute = 225;
constexpr int line_buffer_size = 128;
constexpr int first_cleared_row = 3, last_cleared_row = 20, message_column = 14;

// Page 3, position 5 gives 2 * 16 + 5 = slot 37.
int16_t chosen_number() {
    return static_cast<int16_t>((sys().files.page - 1) * names_per_page +
                                sys().files.page_position);
}

// The fixed width of 12 overwrites the name that stood there before; an unused slot is an empty
// string since the scan and so blanks the field.
void print_name(int row, int16_t slot) {
    set_text_position(text_position(row, list_name_column));
    console_printf("%12s", slot >= 0 && slot < file_list_slots ? sys().files.file_list[slot] : "");
}

[[noreturn]] void no_file_sequence() {
    console_printf("%s", program_text(TextId::no_file));
    console_printf("%s", program_text(TextId::no_file_press_a_key));
    wait_any_key();
    common_exit_sequence();
}

// Three rows of 30 bytes at rows 3 to 5, a key, then the rows blanked again.
void show_message(const char* first, const char* second, const char* third) {
    set_text_attribute(sys().colours.list_colour);
    set_text_position(text_position(3, message_column));
    console_printf("%s", first);
    set_text_position(text_position(4, message_column));
    console_printf("%s", second);
    set_text_position(text_position(5, message_column));
    console_printf("%s", third);
    wait_any_key();
    set_text_attribute(sys().colours.list_colour);
    for (int row = 3; row <= 5; ++row) {
        set_text_position(text_position(row, message_column));
        console_printf("%s", panel_wipe);
    }
}

// CAT.RUR becomes CAT.RSR, and CAT.RSR stays as it is, so saving a resumed game replaces its own
// file. Zeroing first gives the copied base name the NUL that strcat looks for.
void make_save_name(const char* name) {
    FileList& files = sys().files;
    const char* full_stop = std::strchr(name, '.');
    const std::size_t d =
        full_stop ? static_cast<std::size_t>(full_stop - name) : std::strlen(name);
    std::memset(files.save_name, 0, sizeof files.save_name);
    std::memcpy(files.save_name, name, d);
    std::strcat(files.save_name, ".RSR");
}

// A file that cannot be opened, or whose reading fails (one larger than any puzzle or saved
// game can be, say), is refused before either reader sees it.
bool readable_to_the_end(const char* name) {
    platform::DosFile* probe = platform::dos_fopen(name, "rb");
    if (probe == nullptr) return false;
    char chunk[line_buffer_size];
    while (platform::dos_fgets(chunk, sizeof chunk, probe) != nullptr) {
    }
    // dos_fgets gives null both at the end and on an error; the error flag tells them apart and
    // has to be read before the close.
    const bool failed = platform::dos_ferror(probe) != 0;
    platform::dos_fclose(probe);
    return !failed;
}

void read_chosen_file(int16_t g) {
    FileList& files = sys().files;
    const char* name = files.file_list[g];
    make_save_name(name);
    files.chosen_file_unreadable = !readable_to_the_end(name);
    if (files.chosen_file_unreadable) return;
    const char* full_stop = std::strchr(name, '.');
    if (full_stop != nullptr && std::strncmp(full_stop, ".RUR", 4) == 0) {
        // The size pass comes first: the clue pass needs the width to find where the clues begin
        // in a grid line.
        size_pass(sys(), name);
        if (clue_pass_wanted(sys())) clue_pass(sys(), name);
    } else {
        saved_game_read(sys(), name);
    }
}

void clear_list_area() {
    set_text_attribute(cleared_attribute);
    for (int row = first_cleared_row; row <= last_cleared_row; ++row) {
        set_text_position(text_position(row, message_column));
        write_console_string(panel_wipe);
    }
}

void clear_puzzle_state() {
    PuzzleState& puzzle = sys().puzzle;
    // size_pass counts rows up from the present height, so without this a 15-row puzzle after a
    // 20-row one would come out as 35 and be refused. The clue pass stores only the clues it
    // finds, so old ones have to go as well.
    puzzle.height = 0;
    std::memset(puzzle.cells, 0, sizeof puzzle.cells);
    std::memset(puzzle.column_clues, 0, sizeof puzzle.column_clues);
    std::memset(puzzle.row_clues, 0, sizeof puzzle.row_clues);
}
}  // namespace

void directory_scan() {
    FileList& files = sys().files;
    std::memset(files.file_list, 0, sizeof files.file_list);
    platform::DosFindData found;
    if (platform::dos_find_first(search_pattern, every_kind_of_entry, &found) != 0)
        no_file_sequence();
    files.file_count = 0;
    // dos_find_first has already delivered one entry, so it is stored before the next is asked
    // for.
    do {
        // Names past the list's capacity are dropped.
        if (files.file_count < max_listed_names) {
            ++files.file_count;
            std::memcpy(files.file_list[files.file_count], found.name, file_name_size - 1);
            files.file_list[files.file_count][file_name_size - 1] = '\0';
        }
    } while (platform::dos_find_next(&found) == 0);
    // Rounded up: 32 names fill 2 pages, 33 need 3.
    files.page_count = static_cast<int16_t>(files.file_count / names_per_page +
                                            (files.file_count % names_per_page != 0 ? 1 : 0));
    // The list can shrink between two scans here (files removed from outside): the
    // highlight then goes to the last name rather than past the list.
    if (chosen_number() > files.file_count) {
        // With the cursor on slot 37 and 20 names left, page becomes 2 and page_position 20 - 16 =
        // 4.
        files.page = files.page_count;
        files.page_position =
            static_cast<int16_t>(files.file_count - (files.page - 1) * names_per_page);
    }
}

// Draws names only; highlight_move has to follow to show the bar again. On a short last page the
// unused slots wipe the names of the page before.
void page_draw() {
    set_text_attribute(sys().colours.list_colour);
    for (int row = first_list_row; row <= first_list_row + names_per_page - 1; ++row)
        print_name(row, static_cast<int16_t>((sys().files.page - 1) * names_per_page +
                                             (row - list_row_offset)));
}

// The old row is drawn plain before the new one is reversed, so a bar that has not moved still
// ends up highlighted. previous_position is a row within the page: after a page change its name
// comes from the new page.
void highlight_move() {
    FileList& files = sys().files;
    set_text_attribute(sys().colours.list_colour);
    set_text_position(text_position(files.previous_position + list_row_offset, list_bar_column));
    console_printf("%s", bar_spaces);
    print_name(files.previous_position + list_row_offset,
               static_cast<int16_t>((files.page - 1) * names_per_page + files.previous_position));
    set_text_attribute(static_cast<int16_t>(sys().colours.list_colour | attribute_reverse_bit));
    set_text_position(text_position(files.page_position + list_row_offset, list_bar_column));
    console_printf("%s", bar_spaces);
    print_name(files.page_position + list_row_offset, chosen_number());
    files.previous_position = files.page_position;
}

void file_selection_screen() {
    FileList& files = sys().files;
    sys().view.kind = ScreenKind::file_list;
    page_draw();
    highlight_move();
    for (;;) {
        idle_tick();
        switch (read_key()) {
            case key_up:
                if (chosen_number() > 1) {
                    --files.page_position;
                    // From page 2, position 1, the step gives 0, which becomes page 1, position
                    // 16.
                    if (files.page_position == 0) {
                        --files.page;
                        page_draw();
                        files.page_position = names_per_page;
                    }
                }
                highlight_move();
                break;
            case key_down:
                if (files.page_position == names_per_page) {
                    if (files.page < files.page_count) {
                        ++files.page;
                        page_draw();
                        files.page_position = 1;
                    }
                } else if (chosen_number() < files.file_count) {
                    ++files.page_position;
                }
                highlight_move();
                break;
            case key_roll_up:
                if (files.page < files.page_count) {
                    ++files.page;
                    // The row is kept unless the new page is too short: with 20 names, position 9
                    // on page 1 would become slot 25, so it is set to 4.
                    if (chosen_number() > files.file_count)
                        files.page_position = static_cast<int16_t>(
                            files.file_count - (files.page - 1) * names_per_page);
                    page_draw();
                    highlight_move();
                }
                break;
            case key_roll_down:
                if (files.page > 1) {
                    // Pages before the last are full, so the position needs no check here.
                    --files.page;
                    page_draw();
                    highlight_move();
                }
                break;
            case key_escape:
                // No break is needed: the exit sequence does not return, which no_file_sequence
                // relies on too.
                common_exit_sequence();
            case key_return:
                read_chosen_file(chosen_number());
                // Frees the rows that game_load may need for a refusal message.
                clear_list_area();
                return;
            default:
                break;
        }
    }
}

void game_load() {
    PuzzleState& puzzle = sys().puzzle;
    directory_scan();
    for (;;) {
        clear_puzzle_state();
        file_selection_screen();
        bool rejected = false;
        if (sys().files.chosen_file_unreadable) {
            char name_line[save_name_size + 1];
            // 9 blanks, 12 for the name and 9 blanks make up the 30 bytes of a message row.
            std::snprintf(name_line, sizeof name_line, "         %12s         ",
                          sys().files.file_list[chosen_number()]);
            show_message(program_text(TextId::unreadable), name_line,
                         program_text(TextId::press_a_key));
            rejected = true;
        } else {
            // Width and height are tested separately, so a board too large both ways shows two
            // messages, each waiting for a key.
            if (puzzle.width > max_board_width) {
                show_message(program_text(TextId::too_wide), program_text(TextId::widest),
                             program_text(TextId::press_a_key));
                rejected = true;
            }
            if (puzzle.height > max_board_height) {
                show_message(program_text(TextId::too_tall), program_text(TextId::tallest),
                             program_text(TextId::press_a_key));
                rejected = true;
            }
            // A board without a cell cannot be played: refused like one that is too large.
            if (!rejected && (puzzle.width <= 0 || puzzle.height <= 0)) {
                show_message(program_text(TextId::no_cells), panel_wipe,
                             program_text(TextId::press_a_key));
                rejected = true;
            }
        }
        // A refused file leads back to the list without a new scan, with the highlight still on
        // its name.
        if (!rejected) return;
    }
}
