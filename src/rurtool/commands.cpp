#include "rurtool/commands.h"

#include <filesystem>
#include <optional>

#include "pc98/sjis_literal.h"
#include "rurtool/foreign_formats.h"
#include "rurtool/picture_import.h"
#include "rurtool/puzzle_check.h"
#include "rurtool/puzzle_load.h"
#include "rurtool/rur_writer.h"
#include "rurtool/solver.h"
#include "rurtool/text_encoding.h"
#include "rurtool/tool_error.h"

namespace rurtool {

namespace {

constexpr const char* usage_text =
    "usage:\n"
    "  rurtool check [--json] FILE...\n"
    "      what the player reads from each puzzle file, warnings for what is probably a\n"
    "      mistake, and whether the clues have no solution, one or several.\n"
    "      Exit status 0: every file has one solution and no warning; 1: otherwise;\n"
    "      2: a file cannot be read.\n"
    "  rurtool solve [--save [--force]] FILE\n"
    "      the solution as a grid of ■ (filled) and □ (empty); --save writes it as the\n"
    "      saved game the player loads (NAME.RSR beside the file), --force replaces one.\n"
    "  rurtool make PICTURE [--title TEXT] [-o OUT.RUR] [--force]\n"
    "      a puzzle file from a picture: rows of '#' and '.', a PBM image (P1, P4) or a\n"
    "      PNG image (dark pixels filled).\n"
    "  rurtool import FILE [--title TEXT] [-o OUT.RUR] [--force]\n"
    "      a puzzle file from a .non puzzle or a webpbn XML puzzle (black and white).\n"
    "make and import exit with 0 when the file is written and its clues have one solution,\n"
    "1 when it is written but needs a look, 2 when nothing is written.\n";

// A comment line and its line feed within the line the reader reads at once.
constexpr std::size_t longest_comment = longest_line - 1;
constexpr auto empty_square = sjis(u8"□");

struct Options {
    std::vector<std::string> files;
    bool json = false;
    bool save = false;
    bool force = false;
    std::optional<std::string> title;
    std::optional<std::string> output;
};

// The options a command takes; anything else beginning with '-' is refused.
Options parse_options(const std::vector<std::string>& arguments, bool takes_json, bool takes_save,
                      bool takes_output) {
    Options options;
    bool only_files = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= arguments.size()) throw ToolError(argument + " needs a value");
            return arguments[++i];
        };
        if (only_files || argument.empty() || argument[0] != '-' || argument == "-") {
            options.files.push_back(argument);
        } else if (argument == "--") {
            only_files = true;
        } else if (takes_json && argument == "--json") {
            options.json = true;
        } else if (takes_save && argument == "--save") {
            options.save = true;
        } else if ((takes_save || takes_output) && argument == "--force") {
            options.force = true;
        } else if (takes_output && argument == "--title") {
            options.title = value();
        } else if (takes_output && (argument == "-o" || argument == "--output")) {
            options.output = value();
        } else {
            throw ToolError("unknown option " + argument);
        }
    }
    return options;
}

void show_pictures(std::ostream& out, const std::vector<Picture>& pictures) {
    for (const std::string& row : pictures_side_by_side(pictures)) out << "    " << row << "\n";
}

// A title given on the command line, which must convert and fit exactly.
std::string command_line_title(const std::string& utf8) {
    const std::optional<std::string> sjis = utf8_to_sjis(utf8);
    if (!sjis)
        throw ToolError("the title \"" + utf8 + "\" has characters without a Shift-JIS form");
    return *sjis;
}

// Writes, reads back, solves; the status make and import end with.
int write_and_verify(const RurContent& content, const std::string& path, bool force,
                     std::ostream& out, std::ostream& err) {
    check_rur_limits(content);
    write_file(path, rur_bytes(content), force);
    try {
        verify_rur(path, content);
    } catch (const ToolError&) {
        // A file that the player reads otherwise than meant is of no use to anyone.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw;
    }
    const SolveResult result = solve(content.clues);
    out << "wrote " << path << ": \"" << title_utf8(content.title) << "\", "
        << content.clues.width() << " x " << content.clues.height() << "\n";
    switch (result.verdict) {
        case Verdict::one:
            out << "  one solution\n";
            return status_done;
        case Verdict::none:
            err << "warning: " << path << ": no picture fits these clues\n";
            return status_warned;
        case Verdict::several:
            err << "warning: " << path << ": the clues have several solutions; two of them:\n";
            show_pictures(err, result.solutions);
            return status_warned;
        case Verdict::undecided:
            break;
    }
    return status_warned;
}

}  // namespace

int run_check(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const Options options = parse_options(arguments, true, false, false);
    if (options.files.empty()) throw ToolError("check needs at least one file");
    std::vector<CheckReport> reports;
    for (const std::string& file : options.files) {
        reports.push_back(check_puzzle(file));
        if (!options.json) {
            if (reports.back().readable)
                out << report_text(reports.back());
            else
                err << report_text(reports.back());
        }
    }
    const int status = check_status(reports);
    if (options.json) out << reports_json(reports, status);
    return status;
}

int run_solve(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const Options options = parse_options(arguments, false, true, false);
    if (options.files.size() != 1) throw ToolError("solve takes one file");
    if (options.force && !options.save) throw ToolError("--force goes with --save");
    const std::string& path = options.files.front();
    LoadedPuzzle puzzle;
    try {
        puzzle = load_puzzle(path);
    } catch (const ToolError& error) {
        err << "rurtool: " << error.what() << "\n";
        return status_failed;
    }
    out << path << ": \"" << title_utf8(puzzle.title) << "\", " << puzzle.width << " x "
        << puzzle.height << "\n";
    if (!solvable_board(puzzle)) {
        for (const Warning& warning : clue_warnings(puzzle)) err << "  " << warning.message << "\n";
        err << path << ": not solved: the board is not one the player plays\n";
        return status_warned;
    }
    const SolveResult result = solve(puzzle.shown_clues());
    if (result.verdict == Verdict::none) {
        err << path << ": no solution: no picture fits the clues\n";
        for (const Warning& warning : clue_warnings(puzzle)) err << "  " << warning.message << "\n";
        return status_warned;
    }
    if (result.verdict == Verdict::several) {
        err << path << ": several solutions; two of them:\n";
        show_pictures(err, result.solutions);
        return status_warned;
    }
    for (const std::string& row : picture_rows(result.solutions.front())) out << row << "\n";
    if (!options.save) return status_done;
    try {
        const SavedSolution saved = save_solution(path, result.solutions.front(), options.force);
        out << (saved.replaced ? "replaced " : "wrote ") << saved.path << "\n";
    } catch (const ToolError& error) {
        err << "rurtool: " << error.what() << "\n";
        return status_warned;
    }
    return status_done;
}

int run_make(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const Options options = parse_options(arguments, false, false, true);
    if (options.files.size() != 1) throw ToolError("make takes one picture");
    const std::string& path = options.files.front();
    const PictureFile picture = read_picture_file(path);
    RurContent content;
    if (options.title) {
        content.title = command_line_title(*options.title);
    } else if (picture.has_title) {
        content.title = command_line_title(picture.title);
    } else {
        bool lossy = false;
        content.title =
            fitted_title(utf8_to_sjis_lossy(std::filesystem::path(path).stem().string(), lossy));
    }
    content.clues = clues_of(picture.picture);
    const std::string output = options.output ? *options.output : default_rur_path(path);
    const int status = write_and_verify(content, output, options.force, out, err);
    return status;
}

int run_import(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const Options options = parse_options(arguments, false, false, true);
    if (options.files.size() != 1) throw ToolError("import takes one file");
    const std::string& path = options.files.front();
    const ForeignPuzzle puzzle = read_foreign_file(path);
    for (const std::string& note : puzzle.notes) err << "note: " << path << ": " << note << "\n";
    RurContent content;
    content.clues = puzzle.clues;
    if (options.title) {
        content.title = command_line_title(*options.title);
    } else {
        const std::string given =
            puzzle.title.empty() ? std::filesystem::path(path).stem().string() : puzzle.title;
        bool lossy = false;
        const std::string sjis = utf8_to_sjis_lossy(given, lossy);
        content.title = fitted_title(sjis);
        if (lossy || content.title.size() < sjis.size())
            err << "note: " << path << ": the title becomes \"" << title_utf8(content.title)
                << "\" (--title gives another)\n";
    }
    const auto comment = [&](const std::string& prefix, const std::string& text) {
        if (text.empty()) return;
        bool lossy = false;
        std::string line = utf8_to_sjis_lossy(prefix + text, lossy);
        // The reader takes a line starting with the empty square for a row.
        if (line.rfind(empty_square.c_str(), 0) == 0) line = " " + line;
        content.comments.push_back(cut_sjis(line, longest_comment));
    };
    comment("by ", puzzle.author);
    comment("", puzzle.copyright);
    const std::string output = options.output ? *options.output : default_rur_path(path);
    return write_and_verify(content, output, options.force, out, err);
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.empty()) {
        err << usage_text;
        return status_failed;
    }
    const std::string& command = arguments.front();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    try {
        if (command == "check") return run_check(rest, out, err);
        if (command == "solve") return run_solve(rest, out, err);
        if (command == "make") return run_make(rest, out, err);
        if (command == "import") return run_import(rest, out, err);
        if (command == "help" || command == "--help" || command == "-h") {
            out << usage_text;
            return status_done;
        }
        err << "rurtool: unknown command " << command << "\n" << usage_text;
    } catch (const ToolError& error) {
        err << "rurtool: " << error.what() << "\n";
    }
    return status_failed;
}

}  // namespace rurtool
