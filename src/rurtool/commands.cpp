/*
 * Runs the subcommands of the command line tool and turns each outcome into an exit status. run
 * picks the command from the first argument and passes the rest to its function, which parses
 * options, does the work and returns a status. Bad input travels up as ToolError and a request for
 * help as HelpAsked, both caught in run. The shared flag interrupted is cleared at the start of
 * run, handed to the solver and generator, and tested after long steps. make and import both end
 * in write_and_verify; generate writes batches and reads its puzzle files back afterwards.
 */
#include "rurtool/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>

#include "rurtool/file_batch.h"
#include "rurtool/foreign_formats.h"
#include "rurtool/generate.h"
#include "rurtool/non_writer.h"
#include "rurtool/picture_import.h"
#include "rurtool/picture_scale.h"
#include "rurtool/puzzle_check.h"
#include "rurtool/puzzle_load.h"
#include "rurtool/rur_writer.h"
#include "rurtool/solver_names.h"
#include "rurtool/stop_signal.h"
#include "rurtool/text_encoding.h"
#include "rurtool/tool_error.h"
#include "rurtool/unique_picture.h"
#include "text/sjis_literal.h"

namespace rurtool {

namespace {

struct CommandUsage {
    const char* name;
    const char* text;
};

// The order here is the order of the full usage text. Limits and defaults are typed out as words,
// so a change to default_limit_ms, for example, has to be repeated here by hand.
constexpr CommandUsage command_usages[] = {
    {"check",
     "  rurtool check [--json] [--limit SECONDS] FILE...\n"
     "      what the player reads from each puzzle file, warnings for what is probably a\n"
     "      mistake, whether the clues have no solution, one or several, and the grade of\n"
     "      one: easy (line solving alone), medium (needs probing, no search) or hard\n"
     "      (needs search). A .non or webpbn XML puzzle (to 99 x 99) is checked as what it\n"
     "      is, with a note that the player does not read it (rurtool import makes a puzzle\n"
     "      file of one up to 27 x 30).\n"
     "      Exit status 0: every file has one solution and no warning; 1: otherwise;\n"
     "      2: a file cannot be read; 3: undecided, the solver took longer than the limit\n"
     "      (10 seconds unless given) on a file.\n"},
    {"solve",
     "  rurtool solve [--save [--force]] [--limit SECONDS] FILE\n"
     "      the solution as a grid of ■ (filled) and □ (empty); --save writes it as\n"
     "      the saved game the player loads (NAME.RSR beside the file), --force replaces\n"
     "      one. A .non or webpbn XML puzzle (to 99 x 99) is solved as what it is (not\n"
     "      saved).\n"
     "      Exit status 3, nothing written: undecided within the limit (10 s by default).\n"},
    {"make",
     "  rurtool make PICTURE [--size WxH] [--unique] [--title TEXT] [-o OUT.RUR]\n"
     "               [--force] [--limit SECONDS]\n"
     "      a puzzle file from a picture: rows of '#' and '.', a PBM image (P1, P4) or a\n"
     "      PNG image (dark pixels filled), at most 4,096 pixels (or rows and columns) a\n"
     "      side. --size scales any picture to W x H cells (at most 27 x 30): each cell\n"
     "      the average of the pixels it covers, filled when darker than a threshold\n"
     "      found from the picture's own greys (Otsu's method). --unique then changes\n"
     "      cells, few and one at a time (a greedy search), until the clues have one\n"
     "      solution, and says how many it changed; clues a puzzle file cannot hold are\n"
     "      refused before that search.\n"
     "      Exit status 0: written, one solution; 1: written, needs a look; 3: written,\n"
     "      undecided within the limit (with --unique, nothing written); 2: nothing\n"
     "      written.\n"},
    {"import",
     "  rurtool import FILE [--title TEXT] [-o OUT.RUR] [--force] [--limit SECONDS]\n"
     "      a puzzle file from a .non puzzle or a webpbn XML puzzle (black and white; XML\n"
     "      in UTF-8, UTF-16 or Shift_JIS).\n"
     "      Exit status 0: written, one solution; 1: written, needs a look; 3: written,\n"
     "      undecided within the limit; 2: nothing written.\n"},
    {"generate",
     "  rurtool generate [--size WxH] [--grade easy|medium|hard] [--density D]\n"
     "                   [--seed N] [--count K] [--out DIR] [--title TEXT]\n"
     "                   [--format rur|non]\n"
     "      K new puzzles (1 by default) of W x H (20x20; 1x1 to 27x30) with one solution\n"
     "      of the grade (medium), from random pictures with about D of the cells filled\n"
     "      (0.6 easy, 0.5 medium, 0.48 hard), written into DIR (.) as E0001.RUR,\n"
     "      M0001.RUR, H0001.RUR and on, after the numbers already there, with the titles\n"
     "      \"TEXT 1\" and on (TEXT: the grade). The same seed gives the same files; the\n"
     "      seed is printed first (0 to 18446744073709551615). --format non writes .non\n"
     "      puzzles (E0001.non and on), which the player does not read, of 1x1 to 99x99.\n"
     "      Exit status 0: every puzzle written; 2: otherwise.\n"},
};

constexpr const char* usage_end =
    "make and import check the clues first, within the limit (10 s unless given), then\n"
    "write. Ctrl+C stops every command at once with status 130, leaving nothing half\n"
    "written. Every command takes -h and --help.\n";

std::string usage_text() {
    std::string text = "usage:\n";
    for (const CommandUsage& usage : command_usages) text += usage.text;
    return text + usage_end;
}

// A name that is not in the table gets the full usage, so help followed by an unknown word still
// prints something useful and ends with status_done.
std::string command_usage(const std::string& command) {
    for (const CommandUsage& usage : command_usages)
        if (command == usage.name)
            return std::string("usage:\n") + usage.text +
                   "Ctrl+C stops it at once with status 130, leaving nothing half written.\n";
    return usage_text();
}

// -h or --help among a command's options: its usage is printed and nothing else is done.
struct HelpAsked {};

bool asks_help(const std::string& argument) {
    return argument == "-h" || argument == "--help";
}

// Returns the error instead of throwing it; both option parsers throw the result themselves.
ToolError unknown_option(const std::string& command, const std::string& option) {
    return ToolError(command + ": unknown option " + option + " (rurtool " + command +
                     " --help lists the options)");
}

// The time check and solve give the solver unless told otherwise.
constexpr long default_limit_ms = 10000;
// A check that runs this long shows its progress on a terminal.
constexpr long progress_after_ms = 1000;
// The least time between two redraws, so the line changes at most five times a second.
constexpr long progress_every_ms = 200;
// 86,400,000 ms, which fits even a 32-bit long together with the one added in limit_of to mark a
// value as too large.
constexpr long longest_limit_ms = 24L * 60 * 60 * 1000;
// Four digits are all a generated file name has room for. run_generate also pads numbers with this
// value, so it has to stay a row of nines as long as last_number expects.
constexpr int most_generated = 9999;
// Generated files made durable together, at most this many at a time (each holds a file
// descriptor open until then).
constexpr std::size_t files_a_batch = 256;
// Added to a density before it is printed, so that leading zeros survive; see density_text.
constexpr int permille = 1000;

// A comment line and its line feed within the line the reader reads at once.
constexpr std::size_t longest_comment = longest_line - 1;
constexpr auto empty_square = sjis(u8"□");

// Filled by parse_options for check, solve, make and import. An option that the command does not
// take is refused, so its field keeps the default given here.
struct Options {
    std::vector<std::string> files;
    bool json = false;
    bool save = false;
    bool force = false;
    std::optional<std::string> title;
    std::optional<std::string> output;
    long limit_ms = default_limit_ms;
    std::optional<std::pair<int, int>> size;  // make: cells across and down
    bool unique = false;
};

// The value of a text of decimal digits alone; nothing for anything else. too_large tells
// a text of digits whose value is past the largest uint64_t.
std::optional<uint64_t> decimal(std::string_view text, bool& too_large) {
    // Cleared first, so a caller can use one flag for several calls, as size_of does.
    too_large = false;
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying whether value * 10 + digit still fits. With value
        // 1844674407370955161 a digit 5 gives exactly UINT64_MAX and passes, while a digit 6
        // lowers the quotient to 1844674407370955160 and is too large. The value then wraps, which
        // unsigned arithmetic allows, and is dropped after the loop.
        if (value > (UINT64_MAX - digit) / 10) too_large = true;
        value = value * 10 + digit;
    }
    if (too_large) return std::nullopt;
    return value;
}

bool all_digits(std::string_view text) {
    // An empty text counts as no number; size_of relies on this to refuse "20x" and "x15".
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Seconds with up to three decimals, above 0 and at most a day, as milliseconds.
long limit_of(const std::string& text) {
    // Without a point, find gives npos, and substr(0, npos) is the whole text. Both views point
    // into text, which outlives them.
    const std::size_t point = text.find('.');
    const std::string_view whole = std::string_view(text).substr(0, point);
    const std::string_view fraction =
        point == std::string::npos ? std::string_view() : std::string_view(text).substr(point + 1);
    // Either side of the point may carry the number, but a point needs digits after it: "10",
    // "0.5" and ".5" pass, "5." and "." are refused.
    if (!(all_digits(whole) || (whole.empty() && !fraction.empty())) ||
        (point != std::string::npos && !all_digits(fraction)))
        throw ToolError("--limit takes seconds, such as 10 or 0.5, not \"" + text + "\"");
    // Milliseconds are what the solver counts; digits past them must be zeros.
    if (fraction.size() > 3 &&
        !std::all_of(fraction.begin() + 3, fraction.end(), [](char c) { return c == '0'; }))
        throw ToolError(
            "--limit counts to the millisecond (at most three decimals, 0.001 the "
            "least), not \"" +
            text + "\"");
    bool too_large = false;
    // ".5" has no whole part and counts as 0 seconds, because decimal would give nothing for an
    // empty text.
    const std::optional<uint64_t> seconds = whole.empty() ? 0 : decimal(whole, too_large);
    // Padding on the right turns the decimals into milliseconds: "5" becomes "500", "05" becomes
    // "050" and so 50, and no decimals become "000".
    std::string thousandths(fraction.substr(0, 3));
    thousandths.resize(3, '0');
    // Seconds past a day, or past uint64_t, become one more than the longest limit without being
    // multiplied, so the product cannot overflow and the test below reports them. 86400.5 passes
    // this comparison, but comes to 86400500 ms and is refused there too.
    const long ms = !seconds || *seconds > static_cast<uint64_t>(longest_limit_ms / 1000)
                        ? longest_limit_ms + 1
                        : static_cast<long>(*seconds) * 1000 + std::stol(thousandths);
    // "0" and "0.000" are well formed and get as far as this test.
    if (ms <= 0)
        throw ToolError("--limit takes seconds above 0, such as 10 or 0.5, not \"" + text + "\"");
    if (ms > longest_limit_ms)
        throw ToolError("--limit takes at most a day (86400 seconds), not \"" + text + "\"");
    return ms;
}

// WIDTHxHEIGHT within 1 x 1 and the largest board given (the puzzle file's by default).
std::pair<int, int> size_of(const std::string& value, int widest = largest_width,
                            int tallest = largest_height) {
    // Splits at the first x of either case. A second one stays in the height, so "20x15x2" fails
    // the digit test below.
    const std::size_t cross = value.find_first_of("xX");
    const std::string width_text = value.substr(0, cross);
    const std::string height_text =
        cross == std::string::npos ? std::string() : value.substr(cross + 1);
    if (!all_digits(width_text) || !all_digits(height_text))
        throw ToolError("--size takes WIDTHxHEIGHT, such as 20x15, not \"" + value + "\"");
    bool too_large = false;
    const std::optional<uint64_t> wide = decimal(width_text, too_large);
    const std::optional<uint64_t> tall = decimal(height_text, too_large);
    // Narrows to int only after the comparison, so a huge number cannot wrap into a valid size.
    // Whatever is too large, even for uint64_t, becomes -1 and fails the range test. This also
    // caps widest and tallest: a caller that passes more than longest_solved_line gains nothing.
    const auto side = [](const std::optional<uint64_t>& given) {
        return given && *given <= static_cast<uint64_t>(longest_solved_line)
                   ? static_cast<int>(*given)
                   : -1;
    };
    const int width = side(wide);
    const int height = side(tall);
    // The message repeats the digits as typed, since width and height may hold -1 by now.
    if (width < 1 || width > widest || height < 1 || height > tallest)
        throw ToolError("the size " + width_text + " x " + height_text + " is outside 1 x 1 to " +
                        std::to_string(widest) + " x " + std::to_string(tallest));
    return {width, height};
}

// The options a command takes; anything else beginning with '-' is refused.
Options parse_options(const std::string& command, const std::vector<std::string>& arguments,
                      bool takes_json, bool takes_save, bool takes_output, bool takes_limit,
                      bool takes_picture = false) {
    Options options;
    bool only_files = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Takes the next argument whatever it looks like and moves the loop past it, so "--title
        // -x" gives the title "-x". The reference argument still names the option, which the error
        // message needs.
        const auto value = [&]() -> std::string {
            if (i + 1 >= arguments.size()) throw ToolError(argument + " needs a value");
            return arguments[++i];
        };
        // An empty argument and a lone "-" count as files, as does everything after "--". This
        // test comes first, so "-h" after "--" is a file name too.
        if (only_files || argument.empty() || argument[0] != '-' || argument == "-") {
            options.files.push_back(argument);
        } else if (asks_help(argument)) {
            // Leaves at once, but options further left have already been read: a bad --limit
            // before --help is reported as an error instead.
            throw HelpAsked{};
        } else if (argument == "--") {
            only_files = true;
        } else if (takes_json && argument == "--json") {
            options.json = true;
        } else if (takes_save && argument == "--save") {
            // solve takes --force through takes_save alone, so run_solve has to check for itself
            // that --save came with it.
            options.save = true;
        } else if ((takes_save || takes_output) && argument == "--force") {
            options.force = true;
        } else if (takes_output && argument == "--title") {
            // An option given twice keeps the later value.
            options.title = value();
        } else if (takes_output && (argument == "-o" || argument == "--output")) {
            options.output = value();
        } else if (takes_limit && argument == "--limit") {
            options.limit_ms = limit_of(value());
        } else if (takes_picture && argument == "--size") {
            options.size = size_of(value());
        } else if (takes_picture && argument == "--unique") {
            options.unique = true;
        } else {
            throw unknown_option(command, argument);
        }
    }
    return options;
}

void show_pictures(TextOutput& out, const std::vector<Picture>& pictures) {
    for (const std::string& row : pictures_side_by_side(pictures)) out << "    " << row << "\n";
}

// A title given on the command line, which must convert and fit exactly.
std::string command_line_title(const std::string& utf8) {
    const std::optional<std::string> sjis = utf8_to_sjis(utf8);
    if (!sjis)
        throw ToolError("the title \"" + utf8 + "\" has characters without a Shift-JIS form");
    return *sjis;
}

// The limit as people write it: 10, 0.5.
std::string seconds_text(long ms) {
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 and dropping the first digit keeps leading zeros: 10050 ms leaves 50, then
        // "1050", "050" and finally "05", for "10.05". The loop below stops because the remainder
        // is not 0, so some digit is not a zero.
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return text;
}

// On a terminal, what a long solve is at: one line on standard error, rewritten in place
// and cleared at the end. Nothing when standard error is no terminal.
class ProgressLine {
  public:
    ProgressLine(TextOutput& err, std::string what)
        : err_(err), what_(std::move(what)), shown_(isatty(STDERR_FILENO) == 1) {}
    // Also clears the line when an exception leaves the solver, so the error message starts on an
    // empty line.
    ~ProgressLine() { clear(); }
    // The callback made in limited refers to one particular object, and a copy would clear the
    // same terminal line a second time.
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool wanted() const { return shown_; }

    void show(long elapsed_ms) {
        // Quiet for the first second, then at least 200 ms between redraws. Calls at 950, 1040,
        // 1200 and 1250 ms draw at 1040 and 1250.
        if (elapsed_ms < progress_after_ms || elapsed_ms < last_ms_ + progress_every_ms) return;
        last_ms_ = elapsed_ms;
        // 12345 ms is shown as "12.3 s", cut and not rounded. The carriage return goes back over
        // the previous text, and the escape sequence erases what a longer one left behind. There
        // is no line feed, so the output is flushed explicitly.
        err_ << "\r" << what_ << ": " << elapsed_ms / 1000 << "." << elapsed_ms % 1000 / 100
             << " s\x1b[K";
        err_.flush();
        written_ = true;
    }

    // Has to come before other messages, which would otherwise continue on the progress line. A
    // second call does nothing, so the destructor may follow an explicit clear.
    void clear() {
        if (!written_) return;
        err_ << "\r\x1b[K";
        err_.flush();
        written_ = false;
    }

  private:
    TextOutput& err_;
    std::string what_;
    bool shown_;
    bool written_ = false;
    long last_ms_ = 0;
};

// Builds the solver options shared by check, solve and write_and_verify: the time limit, the stop
// flag and, on a terminal, the progress callback.
SolveOptions limited(const Options& options, ProgressLine& progress) {
    SolveOptions solve_options;
    solve_options.time_limit_ms = options.limit_ms;
    solve_options.stop = &interrupted;
    // The callback holds a reference, so the ProgressLine has to live as long as the returned
    // options are in use; callers declare it first in the same scope.
    if (progress.wanted()) solve_options.progress = [&progress](long ms) { progress.show(ms); };
    return solve_options;
}

// Writes the file and reads it back with the player's reader.
void write_checked(const RurContent& content, const std::string& path, bool force) {
    // write_file returns the path that is removed below if reading back fails.
    const std::string written = write_file(path, rur_bytes(content), force);
    try {
        verify_rur(path, content);
    } catch (const ToolError&) {
        // A file that the player reads otherwise than meant is of no use to anyone.
        std::error_code ignored;
        // A failed removal is ignored so that the error from verify_rur is the one reported.
        std::filesystem::remove(written, ignored);
        throw;
    }
}

// Solves within the limit, then writes and reads back: the status make and import end with.
// Nothing is written when Ctrl+C stops the solver.
int write_and_verify(const RurContent& content, const std::string& path, const Options& options,
                     TextOutput& out, TextOutput& err) {
    // Comes before the solver and before any write, so content that fails the limits costs no
    // search and leaves no file.
    check_rur_limits(content);
    // Clues that fill more cells across than down fit no picture: no search needs to say so.
    const long across = row_total(content.clues);
    const long down = column_total(content.clues);
    // A picture counts each filled cell once in its row and once in its column, so its two totals
    // are equal. Totals of 12 and 11 settle the matter without the solver; the file is still
    // written, with status_warned.
    if (across != down) {
        write_checked(content, path, options.force);
        out << "wrote " << path << ": \"" << title_utf8(content.title) << "\", "
            << content.clues.width() << " x " << content.clues.height() << "\n";
        err << "rurtool: " << path << ": warning: no picture fits these clues: the row clues fill "
            << across << " cells, the column clues " << down << "\n";
        return status_warned;
    }
    ProgressLine progress(err, "checking " + path);
    SolveOptions graded = limited(options, progress);
    // result.grade is printed for a single solution below, so the solver is asked to work it out.
    graded.grade = true;
    const SolveResult result = solve(content.clues, graded);
    progress.clear();
    // The flag is tested as well as the result, since Ctrl+C can arrive just after the solver has
    // finished. Nothing is on disk yet at this point.
    if (result.stopped || interrupted) {
        err << "rurtool: " << path << ": stopped; nothing written\n";
        return status_interrupted;
    }
    // From here on the file is written whatever the verdict; having no solution, several or no
    // verdict changes the message and the status.
    write_checked(content, path, options.force);
    out << "wrote " << path << ": \"" << title_utf8(content.title) << "\", "
        << content.clues.width() << " x " << content.clues.height() << "\n";
    switch (result.verdict) {
        case Verdict::one:
            out << "  one solution, grade " << grade_word(result.grade) << "\n";
            return status_done;
        case Verdict::none:
            err << "rurtool: " << path << ": warning: no picture fits these clues\n";
            return status_warned;
        case Verdict::several:
            err << "rurtool: " << path
                << ": warning: the clues have several solutions; two of them:\n";
            show_pictures(err, result.solutions);
            return status_warned;
        case Verdict::undecided:
            // The other verdicts return inside the switch, so what follows it is for undecided
            // alone.
            break;
    }
    err << "rurtool: " << path << ": warning: undecided: no verdict within the limit of "
        << seconds_text(options.limit_ms) << " s (--limit gives more)\n";
    return status_undecided;
}

// --- generate ---

struct GenerateOptions {
    GenerateRequest request;
    bool non = false;  // .non files, which take boards to 99 x 99
    // The default density depends on the grade, which may come later on the command line, so it is
    // filled in after the loop unless this is set.
    bool density_given = false;
    // Every uint64_t is a valid seed, 0 included, so no value could stand for "not given".
    bool seed_given = false;
    int count = 1;
    std::string directory = ".";
    std::optional<std::string> title;
};

// least must not be negative and most must fit an int, because both are converted here. Signs are
// refused by decimal, so "-1" and "+1" give the error as well.
int whole_number(const std::string& text, const std::string& option, long least, long most) {
    bool too_large = false;
    const std::optional<uint64_t> value = decimal(text, too_large);
    if (!value || *value < static_cast<uint64_t>(least) || *value > static_cast<uint64_t>(most))
        throw ToolError(option + " takes a whole number from " + std::to_string(least) + " to " +
                        std::to_string(most) + ", not \"" + text + "\"");
    return static_cast<int>(*value);
}

GenerateOptions parse_generate_options(const std::vector<std::string>& arguments) {
    GenerateOptions options;
    std::optional<std::string> size;  // read once the format is known
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Looked at only where an option name is due: "--title -h" gives the title "-h", since the
        // value is taken together with its option.
        if (asks_help(argument)) throw HelpAsked{};
        // A new option needs an entry here and a branch below; with the entry alone it would
        // swallow its value and then be reported as unknown. The lookup comes before the test for
        // a value, so an unknown last option is called unknown, not incomplete.
        static constexpr std::string_view known[] = {"--size",  "--grade", "--density", "--seed",
                                                     "--count", "--out",   "--title",   "--format"};
        if (std::find(std::begin(known), std::end(known), argument) == std::end(known)) {
            if (argument.empty() || argument[0] != '-')
                throw ToolError("generate takes no file: " + argument);
            throw unknown_option("generate", argument);
        }
        if (i + 1 >= arguments.size()) throw ToolError(argument + " needs a value");
        const std::string& value = arguments[++i];
        if (argument == "--size") {
            size = value;
        } else if (argument == "--format") {
            if (value != "rur" && value != "non")
                throw ToolError("--format takes rur or non, not \"" + value + "\"");
            options.non = value == "non";
        } else if (argument == "--grade") {
            if (value == "easy")
                options.request.grade = Grade::easy;
            else if (value == "medium")
                options.request.grade = Grade::medium;
            else if (value == "hard")
                options.request.grade = Grade::hard;
            else
                throw ToolError("--grade takes easy, medium or hard, not \"" + value + "\"");
        } else if (argument == "--density") {
            // Thousandths, read without floating point: the same on every machine.
            const std::string_view text(value);
            const std::size_t point = text.rfind('.');
            // Stays 0 unless the text has the right form, and 0 fails the range test, so a single
            // error covers both bad form and bad range.
            int thousandths = 0;
            // Takes "0" or nothing before the point and one to three digits after it. "0.05" gives
            // "050" and so 50, the least allowed; ".5" gives 500; "1", "0." and "0.5000" are
            // refused.
            if (point != std::string_view::npos && (point == 0 || text.substr(0, point) == "0") &&
                text.size() - point - 1 <= 3 && all_digits(text.substr(point + 1))) {
                std::string digits(text.substr(point + 1));
                digits.resize(3, '0');
                thousandths = std::stoi(digits);
            }
            if (thousandths < 50 || thousandths > 950)
                throw ToolError("--density takes a fraction from 0.05 to 0.95, not \"" + value +
                                "\"");
            options.request.density_permille = thousandths;
            options.density_given = true;
        } else if (argument == "--seed") {
            bool too_large = false;
            const std::optional<uint64_t> seed = decimal(value, too_large);
            if (!seed)
                throw ToolError("--seed takes a whole number from 0 to " +
                                std::to_string(UINT64_MAX) + ", not \"" + value + "\"");
            options.request.seed = *seed;
            options.seed_given = true;
        } else if (argument == "--count") {
            options.count = whole_number(value, "--count", 1, most_generated);
        } else if (argument == "--out") {
            options.directory = value;
        } else if (argument == "--title") {
            options.title = value;
        } else {
            throw unknown_option("generate", argument);
        }
    }
    // Waits for the end of the loop so that --size and --format work in either order: the format
    // decides how large the board may be. Without --size the request keeps its own width and
    // height.
    if (size) {
        const auto [width, height] =
            options.non ? size_of(*size, longest_solved_line, longest_solved_line) : size_of(*size);
        options.request.width = width;
        options.request.height = height;
    }
    if (!options.density_given)
        options.request.density_permille = default_density_permille(options.request.grade);
    return options;
}

// The highest number that the directory's puzzles of this letter and extension (upper case)
// have, 0 for none.
int last_number(const std::filesystem::path& directory, char letter, const std::string& kind) {
    int last = 0;
    std::error_code ignored;
    // A directory that cannot be opened gives an empty range with this overload, and so the result
    // 0.
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
        const std::string file = entry.path().filename().string();
        // LNNNN.RUR, in either case.
        if (file.size() != 9 || std::toupper(static_cast<unsigned char>(file[0])) != letter ||
            !all_digits(std::string_view(file).substr(1, 4)))
            continue;
        std::string extension = file.substr(5);
        for (char& c : extension)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The highest number counts and gaps are not filled: with M0001.RUR and M0007.RUR the
        // result is 7, and the next file becomes M0008.RUR. kind includes the point, as extension
        // does.
        if (extension == kind) last = std::max(last, std::stoi(file.substr(1, 4)));
    }
    return last;
}

// Expects a value from 1 to 999. 50 becomes 1050, then "050", "0.050" and finally "0.05"; without
// the added 1000 it would read as 0.5.
std::string density_text(int permille_value) {
    std::string text = "0." + std::to_string(permille + permille_value).substr(1);
    while (text.back() == '0') text.pop_back();
    return text;
}

}  // namespace

int run_check(const std::vector<std::string>& arguments, TextOutput& out, TextOutput& err) {
    const Options options = parse_options("check", arguments, true, false, false, true);
    if (options.files.empty()) throw ToolError("check needs at least one file");
    const StopOnInterrupt catcher;
    std::vector<CheckReport> reports;
    for (const std::string& file : options.files) {
        ProgressLine progress(err, "checking " + file);
        reports.push_back(check_puzzle(file, limited(options, progress)));
        progress.clear();
        // Stops the whole run, not just this file. Text reports of earlier files are already out,
        // but with --json nothing has been printed.
        if (reports.back().stopped || interrupted) return status_interrupted;
        if (!options.json) {
            // An unreadable file goes to standard error and the loop carries on with the next one;
            // check_status takes it into account at the end.
            if (reports.back().readable)
                out << report_text(reports.back());
            else
                err << report_text(reports.back());
        }
    }
    const int status = check_status(reports);
    // Printed once after the loop, because the JSON covers all reports and the final status
    // together.
    if (options.json) out << reports_json(reports, status);
    return status;
}

int run_solve(const std::vector<std::string>& arguments, TextOutput& out, TextOutput& err) {
    const Options options = parse_options("solve", arguments, false, true, false, true);
    if (options.files.size() != 1) throw ToolError("solve takes one file");
    const StopOnInterrupt catcher;
    if (options.force && !options.save) throw ToolError("--force goes with --save");
    const std::string& path = options.files.front();
    LoadedPuzzle puzzle;
    try {
        puzzle = load_puzzle(path);
    } catch (const ToolError& error) {
        err << "rurtool: " << error.what() << "\n";
        return status_failed;
    }
    // A .non or webpbn XML puzzle, in which the player finds no board, is solved as what it is.
    const ForeignKind kind =
        puzzle.width == 0 && puzzle.height == 0 ? foreign_kind(puzzle.bytes) : ForeignKind::none;
    std::vector<Warning> warnings;
    Clues clues;
    // Both branches fill clues, print a heading and turn away boards the solver does not take.
    // Only the puzzle file branch fills warnings.
    if (kind != ForeignKind::none) {
        const std::string format = foreign_kind_name(kind);
        ForeignPuzzle foreign;
        try {
            foreign = parse_foreign(puzzle.bytes);
        } catch (const ToolError& error) {
            err << "rurtool: " << path << ": a " << format
                << " that cannot be read: " << error.what() << "\n";
            return status_failed;
        }
        // Refused before solving, so no solution is printed for a request that cannot be carried
        // out in full.
        if (options.save)
            throw ToolError(path + ": a " + format + ": --save needs a puzzle file (rurtool " +
                            "import makes one)");
        clues = foreign.clues;
        // Required by the conversion but not looked at: the heading shows the title as it comes
        // back from Shift-JIS, changed or not.
        bool lossy = false;
        out << path << ": a " << format << ", \""
            << sjis_to_utf8(utf8_to_sjis_lossy(foreign.title, lossy)) << "\", " << clues.width()
            << " x " << clues.height() << "\n";
        if (!foreign_board_solved(clues.width(), clues.height())) {
            err << "rurtool: " << path << ": not solved: the board is " << clues.width() << " x "
                << clues.height() << "; the solver takes 1 x 1 to " << longest_solved_line << " x "
                << longest_solved_line << "\n";
            // The file was read, so this counts as a warning and not as status_failed.
            return status_warned;
        }
    } else {
        out << path << ": \"" << title_utf8(puzzle.title) << "\", " << puzzle.width << " x "
            << puzzle.height << "\n";
        // Held back for now: they are printed when the board is refused or no picture fits, and
        // left out for the other verdicts.
        warnings = clue_warnings(puzzle);
        if (!solvable_board(puzzle)) {
            for (const Warning& warning : warnings) err << "  " << warning.message << "\n";
            err << "rurtool: " << path << ": not solved: the board is not one the player plays\n";
            return status_warned;
        }
        clues = puzzle.shown_clues();
    }
    ProgressLine progress(err, "solving " + path);
    // Totals that differ need no search to fit no picture.
    const SolveResult result = row_total(clues) != column_total(clues)
                                   ? SolveResult{}
                                   : solve(clues, limited(options, progress));
    progress.clear();
    if (result.stopped || interrupted) return status_interrupted;
    if (result.verdict == Verdict::undecided) {
        err << "rurtool: " << path << ": undecided: no verdict within the limit of "
            << seconds_text(options.limit_ms) << " s\n";
        return status_undecided;
    }
    if (result.verdict == Verdict::none) {
        err << "rurtool: " << path << ": no solution: no picture fits the clues\n";
        for (const Warning& warning : warnings) err << "  " << warning.message << "\n";
        return status_warned;
    }
    if (result.verdict == Verdict::several) {
        err << "rurtool: " << path << ": several solutions; two of them:\n";
        show_pictures(err, result.solutions);
        return status_warned;
    }
    // Every verdict but one has returned by now, so front is the single solution.
    for (const std::string& row : picture_rows(result.solutions.front())) out << row << "\n";
    if (!options.save) return status_done;
    try {
        const SavedSolution saved = save_solution(path, result.solutions.front(), options.force);
        out << (saved.replaced ? "replaced " : "wrote ") << saved.path << "\n";
    } catch (const ToolError& error) {
        err << "rurtool: " << error.what() << "\n";
        // The solution has already been printed, so a failed save ends in status_warned instead of
        // status_failed.
        return status_warned;
    }
    return status_done;
}

int run_make(const std::vector<std::string>& arguments, TextOutput& out, TextOutput& err) {
    const Options options = parse_options("make", arguments, false, false, true, true, true);
    if (options.files.size() != 1) throw ToolError("make takes one picture");
    const StopOnInterrupt catcher;
    const std::string& path = options.files.front();
    const PictureFile picture = read_picture_file(path);
    RurContent content;
    // A title from the command line or from the picture must convert exactly or the command fails.
    // A title taken from the file name, such as "cat" from cat.png, is converted with losses and
    // shortened instead.
    if (options.title) {
        content.title = command_line_title(*options.title);
    } else if (picture.has_title) {
        content.title = command_line_title(picture.title);
    } else {
        bool lossy = false;
        content.title = fitted_title(
            utf8_to_sjis_lossy(std::filesystem::path(path).stem().string(), lossy, title_bytes));
    }
    Picture cells = picture.picture;
    if (options.size) {
        const auto [width, height] = *options.size;
        // Scales the greys and not the black and white picture, so the threshold is chosen after
        // averaging, from the full range of shades.
        const ScaledPicture scaled = scale_picture(picture.greys, width, height);
        cells = scaled.picture;
        // Greys are whole numbers, so darker than threshold + 1 means up to and including the
        // threshold: 127 is reported as 128.
        out << "scaled " << picture.greys.width << " x " << picture.greys.height << " to " << width
            << " x " << height << ", cells darker than grey " << scaled.threshold + 1
            << " of 255 filled\n";
    } else if (cells.width() > largest_width || cells.height() > largest_height) {
        throw ToolError(path + ": the picture is " + std::to_string(cells.width()) + " x " +
                        std::to_string(cells.height()) + "; a puzzle file holds at most " +
                        std::to_string(largest_width) + " x " + std::to_string(largest_height) +
                        " (--size WxH scales it down)");
    }
    if (options.unique) {
        // Clues a puzzle file cannot hold are refused before the search, not after it.
        check_clue_limits(clues_of(cells), path);
        // The limit is passed on in full here and again to the solver in write_and_verify; the
        // second step does not get what the first one left over.
        const UniquePicture unique = make_unique(cells, options.limit_ms, &interrupted);
        if (unique.stopped || interrupted) {
            err << "rurtool: " << path << ": stopped; nothing written\n";
            return status_interrupted;
        }
        // Unlike a plain make, which writes an undecided puzzle with a warning, --unique writes
        // nothing unless one solution is established.
        if (unique.verdict != Verdict::one) {
            err << "rurtool: " << path << ": --unique: undecided within the limit of "
                << seconds_text(options.limit_ms) << " s after changing " << unique.changed
                << " cells; nothing written (--limit gives more)\n";
            return status_undecided;
        }
        cells = unique.picture;
        out << "changed " << unique.changed << (unique.changed == 1 ? " cell" : " cells")
            << " for one solution\n";
    }
    // Taken from the final cells, after scaling and --unique have replaced them.
    content.clues = clues_of(cells);
    // Needed even after the earlier check, since --unique may have changed cells, and without
    // --unique this is the first check.
    check_clue_limits(content.clues, path);
    const std::string output = options.output ? *options.output : default_rur_path(path);
    return write_and_verify(content, output, options, out, err);
}

int run_import(const std::vector<std::string>& arguments, TextOutput& out, TextOutput& err) {
    const Options options = parse_options("import", arguments, false, false, true, true);
    if (options.files.size() != 1) throw ToolError("import takes one file");
    const StopOnInterrupt catcher;
    const std::string& path = options.files.front();
    const ForeignPuzzle puzzle = read_foreign_file(path);
    // Printed before the clue limits are tested, so the notes appear even when the import is then
    // refused.
    for (const std::string& note : puzzle.notes)
        err << "rurtool: " << path << ": note: " << note << "\n";
    RurContent content;
    content.clues = puzzle.clues;
    check_clue_limits(content.clues, path);
    if (options.title) {
        content.title = command_line_title(*options.title);
    } else {
        const std::string given =
            puzzle.title.empty() ? std::filesystem::path(path).stem().string() : puzzle.title;
        bool lossy = false;
        const std::string sjis = utf8_to_sjis_lossy(given, lossy, title_bytes);
        content.title = fitted_title(sjis);
        // Tells the user when the title was altered, either by characters that did not convert or
        // by fitted_title making it shorter.
        if (lossy || content.title.size() < sjis.size())
            err << "rurtool: " << path << ": note: the title becomes \""
                << title_utf8(content.title) << "\" (--title gives another)\n";
    }
    const auto comment = [&](const std::string& prefix, const std::string& text) {
        if (text.empty()) return;
        bool lossy = false;
        std::string line = utf8_to_sjis_lossy(prefix + text, lossy, longest_comment);
        // The reader takes a line starting with the empty square for a row.
        if (line.rfind(empty_square.c_str(), 0) == 0) line = " " + line;
        // Cut a second time because the added space can take a line of full length one byte past
        // longest_comment.
        content.comments.push_back(cut_sjis(line, longest_comment));
    };
    comment("by ", puzzle.author);
    comment("", puzzle.copyright);
    const std::string output = options.output ? *options.output : default_rur_path(path);
    return write_and_verify(content, output, options, out, err);
}

int run_generate(const std::vector<std::string>& arguments, TextOutput& out, TextOutput& err) {
    GenerateOptions options = parse_generate_options(arguments);
    if (!options.seed_given) {
        std::random_device device;
        // The shift binds tighter than ^, so one device value fills the upper 32 bits and the
        // other the lower. The clock is mixed in as well, because the standard lets random_device
        // be deterministic.
        options.request.seed =
            (static_cast<uint64_t>(device()) << 32 ^ device()) ^
            static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    }
    const std::string word = grade_word(options.request.grade);
    // Relies on grade_word giving lower-case ASCII: "medium" gives M, which starts both the file
    // names and the default title "Medium".
    const char letter = static_cast<char>(word[0] - 'a' + 'A');
    std::string base = options.title ? command_line_title(*options.title)
                                     : std::string(1, letter) + word.substr(1);
    // The numbers go up to four digits after a space; the title must come back whole.
    if (fitted_title(base + " 9999") != base + " 9999")
        throw ToolError("the title \"" + title_utf8(base) + "\" is too long: at most " +
                        std::to_string(title_bytes - 1 - 5) + " bytes leave room for the number");
    const std::filesystem::path directory(options.directory);
    std::error_code error;
    // The error code is not looked at, because the is_directory test below decides: a directory
    // that already exists is as good as a new one.
    std::filesystem::create_directories(directory, error);
    if (!std::filesystem::is_directory(directory))
        throw ToolError(options.directory + ": no directory, and none can be made");
    const int first = last_number(directory, letter, options.non ? ".NON" : ".RUR") + 1;
    // With first at 9990, a count of 10 ends at 9999 and passes, while 11 is refused before any
    // puzzle is made.
    if (first + options.count - 1 > most_generated)
        throw ToolError(options.directory + ": the numbers would pass " +
                        std::to_string(most_generated));
    // Printed before the search starts, so even a run that is stopped can be repeated with --seed.
    out << "seed " << options.request.seed << "\n";
    const StopOnInterrupt catcher;
    // Written as batches made durable together: one sync of the disk for many files.
    FileBatch batch;
    struct Written {
        std::string path;
        std::string title;   // UTF-8
        RurContent content;  // of a puzzle file, read back once it is written
    };
    // One entry for each file added to batch since the last commit; the two have to be filled and
    // emptied together.
    std::vector<Written> pending;
    int written = 0;
    const auto commit = [&] {
        // The batch goes first: verify_rur opens the files by path, and "wrote" is printed for
        // files that have been committed.
        batch.commit();
        for (Written& file : pending) {
            // A .non text was verified before it joined the batch, so only puzzle files are read
            // back here.
            if (!options.non) {
                try {
                    verify_rur(file.path, file.content);
                } catch (const ToolError&) {
                    std::error_code ignored;
                    std::filesystem::remove(file.path, ignored);
                    throw;
                }
            }
            ++written;
            out << "wrote " << file.path << ": \"" << file.title << "\", " << options.request.width
                << " x " << options.request.height << ", " << word << "\n";
        }
        pending.clear();
    };
    for (int number = first; number < first + options.count; ++number) {
        GenerateRequest request = options.request;
        // Derived from the run's seed and the puzzle's own number, not from how many came before
        // it in this run. Puzzle 12 therefore gets the same seed whether the run begins at 1 or at
        // 12.
        request.seed = puzzle_seed(options.request.seed, number);
        Generated generated;
        try {
            generated = generate_puzzle(request, &interrupted);
        } catch (const ToolError&) {
            // While interrupted is set, an error from the generator is taken as the stop itself,
            // and puzzles already finished are committed before leaving. Otherwise it is a real
            // error and goes on to run.
            if (!interrupted) throw;
            commit();
            err << "rurtool: stopped; " << written << " puzzles written\n";
            return status_interrupted;
        }
        // Number 12 becomes 10012, and dropping the first digit leaves "0012", for M0012.RUR.
        const std::string name = letter + std::to_string(most_generated + 1 + number).substr(1) +
                                 (options.non ? ".non" : ".RUR");
        Written file;
        file.path = (directory / name).string();
        if (options.non) {
            file.title = title_utf8(base + " " + std::to_string(number));
            const std::string text = non_text(file.title, generated.clues);
            verify_non(file.path, text, file.title, generated.clues);
            batch.add(file.path, text);
        } else {
            RurContent& content = file.content;
            content.title = base + " " + std::to_string(number);
            // Records the run's seed and not request.seed, as that is the value --seed takes to
            // get this puzzle again.
            content.comments.push_back("generated: " + word + ", density " +
                                       density_text(options.request.density_permille) + ", seed " +
                                       std::to_string(options.request.seed) + ", number " +
                                       std::to_string(number));
            content.clues = generated.clues;
            check_rur_limits(content);
            file.title = title_utf8(content.title);
            batch.add(file.path, rur_bytes(content));
        }
        pending.push_back(std::move(file));
        // Keeps the number of files held open bounded, however large --count is.
        if (batch.size() >= files_a_batch) commit();
    }
    // Commits the remainder: with --count 300, the loop commits 256 files and this call the last
    // 44.
    commit();
    return status_done;
}

int run(const std::vector<std::string>& arguments, TextOutput& out, TextOutput& err) {
    if (arguments.empty()) {
        err << usage_text();
        return status_failed;
    }
    // Cleared before any command starts, so a stop left over from an earlier call in the same
    // process does not end this one.
    interrupted = 0;
    const std::string& command = arguments.front();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    try {
        if (command == "check") return run_check(rest, out, err);
        if (command == "solve") return run_solve(rest, out, err);
        if (command == "make") return run_make(rest, out, err);
        if (command == "import") return run_import(rest, out, err);
        if (command == "generate") return run_generate(rest, out, err);
        if (command == "help" || asks_help(command)) {
            // A command named after help gets its own usage, so "help make" prints the same as
            // "make --help".
            out << (rest.empty() ? usage_text() : command_usage(rest.front()));
            return status_done;
        }
        err << "rurtool: unknown command " << command << " (rurtool --help lists them)\n";
    } catch (const HelpAsked&) {
        // Thrown while a command parses its options, before it has read or written any file, so
        // the usage is the only output.
        out << command_usage(command);
        return status_done;
    } catch (const ToolError& error) {
        // A read that Ctrl+C broke off ends as every stopped command does.
        if (interrupted) return status_interrupted;
        err << "rurtool: " << error.what() << "\n";
    }
    // Reached after an unknown command and after a reported ToolError; the other paths have
    // returned.
    return status_failed;
}

}  // namespace rurtool
