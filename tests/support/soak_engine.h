// The random-key soak and the checks it shares with the fuzz targets: the whole program run in
// this process on generated files, its state checked every time it asks for a key.
//
// Part of the support library that the soak tool, the soak test and the fuzz targets link.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/memory_files.h"
#include "state/system.h"
#include "support/puzzle_files.h"

namespace rupa_soak {

// ---------------------------------------------------------------------------------------------
// Checks. Each gives "" when it holds, else what it found.

// Cells and clues hold something only on the board, as far as the arrays reach it: index 0 and
// everything past the width and the height stay 0, whatever a file said.
std::string board_fault();

// Every full-width character stands whole on the text screen: a lead half with a trail half of
// the same bytes and attribute right after it, never in the last column.
std::string text_screen_fault();

// The ten editing keys hold MS-DOS's definitions again (the machine was switched on with them).
std::string key_definition_fault();

// ---------------------------------------------------------------------------------------------
// Files.

// A directory of our own, removed with everything in it at the end. On tmpfs where there is
// one: saves sync their files, which costs little there.
class PrivateDirectory {
  public:
    PrivateDirectory();
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    const std::string& path() const { return path_; }
    // Removes everything in it.
    void empty() const;

  private:
    std::string path_;
};

// The current directory while it lives, the previous one afterwards.
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const std::string& path);
    ~CurrentDirectory();
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

  private:
    int previous_;
};

// Writes a file of the current directory, bytes as given.
bool write_file(const std::string& name, const void* bytes, std::size_t size);
bool write_file(const std::string& name, const std::string& bytes);

// A puzzle file of the given size: row r carries the clue text row_clues_of(r), then come the
// column-clue lines as given.
template <typename RowClues>
std::string puzzle_text(const std::string& name, int columns, int rows, RowClues row_clues_of,
                        const std::vector<std::string>& clue_lines) {
    std::string out = name + "\r\n";
    for (int r = 1; r <= rows; ++r) out += rupa_test::squares(columns) + row_clues_of(r) + "\r\n";
    for (const std::string& line : clue_lines) out += line + "\r\n";
    return out;
}

// Column-clue lines of the given count: one two-byte field a column, value(c, line).
template <typename Value>
std::vector<std::string> column_lines(int columns, int lines, Value value) {
    std::vector<std::string> out;
    for (int line = 1; line <= lines; ++line) {
        std::string text;
        for (int c = 1; c <= columns; ++c) {
            char field[8];
            std::snprintf(field, sizeof field, "%2d", value(c, line) % 100);
            text += field;
        }
        out.push_back(text);
    }
    return out;
}

// A saved game: title, size, cells column by column, 14 column clues a column, 16 row clues a
// row; value_of(index) gives the value of the index-th cell or clue line.
template <typename Value>
std::string saved_game_text(const std::string& name, int columns, int rows, Value value_of) {
    std::string out =
        name + "\r\n" + std::to_string(columns) + "\r\n" + std::to_string(rows) + "\r\n";
    const int values =
        columns * rows + columns * (column_clue_entries - 1) + rows * (row_clue_entries - 1);
    for (int i = 0; i < values; ++i) out += std::to_string(value_of(i)) + "\r\n";
    return out;
}

// Puzzles and saved games of every size the program meets, good and bad, and two names that
// cannot be read: the soak's directory, rewritten before every run.
void write_soak_files();

// ---------------------------------------------------------------------------------------------
// The soak.

enum class Screen { file_list, play, help, message };
constexpr int screen_kinds = 4;
const char* screen_name(Screen screen);

// Where the program waits: a blocking wait is a message's; among the polling waits the help
// heading and the file list's highlight bar tell the screens apart.
Screen current_screen(bool blocking);

struct SoakOptions {
    uint64_t keys = 1000000;
    uint64_t seed = 1;
};

struct SoakReport {
    uint64_t keys = 0;
    uint64_t runs = 0;
    uint64_t runs_cut_short = 0;  // the keys ran out while the program still ran
    std::map<int, uint64_t> exit_statuses;
    std::array<uint64_t, screen_kinds> keys_on_screen{};
    std::array<uint64_t, screen_kinds> exits_from_screen{};
    std::string fault;  // the first check that failed; "" when every check held
};

// Plays options.keys random keys through the program, restarting it whenever it ends.
SoakReport run_soak(const SoakOptions& options);

// ---------------------------------------------------------------------------------------------
// The fuzz targets' walk through the program over the one file of a folder: choose
// it; when it is refused, answer the message and quit from the list. Otherwise play a few keys,
// save, go back to the list, choose the saved game (it is listed first), compare what it loads
// with what was saved, play on a little and quit.

// Runs the walk above in folder (the current directory while it runs); "" when the program
// ended as it should with every check held, and a fault when the folder held no file to walk.
std::string round_trip_fault(const std::string& folder);
// The same walk with the file service on a folder in memory: no disk is touched.
std::string round_trip_fault(platform::MemoryFolder& folder);

// The report as lines for people: keys, runs, exit statuses, screens, the first fault.
std::string summary(const SoakReport& report);

}  // namespace rupa_soak
