/*
 * Saves puzzle boards to X.RSR in a scratch directory and loads them back, comparing the file's
 * bytes, the puzzle state and the screen with what is expected. The tests drive saved_game_write
 * and saved_game_read through the shared state in sys(), where the fixture first puts the file
 * names and a colour. A scripted host answers key waits with a space and records the message row,
 * so a test can look at a screen that has since been blanked. The failure tests at the end make
 * the write go wrong in four ways and expect the same message, the same key wait and an untouched
 * old file.
 */
#include "files/saved_game.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/colour_roles.h"
#include "files/file_selection.h"
#include "host/scripted_host.h"
#include "pc98/console.h"
#include "pc98/keyboard.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "state/system.h"
#include "support/child_process.h"
#include "support/puzzle_snapshot.h"
#include "support/test_machine.h"
#include "support/text_search.h"
#include "text/sjis_literal.h"

namespace {

using rupa_test::count_of;

// The entry of file_list that the fixture fills with the file name and that the tests pass to the
// reader.
constexpr int16_t saved_file = 1;
// Marks every slot before a read, so that a test sees exactly which slots the reader wrote.
constexpr int16_t unwritten = 77;
// Start of the stretch of the text screen where the failure message appears and the save name then
// replaces it.
constexpr int message_row = 21;
constexpr int message_column = 40;
// One blank and eleven two-byte characters: 1 + 11 * 2 = 23 cells, the whole failure message.
constexpr int message_width = 23;

// The text of a stretch of one screen row, as bytes.
std::string screen_text(int row, int column, int count) {
    // A two-cell character gives both bytes at its lead half, so its trail half is skipped. The
    // string has one byte per cell unless the stretch cuts such a character at either end.
    std::string out;
    for (int c = column; c < column + count; ++c) {
        const platform::TextCell& cell = platform::machine().text.cell(row, c);
        if (cell.kind == platform::CellKind::trail_half) continue;
        out += static_cast<char>(cell.byte1);
        if (cell.kind == platform::CellKind::lead_half) out += static_cast<char>(cell.byte2);
    }
    return out;
}

// What the host saw of the message row: at the last key wait, and whenever it was asked to
// show the screen and hold it.
struct SeenByHost {
    // shown_rows and shown_for grow together, one entry in each for every time the host was asked
    // to show the screen.
    std::vector<std::string> shown_rows;
    std::vector<int> shown_for;
    // Overwritten at each key wait, so the last wait is the one kept.
    std::string row_at_wait;
    // Taken from the first cell of the message stretch, where the save name begins.
    uint8_t name_attribute_at_wait = 0;
};

// Gives a space for every key wait and notes what the message row showed.
host::ScriptedHost::Hooks spaces_noting(SeenByHost& seen) {
    // The hooks keep a reference to seen, so it has to outlive the host that is given them.
    host::ScriptedHost::Hooks hooks;
    hooks.more = [&seen](const host::KeyWait&) {
        seen.row_at_wait = screen_text(message_row, message_column, message_width);
        seen.name_attribute_at_wait =
            platform::machine().text.cell(message_row, message_column).attribute;
        // The row is noted before the key is handed over, because the program may change the
        // screen as soon as it has the key.
        return host::parse_key_name("SPACE");
    };
    hooks.at_show = [&seen](int milliseconds) {
        seen.shown_rows.push_back(screen_text(message_row, message_column, message_width));
        seen.shown_for.push_back(milliseconds);
    };
    return hooks;
}

// Each line keeps its line feed, and a last line without one is kept too: "a\nb" gives "a\n" and
// "b". Empty text gives no lines, and a closing line feed adds no empty line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size() - 1;
        lines.push_back(text.substr(start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

using Board = rupa_test::PuzzleSnapshot;

class SavedGameTest : public rupa_test::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        platform::set_host(&host_);
        std::strcpy(sys().files.save_name, "X.RSR");
        std::strcpy(sys().files.file_list[saved_file], "X.RSR");
        // The attribute that expect_failure_shown looks for under the save name.
        sys().colours.figure_colour = sys().console.attribute_table[5];
    }
    // The platform holds a pointer to host_, a member of this fixture, so it is cleared before the
    // fixture is destroyed.
    void TearDown() override { platform::set_host(nullptr); }

    // Covers entry 0 and everything past the board's edge as well, so a write outside the board
    // shows up. The title, width and height are left as they are.
    static void mark_all_unwritten() {
        for (auto& column : sys().puzzle.cells)
            std::fill(std::begin(column), std::end(column), unwritten);
        for (auto& row : sys().puzzle.row_clues)
            std::fill(std::begin(row), std::end(row), unwritten);
        for (auto& column : sys().puzzle.column_clues)
            std::fill(std::begin(column), std::end(column), unwritten);
    }

    // A board of every cell state, clue lists with zeros in the middle, a value past any clue.
    static void fill_board(int16_t columns, int16_t rows) {
        // Entries not set here keep their old values, so a caller that needs zeros there resets
        // the puzzle first.
        std::strcpy(sys().puzzle.title, "Board\n");
        sys().puzzle.width = columns;
        sys().puzzle.height = rows;
        // Values that are no cell state are in the list as well, since the file has to carry them
        // unchanged.
        const int16_t states[] = {cell_empty, cell_filled, cell_crossed, 5, -3, 32767};
        // The states run down each column and on into the next. With 4 rows, column 1 gets the
        // first four, and column 2 gets -3, 32767 and then the first two again.
        int i = 0;
        for (int16_t c = 1; c <= columns; ++c)
            for (int16_t r = 1; r <= rows; ++r) sys().puzzle.cells[c][r] = states[i++ % 6];
        // Entry 14 is the last one saved for a column. Setting it shows up a loop that stops one
        // entry short.
        for (int16_t c = 1; c <= columns; ++c) {
            sys().puzzle.column_clues[c][1] = c;
            sys().puzzle.column_clues[c][2] = 0;
            sys().puzzle.column_clues[c][3] = 4;
            sys().puzzle.column_clues[c][14] = 14;
        }
        // Row lists are longer and end at entry 16. The negative value there also checks that the
        // sign survives.
        for (int16_t r = 1; r <= rows; ++r) {
            sys().puzzle.row_clues[r][1] = 1;
            sys().puzzle.row_clues[r][2] = 0;
            sys().puzzle.row_clues[r][3] = r;
            sys().puzzle.row_clues[r][16] = -16;
        }
    }

    // The saved file with each CR LF turned into a line feed. A carriage return anywhere else
    // stays in the text, so a stray one still makes a comparison fail.
    std::string saved_text() const {
        std::string raw = directory_.read("X.RSR");
        std::string text;
        for (std::size_t i = 0; i < raw.size(); ++i)
            if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) text += raw[i];
        return text;
    }

    rupa_test::ScratchDirectory directory_;
    SeenByHost seen_;
    // Declared after seen_, which its hooks refer to. The script is empty, so every key comes from
    // the hook for more keys.
    host::ScriptedHost host_{std::vector<host::ScriptItem>{}, spaces_noting(seen_)};
};

TEST_F(SavedGameTest, RoundTripOfEveryCellAndClue) {
    struct Case {
        const char* name;
        int16_t columns;
        int16_t rows;
        // Title, width and height, then the cells, 14 entries per column and 16 per row. For 5 x 4
        // that is 3 + 20 + 70 + 64 = 157.
        std::size_t lines;
    };
    const Case cases[] = {
        {"5 x 4", 5, 4, 157},
        {"27 x 30", 27, 30, 1671},
        {"1 x 1", 1, 1, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the larger board of an earlier case left in the clue lists and cells.
        sys().puzzle = PuzzleState{};
        fill_board(c.columns, c.rows);
        const Board before = Board::take();
        saved_game_write();
        const std::string raw = directory_.read("X.RSR");
        EXPECT_EQ(count_of(raw, "\r\n"), c.lines);
        EXPECT_EQ(count_of(raw, "\n"), c.lines) << "every line ends with CR LF";
        EXPECT_EQ(lines_of(saved_text()).size(), c.lines);
        // Emptied between write and read, so whatever matches the snapshot afterwards has come
        // from the file.
        sys().puzzle = PuzzleState{};
        saved_game_read(sys(), sys().files.file_list[saved_file]);
        EXPECT_TRUE(Board::take() == before);
    }
    // Neither saving nor loading asked for a key when all went well.
    EXPECT_EQ(host_.items_given(), 0u);
}

TEST_F(SavedGameTest, OrderOfTheLines) {
    std::strcpy(sys().puzzle.title, "Two\n");
    sys().puzzle.width = 2;
    sys().puzzle.height = 2;
    // The cells are saved column by column: 1 and 2 are column 1, then 5 and 0 are column 2.
    sys().puzzle.cells[1][1] = 1;
    sys().puzzle.cells[1][2] = 2;
    sys().puzzle.cells[2][1] = 5;
    sys().puzzle.cells[2][2] = 0;
    sys().puzzle.column_clues[1][1] = 11;
    sys().puzzle.column_clues[1][14] = 114;
    sys().puzzle.column_clues[2][1] = 21;
    sys().puzzle.row_clues[1][1] = -1;
    sys().puzzle.row_clues[1][16] = 116;
    sys().puzzle.row_clues[2][2] = 22;
    saved_game_write();
    std::vector<std::string> expected = {"Two\n", "2\n", "2\n", "1\n", "2\n", "5\n", "0\n"};
    // All 14 entries of a column are written, zeros included, so the place of each line follows
    // from the board's size alone.
    for (int c = 1; c <= 2; ++c)
        for (int k = 1; k <= 14; ++k)
            expected.push_back(std::to_string(sys().puzzle.column_clues[c][k]) + "\n");
    for (int r = 1; r <= 2; ++r)
        for (int k = 1; k <= 16; ++k)
            expected.push_back(std::to_string(sys().puzzle.row_clues[r][k]) + "\n");
    const std::vector<std::string> lines = lines_of(saved_text());
    EXPECT_EQ(lines, expected);
    // Fixed places beside the computed list. Column clues start at 3 + 4 = 7 and the last of
    // column 1 is at 7 + 13 = 20. Row clues start at 7 + 28 = 35, row 2 starts at 51, and its
    // second entry is at 52.
    EXPECT_EQ(lines[7], "11\n");
    EXPECT_EQ(lines[20], "114\n");
    EXPECT_EQ(lines[21], "21\n");
    EXPECT_EQ(lines[35], "-1\n");
    EXPECT_EQ(lines[50], "116\n");
    EXPECT_EQ(lines[52], "22\n");
}

TEST_F(SavedGameTest, TitleLine) {
    struct Case {
        const char* name;
        std::string title;
        std::string first_line;  // on disk
        // The title in memory after loading, which ends in a line feed even when the saved one had
        // none.
        std::string read_back;
    };
    const std::string thirty(30, 't');
    const Case cases[] = {
        {"title with a line feed unchanged", "Sample\n", "Sample\r\n", "Sample\n"},
        {"title without one gets one", "Sample", "Sample\r\n", "Sample\n"},
        {"30 bytes without a line feed", thirty, thirty + "\r\n", thirty + "\n"},
        {"empty title", "", "\r\n", "\n"},
        {"percent sign printed as it is", "100%d\n", "100%d\r\n", "100%d\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sys().puzzle = PuzzleState{};
        fill_board(2, 3);
        std::strcpy(sys().puzzle.title, c.title.c_str());
        saved_game_write();
        const std::string raw = directory_.read("X.RSR");
        // The three extra bytes are the width line of the 2 x 3 board. Finding it directly after
        // the title shows that no second line end was written.
        EXPECT_EQ(raw.substr(0, c.first_line.size() + 3), c.first_line + "2\r\n");
        const Board before = Board::take();
        sys().puzzle = PuzzleState{};
        saved_game_read(sys(), sys().files.file_list[saved_file]);
        EXPECT_EQ(std::string(sys().puzzle.title), c.read_back);
        Board after = Board::take();
        // The title may have gained a line feed on the way and was checked above, so it is taken
        // out of the comparison of everything else.
        after.title_copy = before.title_copy;
        EXPECT_TRUE(after == before);
    }
}

TEST_F(SavedGameTest, WritingTwiceReplacesTheFileAndShowsNothing) {
    fill_board(3, 2);
    saved_game_write();
    const std::string first = directory_.read("X.RSR");
    // fill_board left this cell empty, so the second file has to differ from the first.
    sys().puzzle.cells[1][1] = cell_crossed;
    saved_game_write();
    const std::string second = directory_.read("X.RSR");
    EXPECT_NE(first, second);
    // Index 3 is the first cell, after title, width and height.
    EXPECT_EQ(lines_of(saved_text())[3], "2\n");
    for (int r = 0; r < platform::text_rows; ++r)
        EXPECT_EQ(screen_text(r, 0, platform::text_columns), std::string(80, ' ')) << "row " << r;
    EXPECT_FALSE(platform::machine().exit_status.has_value());
}

TEST_F(SavedGameTest, ReadingLinesAsTheyCome) {
    struct Case {
        const char* name;
        std::string file;
        std::string title;
        int16_t width;
        int16_t height;
        // False where the size does not fit the arrays or is not positive: width and height are
        // still stored, but no cell or clue slot is touched.
        bool cells_read;
        // Rows of column 1 beyond this list are expected to be zero.
        std::vector<int16_t> first_values;  // cells of column 1, rows 1..
    };
    const std::string long_title(100, 'L');
    // A number too large for 16 bits keeps its low 16 bits: 99999 - 131072 = -31073. The largest
    // size taken is 27 x 31, and a width of 28 or a height of 32 is refused.
    const Case cases[] = {
        {"line feeds alone", "T\n1\n2\n1\n2\n", "T\n", 1, 2, true, {1, 2}},
        {"CR LF", "T\r\n1\r\n2\r\n2\r\n5\r\n", "T\n", 1, 2, true, {2, 5}},
        {"short file reads zeros", "T\n2\n2\n1\n", "T\n", 2, 2, true, {1, 0}},
        {"only a title", "T\n", "T\n", 0, 0, false, {}},
        {"empty file", "", "", 0, 0, false, {}},
        {"long title whole", long_title + "\n1\n1\n7\n", long_title + "\n", 1, 1, true, {7}},
        {"values of any size kept", "T\n1\n3\n-3\n99999\n 8\n", "T\n", 1, 3, true, {-3, -31073, 8}},
        {"largest board the arrays hold", "T\n27\n31\n4\n", "T\n", 27, 31, true, {4}},
        {"width 200", "T\n200\n5\n1\n1\n1\n", "T\n", 200, 5, false, {}},
        {"width 28", "T\n28\n5\n1\n1\n1\n", "T\n", 28, 5, false, {}},
        {"height 32", "T\n5\n32\n1\n1\n1\n", "T\n", 5, 32, false, {}},
        {"negative height", "T\n3\n-2\n1\n1\n1\n", "T\n", 3, -2, false, {}},
        {"width 0", "T\n0\n4\n1\n1\n1\n", "T\n", 0, 4, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rupa_test::switch_on_machine();
        // Put in again after the switch-on, so that the name is there whatever that call does to
        // the state.
        std::strcpy(sys().files.file_list[saved_file], "X.RSR");
        directory_.write("X.RSR", c.file);
        mark_all_unwritten();
        saved_game_read(sys(), sys().files.file_list[saved_file]);
        EXPECT_EQ(std::string(sys().puzzle.title), c.title);
        EXPECT_EQ(sys().puzzle.width, c.width);
        EXPECT_EQ(sys().puzzle.height, c.height);
        // Starts at 0 although the board starts at 1, so that column 0 and row 0 are checked to be
        // left alone.
        for (int col = 0; col < cell_columns_capacity; ++col) {
            for (int r = 0; r < cell_rows_capacity; ++r) {
                const bool on_board =
                    c.cells_read && col >= 1 && col <= c.width && r >= 1 && r <= c.height;
                // A cell on the board that the file has no line for reads as zero. In the 27 x 31
                // case the file holds one cell, and the other 836 become 0.
                int16_t expected = on_board ? 0 : unwritten;
                if (on_board && col == 1 && r <= static_cast<int>(c.first_values.size()))
                    expected = c.first_values[r - 1];
                ASSERT_EQ(sys().puzzle.cells[col][r], expected) << "cell " << col << ", " << r;
            }
        }
        for (int r = 0; r < cell_rows_capacity; ++r)
            for (int k = 0; k < row_clue_entries; ++k) {
                // None of the files in the table reaches the clues, so each stored entry is 0,
                // while entry 0 keeps the mark.
                const bool stored = c.cells_read && r >= 1 && r <= c.height && k >= 1;
                ASSERT_EQ(sys().puzzle.row_clues[r][k], stored ? 0 : unwritten)
                    << "row " << r << " entry " << k;
            }
        for (int col = 0; col < cell_columns_capacity; ++col)
            for (int k = 0; k < column_clue_entries; ++k) {
                const bool stored = c.cells_read && col >= 1 && col <= c.width && k >= 1;
                ASSERT_EQ(sys().puzzle.column_clues[col][k], stored ? 0 : unwritten)
                    << "column " << col << " entry " << k;
            }
    }
}

TEST_F(SavedGameTest, FileThatCannotBeOpenedLeavesTheState) {
    // No file of this name is put into the scratch directory.
    std::strcpy(sys().files.file_list[saved_file], "NONE.RSR");
    fill_board(2, 2);
    const Board before = Board::take();
    saved_game_read(sys(), sys().files.file_list[saved_file]);
    EXPECT_TRUE(Board::take() == before);
}

// Files may grow to a few bytes only while it lives: writes beyond fail as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write fail with an error instead, so this comes before the limit is lowered.
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Lowers the soft limit and keeps the hard one, so that an ordinary process may raise it
        // again in the destructor. The limit holds for the whole process, not for one file.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    // A copy would put the limit and the handler back a second time, at the wrong moment.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
};

class WriteFailureTest : public SavedGameTest {
  protected:
    void SetUp() override {
        SavedGameTest::SetUp();
        // Recognisable bytes, 30 to 35 hex for key 0 and 31 to 36 for key 1, so that
        // expect_failure_shown can tell whether they reached the keyboard.
        for (int i = 0; i < redefined_key_count; ++i)
            for (int b = 0; b < 6; ++b)
                sys().keys.saved_key_definitions[i][b] = static_cast<uint8_t>(0x30 + i + b);
        fill_board(5, 4);
    }

    // The status the write ended the program with; -1 when it returned.
    static int run_write() {
        // The program's end arrives here as an exception, and catching it lets the test go on and
        // compare the status.
        try {
            saved_game_write();
        } catch (const platform::ProgramExit& exit) {
            return exit.status;
        }
        return -1;
    }

    void expect_write_failure() { expect_failure_shown(run_write()); }

    // A fresh start for each case of a table: the machine, the host and what it saw.
    void start_again() {
        // Assigned in place: the new host's hooks refer to this same object. The new host counts
        // its keys from zero, which the check for exactly one key relies on.
        seen_ = SeenByHost{};
        host_ = host::ScriptedHost{std::vector<host::ScriptItem>{}, spaces_noting(seen_)};
        SetUp();
    }

    // The message shown to the host and held up, then the save name and one key wait, then
    // back to the caller with the row blanked; the program goes on with the keys as it had them.
    void expect_failure_shown(int status) {
        EXPECT_EQ(status, -1) << "the write returns to play";
        EXPECT_FALSE(platform::machine().exit_status.has_value());
        EXPECT_FALSE(host_.ending_status().has_value());
        // A list of one: the message was shown once, complete, before the save name took its
        // place.
        EXPECT_EQ(seen_.shown_rows, std::vector<std::string>{failure_message_bytes});
        // The clock is fixed: it steps over the second instead of waiting for it.
        EXPECT_EQ(seen_.shown_for, std::vector<int>{0});
        EXPECT_EQ(platform::machine().clock.now().second, 1);
        EXPECT_EQ(host_.items_given(), 1u);
        // During the wait: the save name in the figure colour where the message was, the rest
        // of the message blanked.
        EXPECT_EQ(seen_.row_at_wait, "X.RSR" + std::string(message_width - 5, ' '));
        EXPECT_EQ(seen_.name_attribute_at_wait, static_cast<uint8_t>(sys().colours.figure_colour));
        // At the end: all blank, in the attribute of colour digit 6, which stays set.
        EXPECT_EQ(screen_text(message_row, message_column, message_width),
                  std::string(message_width, ' '));
        for (int c = message_column; c < message_column + message_width; ++c)
            EXPECT_EQ(platform::machine().text.cell(message_row, c).attribute,
                      static_cast<uint8_t>(sys().console.attribute_table[6]))
                << "column " << c;
        EXPECT_EQ(platform::machine().text.attribute(),
                  static_cast<uint8_t>(sys().console.attribute_table[6]));
        // The key definitions are not written back: play goes on with them.
        for (int i = 0; i < redefined_key_count; ++i) {
            // Compares what the keyboard holds now with the saved definitions, which must differ.
            const platform::KeyDefinition definition =
                platform::machine().keyboard.definition(platform::first_editing_key_number + i);
            EXPECT_FALSE(std::equal(definition.begin(), definition.end(),
                                    sys().keys.saved_key_definitions[i]))
                << "key " << i;
        }
    }

    // " 書き込みに失敗しました" in Shift-JIS, as the row holds it.
    const std::string failure_message_bytes = sjis(u8" 書き込みに失敗しました").c_str();
};

// Wherever the write fails the same sequence runs and the old saved game stays, with nothing
// left beside it: a save name that is a directory (which stays one), the data not reaching the
// disk at the close, a read-only directory, and a failure after the file was created (here when
// the file outgrows its limit, caught by the checked writes and the close).
TEST_F(WriteFailureTest, EveryFailureShowsTheSequenceAndKeepsTheOldSavedGame) {
    const std::string old_game = "Old\r\n1\r\n1\r\n1\r\n";
    struct Case {
        const char* name;
        std::function<void()> prepare;  // after the old game was written
        // How the write runs: by default here; returns the write's status.
        std::function<int()> write;
        bool name_is_a_directory = false;
    };
    // The old game is already there as a file, and mkdir fails on a name in use, so the file goes
    // first.
    const auto directory = [this] {
        std::filesystem::remove(directory_.path() + "/X.RSR");
        ASSERT_EQ(mkdir((directory_.path() + "/X.RSR").c_str(), 0755), 0);
    };
    // Stands in for the system call and reports as it does, with -1 and errno set.
    const auto failing_sync = [] {
        platform::machine().file_calls.sync = [](int) {
            errno = EIO;
            return -1;
        };
    };
    const auto read_only_directory = [this] {
        ASSERT_EQ(chmod(directory_.path().c_str(), 0555), 0);
    };
    // Root writes into a read-only directory: the save runs as an ordinary user.
    const auto as_ordinary_user = [this] {
        // The change of user is kept to a child process. The checks run there too, because the
        // screen and the host's notes change in the child's memory and not in this one.
        const int result = rupa_test::in_child([this] {
            // Any result but 0 fails the check below, so a failed change of user is not taken for
            // a pass.
            if (!rupa_test::become_ordinary_user()) return 10;
            expect_write_failure();
            return rupa_test::child_checks_result();
        });
        EXPECT_EQ(result, 0);
        // Tells the loop not to repeat the checks here, where no write has run.
        return -2;  // checked in the child
    };
    const auto with_file_size_limit = [] {
        // 1671 lines of at least 3 bytes each come to more than 5000 bytes, far beyond the limit
        // of 100.
        fill_board(27, 30);
        // Lifted as soon as run_write has returned, so the checks and their output run without it.
        const FileSizeLimit limit(100);
        return run_write();
    };
    const Case cases[] = {
        {"the save name is a directory", directory, {}, true},
        {"a sync that fails", failing_sync, {}},
        {"a read-only directory", read_only_directory, as_ordinary_user},
        {"a write failing part way", {}, with_file_size_limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_again();
        // Written before prepare, which may replace this file or make the directory read-only.
        directory_.write("X.RSR", old_game);
        if (c.prepare) c.prepare();
        // Cases without a write of their own run it here, in this process.
        if (!c.write) {
            expect_write_failure();
        } else if (const int status = c.write(); status != -2) {
            expect_failure_shown(status);
        }
        // Makes the directory writable again for the clean-up below and for the next case.
        chmod(directory_.path().c_str(), 0755);
        if (c.name_is_a_directory) {
            EXPECT_TRUE(std::filesystem::is_directory(directory_.path() + "/X.RSR"));
        } else {
            EXPECT_EQ(directory_.read("X.RSR"), old_game);
        }
        // Anything beyond X.RSR would be a temporary file that the failed save left behind.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory_.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"X.RSR"});
        // Removes a directory as well as a file, so the next case can write its old game under the
        // name.
        std::filesystem::remove_all(directory_.path() + "/X.RSR");
    }
}

}  // namespace
