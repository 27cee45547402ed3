// Puzzles of other programs for rurtool import: Steve Simpson's .non text format and the
// XML format of webpbn.com. Only black-and-white puzzles come through.
#pragma once

#include <string>
#include <vector>

#include "rurtool/solver_names.h"

namespace rurtool {

struct ForeignPuzzle {
    std::string title;  // UTF-8; any of the three may be empty
    std::string author;
    std::string copyright;
    Clues clues;
    std::vector<std::string> notes;  // what was passed over, for the person importing
};

// Both throw ToolError for a file of the kind that cannot be read or holds what a puzzle
// file cannot (runs of a colour other than black).
ForeignPuzzle parse_non(const std::string& text);
ForeignPuzzle parse_webpbn_xml(const std::string& text);

// By content: XML when the first thing in the file is '<', .non otherwise.
ForeignPuzzle parse_foreign(const std::string& bytes);
ForeignPuzzle read_foreign_file(const std::string& path);

// What a file that the player's reader finds no board in holds: XML when the first thing
// in it is '<', a .non puzzle when a line is a "rows" or "columns" keyword, else neither.
enum class ForeignKind { none, non, webpbn_xml };
ForeignKind foreign_kind(const std::string& bytes);
// ".non puzzle", "webpbn XML puzzle".
std::string foreign_kind_name(ForeignKind kind);

}  // namespace rurtool
