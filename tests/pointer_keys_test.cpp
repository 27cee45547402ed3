// The pointer's rules, played on the scripted host: each case gets to a screen with keys, then
// hands the pointer events over one by one, each only once the keys of the one before have
// been read, and holds the keys they made and what the screen then shows against the case.
#include "host/pointer_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "host/key_names.h"
#include "host/scripted_host.h"
#include "state/system.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

namespace {

using platform::KeyEvent;
using platform::Pc98Key;

// The middle of board cell (column, row), counted from 1, in picture pixels.
std::string cell(int column, int row) {
    // cell_top_margin goes into y only: a row of the picture starts that far below the plain
    // multiple of cell_size, while a column needs no such shift.
    return std::to_string((board_origin_column + column - 1) * cell_size + 4) + "," +
           std::to_string((board_origin_row + row - 1) * cell_size + cell_top_margin + 4);
}
// The middle of file list position 1..16 (text row 4 + position), on the name.
std::string list_position(int position) {
    // Text rows are 16 pixels high and counted from 0, and the 8 aims at the middle of one.
    // Position 3 gives (4 + 3) * 16 + 8 = 120. The sixteen positions run from y 88 to y 328, so
    // the cases' 72 and 344 lie one row above and one row below the list.
    return "180," + std::to_string((4 + position) * 16 + 8);
}

// Turns a key into the word the cases use for it, so that all the keys of a run can be compared as
// one string.
std::string key_name(const KeyEvent& key) {
    switch (key.key) {
        case Pc98Key::up:
            return "UP";
        case Pc98Key::down:
            return "DOWN";
        case Pc98Key::left:
            return "LEFT";
        case Pc98Key::right:
            return "RIGHT";
        case Pc98Key::space:
            return "SPACE";
        case Pc98Key::return_key:
            return "RETURN";
        case Pc98Key::roll_up:
            return "ROLLUP";
        case Pc98Key::roll_down:
            return "ROLLDOWN";
        case Pc98Key::character:
            // The marking keys come out as the character itself, which is why the cases write x
            // and c in lower case beside SPACE.
            return std::string(1, static_cast<char>(key.character));
        default:
            // A key without a word of its own still leaves a trace in the string, so an unexpected
            // key fails the comparison instead of going unseen.
            return "?";
    }
}

// Which puzzle files the program finds when it starts; write_fixture makes them.
enum class Fixture { board_5x4, forty_names, too_wide };

// One row of the table, filled in member order. Trailing members left out take the defaults below,
// which mean "not looked at"; a case that needs other_y therefore has to spell out page, position
// and title before it.
struct Case {
    const char* name;
    Fixture fixture;
    std::string setup;     // keys before the pointer
    std::string pointer;   // pointer items, as the key scripts write them
    std::string expected;  // the keys they make
    // What the screen shows afterwards; empty: not looked at.
    std::vector<std::string> board{};  // rows of '.', '#' (filled), 'x' (crossed)
    // Counted from 1 on the board, as cell() counts, and not in the program's own screen columns
    // and rows.
    std::string cursor{};              // "column,row"
    // Page 0 switches off both checks; the position is compared only together with a page.
    int page = 0, position = 0;        // the file list's
    // Written with its line feed, since the program keeps the one that ends the title line.
    std::string title{};               // of the puzzle chosen
    // The other half's y that a terminal's character cell gives with each press; -1: none.
    int other_y = -1;
};

// Five dots are one empty row of the 5 by 4 board; four of these make the blank board.
const std::string blank4 = ".....";

// Expected keys go left or right first, then up or down, then mark. Each direction takes the
// shorter way, over the edge if need be, and a tie goes right or down. From (1,1) to (4,3) on the
// 5 by 4 board, column 4 is three steps right but two left, giving LEFT LEFT; row 3 is two steps
// either way, giving DOWN DOWN. Whether a press fills, crosses or clears depends on what the cell
// holds when the event's turn comes, so the same click twice makes SPACE and then c.
const Case cases[] = {
    {"a click moves the cursor and fills",
     Fixture::board_5x4,
     "RETURN",
     "CLICK:" + cell(3, 2),
     "RIGHT RIGHT DOWN SPACE",
     {blank4, "..#..", blank4, blank4},
     "3,2"},
    {"a click at the cursor only fills",
     Fixture::board_5x4,
     "RETURN",
     "CLICK:" + cell(1, 1),
     "SPACE",
     {"#....", blank4, blank4, blank4},
     "1,1"},
    {"to the far corner the short way, over both edges",
     Fixture::board_5x4,
     "RETURN",
     "CLICK:" + cell(5, 4),
     "LEFT UP SPACE",
     {blank4, blank4, blank4, "....#"},
     "5,4"},
    {"to the top right corner",
     Fixture::board_5x4,
     "RETURN",
     "CLICK:" + cell(5, 1),
     "LEFT SPACE",
     {"....#", blank4, blank4, blank4},
     "5,1"},
    {"to the bottom left corner",
     Fixture::board_5x4,
     "RETURN",
     "CLICK:" + cell(1, 4),
     "UP SPACE",
     {blank4, blank4, blank4, "#...."},
     "1,4"},
    {"from the far corner back to the first, over both edges",
     Fixture::board_5x4,
     "RETURN LEFT UP",
     "CLICK:" + cell(1, 1),
     "RIGHT DOWN SPACE",
     {"#....", blank4, blank4, blank4},
     "1,1"},
    {"more than half way across goes round",
     Fixture::board_5x4,
     "RETURN",
     "CLICK:" + cell(4, 3),
     "LEFT LEFT DOWN DOWN SPACE",
     {blank4, blank4, "...#.", blank4},
     "4,3"},
    {"a second click clears what the first filled",
     Fixture::board_5x4,
     "RETURN",
     "CLICK:" + cell(2, 2) + " CLICK:" + cell(2, 2),
     "RIGHT DOWN SPACE c",
     {blank4, blank4, blank4, blank4},
     "2,2"},
    {"a right click crosses, a second clears",
     Fixture::board_5x4,
     "RETURN",
     "RCLICK:" + cell(2, 2) + " RCLICK:" + cell(2, 2),
     "RIGHT DOWN x c",
     {blank4, blank4, blank4, blank4},
     "2,2"},
    {"a right click crosses a filled cell",
     Fixture::board_5x4,
     "RETURN",
     "CLICK:" + cell(2, 1) + " RCLICK:" + cell(2, 1),
     "RIGHT SPACE x",
     {".x...", blank4, blank4, blank4},
     "2,1"},
    {"a left click fills a crossed cell",
     Fixture::board_5x4,
     "RETURN x",
     "CLICK:" + cell(1, 1),
     "SPACE",
     {"#....", blank4, blank4, blank4},
     "1,1"},
    {"the middle button clears",
     Fixture::board_5x4,
     "RETURN SPACE",
     "MCLICK:" + cell(1, 1),
     "c",
     {blank4, blank4, blank4, blank4},
     "1,1"},
    {"a drag marks every cell it passes, a jump too",
     Fixture::board_5x4,
     "RETURN",
     "PRESS:" + cell(1, 1) + " MOVE:" + cell(4, 1) + " RELEASE:" + cell(4, 1),
     "SPACE RIGHT SPACE RIGHT SPACE RIGHT SPACE",
     {"####.", blank4, blank4, blank4},
     "4,1"},
    {"a drag keeps to the line it first took",
     Fixture::board_5x4,
     "RETURN",
     "RPRESS:" + cell(1, 1) + " MOVE:" + cell(1, 2) + " MOVE:" + cell(3, 3) +
         " RELEASE:" + cell(3, 3),
     "x DOWN x DOWN x",
     {"x....", "x....", "x....", blank4},
     "1,3"},
    {"a diagonal drag as far down as across keeps to the row",
     Fixture::board_5x4,
     "RETURN",
     "PRESS:" + cell(2, 2) + " MOVE:" + cell(4, 4) + " RELEASE:" + cell(4, 4),
     "RIGHT DOWN SPACE RIGHT SPACE RIGHT SPACE",
     {blank4, ".###.", blank4, blank4},
     "4,2"},
    {"a drag started on a filled cell clears, and fills nothing",
     Fixture::board_5x4,
     "RETURN SPACE RIGHT SPACE",
     "PRESS:" + cell(1, 1) + " MOVE:" + cell(3, 1),
     "LEFT c RIGHT c RIGHT c",
     {blank4, blank4, blank4, blank4},
     "3,1"},
    {"a drag off the board stops at its edge",
     Fixture::board_5x4,
     "RETURN",
     "PRESS:" + cell(4, 4) + " MOVE:" + cell(4, 2) + " MOVE:639,0",
     "LEFT LEFT UP SPACE UP SPACE UP SPACE UP SPACE",
     {"...#.", "...#.", "...#.", "...#."},
     "4,1"},
    {"no drag without a press, and none after the release",
     Fixture::board_5x4,
     "RETURN",
     "MOVE:" + cell(3, 1) + " CLICK:" + cell(2, 1) + " MOVE:" + cell(4, 1),
     "RIGHT SPACE",
     {".#...", blank4, blank4, blank4},
     "2,1"},
    {"off the board a click does nothing, nor does the wheel",
     Fixture::board_5x4,
     "RETURN",
     "CLICK:600,390 CLICK:" + cell(6, 1) + " WHEEL:+1",
     "",
     {blank4, blank4, blank4, blank4},
     "1,1"},
    {"a character cell's upper half above the board takes the first row, in its lower half",
     Fixture::board_5x4,
     "RETURN",
     "CLICK:132,84",
     "SPACE",
     {"#....", blank4, blank4, blank4},
     "1,1",
     0,
     0,
     {},
     92},
    {"a character cell's other half off the board too: nothing",
     Fixture::board_5x4,
     "RETURN",
     "CLICK:132,68",
     "",
     {blank4, blank4, blank4, blank4},
     "1,1",
     0,
     0,
     {},
     76},
    {"on the help screen a click is the key that ends it",
     Fixture::board_5x4,
     "RETURN HELP",
     "CLICK:" + cell(3, 2),
     "RETURN",
     {blank4, blank4, blank4, blank4},
     "1,1"},
    {"a click on a name moves the bar there and chooses it",
     Fixture::forty_names,
     "",
     "CLICK:" + list_position(3),
     "DOWN DOWN RETURN",
     {},
     {},
     1,
     3,
     "P03\n"},
    {"a click above the bar moves it up",
     Fixture::forty_names,
     "DOWN DOWN DOWN DOWN ROLLUP",
     "CLICK:" + list_position(2),
     "UP UP UP RETURN",
     {},
     {},
     2,
     2,
     "P18\n"},
    {"the wheel turns the pages",
     Fixture::forty_names,
     "",
     "WHEEL:+1 WHEEL:+1 WHEEL:-1 WHEEL:-1 WHEEL:-1",
     "ROLLUP ROLLUP ROLLDOWN ROLLDOWN ROLLDOWN",
     {},
     {},
     1,
     1},
    {"below the list the next page, above it the previous",
     Fixture::forty_names,
     "",
     "CLICK:180,344 CLICK:180,344 CLICK:180,72",
     "ROLLUP ROLLUP ROLLDOWN",
     {},
     {},
     2,
     1},
    {"the page bands reach rows 2 and 23, not the rows beyond",
     Fixture::forty_names,
     "",
     "CLICK:180,24 CLICK:180,40 CLICK:180,376 CLICK:180,392",
     "ROLLDOWN ROLLUP",
     {},
     {},
     2,
     1},
    {"on the last page a click past the last name does nothing",
     Fixture::forty_names,
     "ROLLUP ROLLUP",
     "CLICK:" + list_position(9) + " CLICK:" + list_position(8),
     "DOWN DOWN DOWN DOWN DOWN DOWN DOWN RETURN",
     {},
     {},
     3,
     8,
     "P40\n"},
    {"beside the list a click does nothing",
     Fixture::forty_names,
     "",
     "CLICK:40,100 CLICK:" + std::string("400,") + std::to_string(5 * 16 + 8),
     "",
     {},
     {},
     1,
     1},
    {"where the program waits for any key a click is the key",
     Fixture::too_wide,
     "RETURN",
     "CLICK:" + cell(2, 2),
     "RETURN",
     {},
     {},
     1,
     1},
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Case. Without it
// a failing parameter would be printed as raw bytes.
void PrintTo(const Case& test, std::ostream* out) {
    *out << test.name;
}

// MachineTest supplies the machine the program runs on, WithParamInterface the GetParam() that
// hands each test its row of the table.
class PointerKeysTest : public rupa_test::MachineTest,
                        public ::testing::WithParamInterface<Case> {};

// Two digits with a leading zero keep the names in number order even when they are sorted as text:
// P02 comes before P10.
std::string puzzle_name(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "P%02d", number);
    return name;
}

// Has to run before the program starts, with the scratch directory still alive, since the program
// looks for its puzzles there.
void write_fixture(const rupa_test::ScratchDirectory& directory, Fixture fixture) {
    switch (fixture) {
        case Fixture::board_5x4:
            directory.write("B.RUR", rupa_test::blank_puzzle(5, 4));
            break;
        // Forty names fill pages of 16, 16 and 8. Each file carries its own name as its title too,
        // so the title loaded afterwards tells which file was really chosen: page 2, position 2 is
        // number 16 + 2, P18.
        case Fixture::forty_names:
            for (int i = 1; i <= 40; ++i)
                directory.write(puzzle_name(i) + ".RUR",
                                rupa_test::blank_puzzle(2, 2, puzzle_name(i)));
            break;
        // At 28 columns, choosing this puzzle leads to a wait for any key instead of to the board.
        case Fixture::too_wide:
            directory.write("WIDE.RUR", rupa_test::blank_puzzle(28, 2));
            break;
    }
}

// Draws the board from the program's state in the notation of the cases, so that a mismatch prints
// as two small pictures.
std::vector<std::string> board_rows() {
    const PuzzleState& puzzle = sys().puzzle;
    std::vector<std::string> rows;
    for (int r = 1; r <= puzzle.height; ++r) {
        std::string row;
        // Cells are indexed column first and from 1. The values 0, 1 and 2 become '.', '#' and
        // 'x'; anything larger is cut to 3 and shows as '?', which no case expects.
        for (int c = 1; c <= puzzle.width; ++c) row += ".#x?"[std::min<int>(puzzle.cells[c][r], 3)];
        rows.push_back(row);
    }
    return rows;
}

// Plays one case: the setup keys come from the script, and after them the hook below feeds in keys
// made from the pointer events, one at a time, until both queues are empty.
TEST_P(PointerKeysTest, MakesThePlayersKeys) {
    const Case& test = GetParam();
    rupa_test::ScratchDirectory directory;
    write_fixture(directory, test.fixture);

    // One script item can stand for several events, so they are laid out in a single queue and
    // handed over singly.
    std::deque<host::PointerEvent> events;
    for (const host::ScriptItem& item : host::parse_key_list(test.pointer))
        for (host::PointerEvent event : item.pointer) {
            // Only presses get the second y; moves and releases stay as the parser made them.
            if (event.kind == host::PointerKind::press) event.other_y = test.other_y;
            events.push_back(event);
        }
    // One object serves the whole case, because a drag is spread over separate events: a move
    // means something only after the press that began it.
    host::PointerKeys pointer;
    std::deque<KeyEvent> keys;
    std::string made;
    host::ScriptedHost::Hooks hooks;
    // Called when the script needs another item. It captures the queues, the pointer and the key
    // string by reference, so these must outlive the run.
    hooks.more = [&](const host::KeyWait& wait) -> std::optional<host::ScriptItem> {
        // The next event is looked at only when no key is left over, so it is judged by the cursor
        // and board that the earlier keys produced. Events that make no key, such as a click off
        // the board, are passed over within the same wait.
        while (keys.empty() && !events.empty()) {
            // The wait's timeout is translated into the kind of read the program is making, and
            // keys_for gets that along with the event.
            for (const KeyEvent& key :
                 pointer.keys_for(events.front(), host::key_read_of_timeout(wait.timeout_ms))) {
                made += (made.empty() ? "" : " ") + key_name(key);
                keys.push_back(key);
            }
            events.pop_front();
        }
        // No key and no event left: having nothing to return ends the script.
        if (keys.empty()) return std::nullopt;
        // One key for each call; the rest of a click's keys stay queued for the program's next
        // reads.
        host::ScriptItem item;
        item.key = keys.front();
        keys.pop_front();
        return item;
    };
    host::ScriptedHost script(test.setup, hooks);
    const host::ScriptedRun run = host::run_scripted(script, {"RUPA.EXE", "75640006304"});
    // Everything below reads the state the run left in sys(), so there is no point in going on if
    // the run did not end at the script's end.
    ASSERT_TRUE(run.stopped) << test.name;

    EXPECT_EQ(made, test.expected) << test.name;
    if (!test.board.empty()) {
        EXPECT_EQ(board_rows(), test.board) << test.name;
    }
    const PuzzleState& puzzle = sys().puzzle;
    if (!test.cursor.empty()) {
        // The program holds the cursor in screen cells with the board's origin included; taking
        // the origin off and adding 1 gives the cases' counting, where the first cell is "1,1".
        EXPECT_EQ(std::to_string(puzzle.cursor_column - board_origin_column + 1) + "," +
                      std::to_string(puzzle.cursor_row - board_origin_row + 1),
                  test.cursor)
            << test.name;
    }
    // For example, four DOWNs and ROLLUP leave the bar at position 5 of page 2, so a click on
    // position 2 costs three UPs and ends at page 2, position 2.
    if (test.page != 0) {
        EXPECT_EQ(sys().files.page, test.page) << test.name;
        EXPECT_EQ(sys().files.page_position, test.position) << test.name;
    }
    if (!test.title.empty()) {
        EXPECT_STREQ(puzzle.title, test.title.c_str()) << test.name;
    }
}

// Makes a separate test of each row, so one failing case does not hide those after it.
INSTANTIATE_TEST_SUITE_P(Rules, PointerKeysTest, ::testing::ValuesIn(cases));

// The host's queue makes a pointer event into keys only when its turn comes: a click behind
// typed keys acts where those keys left the cursor.
using PendingInputTest = rupa_test::MachineTest;

// The two DOWNs leave the cursor at (1,3), so the click on (2,3) needs only RIGHT and SPACE.
// Worked out too early, with the cursor still at (1,1), it would have added two more DOWNs, gone
// over the lower edge and filled (2,1).
TEST_F(PendingInputTest, PointerEventsWaitForTheKeysBeforeThem) {
    rupa_test::ScratchDirectory directory;
    write_fixture(directory, Fixture::board_5x4);
    const rupa_test::RunResult run = rupa_test::run_program_with_keys(
        {"RUPA.EXE", "75640006304"}, "RETURN DOWN DOWN CLICK:" + cell(2, 3));
    EXPECT_TRUE(run.keys_ran_out);
    EXPECT_EQ(board_rows(), (std::vector<std::string>{blank4, blank4, ".#...", blank4}));
}

// What a host is told of the screen for its board view: the screen, the board's size and the
// cursor's cell, after the keys.
struct ShownCase {
    // Played from the program's start, the file list with the single 5 by 4 puzzle on it.
    const char* keys;
    host::Screen screen;
    // All four are 0 unless the board itself is on the screen; the cursor counts from 1.
    int16_t width, height, cursor_column, cursor_row;
};

// The key that ends the help screen is used up there: after HELP, RIGHT brings the board back with
// the cursor still at (1,1). LEFT UP from the first cell goes over both edges to (5,4).
const ShownCase shown_cases[] = {
    {"", host::Screen::file_list, 0, 0, 0, 0},
    {"RETURN", host::Screen::board, 5, 4, 1, 1},
    {"RETURN RIGHT DOWN DOWN", host::Screen::board, 5, 4, 2, 3},
    {"RETURN LEFT UP", host::Screen::board, 5, 4, 5, 4},
    {"RETURN HELP", host::Screen::help, 0, 0, 0, 0},
    {"RETURN HELP RIGHT", host::Screen::board, 5, 4, 1, 1},
    {"RETURN f", host::Screen::file_list, 0, 0, 0, 0},
};

using ShownBoardTest = rupa_test::MachineTest;

TEST_F(ShownBoardTest, TellsTheScreenTheBoardAndTheCursor) {
    for (const ShownCase& test : shown_cases) {
        rupa_test::ScratchDirectory directory;
        write_fixture(directory, Fixture::board_5x4);
        const rupa_test::RunResult run =
            rupa_test::run_program_with_keys({"RUPA.EXE", "75640006304"}, test.keys);
        ASSERT_TRUE(run.keys_ran_out) << test.keys;
        // The kind of read is passed in by the test, so the same state left by the run can be
        // asked about twice: here as on a polled read, and below as on a wait for any key.
        const host::ShownBoard shown = host::shown_board(host::KeyRead::polled);
        EXPECT_EQ(shown, (host::ShownBoard{test.screen, test.width, test.height, test.cursor_column,
                                           test.cursor_row}))
            << "after \"" << test.keys << "\"";
        // A message waiting for any key hides whatever is behind it.
        EXPECT_EQ(host::shown_board(host::KeyRead::any_key).screen, host::Screen::any_key)
            << test.keys;
    }
}

}  // namespace

namespace {

// The program says which screen it has up, at each of its key reads: the hosts' pointer rules
// go by this, never by what the screen shows.
TEST_F(PendingInputTest, TheProgramTellsWhichScreenIsUp) {
    rupa_test::ScratchDirectory directory;
    write_fixture(directory, Fixture::board_5x4);
    std::vector<std::string> seen;
    host::ScriptedHost::Hooks hooks;
    // Runs at each wait for a key, when the program has finished with the key before.
    hooks.at_key_wait = [&](const host::KeyWait&) {
        // Indexed by the number of view.kind, so the names must stay in the order of that
        // enumeration's values.
        static const char* const names[] = {"starting", "file list", "board", "help"};
        const std::string name = names[static_cast<int>(sys().view.kind)];
        // Only changes are noted: RIGHT on the board leads to another wait on the same screen and
        // adds nothing.
        if (seen.empty() || seen.back() != name) seen.push_back(name);
    };
    host::ScriptedHost script("RETURN RIGHT HELP z RIGHT f RETURN", hooks);
    const host::ScriptedRun run = host::run_scripted(script, {"RUPA.EXE", "75640006304"});
    ASSERT_TRUE(run.stopped);
    // "starting" is not among them: the program has already named the file list by its first key
    // read.
    EXPECT_EQ(seen, (std::vector<std::string>{"file list", "board", "help", "board", "file list",
                                              "board"}));
}

}  // namespace
