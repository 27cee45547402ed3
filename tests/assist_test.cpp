// The comforts a player asks for (--assist): undo and redo over every kind of change, the
// solved note on every bundled puzzle solved key by key, the saved note; and none of them
// without the setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/scripted_host.h"
#include "rurtool/puzzle_load.h"
#include "solver/solver.h"
#include "state/system.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> board_rows() {
    const PuzzleState& puzzle = sys().puzzle;
    std::vector<std::string> rows;
    for (int r = 1; r <= puzzle.height; ++r) {
        std::string row;
        for (int c = 1; c <= puzzle.width; ++c)
            row += ".#x?"[std::clamp<int>(puzzle.cells[c][r], 0, 3)];
        rows.push_back(row);
    }
    return rows;
}

host::ScriptedRun run(const std::string& keys, bool assist, host::ScriptedHost::Hooks hooks = {},
                      Language language = Language::japanese) {
    Settings settings;
    settings.assist = assist;
    settings.language = language;
    host::ScriptedHost script(keys, std::move(hooks));
    return host::run_scripted(script, {"RUPA.EXE", "75640006304"}, host::scripted_start_seconds,
                              settings);
}

using AssistTest = rupa_test::MachineTest;

TEST_F(AssistTest, UndoAndRedoPutBackEveryKindOfChange) {
    const std::string blank = ".....";
    const struct {
        const char* name;
        const char* keys;  // after the puzzle is chosen
        bool assist;
        std::vector<std::string> board;
    } cases[] = {
        {"a fill undone and redone", "z u SNAP:x r", true, {"#....", blank, blank, blank}},
        {"a fill undone", "z u", true, {blank, blank, blank, blank}},
        {"a cross, then a clear undone", "x c u", true, {"x....", blank, blank, blank}},
        {"several undone in turn", "z RIGHT z RIGHT x u u", true, {"#....", blank, blank, blank}},
        {"undo past the start does nothing", "z u u u u", true, {blank, blank, blank, blank}},
        {"redo past the end does nothing", "z u r r r", true, {"#....", blank, blank, blank}},
        {"a new change drops what could be redone",
         "z RIGHT z u DOWN x r",
         true,
         {"#....", ".x...", blank, blank}},
        {"CTRL+Z and CTRL+Y as U and R",
         "z RIGHT z CTRL+Z CTRL+Z CTRL+Y",
         true,
         {"#....", blank, blank, blank}},
        {"a move is no change to undo", "z RIGHT RIGHT u", true, {blank, blank, blank, blank}},
        {"without the setting U and R do nothing",
         "z u RIGHT x r CTRL+Z",
         false,
         {"#x...", blank, blank, blank}},
    };
    for (const auto& c : cases) {
        rupa_test::switch_on_machine();
        rupa_test::ScratchDirectory directory;
        directory.write("B.RUR", rupa_test::blank_puzzle(5, 4));
        const host::ScriptedRun result = run(std::string("RETURN ") + c.keys, c.assist);
        ASSERT_TRUE(result.stopped) << c.name;
        EXPECT_EQ(board_rows(), c.board) << c.name;
    }
}

// Every kind of change, shifts that drop an edge cell among them: k undos give the board as it
// was k changes back (the start at most), and redos after them give it again change by change.
TEST_F(AssistTest, UndoGoesBackChangeByChangeAndRedoForward) {
    const std::vector<std::vector<std::string>> sequences = {
        {"z", "RIGHT x", "RIGHT z", "LEFT c", "INS", "INS", "DEL"},
        {"z", "UP x", "ROLLUP", "ROLLDOWN", "DOWN z", "ROLLUP"},
        {"z", "RIGHT z", "RIGHT z", "RIGHT z", "RIGHT z", "INS", "DOWN z", "ROLLDOWN", "UP DEL"},
    };
    auto board_after = [](const std::string& keys) {
        rupa_test::switch_on_machine();
        rupa_test::ScratchDirectory directory;
        directory.write("B.RUR", rupa_test::blank_puzzle(5, 4));
        EXPECT_TRUE(run("RETURN " + keys, true).stopped) << keys;
        return board_rows();
    };
    for (const auto& changes : sequences) {
        std::vector<std::vector<std::string>> boards;  // after 0, 1, ... changes
        std::string keys;
        boards.push_back(board_after(""));
        for (const std::string& change : changes) {
            keys += " " + change;
            // A key that changes nothing (a shift of blanks, say) is no change to undo.
            std::vector<std::string> board = board_after(keys);
            if (board != boards.back()) boards.push_back(std::move(board));
        }
        const int n = static_cast<int>(boards.size()) - 1;
        EXPECT_GE(n, 3) << keys;
        std::string undos;
        for (int k = 1; k <= n + 1; ++k) {
            undos += " u";
            EXPECT_EQ(board_after(keys + undos), boards[std::max(n - k, 0)]) << keys << undos;
        }
        std::string redos;
        for (int j = 1; j <= n + 1; ++j) {
            redos += " r";
            EXPECT_EQ(board_after(keys + undos + redos), boards[std::min(j, n)])
                << keys << undos << redos;
        }
    }
}

// F chooses a file again: the new game's history starts empty.
TEST_F(AssistTest, TheHistoryIsTheGamesAndFEmptiesIt) {
    rupa_test::ScratchDirectory directory;
    directory.write("B.RUR", rupa_test::blank_puzzle(5, 4));
    // B.RSR comes first on the list: the saved game, with its fill, is loaded again.
    const host::ScriptedRun result = run("RETURN z W f RETURN u u", true);
    ASSERT_TRUE(result.stopped);
    const std::string blank = ".....";
    EXPECT_EQ(board_rows(), (std::vector<std::string>{"#....", blank, blank, blank}));
    EXPECT_EQ(std::string(sys().files.save_name), "B.RSR");
}

std::vector<std::string> picture_rows(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && (line[0] == '#' || line[0] == '.')) rows.push_back(line);
    }
    return rows;
}

// Each bundled puzzle solved key by key from its picture: the note comes with the last fill
// and not before, and goes again when that fill is undone.
TEST_F(AssistTest, TheSolvedNoteComesWithTheLastCellOfEveryBundledPuzzle) {
    const fs::path puzzles = fs::path(RUPA_SOURCE_DIR) / "puzzles";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(puzzles))
        if (entry.path().extension() == ".RUR") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        std::string stem = file.stem().string();
        std::transform(stem.begin(), stem.end(), stem.begin(), ::tolower);
        const std::vector<std::string> picture =
            picture_rows(puzzles / "pictures" / (stem + ".txt"));
        ASSERT_FALSE(picture.empty()) << stem;
        rupa_test::switch_on_machine();
        rupa_test::ScratchDirectory directory;
        std::ifstream in(file, std::ios::binary);
        directory.write(file.filename().string(),
                        std::string(std::istreambuf_iterator<char>(in), {}));
        // Row by row, left to right: a fill on every filled cell, then down and back.
        std::string keys = "RETURN";
        int fills = 0;
        for (const std::string& row : picture)
            fills += static_cast<int>(std::count(row.begin(), row.end(), '#'));
        for (std::size_t r = 0; r < picture.size(); ++r) {
            for (std::size_t c = 0; c < picture[r].size(); ++c) {
                if (picture[r][c] == '#') keys += " z";
                keys += " RIGHT";
            }
            keys += " DOWN";
        }
        int fills_seen = 0;
        bool shown_early = false;
        host::ScriptedHost::Hooks hooks;
        // Counted from the keys given: the hook sees each wait before its key.
        std::vector<std::string> items;
        std::string item;
        for (char ch : keys + " ") {
            if (ch != ' ') {
                item += ch;
                continue;
            }
            if (!item.empty()) items.push_back(item);
            item.clear();
        }
        hooks.at_key_wait = [&](const host::KeyWait& wait) {
            fills_seen = 0;
            for (std::size_t i = 0; i < wait.items_given && i < items.size(); ++i)
                fills_seen += items[i] == "z";
            if (sys().assist.solved_shown && fills_seen < fills) shown_early = true;
        };
        ASSERT_TRUE(run(keys, true, hooks).stopped) << stem;
        EXPECT_FALSE(shown_early) << stem;
        EXPECT_TRUE(sys().assist.solved_shown) << stem;
        EXPECT_NE(rupa_test::screen_rows()[21].find("完成"), std::string::npos) << stem;
    }
}

TEST_F(AssistTest, TheSolvedNoteFollowsTheBoardAndSpeaksTheLanguage) {
    rupa_test::ScratchDirectory directory;
    // A board of one column of two cells, each row's clue 1, the column's 2.
    directory.write("T.RUR", rupa_test::blank_puzzle(1, 2, "Two", " 1", " 2"));
    ASSERT_TRUE(run("RETURN z DOWN z", true, {}, Language::english).stopped);
    EXPECT_TRUE(sys().assist.solved_shown);
    EXPECT_EQ(rupa_test::screen_text(21, 14, 6), "Solved");
    rupa_test::switch_on_machine();
    ASSERT_TRUE(run("RETURN z DOWN z u", true, {}, Language::english).stopped);
    EXPECT_FALSE(sys().assist.solved_shown);
    EXPECT_EQ(rupa_test::screen_text(21, 14, 6), "      ");
    // Without the setting nothing says so, as in the original.
    rupa_test::switch_on_machine();
    ASSERT_TRUE(run("RETURN z DOWN z", false).stopped);
    EXPECT_EQ(rupa_test::screen_text(21, 14, 6), "      ");
}

TEST_F(AssistTest, ASaveThatWorkedSaysSoForASecond) {
    rupa_test::ScratchDirectory directory;
    directory.write("B.RUR", rupa_test::blank_puzzle(5, 4));
    std::vector<int> held;
    std::string shown;
    host::ScriptedHost::Hooks hooks;
    hooks.at_show = [&](int milliseconds) {
        held.push_back(milliseconds);
        shown = rupa_test::screen_rows()[21];
    };
    ASSERT_TRUE(run("RETURN z W", true, hooks).stopped);
    // One hold (the fixed clock is stepped by its second rather than waited for).
    EXPECT_EQ(held.size(), 1u);
    EXPECT_NE(shown.find("書き込みました"), std::string::npos) << shown;
    EXPECT_EQ(rupa_test::screen_rows()[21].find("書き込みました"), std::string::npos);
    EXPECT_TRUE(fs::exists("B.RSR"));
    // Without the setting a save shows nothing, as in the original.
    rupa_test::switch_on_machine();
    held.clear();
    ASSERT_TRUE(run("RETURN z W", false, hooks).stopped);
    EXPECT_TRUE(held.empty());
}

}  // namespace

namespace {

// H followed by the mark it asks for, again and again, from the file list to the solved
// note: each hint points at a cell of the picture not yet marked, and says why.
TEST_F(AssistTest, HintsFollowedKeyByKeySolveTheBundledPuzzles) {
    for (const char* name : {"HEART.RUR", "ABC.RUR", "YACHT.RUR"}) {
        SCOPED_TRACE(name);
        rupa_test::switch_on_machine();
        rupa_test::ScratchDirectory directory;
        const fs::path file = fs::path(RUPA_SOURCE_DIR) / "puzzles" / name;
        std::ifstream in(file, std::ios::binary);
        directory.write(name, std::string(std::istreambuf_iterator<char>(in), {}));
        const solver::SolveResult result =
            solver::solve(rurtool::load_puzzle(file.string()).shown_clues(), 2);
        ASSERT_EQ(result.verdict, solver::Verdict::one);
        const solver::Picture& picture = result.solutions.front();
        int hints = 0;
        bool asked = false, wrong = false, said_nothing = false;
        host::ScriptedHost::Hooks hooks;
        hooks.more = [&](const host::KeyWait&) -> std::optional<host::ScriptItem> {
            host::ScriptItem item;
            if (sys().assist.solved_shown || hints > 2000 || wrong) return std::nullopt;
            if (!asked) {
                item.key = platform::character_press('h');
                asked = true;
                ++hints;
                return item;
            }
            asked = false;
            const PuzzleState& puzzle = sys().puzzle;
            const int column = puzzle.cursor_column - board_origin_column;
            const int row = puzzle.cursor_row - board_origin_row;
            said_nothing |= rupa_test::screen_text(22, 14, 8) == "        ";
            wrong |= puzzle.cells[column + 1][row + 1] != cell_empty;
            item.key = platform::character_press(picture.filled(row, column) ? 'z' : 'x');
            return item;
        };
        Settings settings;
        settings.assist = true;
        host::ScriptedHost script("RETURN", hooks);
        ASSERT_TRUE(host::run_scripted(script, {"RUPA.EXE", "75640006304"},
                                       host::scripted_start_seconds, settings)
                        .stopped);
        EXPECT_FALSE(wrong) << "a hint at a cell already marked";
        EXPECT_FALSE(said_nothing) << "a hint without its words";
        EXPECT_TRUE(sys().assist.solved_shown) << hints << " hints";
        EXPECT_GE(hints, picture.height()) << "fewer hints than rows";
        for (int row = 0; row < picture.height(); ++row)
            for (int column = 0; column < picture.width(); ++column)
                EXPECT_NE(sys().puzzle.cells[column + 1][row + 1],
                          picture.filled(row, column) ? cell_crossed : cell_filled)
                    << "a wrong mark at " << column + 1 << "," << row + 1;
    }
}

// E shows the wrong marks for a moment, and says how many; H says so too, first.
TEST_F(AssistTest, ErrorsShowTheWrongMarksAndCountThem) {
    rupa_test::ScratchDirectory directory;
    // One row of five with the clue 4, its first four cells filled: the fifth is wrong.
    directory.write("R.RUR", rupa_test::blank_puzzle(5, 1, "Row", " 4", " 1 1 1 1"));
    std::vector<std::string> shown;
    host::ScriptedHost::Hooks hooks;
    hooks.at_show = [&](int) { shown.push_back(rupa_test::screen_text(22, 14, 20)); };
    const std::string keys = "RETURN RIGHT RIGHT RIGHT RIGHT z E";
    ASSERT_TRUE(run(keys, true, hooks, Language::english).stopped);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "wrong marks: 1      ");
    // The cell is drawn again as its mark once the moment is over.
    EXPECT_EQ(sys().puzzle.cells[5][1], cell_filled);
    rupa_test::switch_on_machine();
    ASSERT_TRUE(run(keys + " H", true, {}, Language::english).stopped);
    EXPECT_EQ(rupa_test::screen_text(22, 14, 32), "wrong marks: 1 (E shows them)   ");
    // Any key wipes the message.
    rupa_test::switch_on_machine();
    ASSERT_TRUE(run(keys + " H RIGHT", true, {}, Language::english).stopped);
    EXPECT_EQ(rupa_test::screen_text(22, 14, 32), std::string(32, ' '));
    rupa_test::switch_on_machine();
    ASSERT_TRUE(run("RETURN E", true, {}, Language::english).stopped);
    EXPECT_EQ(rupa_test::screen_text(22, 14, 20), "no mark is wrong    ");
}

}  // namespace
