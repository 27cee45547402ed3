// make_icon: the desktop icon drawn by the program itself. Plays a few moves on one puzzle
// (alone in a scratch folder, so that the file list has only it), composes the PC-98 picture
// and cuts out the board, enlarged pixel for pixel to each icon size.
//
//   make_icon PUZZLE.RUR OUTPUT_FOLDER      writes rupa-48.png, rupa-64.png and rupa-128.png
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/key_names.h"
#include "host/picture/compositor.h"
#include "host/picture/fonts.h"
#include "host/picture/icon.h"
#include "host/program_runner.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "state/system.h"

namespace {

namespace fs = std::filesystem;

constexpr int icon_sizes[] = {48, 64, 128};
// Opens the only puzzle, fills part of it, crosses a cell and leaves the cursor inside.
constexpr const char* moves =
    "RETURN RIGHT z RIGHT RIGHT z DOWN z LEFT z LEFT z LEFT z LEFT z DOWN z RIGHT z RIGHT z "
    "RIGHT x RIGHT DOWN LEFT";
// The play screen's clue panel begins right of this column of pixels.
constexpr int board_area_right = 320;

struct MovesDone {};

class ScriptedHost final : public platform::Host {
  public:
    explicit ScriptedHost(const std::vector<host::ScriptItem>& script)
        : script_(script.begin(), script.end()) {}
    std::optional<platform::KeyEvent> next_key(int /*timeout_ms*/) override {
        while (!script_.empty()) {
            const host::ScriptItem item = script_.front();
            script_.pop_front();
            if (item.kind == host::ScriptItem::Kind::key) return item.key;
        }
        throw MovesDone{};
    }
    void program_ending(int /*status*/) override {}

  private:
    std::deque<host::ScriptItem> script_;
};

// The smallest rectangle holding every pixel that is not background below and right of the
// board's first cell: the board with its marks and cursor.
host::PictureRect board_bounds(const host::Picture& picture) {
    const int left = board_origin_column * 8;
    const int top = board_origin_row * 8;
    int x0 = host::picture_width, y0 = host::picture_height, x1 = -1, y1 = -1;
    for (int y = top; y < host::picture_height; ++y)
        for (int x = left; x < board_area_right; ++x)
            if (picture.at(x, y) != 0) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) throw std::runtime_error("the play screen shows no board");
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// A folder of its own under the system's temporary folder, removed when done.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "make_icon.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void make_icons(const fs::path& puzzle, const fs::path& output) {
    const fs::path puzzle_path = fs::absolute(puzzle);
    const fs::path output_path = fs::absolute(output);
    fs::create_directories(output_path);
    const ScratchFolder scratch;
    fs::copy_file(puzzle_path, scratch.path() / puzzle_path.filename());
    const fs::path before = fs::current_path();
    fs::current_path(scratch.path());

    const host::Fonts fonts;
    ScriptedHost scripted(host::parse_key_list(moves));
    platform::set_host(&scripted);
    bool done = false;
    try {
        host::run_program({"RUPA.EXE", "75640006304"});
    } catch (const MovesDone&) {
        done = true;
    }
    platform::set_host(nullptr);
    fs::current_path(before);
    if (!done) throw std::runtime_error("the program ended before the moves were made");

    host::Compositor compositor(fonts);
    const platform::Machine& machine = platform::machine();
    compositor.update(machine.text, machine.graphics);
    const host::PictureRect board = board_bounds(compositor.picture());
    for (const int size : icon_sizes) {
        const fs::path file = output_path / ("rupa-" + std::to_string(size) + ".png");
        if (!host::write_icon_png(file.string(),
                                  host::icon_from_picture(compositor.picture(), board, size)))
            throw std::runtime_error("cannot write " + file.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PUZZLE.RUR OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    try {
        make_icons(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_icon: %s\n", error.what());
        return 1;
    }
    return 0;
}
