// rurtool check: what the player makes of a puzzle file, what in it is probably a mistake,
// and how many pictures its clues allow.
#pragma once

#include <string>
#include <vector>

#include "rurtool/solver_names.h"
#include "rurtool/format_limits.h"
#include "rurtool/puzzle_load.h"

namespace rurtool {

struct Warning {
    std::string kind;     // a fixed word for machines, e.g. "long_token"
    std::string message;  // for people, UTF-8
};

// undecided: the solver stopped at its time limit, or was stopped.
enum class Outcome { none, one, several, not_solved, undecided };

struct CheckReport {
    std::string file;
    std::string format;  // "" for a puzzle file, else the other program's format it holds
    bool readable = false;
    std::string error;  // why the file could not be read
    std::string title;  // UTF-8
    int width = 0;
    int height = 0;
    std::vector<Warning> warnings;
    // What is no fault of the puzzle but worth knowing: that the player does not read its
    // format, or that import would refuse it. Notes leave the status as it is.
    std::vector<Warning> notes;
    Outcome outcome = Outcome::not_solved;
    std::vector<Picture> pictures;  // the solution, or two of them
    Grade grade = Grade::none;      // of one solution
    Decided decided;                // what the solver had proved when it stopped
    bool stopped = false;           // by the stop flag (Ctrl+C)

    bool clean() const { return readable && warnings.empty() && outcome == Outcome::one; }
};

// What the file's text holds that the reader passes over or takes silently.
std::vector<Warning> text_warnings(const LoadedPuzzle& puzzle);
// What the clues as read hold that cannot be meant: lists cut short, clues that cannot fit,
// totals that differ, boards the player refuses or that are empty.
std::vector<Warning> clue_warnings(const LoadedPuzzle& puzzle);
// Whether a .non or webpbn XML board of this size is solved: 1 x 1 to 99 x 99.
bool foreign_board_solved(int width, int height);
// Whether the board is one the solver can be given: read whole and within the player's limits.
bool solvable_board(const LoadedPuzzle& puzzle);

// A file in which the player's reader finds no board but that holds a .non or webpbn XML
// puzzle is checked as that (boards to 99 x 99), with a note. options.grade is taken as set.
CheckReport check_puzzle(const std::string& path, const SolveOptions& options = {});

// 0 when every file has exactly one solution and no warning, 2 when a file cannot be read,
// 3 when the solver gave no verdict on one in time, 1 otherwise.
int check_status(const std::vector<CheckReport>& reports);

// A picture as rows of "■" (filled) and "□" (empty), UTF-8.
std::vector<std::string> picture_rows(const Picture& picture);
// Pictures side by side, three spaces apart.
std::vector<std::string> pictures_side_by_side(const std::vector<Picture>& pictures);

// The picture as far as it is decided: "■" filled, "□" empty, "?" not known, UTF-8.
std::vector<std::string> decided_rows(const Decided& decided);

std::string outcome_word(Outcome outcome);
// "easy", "medium", "hard"; "" for none.
std::string grade_word(Grade grade);
std::string report_text(const CheckReport& report);
std::string reports_json(const std::vector<CheckReport>& reports, int status);

}  // namespace rurtool
