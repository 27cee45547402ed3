#include "app/assist.h"

#include <cstring>

#include "app/board_drawing.h"
#include "pc98/console.h"
#include "platform/dos.h"
#include "state/program_texts.h"
#include "state/system.h"

namespace {
constexpr uint16_t undo_keys[] = {'U', 'u', 0x1A};  // CTRL+Z
constexpr uint16_t redo_keys[] = {'R', 'r', 0x19};  // CTRL+Y
constexpr int note_row = 21;
constexpr int solved_column = 14;
constexpr int saved_column = 40;
constexpr int saved_milliseconds = 1000;

bool assist_on() {
    return sys().settings.assist;
}

bool one_of(uint16_t key, const uint16_t (&keys)[3]) {
    for (uint16_t k : keys)
        if (key == k) return true;
    return false;
}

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
    int16_t entry = 1;
    int16_t run = 0;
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
    return entry >= clue_capacity || clues[entry] == 0;
}

void show_solved_note(bool solved) {
    AssistState& assist = sys().assist;
    if (solved == assist.solved_shown) return;
    assist.solved_shown = solved;
    set_text_attribute(sys().colours.title_colour);
    set_text_position(text_position(note_row, solved_column));
    console_printf("%s", solved ? program_text(TextId::solved_note) : "      ");
}

BoardChangeRecord& record_at(int16_t index) {
    AssistState& assist = sys().assist;
    return assist.history[(assist.first + index) % board_history_capacity];
}

void see_board() {
    std::memcpy(sys().assist.seen, sys().puzzle.cells, sizeof sys().assist.seen);
}

// Puts the cells of a change to its before (undo) or after (redo) and redraws them.
void apply(const BoardChangeRecord& change, bool undo) {
    PuzzleState& puzzle = sys().puzzle;
    for (int16_t i = 0; i < change.count; ++i) {
        puzzle.cells[change.column[i]][change.row[i]] = undo ? change.before[i] : change.after[i];
        cell_redraw(static_cast<int16_t>(board_origin_column + change.column[i] - 1),
                    static_cast<int16_t>(board_origin_row + change.row[i] - 1));
    }
    see_board();
    show_solved_note(board_solved());
}
}  // namespace

bool board_solved() {
    const PuzzleState& puzzle = sys().puzzle;
    const int16_t width = board_width(), height = board_height();
    if (width == 0 || height == 0) return false;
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
    assist.solved_shown = false;
    see_board();
    show_solved_note(board_solved());
}

void assist_board_changed() {
    if (!assist_on()) return;
    AssistState& assist = sys().assist;
    const PuzzleState& puzzle = sys().puzzle;
    BoardChangeRecord change;
    bool too_many = false;
    for (int16_t c = 1; c <= board_width(); ++c)
        for (int16_t r = 1; r <= board_height(); ++r) {
            if (puzzle.cells[c][r] == assist.seen[c][r]) continue;
            if (change.count == cells_per_change) {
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
        if (assist.count == board_history_capacity) {
            assist.first = static_cast<int16_t>((assist.first + 1) % board_history_capacity);
            --assist.count;
        }
        record_at(assist.count) = change;
        assist.done = ++assist.count;
    }
    show_solved_note(board_solved());
}

bool assist_key(uint16_t key) {
    if (!assist_on()) return false;
    AssistState& assist = sys().assist;
    if (one_of(key, undo_keys)) {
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
    console_printf("%*s", static_cast<int>(std::strlen(note)), "");
}
