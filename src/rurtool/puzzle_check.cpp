/*
 * Checks puzzle files and words the findings as text or JSON. check_puzzle loads a file, gathers
 * warnings first from its raw lines and then from the loaded clues, and solves the board if its
 * size allows; a file without a board is tried as another program's format instead. The findings
 * collect in one CheckReport, which the status, text and JSON functions read without solving
 * again. Warnings tell how the player would read the bytes, so the line and token rules here have
 * to follow the player's.
 */
#include "rurtool/puzzle_check.h"

#include <exception>
#include <numeric>

#include "files/puzzle_reader.h"
#include "rurtool/foreign_formats.h"
#include "rurtool/json_writer.h"
#include "rurtool/rur_writer.h"
#include "rurtool/text_encoding.h"
#include "rurtool/text_output.h"
#include "rurtool/tool_error.h"
#include "text/shift_jis.h"

namespace rurtool {

namespace {

// Ctrl-Z, which ends a file read in text mode on Windows.
constexpr char end_of_file_mark = 0x1A;
// In Shift-JIS 0x81 0xA0 is the empty square, and 0x82 0x4F to 0x82 0x58 are the full-width digits
// 0 to 9.
constexpr unsigned char square_lead = 0x81;
constexpr unsigned char square_trail = 0xA0;
constexpr unsigned char full_width_digit_lead = 0x82;
constexpr unsigned char full_width_zero_trail = 0x4F;
constexpr unsigned char full_width_nine_trail = 0x58;
// Bytes per board column: a double-byte square in a grid line, a two-character number in a
// column-clue line.
constexpr std::size_t field_bytes = 2;
constexpr const char* filled_square = "\xE2\x96\xA0";  // ■
constexpr const char* empty_square = "\xE2\x96\xA1";   // □
constexpr const char* picture_gap = "   ";

struct TextLine {
    // Keeps the closing line feed where the file has one, so sizes count it.
    std::string bytes;
    bool split = false;  // cut off at the longest line; the rest came as the next line
};

// The file as the player's text-mode reading delivers it, line by line.
std::vector<TextLine> text_mode_lines(const std::string& file) {
    // Drops everything from the end mark on and the carriage return of each CR LF pair; a carriage
    // return on its own stays in the line.
    std::string text;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == end_of_file_mark) break;
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
        text += file[i];
    }
    std::vector<TextLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        TextLine line;
        // The limit counts the line feed too: with exactly longest_line bytes before it, the line
        // is split and the line feed comes alone as the next line.
        if (end - start > longest_line) {
            end = start + longest_line;
            line.split = true;
        }
        line.bytes = text.substr(start, end - start);
        lines.push_back(line);
        start = end;
    }
    return lines;
}

bool is_grid_line(const std::string& line) {
    // The casts matter where char is signed: 0x81 would otherwise compare as a negative number.
    return line.size() >= 2 && static_cast<unsigned char>(line[0]) == square_lead &&
           static_cast<unsigned char>(line[1]) == square_trail;
}

bool is_separator(unsigned char byte) {
    return (byte >= 0x21 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x40) ||
           (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7E) ||
           (byte >= 0xA1 && byte <= 0xA5);
}

// Each separator byte opens a new token, so "3,,1" gives three tokens, the middle one empty, and
// an empty text gives one empty token. Space and line feed are no separators and stay inside a
// token.
std::vector<std::string> tokens_of(const std::string& clue_text) {
    std::vector<std::string> tokens(1);
    for (char byte : clue_text) {
        if (is_separator(static_cast<unsigned char>(byte)))
            tokens.emplace_back();
        else
            tokens.back() += byte;
    }
    return tokens;
}

bool has_full_width_digit(const std::string& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (!shift_jis::is_lead_byte(byte) || i + 1 >= line.size()) continue;
        const auto trail = static_cast<unsigned char>(line[i + 1]);
        if (byte == full_width_digit_lead && trail >= full_width_zero_trail &&
            trail <= full_width_nine_trail)
            return true;
        // Steps over the trail byte, which may itself look like a lead byte: in 0x81 0x82 0x4F the
        // 0x82 belongs to the first character, and without the step 0x82 0x4F would pass for a
        // full-width 0.
        ++i;
    }
    return false;
}

// Converts the file's Shift-JIS bytes for a UTF-8 message; closing line feeds go, so that they do
// not break the message in two.
std::string shown_text(const std::string& sjis) {
    std::string text = sjis;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return "\"" + sjis_to_utf8(text) + "\"";
}

std::string list_text(const ClueList& list) {
    std::string text;
    for (std::size_t k = 0; k < list.size(); ++k) text += (k ? "," : "") + std::to_string(list[k]);
    return text.empty() ? "none" : text;
}

std::string where(int line_number) {
    return "line " + std::to_string(line_number) + ": ";
}

void add(std::vector<Warning>& warnings, const char* kind, const std::string& message) {
    warnings.push_back(Warning{kind, message});
}

void grid_line_warnings(const std::string& line, int line_number, int row, int width,
                        std::vector<Warning>& warnings) {
    const std::string at = where(line_number) + "row " + std::to_string(row) + ": ";
    // A negative width counts as 0, since the cast to std::size_t would make it huge. A width of
    // 10 takes 20 bytes.
    const std::size_t grid_bytes = field_bytes * static_cast<std::size_t>(width > 0 ? width : 0);
    if (line.size() < grid_bytes)
        add(warnings, "short_grid_line",
            at + "the line has " + std::to_string(line.size()) + " bytes, fewer than the " +
                std::to_string(grid_bytes) + " of the board's squares");
    // The start is capped at the line's size because substr throws std::out_of_range beyond it; a
    // line shorter than its squares is left with one empty token.
    const std::string clue_text = line.substr(std::min(grid_bytes, line.size()));
    const std::vector<std::string> tokens = tokens_of(clue_text);
    if (tokens.size() > static_cast<std::size_t>(most_row_tokens))
        add(warnings, "too_many_tokens",
            at + std::to_string(tokens.size()) + " clue tokens; the player keeps the first " +
                std::to_string(most_row_tokens));
    for (const std::string& token : tokens) {
        if (token.size() > longest_token)
            add(warnings, "long_token",
                at + "the clue token " + shown_text(token) + " has " +
                    std::to_string(token.size()) + " bytes, more than " +
                    std::to_string(longest_token));
    }
    if (has_full_width_digit(line))
        add(warnings, "full_width_digits",
            at + "full-width digits: the player counts them as squares or reads them as 0");
}

void column_line_warnings(const std::string& line, int line_number, int clue_line, int width,
                          std::vector<Warning>& warnings) {
    const std::string at =
        where(line_number) + "column-clue line " + std::to_string(clue_line) + ": ";
    if (has_full_width_digit(line))
        add(warnings, "full_width_digits", at + "full-width digits: the player reads them as 0");
    if (clue_line <= most_column_lines) return;
    std::string padded = line;
    const std::size_t wanted = field_bytes * static_cast<std::size_t>(width > 0 ? width : 0);
    // Blanks at the end may be missing in the file; padding gives each column a full field. Width
    // 3 wants 6 bytes, with fields at 0, 2 and 4.
    if (padded.size() < wanted) padded.resize(wanted, ' ');
    for (std::size_t c = 0; c + field_bytes <= wanted; c += field_bytes) {
        // A field that converts to 0 holds no clue to lose, so a surplus line of such fields
        // passes unmentioned. The first other field is enough for the line's one warning.
        if (number_conversion(padded.substr(c, field_bytes).c_str()) != 0) {
            add(warnings, "too_many_column_lines",
                at + "the player reads at most " + std::to_string(most_column_lines) +
                    " column-clue lines and drops the clues of this one");
            return;
        }
    }
}

template <std::size_t entries>
void list_warnings(const std::array<int16_t, entries>& stored, const std::string& what, int length,
                   std::vector<Warning>& warnings) {
    ClueList shown;
    std::size_t k = 0;
    // The shown list ends at the first 0 or at the end of the array. Stored 3, 0, 2: k stops at 1,
    // shown is 3, and the 2 further on makes the warning name clue 2 as the 0.
    for (; k < entries && stored[k] != 0; ++k) shown.push_back(stored[k]);
    for (std::size_t later = k; later < entries; ++later) {
        if (stored[later] != 0) {
            add(warnings, "zero_in_list",
                what + ": clue " + std::to_string(k + 1) +
                    " is 0, so the clues after it are never shown (shown: " + list_text(shown) +
                    ")");
            break;
        }
    }
    for (int clue : shown) {
        if (clue < 0) {
            add(warnings, "negative_clue",
                what + ": the clue " + std::to_string(clue) + " is below 1");
            // A negative clue would falsify the needed length, so the length test below is
            // skipped.
            return;
        }
    }
    if (least_length(shown) > length)
        add(warnings, "clues_do_not_fit",
            what + ": the clues " + list_text(shown) + " need " +
                std::to_string(least_length(shown)) + " cells, the line has " +
                std::to_string(length));
}

}  // namespace

std::vector<Warning> text_warnings(const LoadedPuzzle& puzzle) {
    std::vector<Warning> warnings;
    const std::vector<TextLine> lines = text_mode_lines(puzzle.bytes);
    if (!lines.empty()) {
        std::string first = lines[0].bytes;
        if (!first.empty() && first.back() == '\n') first.pop_back();
        std::string kept = puzzle.title;
        if (!kept.empty() && kept.back() == '\n') kept.pop_back();
        // Both texts have lost their line feed, so it cannot pass for a cut. The split flag is
        // needed as well, because lines[0] then holds just the first piece and may be no longer
        // than the kept title.
        if (lines[0].split || kept.size() < first.size())
            add(warnings, "title_cut",
                where(1) + "the title line is " + std::to_string(first.size()) +
                    " bytes; the player keeps " + shown_text(kept));
    }
    int row = 0;
    int clue_line = 0;
    bool grid_seen = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int line_number = static_cast<int>(i) + 1;
        // Comes before the title line is skipped, so an overlong title gets this warning besides
        // title_cut.
        if (lines[i].split)
            add(warnings, "long_line",
                where(line_number) + "longer than " + std::to_string(longest_line) +
                    " bytes; the player reads the rest as another line");
        if (i == 0) continue;
        const std::string& line = lines[i].bytes;
        if (is_grid_line(line)) {
            grid_seen = true;
            // Rows and column-clue lines are counted apart, each from 1; a grid line found after
            // column clues is still the next row.
            grid_line_warnings(line, line_number, ++row, puzzle.width, warnings);
        } else if (grid_seen && !line.empty()) {
            // A blank line after the grid still holds its line feed, so it is not empty here and
            // uses up a column-clue number.
            column_line_warnings(line, line_number, ++clue_line, puzzle.width, warnings);
        }
    }
    return warnings;
}

std::vector<Warning> clue_warnings(const LoadedPuzzle& puzzle) {
    std::vector<Warning> warnings;
    if (puzzle.height == 0 || puzzle.width == 0) {
        add(warnings, "empty_board", "the file has no grid lines: the board is empty");
        return warnings;
    }
    // No return here: an oversized board still has its lists checked if the clues were read.
    if (puzzle.width > largest_width || puzzle.height > largest_height) {
        add(warnings, "board_too_large",
            "the board is " + std::to_string(puzzle.width) + " x " + std::to_string(puzzle.height) +
                "; the player refuses more than " + std::to_string(largest_width) + " x " +
                std::to_string(largest_height));
    }
    if (!puzzle.clues_read) return warnings;
    // A row has as many cells as the board is wide and a column as many as it is high, hence the
    // different lengths passed on.
    for (std::size_t r = 0; r < puzzle.rows.size(); ++r)
        list_warnings(puzzle.rows[r], "row " + std::to_string(r + 1), puzzle.width, warnings);
    for (std::size_t c = 0; c < puzzle.columns.size(); ++c)
        list_warnings(puzzle.columns[c], "column " + std::to_string(c + 1), puzzle.height,
                      warnings);
    // A filled cell counts once in its row and once in its column, so rows adding up to 12 can
    // never meet columns adding up to 11.
    const Clues clues = puzzle.shown_clues();
    if (row_total(clues) != column_total(clues))
        add(warnings, "totals_differ",
            "the row clues fill " + std::to_string(row_total(clues)) + " cells, the column clues " +
                std::to_string(column_total(clues)));
    return warnings;
}

// Boards of other formats are bound by the solver's longest line, not by the player's board size,
// which solvable_board tests.
bool foreign_board_solved(int width, int height) {
    return width >= 1 && width <= longest_solved_line && height >= 1 &&
           height <= longest_solved_line;
}

bool solvable_board(const LoadedPuzzle& puzzle) {
    return puzzle.clues_read && puzzle.width >= 1 && puzzle.width <= largest_width &&
           puzzle.height >= 1 && puzzle.height <= largest_height;
}

namespace {

// Copies the solver's answer into the report. When the totals differ, the early return leaves
// pictures, grade and decided as they were.
void solve_into(CheckReport& report, const Clues& clues, const SolveOptions& options) {
    // Totals that differ need no search to fit no picture.
    if (row_total(clues) != column_total(clues)) {
        report.outcome = Outcome::none;
        return;
    }
    // The caller's options are const, so grading is switched on in a copy.
    SolveOptions graded = options;
    graded.grade = true;
    const SolveResult result = solve(clues, graded);
    switch (result.verdict) {
        case Verdict::none:
            report.outcome = Outcome::none;
            break;
        case Verdict::one:
            report.outcome = Outcome::one;
            break;
        case Verdict::several:
            report.outcome = Outcome::several;
            break;
        case Verdict::undecided:
            report.outcome = Outcome::undecided;
            break;
    }
    report.pictures = result.solutions;
    report.grade = result.grade;
    report.decided = result.decided;
    report.stopped = result.stopped;
}

// A puzzle of another program's format, checked as what it is.
CheckReport check_foreign(CheckReport report, const std::string& bytes, ForeignKind kind,
                          const SolveOptions& options) {
    // Set before parsing, so that a file that fails to parse still reports its format next to the
    // error.
    report.format = foreign_kind_name(kind);
    ForeignPuzzle puzzle;
    try {
        puzzle = parse_foreign(bytes);
    } catch (const ToolError& error) {
        report.error = "a " + report.format + " that cannot be read: " + error.what();
        return report;
    }
    report.readable = true;
    // As the player would show it once imported: valid UTF-8 whatever the file held.
    bool lossy = false;
    report.title = sjis_to_utf8(utf8_to_sjis_lossy(puzzle.title, lossy));
    report.width = puzzle.clues.width();
    report.height = puzzle.clues.height();
    RurContent content;
    content.clues = puzzle.clues;
    try {
        // Whether this throws decides between the two notes. The content holds just the clues, so
        // the title plays no part in the answer.
        check_rur_limits(content);
        add(report.notes, "other_format",
            "a " + report.format + ", which the player does not read: rurtool import " +
                report.file + " makes a puzzle file of it");
    } catch (const ToolError& error) {
        add(report.notes, "import_refused",
            "a " + report.format +
                ", which the player does not read, and import refuses it: " + error.what());
    }
    // Returns before the solver sees a line beyond its limit; the report stays readable, with its
    // title, size and notes.
    if (!foreign_board_solved(report.width, report.height)) {
        add(report.warnings, "board_too_large",
            "the board is " + std::to_string(report.width) + " x " + std::to_string(report.height) +
                "; the solver takes 1 x 1 to " + std::to_string(longest_solved_line) + " x " +
                std::to_string(longest_solved_line));
        return report;
    }
    solve_into(report, puzzle.clues, options);
    return report;
}

}  // namespace

CheckReport check_puzzle(const std::string& path, const SolveOptions& options) {
    CheckReport report;
    report.file = path;
    LoadedPuzzle puzzle;
    try {
        puzzle = load_puzzle(path);
    } catch (const ToolError& error) {
        // readable is not set on this path, so the printing functions show the error in place of a
        // board.
        report.error = error.what();
        return report;
    }
    // Without a board the bytes may be another program's format. If none is recognised, the file
    // goes on as an empty puzzle, gets the empty_board warning and is turned away by
    // solvable_board.
    if (puzzle.width == 0 && puzzle.height == 0) {
        const ForeignKind kind = foreign_kind(puzzle.bytes);
        if (kind != ForeignKind::none) return check_foreign(report, puzzle.bytes, kind, options);
    }
    report.readable = true;
    report.title = title_utf8(puzzle.title);
    report.width = puzzle.width;
    report.height = puzzle.height;
    report.warnings = text_warnings(puzzle);
    const std::vector<Warning> more = clue_warnings(puzzle);
    report.warnings.insert(report.warnings.end(), more.begin(), more.end());
    if (!solvable_board(puzzle)) return report;
    solve_into(report, puzzle.shown_clues(), options);
    return report;
}

// An unreadable file gives 2 and ends the loop, whatever came before; undecided gives 3 and
// replaces a 1; other reports that are not clean give 1 if nothing worse was seen. Unclean,
// undecided, unclean runs 1, 3, 3. An empty list gives 0.
int check_status(const std::vector<CheckReport>& reports) {
    int status = 0;
    for (const CheckReport& report : reports) {
        if (!report.readable) return 2;
        if (report.outcome == Outcome::undecided)
            status = 3;
        else if (!report.clean() && status == 0)
            status = 1;
    }
    return status;
}

std::vector<std::string> picture_rows(const Picture& picture) {
    std::vector<std::string> rows;
    for (int r = 0; r < picture.height(); ++r) {
        std::string row;
        for (int c = 0; c < picture.width(); ++c)
            row += picture.filled(r, c) ? filled_square : empty_square;
        rows.push_back(row);
    }
    return rows;
}

// Joins row r of each picture into one line of text. The columns line up when the pictures share a
// height, as solutions of one puzzle do; the extra rows of a taller later picture would have
// nothing padded before them.
std::vector<std::string> pictures_side_by_side(const std::vector<Picture>& pictures) {
    std::vector<std::string> rows;
    for (std::size_t p = 0; p < pictures.size(); ++p) {
        const std::vector<std::string> these = picture_rows(pictures[p]);
        if (rows.size() < these.size()) rows.resize(these.size());
        for (std::size_t r = 0; r < these.size(); ++r) rows[r] += (p ? picture_gap : "") + these[r];
    }
    return rows;
}

std::vector<std::string> decided_rows(const Decided& decided) {
    std::vector<std::string> rows;
    for (int r = 0; r < decided.height; ++r) {
        std::string row;
        for (int c = 0; c < decided.width; ++c) {
            // Three states: above 0 is filled, 0 is empty, below 0 is not known and shows as a
            // question mark.
            const int cell = decided.at(r, c);
            row += cell > 0 ? filled_square : cell == 0 ? empty_square : "?";
        }
        rows.push_back(row);
    }
    return rows;
}

std::string grade_word(Grade grade) {
    switch (grade) {
        case Grade::easy:
            return "easy";
        case Grade::medium:
            return "medium";
        case Grade::hard:
            return "hard";
        case Grade::none:
            break;
    }
    // Grade::none has no word; reports_json tests for it first and writes null.
    return "";
}

// These words are the values of "solutions" in the JSON, so changing one changes that output. The
// return after the switch serves values outside the enumerators.
std::string outcome_word(Outcome outcome) {
    switch (outcome) {
        case Outcome::none:
            return "none";
        case Outcome::one:
            return "one";
        case Outcome::several:
            return "several";
        case Outcome::not_solved:
            return "not_solved";
        case Outcome::undecided:
            return "undecided";
    }
    return "not_solved";
}

std::string report_text(const CheckReport& report) {
    TextOutput out;
    if (!report.readable) {
        // One form for every error: the tool, the file, what is wrong.
        const bool named = report.error.rfind(report.file + ": ", 0) == 0;
        // The name is added just where the message does not open with it already, so it is not
        // printed twice. Errors worded by check_foreign begin with the format and get it here.
        out << "rurtool: " << (named ? "" : report.file + ": ") << report.error << "\n";
        return out.text();
    }
    out << report.file << ": " << (report.format.empty() ? "" : "a " + report.format + ", ") << "\""
        << report.title << "\", " << report.width << " x " << report.height << "\n";
    for (const Warning& note : report.notes) out << "  note: " << note.message << "\n";
    for (const Warning& warning : report.warnings) out << "  warning: " << warning.message << "\n";
    switch (report.outcome) {
        case Outcome::none:
            out << "  no solution: no picture fits the clues\n";
            break;
        case Outcome::one:
            out << "  one solution\n";
            // Grade::none matches no branch and prints no grade line.
            if (report.grade == Grade::easy)
                out << "  grade: easy (line solving alone solves it)\n";
            else if (report.grade == Grade::medium)
                out << "  grade: medium (needs probing, no search)\n";
            else if (report.grade == Grade::hard)
                out << "  grade: hard (needs search)\n";
            break;
        case Outcome::several:
            out << "  several solutions; two of them:\n";
            for (const std::string& row : pictures_side_by_side(report.pictures))
                out << "    " << row << "\n";
            break;
        case Outcome::not_solved:
            out << "  not solved: the board is not one the player plays\n";
            break;
        case Outcome::undecided:
            out << "  undecided: the solver stopped before it knew\n";
            break;
    }
    return out.text();
}

std::string reports_json(const std::vector<CheckReport>& reports, int status) {
    JsonWriter json;
    json.begin_object();
    json.key("files");
    json.begin_array();
    for (const CheckReport& report : reports) {
        json.begin_object();
        json.key("file");
        json.value(report.file);
        json.key("readable");
        json.value(report.readable);
        if (!report.format.empty()) {
            json.key("format");
            json.value(report.format);
        }
        // The object must be closed before continue, or the next report would be written inside
        // it. Readers of the JSON find no title, size or solutions for such a file.
        if (!report.readable) {
            json.key("error");
            json.value(report.error);
            json.end_object();
            continue;
        }
        json.key("title");
        json.value(report.title);
        json.key("width");
        json.value(report.width);
        json.key("height");
        json.value(report.height);
        // Captures the writer by reference, so both lists land in the object being written.
        const auto write_list = [&json](const char* key, const std::vector<Warning>& list) {
            json.key(key);
            json.begin_array();
            for (const Warning& item : list) {
                json.begin_object();
                json.key("kind");
                json.value(item.kind);
                json.key("message");
                json.value(item.message);
                json.end_object();
            }
            json.end_array();
        };
        write_list("warnings", report.warnings);
        write_list("notes", report.notes);
        json.key("solutions");
        json.value(outcome_word(report.outcome));
        json.key("pictures");
        json.begin_array();
        for (const Picture& picture : report.pictures) {
            json.begin_array();
            for (const std::string& row : picture_rows(picture)) json.value(row);
            json.end_array();
        }
        json.end_array();
        json.key("grade");
        if (report.grade == Grade::none)
            json.null_value();
        else
            json.value(grade_word(report.grade));
        // Other outcomes leave the key out altogether, unlike "grade", which is then null.
        if (report.outcome == Outcome::undecided) {
            json.key("decided");
            json.begin_array();
            for (const std::string& row : decided_rows(report.decided)) json.value(row);
            json.end_array();
        }
        json.end_object();
    }
    json.end_array();
    // Taken as given and not worked out from the reports, so the caller has to pass the status
    // that belongs to them.
    json.key("status");
    json.value(status);
    json.end_object();
    return json.text() + "\n";
}

}  // namespace rurtool
