/*
 * Adds optional help on top of the play loop: it records board changes for undo and redo, and
 * turns the solver's findings into messages, cursor moves and coloured cells. The state lives in
 * sys().assist: seen copies the cells as last recorded, and history is a ring where first is the
 * oldest record, count the records held and done those in effect. The play loop calls
 * assist_game_start once the cells are loaded, offers each key to assist_key first, and calls
 * assist_board_changed after an edit, where the difference from seen becomes a record.
 */
#include "app/assist.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/board_drawing.h"
#include "pc98/console.h"
#include "platform/dos.h"
#include "solver/hint.h"
#include "state/program_texts.h"
#include "state/shared_texts.h"
#include "state/system.h"
#include "text/shift_jis.h"

namespace {
// Both letter cases are listed because one_of compares codes exactly.
constexpr uint16_t undo_keys[] = {'U', 'u', 0x1A};  // CTRL+Z
constexpr uint16_t redo_keys[] = {'R', 'r', 0x19};  // CTRL+Y
constexpr int note_row = 21;
constexpr int solved_column = 14;
constexpr int saved_column = 40;
constexpr int saved_milliseconds = 1000;
constexpr uint16_t hint_keys[] = {'H', 'h'};
constexpr uint16_t error_keys[] = {'E', 'e'};
// A message of the comforts stands in a row of its own under the board, as wide as a blank
// line.
constexpr int message_row = 22;
constexpr int pointed_out_milliseconds = 1000;

// The assist_ entry points ask this first and do nothing when it is false; board_solved does not
// depend on it.
bool assist_on() {
    return sys().settings.assist;
}

// N is deduced from the array, so lists of two and of three keys share this one function.
template <std::size_t N>
bool one_of(uint16_t key, const uint16_t (&keys)[N]) {
    for (uint16_t k : keys)
        if (key == k) return true;
    return false;
}

// Clamped to 0..max_board_width, so that loops over the cells and the line buffer in board_solved
// stay within their arrays whatever width the puzzle holds: -3 gives 0, and a width above the
// maximum gives the maximum.
int16_t board_width() {
    const int16_t width = sys().puzzle.width;
    return width < 0 ? 0 : width > max_board_width ? max_board_width : width;
}
int16_t board_height() {
    const int16_t height = sys().puzzle.height;
    return height < 0 ? 0 : height > max_board_height ? max_board_height : height;
}

// The runs of filled cells along a line against its clues (a list from entry 1, ended by 0 or
// by its capacity): equal, entry for entry.
bool line_matches(const int16_t* cells, int16_t length, const int16_t* clues,
                  int16_t clue_capacity) {
    // Example: cells filled, filled, empty, filled against clues 2, 1, 0. The run of 2 closes at i
    // = 2 and matches entry 1, the run of 1 closes at i = 4 and matches entry 2, and entry 3 is 0,
    // so the line matches.
    int16_t entry = 1;
    int16_t run = 0;
    // Runs one step past the last cell: at i == length no cell is read, and a run that reaches the
    // edge is closed there like any other.
    for (int16_t i = 0; i <= length; ++i) {
        if (i < length && cells[i] == cell_filled) {
            ++run;
            continue;
        }
        if (run == 0) continue;
        if (entry >= clue_capacity || clues[entry] != run) return false;
        ++entry;
        run = 0;
    }
    // Clues left over mean that runs are missing. A line without filled cells arrives here with
    // entry still 1, so it matches just an empty clue list.
    return entry >= clue_capacity || clues[entry] == 0;
}

void show_solved_note(bool solved) {
    AssistState& assist = sys().assist;
    // Prints on a change of state alone, so calling it after each edit costs no output.
    // solved_shown must therefore agree with what the screen shows.
    if (solved == assist.solved_shown) return;
    assist.solved_shown = solved;
    set_text_attribute(sys().colours.title_colour);
    set_text_position(text_position(note_row, solved_column));
    console_printf("%s", solved ? program_text(TextId::solved_note) : "      ");
}

// Index 0 is the oldest record, wherever it lies in the array; the remainder wraps the ring. Undo
// and redo index with done, a new record with count.
BoardChangeRecord& record_at(int16_t index) {
    AssistState& assist = sys().assist;
    return assist.history[(assist.first + index) % board_history_capacity];
}

// Must follow each change of the cells that is already accounted for, or the next comparison in
// assist_board_changed would record it again.
void see_board() {
    std::memcpy(sys().assist.seen, sys().puzzle.cells, sizeof sys().assist.seen);
}

// Puts the cells of a change to its before (undo) or after (redo) and redraws them.
void apply(const BoardChangeRecord& change, bool undo) {
    PuzzleState& puzzle = sys().puzzle;
    for (int16_t i = 0; i < change.count; ++i) {
        puzzle.cells[change.column[i]][change.row[i]] = undo ? change.before[i] : change.after[i];
        // Records hold board positions from 1 while cell_redraw takes screen positions, hence the
        // - 1: board column 1 lies at board_origin_column.
        cell_redraw(static_cast<int16_t>(board_origin_column + change.column[i] - 1),
                    static_cast<int16_t>(board_origin_row + change.row[i] - 1));
    }
    // Without this the undone cells would differ from seen, and the next edit would take them into
    // its own record.
    see_board();
    show_solved_note(board_solved());
}
// The clues and the marks as the solver takes them (rows and columns from 0).
solver::Clues clues_of_board() {
    const PuzzleState& puzzle = sys().puzzle;
    solver::Clues clues;
    for (int16_t r = 1; r <= board_height(); ++r) {
        // A list is added for each row even if it has no clues, so that list r - 1 stays the list
        // of board row r.
        solver::ClueList& list = clues.rows.emplace_back();
        for (int16_t k = 1; k < row_clue_entries && puzzle.row_clues[r][k] != 0; ++k)
            list.push_back(puzzle.row_clues[r][k]);
    }
    for (int16_t c = 1; c <= board_width(); ++c) {
        solver::ClueList& list = clues.columns.emplace_back();
        for (int16_t k = 1; k < column_clue_entries && puzzle.column_clues[c][k] != 0; ++k)
            list.push_back(puzzle.column_clues[c][k]);
    }
    return clues;
}

// Cells go out row by row, so board cell (c, r) gets index (r - 1) * width + (c - 1); errors()
// relies on this order to turn an index back into a position. Filled becomes 1, crossed 0, and any
// other value -1, which covers values that are not one of the known marks.
solver::Marks marks_of_board() {
    const PuzzleState& puzzle = sys().puzzle;
    solver::Marks marks{board_width(), board_height(), {}};
    for (int16_t r = 1; r <= board_height(); ++r)
        for (int16_t c = 1; c <= board_width(); ++c)
            marks.cells.push_back(puzzle.cells[c][r] == cell_filled    ? int8_t{1}
                                  : puzzle.cells[c][r] == cell_crossed ? int8_t{0}
                                                                       : int8_t{-1});
    return marks;
}

// Prints a message in its row, cut at the row's width without splitting a character, and
// the rest of the row blank.
void show_message(const char* text) {
    char row[blank_line_length + 1];
    std::size_t length = 0;
    while (text[length] != '\0' && length < blank_line_length) {
        const auto byte = static_cast<uint8_t>(text[length]);
        const std::size_t width = shift_jis::is_lead_byte(byte) ? 2 : 1;
        // Stops before a two-byte character that would pass the row's end, and before a lead byte
        // whose second byte is missing. With one column left, a two-byte character is dropped and
        // the padding below fills that column.
        if (length + width > blank_line_length || (width == 2 && text[length + 1] == '\0')) break;
        length += width;
    }
    std::memcpy(row, text, length);
    // Padding to the full width erases the tail of a longer message printed earlier, so no wipe is
    // needed between two messages.
    std::memset(row + length, ' ', blank_line_length - length);
    row[blank_line_length] = '\0';
    set_text_attribute(sys().colours.figure_colour);
    set_text_position(text_position(message_row, play_text_column));
    console_printf("%s", row);
    sys().assist.message_shown = true;
}

// message_shown spares the output when nothing is there, since this runs for each key pressed.
void wipe_message() {
    if (!sys().assist.message_shown) return;
    set_text_position(text_position(message_row, play_text_column));
    console_printf("%s", blank_line);
    sys().assist.message_shown = false;
}

// The solver counts lines from 0 and the player from 1: index 0 is printed as 1. The text is
// returned as a string, so it outlives the local buffer.
std::string line_name(solver::LineKind kind, int index) {
    char name[24];
    std::snprintf(
        name, sizeof name,
        program_format(kind == solver::LineKind::row ? FormatId::row_name : FormatId::column_name),
        index + 1);
    return name;
}

// The hint's words, in the language of the settings.
std::string hint_text(const solver::Hint& hint) {
    // Larger than the message row on purpose of the cut: snprintf ends an overlong text within the
    // buffer, and show_message then trims it to the row on a character boundary.
    char text[2 * blank_line_length];
    switch (hint.kind) {
        case solver::HintKind::line: {
            // A step on a line is put together from three parts: the line's name, the cells and
            // the reason. Cells are shifted to count from 1, so first 2 and last 4 are printed as
            // 3 and 5, and a single cell has a wording of its own.
            char cells[32];
            if (hint.first == hint.last)
                std::snprintf(
                    cells, sizeof cells,
                    program_format(hint.filled ? FormatId::fill_cell : FormatId::cross_cell),
                    hint.first + 1);
            else
                std::snprintf(
                    cells, sizeof cells,
                    program_format(hint.filled ? FormatId::fill_cells : FormatId::cross_cells),
                    hint.first + 1, hint.last + 1);
            char why[48];
            // This reason takes the run's length as an argument; the other two are fixed wordings
            // and are copied through "%s".
            if (hint.reason == solver::LineReason::covered)
                std::snprintf(why, sizeof why, program_format(FormatId::covered), hint.run_length);
            else
                std::snprintf(why, sizeof why, "%s",
                              program_format(hint.reason == solver::LineReason::unreached
                                                 ? FormatId::unreached
                                                 : FormatId::every_way));
            std::snprintf(text, sizeof text, program_format(FormatId::line_step),
                          line_name(hint.line, hint.line_index).c_str(), cells, why);
            break;
        }
        case solver::HintKind::probe:
            std::snprintf(
                text, sizeof text,
                program_format(hint.filled ? FormatId::probe_fill : FormatId::probe_cross),
                hint.column + 1, hint.row + 1, line_name(hint.line, hint.line_index).c_str());
            break;
        case solver::HintKind::picture:
            std::snprintf(
                text, sizeof text,
                program_format(hint.filled ? FormatId::picture_fill : FormatId::picture_cross),
                hint.column + 1, hint.row + 1);
            break;
        case solver::HintKind::several:
            return program_format(FormatId::several_pictures);
        case solver::HintKind::no_picture:
            return program_format(FormatId::no_picture);
        case solver::HintKind::contradiction:
            std::snprintf(text, sizeof text, program_format(FormatId::marks_do_not_fit),
                          line_name(hint.line, hint.line_index).c_str());
            break;
        case solver::HintKind::wrong_marks:
            std::snprintf(text, sizeof text, program_format(FormatId::wrong_marks_hint),
                          hint.wrong);
            break;
        case solver::HintKind::solved:
            return program_format(FormatId::solved_already);
    }
    return text;
}

// The kinds for which hint() uses the hint's column and row. For the others the cursor stays where
// it is and the message alone answers.
bool points_at_a_cell(solver::HintKind kind) {
    return kind == solver::HintKind::line || kind == solver::HintKind::probe ||
           kind == solver::HintKind::picture || kind == solver::HintKind::wrong_marks;
}

// The next cell that follows from the clues, with the reason: the cursor goes there and the
// player marks it.
void hint() {
    // Without cells there is nothing to solve. assist_key still counts the key as handled.
    if (board_width() == 0 || board_height() == 0) return;
    solver::Hint found;
    found.kind = solver::HintKind::solved;
    // The solver is not asked about a board that already matches its clues; the kind set above
    // then stands.
    if (!board_solved()) found = solver::next_hint(clues_of_board(), marks_of_board());
    if (points_at_a_cell(found.kind)) {
        PuzzleState& puzzle = sys().puzzle;
        // The hint's column and row count from 0, so they are added to the origin without the - 1
        // that board positions need. Nothing is drawn here: the play loop's refresh moves the
        // cursor block after assist_key returns true.
        puzzle.cursor_column = static_cast<int16_t>(board_origin_column + found.column);
        puzzle.cursor_row = static_cast<int16_t>(board_origin_row + found.row);
    }
    show_message(hint_text(found).c_str());
}

// The marks the one picture does not have, shown for a moment, and how many.
void errors() {
    if (board_width() == 0 || board_height() == 0) return;
    const solver::WrongMarks wrong = solver::wrong_marks(clues_of_board(), marks_of_board());
    char text[2 * blank_line_length];
    // A mark can be called wrong only against a single picture. With none or several, the message
    // says which, and no cell is coloured.
    if (!wrong.one_picture) {
        show_message(
            program_format(wrong.no_picture ? FormatId::no_picture : FormatId::several_pictures));
        return;
    }
    if (wrong.cells.empty()) {
        show_message(program_format(FormatId::no_wrong_marks));
        return;
    }
    std::snprintf(text, sizeof text, program_format(FormatId::wrong_marks),
                  static_cast<int>(wrong.cells.size()));
    show_message(text);
    const int width = board_width();
    // Undoes the row-by-row numbering of marks_of_board: with a width of 10, cell 23 is column 3
    // and row 2, both from 0.
    auto each = [&](auto draw) {
        for (int cell : wrong.cells)
            draw(static_cast<int16_t>(board_origin_column + cell % width),
                 static_cast<int16_t>(board_origin_row + cell / width));
    };
    // The message is printed before the wait, so it can be read beside the coloured cells. The
    // play loop stands still meanwhile; the message stays until the next key.
    each([](int16_t x, int16_t y) { cell_point_out(x, y); });
    platform::show_screen_and_wait(pointed_out_milliseconds);
    // Restores the cells from the puzzle, whose marks were never touched. This also paints over a
    // cursor block on one of them, which the caller's refresh draws again.
    each([](int16_t x, int16_t y) { cell_redraw(x, y); });
}
}  // namespace

bool board_solved() {
    const PuzzleState& puzzle = sys().puzzle;
    const int16_t width = board_width(), height = board_height();
    // An empty board would otherwise pass both loops without a mismatch and count as solved.
    if (width == 0 || height == 0) return false;
    // The cells are stored column by column, so a column can be passed in place from its cell 1. A
    // row is not contiguous and is copied into line first.
    for (int16_t c = 1; c <= width; ++c)
        if (!line_matches(&puzzle.cells[c][1], height, puzzle.column_clues[c], column_clue_entries))
            return false;
    int16_t line[max_board_width];
    for (int16_t r = 1; r <= height; ++r) {
        for (int16_t c = 1; c <= width; ++c) line[c - 1] = puzzle.cells[c][r];
        if (!line_matches(line, width, puzzle.row_clues[r], row_clue_entries)) return false;
    }
    return true;
}

void assist_game_start() {
    if (!assist_on()) return;
    AssistState& assist = sys().assist;
    assist.first = assist.count = assist.done = 0;
    // Cleared before the note is considered: if the last game ended solved and the new board is
    // solved too, show_solved_note would otherwise see no change and print nothing.
    assist.solved_shown = false;
    see_board();
    show_solved_note(board_solved());
}

// Finds the change by comparing the cells with seen instead of being told by the key. Cursor moves
// come here too, as does marking a cell with the value it already has; both give a record of 0
// cells, which is not stored, so redo survives them.
void assist_board_changed() {
    if (!assist_on()) return;
    AssistState& assist = sys().assist;
    const PuzzleState& puzzle = sys().puzzle;
    BoardChangeRecord change;
    change.count = 0;
    bool too_many = false;
    for (int16_t c = 1; c <= board_width(); ++c)
        for (int16_t r = 1; r <= board_height(); ++r) {
            if (puzzle.cells[c][r] == assist.seen[c][r]) continue;
            if (change.count == cells_per_change) {
                // The rest cannot be recorded, and a partial record would undo half a change, so
                // the whole history is dropped below.
                too_many = true;
                continue;
            }
            change.column[change.count] = c;
            change.row[change.count] = r;
            change.before[change.count] = assist.seen[c][r];
            change.after[change.count] = puzzle.cells[c][r];
            ++change.count;
        }
    see_board();
    if (too_many) {
        // No key changes more than a line; should anything else, the history starts here.
        assist.first = assist.count = assist.done = 0;
    } else if (change.count > 0) {
        assist.count = assist.done;  // what was undone cannot be redone after a new change
        // When the ring is full the oldest record gives way. With first at 3, it moves to 4 and
        // count falls by one; the new record's index then wraps round to slot 3, the one just
        // released.
        if (assist.count == board_history_capacity) {
            assist.first = static_cast<int16_t>((assist.first + 1) % board_history_capacity);
            --assist.count;
        }
        record_at(assist.count) = change;
        // After a new change all records held are in effect, so done and count are equal.
        assist.done = ++assist.count;
    }
    show_solved_note(board_solved());
}

// An undo or redo key is handled even when there is nothing to undo or redo, so it never reaches
// the board or the other commands.
bool assist_key(uint16_t key) {
    if (!assist_on()) return false;
    AssistState& assist = sys().assist;
    // The play loop also passes 0 on a pass without a key; wiping then would remove a message
    // almost as soon as it appeared.
    if (key != 0) wipe_message();
    if (one_of(key, hint_keys)) {
        hint();
        return true;
    }
    if (one_of(key, error_keys)) {
        errors();
        return true;
    }
    if (one_of(key, undo_keys)) {
        // Records below done are in effect. With done at 5, undo steps to 4 and reverts record 4;
        // redo then applies record 4 and steps back to 5. The order of the decrement and the
        // increment keeps the two symmetrical.
        if (assist.done > 0) apply(record_at(--assist.done), true);
        return true;
    }
    if (one_of(key, redo_keys)) {
        if (assist.done < assist.count) apply(record_at(assist.done++), false);
        return true;
    }
    return false;
}

void assist_saved() {
    if (!assist_on()) return;
    set_text_attribute(sys().colours.figure_colour);
    set_text_position(text_position(note_row, saved_column));
    const char* note = program_text(TextId::saved_note);
    console_printf("%s", note);
    platform::show_screen_and_wait(saved_milliseconds);
    set_text_position(text_position(note_row, saved_column));
    // Prints as many blanks as the note has bytes. That equals its width on the screen, where a
    // two-byte character takes two columns.
    console_printf("%*s", static_cast<int>(std::strlen(note)), "");
}
