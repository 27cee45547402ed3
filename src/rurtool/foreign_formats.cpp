#include "rurtool/foreign_formats.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "rurtool/format_limits.h"
#include "rurtool/input_file.h"
#include "rurtool/tool_error.h"
#include "rurtool/xml_reader.h"

namespace rurtool {

namespace {

// Far beyond a puzzle file's board; only keeps absurd numbers out.
constexpr long largest_number = 9999;
// The digits of largest_number. number_of tests the length before it computes, so its sum cannot
// overflow however long the input is.
constexpr std::size_t longest_number = 4;
constexpr char byte_order_mark[] = "\xEF\xBB\xBF";

// Text of nothing but white space gives an empty string, as start then reaches end. The casts
// matter: isspace is undefined for a negative char, which a byte of 0x80 or more can be.
std::string trimmed(const std::string& text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(start, end - start);
}

// Runs of white space as single spaces, none at the ends.
std::string collapsed(const std::string& text) {
    std::string out;
    bool space = false;
    // Trimming first means a pending space is always followed by a character, so none is left over
    // at the end: " a \n b " gives "a b".
    for (char c : trimmed(text)) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = true;
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Digits only, so a sign, a point or an inner space gives nullopt, as does empty text or text of
// five characters or more. Zero is a valid result; callers that cannot use it test for it
// themselves.
std::optional<long> number_of(const std::string& text) {
    if (text.empty() || text.size() > longest_number) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        // "120" goes 1, 12, 120.
        value = value * 10 + (c - '0');
    }
    if (value > largest_number) return std::nullopt;
    return value;
}

// --- .non ---

std::string unquoted(const std::string& value) {
    const std::string text = trimmed(value);
    // The size test keeps a lone quote as it is; without it, size() - 2 would wrap around. Only
    // the outer pair goes, and white space inside the quotes stays.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

std::string line_text(int line_number) {
    return "line " + std::to_string(line_number) + ": ";
}

// What is wrong with a field of a clue line that is no number of at most largest_number.
std::string field_fault(const std::string& field) {
    // Call this only for a field that number_of refused and that is not empty: field[0] is read
    // without a test, and all digits is taken to mean too many digits. So "12345" is too large,
    // "3r" is a clue with a colour, "-2" is negative and "3.5" is no clue.
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    const std::size_t digits = static_cast<std::size_t>(
        std::find_if_not(field.begin(), field.end(), digit) - field.begin());
    if (digits == field.size()) return "the clue " + field + " is far larger than any board";
    if (digits > 0 && std::isalpha(static_cast<unsigned char>(field[digits])))
        return "\"" + field +
               "\" is a clue with a colour: a puzzle file holds black and white only";
    if (field[0] == '-')
        return "\"" + field + "\" is negative: a clue is a whole number, 0 or more";
    return "\"" + field + "\" is no clue";
}

// What is wrong with the value of a width or height line that is no number of at most
// largest_number.
std::string size_fault(const std::string& keyword, const std::string& value) {
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // Has to come first: all_of is true for an empty range, so an empty value would otherwise be
    // reported as far too large.
    if (value.empty()) return keyword + " needs a number";
    if (std::all_of(value.begin(), value.end(), digit))
        return keyword + " " + value +
               " is far larger than any board (a puzzle file holds at most " +
               std::to_string(largest_width) + " x " + std::to_string(largest_height) + ")";
    if (value[0] == '-' && value.size() > 1 && std::all_of(value.begin() + 1, value.end(), digit))
        return keyword + " " + value + " is negative: it counts cells, 1 or more";
    return keyword + " needs a number, not \"" + value + "\"";
}

// A line of a rows or columns section: numbers split by commas or white space; a line of
// zeros is an empty line.
ClueList non_clue_line(const std::string& line, int line_number) {
    // "3, 1 2" gives 3, 1, 2, while "0" and "0 0" give an empty list. A 0 beside a real clue, as
    // in "0 3", is refused at the end, once the whole line has been seen.
    ClueList clues;
    bool zero = false;
    // A comma with no number since the line's start or the last comma leaves a clue out.
    bool after_comma = true;
    std::size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (std::isspace(static_cast<unsigned char>(c))) {
            // White space leaves after_comma alone, so "3 , 1" reads like "3,1" and "3, ,1" still
            // counts as a clue left out.
            ++at;
            continue;
        }
        if (c == ',') {
            if (after_comma)
                throw ToolError(line_text(line_number) + "a clue left out between commas");
            after_comma = true;
            ++at;
            continue;
        }
        // The character here is neither a comma nor white space, so the field holds at least one
        // character, as field_fault needs.
        std::size_t end = at;
        while (end < line.size() && line[end] != ',' &&
               !std::isspace(static_cast<unsigned char>(line[end])))
            ++end;
        const std::string field = line.substr(at, end - at);
        at = end;
        after_comma = false;
        const std::optional<long> value = number_of(field);
        if (!value) throw ToolError(line_text(line_number) + field_fault(field));
        if (*value == 0)
            zero = true;
        else
            clues.push_back(static_cast<int>(*value));
    }
    if (after_comma && line.find(',') != std::string::npos)
        throw ToolError(line_text(line_number) + "a clue left out after the last comma");
    if (zero && !clues.empty()) throw ToolError(line_text(line_number) + "a 0 among other clues");
    return clues;
}

// The section being read by parse_non. lines points into the puzzle's own clues and is null
// outside a section; expected is the declared number of lines, if one is known; pending_blank
// counts blank lines whose meaning is still open.
struct NonSection {
    std::vector<ClueList>* lines = nullptr;
    std::optional<long> expected;
    int pending_blank = 0;
};

// Blank lines in a section are empty lines when more lines follow, or when the section
// still lacks lines at its end; otherwise they only separate the section from the next.
void end_section(NonSection& section) {
    if (section.lines && section.expected) {
        // With 5 rows expected, 3 read and 3 blank lines pending, two blanks become empty rows and
        // the third is dropped as a separator. With no expected count, all pending blanks are
        // dropped.
        while (section.pending_blank > 0 &&
               static_cast<long>(section.lines->size()) < *section.expected) {
            section.lines->emplace_back();
            --section.pending_blank;
        }
    }
    section = NonSection{};
}

// --- webpbn XML ---

constexpr char black[] = "black";
constexpr char white[] = "white";

// default_colour: the colour of a run whose count names none.
std::vector<ClueList> xml_clue_lines(const XmlElement& clues, const std::string& default_colour) {
    std::vector<ClueList> lines;
    for (const XmlElement* line : clues.children_named("line")) {
        // A <line> without any <count> stays an empty list, which is how an empty line is given
        // here; a count of 0 is refused below.
        ClueList list;
        for (const XmlElement* count : line->children_named("count")) {
            const std::string* named = count->attribute("color");
            const std::string colour = named ? lower(trimmed(*named)) : default_colour;
            if (colour != black)
                throw ToolError("XML line " + std::to_string(count->line) + ": a run in colour \"" +
                                colour + "\": a puzzle file holds black and white only");
            const std::optional<long> value = number_of(trimmed(count->text));
            if (!value || *value == 0)
                throw ToolError("XML line " + std::to_string(count->line) + ": \"" +
                                trimmed(count->text) + "\" is no clue");
            list.push_back(static_cast<int>(*value));
        }
        lines.push_back(list);
    }
    return lines;
}

// A missing child and an empty one both give an empty string, so callers cannot tell them apart.
std::string child_text(const XmlElement& e, const char* name) {
    const XmlElement* child = e.child(name);
    return child ? collapsed(child->text) : std::string();
}

}  // namespace

ForeignPuzzle parse_non(const std::string& text) {
    ForeignPuzzle puzzle;
    std::optional<long> width;
    std::optional<long> height;
    NonSection section;
    std::size_t at = text.compare(0, 3, byte_order_mark) == 0 ? 3 : 0;
    int line_number = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        ++line_number;
        // Trimming also takes off the CR of a CR LF ending, so a CR found after this lies inside
        // the line.
        const std::string line = trimmed(text.substr(at, end - at));
        at = end + 1;
        // A file from an old Mac is one line of CRs.
        if (line.find('\r') != std::string::npos)
            throw ToolError(line_text(line_number) +
                            "a CR inside the line: a .non puzzle's lines end in LF or CR LF, "
                            "not in CR alone");
        if (line.empty()) {
            if (section.lines) ++section.pending_blank;
            continue;
        }
        // Keywords begin with a letter; whatever else a section holds is one of its lines.
        if (section.lines && !std::isalpha(static_cast<unsigned char>(line[0]))) {
            // Another clue line follows, so the blanks before it were empty lines. This includes
            // blanks straight after the rows or columns keyword.
            for (; section.pending_blank > 0; --section.pending_blank)
                section.lines->emplace_back();
            section.lines->push_back(non_clue_line(line, line_number));
            continue;
        }
        // Any keyword closes the open section, even one that is passed over below. It must happen
        // before the keyword is handled, since end_section clears the state that a new section
        // sets.
        end_section(section);
        const std::size_t split = line.find_first_of(" \t");
        const std::string keyword = lower(line.substr(0, split));
        const std::string value = split == std::string::npos ? "" : trimmed(line.substr(split));
        if (keyword == "width" || keyword == "height") {
            const std::optional<long> size = number_of(value);
            if (!size) throw ToolError(line_text(line_number) + size_fault(keyword, value));
            (keyword == "width" ? width : height) = size;
        } else if (keyword == "rows" || keyword == "columns") {
            const bool rows = keyword == "rows";
            std::vector<ClueList>& lines = rows ? puzzle.clues.rows : puzzle.clues.columns;
            if (!lines.empty())
                throw ToolError("line " + std::to_string(line_number) + ": a second " + keyword +
                                " section");
            section.lines = &lines;
            // Copied as the section starts, so trailing blank lines can count as empty lines only
            // if the height or width came before the section.
            section.expected = rows ? height : width;
        } else if (keyword == "title") {
            puzzle.title = unquoted(value);
        } else if (keyword == "by") {
            puzzle.author = unquoted(value);
        } else if (keyword == "copyright") {
            puzzle.copyright = unquoted(value);
        } else if (keyword == "color" || keyword == "colour") {
            throw ToolError("line " + std::to_string(line_number) +
                            ": colours: a puzzle file holds black and white only");
        } else {
            puzzle.notes.push_back("line " + std::to_string(line_number) + ": \"" + keyword +
                                   "\" passed over");
        }
    }
    if (section.lines && !section.expected)
        section.expected = section.lines == &puzzle.clues.rows ? height : width;
    end_section(section);
    if (puzzle.clues.rows.empty() && puzzle.clues.columns.empty())
        throw ToolError("no rows and no columns section: not a .non puzzle");
    // A size that was not declared is not checked; the clue lines alone then give it.
    const auto check_count = [](const std::optional<long>& declared, std::size_t found,
                                const char* what, const char* lines) {
        if (declared && *declared != static_cast<long>(found))
            throw ToolError(std::string("the file gives ") + what + " " +
                            std::to_string(*declared) + " but has " + std::to_string(found) + " " +
                            lines);
    };
    check_count(height, puzzle.clues.rows.size(), "height", "row lines");
    check_count(width, puzzle.clues.columns.size(), "width", "column lines");
    return puzzle;
}

ForeignPuzzle parse_webpbn_xml(const std::string& text) {
    const XmlElement root = parse_xml(text);
    // These point into root, which therefore has to live as long as they are used.
    std::vector<const XmlElement*> puzzles;
    if (root.name == "puzzle")
        puzzles.push_back(&root);
    else if (root.name == "puzzleset")
        puzzles = root.children_named("puzzle");
    else
        throw ToolError("the XML document is no <puzzleset> and no <puzzle>");
    if (puzzles.empty()) throw ToolError("the <puzzleset> holds no <puzzle>");
    ForeignPuzzle puzzle;
    if (puzzles.size() > 1)
        puzzle.notes.push_back("the set holds " + std::to_string(puzzles.size()) +
                               " puzzles; only the first is imported");
    const XmlElement& p = *puzzles.front();
    // A puzzle without a type attribute is taken as a grid.
    if (const std::string* type = p.attribute("type"); type && *type != "grid")
        throw ToolError("a puzzle of type \"" + *type + "\": only grid puzzles can be imported");
    const std::string* background_attribute = p.attribute("backgroundcolor");
    const std::string background = background_attribute ? lower(*background_attribute) : white;
    if (background != white)
        throw ToolError("the background colour is \"" + background +
                        "\": a puzzle file holds black runs on white only");
    // The colour of runs that name none; a file that names the background there means the
    // usual black.
    const std::string* default_attribute = p.attribute("defaultcolor");
    std::string default_colour = default_attribute ? lower(*default_attribute) : black;
    // The background is white by now. So defaultcolor="white" makes unnamed runs black, while
    // defaultcolor="red" makes xml_clue_lines refuse the first unnamed run but still accept runs
    // that name black.
    if (default_colour == background) default_colour = black;
    puzzle.title = child_text(p, "title");
    puzzle.author = child_text(p, "author");
    puzzle.copyright = child_text(p, "copyright");
    bool have_rows = false;
    bool have_columns = false;
    for (const XmlElement* clues : p.children_named("clues")) {
        const std::string* type = clues->attribute("type");
        const std::string kind = type ? *type : "";
        // Each kind may come once, in either order. A second one, another type or a missing type
        // falls through to the error.
        if (kind == "rows" && !have_rows) {
            puzzle.clues.rows = xml_clue_lines(*clues, default_colour);
            have_rows = true;
        } else if (kind == "columns" && !have_columns) {
            puzzle.clues.columns = xml_clue_lines(*clues, default_colour);
            have_columns = true;
        } else {
            throw ToolError("XML line " + std::to_string(clues->line) + ": <clues type=\"" + kind +
                            "\"> unexpected");
        }
    }
    // Tests the flags and not the lists, so a <clues> element that is present but holds no lines
    // is not reported as lacking.
    if (!have_rows || !have_columns)
        throw ToolError("the puzzle lacks its row clues or its column clues");
    return puzzle;
}

namespace {

// The first thing in the file that is not white space, as a character of its encoding:
// UTF-16 (by its byte order mark, or by the zero bytes of ASCII in it) or UTF-8 and its kin.
// UTF-32, told the same way, is only named: it is not read.
struct FirstCharacter {
    bool utf32 = false;
    bool utf16 = false;
    char c = '\0';
};

FirstCharacter first_character(const std::string& text) {
    FirstCharacter first;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t start = 0;
    int low = 0;  // which byte of a unit holds ASCII
    // Must come before the UTF-16 tests: FF FE 00 00 also begins with the UTF-16 mark FF FE, and
    // "<" as 3C 00 00 00 also looks like UTF-16 without a mark.
    if (text.size() >= 4 &&
        ((at(0) != 0 && at(1) == 0 && at(2) == 0 && at(3) == 0) ||
         (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) ||
         (at(0) == 0 && at(1) == 0 && (at(2) == 0xFE || at(2) == 0) && at(3) != 0))) {
        first.utf32 = true;
        return first;
    }
    if (text.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        first.utf16 = true, start = 2, low = 0;
    } else if (text.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
        first.utf16 = true, start = 2, low = 1;
    } else if (text.size() >= 2 && at(0) != 0 && at(1) == 0) {
        first.utf16 = true, low = 0;
    } else if (text.size() >= 2 && at(0) == 0 && at(1) != 0) {
        first.utf16 = true, low = 1;
    }
    if (first.utf16) {
        for (std::size_t i = start; i + 1 < text.size(); i += 2) {
            // Builds the unit from its pair of bytes. "<" is 3C 00 with low 0 and 00 3C with low
            // 1; both give 0x3C.
            const unsigned unit = at(i + static_cast<std::size_t>(low)) |
                                  at(i + 1 - static_cast<std::size_t>(low)) << 8;
            if (unit < 0x80 && std::isspace(static_cast<int>(unit))) continue;
            // Any unit beyond ASCII becomes '\x7F', so cutting it to a char can never make it look
            // like '<'.
            first.c = unit < 0x80 ? static_cast<char>(unit) : '\x7F';
            break;
        }
        return first;
    }
    start = text.compare(0, 3, byte_order_mark) == 0 ? 3 : 0;
    while (start < text.size() && std::isspace(at(start))) ++start;
    if (start < text.size()) first.c = text[start];
    return first;
}

}  // namespace

ForeignPuzzle parse_foreign(const std::string& bytes) {
    if (bytes.empty()) throw ToolError("the file is empty");
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }))
        throw ToolError("the file holds nothing but white space");
    const FirstCharacter first = first_character(bytes);
    if (first.utf32)
        throw ToolError(
            "UTF-32 text, which is not read: a puzzle is read in UTF-8, UTF-16 or "
            "Shift_JIS");
    // Tested before the UTF-16 refusal, so that XML in UTF-16 still reaches the XML reader, with
    // its bytes unchanged.
    if (first.c == '<') return parse_webpbn_xml(bytes);
    if (first.utf16)
        throw ToolError("UTF-16 text and no XML: a .non puzzle is read as UTF-8 or ASCII");
    return parse_non(bytes);
}

ForeignPuzzle read_foreign_file(const std::string& path) {
    // Outside the try, so an error from reading the file passes on as it was thrown, with no path
    // added here.
    const std::string text = read_input_file(path);
    try {
        return parse_foreign(text);
    } catch (const ToolError& error) {
        throw ToolError(path + ": " + error.what());
    }
}

ForeignKind foreign_kind(const std::string& bytes) {
    const FirstCharacter first = first_character(bytes);
    if (first.c == '<') return ForeignKind::webpbn_xml;
    // Claimed as .non although it cannot be parsed: parse_foreign then answers with an error that
    // names the encoding.
    if (first.utf16 || first.utf32) return ForeignKind::non;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        const std::string keyword = lower(trimmed(bytes.substr(at, end - at)));
        // The keyword must be the whole line, so prose with a line such as "rows of trees" is not
        // taken for a puzzle.
        if (keyword == "rows" || keyword == "columns") return ForeignKind::non;
        at = end + 1;
    }
    return ForeignKind::none;
}

std::string foreign_kind_name(ForeignKind kind) {
    // ForeignKind::none also gives ".non puzzle", so test for it before asking for a name.
    return kind == ForeignKind::webpbn_xml ? "webpbn XML puzzle" : ".non puzzle";
}

}  // namespace rurtool
