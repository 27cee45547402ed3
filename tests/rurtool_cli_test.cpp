// rurtool as its users meet it: the commands run as a program in a scratch directory, and the
// library's checks, writers and importers called directly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "files/file_selection.h"
#include "files/saved_game.h"
#include "rurtool/commands.h"
#include "rurtool/input_file.h"
#include "rurtool/puzzle_check.h"
#include "rurtool/puzzle_load.h"
#include "rurtool/solver_names.h"
#include "rurtool/text_encoding.h"
#include "rurtool/text_output.h"
#include "rurtool/tool_error.h"
#include "state/system.h"
#include "support/commands.h"
#include "support/disk_files.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"
#include "support/text_search.h"
#include "text/sjis_literal.h"

#ifdef RUPA_RURTOOL_PNG
#include <png.h>
#endif

namespace {

namespace fs = std::filesystem;

const std::string square = sjis(u8"□").c_str();
// Two Shift-JIS bytes that look like the digit 1 but do not count as one: in the warning table a
// row of three squares with this clue ends with no solution, because the columns ask for one
// filled square and the row does not.
const std::string full_width_one = sjis(u8"１").c_str();
// RUPA_SOURCE_DIR comes from the build, so the bundled puzzles and their pictures are found
// wherever the tests run; the tests themselves work with bare names in a scratch directory.
const fs::path source_directory = RUPA_SOURCE_DIR;

// Slot of the player's file list used to hand over a saved game: the test copies the name into
// this entry and passes the same entry to saved_game_read.
constexpr int16_t saved_file = 1;

// What one run of the tool gave, whether as a separate program or in this process. The status
// starts at -1, a value no test expects, so a run that never filled it in cannot pass for a
// success or for an ordinary refusal.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// --- a JSON reader just strong enough to take the report apart ---

struct Json {
    // Null is also what a missing member looks like, so a test that must tell a present value from
    // an absent one looks at the kind as well as at the value.
    enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;

    // Looking up an absent key gives one shared empty value instead of throwing or adding a
    // member, so lookups can be chained on a const document. The price is that an absent key reads
    // as false, 0, an empty string and an empty list.
    const Json& operator[](const std::string& key) const {
        static const Json missing;
        auto found = members.find(key);
        return found == members.end() ? missing : found->second;
    }
};

// Recursive descent over one string: parse() looks at the next character and calls string(),
// literal() or itself, each moving at_ past what it took. The text is held by reference and must
// outlive the parser, while the Json returned owns its data. Numbers are whole numbers with an
// optional minus: of 1.5 the 1 is taken and the rest then makes the document fail.
class JsonParser {
  public:
    explicit JsonParser(const std::string& text) : text_(text) {}

    // Nothing when the text is no single JSON document.
    std::unique_ptr<Json> document() {
        auto value = std::make_unique<Json>();
        if (!parse(*value)) return nullptr;
        space();
        // Everything after the value except white space counts as an error, so two documents in a
        // row, or a stray message printed after the report, give nullptr.
        if (at_ != text_.size()) return nullptr;
        return value;
    }

  private:
    void space() {
        // strchr also finds the zero that ends its list, so a NUL byte in the text would pass for
        // white space without the last test.
        while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) && text_[at_] != '\0')
            ++at_;
    }

    bool literal(const char* word) {
        const std::size_t length = std::strlen(word);
        // On a mismatch at_ stays where it was, which lets parse() try true, false and null one
        // after another. Near the end of the text compare() sees a shorter piece, which is unequal
        // as well.
        if (text_.compare(at_, length, word) != 0) return false;
        at_ += length;
        return true;
    }

    bool string(std::string& out) {
        if (at_ >= text_.size() || text_[at_] != '"') return false;
        ++at_;
        while (at_ < text_.size() && text_[at_] != '"') {
            const auto byte = static_cast<unsigned char>(text_[at_]);
            // JSON wants control bytes escaped inside strings. A raw one means the writer let it
            // through, and the parse fails here so that the test notices.
            if (byte < 0x20) return false;
            if (byte != '\\') {
                out += text_[at_++];
                continue;
            }
            if (++at_ >= text_.size()) return false;
            const char escape = text_[at_++];
            const char* plain = std::strchr("\"\\/bfnrt", escape);
            if (escape == 'u') {
                if (at_ + 4 > text_.size()) return false;
                const unsigned long code = std::stoul(text_.substr(at_, 4), nullptr, 16);
                at_ += 4;
                if (code >= 0x80) return false;  // the writer escapes control bytes only
                out += static_cast<char>(code);
            } else if (plain != nullptr && escape != '\0') {
                const char meaning[] = "\"\\/\b\f\n\r\t";
                out += meaning[plain - "\"\\/bfnrt"];
            } else {
                return false;
            }
        }
        // The loop ends at the closing quote or at the end of the text; reaching the end means the
        // string was never closed. Otherwise the quote is stepped over.
        if (at_ >= text_.size()) return false;
        ++at_;
        return true;
    }

    bool parse(Json& value) {
        space();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '{') {
            value.kind = Json::Kind::object;
            ++at_;
            space();
            // The comma expression steps over the closing brace and answers true. An empty object
            // needs this early way out because the loop below insists on a key.
            if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
            for (;;) {
                space();
                std::string key;
                if (!string(key)) return false;
                space();
                if (at_ >= text_.size() || text_[at_++] != ':') return false;
                // A repeated key is refused, since the map would keep one value for both and hide
                // a report that writes a member twice.
                if (value.members.count(key) != 0) return false;
                // The member is created first and filled in place. References into a map stay
                // valid while nested values are added, and a failed parse throws the whole
                // document away, so a half-filled member is never seen.
                if (!parse(value.members[key])) return false;
                space();
                if (at_ >= text_.size()) return false;
                if (text_[at_] == '}') return ++at_, true;
                // After a comma the loop goes back to asking for a key, so a comma just before the
                // closing brace makes string() fail and the document with it.
                if (text_[at_++] != ',') return false;
            }
        }
        if (c == '[') {
            value.kind = Json::Kind::array;
            ++at_;
            space();
            if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
            for (;;) {
                value.items.emplace_back();
                // The reference to the last item holds through the recursion, because the nested
                // call adds to that item's own lists and not to this one. Moving emplace_back
                // after a stored reference to an earlier item would break that.
                if (!parse(value.items.back())) return false;
                space();
                if (at_ >= text_.size()) return false;
                if (text_[at_] == ']') return ++at_, true;
                if (text_[at_++] != ',') return false;
            }
        }
        if (c == '"') {
            value.kind = Json::Kind::string;
            return string(value.text);
        }
        if (literal("true") || literal("false")) {
            value.kind = Json::Kind::boolean;
            // Both words end in e, so the four characters just read decide: after true they are
            // "true", after false they are "alse". Reading four back is within the text because
            // either word has at least four letters.
            value.flag = text_[at_ - 1] == 'e' && text_.compare(at_ - 4, 4, "true") == 0;
            return true;
        }
        // A fresh Json already has the null kind, so there is nothing to set.
        if (literal("null")) return true;
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
        // Neither a minus nor a digit was taken, so the character starts no JSON value at all and
        // the parse fails.
        if (at_ == start) return false;
        value.kind = Json::Kind::number;
        value.number = std::stod(text_.substr(start, at_ - start));
        return true;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

// --- the fixture ---

class RurtoolTest : public rupa_test::MachineTest {
  protected:
    // The program run in the scratch directory; its output gathered beside it.
    ToolRun tool(const std::vector<std::string>& arguments) const {
        // A command that waits on its input fails here instead of holding the suite.
        std::string command = "timeout -k 5 20 " + rupa_test::shell_quoted(RUPA_RURTOOL_BIN);
        // Each argument is quoted by itself, so a name with spaces such as "my heart puzzle.rur",
        // an empty title or one with shell characters reaches the tool as one argument.
        for (const std::string& argument : arguments)
            command += " " + rupa_test::shell_quoted(argument);
        // Output and error go to two files so that tests can check which of them a message went
        // to. Both files are removed before the run is returned, because several tests compare the
        // directory's list of names before and after a command.
        const fs::path out = fs::path(directory.path()) / ".tool-out";
        const fs::path err = fs::path(directory.path()) / ".tool-err";
        command += " >" + rupa_test::shell_quoted(out.string()) + " 2>" +
                   rupa_test::shell_quoted(err.string());
        // The shell and the tool inherit this process's current directory and environment. Bare
        // file names and the LD_DEBUG setting of the library test both depend on that.
        const int raw = std::system(command.c_str());
        ToolRun run;
        // A run that is stopped by the time limit comes back with timeout's own status, 124 for
        // the first signal, which no test expects; a shell ended by a signal gives -1.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = rupa_test::read_all(out);
        run.err = rupa_test::read_all(err);
        fs::remove(out);
        fs::remove(err);
        return run;
    }

    // The same commands called in this process.
    static ToolRun in_process(const std::vector<std::string>& arguments) {
        // Without a descriptor the two outputs keep their text in memory. This path needs no shell
        // and no program file, but it also has no time limit, so it is used for usage texts and
        // refused options rather than for inputs that could make a command wait.
        rurtool::TextOutput out;
        rurtool::TextOutput err;
        ToolRun run;
        run.status = rurtool::run(arguments, out, err);
        run.out = out.text();
        run.err = err.text();
        return run;
    }

    // Links are followed, so a link to nothing counts as not there. The checks that nothing was
    // written use symlink_status where such a link would matter.
    bool exists(const std::string& name) const {
        return fs::exists(fs::path(directory.path()) / name);
    }

    // The tests treat this as the current directory: files are written through it and then named
    // to the tool, to mkfifo or to the library by their bare names.
    rupa_test::ScratchDirectory directory;
};

// A 5 x 5 board with one solution: the rows ask for 2 + 5 + 5 + 3 + 1 = 16 squares and the columns
// for 2 + 4 + 4 + 4 + 2 = 16. Other tests swap the title by cutting off the first five bytes, so
// the title must stay five bytes long.
std::string heart_puzzle() {
    return "Heart\r\n" + rupa_test::squares(5) + " 1,1\r\n" + rupa_test::squares(5) + " 5\r\n" +
           rupa_test::squares(5) + " 5\r\n" + rupa_test::squares(5) + " 3\r\n" +
           rupa_test::squares(5) + " 1\r\n" + " 2 4 4 4 2\r\n";
}

// The heart's solution in UTF-8, as the tool prints it. Each square is three bytes, so column c,
// counted from 1, starts at byte 3 * (c - 1).
const std::vector<std::string> heart_rows = {"□■□■□", "■■■■■", "■■■■■", "□■■■□", "□□■□□"};

// Rows equal in their totals but fitting no picture.
std::string impossible_puzzle() {
    // Both directions ask for two squares, so the warning about totals has nothing to say. The
    // first row fills both columns, yet the second column must stay empty and the first needs two
    // squares: only the search can find the contradiction.
    return "Nothing\r\n" + rupa_test::squares(2) + " 2\r\n" + rupa_test::squares(2) + " 0\r\n" +
           " 2 0\r\n";
}

// Lines of two spaces, which the reader takes as column-clue lines of zeros.
std::string blank_lines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "  \r\n";
    return lines;
}

// --- check ---

struct StatusCase {
    const char* name;
    std::vector<std::string> files;
    int status;
    const char* says;  // in the report
};

// Status 0 means every file has one solution and no warning, 1 that some puzzle is at fault, 2
// that some file could not be read. With several files the highest status wins, but the readable
// ones are still reported: HEART.RUR beside a missing file ends with 2 and still says "one
// solution".
TEST_F(RurtoolTest, CheckExitStatuses) {
    directory.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    directory.write("HEART.RUR", heart_puzzle());
    directory.write("NOTHING.RUR", impossible_puzzle());
    // The folder carries the puzzle extension so that it is refused for what it is and not for its
    // name.
    fs::create_directory(fs::path(directory.path()) / "FOLDER.RUR");
    const StatusCase cases[] = {
        {"one solution and no warning", {"HEART.RUR"}, 0, "one solution"},
        {"the worked example's two solutions", {"SAMPLE.RUR"}, 1, "several solutions"},
        {"no solution", {"NOTHING.RUR"}, 1, "no solution"},
        {"a file that is not there", {"MISSING.RUR"}, 2, "no such file"},
        {"a directory", {"FOLDER.RUR"}, 2, "not a regular file"},
        {"a good file and one not there", {"HEART.RUR", "MISSING.RUR"}, 2, "one solution"},
        {"a good file and one with two solutions", {"HEART.RUR", "SAMPLE.RUR"}, 1, "several"},
        {"the name in another case", {"heart.rur"}, 0, "one solution"},
    };
    for (const StatusCase& c : cases) {
        std::vector<std::string> arguments{"check"};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out << run.err;
        // A verdict is in the report and a file that cannot be read is in the error text, so the
        // words are looked for in both together.
        EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << c.name << "\n" << run.out;
    }
}

TEST_F(RurtoolTest, CheckShowsBothSolutionsOfTheWorkedExample) {
    directory.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    const ToolRun run = tool({"check", "SAMPLE.RUR"});
    EXPECT_EQ(run.status, 1);
    // Side by side: the example's picture and the one with rows 1 and 3 swapped at 4 and 5.
    EXPECT_NE(run.out.find("■■□■□   ■■□□■\n"), std::string::npos) << run.out;
    // The second row is the same in both pictures because it fills columns 4 and 5. Each of these
    // columns has the clue 2, so one takes rows 1 and 2 and the other rows 2 and 3, and which does
    // which is free: hence exactly two solutions.
    EXPECT_NE(run.out.find("□■□■■   □■□■■\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("■□□□■   ■□□■□\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("■■■□□   ■■■□□\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"Sample\", 5 x 4"), std::string::npos) << run.out;
}

TEST_F(RurtoolTest, CheckJsonIsOneDocumentOfTheReportsShape) {
    directory.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    // A title with the characters JSON must escape.
    directory.write("QUOTE.RUR", "Say \"hi\" \\ \x01" + heart_puzzle().substr(5));
    // One file with two solutions, one with a single solution and one that is missing, so each
    // shape a file's entry can take is in the same document. The missing file sets the status of
    // the whole to 2.
    const ToolRun run = tool({"check", "--json", "SAMPLE.RUR", "QUOTE.RUR", "MISSING.RUR"});
    EXPECT_EQ(run.status, 2);
    // The parser is a temporary and gone after this line; run.out stays alive while it reads, and
    // the document has its own copies.
    const std::unique_ptr<Json> document = JsonParser(run.out).document();
    ASSERT_NE(document, nullptr) << run.out;
    ASSERT_EQ(document->kind, Json::Kind::object);
    EXPECT_EQ((*document)["status"].kind, Json::Kind::number);
    EXPECT_EQ((*document)["status"].number, 2);
    const Json& files = (*document)["files"];
    ASSERT_EQ(files.kind, Json::Kind::array);
    ASSERT_EQ(files.items.size(), 3u);

    const Json& sample = files.items[0];
    EXPECT_EQ(sample["file"].text, "SAMPLE.RUR");
    EXPECT_TRUE(sample["readable"].flag);
    EXPECT_EQ(sample["title"].text, "Sample");
    EXPECT_EQ(sample["width"].number, 5);
    EXPECT_EQ(sample["height"].number, 4);
    EXPECT_EQ(sample["warnings"].kind, Json::Kind::array);
    EXPECT_EQ(sample["solutions"].text, "several");
    // "Several" is shown by two pictures, which are enough to prove that the solution is not the
    // only one.
    ASSERT_EQ(sample["pictures"].items.size(), 2u);
    for (const Json& picture : sample["pictures"].items) {
        ASSERT_EQ(picture.items.size(), 4u);
        // A row is five squares of three UTF-8 bytes each, 15 in all; Shift-JIS squares passed
        // through unconverted would give 10.
        for (const Json& row : picture.items) EXPECT_EQ(row.text.size(), 5u * 3u) << row.text;
    }

    const Json& quote = files.items[1];
    // The file's title ends in a backslash, a space and the byte 1. The report turns that byte
    // into a space, so two spaces follow the backslash once the parser has undone the escapes.
    EXPECT_EQ(quote["title"].text, "Say \"hi\" \\  ") << "the control byte shows as a space";
    EXPECT_EQ(quote["solutions"].text, "one");
    ASSERT_EQ(quote["pictures"].items.size(), 1u);
    std::vector<std::string> rows;
    for (const Json& row : quote["pictures"].items[0].items) rows.push_back(row.text);
    EXPECT_EQ(rows, heart_rows);

    const Json& missing = files.items[2];
    EXPECT_FALSE(missing["readable"].flag);
    // An absent member also reads as false, so the kind proves that "readable" was really written.
    EXPECT_EQ(missing["readable"].kind, Json::Kind::boolean);
    EXPECT_EQ(missing["error"].kind, Json::Kind::string);
}

TEST_F(RurtoolTest, CheckJsonListsWarningsByKind) {
    // The row's clue text starts with its separator, so an empty entry stands before the 1 and is
    // read as a zero inside the list.
    directory.write("CUT.RUR", "Cut\r\n" + rupa_test::squares(3) + " ,1\r\n" + " 1 0 0\r\n");
    const ToolRun run = tool({"check", "--json", "CUT.RUR"});
    EXPECT_EQ(run.status, 1);
    const std::unique_ptr<Json> document = JsonParser(run.out).document();
    ASSERT_NE(document, nullptr) << run.out;
    // at() throws when the list of files is empty, which fails the test with a message instead of
    // reading past the end.
    const Json& warnings = (*document)["files"].items.at(0)["warnings"];
    ASSERT_FALSE(warnings.items.empty());
    EXPECT_EQ(warnings.items[0]["kind"].text, "zero_in_list");
    EXPECT_EQ(warnings.items[0]["message"].kind, Json::Kind::string);
}

// A puzzle file and what check should say of it. The warning and the outcome are separate because
// they do not follow from each other: a token of five bytes is warned of and the puzzle still has
// one solution, while other warnings come with none.
struct WarningCase {
    const char* name;
    std::string bytes;
    const char* kind;  // nullptr: no warning at all
    rurtool::Outcome outcome;
};

TEST_F(RurtoolTest, CheckWarnsOfWhatThePlayerTakesSilently) {
    const std::string many_tokens = "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1";
    // The boards are as small as their warning allows, so the outcome can be worked out by hand.
    // With "2,2" on three squares the row would need 2 + 1 + 2 = 5 cells; with the row total 2
    // against columns 1 1 1 the sums are 2 and 3. The last case puts thirteen blank lines between
    // the first column line and the one with the 5, which makes it the fifteenth, and the one
    // solution shows that its clue is not used.
    const WarningCase cases[] = {
        {"a clean puzzle", heart_puzzle(), nullptr, rurtool::Outcome::one},
        {"seventeen tokens in a clue text",
         "T\r\n" + rupa_test::squares(3) + " 1\r\n" + rupa_test::squares(3) + " " + many_tokens +
             "\r\n 1 0 1\r\n",
         "too_many_tokens", rurtool::Outcome::none},
        {"a token of five bytes", "T\r\n" + rupa_test::squares(3) + "    1\r\n 0 1 0\r\n",
         "long_token", rurtool::Outcome::one},
        {"a grid line shorter than the last",
         "T\r\n" + rupa_test::squares(2) + "\r\n" + rupa_test::squares(3) + " 1\r\n 0 0 1\r\n",
         "short_grid_line", rurtool::Outcome::one},
        {"full-width digits",
         "T\r\n" + rupa_test::squares(3) + " " + full_width_one + "\r\n 0 1 0\r\n",
         "full_width_digits", rurtool::Outcome::none},
        {"a separator straight after the squares",
         "T\r\n" + rupa_test::squares(3) + ",1\r\n 0 1 0\r\n", "zero_in_list",
         rurtool::Outcome::none},
        {"a blank line under the grid", "T\r\n" + rupa_test::squares(3) + " 1\r\n\r\n 0 1 0\r\n",
         "zero_in_list", rurtool::Outcome::none},
        {"clues too long for their row", "T\r\n" + rupa_test::squares(3) + " 2,2\r\n 1 1 1\r\n",
         "clues_do_not_fit", rurtool::Outcome::none},
        {"a negative clue in a column field", "T\r\n" + rupa_test::squares(3) + " 1\r\n 0-1 0\r\n",
         "negative_clue", rurtool::Outcome::none},
        {"row and column totals that differ", "T\r\n" + rupa_test::squares(3) + " 2\r\n 1 1 1\r\n",
         "totals_differ", rurtool::Outcome::none},
        {"a board wider than 27", "T\r\n" + rupa_test::squares(28) + " 1\r\n 1\r\n",
         "board_too_large", rurtool::Outcome::not_solved},
        {"a file without grid lines", "T\r\n 1 2\r\n", "empty_board", rurtool::Outcome::not_solved},
        {"a title of 40 bytes", std::string(40, 'A') + heart_puzzle().substr(5), "title_cut",
         rurtool::Outcome::one},
        {"fifteen column-clue lines, the last with a clue",
         "T\r\n" + rupa_test::squares(1) + " 1\r\n 1\r\n" + blank_lines(13) + " 5\r\n",
         "too_many_column_lines", rurtool::Outcome::one},
    };
    for (const WarningCase& c : cases) {
        directory.write("CASE.RUR", c.bytes);
        // Called in the library rather than through the program, so that the outcome and the kinds
        // of warning can be compared as values instead of being picked out of text.
        const rurtool::CheckReport report = rurtool::check_puzzle("CASE.RUR");
        ASSERT_TRUE(report.readable) << c.name << ": " << report.error;
        if (c.kind == nullptr) {
            // The message after << is built only when the expectation fails, that is when there is
            // at least one warning, so the first entry exists whenever it is read.
            EXPECT_TRUE(report.warnings.empty()) << c.name << ": " << report.warnings[0].message;
        } else {
            // A file may earn more than one warning, for instance clues that are too many and also
            // too long for their row, so the wanted kind may stand anywhere in the list.
            const bool found =
                std::any_of(report.warnings.begin(), report.warnings.end(),
                            [&](const rurtool::Warning& w) { return w.kind == c.kind; });
            EXPECT_TRUE(found) << c.name << "\n" << rurtool::report_text(report);
        }
        EXPECT_EQ(report.outcome, c.outcome) << c.name << "\n" << rurtool::report_text(report);
        // A warning alone is enough for status 1, even when the puzzle has one solution; of this
        // table only the heart gives 0.
        EXPECT_EQ(rurtool::check_status({report}), c.kind == nullptr ? 0 : 1) << c.name;
    }
}

TEST_F(RurtoolTest, CheckReadsWhatThePlayerReads) {
    directory.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    const rurtool::LoadedPuzzle puzzle = rurtool::load_puzzle("SAMPLE.RUR");
    // The title keeps its line feed but not the carriage return, as in the player's own memory;
    // the tests of short titles all compare with this ending.
    EXPECT_EQ(puzzle.title, "Sample\n");
    EXPECT_EQ(puzzle.width, 5);
    EXPECT_EQ(puzzle.height, 4);
    // Rows come first, then columns, without the zeros that pad the file's fields.
    const rurtool::Clues expected{{{2, 1}, {1, 2}, {1, 1}, {3}}, {{1, 2}, {2, 1}, {1}, {2}, {2}}};
    EXPECT_EQ(puzzle.shown_clues(), expected);
    EXPECT_EQ(rurtool::listed_name("SAMPLE.RUR"), "SAMPLE.RUR");
}

// Files that differ only in the case of their names are each read as themselves, and the
// player's names for them come from a search of their folder, which is not made current.
TEST_F(RurtoolTest, EachOfTwoNamesAlikeButForCaseIsReadAsItself) {
    // Three puzzles under the same letters, each with its own title, so the title alone tells
    // which file was read. The one in the current directory would show up if the folder in the
    // path were dropped.
    fs::create_directory(fs::path(directory.path()) / "sub");
    directory.write("sub/case.rur", heart_puzzle());
    directory.write("sub/CASE.RUR", rupa_test::sample_puzzle());
    directory.write("CASE.RUR", impossible_puzzle());
    const fs::path start = fs::current_path();
    EXPECT_EQ(rurtool::load_puzzle("sub/case.rur").title, "Heart\n");
    EXPECT_EQ(rurtool::load_puzzle("sub/CASE.RUR").title, "Sample\n");
    EXPECT_EQ(rurtool::listed_name("sub/CASE.RUR"), "CASE.RUR");
    // In the player's list of names both files would be CASE.RUR. The name already in capitals
    // keeps it and the other gets a numbered alias, so the two stay apart.
    EXPECT_EQ(rurtool::listed_name("sub/case.rur"), "CASE~1.RUR");
    EXPECT_EQ(rurtool::load_puzzle("CASE.RUR").title, "Nothing\n");
    EXPECT_EQ(fs::current_path(), start);
}

// The current directory is never needed: a file named by its whole path is read even when
// the directory the tool runs in has been removed.
TEST_F(RurtoolTest, ReadsAPathWhereTheCurrentDirectoryIsGone) {
    directory.write("HEART.RUR", heart_puzzle());
    const fs::path file = fs::path(directory.path()) / "HEART.RUR";
    const fs::path gone = fs::path(directory.path()) / "gone";
    fs::create_directory(gone);
    // The process now stands in a directory about to be removed. From here to the way back, only
    // whole paths can be used.
    ASSERT_EQ(chdir(gone.c_str()), 0);
    fs::remove(gone);
    std::string title;
    try {
        // An error is caught and kept as the title instead of leaving the test, because the way
        // back to the scratch directory below must run whatever happens. The comparison at the end
        // then shows the error's text.
        title = rurtool::load_puzzle(file.string()).title;
    } catch (const rurtool::ToolError& error) {
        title = error.what();
    }
    ASSERT_EQ(chdir(directory.path().c_str()), 0);
    EXPECT_EQ(title, "Heart\n");
}

TEST_F(RurtoolTest, CheckOfEveryBundledPuzzleFindsOneSolution) {
    std::vector<std::string> arguments{"check"};
    for (const auto& entry : fs::directory_iterator(source_directory / "puzzles"))
        if (entry.path().extension() == ".RUR") arguments.push_back(entry.path().string());
    // The list starts with the command's own name, so more than one entry means that at least one
    // puzzle was found; an empty folder would otherwise test nothing.
    ASSERT_GT(arguments.size(), 1u);
    const ToolRun run = tool(arguments);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Counted per file, with the line's end included, so that one puzzle without its verdict is
    // noticed even though all the reports share one output.
    EXPECT_EQ(rupa_test::count_of(run.out, "  one solution\n"), arguments.size() - 1) << run.out;
    EXPECT_EQ(rupa_test::count_of(run.out, "warning"), 0u) << run.out;
}

// --- solve ---

TEST_F(RurtoolTest, SolvePrintsTheSolution) {
    directory.write("HEART.RUR", heart_puzzle());
    const ToolRun run = tool({"solve", "HEART.RUR"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string grid;
    for (const std::string& row : heart_rows) grid += row + "\n";
    // The five rows are searched for as one block, which also proves their order and that nothing
    // is printed between them.
    EXPECT_NE(run.out.find(grid), std::string::npos) << run.out;
    EXPECT_FALSE(exists("HEART.RSR")) << "nothing saved without --save";
}

struct SolveCase {
    const char* name;
    std::string bytes;
    int status;
    const char* says;
};

// For solve a puzzle without a single solution is a failure told on the error output, where check
// puts it in the report. Status 1 is kept for puzzles that were read; a missing file or a missing
// name gives 2.
TEST_F(RurtoolTest, SolveSaysWhatIsWrong) {
    const SolveCase cases[] = {
        {"two solutions", rupa_test::sample_puzzle(), 1, "several solutions"},
        {"no solution", impossible_puzzle(), 1, "no solution"},
        {"a board the player refuses", "T\r\n" + rupa_test::squares(28) + " 1\r\n 1\r\n", 1,
         "not solved"},
    };
    for (const SolveCase& c : cases) {
        // The same name is written anew for each case, so a saved game left by one case would be
        // found by all that follow.
        directory.write("CASE.RUR", c.bytes);
        const ToolRun run = tool({"solve", "--save", "CASE.RUR"});
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_FALSE(exists("CASE.RSR")) << c.name << ": no saved game for a puzzle not solved";
    }
    EXPECT_EQ(tool({"solve", "MISSING.RUR"}).status, 2);
    EXPECT_EQ(tool({"solve"}).status, 2);
}

TEST_F(RurtoolTest, SolveSaveWritesTheSavedGameThePlayerReads) {
    directory.write("HEART.RUR", heart_puzzle());
    const ToolRun run = tool({"solve", "--save", "HEART.RUR"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(exists("HEART.RSR")) << run.out;

    // The saved game is read back by the player's own code, which works on the machine state
    // behind sys(); that state has to be set up before a name is put in its file list.
    rupa_test::switch_on_machine();
    std::strcpy(sys().files.file_list[saved_file], "HEART.RSR");
    saved_game_read(sys(), sys().files.file_list[saved_file]);
    EXPECT_STREQ(sys().puzzle.title, "Heart\n");
    ASSERT_EQ(sys().puzzle.width, 5);
    ASSERT_EQ(sys().puzzle.height, 5);
    for (int r = 1; r <= 5; ++r) {
        for (int c = 1; c <= 5; ++c) {
            // The player counts cells from 1 and puts the column first, while heart_rows counts
            // from 0 and by bytes. Row 1, column 2 is the three bytes from 3 of heart_rows[0], a
            // filled square, and is compared with cells[2][1].
            const bool filled = heart_rows[r - 1].compare(3 * (c - 1), 3, "■") == 0;
            EXPECT_EQ(sys().puzzle.cells[c][r], filled ? cell_filled : cell_empty)
                << "row " << r << ", column " << c;
        }
    }
    // The zeros after the clue are checked too: the entries behind the last clue must be empty,
    // not left from something else. As with the cells, entries count from 1.
    const int16_t row_two[] = {5, 0, 0};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(sys().puzzle.row_clues[2][k + 1], row_two[k]) << "entry " << k + 1;
    const int16_t column_one[] = {2, 0};
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(sys().puzzle.column_clues[1][k + 1], column_one[k]) << "entry " << k + 1;
}

TEST_F(RurtoolTest, SolveSaveReplacesASavedGameOnlyWhenForced) {
    directory.write("HEART.RUR", heart_puzzle());
    directory.write("HEART.RSR", "a game in progress\n");
    // Refusing to replace a game gives status 1, and the message must name the option that allows
    // it. The bytes are compared afterwards to show that the game was not opened for writing on
    // the way.
    const ToolRun refused = tool({"solve", "--save", "HEART.RUR"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(directory.read("HEART.RSR"), "a game in progress\n");
    const ToolRun forced = tool({"solve", "--save", "--force", "HEART.RUR"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // rfind from position 0 can match at the start of the text and nowhere else, so this asks
    // whether the file begins with the title and the two sizes. The same form is used for prefixes
    // in the tests below.
    EXPECT_EQ(directory.read("HEART.RSR").rfind("Heart\r\n5\r\n5\r\n", 0), 0u);
}

TEST_F(RurtoolTest, SolveSaveUsesThePlayersSaveNameForALongName) {
    directory.write("my heart puzzle.rur", heart_puzzle());
    const ToolRun run = tool({"solve", "--save", "my heart puzzle.rur"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The player lists the file under a short alias and saves beside it under its stem.
    const std::size_t wrote = run.out.find("wrote ");
    ASSERT_NE(wrote, std::string::npos) << run.out;
    // The name runs from behind "wrote ", six characters, to the end of that line. For "wrote
    // A.RSR" at the start the line feed is at 11, and 11 - 0 - 6 leaves the five characters of the
    // name.
    const std::string saved = run.out.substr(wrote + 6, run.out.find('\n', wrote) - wrote - 6);
    EXPECT_EQ(fs::path(saved).stem().string(), "my heart puzzle");
    ASSERT_TRUE(exists(saved)) << saved;
    const rurtool::SavedGame game = rurtool::read_saved_game(saved);
    EXPECT_EQ(game.title, "Heart\n");
    EXPECT_EQ(game.width, 5);
    ASSERT_EQ(game.cells.size(), 5u);
    // Here the row comes first and counting starts at 0, unlike in the player's own cells. The
    // heart's second row is full while its second column has four filled cells, so five ones also
    // prove the order of the indexes.
    EXPECT_EQ(game.cells[1], (std::vector<int16_t>{1, 1, 1, 1, 1}));
}

// --- make ---

// An A beside a bar: eight columns, five rows, one solution.
const std::vector<std::string> letter_picture = {".###...#", "#...#..#", "#####..#", "#...#.##",
                                                 "#...#.##"};

// Without a title no title line is written, and make then falls back on the stem of the file's
// name.
std::string text_picture(const std::vector<std::string>& rows, const std::string& title = "") {
    std::string text = title.empty() ? "" : "title: " + title + "\n";
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// The expected side of the round trips: the same rows turned into a picture without any file
// format in between. There must be at least one row, and the first row's length is taken as the
// width of all.
rurtool::Picture picture_of(const std::vector<std::string>& rows) {
    rurtool::Picture picture(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            picture.set(static_cast<int>(r), static_cast<int>(c), rows[r][c] == '#');
    return picture;
}

std::string pbm_p1(const std::vector<std::string>& rows) {
    // The comment line between the format's mark and the sizes is legal in this format, so the
    // reader has to step over it.
    std::string out = "P1\n# a comment\n" + std::to_string(rows.front().size()) + " " +
                      std::to_string(rows.size()) + "\n";
    for (const std::string& row : rows) {
        for (char c : row) out += c == '#' ? "1 " : "0 ";
        out += "\n";
    }
    return out;
}

std::string pbm_p4(const std::vector<std::string>& rows) {
    std::string out =
        "P4\n" + std::to_string(rows.front().size()) + " " + std::to_string(rows.size()) + "\n";
    for (const std::string& row : rows) {
        // Bits are packed from the highest down and every row starts on a new byte, with zeros
        // filling its last one. The letter's first row .###...# becomes 01110001, or 0x71; a row
        // of nine cells would take two bytes.
        for (std::size_t start = 0; start < row.size(); start += 8) {
            unsigned char byte = 0;
            for (std::size_t bit = 0; bit < 8 && start + bit < row.size(); ++bit)
                if (row[start + bit] == '#')
                    byte = static_cast<unsigned char>(byte | (0x80 >> bit));
            out += static_cast<char>(byte);
        }
    }
    return out;
}

TEST_F(RurtoolTest, MakeRoundTripGivesThePicturesClues) {
    const std::vector<std::string>& rows = letter_picture;
    directory.write("letter.txt", text_picture(rows, "かぎ"));
    const ToolRun run = tool({"make", "letter.txt"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_TRUE(exists("LETTER.RUR")) << "the default name is the stem in capitals";
    const rurtool::LoadedPuzzle puzzle = rurtool::load_puzzle("LETTER.RUR");
    EXPECT_EQ(puzzle.shown_clues(), rurtool::clues_of(picture_of(rows)));
    EXPECT_EQ(puzzle.title, std::string(sjis(u8"かぎ").c_str()) + "\n");
    const std::string bytes = directory.read("LETTER.RUR");
    EXPECT_EQ(
        bytes.rfind(
            std::string(sjis(u8"かぎ").c_str()) + "\r\n" + rupa_test::squares(8) + " 3,1\r\n", 0),
        0u)
        << "title line, then grid lines of squares, a space and the clues";
    // The columns ask for 4, then 1,1 three times, 4, nothing, 2 and 5. The first clue line gives
    // each column its top number, the second has a 1 under columns 2 to 4 and blanks elsewhere:
    // eight fields of two bytes on both lines.
    EXPECT_NE(bytes.find("\r\n 4 1 1 1 4 0 2 5\r\n   1 1 1        \r\n"), std::string::npos)
        << "column clues in right-aligned two-byte fields, 0 for an empty column\n"
        << bytes;
}

TEST_F(RurtoolTest, MakeReadsEveryPictureFormatAlike) {
    const std::vector<std::string>& rows = letter_picture;
    directory.write("key.txt", text_picture(rows));
    directory.write("key1.pbm", pbm_p1(rows));
    directory.write("key4.pbm", pbm_p4(rows));
    struct Format {
        const char* name;
        const char* file;
    };
    std::vector<Format> formats = {
        {"text", "key.txt"}, {"PBM P1", "key1.pbm"}, {"PBM P4", "key4.pbm"}};
#ifdef RUPA_RURTOOL_PNG
    {
        // Grey levels either side of the middle, and a transparent dark pixel that counts as light.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(rows.front().size());
        image.height = static_cast<png_uint_32>(rows.size());
        image.format = PNG_FORMAT_GA;
        std::vector<png_byte> pixels;
        for (const std::string& row : rows)
            for (char c : row) {
                // Each pixel is a grey level and an opacity. 40 and 200 lie well to either side of
                // the middle, so small differences in how grey is worked out cannot move a cell.
                pixels.push_back(c == '#' ? 40 : 200);
                pixels.push_back(255);
            }
        pixels[1] = 0;  // the first pixel is light already; transparent and dark now
        pixels[0] = 0;
        const std::string path = (fs::path(directory.path()) / "key.png").string();
        ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
        formats.push_back({"PNG", "key.png"});
    }
#endif
    std::string first;
    for (const Format& format : formats) {
        // The title is given because it would otherwise come from the stem, which differs between
        // key, key1 and key4, and the files could not be equal. The option --force is needed from
        // the second format on, as OUT.RUR is still there.
        const ToolRun run =
            tool({"make", format.file, "--title", "Key", "-o", "OUT.RUR", "--force"});
        ASSERT_EQ(run.status, 0) << format.name << "\n" << run.err;
        const std::string bytes = directory.read("OUT.RUR");
        // The text picture is first and becomes the standard; every later format must give exactly
        // its bytes.
        if (first.empty()) first = bytes;
        EXPECT_EQ(bytes, first) << format.name << " gives the same puzzle file";
    }
}

TEST_F(RurtoolTest, MakeWritesTheBundledPuzzlesByteForByte) {
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(source_directory / "puzzles" / "pictures")) {
        if (entry.path().extension() != ".txt") continue;
        std::string name = entry.path().stem().string();
        // toupper takes values of unsigned char, so a plain char that may be negative is converted
        // first.
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // No title is given, so the one in the picture file has to lead to the bundled bytes as
        // well as the cells do.
        const ToolRun run = tool({"make", entry.path().string(), "-o", name + ".RUR"});
        EXPECT_EQ(run.status, 0) << name << "\n" << run.err;
        EXPECT_EQ(directory.read(name + ".RUR"),
                  rupa_test::read_all(source_directory / "puzzles" / (name + ".RUR")))
            << name;
        ++compared;
    }
    // Without this a missing or renamed set of pictures would pass with nothing compared.
    EXPECT_GT(compared, 0);
}

TEST_F(RurtoolTest, MakeWarnsWhenThePictureHasSeveralSolutions) {
    // Every row and column holds a single cell, and the two diagonals of a 2 x 2 board both
    // satisfy that.
    directory.write("cross.txt", text_picture({"#.", ".#"}));
    const ToolRun run = tool({"make", "cross.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("several solutions"), std::string::npos) << run.err;
    EXPECT_TRUE(exists("CROSS.RUR")) << "written all the same";
}

// An input that make or import must turn down, the options put behind the usual arguments, and
// words that must be in the error text. Both commands' tables use it.
struct RefusalCase {
    const char* name;
    std::string input;
    std::vector<std::string> options;
    const char* says;
};

TEST_F(RurtoolTest, MakeScalesAnyPictureToTheSizeAsked) {
    // Each cell of a heart drawn twice as large, then the same heart with a speck of dust:
    // halved, the area average and the threshold give the heart back.
    const std::vector<std::string> rows = {".#.#.", "#####", "#####", ".###.", "..#.."};
    std::vector<std::string> doubled;
    for (const std::string& row : rows) {
        std::string wide;
        for (char cell : row) wide += std::string(2, cell);
        doubled.push_back(wide);
        doubled.push_back(wide);
    }
    // One dark cell in a block of four that should be empty: the average is a quarter, which stays
    // under the threshold, so the speck disappears in the halved picture.
    doubled[0][0] = '#';
    directory.write("big.txt", text_picture(doubled));
    const ToolRun refused = tool({"make", "big.txt"});
    EXPECT_EQ(refused.status, 0) << "10 x 10 fits as it is\n" << refused.err;
    const ToolRun made = tool({"make", "big.txt", "--size", "5x5", "-o", "HALF.RUR"});
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    EXPECT_NE(made.out.find("scaled 10 x 10 to 5 x 5"), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("one solution, grade "), std::string::npos) << made.out;
    EXPECT_EQ(rurtool::load_puzzle("HALF.RUR").shown_clues(), rurtool::clues_of(picture_of(rows)));

    // Twice the largest width and height, 27 x 30, so both sides are too large at once. The
    // message has to give columns before rows, 54 x 60, although the text has 60 lines of 54.
    std::vector<std::string> huge(60, std::string(54, '.'));
    huge[3][4] = '#';
    directory.write("huge.txt", text_picture(huge));
    const ToolRun too_large = tool({"make", "huge.txt"});
    EXPECT_EQ(too_large.status, 2);
    EXPECT_NE(too_large.err.find("the picture is 54 x 60; a puzzle file holds at most 27 x 30 "
                                 "(--size WxH scales it down)"),
              std::string::npos)
        << too_large.err;
}

TEST_F(RurtoolTest, MakeUniqueChangesCellsForOneSolution) {
    // Two diagonals: the clues of each fit the other as well.
    directory.write("cross.txt", text_picture({"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}));
    const ToolRun several = tool({"make", "cross.txt", "-o", "SEVERAL.RUR"});
    EXPECT_EQ(several.status, 1) << several.err;
    const ToolRun made = tool({"make", "cross.txt", "--unique", "-o", "ONE.RUR"});
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    EXPECT_NE(made.out.find(" for one solution"), std::string::npos) << made.out;
    // The report must name a number of changed cells and it must not be 0, because the picture as
    // drawn was just shown to have several solutions.
    EXPECT_EQ(made.out.find("changed 0 "), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("one solution, grade "), std::string::npos) << made.out;
    // The finished file is checked by another command, so the claim of one solution does not rest
    // on make's own word.
    EXPECT_EQ(tool({"check", "ONE.RUR"}).status, 0);
}

TEST_F(RurtoolTest, MakeRefusesWhatAPuzzleFileCannotHold) {
    std::vector<std::string> comb;  // 30 rows of alternate cells: 15 runs in every column
    for (int r = 0; r < 30; ++r) comb.push_back(r % 2 == 0 ? "#" : ".");
    // The comb as the first column of a full board of noise, whose clues have many solutions:
    // a search for one solution would run out of a millisecond long before it ended.
    std::vector<std::string> noisy_comb(30, std::string(27, '.'));
    // A generator written out here with a fixed start gives the same board on every system. The
    // unsigned arithmetic wraps at 32 bits by definition, which the generator relies on.
    uint32_t noise = 12345;
    for (int r = 0; r < 30; ++r) {
        // The first cell of each row comes from the comb and the noise starts at the second, so
        // column 1 keeps exactly its 15 runs.
        noisy_comb[r][0] = comb[r][0];
        for (int c = 1; c < 27; ++c) {
            noise = noise * 1103515245u + 12345u;
            // Bit 16 decides rather than bit 0, because the lowest bits of such a generator repeat
            // after very few steps: bit 0 simply alternates.
            if ((noise >> 16) % 2 == 0) noisy_comb[r][c] = '#';
        }
    }
    // Most inputs go just one step past a limit: 28 columns, 31 rows, 31 title bytes, 4,097 cells.
    // The title that ends in メ is 28 + 2 = 30 bytes in Shift-JIS, so its length is allowed and its
    // last character is the reason. The cut PBM needs two bytes for each of its two rows and has
    // one. The PBM 4,097 wide has no pixels at all, so its header must be enough for the refusal.
    std::vector<RefusalCase> cases = {
        {"28 columns", text_picture({std::string(28, '#')}), {}, "27 x 30"},
        {"31 rows", text_picture(std::vector<std::string>(31, "#")), {}, "27 x 30"},
        {"15 runs in a column", text_picture(comb), {}, "picture.txt: column 1 has 15 clues"},
        {"a title of 31 bytes", text_picture({"#"}), {"--title", std::string(31, 'T')}, "30"},
        {"a title ending in half a character",
         text_picture({"#"}),
         {"--title", std::string(28, 'T') + "\xE3\x83\xA1"},  // メ: 0x83 0x81
         "title's last character"},
        {"a title without a Shift-JIS form",
         text_picture({"#"}),
         {"--title", "\xF0\x9F\x98\x80"},
         "Shift-JIS"},
        {"a row of other characters", "#x#\n", {}, "only '#'"},
        {"rows of different lengths", "##\n#\n", {}, "rows must all be"},
        {"no rows", "title: nothing\n", {}, "no rows"},
        {"a greyscale image", "P2\n1 1\n255\n0\n", {}, "PBM"},
        {"a PBM image cut short", "P4\n9 2\n\x01", {}, "ends early"},
        {"a row of 4,097 cells",
         text_picture({std::string(4097, '#')}),
         {},
         "picture.txt: the picture is 4097 x 1 cells; a picture may be at most 4,096 cells a "
         "side"},
        {"a PBM image 4,097 pixels wide",
         "P4\n4097 1\n",
         {},
         "PBM: the width is too large; a picture may be at most 4,096 pixels a side"},
        {"15 runs in a column, refused before the search for one solution",
         text_picture(noisy_comb),
         {"--unique", "--limit", "0.001"},
         "picture.txt: column 1 has 15 clues"},
    };
#ifdef RUPA_RURTOOL_PNG
    // One image is too wide and one too high by a single pixel, so each side's limit is tested by
    // itself.
    for (const auto& [width, height] :
         {std::pair<png_uint_32, png_uint_32>{100000, 1}, {1, 4097}}) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = width;
        image.height = height;
        image.format = PNG_FORMAT_GRAY;
        const std::vector<png_byte> pixels(std::size_t{width} * height, 255);
        const std::string path = (fs::path(directory.path()) / "wide.png").string();
        ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
        // The case keeps the file's bytes, not its name, so wide.png can be written again for the
        // second size.
        cases.push_back({"a PNG image too large",
                         rupa_test::read_all(path),
                         {},
                         width > 4096 ? "picture.txt: the image is 100000 x 1 pixels; a picture "
                                        "may be at most 4,096 pixels a side"
                                      : "the image is 1 x 4097 pixels; a picture may be at most "
                                        "4,096 pixels a side"});
    }
#endif
    for (const RefusalCase& c : cases) {
        // A file left by an earlier case would make the check for "nothing written" fail for the
        // wrong case; removing a name that is not there does no harm.
        fs::remove(fs::path(directory.path()) / "OUT.RUR");
        // Text, PBM and PNG all go under the same .txt name, so the format has to be told from the
        // bytes.
        directory.write("picture.txt", c.input);
        std::vector<std::string> arguments{"make", "picture.txt", "-o", "OUT.RUR"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_FALSE(exists("OUT.RUR")) << c.name << ": nothing written";
    }
    for (const std::vector<std::string>& asked :
         {std::vector<std::string>{"make", "--help"}, std::vector<std::string>{"--help"}}) {
        const ToolRun help = in_process(asked);
        EXPECT_NE(help.out.find("at most 4,096 pixels (or rows and columns) a\n      side"),
                  std::string::npos)
            << "the usage names the limit the messages name\n"
            << help.out;
    }
}

TEST_F(RurtoolTest, MakeLeavesAnExistingFileUnlessForced) {
    directory.write("heart.txt", text_picture({".#.#.", "#####", "#####", ".###.", "..#.."}));
    directory.write("HEART.RUR", "mine\r\n");
    const ToolRun refused = tool({"make", "heart.txt"});
    // make refuses with 2, where solve --save refuses to replace a game with 1.
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(directory.read("HEART.RUR"), "mine\r\n");
    const ToolRun forced = tool({"make", "heart.txt", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(directory.read("HEART.RUR").rfind("heart\r\n", 0), 0u) << "titled by the stem";
}

// --- import ---

const char* const non_fixture =
    "catalogue \"tests\"\n"
    "title \"Heart\"\n"
    "by \"A. Author\"\n"
    "copyright \"\xC2\xA9 2024 A. Author\"\n"
    "width 5\n"
    "height 6\n"
    "\n"
    "rows\n"
    "1,1\n"
    "5\n"
    "5\n"
    "3\n"
    "1\n"
    "\n"
    "\n"
    "columns\n"
    "2\n"
    "4\n"
    "4\n"
    "4\n"
    "2\n"
    "goal \"0101011111111110111000100000000\"\n";

TEST_F(RurtoolTest, ImportsANonPuzzle) {
    directory.write("heart.non", non_fixture);
    const ToolRun run = tool({"import", "heart.non"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_TRUE(exists("HEART.RUR"));
    const rurtool::LoadedPuzzle puzzle = rurtool::load_puzzle("HEART.RUR");
    EXPECT_EQ(puzzle.title, "Heart\n");
    // The blank line before "columns" is the sixth, empty row: the height asks for it.
    const rurtool::Clues expected{{{1, 1}, {5}, {5}, {3}, {1}, {}}, {{2}, {4}, {4}, {4}, {2}}};
    EXPECT_EQ(puzzle.shown_clues(), expected);
    EXPECT_NE(directory.read("HEART.RUR").find("Heart\r\nby A. Author\r\n(c) 2024 A. Author\r\n"),
              std::string::npos)
        << "author and copyright become comment lines";
}

TEST_F(RurtoolTest, CheckAndSolveTakeOtherFormatsForWhatTheyAre) {
    directory.write("heart.non", non_fixture);
    // A puzzle file of ours whose title looks like the start of XML stays one of ours.
    directory.write("TAGGED.RUR", "<Heart>" + heart_puzzle().substr(5));
    const ToolRun checked = tool({"check", "heart.non"});
    // That the player does not read the format is a note: the puzzle itself is sound.
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_NE(checked.out.find("  note: a .non puzzle, which the player does not read"),
              std::string::npos)
        << checked.out;
    EXPECT_EQ(checked.out.find("warning"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("heart.non: a .non puzzle, \"Heart\", 5 x 6"), std::string::npos)
        << checked.out;
    EXPECT_NE(checked.out.find("rurtool import heart.non makes a puzzle file"), std::string::npos)
        << checked.out;
    EXPECT_NE(checked.out.find("one solution"), std::string::npos) << checked.out;
    const ToolRun solved = tool({"solve", "heart.non"});
    EXPECT_EQ(solved.status, 0) << solved.err;
    EXPECT_NE(solved.out.find("a .non puzzle"), std::string::npos) << solved.out;
    EXPECT_NE(solved.out.find("\xE2\x96\xA1\xE2\x96\xA0\xE2\x96\xA1\xE2\x96\xA0"),
              std::string::npos)
        << solved.out;
    // A usable puzzle, but not in the player's format: the refusal is about the request, so the
    // status is 2 even though solve has just shown its solution.
    const ToolRun saved = tool({"solve", "--save", "heart.non"});
    EXPECT_EQ(saved.status, 2);
    EXPECT_NE(saved.err.find("--save needs a puzzle file"), std::string::npos) << saved.err;
    directory.write("broken.non", "rows\n-1\n");
    const ToolRun broken = tool({"check", "broken.non"});
    EXPECT_EQ(broken.status, 2);
    EXPECT_NE(broken.err.find("rurtool: broken.non: a .non puzzle that cannot be read: line 2"),
              std::string::npos)
        << broken.err;
    // A title that is no UTF-8 comes out as the player would show it, in valid UTF-8.
    directory.write("latin.non", "title \"Caf\xE9\"\nwidth 1\nheight 1\nrows\n1\ncolumns\n1\n");
    const ToolRun latin = tool({"check", "--json", "latin.non"});
    EXPECT_NE(latin.out.find("\"title\":\"Caf?\""), std::string::npos) << latin.out;
    const ToolRun ours = tool({"check", "TAGGED.RUR"});
    EXPECT_EQ(ours.status, 0) << ours.out << ours.err;
    EXPECT_EQ(ours.out.find("XML"), std::string::npos) << ours.out;
}

const char* const xml_fixture =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE pbn SYSTEM \"http://webpbn.com/pbn-0.3.dtd\">\n"
    "<puzzleset>\n"
    "<puzzle type=\"grid\" defaultcolor=\"white\">\n"
    "<title>Cup &amp; saucer</title>\n"
    "<author>A. Author</author>\n"
    "<!-- a comment -->\n"
    "<color name=\"white\" char=\".\">fff</color>\n"
    "<color name=\"black\" char=\"X\">000</color>\n"
    "<clues type=\"rows\">\n"
    "<line><count>3</count></line>\n"
    "<line><count>1</count><count>1</count></line>\n"
    "<line></line>\n"
    "</clues>\n"
    "<clues type=\"columns\">\n"
    "<line><count>2</count></line><line><count>1</count></line><line><count "
    "color=\"black\">2</count></line>\n"
    "</clues>\n"
    "</puzzle>\n"
    "</puzzleset>\n";

// ASCII as UTF-16, little or big endian.
std::string utf16(const std::string& ascii, bool little) {
    std::string out;
    // The braces build a string of exactly two characters, zero included; for A that is 41 00 in
    // little endian and 00 41 in big endian. This holds for ASCII alone, whose upper byte is zero.
    for (char c : ascii) out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
}

TEST_F(RurtoolTest, ImportsAWebpbnXmlPuzzle) {
    const std::string katakana_heart = "\x83\x6E\x81\x5B\x83\x67";  // "ハート" in Shift-JIS
    std::string shift_jis_fixture = xml_fixture;
    shift_jis_fixture.replace(shift_jis_fixture.find("Cup &amp; saucer"), 16, katakana_heart);
    // Replacing nothing in front of the first "?>" inserts the encoding into the XML declaration.
    // The title's bytes were exchanged before, so declaration and content agree.
    shift_jis_fixture.replace(shift_jis_fixture.find("?>"), 0, " encoding=\"Shift_JIS\"");
    std::string no_declaration = xml_fixture;
    // Without the declaration and without a byte order mark, the zeros between the first
    // characters are all that tells the reader it has UTF-16.
    no_declaration.erase(0, no_declaration.find("<!DOCTYPE"));
    const struct {
        const char* name;
        std::string bytes;
        std::string title;
    } cases[] = {
        {"UTF-8", xml_fixture, "Cup & saucer\n"},
        {"UTF-16 with a byte order mark", "\xFF\xFE" + utf16(xml_fixture, true), "Cup & saucer\n"},
        {"UTF-16 big endian, no byte order mark, no declaration", utf16(no_declaration, false),
         "Cup & saucer\n"},
        {"Shift_JIS", shift_jis_fixture, katakana_heart + "\n"},
    };
    for (const auto& c : cases) {
        directory.write("cup.xml", c.bytes);
        const ToolRun run = tool({"import", "cup.xml", "-o", "CUP.RUR", "--force"});
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.out << run.err;
        const rurtool::LoadedPuzzle puzzle = rurtool::load_puzzle("CUP.RUR");
        EXPECT_EQ(puzzle.title, c.title) << c.name;
        // The third row is an empty line element and must become an empty row, not be dropped.
        // Rows and columns both add up to 5.
        const rurtool::Clues expected{{{3}, {1, 1}, {}}, {{2}, {1}, {2}}};
        EXPECT_EQ(puzzle.shown_clues(), expected) << c.name;
        const ToolRun checked = tool({"check", "cup.xml"});
        EXPECT_NE(checked.out.find("cup.xml: a webpbn XML puzzle, "), std::string::npos)
            << c.name << "\n"
            << checked.out << checked.err;
    }
}

std::string xml_with(const std::string& puzzle_attributes, const std::string& rows,
                     const std::string& columns) {
    return "<puzzleset><puzzle " + puzzle_attributes + "><clues type=\"rows\">" + rows +
           "</clues><clues type=\"columns\">" + columns + "</clues></puzzle></puzzleset>";
}

std::string non_with(int width, int height, const std::string& rows, const std::string& columns) {
    return "width " + std::to_string(width) + "\nheight " + std::to_string(height) + "\nrows\n" +
           rows + "\ncolumns\n" + columns;
}

std::string repeated(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// A picture of the size and density, the same for every standard library.
std::vector<std::vector<bool>> random_grid(int width, int height, uint32_t seed, int percent) {
    // The numbers of mt19937 are fixed by the C++ standard, but those of its distributions are
    // not. Taking the remainder by 100 directly is therefore what keeps the boards the same
    // everywhere; a fair spread is not needed here.
    std::mt19937 random(seed);
    std::vector<std::vector<bool>> grid(static_cast<std::size_t>(height));
    for (auto& row : grid)
        for (int c = 0; c < width; ++c) row.push_back(static_cast<int>(random() % 100) < percent);
    return grid;
}

// A line with no filled cell gives an empty text. The callers that write .non put 0 in its place,
// because a blank line there could be taken as a mere gap between sections.
std::string runs_text(const std::vector<bool>& line, const char* between) {
    std::string text;
    for (const int run : rurtool::runs_of(line))
        text += (text.empty() ? "" : between) + std::to_string(run);
    return text;
}

std::vector<bool> column_of(const std::vector<std::vector<bool>>& grid, std::size_t c) {
    std::vector<bool> column;
    for (const auto& row : grid) column.push_back(row[c]);
    return column;
}

std::string non_of(const std::vector<std::vector<bool>>& grid) {
    std::string text = "title \"Big\"\nwidth " + std::to_string(grid[0].size()) + "\nheight " +
                       std::to_string(grid.size()) + "\n\nrows\n";
    for (const auto& row : grid)
        text += (runs_text(row, ",").empty() ? "0" : runs_text(row, ",")) + "\n";
    text += "\ncolumns\n";
    for (std::size_t c = 0; c < grid[0].size(); ++c) {
        const std::string runs = runs_text(column_of(grid, c), ",");
        text += (runs.empty() ? "0" : runs) + "\n";
    }
    return text;
}

std::string xml_of(const std::vector<std::vector<bool>>& grid) {
    // Works on a list of lines, so the columns are first gathered into lines of their own and
    // written by the same code. An empty line needs no number here: the line element itself marks
    // its place.
    const auto lines = [](const std::vector<std::vector<bool>>& of) {
        std::string text;
        for (const auto& line : of) {
            text += "<line>";
            for (const int run : rurtool::runs_of(line))
                text += "<count>" + std::to_string(run) + "</count>";
            text += "</line>\n";
        }
        return text;
    };
    std::vector<std::vector<bool>> columns;
    for (std::size_t c = 0; c < grid[0].size(); ++c) columns.push_back(column_of(grid, c));
    return "<puzzleset><puzzle type=\"grid\"><title>Big</title><clues type=\"rows\">" +
           lines(grid) + "</clues><clues type=\"columns\">" + lines(columns) +
           "</clues></puzzle></puzzleset>\n";
}

// Boards past the player's, as puzzle authors make them, are checked and solved to 99 x 99;
// import still refuses them, and check says so in a note.
TEST_F(RurtoolTest, CheckAndSolveTakeOtherFormatsTo99By99) {
    const struct {
        const char* name;
        int width;
        int height;
        int percent;
        bool xml;
    } cases[] = {
        {"a .non of 28 x 30", 28, 30, 80, false},    {"a .non of 99 x 99", 99, 99, 80, false},
        {"webpbn XML of 99 x 60", 99, 60, 80, true}, {"a .non of 1 x 99", 1, 99, 50, false},
        {"webpbn XML of 40 x 40", 40, 40, 65, true},
    };
    int ones = 0;
    for (const auto& c : cases) {
        // The fixed seed makes each board the same in every run. At 80 percent filled most boards
        // are tightly bound by their clues, which helps them to have one solution even at 99 x 99.
        const auto grid = random_grid(c.width, c.height, 77, c.percent);
        const std::string file = c.xml ? "big.xml" : "big.non";
        directory.write(file, c.xml ? xml_of(grid) : non_of(grid));
        const ToolRun checked = tool({"check", "--json", file});
        // 0 and 1 are both possible at this point; 2 would mean that the file was not read, and
        // then there would be no report to take apart.
        ASSERT_NE(checked.status, 2) << c.name << "\n" << checked.err;
        const std::unique_ptr<Json> document = JsonParser(checked.out).document();
        ASSERT_NE(document, nullptr) << c.name << "\n" << checked.out;
        const Json& report = (*document)["files"].items.at(0);
        EXPECT_EQ(report["width"].number, c.width) << c.name;
        EXPECT_EQ(report["height"].number, c.height) << c.name;
        EXPECT_TRUE(report["warnings"].items.empty()) << c.name << "\n" << checked.out;
        // All five boards pass the player's size in at least one direction, 28 x 30 by a single
        // column. That is a note and not a warning, so it must not change the status.
        ASSERT_EQ(report["notes"].items.size(), 1u) << c.name << "\n" << checked.out;
        EXPECT_EQ(report["notes"].items[0]["kind"].text, "import_refused") << c.name;
        const std::string solutions = report["solutions"].text;
        // The clues come from a real picture, so at least one solution exists. "None" would be an
        // error of the solver, and a board given up on is not accepted either.
        ASSERT_TRUE(solutions == "one" || solutions == "several") << c.name << ": " << solutions;
        EXPECT_EQ(checked.status, solutions == "one" ? 0 : 1) << c.name;
        ones += solutions == "one" ? 1 : 0;
        const ToolRun solved = tool({"solve", file});
        if (solutions == "several") {
            EXPECT_EQ(solved.status, 1) << c.name;
            continue;
        }
        ASSERT_EQ(solved.status, 0) << c.name << "\n" << solved.err;
        // The picture's rows after the heading line: the picture itself, as it has one.
        std::vector<std::string> rows;
        for (std::size_t at = 0; at < solved.out.size();) {
            const std::size_t end = solved.out.find('\n', at);
            // When the last line has no line feed, end is npos and the length is larger than what
            // is left; substr then stops at the end of the text.
            rows.push_back(solved.out.substr(at, end - at));
            at = end == std::string::npos ? solved.out.size() : end + 1;
        }
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.height) + 1) << c.name;
        for (int r = 0; r < c.height; ++r) {
            std::string expected;
            // Compared cell by cell with the picture the clues were made from, which is valid
            // because this branch is reached only with a single solution.
            for (const bool filled : grid[static_cast<std::size_t>(r)])
                expected += filled ? "\xE2\x96\xA0" : "\xE2\x96\xA1";
            EXPECT_EQ(rows[static_cast<std::size_t>(r) + 1], expected) << c.name << ", row " << r;
        }
        const ToolRun imported = tool({"import", file, "-o", "BIG.RUR", "--force"});
        EXPECT_EQ(imported.status, 2) << c.name;
        EXPECT_NE(imported.err.find("a puzzle file holds 1 x 1 to 27 x 30"), std::string::npos)
            << c.name << "\n"
            << imported.err;
        EXPECT_FALSE(exists("BIG.RUR")) << c.name;
    }
    // Boards with several solutions skip the comparison of pictures above, so a minimum is asked
    // for; without it the loop could pass without ever comparing one.
    EXPECT_GE(ones, 3) << "the boards of one solution are the ones solve shows";
    // Past 99 the solver refuses, and says why.
    directory.write("wide.non", non_with(100, 1, "100\n", repeated("1\n", 100)));
    const ToolRun wide = tool({"check", "wide.non"});
    EXPECT_EQ(wide.status, 1);
    EXPECT_NE(wide.out.find("warning: the board is 100 x 1; the solver takes 1 x 1 to 99 x 99"),
              std::string::npos)
        << wide.out;
    const ToolRun wide_solve = tool({"solve", "wide.non"});
    EXPECT_EQ(wide_solve.status, 1);
    EXPECT_NE(wide_solve.err.find("the board is 100 x 1; the solver takes 1 x 1 to 99 x 99"),
              std::string::npos)
        << wide_solve.err;
}

TEST_F(RurtoolTest, ImportRefusesWhatAPuzzleFileCannotHold) {
    const std::string one = "<line><count>1</count></line>";
    // Each case expects words that name its own fault, so a refusal for another reason fails.
    // 4294967297 is 2^32 + 1 and would turn into a fitting 1 if it were cut to 32 bits. The 29
    // rows of the long column are fourteen times a 1 and a blank line, then a last 1, giving 15
    // runs. Inputs that contain zero bytes state their length, since a plain literal would end at
    // the first zero.
    const RefusalCase cases[] = {
        {"a run in red",
         xml_with("type=\"grid\"", "<line><count color=\"red\">1</count></line>", one),
         {},
         "colour"},
        {"a coloured background", xml_with("backgroundcolor=\"blue\"", one, one), {}, "background"},
        {"a triddler", xml_with("type=\"triddler\"", one, one), {}, "grid"},
        {"XML that does not close", "<puzzleset><puzzle>", {}, "XML line"},
        {"28 columns in .non",
         non_with(28, 1, "28\n", repeated("1\n", 28)),
         {},
         "input.txt: the board is 28 x 1"},
        {"31 rows in XML",
         xml_with("", repeated(one, 31), "<line><count>31</count></line>"),
         {},
         "27 x 30"},
        {"15 runs in a column",
         non_with(1, 29, repeated("1\n\n", 14) + "1\n", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\n"),
         {},
         "input.txt: column 1 has 15 clues"},
        {"a height the rows do not have",
         "width 2\nheight 3\nrows\n1\n1\ncolumns\n1\n1\n",
         {},
         "height 3"},
        {"a clue with a colour", non_with(1, 1, "1a\n", "1\n"), {}, "colour"},
        {"a clue of 20 digits",
         non_with(1, 1, "99999999999999999999\n", "1\n"),
         {},
         "line 4: the clue 99999999999999999999 is far larger than any board"},
        {"a clue past 32 bits", non_with(1, 1, "4294967297\n", "1\n"), {}, "far larger"},
        {"a negative clue", non_with(1, 1, "-1\n", "1\n"), {}, "line 4: \"-1\" is negative"},
        {"commas with no clue", non_with(1, 1, ",,,1\n", "1\n"), {}, "left out between commas"},
        {"a comma at the end", non_with(2, 1, "1,\n", "1\n0\n"), {}, "after the last comma"},
        {"a .non in UTF-16", std::string("\xFF\xFEw\0i\0", 6), {}, "UTF-16 text and no XML"},
        {"XML in UTF-32", std::string("\xFF\xFE\0\0<\0\0\0?\0\0\0", 12), {}, "UTF-32 text"},
        {"XML in UTF-32 with no byte order mark",
         std::string("<\0\0\0?\0\0\0", 8),
         {},
         "UTF-32 text"},
        {"XML in UTF-32BE", std::string("\0\0\0<\0\0\0?", 8), {}, "UTF-32 text"},
        {"XML in an encoding not read",
         "<?xml version=\"1.0\" encoding=\"EUC-KR\"?><puzzleset/>",
         {},
         "the encoding \"EUC-KR\", which is not read"},
        {"colours declared", "color a #000\n" + non_with(1, 1, "1\n", "1\n"), {}, "colours"},
        {"no clues at all", "title \"x\"\n", {}, "not a .non"},
        {"a negative width",
         "width -3\nheight 1\nrows\n1\ncolumns\n1\n",
         {},
         "input.txt: line 1: width -3 is negative: it counts cells, 1 or more"},
        {"a width of eleven digits",
         "width 99999999999\nheight 1\n",
         {},
         "input.txt: line 1: width 99999999999 is far larger than any board (a puzzle file "
         "holds at most 27 x 30)"},
        {"a height that is no number",
         "width 1\nheight x\n",
         {},
         "line 2: height needs a "
         "number, not \"x\""},
        {"a height with no number", "height\n", {}, "line 1: height needs a number\n"},
        {"lines that end in CR alone",
         "width 1\rheight 1\rrows\r1\rcolumns\r1\r",
         {},
         "input.txt: line 1: a CR inside the line: a .non puzzle's lines end in LF or CR LF, "
         "not in CR alone"},
        {"an empty file (as an empty .xml)", "", {}, "input.txt: the file is empty\n"},
        {"nothing but white space",
         " \r\n\t\n",
         {},
         "input.txt: the file holds nothing but "
         "white space\n"},
    };
    for (const RefusalCase& c : cases) {
        fs::remove(fs::path(directory.path()) / "OUT.RUR");
        // The name says nothing about the format, so .non, XML and the various encodings have to
        // be recognised from the content.
        directory.write("input.txt", c.input);
        std::vector<std::string> arguments{"import", "input.txt", "-o", "OUT.RUR"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.status, 2) << c.name << "\n" << run.out;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_FALSE(exists("OUT.RUR")) << c.name << ": nothing written";
    }
}

TEST_F(RurtoolTest, ImportCutsALongTitleToWhatThePlayerKeeps) {
    const std::string title = "A title much longer than thirty bytes";
    directory.write("long.non", "title \"" + title + "\"\n" + non_with(1, 1, "1\n", "1\n"));
    const ToolRun run = tool({"import", "long.non"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The title is cut with status 0, but the user is told and pointed to the option that sets
    // another.
    EXPECT_NE(run.err.find("--title"), std::string::npos) << run.err;
    const rurtool::LoadedPuzzle puzzle = rurtool::load_puzzle("LONG.RUR");
    // At 30 bytes the title has filled its room and carries no line feed, unlike the shorter
    // titles of the other tests.
    EXPECT_EQ(puzzle.title, title.substr(0, 30));
    // A title of megabytes is converted only as far as it is kept, not character by
    // character to its end.
    bool lossy = false;
    // Ten MiB of letters followed by a character that is far beyond the limit of 30. The result is
    // 31 bytes, one more than the limit, so a caller can still see that the text was longer.
    const std::string cut = rurtool::utf8_to_sjis_lossy(
        std::string(std::size_t{10} << 20, 'a') + "\xE2\x98\xBA", lossy, 30);
    EXPECT_EQ(cut, std::string(31, 'a'));
}

TEST_F(RurtoolTest, UnknownCommandsAndOptionsAreRefused) {
    EXPECT_EQ(in_process({}).status, 2);
    EXPECT_EQ(in_process({"frobnicate"}).status, 2);
    EXPECT_EQ(in_process({"check", "--frob", "X.RUR"}).status, 2);
    EXPECT_EQ(in_process({"check"}).status, 2);
    EXPECT_EQ(in_process({"make", "a", "b"}).status, 2);
    const ToolRun help = in_process({"help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("rurtool check"), std::string::npos);
}

TEST_F(RurtoolTest, EveryCommandPrintsItsOwnUsage) {
    // generate counts its puzzles where the others take a time limit, so the option that stands
    // before the help differs for it. X.RUR does not exist: status 0 with no error shows that help
    // is answered before any file is opened.
    for (const char* command : {"check", "solve", "make", "import", "generate"}) {
        for (const char* help : {"-h", "--help"}) {
            // Alone, and among other options and files, which are then left alone.
            for (const std::vector<std::string>& arguments :
                 {std::vector<std::string>{command, help},
                  std::vector<std::string>{
                      command, std::string(command) == "generate" ? "--count" : "--limit", "1",
                      help, "X.RUR"}}) {
                const ToolRun run = in_process(arguments);
                const std::string name = std::string(command) + " " + help;
                EXPECT_EQ(run.status, 0) << name << "\n" << run.err;
                EXPECT_EQ(run.out.rfind("usage:\n  rurtool " + std::string(command) + " ", 0), 0u)
                    << name << "\n"
                    << run.out;
                // With its heading already matched above, a single line starting with the tool's
                // name means that no other command's usage follows.
                EXPECT_EQ(rupa_test::count_of(run.out, "  rurtool "), 1u)
                    << name << ": its own usage only";
                EXPECT_EQ(run.err, "") << name;
            }
        }
        const ToolRun unknown = in_process({command, "--frob"});
        EXPECT_EQ(unknown.status, 2) << command;
        EXPECT_NE(unknown.err.find("unknown option --frob (rurtool " + std::string(command) +
                                   " --help lists the options)"),
                  std::string::npos)
            << unknown.err;
    }
    EXPECT_FALSE(exists("X.RUR"));
}

TEST_F(RurtoolTest, ErrorsNameTheToolTheFileAndWhatIsWrong) {
    fs::create_directory("FOLDER");
    for (const char* command : {"check", "solve", "make", "import"}) {
        const ToolRun run = tool({command, "FOLDER"});
        EXPECT_EQ(run.status, 2) << command;
        // The whole error text is compared, so a second message or a different prefix from one of
        // the commands fails.
        EXPECT_EQ(run.err, "rurtool: FOLDER: not a regular file\n") << command;
    }
    EXPECT_EQ(tool({"check", "MISSING.RUR"}).err, "rurtool: MISSING.RUR: no such file\n");
}

// --- what the commands read and what they write over ---

// The null device's numbers: a device that swallows what is written, as /dev/null does.
bool make_char_device(const fs::path& path) {
    // Making a device needs privileges that an ordinary user lacks. The function then answers
    // false with errno set, and the tests that call it skip themselves with that reason.
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

// What the path is now, without following a link.
mode_t kind_of(const fs::path& path) {
    struct stat status = {};
    // 0 stands for "nothing there" and matches no file type. Because the link itself is looked at,
    // a link replaced by a regular file shows as a change.
    if (lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & S_IFMT;
}

// Anything left beside the output but the names given.
struct InputCase {
    // The input's path and the words its refusal must contain; the name is a label for failure
    // messages. The path may lie outside the scratch directory, as the endless device does.
    const char* name;
    std::string input;
    const char* says;
};

using Tool = std::function<ToolRun(const std::vector<std::string>&)>;

// Every command that reads a file refuses each input with status 2 and writes nothing.
void expect_inputs_refused(const std::vector<InputCase>& cases, const Tool& tool) {
    for (const InputCase& c : cases) {
        const std::vector<std::vector<std::string>> commands = {
            {"make", c.input, "-o", "OUT.RUR"},
            {"import", c.input, "-o", "OUT.RUR"},
            {"check", c.input},
        };
        for (const std::vector<std::string>& command : commands) {
            const std::string name = std::string(c.name) + ", " + command.front();
            const ToolRun run = tool(command);
            EXPECT_EQ(run.status, 2) << name << "\n" << run.out << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << name << "\n" << run.err;
            // Even a link that leads nowhere would count as something written. The path is
            // relative because this function has no fixture and relies on the current directory.
            EXPECT_FALSE(fs::exists(fs::symlink_status("OUT.RUR"))) << name << ": nothing written";
        }
    }
}

TEST_F(RurtoolTest, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
    // Opening a FIFO to read waits until someone opens it to write, which nobody does here. The
    // kind of file must be found out before that; a command that waits is stopped by the time
    // limit in tool() and fails on its status.
    ASSERT_EQ(mkfifo("PIPE.RUR", 0644), 0) << std::strerror(errno);
    fs::create_directory("FOLDER");
    // Sparse: one byte more than any command reads, taking no room on the disk.
    directory.write("HUGE.RUR", "");
    // Growing the empty file sets its length without writing data, and one byte over the limit is
    // enough to be refused.
    fs::resize_file("HUGE.RUR", rurtool::largest_input_bytes + 1);
    expect_inputs_refused(
        {
            {"a FIFO no one writes to", "PIPE.RUR", "not a regular file"},
            {"the endless device", "/dev/zero", "not a regular file"},
            {"a directory", "FOLDER", "not a regular file"},
            {"a file larger than any picture", "HUGE.RUR", "larger than 64 MiB"},
        },
        [this](const std::vector<std::string>& arguments) { return tool(arguments); });
}

// What is written so far on a descriptor, without waiting for more.
std::string pending(int descriptor) {
    std::string text;
    char buffer[256];
    // The descriptor must be non-blocking: with the pipe empty and its writing end still open,
    // read then returns -1 and ends the loop, where a blocking one would wait for ever.
    for (ssize_t count; (count = read(descriptor, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

TEST(RurtoolOutput, LinesReachADescriptorInTheirOrder) {
    int out_pipe[2];
    int err_pipe[2];
    ASSERT_EQ(pipe2(out_pipe, O_NONBLOCK), 0);
    ASSERT_EQ(pipe2(err_pipe, O_NONBLOCK), 0);
    {
        // The flag separates the two ways of writing: with false the text is gathered, with true
        // it goes out whenever a line is complete.
        rurtool::TextOutput out(out_pipe[1], false);
        rurtool::TextOutput err(err_pipe[1], true);
        // Once tied, the error output has the report written out before its own line, so a user
        // who sees both in one terminal reads them in the order they were made.
        err.tie(&out);
        out << "report " << 42 << "\n";
        EXPECT_EQ(pending(out_pipe[0]), "") << "held until the end or until the buffer fills";
        err << "rurtool: X: " << -7L << "\n";
        EXPECT_EQ(pending(out_pipe[0]), "report 42\n") << "written out before the error";
        EXPECT_EQ(pending(err_pipe[0]), "rurtool: X: -7\n") << "a whole line at once";
        // Without a line feed the piece is held back and appears only after the block ends. There
        // the destructors write what is left, err before out, so the output that err is tied to
        // still exists at that moment.
        err << "half";
        EXPECT_EQ(pending(err_pipe[0]), "");
        out << "last " << uint64_t{18446744073709551615u} << "\n";
    }
    // The largest 64-bit number comes out whole, which a detour through a signed or shorter type
    // would not allow.
    EXPECT_EQ(pending(out_pipe[0]), "last 18446744073709551615\n");
    EXPECT_EQ(pending(err_pipe[0]), "half");
    for (int descriptor : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(descriptor);
}

// A check of a puzzle file loads no library for pictures or XML: they are opened when a file
// of theirs is read (or, in a static rurtool, are in the program and never loaded at all).
TEST_F(RurtoolTest, LibrariesForPicturesAndXmlAreLoadedOnlyWhenNeeded) {
    directory.write("HEART.RUR", heart_puzzle());
    directory.write("cup.xml", xml_fixture);
    // The dynamic loader of glibc reads this variable and reports its library searches on the
    // error output of each program started. It is set just for the two runs and removed before the
    // first check, so that later tests do not find such lines in their error texts.
    setenv("LD_DEBUG", "libs", 1);
    const ToolRun checked = tool({"check", "HEART.RUR"});
    const ToolRun imported = tool({"import", "cup.xml", "-o", "CUP.RUR"});
    unsetenv("LD_DEBUG");
    EXPECT_EQ(checked.status, 0) << checked.err;
    // Searched for by name in the loader's report. The XML import below is the counterpart: where
    // expat is loaded at run time its name must appear, which proves that the report was switched
    // on.
    EXPECT_EQ(checked.err.find("libexpat"), std::string::npos) << checked.err;
    EXPECT_EQ(checked.err.find("libpng"), std::string::npos) << checked.err;
    EXPECT_EQ(imported.status, 0) << imported.err;
#ifdef RUPA_RURTOOL_LINKED
    EXPECT_EQ(imported.err.find("libexpat"), std::string::npos) << imported.err;
    EXPECT_TRUE(fs::is_regular_file("CUP.RUR")) << "the linked expat read it";
#else
    EXPECT_NE(imported.err.find("libexpat"), std::string::npos) << "LD_DEBUG shows the loads";
#endif
}

// The kernel's log waits for messages of its own: read as the player reads, it is refused at
// once instead of holding the tool for ever.
TEST_F(RurtoolTest, AFileThatWaitsForDataIsRefusedAtOnce) {
    // The kernel lists this as a regular file, so the test of the file's kind does not stop it.
    // Reading it usually needs privileges, hence the skip.
    if (access("/proc/kmsg", R_OK) != 0) GTEST_SKIP() << "/proc/kmsg is not readable here";
    const ToolRun run = tool({"check", "/proc/kmsg"});
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_NE(run.err.find("waits for data"), std::string::npos) << run.err;
}

TEST_F(RurtoolTest, ADeviceIsNoInput) {
    if (!make_char_device("DEVICE.RUR"))
        GTEST_SKIP() << "no device made here: " << std::strerror(errno);
    expect_inputs_refused(
        {{"a character device", "DEVICE.RUR", "not a regular file"}},
        [this](const std::vector<std::string>& arguments) { return tool(arguments); });
}

TEST_F(RurtoolTest, InputsAreReadWholeUpToTheLimit) {
    directory.write("LIMIT.RUR", "x");
    // Exactly the limit, with zeros behind the x; one byte more is what the test of refused inputs
    // uses. Together they fix the limit to the byte.
    fs::resize_file("LIMIT.RUR", rurtool::largest_input_bytes);
    const std::string bytes = rurtool::read_input_file("LIMIT.RUR");
    EXPECT_EQ(bytes.size(), rurtool::largest_input_bytes);
    EXPECT_EQ(bytes.front(), 'x');
    // A file that says it is empty and is not: its size only a hint.
    const std::string status = rurtool::read_input_file("/proc/self/status");
    EXPECT_NE(status.find("Name:"), std::string::npos) << status;
    EXPECT_THROW(rurtool::read_input_file("MISSING.RUR"), rurtool::ToolError);
}

// The picture every output test writes.
void write_heart_picture(const rupa_test::ScratchDirectory& directory) {
    // The clues are 1,1 / 3 / 1 for the rows and 2 2 2 for the columns, the same as in heart_non,
    // so make and import can be checked for the same grid lines.
    directory.write("heart.txt", "#.#\n###\n.#.\n");
}

// make and import, forced or not, refuse each output with status 2 and leave it and its
// directory as they were.
void expect_outputs_left(const std::vector<std::pair<const char*, std::string>>& outputs,
                         const Tool& tool, const fs::path& directory) {
    for (const auto& [name, output] : outputs) {
        const mode_t before = kind_of(output);
        // Taken before the first command and after all the outputs exist, so every later
        // difference was made by the tool, be it a new file or a temporary one left behind.
        const std::vector<std::string> names = rupa_test::names_in(directory);
        for (const char* command : {"make", "import"}) {
            const std::string input = std::string(command) == "make" ? "heart.txt" : "heart.non";
            // --force allows replacing a regular file and nothing more, so both runs must end in
            // the same refusal.
            for (bool force : {false, true}) {
                std::vector<std::string> arguments{command, input, "-o", output};
                if (force) arguments.push_back("--force");
                const std::string which =
                    std::string(name) + ", " + command + (force ? " --force" : "");
                const ToolRun run = tool(arguments);
                EXPECT_EQ(run.status, 2) << which << "\n" << run.out << run.err;
                EXPECT_NE(run.err.find(output + ": "), std::string::npos) << which << "\n"
                                                                          << run.err;
                EXPECT_NE(run.err.find("only a regular file is replaced"), std::string::npos)
                    << which << "\n"
                    << run.err;
                EXPECT_EQ(kind_of(output), before) << which << ": left as it was";
                EXPECT_EQ(rupa_test::names_in(directory), names)
                    << which << ": no file left beside it";
            }
        }
    }
}

const char* const heart_non = "width 3\nheight 3\nrows\n1,1\n3\n1\ncolumns\n2\n2\n2\n";

TEST_F(RurtoolTest, OnlyARegularFileIsWrittenOver) {
    write_heart_picture(directory);
    directory.write("heart.non", heart_non);
    ASSERT_EQ(mkfifo("PIPE.RUR", 0644), 0) << std::strerror(errno);
    fs::create_directory("FOLDER.RUR");
    // The folder the link points to does not exist either. The link is there although following it
    // finds nothing, so a plain check for existence would take the name as free.
    fs::create_symlink("NOWHERE/X.RUR", "DANGLING.RUR");
    // Two steps to the pipe: the kind that counts is that of the link's target, while the link
    // itself must still be a link afterwards.
    fs::create_symlink("PIPE.RUR", "TO_PIPE.RUR");
    expect_outputs_left(
        {{"a FIFO", "PIPE.RUR"},
         {"a directory", "FOLDER.RUR"},
         {"a link to nothing", "DANGLING.RUR"},
         {"a link to a FIFO", "TO_PIPE.RUR"}},
        [this](const std::vector<std::string>& arguments) { return tool(arguments); },
        directory.path());
}

TEST_F(RurtoolTest, ADeviceIsNeverWrittenOver) {
    write_heart_picture(directory);
    directory.write("heart.non", heart_non);
    if (!make_char_device("NULL.RUR"))
        GTEST_SKIP() << "no device made here: " << std::strerror(errno);
    expect_outputs_left(
        {{"a character device", "NULL.RUR"}},
        [this](const std::vector<std::string>& arguments) { return tool(arguments); },
        directory.path());
}

TEST_F(RurtoolTest, AForcedWriteKeepsTheModeAndGoesThroughALink) {
    write_heart_picture(directory);
    directory.write("heart.non", heart_non);
    fs::create_directory("real");
    // Output is the name given to -o and file is where the bytes must arrive; where the two
    // differ, the test makes the first a link to the second. None of the modes is 644, the usual
    // one for a new file, so a replacement that forgot the old mode would show under the common
    // umask.
    struct Case {
        const char* name;
        const char* command;
        const char* output;  // what -o names
        const char* file;    // the regular file written
        fs::perms mode;
    } cases[] = {
        {"a file of mode 600", "make", "OWN.RUR", "OWN.RUR", fs::perms(0600)},
        {"a file of mode 664", "import", "GROUP.RUR", "GROUP.RUR", fs::perms(0664)},
        {"a link to a file of mode 640", "make", "LINK.RUR", "real/TARGET.RUR", fs::perms(0640)},
        {"a link, imported over", "import", "LINK2.RUR", "real/TARGET2.RUR", fs::perms(0604)},
    };
    for (const Case& c : cases) {
        // The old content has to be there first, because only a file that already exists has a
        // mode and a link target to keep.
        directory.write(c.file, "mine\r\n");
        fs::permissions(c.file, c.mode);
        if (std::string(c.output) != c.file) fs::create_symlink(c.file, c.output);
        const std::string input = std::string(c.command) == "make" ? "heart.txt" : "heart.non";
        const ToolRun run = tool({c.command, input, "-o", c.output, "--force"});
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err;
        EXPECT_NE(run.out.find(std::string("wrote ") + c.output), std::string::npos) << c.name;
        // Read through the target's own name: if the link had been replaced by a new file, the
        // target would still hold the old line.
        EXPECT_NE(directory.read(c.file).find(rupa_test::squares(3) + " 1,1\r\n"),
                  std::string::npos)
            << c.name << ": the file itself written";
        EXPECT_EQ(fs::status(c.file).permissions(), c.mode) << c.name << ": its mode kept";
        if (std::string(c.output) != c.file) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(c.output)))
                << c.name << ": the link kept";
        }
    }
    // The listing is of the target's folder, the place where a temporary file for an exchange by
    // renaming would have been made.
    EXPECT_EQ(rupa_test::names_in("real"), (std::vector<std::string>{"TARGET.RUR", "TARGET2.RUR"}))
        << "no temporary file left";
}

}  // namespace
