/*
 * Runs the whole program in this process on a scripted host whose hook supplies a key at each
 * wait, and inspects the program's global state in that hook before answering. Two drivers do
 * this: the soak draws weighted random keys over generated files until a budget is spent, and the
 * round trip plays a fixed key list that saves a game and loads it again. The fault functions
 * return an empty string when a check holds; during a run a non-empty one becomes a private
 * exception, caught around run_scripted. File names are relative, so a driver first enters its
 * directory or puts the file service on a memory folder.
 */
#include "support/soak_engine.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/key_names.h"
#include "host/scripted_host.h"
#include "platform/dos_directory.h"
#include "platform/host_interface.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/text_screen.h"
#include "state/system.h"
#include "support/puzzle_snapshot.h"
#include "text/sjis_literal.h"

namespace rupa_soak {

namespace {

// The two indices are printed in array order: a 1 at cells[28][3] reads "cell off the board
// [28][3] holds 1".
std::string describe(const char* what, int a, int b, int value) {
    return std::string(what) + " [" + std::to_string(a) + "][" + std::to_string(b) + "] holds " +
           std::to_string(value);
}

}  // namespace

std::string board_fault() {
    const PuzzleState& puzzle = sys().puzzle;
    // The stored size may be anything a file said, so it is clamped before it serves as a bound: a
    // width of 200 counts as max_board_width, and a negative size as 0, which makes every entry
    // off the board. Rows are limited by the array rather than by max_board_height.
    const int columns = std::clamp<int>(puzzle.width, 0, max_board_width);
    const int rows = std::clamp<int>(puzzle.height, 0, cell_rows_capacity - 1);
    for (int c = 0; c < cell_columns_capacity; ++c) {
        for (int r = 0; r < cell_rows_capacity; ++r) {
            const bool on_board = c >= 1 && c <= columns && r >= 1 && r <= rows;
            if (!on_board && puzzle.cells[c][r] != 0)
                return describe("cell off the board", c, r, puzzle.cells[c][r]);
        }
    }
    for (int r = 0; r < cell_rows_capacity; ++r) {
        for (int k = 0; k < row_clue_entries; ++k) {
            // Entry 0 of a clue list must stay 0 even for a row on the board, because clues are
            // numbered from 1.
            const bool stored = r >= 1 && r <= rows && k >= 1;
            if (!stored && puzzle.row_clues[r][k] != 0)
                return describe("row clue off the board", r, k, puzzle.row_clues[r][k]);
        }
    }
    for (int c = 0; c < cell_columns_capacity; ++c) {
        for (int k = 0; k < column_clue_entries; ++k) {
            const bool stored = c >= 1 && c <= columns && k >= 1;
            if (!stored && puzzle.column_clues[c][k] != 0)
                return describe("column clue off the board", c, k, puzzle.column_clues[c][k]);
        }
    }
    // The search is bounded by the array, so a title that lost its terminator is reported instead
    // of being read past its end.
    if (std::memchr(puzzle.title, '\0', sizeof puzzle.title) == nullptr)
        return "title without its end";
    return {};
}

// Checks each pair from both sides, the lead looking right and the trail looking left, so an
// orphan of either kind is found. The first fault in reading order is the one returned.
std::string text_screen_fault() {
    using platform::CellKind;
    const platform::TextScreen& text = platform::machine().text;
    auto where = [](int row, int column) {
        return " at row " + std::to_string(row) + ", column " + std::to_string(column);
    };
    const platform::TextCell* cells = text.cells().data();
    for (int row = 0; row < platform::text_rows; ++row) {
        for (int column = 0; column < platform::text_columns; ++column) {
            const platform::TextCell& cell = cells[row * platform::text_columns + column];
            if (cell.kind == CellKind::single) continue;
            if (cell.kind == CellKind::lead_half) {
                if (!platform::is_sjis_lead_byte(cell.byte1))
                    return "lead half without a lead byte" + where(row, column);
                // Must come before the next cell is read: from the last column, column + 1 would
                // be the first cell of the following row, or lie past the array on the last row.
                if (column + 1 == platform::text_columns)
                    return "lead half in the last column" + where(row, column);
                const platform::TextCell& next = cells[row * platform::text_columns + column + 1];
                if (next.kind != CellKind::trail_half || next.byte1 != cell.byte1 ||
                    next.byte2 != cell.byte2 || next.attribute != cell.attribute)
                    return "lead half without its trail half" + where(row, column);
            } else if (cell.kind == CellKind::trail_half) {
                // The test for column 0 comes first and keeps the index of the left neighbour from
                // reaching into the row above or before the array.
                if (column == 0 ||
                    cells[row * platform::text_columns + column - 1].kind != CellKind::lead_half)
                    return "trail half without its lead half" + where(row, column);
            }
        }
    }
    if (text.row() < 0 || text.row() >= platform::text_rows || text.column() < 0 ||
        text.column() >= platform::text_columns)
        return "text position off the screen";
    return {};
}

// Meaningful only once the program has ended, which is when both callers ask. The key range
// includes both ends, and the first key that differs is named.
std::string key_definition_fault() {
    for (int n = platform::first_editing_key_number; n <= platform::last_editing_key_number; ++n) {
        if (platform::machine().keyboard.definition(n) != platform::default_key_definition(n))
            return "key " + std::to_string(n) + " not written back";
    }
    return {};
}

PrivateDirectory::PrivateDirectory() {
    // With an error code, a system without /dev/shm gives plain false instead of an exception, and
    // the ordinary temporary directory is used.
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string;
    // afterwards it holds the real name, which becomes path_.
    std::string pattern = (base / "rupa-soak-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no private directory");
    path_ = pattern;
}

PrivateDirectory::~PrivateDirectory() {
    std::error_code ignored;
    // The owner's rights are added back first, since entries cannot be removed from a directory
    // without write and search permission. Errors are dropped because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// The directory itself stays, so a process that has it as its current directory can go on using
// it. Entries are removed recursively because the soak's files include directories.
void PrivateDirectory::empty() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

// The previous directory is held as an open descriptor, not as a path, so the way back still works
// if that directory is renamed meanwhile.
CurrentDirectory::CurrentDirectory(const std::string& path)
    : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (previous_ < 0 || chdir(path.c_str()) != 0) throw std::runtime_error("cannot enter " + path);
}

CurrentDirectory::~CurrentDirectory() {
    // A destructor cannot report failure by throwing, so the error is only printed. Nested objects
    // have to end in reverse order for each to return to the right place.
    if (fchdir(previous_) != 0) std::perror("back to the previous directory");
    close(previous_);
}

// An existing file is cut to nothing first. A size of 0 skips the loop, leaves an empty file and
// counts as success.
bool write_file(const std::string& name, const void* bytes, std::size_t size) {
    const int file = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) return false;
    const auto* next = static_cast<const char*>(bytes);
    std::size_t left = size;
    while (left > 0) {
        // write may take fewer bytes than it was given, so the loop goes on from where it stopped.
        // After an error or a write of nothing, left stays above 0 and the result is false, with
        // the part already written still in the file.
        const ssize_t written = write(file, next, left);
        if (written <= 0) break;
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    close(file);
    return left == 0;
}

bool write_file(const std::string& name, const std::string& bytes) {
    return write_file(name, bytes.data(), bytes.size());
}

// Draws no random numbers, so the set is the same for every seed. Everything goes into the current
// directory, which run_once empties beforehand.
void write_soak_files() {
    // Row r gets r % 5 + 1 numbers from 1 to 9, separated by commas: row 3 gives " 4,5,6,7" and
    // row 5 gives " 6".
    auto clue_list = [](int r) {
        std::string text = " ";
        for (int k = 0; k <= r % 5; ++k)
            text += std::to_string((r + k) % 9 + 1) + (k < r % 5 ? "," : "");
        return text;
    };
    auto small = [](int c, int line) { return (c + line) % 4 + 1; };
    write_file("A1X1.RUR", puzzle_text("One", 1, 1, clue_list, column_lines(1, 1, small)));
    write_file("B5X4.RUR", puzzle_text("Five by four", 5, 4, clue_list, column_lines(5, 2, small)));
    // The largest board, with every clue entry of its rows and columns used.
    auto sixteen = [](int r) {
        std::string text;
        for (int k = 1; k <= 16; ++k) text += " " + std::to_string((r + k) % 3 + 1);
        return text;
    };
    write_file("C27X30.RUR", puzzle_text(sjis(u8"最大２７").c_str(), 27, 30, sixteen,
                                         column_lines(27, 14, small)));
    // One column wider than the 27 x 30 board above; the next two are one and two rows taller than
    // it.
    write_file("D28W.RUR", puzzle_text("Too wide", 28, 3, clue_list, column_lines(28, 1, small)));
    write_file("E31H.RUR", puzzle_text("Too tall", 5, 31, clue_list, column_lines(5, 1, small)));
    write_file("F32H.RUR", puzzle_text("Taller", 5, 32, clue_list, column_lines(5, 1, small)));
    // A title followed by clue numbers, without the squares that puzzle_text puts before each
    // row's clues.
    write_file("G0.RUR", "No grid\r\n 1 2\r\n");
    // Cell values only a saved game brings, and negative clues.
    const int odd_values[] = {cell_empty, cell_filled, cell_crossed, 5, -3, 32767};
    // The first 42 values are the 6 x 7 cells, column by column, and cycle through odd_values; the
    // rest are clues. Value 43 is 43 % 7 - 3 = -2, and value 45, a multiple of 5, is -31073.
    write_file("HODD.RSR", saved_game_text("Odd values", 6, 7, [&](int i) {
                   if (i < 42) return odd_values[i % 6];
                   return i % 5 == 0 ? -31073 : i % 7 - 3;
               }));
    // Both of these end early: the first claims 200 columns and 5 rows, the second 4 x 3 = 12
    // cells, and each brings two values.
    write_file("IWIDE.RSR", "Wide\r\n200\r\n5\r\n1\r\n1\r\n");
    write_file("JSHORT.RSR", "Short\r\n4\r\n3\r\n1\r\n2\r\n");
    // A directory with a puzzle's extension: a listing by name can offer it, but it cannot be read
    // as a file.
    std::filesystem::create_directory("KDIR.RUR");
    // A puzzle whose save name is a directory: the save fails.
    write_file("LSAVE.RUR", puzzle_text("Unsaveable", 3, 3, clue_list, column_lines(3, 1, small)));
    std::filesystem::create_directory("LSAVE.RSR");
    // Clues the panel's three columns cannot hold.
    write_file(
        "MHUGE.RUR",
        puzzle_text("Huge clues", 10, 10,
                    [](int) { return std::string(" 99999,32768,1,2,3,4,5,6,7,99999,8,99999"); },
                    {"-9-9-9-9-9-9-9-9-9-9", std::string(20, '9')}));
    // One row taller than the 27 x 30 board, this time as a saved game, with all its cell and clue
    // values present.
    write_file("N27X31.RSR", saved_game_text("Tall save", 27, 31, [](int i) { return i % 3; }));
    write_file("ONEG.RSR", "Negative\r\n3\r\n-2\r\n1\r\n");
    write_file("P1X30.RUR", puzzle_text("Thin", 1, 30, clue_list, column_lines(1, 14, small)));
    write_file("Q27X1.RUR", puzzle_text("Flat", 27, 1, sixteen, column_lines(27, 3, small)));
}

const char* screen_name(Screen screen) {
    switch (screen) {
        case Screen::file_list:
            return "file list";
        case Screen::play:
            return "play";
        case Screen::help:
            return "help";
        case Screen::message:
            return "message";
    }
    // Reached only for a number outside the enumerators. summary() casts 0 to screen_kinds - 1 to
    // Screen, so that constant must follow the enum.
    return "?";
}

Screen current_screen(bool blocking) {
    if (blocking) return Screen::message;
    const platform::TextScreen& text = platform::machine().text;
    // Four bytes, two for each full-width letter. Each letter also fills two columns, so the
    // second one is looked up at help_letter_column + 2, where its trail byte, bytes[3], is
    // compared.
    constexpr auto help_letters = sjis(u8"ＨＥ");
    constexpr int help_row = 1, help_letter_column = 58;
    const platform::TextCell& h = text.cell(help_row, help_letter_column);
    const platform::TextCell& e = text.cell(help_row, help_letter_column + 2);
    if (h.kind == platform::CellKind::lead_half &&
        h.byte1 == static_cast<uint8_t>(help_letters.bytes[0]) &&
        h.byte2 == static_cast<uint8_t>(help_letters.bytes[1]) &&
        e.byte2 == static_cast<uint8_t>(help_letters.bytes[3]))
        return Screen::help;
    constexpr int first_list_row = 5, last_list_row = 20, bar_column = 15;
    // A reversed cell in the bar column on any list row means the highlight bar is showing.
    for (int row = first_list_row; row <= last_list_row; ++row) {
        if (text.cell(row, bar_column).attribute & platform::attribute_reverse)
            return Screen::file_list;
    }
    // Play is what remains when nothing else matched. If the help heading or the list moves on the
    // screen, the positions above must move too, or check_play would judge those screens as play.
    return Screen::play;
}

namespace {

struct SoakStop {};  // a check failed: the soak ends

// Every key name the scripts know, with and without SHIFT, CTRL and GRPH; letters, digits.
inline std::vector<std::string> every_key_name() {
    // The 16 named keys and the 26 small letters come with five modifier choices each; capitals,
    // digits and signs come bare. That makes 80 + 130 + 26 + 10 + 11 = 257 names.
    const char* named[] = {"UP",     "DOWN",     "LEFT",    "RIGHT", "INS",    "DEL",
                           "ROLLUP", "ROLLDOWN", "HOMECLR", "HELP",  "RETURN", "ESC",
                           "BS",     "SPACE",    "TAB",     "XFER"};
    const char* modifiers[] = {"", "SHIFT+", "CTRL+", "GRPH+", "SHIFT+CTRL+"};
    std::vector<std::string> names;
    for (const char* modifier : modifiers)
        for (const char* name : named) names.push_back(std::string(modifier) + name);
    for (char c = 'a'; c <= 'z'; ++c) {
        const std::string letter(1, c);
        const std::string upper(1, static_cast<char>(c - 'a' + 'A'));
        for (const char* modifier : modifiers) names.push_back(std::string(modifier) + letter);
        names.push_back(upper);
    }
    for (char c = '0'; c <= '9'; ++c) names.push_back(std::string(1, c));
    for (const char* sign : {"@", "[", "]", "^", "_", "-", ",", ".", "/", "$", "%"})
        names.push_back(sign);
    return names;
}

// Names that end the program, kept out of the "any key" pool so that runs last a while.
inline bool ends_the_program(const std::string& name) {
    // The suffix tests cover the modified forms. Of the 257 names 11 match, five for ESC, five for
    // q and one for Q, which leaves 246 in the pool.
    return name == "ESC" || name == "q" || name == "Q" || name.ends_with("+ESC") ||
           name.ends_with("+q");
}

// names must hold at least one entry, because choose() draws an index from 0 to size - 1.
struct KeyGroup {
    int weight;  // per thousand keys
    std::vector<std::string> names;
};

// Plays runs back to back, with next_item() as the hook that checks the state and then picks a
// key. It writes into the caller's report by reference, so the report must outlive it.
class Soak {
  public:
    Soak(const SoakOptions& options, SoakReport& report)
        : random_(options.seed), budget_(options.keys), report_(report) {
        std::vector<std::string> any;
        for (const std::string& name : every_key_name())
            if (!ends_the_program(name)) any.push_back(name);
        // The weights add up to 1000, the range choose() draws from; a change to one has to be
        // balanced in another. The keys that end the program get 4 in 1000 of their own.
        groups_ = {
            {300, {"UP", "DOWN", "LEFT", "RIGHT"}},
            {200, {"z", "x", "c", "SPACE", "Z", "X", "C"}},
            {80, {"INS", "DEL", "ROLLUP", "ROLLDOWN"}},
            {80, {"RETURN"}},
            {40, {"TICK"}},
            {20, {"HELP"}},
            {15, {"W", "w"}},
            {10, {"F", "f"}},
            {4, {"ESC", "q", "Q", "SHIFT+ESC", "CTRL+q"}},
            {251, any},
        };
        // Every name is tried here, so that next_item() can pass on the parse result directly: an
        // empty one there would mean that the keys are spent.
        for (KeyGroup& group : groups_) {
            for (const std::string& name : group.names) {
                if (!host::parse_key_name(name)) throw std::invalid_argument("key name " + name);
            }
        }
    }

    // Runs the program again and again until the keys are spent or a check fails.
    void run() {
        // Declared before the CurrentDirectory, so it is destroyed after it: the process leaves
        // the directory before it is removed.
        PrivateDirectory directory;
        const CurrentDirectory inside(directory.path());
        while (report_.fault.empty() && report_.keys < budget_) run_once(directory);
    }

  private:
    // The next random key, after the checks; none when the budget is spent.
    std::optional<host::ScriptItem> next_item(const host::KeyWait& wait) {
        // A negative timeout marks a wait without limit, which is how a message waits.
        const Screen screen = current_screen(wait.timeout_ms < 0);
        // Comes before the budget test, so the state left by the very last key is checked too.
        check(screen);
        if (report_.keys >= budget_) return std::nullopt;
        ++report_.keys;
        ++report_.keys_on_screen[static_cast<int>(screen)];
        // Kept for the end of the run: the screen on which the last key was given is counted as
        // the one the program was left from.
        last_screen_ = screen;
        const std::string& name = choose();
        remember(name);
        return host::parse_key_name(name);
    }

    void run_once(const PrivateDirectory& directory) {
        directory.empty();
        // Now and then a directory without a puzzle: the no-file way out.
        if (std::uniform_int_distribution<int>(1, 10)(random_) > 1) write_soak_files();
        const std::vector<std::string> arguments = choose_arguments();
        // Forgetting the last run's screen makes the first play screen of this run count as a
        // fresh load.
        previous_screen_.reset();
        ++report_.runs;
        host::ScriptedHost::Hooks hooks;
        hooks.more = [this](const host::KeyWait& wait) { return next_item(wait); };
        // The script is empty, so the keys come from the hook.
        host::ScriptedHost random_keys(std::vector<host::ScriptItem>{}, std::move(hooks));
        try {
            const host::ScriptedRun run = host::run_scripted(random_keys, arguments);
            // The budget ran out in the middle of a run. There is no exit to judge, so the checks
            // below are passed over.
            if (run.stopped) {
                ++report_.runs_cut_short;
                return;
            }
            const int status = run.status;
            ++report_.exit_statuses[status];
            ++report_.exits_from_screen[static_cast<int>(last_screen_)];
            // Status 1 is the only one accepted, for the usage screen and the empty directory as
            // well.
            if (status != 1) fail("the program ended with status " + std::to_string(status));
            if (random_keys.ending_status() != status) fail("the host was not told of the end");
            fail_if(key_definition_fault());
            for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
                if (entry.path().extension() == ".$TM")
                    fail("a temporary file stayed: " + entry.path().filename().string());
            }
        } catch (const SoakStop&) {
        }
    }

    // Of 100 draws, 70 give the bare program name, 10 one number, 8 a number with /N, 8 three
    // arguments and 4 the usage screen. The first string stands for the program itself.
    std::vector<std::string> choose_arguments() {
        const int pick = std::uniform_int_distribution<int>(1, 100)(random_);
        if (pick <= 70) return {"RUPA.EXE"};
        if (pick <= 80) return {"RUPA.EXE", "75640006304"};
        if (pick <= 88) return {"RUPA.EXE", "7", "/N"};
        if (pick <= 96) return {"RUPA.EXE", "9", "x", "2"};
        return {"RUPA.EXE", "1", "2", "3", "4"};  // the usage screen
    }

    // Walks the groups, taking each weight off the draw until it fits: 510 becomes 210, then 10,
    // which is under 80 and selects the third group. Names within a group are equally likely.
    const std::string& choose() {
        int pick = std::uniform_int_distribution<int>(0, 999)(random_);
        for (const KeyGroup& group : groups_) {
            if (pick < group.weight) {
                const auto last = static_cast<int>(group.names.size()) - 1;
                return group.names[static_cast<std::size_t>(
                    std::uniform_int_distribution<int>(0, last)(random_))];
            }
            pick -= group.weight;
        }
        // Reached only if the weights add up to less than 1000.
        return groups_.back().names.front();
    }

    void check(Screen screen) {
        fail_if(board_fault());
        fail_if(text_screen_fault());
        if (screen == Screen::play) {
            // Coming back from help leaves the same board, so the allowed values stand. After the
            // list, after a message or at the start of a run they are taken anew, and this must
            // happen before check_play() compares cells with them.
            const bool just_loaded = !previous_screen_ || (*previous_screen_ != Screen::play &&
                                                           *previous_screen_ != Screen::help);
            if (just_loaded) take_loaded_values();
            check_play();
        }
        previous_screen_ = screen;
    }

    // The values a loaded board brings may stay; the play loop itself makes only 0, 1 and 2.
    void take_loaded_values() {
        allowed_values_ = {cell_empty, cell_filled, cell_crossed};
        // The array bounds are tested here as well, because this runs before check_play() has
        // judged the width and height.
        for (int c = 1; c <= sys().puzzle.width && c < cell_columns_capacity; ++c)
            for (int r = 1; r <= sys().puzzle.height && r < cell_rows_capacity; ++r)
                allowed_values_.insert(sys().puzzle.cells[c][r]);
    }

    void check_play() {
        // The size comes first: fail() does not return, so the cell loops below run only with a
        // width and height within the board limits.
        if (sys().puzzle.width < 1 || sys().puzzle.width > max_board_width ||
            sys().puzzle.height < 1 || sys().puzzle.height > max_board_height)
            fail("playing a board of " + std::to_string(sys().puzzle.width) + " x " +
                 std::to_string(sys().puzzle.height));
        // Last column and row are screen positions and inclusive: a board 5 wide ends at
        // board_origin_column + 4. The cursor is held to the same coordinates below.
        if (sys().puzzle.last_column != board_origin_column + sys().puzzle.width - 1 ||
            sys().puzzle.last_row != board_origin_row + sys().puzzle.height - 1)
            fail("last column and row do not match the board");
        if (sys().puzzle.cursor_column < board_origin_column ||
            sys().puzzle.cursor_column > sys().puzzle.last_column ||
            sys().puzzle.cursor_row < board_origin_row ||
            sys().puzzle.cursor_row > sys().puzzle.last_row)
            fail("cursor off the board at " + std::to_string(sys().puzzle.cursor_column) + ", " +
                 std::to_string(sys().puzzle.cursor_row));
        for (int c = 1; c <= sys().puzzle.width; ++c)
            for (int r = 1; r <= sys().puzzle.height; ++r)
                if (!allowed_values_.contains(sys().puzzle.cells[c][r]))
                    fail(describe("cell value never loaded", c, r, sys().puzzle.cells[c][r]));
    }

    // Keeps the last 40 names, oldest first. The list is not cleared between runs, so it can
    // include keys of the run before.
    void remember(const std::string& name) {
        recent_.push_back(name);
        constexpr std::size_t kept = 40;
        if (recent_.size() > kept) recent_.erase(recent_.begin());
    }

    void fail_if(const std::string& fault) {
        if (!fault.empty()) fail(fault);
    }

    // Writes the fault into the report before throwing, since SoakStop carries nothing: run_once()
    // swallows the exception and run() stops because report_.fault is no longer empty.
    [[noreturn]] void fail(const std::string& fault) {
        std::string text = fault + " (after key " + std::to_string(report_.keys) + " of run " +
                           std::to_string(report_.runs) + "; last keys:";
        for (const std::string& name : recent_) text += " " + name;
        report_.fault = text + ")";
        throw SoakStop{};
    }

    // One generator decides on files, arguments and keys, so an added or reordered draw changes
    // everything after it for a given seed. The standard leaves the distributions' method open, so
    // another standard library may give other keys for the same seed.
    std::mt19937_64 random_;
    uint64_t budget_;
    SoakReport& report_;
    std::vector<KeyGroup> groups_;
    std::optional<Screen> previous_screen_;
    Screen last_screen_ = Screen::file_list;
    std::set<int16_t> allowed_values_;
    std::vector<std::string> recent_;
};

}  // namespace
// A failed check is returned in report.fault, not thrown. Exceptions do leave here when the
// private directory cannot be made or entered, or when a key name is unknown.
SoakReport run_soak(const SoakOptions& options) {
    SoakReport report;
    Soak soak(options, report);
    soak.run();
    return report;
}

namespace {

// Carries its text itself, because the round trip has no report to write into.
struct RoundTripFault {
    std::string what;
};

// What differs in the state now from the state that was saved; the title is saved with a line
// end.
inline std::string difference_from(const rupa_test::PuzzleSnapshot& now,
                                   const rupa_test::PuzzleSnapshot& saved) {
    if (now.width_copy != saved.width_copy || now.height_copy != saved.height_copy)
        return "saved game reads back another size";
    // Whole arrays are compared, so a stray value outside the board counts as a difference too.
    if (std::memcmp(now.cells_copy, saved.cells_copy, sizeof now.cells_copy) != 0)
        return "saved game reads back other cells";
    if (std::memcmp(now.row_copy, saved.row_copy, sizeof now.row_copy) != 0)
        return "saved game reads back other row clues";
    if (std::memcmp(now.column_copy, saved.column_copy, sizeof now.column_copy) != 0)
        return "saved game reads back other column clues";
    // The save adds a line feed where the title has room for one.
    std::string expected = saved.title_copy;
    // The line feed is expected only when it and the terminator both fit: "One" becomes "One" plus
    // a line feed, while a title filling all but the terminator's byte stays as it is, as does one
    // already ending in a line feed.
    if ((expected.empty() || expected.back() != '\n') &&
        expected.size() + 1 < sizeof sys().puzzle.title)
        expected += '\n';
    if (now.title_copy != expected) return "saved game reads back another title";
    return {};
}

// Answers the program's waits from a fixed script and compares the loaded game with the saved one
// on the way. Steps count polling waits only, and what the program shows at step n is the effect
// of key n - 1.
class RoundTrip {
  public:
    RoundTrip() {
        // Counted from 0, W is key 16, the second RETURN key 18 and ESC the last, key 23. Each
        // name must be known to parse_key_name, whose result is used unchecked.
        const char* names[] = {"RETURN", "z",        "RIGHT", "x",     "DOWN", "INS",
                               "ROLLUP", "LEFT",     "LEFT",  "z",     "UP",   "DEL",
                               "z",      "ROLLDOWN", "HELP",  "SPACE", "W",    "F",
                               "RETURN", "RIGHT",    "z",     "UP",    "x",    "ESC"};
        for (const char* name : names) {
            const host::ScriptItem item = *host::parse_key_name(name);
            if (std::strcmp(name, "W") == 0) save_step_ = script_.size();
            // The first RETURN is skipped because the script is still empty then; it is
            // first_choice_step_.
            if (std::strcmp(name, "RETURN") == 0 && !script_.empty())
                second_choice_step_ = script_.size();
            script_.push_back(item.key);
        }
    }

    // The next key of the walk; every key wait takes one.
    host::ScriptItem next(int timeout_ms) {
        // A message is answered with a space and uses up no step, so the script stays aligned
        // whether or not messages appear. waited_ remembers that one came.
        if (timeout_ms < 0) {
            waited_ = true;
            return key_item(space_);
        }
        fail_if(board_fault());
        fail_if(text_screen_fault());
        const std::size_t step = given_++;
        if (step == first_choice_step_ + 1 && waited_) return key_item(escape_);  // refused
        // At step 17 the program has dealt with W and not yet received F, so the board is still
        // the one just saved.
        if (step == save_step_ + 1) saved_ = rupa_test::PuzzleSnapshot::take();
        // At step 19 the second RETURN has loaded the saved game. saved_ was filled at step 17,
        // since steps rise one at a time.
        if (step == second_choice_step_ + 1) {
            if (waited_) fail("the saved game was refused");
            fail_if(difference_from(rupa_test::PuzzleSnapshot::take(), *saved_));
        }
        // ESC was the last of the 24 keys, so a further polling wait means the program is still
        // running.
        if (step >= script_.size()) fail("the program did not end");
        // Cleared just before each RETURN, so that at the following step it tells whether that
        // choice brought up a message; an earlier message, such as one from the save, no longer
        // counts.
        if (script_[step].key == platform::Pc98Key::return_key) waited_ = false;
        return key_item(script_[step]);
    }

  private:
    static host::ScriptItem key_item(const platform::KeyEvent& key) {
        host::ScriptItem item;
        item.key = key;
        return item;
    }
    static void fail_if(const std::string& fault) {
        if (!fault.empty()) fail(fault);
    }
    [[noreturn]] static void fail(const std::string& fault) { throw RoundTripFault{fault}; }

    static constexpr std::size_t first_choice_step_ = 0;
    static constexpr platform::KeyEvent space_{platform::Pc98Key::space, ' ', 0};
    static constexpr platform::KeyEvent escape_{platform::Pc98Key::esc, 0x1B, 0};
    std::vector<platform::KeyEvent> script_;
    std::size_t save_step_ = 0;
    std::size_t second_choice_step_ = 0;
    std::size_t given_ = 0;
    bool waited_ = false;
    std::optional<rupa_test::PuzzleSnapshot> saved_;

  public:
    // Whether the file list was reached: a folder without the file ends at its message.
    bool began() const { return given_ > 0; }
};

}  // namespace
namespace {

// The walk in the folder the file service is on.
std::string walk_fault(const std::string& folder_name) {
    // The hook refers to this object, so it has to outlive the run.
    RoundTrip trip;
    host::ScriptedHost::Hooks hooks;
    hooks.more = [&trip](const host::KeyWait& wait) { return trip.next(wait.timeout_ms); };
    host::ScriptedHost walk(std::vector<host::ScriptItem>{}, std::move(hooks));
    std::string fault;
    try {
        const int status = host::run_scripted(walk, {"RUPA.EXE"}).status;
        // The first fault wins: a wrong status, then a walk that never got a polling wait, then
        // editing keys left changed.
        fault = status != 1     ? "the program ended with status " + std::to_string(status)
                : !trip.began() ? "no file to walk through in " + folder_name
                                : key_definition_fault();
    } catch (const RoundTripFault& failed) {
        fault = failed.what;
    }
    return fault;
}

}  // namespace

std::string round_trip_fault(const std::string& folder) {
    // The program works in the current directory, where a machine switched on looks.
    const CurrentDirectory in_folder(folder);
    return walk_fault(folder);
}

std::string round_trip_fault(platform::MemoryFolder& folder) {
    // The folder in use before is put back, not simply cleared, so a caller that already works on
    // a memory folder finds it again. A failed check comes back from walk_fault() as text, so the
    // restoring call is still reached.
    platform::MemoryFolder* const previous = platform::machine().memory_folder;
    platform::dos_use_memory_folder(&folder);
    std::string fault = walk_fault("the memory folder");
    platform::dos_use_memory_folder(previous);
    return fault;
}

// Begins like "keys 500, runs 3 (1 cut short)", followed by each status with its count, as in "1 x
// 2".
std::string summary(const SoakReport& report) {
    std::string out = "keys " + std::to_string(report.keys) + ", runs " +
                      std::to_string(report.runs) + " (" + std::to_string(report.runs_cut_short) +
                      " cut short)\nexit statuses:";
    for (const auto& [status, count] : report.exit_statuses)
        out += " " + std::to_string(status) + " x " + std::to_string(count);
    out += "\nkeys on each screen:";
    for (int s = 0; s < screen_kinds; ++s)
        out += std::string(" ") + screen_name(static_cast<Screen>(s)) + " " +
               std::to_string(report.keys_on_screen[static_cast<std::size_t>(s)]);
    // Runs cut short are missing from these counts, because run_once() returns before counting
    // their exit.
    out += "\nways out from each screen:";
    for (int s = 0; s < screen_kinds; ++s)
        out += std::string(" ") + screen_name(static_cast<Screen>(s)) + " " +
               std::to_string(report.exits_from_screen[static_cast<std::size_t>(s)]);
    out += "\n" +
           (report.fault.empty() ? std::string("every check held") : "FAULT: " + report.fault) +
           "\n";
    return out;
}

}  // namespace rupa_soak
