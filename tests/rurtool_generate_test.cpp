// rurtool generate and the bounded checks: puzzles of each grade that check as unique with
// that grade, the same bytes from the same seed, and a board that the solver needs long for,
// stopped by a tiny limit or by Ctrl+C.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rurtool/commands.h"
#include "rurtool/generate.h"
#include "rurtool/puzzle_check.h"
#include "rurtool/puzzle_load.h"
#include "rurtool/rur_writer.h"
#include "rurtool/solver_names.h"
#include "support/disk_files.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using rurtool::Grade;

// The initial -1 is none of the statuses these tests expect (0, 1, 2, 3 and 130), so a result that
// was never filled in can't pass for a real one.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the command inside the test process and keeps the two outputs apart, so that a test can say
// which of them a message went to. The Ctrl+C tests start the program itself instead, since they
// need a process to signal.
ToolRun run(const std::vector<std::string>& arguments) {
    rurtool::TextOutput out;
    rurtool::TextOutput err;
    ToolRun result;
    result.status = rurtool::run(arguments, out, err);
    result.out = out.text();
    result.err = err.text();
    return result;
}

// Clues of a random picture of density 0.5 on which the solver searches for about two
// seconds before it finds two solutions (the slowest of four thousand).
const char* const knot_picture =
    "title: knot\n"
    ".##.#.#..##...#.#..##..#...\n"
    "#..#.#.##.#.....#...####...\n"
    "...##...###.#####...##..#.#\n"
    ".....###..##..##.#.#..#.#..\n"
    "##....##.##..#.###..###.#..\n"
    ".#..###....##.#.#.##.#.#..#\n"
    "..#..#.#........###..#...#.\n"
    "...#.##.###..##.####.###.#.\n"
    "#.#.#..#.##.....##...#....#\n"
    "..##...#.####.#....#.##....\n"
    "###.....##...##...#..###.#.\n"
    "######..#...####.###.#.#...\n"
    ".......#....##.#.####..##..\n"
    "...###.#..#..#.....#..##.#.\n"
    ".....##.##......#...###....\n"
    "..##..#...###...##.#.#.##..\n"
    "###...##....#.#....#.#####.\n"
    "###.#..#..##..#.###.#..#.##\n"
    "#.#.#.####....###.##.#.#...\n"
    "..#.##..#.#..#..###...###..\n"
    ".#....#.##.#..#..#......###\n"
    "#..#.####..#.#...#.####....\n"
    "#.#.#.#.#.#....#.##....#..#\n"
    ".#.###.#..####....#..#.#.#.\n"
    "..##..##.###....##..###...#\n"
    "..###.#.###....#...#..##...\n"
    "..####.###.#..#..#..#...##.\n"
    ".##.##.##.####.#.#..#.....#\n"
    "###...#####..##.#...###.#..\n"
    "..#####..#..#.##.#...#.#.#.\n";

// Holds the slow board in two forms: a text picture, which make reads, and a finished puzzle file
// for check and solve. Tests that only need a board the solver can't settle quickly take whichever
// form their command reads.
class RurtoolGenerateTest : public rupa_test::MachineTest {
  protected:
    // The knot as a picture for make.
    void make_knot_picture() const { directory.write("knot.txt", knot_picture); }

    // The knot as a puzzle file in the scratch directory, written without the solve that
    // make would take seconds for.
    rurtool::Picture make_knot() {
        // Width comes first, then height: 27 columns and 30 rows, the same numbers the column loop
        // and the undecided test rely on. A knot of another size needs all of these changed
        // together.
        rurtool::Picture picture(27, 30);
        std::istringstream rows(knot_picture);
        std::string row;
        // Takes the title line off before the loop. Left in, it would be read as row 0, shift the
        // picture down by one and be indexed past its 11 characters.
        std::getline(rows, row);
        for (int r = 0; std::getline(rows, row); ++r)
            for (int c = 0; c < 27; ++c) picture.set(r, c, row[static_cast<std::size_t>(c)] == '#');
        rurtool::RurContent content;
        content.title = "knot";
        // The clues are computed from the picture rather than written out, so the picture is a
        // solution of them by construction, though not the only one.
        content.clues = rurtool::clues_of(picture);
        rurtool::write_file("KNOT.RUR", rurtool::rur_bytes(content), false);
        // Handed back so that a caller can compare what the solver claims with a picture known to
        // fit the clues.
        return picture;
    }

    // Relative names such as KNOT.RUR land in this directory. GoogleTest builds a new fixture for
    // each test, so file numbers start afresh and no test sees another's puzzles.
    rupa_test::ScratchDirectory directory;
};

// Each puzzle is judged in three ways: by the full check, by the single deductions the grades are
// built on, and by the JSON the command prints. A grade that is wrong in one place shows up as a
// disagreement with the others.
TEST_F(RurtoolGenerateTest, PuzzlesOfEachGradeCheckAsUniqueWithThatGrade) {
    struct Case {
        const char* grade;
        const char* size;
        Grade expected;
        const char* prefix;
    };
    const Case cases[] = {
        {"easy", "27x30", Grade::easy, "E"},
        {"medium", "27x30", Grade::medium, "M"},
        {"hard", "15x15", Grade::hard, "H"},
    };
    // A folder for each grade, named after it, so the expected listing is exact: two files
    // numbered from 1, with the grade's letter in front.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grade);
        const ToolRun made = run({"generate", "--grade", c.grade, "--size", c.size, "--seed",
                                  "2024", "--count", "2", "--out", c.grade});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        const std::vector<std::string> expected_names{std::string(c.prefix) + "0001.RUR",
                                                      std::string(c.prefix) + "0002.RUR"};
        ASSERT_EQ(rupa_test::names_in(c.grade), expected_names);
        for (const std::string& name : expected_names) {
            const std::string path = (fs::path(c.grade) / name).string();
            SCOPED_TRACE(name);
            const rurtool::CheckReport report = rurtool::check_puzzle(path);
            EXPECT_TRUE(report.clean()) << rurtool::report_text(report);
            EXPECT_EQ(report.outcome, rurtool::Outcome::one);
            EXPECT_EQ(report.grade, c.expected) << rurtool::report_text(report);
            // The grade as its definition has it, by each deduction on its own.
            const rurtool::Clues clues = rurtool::load_puzzle(path).shown_clues();
            // Counts the cells still unknown after one kind of deduction. Easy means lines alone
            // leave 0; medium means lines leave some but probing leaves 0; hard means both leave
            // some. So a medium puzzle that lines alone could finish fails the first comparison
            // below, and a hard one that probing finishes fails the second.
            const int after_lines =
                rurtool::deduce(clues, rurtool::Deduction::line_solving).unknown;
            const int after_probing = rurtool::deduce(clues, rurtool::Deduction::probing).unknown;
            EXPECT_EQ(after_lines == 0, c.expected == Grade::easy);
            EXPECT_EQ(after_probing == 0, c.expected != Grade::hard);
            const ToolRun json = run({"check", "--json", path});
            EXPECT_EQ(json.status, 0);
            // Looks for the key and value as they stand in the text, such as "grade":"easy", so a
            // space put after the colon in the JSON would fail here too.
            EXPECT_NE(json.out.find(std::string("\"grade\":\"") + c.grade + "\""),
                      std::string::npos)
                << json.out;
        }
    }
}

// Hard puzzles from 15 x 15 up, for every seed: runs (a seed and the puzzles' numbers in it)
// on which the generator once gave up after 400 pictures, at the number it gave up on.
TEST(RurtoolGenerate, EverySeedGivesAHardPuzzleFrom15By15Up) {
    // The number range is inclusive. Each row here names a single puzzle: {16, 16, 12, 4, 4} is
    // number 4 of seed 12 on a 16 x 16 board, and the inner loop runs once for it.
    const struct {
        int width;
        int height;
        uint64_t seed;
        int first_number;
        int last_number;
    } runs[] = {
        {15, 15, 9, 1, 1},  {15, 15, 12, 1, 1}, {15, 15, 13, 1, 1},
        {15, 15, 15, 1, 1}, {16, 16, 12, 4, 4}, {16, 16, 15, 5, 5},
    };
    // One solver serves all the puzzles in turn, so a result that depended on what an earlier
    // solve left behind could show up here.
    rurtool::Solver solver;
    for (const auto& run : runs) {
        for (int number = run.first_number; number <= run.last_number; ++number) {
            rurtool::GenerateRequest request;
            request.width = run.width;
            request.height = run.height;
            request.grade = Grade::hard;
            // The request takes the seed of a single puzzle, derived from the run's seed and the
            // puzzle's number. That lets number 4 be made directly, without making 1 to 3 first.
            request.seed = rurtool::puzzle_seed(run.seed, number);
            const std::string name =
                std::to_string(run.width) + " x " + std::to_string(run.height) + ", seed " +
                std::to_string(run.seed) + ", number " + std::to_string(number);
            rurtool::Generated generated;
            // The variable is declared outside the macro because the checks below need it after
            // the macro's own block has ended. An exception stops the test with the board's name,
            // as there would be nothing to compare.
            ASSERT_NO_THROW(generated = rurtool::generate_puzzle(request)) << name;
            // Together with the solve below this closes the circle: the clues belong to the
            // picture, they have exactly one solution, and that solution is the picture.
            EXPECT_EQ(generated.clues, rurtool::clues_of(generated.picture)) << name;
            rurtool::SolveOptions options;
            // Asks the solver for the grade along with the verdict; result.grade is compared
            // below.
            options.grade = true;
            const rurtool::SolveResult result = solver.solve(generated.clues, options);
            // An assertion that ends the test, because solutions.front() further down needs at
            // least one solution to be there.
            ASSERT_EQ(result.verdict, rurtool::Verdict::one) << name;
            EXPECT_EQ(result.grade, Grade::hard) << name;
            EXPECT_EQ(result.solutions.front(), generated.picture) << name;
        }
    }
}

TEST_F(RurtoolGenerateTest, TheSameSeedGivesTheSameBytes) {
    const std::vector<std::string> request{"--size", "12x9", "--grade", "medium", "--count", "3"};
    // Only the seed and the folder vary between calls; size, grade and count come from the shared
    // request, so any difference between two folders comes from the seed.
    const auto generate = [&](const std::string& seed, const std::string& out) {
        std::vector<std::string> arguments{"generate", "--seed", seed, "--out", out};
        arguments.insert(arguments.end(), request.begin(), request.end());
        const ToolRun made = run(arguments);
        EXPECT_EQ(made.status, 0) << made.err;
    };
    generate("31", "first");
    generate("31", "again");
    generate("32", "other");
    const std::vector<std::string> names = rupa_test::names_in("first");
    ASSERT_EQ(names.size(), 3u);
    ASSERT_EQ(rupa_test::names_in("again"), names);
    // Stays true only while every file equals its namesake from the other seed, so one differing
    // file of the three is enough for the expectation at the end.
    bool all_alike = true;
    for (const std::string& name : names) {
        EXPECT_EQ(rupa_test::read_all(fs::path("again") / name),
                  rupa_test::read_all(fs::path("first") / name))
            << name;
        all_alike = all_alike && rupa_test::read_all(fs::path("other") / name) ==
                                     rupa_test::read_all(fs::path("first") / name);
    }
    EXPECT_FALSE(all_alike) << "another seed gives other puzzles";
}

// The bytes of one small puzzle as every machine must make them: the generator's random
// numbers, its choices and the writer together.
TEST_F(RurtoolGenerateTest, ASmallPuzzleHasTheSameBytesEverywhere) {
    // No --density is given, so the 0.6 in the expected second line is the value the command picks
    // for itself. A change to that default changes these bytes.
    const ToolRun made =
        run({"generate", "--size", "6x5", "--grade", "easy", "--seed", "7", "--out", "."});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string square = "\x81\xA0";
    std::string row;
    // One two-byte square for each of the 6 columns, so every row line begins with 12 bytes before
    // its clues.
    for (int i = 0; i < 6; ++i) row += square;
    // Row clues follow the squares, separated by commas. Column clues stand below in fields two
    // characters wide, read downwards: the first column is 2 then 1, the fourth 1 then 2, and a
    // column with a single number is blank in the second line. Both directions add up to 16 filled
    // cells, a quick test for anyone who edits the string.
    const std::string expected = "Easy 1\r\ngenerated: easy, density 0.6, seed 7, number 1\r\n" +
                                 row + " 2\r\n" + row + " 2,1\r\n" + row + " 2,1,1\r\n" + row +
                                 " 4\r\n" + row + " 1,1,1\r\n 2 2 2 1 2 2\r\n 1     2 2  \r\n";
    EXPECT_EQ(directory.read("E0001.RUR"), expected);
}

// .non puzzles take boards past the player's: each checks as unique with its grade (the
// note that the player does not read it aside), the text as the .non reader wants it.
TEST_F(RurtoolGenerateTest, NonPuzzlesOfBoardsTo99By99CheckAsUnique) {
    const struct {
        const char* size;
        const char* grade;
        Grade expected;
        int count;
    } cases[] = {
        {"99x99", "easy", Grade::easy, 2},
        {"40x33", "medium", Grade::medium, 1},
        {"6x5", "easy", Grade::easy, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string out = std::string("non_") + c.size;
        const ToolRun made =
            run({"generate", "--format", "non", "--size", c.size, "--grade", c.grade, "--seed",
                 "11", "--count", std::to_string(c.count), "--out", out});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        const std::vector<std::string> names = rupa_test::names_in(out);
        ASSERT_EQ(names.size(), static_cast<std::size_t>(c.count));
        // Makes the file prefix from the grade's first letter by shifting it to upper case: 'e' -
        // 'a' + 'A' is 'E', giving E0001.non, and medium gives M0001.non.
        EXPECT_EQ(names.front(), std::string(1, c.grade[0] - 'a' + 'A') + "0001.non");
        for (const std::string& name : names) {
            const rurtool::CheckReport report =
                rurtool::check_puzzle((fs::path(out) / name).string());
            EXPECT_EQ(report.format, ".non puzzle");
            EXPECT_EQ(report.outcome, rurtool::Outcome::one) << rurtool::report_text(report);
            EXPECT_EQ(report.grade, c.expected) << rurtool::report_text(report);
            EXPECT_TRUE(report.warnings.empty()) << rurtool::report_text(report);
            // A note must not count as a failure: the status for the report has to be 0 even for
            // 99x99, which is past the player's 27 x 30.
            EXPECT_EQ(rurtool::check_status({report}), 0);
            const std::string size(c.size);
            EXPECT_EQ(std::to_string(report.width) + "x" + std::to_string(report.height), size);
        }
    }
    // The text of the smallest, whole: what other programs read.
    const std::string small = rupa_test::read_all("non_6x5/E0001.non");
    // rfind with position 0 can match only at the very start, so this tests how the text begins.
    // The rows themselves are left open.
    EXPECT_EQ(small.rfind("title \"Easy 1\"\nwidth 6\nheight 5\n\nrows\n", 0), 0u) << small;
    EXPECT_NE(small.find("\n\ncolumns\n"), std::string::npos) << small;
    // Numbers go on after the .non files in the folder, not after the puzzle files.
    directory.write("non_6x5/E0007.RUR", "x");
    // The folder now holds E0001.non and E0007.RUR. Counting both kinds would give number 8;
    // counting the .non files alone gives 2. Without --count one puzzle is written.
    const ToolRun more = run({"generate", "--format", "non", "--size", "6x5", "--grade", "easy",
                              "--seed", "11", "--out", "non_6x5"});
    ASSERT_EQ(more.status, 0) << more.err;
    EXPECT_TRUE(fs::exists("non_6x5/E0002.non"));
}

TEST_F(RurtoolGenerateTest, NumbersGoOnAfterThoseInTheFolder) {
    // No --out here, so the puzzles go to the current directory. No --seed either, so the test
    // looks at names and titles, not at the boards.
    ASSERT_EQ(run({"generate", "--size", "5x5", "--grade", "easy", "--count", "2"}).status, 0);
    const ToolRun more =
        run({"generate", "--size", "5x5", "--grade", "easy", "--count", "2", "--title", "Small"});
    ASSERT_EQ(more.status, 0) << more.err;
    const std::vector<std::string> expected{"E0001.RUR", "E0002.RUR", "E0003.RUR", "E0004.RUR"};
    EXPECT_EQ(rupa_test::names_in("."), expected);
    // The number in a title is the file's number, not the place within the run: the second puzzle
    // of the second run is "Small 4". E0002 still has its default title, which shows that the
    // first run's files were left as they were.
    EXPECT_EQ(rurtool::load_puzzle("E0004.RUR").title, "Small 4\n");
    EXPECT_EQ(rurtool::load_puzzle("E0002.RUR").title, "Easy 2\n");
}

TEST_F(RurtoolGenerateTest, BadRequestsAreRefusedAndWriteNothing) {
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    // The sizes 28x30 and 27x31 are one past the limit in one direction each. 18446744073709551616
    // is 2^64, one more than a 64-bit seed can hold. In the last case the format comes after the
    // size and still decides the limit: 28x28 would fit a .non file but not a .rur one.
    const Case cases[] = {
        {{"--size", "28x30"}, "outside 1 x 1 to 27 x 30"},
        {{"--size", "27x31"}, "outside 1 x 1 to 27 x 30"},
        {{"--size", "0x5"}, "outside 1 x 1 to 27 x 30"},
        {{"--size", "20"}, "WIDTHxHEIGHT"},
        {{"--size", "99999x99999"}, "the size 99999 x 99999 is outside 1 x 1 to 27 x 30"},
        {{"--size", "100x5"}, "the size 100 x 5 is outside"},
        {{"--grade", "extreme"}, "easy, medium or hard"},
        {{"--density", "1.5"}, "0.05 to 0.95"},
        {{"--density", "0.01"}, "0.05 to 0.95"},
        {{"--count", "0"}, "1 to 9999"},
        {{"--seed", "-3"}, "whole number"},
        {{"--seed", "18446744073709551616"}, "from 0 to 18446744073709551615"},
        {{"--title", "A title far too long for the file"}, "too long"},
        {{"--size", "2x2", "--grade", "hard"}, "no hard puzzle of 2 x 2"},
        {{"--count"}, "needs a value"},
        {{"PICTURE.TXT"}, "no file"},
        {{"--format", "pbm"}, "rur or non"},
        {{"--format", "non", "--size", "100x99"}, "outside 1 x 1 to 99 x 99"},
        {{"--size", "28x28", "--format", "rur"}, "outside 1 x 1 to 27 x 30"},
    };
    for (const Case& c : cases) {
        // The case's arguments go after the common ones. All cases share the folder, so a file
        // written by one would also fail those after it.
        std::vector<std::string> arguments{"generate", "--out", "out"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun refused = run(arguments);
        SCOPED_TRACE(c.says);
        EXPECT_EQ(refused.status, 2) << refused.out;
        EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
        EXPECT_TRUE(rupa_test::names_in("out").empty());
    }
}

TEST_F(RurtoolGenerateTest, ATinyLimitLeavesAHardBoardUndecided) {
    const rurtool::Picture knot = make_knot();
    // 0.001 seconds is one millisecond, far below the roughly two seconds the knot takes. Status 3
    // stands for "undecided", apart from 1 for clues without a solution and 2 for a refused
    // request.
    const ToolRun json = run({"check", "--json", "--limit", "0.001", "KNOT.RUR"});
    EXPECT_EQ(json.status, 3) << json.out << json.err;
    EXPECT_NE(json.out.find("\"solutions\":\"undecided\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"decided\":["), std::string::npos) << json.out;
    const ToolRun text = run({"check", "--limit", "0.001", "KNOT.RUR"});
    EXPECT_EQ(text.status, 3);
    EXPECT_NE(text.out.find("undecided"), std::string::npos) << text.out;

    // What it reports as decided holds for the picture the clues came from.
    rurtool::SolveOptions tiny;
    // The same limit as 0.001 on the command line, here in milliseconds.
    tiny.time_limit_ms = 1;
    const rurtool::CheckReport report = rurtool::check_puzzle("KNOT.RUR", tiny);
    ASSERT_EQ(report.outcome, rurtool::Outcome::undecided);
    // The size is asserted first because the loops below index the whole 27 x 30 board.
    ASSERT_EQ(report.decided.width, 27);
    ASSERT_EQ(report.decided.height, 30);
    int decided = 0;
    for (int r = 0; r < 30; ++r) {
        for (int c = 0; c < 27; ++c) {
            const int cell = report.decided.at(r, c);
            // Below 0 means the cell is still open and there is nothing to compare; otherwise 1 is
            // filled and 0 is empty. The knot has more than one solution, but a cell that is truly
            // decided is the same in all of them, so it must match this picture as well.
            if (cell < 0) continue;
            ++decided;
            EXPECT_EQ(cell == 1, knot.filled(r, c)) << "row " << r << ", column " << c;
        }
    }
    // Without this the loops could pass by comparing nothing at all, if no cell had been decided.
    EXPECT_GT(decided, 0);

    // With --save a solved board would be stored; an undecided one must not be, since its cells
    // are only partly known. Here the word goes to the error output, while check puts it in its
    // normal output.
    const ToolRun solved = run({"solve", "--save", "--limit", "0.001", "KNOT.RUR"});
    EXPECT_EQ(solved.status, 3) << solved.out << solved.err;
    EXPECT_NE(solved.err.find("undecided"), std::string::npos) << solved.err;
    EXPECT_FALSE(fs::exists("KNOT.RSR")) << "nothing written";
}

TEST_F(RurtoolGenerateTest, EverySeedItPrintsIsTakenBack) {
    // Random seeds span 64 bits: the largest prints with 20 digits.
    const ToolRun made = run({"generate", "--size", "5x5", "--grade", "easy", "--seed",
                              "18446744073709551615", "--out", "big"});
    ASSERT_EQ(made.status, 0) << made.err;
    // The seed has to be the first line of the output, so that it can be copied into another run.
    EXPECT_EQ(made.out.rfind("seed 18446744073709551615\n", 0), 0u) << made.out;
    // The same number with a zero in front, 21 characters long: a reader that limited the digits
    // to 20 instead of the value would refuse it.
    const ToolRun again = run({"generate", "--size", "5x5", "--grade", "easy", "--seed",
                               "018446744073709551615", "--out", "again"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(rupa_test::read_all("again/E0001.RUR"), rupa_test::read_all("big/E0001.RUR"));
}

TEST_F(RurtoolGenerateTest, LimitsThatAreNoTimeAreRefused) {
    // Both input files have to exist, so that the limit is the only thing left to complain about.
    make_knot();
    make_knot_picture();
    struct Case {
        const char* limit;
        const char* says;
    };
    // Form is told apart from value: "0.000" is well written but zero, while "-1" and the empty
    // text are no number of seconds. 1.2345 is 1234.5 ms and 0.0001 is 0.1 ms, and neither may be
    // rounded. A day is 86400 seconds, so 86401 is the first whole number past it. The long run of
    // nines exceeds 64 bits and must still be reported as too long a time, not wrap round to a
    // small one.
    const Case cases[] = {
        {"0", "--limit takes seconds above 0"},
        {"0.000", "--limit takes seconds above 0"},
        {"-1", "--limit takes seconds, such as"},
        {"ten", "--limit takes seconds, such as"},
        {"", "--limit takes seconds, such as"},
        {"1.2345", "--limit counts to the millisecond"},
        {"0.0001", "--limit counts to the millisecond"},
        {"86401", "--limit takes at most a day"},
        {"99999999999999999999999", "--limit takes at most a day"},
    };
    for (const Case& c : cases) {
        for (const char* command : {"check", "solve", "make", "import"}) {
            // make reads a text picture, the other three commands the puzzle file.
            const char* file = std::string(command) == "make" ? "knot.txt" : "KNOT.RUR";
            const ToolRun refused = run({command, "--limit", c.limit, file, "-o", "OUT.RUR"});
            EXPECT_EQ(refused.status, 2) << command << " " << c.limit;
            EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
        }
    }
    EXPECT_FALSE(fs::exists("OUT.RUR"));
    // Zeros past the milliseconds say nothing more.
    EXPECT_EQ(run({"check", "--limit", "0.0010", "--json", "KNOT.RUR"}).status, 3);
}

// n-Dom (2n+1 on a side): a staircase of dominoes whose proof takes a deep search, minutes
// for 13-Dom.
std::string n_dom(int n) {
    // Both directions need 2n+1 lines and the same number of filled cells. The rows give 1 +
    // 2(n-1) + 2 lines and 3 + 5(n-1) + 2 = 5n cells, and so do the columns. For n = 4 that is 9
    // lines and 20 cells, for n = 13 it is 27 and 65. Were the totals to differ, import would
    // answer at once and nothing would be searched.
    std::string text = "title \"" + std::to_string(n) + "-Dom\"\nwidth " +
                       std::to_string(2 * n + 1) + "\nheight " + std::to_string(2 * n + 1) +
                       "\nrows\n3\n";
    for (int i = 1; i < n; ++i) text += "1\n3,1\n";
    text += "1\n1\ncolumns\n1\n";
    for (int i = 1; i < n; ++i) text += "1\n1,3\n";
    return text + "1\n3\n";
}

TEST_F(RurtoolGenerateTest, MakeAndImportCheckWithinTheLimitBeforeWriting) {
    make_knot_picture();
    directory.write("dom13.non", n_dom(13));
    directory.write("dom4.non", n_dom(4));
    // The small board runs without a limit and must be decided, which shows that import does reach
    // a verdict when it has the time.
    const ToolRun decided = run({"import", "dom4.non"});
    EXPECT_EQ(decided.status, 0) << decided.err;
    EXPECT_NE(decided.out.find("one solution"), std::string::npos) << decided.out;
    // The output name has to stay last in each command, because the checks below take it from
    // command.back().
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"make", "knot.txt", "--limit", "0.001", "-o", "KNOT.RUR"},
          std::vector<std::string>{"import", "dom13.non", "--limit", "0.05", "-o", "DOM.RUR"}}) {
        const ToolRun undecided = run(command);
        // Unlike solve --save, running out of time does not hold the file back: the status tells
        // the caller that the verdict is open, and the puzzle is written all the same.
        EXPECT_EQ(undecided.status, 3) << command[0] << "\n" << undecided.out << undecided.err;
        EXPECT_NE(undecided.err.find("undecided: no verdict within the limit"), std::string::npos)
            << undecided.err;
        // The file is whole: only its clues' verdict is open.
        EXPECT_NE(undecided.out.find("wrote " + command.back()), std::string::npos)
            << undecided.out;
        EXPECT_TRUE(fs::exists(command.back()));
    }
}

// One filled cell in each of 30 rows and of 27 columns: no picture, and no search to say so.
TEST_F(RurtoolGenerateTest, ImportSaysAtOnceWhenTheTotalsDiffer) {
    std::string ones = "width 27\nheight 30\nrows\n";
    for (int r = 0; r < 30; ++r) ones += "1\n";
    ones += "columns\n";
    for (int c = 0; c < 27; ++c) ones += "1\n";
    directory.write("ones.non", ones);
    // The limit is generous on purpose: the answer must come from comparing 30 with 27, not from
    // time running out, which would give status 3 instead of 1.
    const ToolRun imported = run({"import", "ones.non", "--limit", "600", "-o", "ONES.RUR"});
    EXPECT_EQ(imported.status, 1) << imported.err;
    EXPECT_NE(imported.err.find("no picture fits these clues: the row clues fill 30 cells, the "
                                "column clues 27"),
              std::string::npos)
        << imported.err;
    // Clues without a solution are reported, yet the imported puzzle is still written, and the
    // check and solve below read it.
    EXPECT_TRUE(fs::exists("ONES.RUR"));
    for (const char* command : {"check", "solve"}) {
        const ToolRun checked = run({command, "--limit", "30", "ONES.RUR"});
        EXPECT_EQ(checked.status, 1) << command << "\n" << checked.out << checked.err;
        // Both outputs are joined, so the test does not depend on which of them a command uses for
        // this message.
        EXPECT_NE((checked.out + checked.err).find("no solution"), std::string::npos)
            << command << "\n"
            << checked.out << checked.err;
    }
}

// Waits until the process runs rurtool and catches the signal (its handler set, as /proc
// tells): a signal sent sooner would end it instead of stopping it. False after 20 s.
bool catches(pid_t pid, int signal_number) {
    const std::string proc = "/proc/" + std::to_string(pid);
    // 20000 tries with a sleep of 1 ms each give the 20 seconds, or somewhat more, as reading
    // /proc takes time too.
    for (int tries = 0; tries < 20000; ++tries) {
        std::error_code error;
        // Read before the status on purpose. Between fork and exec the child is still a copy of
        // the test program, whose signal mask says nothing about rurtool. The error code keeps a
        // link that can't be read from throwing; it counts as one more failed try.
        const fs::path program = fs::read_symlink(proc + "/exe", error);
        std::ifstream status(proc + "/status");
        // Marking the stream as failed makes the loop below read no line, so control goes on to
        // the sleep and the next try.
        if (error || program.filename() != fs::path(RUPA_RURTOOL_BIN).filename())
            status.setstate(std::ios::failbit);
        // The value after the 7 characters of "SigCgt:" is a hexadecimal mask in which signal n
        // has bit n - 1; stoull skips the blank in front. SIGINT is 2, so bit 1 is tested: a mask
        // ending in 2 has it set, one ending in 1 does not.
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0 &&
                ((std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1) != 0)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(RurtoolGenerateTest, CtrlCStopsMakeAndImportLeavingNothing) {
    make_knot_picture();
    directory.write("dom13.non", n_dom(13));
    // Taken after the input files are written, so they belong to the listing and any further name
    // is something the stopped command left behind.
    const std::vector<std::string> before = rupa_test::names_in(".");
    for (const char* command : {"make", "import"}) {
        const bool make = std::string(command) == "make";
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // The long limit keeps the time limit from ending the run before the signal does.
            // execl finds the end of its arguments by a null pointer of type char*, hence the
            // cast.
            execl(RUPA_RURTOOL_BIN, RUPA_RURTOOL_BIN, command, make ? "knot.txt" : "dom13.non",
                  "--limit", "600", static_cast<char*>(nullptr));
            // Reached only if the program could not be started. _exit ends the child at once;
            // going on would run the rest of the test a second time, in the child.
            _exit(127);
        }
        // Has to come before the kill: until the handler is set, SIGINT ends the process by
        // default and the exit status checked below would never exist.
        ASSERT_TRUE(catches(child, SIGINT)) << command;
        kill(child, SIGINT);
        int raw = 0;
        ASSERT_EQ(waitpid(child, &raw, 0), child);
        // Tells a process that stopped by itself from one the signal ended. A shell shows 130 for
        // both, so the number alone would not do.
        ASSERT_TRUE(WIFEXITED(raw)) << command << ": ended by the signal instead of stopping";
        // 130 is 128 plus 2, the number of SIGINT.
        EXPECT_EQ(WEXITSTATUS(raw), 130) << command;
        EXPECT_EQ(rupa_test::names_in("."), before) << command << ": nothing written";
    }
}

TEST_F(RurtoolGenerateTest, CtrlCStopsACheckWithStatus130) {
    // The puzzle file is written before the fork, so it is complete when the child opens it. The
    // knot's search of about two seconds leaves time for the signal to arrive while the check is
    // still running.
    make_knot();
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        execl(RUPA_RURTOOL_BIN, RUPA_RURTOOL_BIN, "check", "--limit", "600", "KNOT.RUR",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(catches(child, SIGINT));
    kill(child, SIGINT);
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by the signal instead of stopping";
    EXPECT_EQ(WEXITSTATUS(raw), 130);
}

}  // namespace
