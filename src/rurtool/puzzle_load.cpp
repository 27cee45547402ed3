#include "rurtool/puzzle_load.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "files/file_selection.h"
#include "files/puzzle_reader.h"
#include "files/saved_game.h"
#include "platform/dos_directory.h"
#include "platform/dos_file.h"
#include "platform/host_interface.h"
#include "rurtool/input_file.h"
#include "rurtool/tool_error.h"
#include "state/system.h"

namespace rurtool {

namespace {

namespace fs = std::filesystem;

// The slot the file takes in the file list, as the only name of a directory scan.
constexpr int16_t listed_file = 1;
// Every kind of entry, as the player's directory scan asks for.
constexpr uint16_t every_attribute = 0xFFFF;
constexpr int highest_stored_row = cell_rows_capacity - 1;
constexpr char saved_game_extension[] = ".RSR";

// The file's directory made current for as long as this lives.
class InDirectory {
  public:
    explicit InDirectory(const fs::path& directory) {
        std::error_code error;
        previous_ = fs::current_path(error);
        if (error) throw ToolError("cannot tell the current directory: " + error.message());
        if (directory.empty()) return;
        fs::current_path(directory, error);
        if (error) throw ToolError(directory.string() + ": " + error.message());
        changed_ = true;
    }
    ~InDirectory() {
        std::error_code ignored;
        if (changed_) fs::current_path(previous_, ignored);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

  private:
    fs::path previous_;
    bool changed_ = false;
};

// The file a name stands for in the current directory: the name itself, or as the player
// finds it, whatever the case of its letters.
std::string real_file_name(const std::string& name) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(name, error))) return name;
    return platform::dos_real_name(name.c_str());
}

// The DOS name under which the directory search of the current directory lists the file.
std::string dos_name_of(const std::string& real_name) {
    platform::DosFindData data;
    for (int status = platform::dos_find_first("*.*", every_attribute, &data); status == 0;
         status = platform::dos_find_next(&data)) {
        if (platform::dos_real_name(data.name) == real_name) return data.name;
    }
    throw ToolError(real_name + ": the directory search does not list this file");
}

// The file put into the file list as the player's scan would, and checked to open.
std::string list_file(const std::string& path, const std::string& real) {
    FileList& files = sys().files;
    const std::string name = dos_name_of(real);
    std::memset(files.file_list[listed_file], 0, sizeof files.file_list[listed_file]);
    std::memcpy(files.file_list[listed_file], name.data(),
                std::min(name.size(), sizeof files.file_list[listed_file] - 1));
    platform::DosFile* probe = platform::dos_fopen(files.file_list[listed_file], "rt");
    if (probe == nullptr) throw ToolError(path + ": cannot be opened for reading");
    platform::dos_fclose(probe);
    return name;
}

// Size pass, then the clue pass when the selection screen would run it.
bool read_puzzle_file() {
    sys().puzzle.height = 0;
    size_pass(listed_file);
    if (!clue_pass_wanted()) return false;
    clue_pass(listed_file);
    return true;
}

std::vector<RowEntries> stored_rows(int count) {
    std::vector<RowEntries> rows;
    for (int r = 1; r <= std::min(count, highest_stored_row); ++r) {
        RowEntries entries{};
        for (int k = 1; k <= row_entries; ++k) entries[k - 1] = sys().puzzle.row_clues[r][k];
        rows.push_back(entries);
    }
    return rows;
}

std::vector<ColumnEntries> stored_columns(int count) {
    std::vector<ColumnEntries> columns;
    for (int c = 1; c <= std::min<int>(count, max_board_width); ++c) {
        ColumnEntries entries{};
        for (int k = 1; k <= column_entries; ++k) entries[k - 1] = sys().puzzle.column_clues[c][k];
        columns.push_back(entries);
    }
    return columns;
}

std::string stored_title() {
    return std::string(sys().puzzle.title, strnlen(sys().puzzle.title, title_capacity));
}

template <std::size_t entries>
ClueList shown(const std::array<int16_t, entries>& stored) {
    ClueList list;
    for (int16_t value : stored) {
        if (value == 0) break;
        list.push_back(value);
    }
    return list;
}

fs::path directory_of(const std::string& path) {
    return fs::path(path).parent_path();
}

// The file's directory made current and a System of the tool's own that the player's readers
// work on: the player's setting, without touching the program's own state.
struct PlayerSetting {
    explicit PlayerSetting(const std::string& path) : in_directory(directory_of(path)) {
        real = real_file_name(fs::path(path).filename().string());
        bytes = read_input_file(path, real);
        dos_name = list_file(path, real);
    }

    InDirectory in_directory;
    System system;
    SystemInUse in_use{system};
    std::string real;  // the file's name in its directory
    std::string bytes;
    std::string dos_name;
};

}  // namespace

Clues LoadedPuzzle::shown_clues() const {
    Clues clues;
    for (const RowEntries& row : rows) clues.rows.push_back(shown(row));
    for (const ColumnEntries& column : columns) clues.columns.push_back(shown(column));
    return clues;
}

LoadedPuzzle load_puzzle(const std::string& path) {
    PlayerSetting setting(path);
    LoadedPuzzle puzzle;
    puzzle.bytes = setting.bytes;
    puzzle.dos_name = setting.dos_name;
    puzzle.clues_read = read_puzzle_file();
    puzzle.title = stored_title();
    const PuzzleState& read = setting.system.puzzle;
    puzzle.width = read.width;
    puzzle.height = read.height;
    if (puzzle.clues_read) {
        puzzle.rows = stored_rows(read.height);
        puzzle.columns = stored_columns(read.width);
    }
    return puzzle;
}

std::string save_name_for(const std::string& dos_name) {
    return dos_name.substr(0, dos_name.find('.')) + saved_game_extension;
}

SavedSolution save_solution(const std::string& path, const Picture& solution, bool replace) {
    PlayerSetting setting(path);
    PuzzleState& puzzle = setting.system.puzzle;
    FileList& files = setting.system.files;
    const std::string& name = setting.dos_name;
    if (!read_puzzle_file() || puzzle.width != solution.width() ||
        puzzle.height != solution.height())
        throw ToolError(path + ": the board is not the one solved");
    for (int c = 1; c <= puzzle.width; ++c)
        for (int r = 1; r <= puzzle.height; ++r)
            puzzle.cells[c][r] = solution.filled(r - 1, c - 1) ? cell_filled : cell_empty;
    const std::string save = save_name_for(name);
    std::memset(files.save_name, 0, sizeof files.save_name);
    std::memcpy(files.save_name, save.data(), std::min(save.size(), sizeof files.save_name - 1));

    SavedSolution saved;
    const std::string real = platform::dos_real_name(files.save_name);
    saved.path = (directory_of(path) / real).string();
    struct stat status;
    saved.replaced = lstat(real.c_str(), &status) == 0;
    if (saved.replaced && !replace)
        throw ToolError(saved.path + " exists already (--force replaces it)");
    try {
        saved_game_write();
    } catch (const platform::ProgramExit&) {
        // The player's write-failure sequence ends the program; here it ends the command.
        throw ToolError(saved.path + ": the saved game cannot be written");
    }
    return saved;
}

SavedGame read_saved_game(const std::string& path) {
    PlayerSetting setting(path);
    const PuzzleState& puzzle = setting.system.puzzle;
    saved_game_read(listed_file);
    SavedGame game;
    game.title = stored_title();
    game.width = puzzle.width;
    game.height = puzzle.height;
    const int columns = std::clamp<int>(puzzle.width, 0, max_board_width);
    const int rows = std::clamp<int>(puzzle.height, 0, highest_stored_row);
    for (int r = 1; r <= rows; ++r) {
        std::vector<int16_t> row;
        for (int c = 1; c <= columns; ++c) row.push_back(puzzle.cells[c][r]);
        game.cells.push_back(row);
    }
    game.rows = stored_rows(rows);
    game.columns = stored_columns(columns);
    return game;
}

}  // namespace rurtool
