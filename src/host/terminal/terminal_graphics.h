// Pixel graphics in the terminal: which image protocol the terminal speaks, asked once at the
// start, and the composed PC-98 picture sent in it as images the size of terminal cells.
//
// Asking. The kitty graphics query, the cell size report (CSI 16 t) and the primary device
// attributes (DA1, CSI c) go out together. Terminals answer in order and every terminal answers
// DA1, so its answer is the last; a DA1 answer with parameter 4 means sixel. The player does not
// wait for them: it draws in characters at once and takes the answers out of its input as they
// come, switching to images when they say so. Bytes that are no answer (keys) are handed on.
// Multiplexers and consoles that do not know the kitty query would show it (tmux and screen take
// it for a window title), so they are asked only what they understand, or nothing.
//
// Drawing. The picture is placed at the top-left cell, each terminal cell showing one 8 x 16
// text cell of it, scaled to the terminal's cell size (made smaller, a cell keeps its thin
// strokes). Only cells whose pixels differ from what was sent are sent again: in kitty as tiles
// of a few cells at fixed places, each with an id of its own, so a new image replaces the old
// one in place; in sixel the changed cells of a row are joined into strips, none of them
// touching the terminal's last line (that would scroll the screen). Every image is preceded by
// a cursor move to its first cell.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef RUPA_HAVE_PICTURE
#include "host/picture/compositor.h"
#include "host/picture/fonts.h"
#include "platform/machine.h"
#endif

namespace host::terminal {

enum class GraphicsMode : uint8_t { cells, sixel, kitty };

// cells, sixel or kitty forces that mode; unset or anything else asks the terminal.
inline constexpr const char* graphics_variable = "RUPA_GRAPHICS";
// How long after the start the terminal's answers are still taken as answers.
inline constexpr int detection_timeout_ms = 2000;
// The same in milliseconds, when a slow link needs more (or a terminal less).
inline constexpr const char* graphics_wait_variable = "RUPA_GRAPHICS_WAIT_MS";
inline constexpr int longest_detection_timeout_ms = 10000;
// An unfinished answer at the end of a read waits this long for its rest before its bytes are
// taken as keys (a lone ESC among them).
inline constexpr int answer_hold_ms = 50;

// The mode a setting forces, in any case; nothing when the terminal is to be asked.
std::optional<GraphicsMode> forced_graphics_mode(const char* setting);
const char* graphics_mode_name(GraphicsMode mode);

// A terminal cell in screen pixels.
struct CellSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const CellSize&, const CellSize&) = default;
};
// What the picture has per text cell, and what is assumed when the terminal does not say.
inline constexpr CellSize native_cell_size{8, 16};
// A size the terminal reported; nothing when it is no size to draw with.
std::optional<CellSize> usable_cell_size(long width, long height);

// The questions: the kitty query when the protocol is to be found out, then the cell size
// report, then DA1.
std::string detection_query(bool ask_protocol);

// What may be asked of a terminal: nothing (the Linux console, a dumb terminal), only the cell
// size and DA1 (tmux and screen, which pass no kitty query on), or everything.
enum class Questions : uint8_t { none, plain, all };
// From TERM, TMUX and STY (any may be null).
Questions questions_for(const char* term, const char* tmux, const char* sty);

// Reads the terminal's answers out of the bytes it sends, however they are split.
class AnswerReader {
  public:
    void feed(std::string_view bytes);
    // The end of the bytes: a sequence still unfinished is no answer.
    void flush();
    // The DA1 answer came: nothing more will.
    bool finished() const { return finished_; }
    // Bytes that may begin an answer wait for the rest.
    bool holding() const { return !pending_.empty(); }
    bool kitty() const { return kitty_; }
    bool sixel() const { return sixel_; }
    std::optional<CellSize> cell_size() const { return cell_size_; }
    // The bytes that were no answer, in the order they came.
    std::string take_other_bytes();

  private:
    // Length of the sequence at the start of pending_: 0 when it is still incomplete,
    // negative when it is no answer (its -length bytes are passed on).
    long answer_length() const;
    void take_answer(std::string_view sequence);

    std::string pending_;
    std::string other_;
    bool finished_ = false;
    bool kitty_ = false;
    bool sixel_ = false;
    std::optional<CellSize> cell_size_;
};

// What the terminal sends within timeout_ms; empty only when that time passed with nothing.
using ByteSource = std::function<std::string(int timeout_ms)>;
using ByteSink = std::function<void(std::string_view bytes)>;

struct Detection {
    GraphicsMode mode = GraphicsMode::cells;
    std::optional<CellSize> cell_size;
    std::string typed;     // bytes that were no answer: keys pressed while waiting
    bool answered = true;  // false: the wait ended first and answers may still come
};
// forced: the setting. Cells asks nothing; a forced pixel mode asks only the cell size.
// questions: what the terminal may be asked. Reads answers until DA1's or timeout_ms.
Detection detect_graphics(std::optional<GraphicsMode> forced, const ByteSink& send,
                          const ByteSource& receive, int timeout_ms = 200,
                          Questions questions = Questions::all);

// Takes the terminal's answers out of the codes read from ncurses (bytes and key codes), read
// after read: an answer split across reads is still one, and never reaches the game as keys.
class LateAnswers {
  public:
    // Removes the answers from one read's codes, with the bytes held from before put in front;
    // bytes that may begin an answer are held back at the end. What the answers said so far.
    Detection take(std::vector<int>& codes);
    bool holding() const { return reader_.holding(); }
    // The held bytes, as keys after all (their rest did not come in time).
    std::vector<int> release();

  private:
    Detection seen() const;
    AnswerReader reader_;
};

// One read's codes through a LateAnswers of their own: nothing is held.
Detection remove_late_answers(std::vector<int>& codes);

// Bytes that set the terminal up for a mode, and undo that at the end.
std::string graphics_start_bytes(GraphicsMode mode);
std::string graphics_end_bytes(GraphicsMode mode);

#ifdef RUPA_HAVE_PICTURE

// Whole text cells: rows [row, row + rows), columns [column, column + columns).
struct CellBlock {
    int row = 0, column = 0, rows = 1, columns = 1;
};
// The cells of the picture as colour indices at screen size, row by row.
std::vector<uint8_t> scaled_cells(const Picture& picture, CellSize cell, CellBlock block);
// The cursor move to the block's first cell and the block's image placed there; first_row is
// the picture's row on the terminal's first line.
std::string sixel_tile(const Picture& picture, CellSize cell, CellBlock block, int first_row = 0);
// Kitty images are tiles of this many cells at fixed places along a row, each with an id of
// its own; column is any cell of the tile. Four: a full frame costs a third of what one image a
// cell does (the commands' heads weigh more than the compressed pixels), a change hardly more.
inline constexpr int kitty_tile_columns = 4;
static_assert(platform::text_columns % kitty_tile_columns == 0);
std::string kitty_tile(const Picture& picture, CellSize cell, int row, int column,
                       int first_row = 0);
// A kitty command with its base64 payload, split into as many commands as the protocol's
// chunk size needs (m=1 on all but the last).
std::string kitty_command(std::string_view control, std::string_view payload);
// The kitty image id of the tile a cell lies in.
uint32_t kitty_image_id(int row, int column);

// Lines enough that the picture never comes near the last.
inline constexpr int unbounded_screen_rows = 1 << 15;

// The machine's picture in a pixel mode.
class PixelScreen {
  public:
    // Reads the fonts: throws std::runtime_error when they are missing.
    PixelScreen(GraphicsMode mode, CellSize cell);
    // With fonts read already.
    PixelScreen(GraphicsMode mode, CellSize cell, Fonts fonts);
    PixelScreen(const PixelScreen&) = delete;
    PixelScreen& operator=(const PixelScreen&) = delete;

    GraphicsMode mode() const { return mode_; }
    CellSize cell_size() const { return cell_; }
    // A new cell size (the terminal's font changed): everything is sent again.
    void set_cell_size(CellSize cell);
    // The terminal's lines: in sixel, no image may touch the last one (a picture row there
    // stays undrawn, and the line is filled with the picture's black). Unset, there is room.
    void set_screen_rows(int rows);
    // The picture row shown on the terminal's first line (first_shown_row()).
    void set_first_row(int row);
    // full: the terminal's content is unknown; it is cleared and every cell sent. Otherwise
    // only cells whose pixels changed. The machine's dirty marks are neither read nor cleared.
    std::string update(const platform::Machine& machine, bool full);
    // Something else was written over the picture.
    void invalidate() { valid_ = false; }
    // Clears the screen and, in kitty, every image: before something else is shown.
    std::string clear_bytes() const;

  private:
    bool cell_differs(int row, int column) const;
    void remember_cell(int row, int column);

    GraphicsMode mode_;
    CellSize cell_;
    Fonts fonts_;
    Compositor compositor_;
    std::vector<uint8_t> shown_;  // the picture as last sent
    int screen_rows_ = unbounded_screen_rows;
    int first_row_ = 0;
    bool valid_ = false;
};

#else

class PixelScreen;  // only where the picture is built

#endif

}  // namespace host::terminal
