#include "rurtool/puzzle_load.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "files/file_selection.h"
#include "files/puzzle_reader.h"
#include "files/saved_game.h"
#include "platform/dos_directory.h"
#include "platform/dos_file.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "rurtool/input_file.h"
#include "rurtool/tool_error.h"
#include "state/system.h"

namespace rurtool {

namespace {

namespace fs = std::filesystem;

// Every kind of entry, as the player's directory scan asks for.
constexpr uint16_t every_attribute = 0xFFFF;
constexpr int highest_stored_row = cell_rows_capacity - 1;
constexpr char saved_game_extension[] = ".RSR";

// The platform's file service pointed at the file's folder for as long as this lives: the
// process's own directory never changes.
class InFolder {
  public:
    explicit InFolder(const fs::path& folder) : previous_(platform::dos_folder()) {
        if (!folder.empty()) check_usable(folder.string());
        platform::dos_use_folder(folder.string());
    }
    ~InFolder() { platform::dos_use_folder(previous_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    // A folder whose files cannot be reached is refused with the reason the system gives.
    static void check_usable(const std::string& folder) {
        struct stat status;
        int error = 0;
        if (stat(folder.c_str(), &status) != 0)
            error = errno;
        else if (!S_ISDIR(status.st_mode))
            error = ENOTDIR;
        else if (access(folder.c_str(), X_OK) != 0)
            error = errno;
        if (error != 0) throw ToolError(folder + ": " + std::strerror(error));
    }

    std::string previous_;
};

// The file a name stands for in the folder: the name itself, or as the player finds it,
// whatever the case of its letters.
std::string real_file_name(const std::string& name) {
    struct stat status;
    if (lstat(platform::dos_host_path(name).c_str(), &status) == 0) return name;
    return platform::dos_real_name(name.c_str());
}

// The DOS name under which the directory search of the folder lists the file.
std::string listed_dos_name(const std::string& real_name) {
    platform::DosFindData data;
    for (int status = platform::dos_find_first("*.*", every_attribute, &data); status == 0;
         status = platform::dos_find_next(&data)) {
        if (platform::dos_real_name(data.name) == real_name) return data.name;
    }
    throw ToolError(real_name + ": the directory search does not list this file");
}

// A DOS name that stands for the file alone, for reading it: the folder is not read.
std::string entry_dos_name(const std::string& real_name) {
    platform::DosFindData data;
    if (platform::dos_find_entry(real_name, &data) != 0)
        throw ToolError(real_name + ": the directory search does not list this file");
    return data.name;
}

// How the file gets its DOS name: as the player's scan lists it, which reads the whole
// folder and is needed where the name matters (the save name); or by itself, enough to read
// the file.
enum class Naming { scan, alone };

// Size pass, then the clue pass when the selection screen would run it.
bool read_puzzle_file(System& system, const std::string& name) {
    system.puzzle.height = 0;
    size_pass(system, name.c_str());
    if (!clue_pass_wanted(system)) return false;
    clue_pass(system, name.c_str());
    return true;
}

std::vector<RowEntries> stored_rows(const PuzzleState& puzzle, int count) {
    std::vector<RowEntries> rows;
    for (int r = 1; r <= std::min(count, highest_stored_row); ++r) {
        RowEntries entries{};
        for (int k = 1; k <= row_entries; ++k) entries[k - 1] = puzzle.row_clues[r][k];
        rows.push_back(entries);
    }
    return rows;
}

std::vector<ColumnEntries> stored_columns(const PuzzleState& puzzle, int count) {
    std::vector<ColumnEntries> columns;
    for (int c = 1; c <= std::min<int>(count, max_board_width); ++c) {
        ColumnEntries entries{};
        for (int k = 1; k <= column_entries; ++k) entries[k - 1] = puzzle.column_clues[c][k];
        columns.push_back(entries);
    }
    return columns;
}

std::string stored_title(const PuzzleState& puzzle) {
    return std::string(puzzle.title, strnlen(puzzle.title, title_capacity));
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

// The file service pointed at the file's folder and a System of the tool's own that the
// player's readers fill: the player's setting, without touching the program's own state.
struct PlayerSetting {
    PlayerSetting(const std::string& path, Naming naming) : in_folder(directory_of(path)) {
        real = real_file_name(fs::path(path).filename().string());
        bytes = read_input_file(path, platform::dos_host_path(real));
        dos_name = naming == Naming::scan ? listed_dos_name(real) : entry_dos_name(real);
        // The readers take the bytes read once, not the file again.
        held.emplace(dos_name, bytes);
        platform::DosFile* probe = platform::dos_fopen(dos_name.c_str(), "rt");
        if (probe == nullptr) throw ToolError(path + ": cannot be opened for reading");
        platform::dos_fclose(probe);
    }

    // The bytes in the machine's memory files for as long as the setting lives.
    class Held {
      public:
        Held() = default;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() {
            if (name_) platform::machine().memory_files.by_dos_name.erase(*name_);
        }
        void emplace(const std::string& name, const std::string& contents) {
            platform::machine().memory_files.by_dos_name[name] = contents;
            name_ = name;
        }

      private:
        std::optional<std::string> name_;
    };

    InFolder in_folder;
    System system;
    std::string real;  // the file's name in its directory
    std::string bytes;
    std::string dos_name;
    Held held;
};

}  // namespace

Clues LoadedPuzzle::shown_clues() const {
    Clues clues;
    for (const RowEntries& row : rows) clues.rows.push_back(shown(row));
    for (const ColumnEntries& column : columns) clues.columns.push_back(shown(column));
    return clues;
}

LoadedPuzzle load_puzzle(const std::string& path) {
    PlayerSetting setting(path, Naming::alone);
    LoadedPuzzle puzzle;
    puzzle.bytes = setting.bytes;
    puzzle.clues_read = read_puzzle_file(setting.system, setting.dos_name);
    const PuzzleState& read = setting.system.puzzle;
    puzzle.title = stored_title(read);
    puzzle.width = read.width;
    puzzle.height = read.height;
    if (puzzle.clues_read) {
        puzzle.rows = stored_rows(read, read.height);
        puzzle.columns = stored_columns(read, read.width);
    }
    return puzzle;
}

std::string save_name_for(const std::string& dos_name) {
    return dos_name.substr(0, dos_name.find('.')) + saved_game_extension;
}

std::string listed_name(const std::string& path) {
    return PlayerSetting(path, Naming::scan).dos_name;
}

SavedSolution save_solution(const std::string& path, const Picture& solution, bool replace) {
    PlayerSetting setting(path, Naming::scan);
    PuzzleState& puzzle = setting.system.puzzle;
    FileList& files = setting.system.files;
    const std::string& name = setting.dos_name;
    if (!read_puzzle_file(setting.system, name) || puzzle.width != solution.width() ||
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
    saved.replaced = lstat(platform::dos_host_path(real).c_str(), &status) == 0;
    if (saved.replaced && !replace)
        throw ToolError(saved.path + " exists already (--force replaces it)");
    try {
        // The writer works on the program's state as a whole: pointed at the tool's own.
        const SystemInUse in_use(setting.system);
        saved_game_write();
    } catch (const platform::ProgramExit&) {
        // The player's write-failure sequence ends the program; here it ends the command.
        throw ToolError(saved.path + ": the saved game cannot be written");
    }
    return saved;
}

SavedGame read_saved_game(const std::string& path) {
    PlayerSetting setting(path, Naming::alone);
    const PuzzleState& puzzle = setting.system.puzzle;
    saved_game_read(setting.system, setting.dos_name.c_str());
    SavedGame game;
    game.title = stored_title(puzzle);
    game.width = puzzle.width;
    game.height = puzzle.height;
    const int columns = std::clamp<int>(puzzle.width, 0, max_board_width);
    const int rows = std::clamp<int>(puzzle.height, 0, highest_stored_row);
    for (int r = 1; r <= rows; ++r) {
        std::vector<int16_t> row;
        for (int c = 1; c <= columns; ++c) row.push_back(puzzle.cells[c][r]);
        game.cells.push_back(row);
    }
    game.rows = stored_rows(puzzle, rows);
    game.columns = stored_columns(puzzle, columns);
    return game;
}

}  // namespace rurtool
