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
// Drawing. The terminal's pixel area (columns x cell width, rows x cell height) shows the
// picture's text rows that the character frame would show (all 25, or 24 on 24 lines) through
// the hosts' picture scaler, centred in whole cells, with the picture's black around it: the
// largest whole scale that fits, or where none does or the area holds much more, the fraction
// that fills it, area-averaged so that every line and cross stays. Made smaller than half its
// size the picture would lose its lines: the terminal shows the character picture instead.
// Every terminal cell shows its own screen pixels, and only cells whose pixels changed are sent
// again: in kitty as tiles of a few cells at fixed places, each with an id of its own, so a new
// image replaces the old one in place; in sixel the changed cells of a row are joined into
// strips. Nothing may scroll the screen: see PixelScreen::send_sixel().
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef RUPA_HAVE_PICTURE
#include <unordered_map>

#include "host/picture/compositor.h"
#include "host/picture/fonts.h"
#include "host/picture/picture_scaler.h"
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

// A forced pixel mode inside a multiplexer (questions plain), as far as it can pass it on: kitty
// images never go through (tmux and screen take them for a title), so kitty becomes cells;
// sixel only where the multiplexer's own DA1 answer says so, so sixel is asked for as by
// default. The note says why when the images do not come (for sixel: unless they start).
struct MultiplexerMode {
    std::optional<GraphicsMode> forced;
    std::string note;  // empty: nothing refused
};
MultiplexerMode forced_in_multiplexer(std::optional<GraphicsMode> forced, Questions questions,
                                      const char* tmux, const char* sty);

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

// Where the picture lies on the terminal's pixel area, and its size there: the part of the
// picture shown (shown_rows text rows from first_row) scaled to width x height.
struct ScreenMapping {
    // The scale, along the side that fills the terminal at a fraction (the other side is
    // rounded down to a whole pixel).
    int numerator = 1, denominator = 1;
    int first_row = 0;  // the text row at the picture's top
    int shown_rows = platform::text_rows;
    int x = 0, y = 0;           // the picture's top-left corner on the screen
    int width = 0, height = 0;  // the picture's size on the screen
    int screen_width = 0, screen_height = 0;
    friend bool operator==(const ScreenMapping&, const ScreenMapping&) = default;
};
// The text rows shown are those the character frame shows: on fewer lines than the picture has
// rows, from first_row on (see first_shown_row). The size is fit_picture's (a whole scale up to
// 8); the place is centred, rounded down to whole cells: a terminal larger than the picture
// shows it as a monitor would, with a black frame even to a cell; the picture's edges fall on
// cell edges, so no cell is part picture, part frame, and at a whole scale a text cell lies on
// the terminal's cells wherever their sizes allow.
ScreenMapping screen_mapping(CellSize cell, int columns, int rows, int first_row = 0);
// Whether the picture at this mapping keeps every line and cross; if not, characters are shown.
bool keeps_lines(const ScreenMapping& mapping);
// Sixel blends along each axis in quarters: fewer colours for its registers.
inline constexpr int sixel_weight_steps = 4;
// The scaler set for the mapping's part and size, and for the mode's colours.
void set_scaler(const ScreenMapping& mapping, GraphicsMode mode, PictureScaler& scaler);
// Screen pixels [x, x + width) x [y, y + height) as 0xRRGGBB, row by row; the picture's black
// outside the picture. The scaler is set for the mapping.
std::vector<uint32_t> screen_pixels(const PictureScaler& scaler, const Picture& picture,
                                    const ScreenMapping& mapping, int x, int y, int width,
                                    int height);
// The same with a scaler of its own, set for the mode.
std::vector<uint32_t> screen_pixels(const Picture& picture, const ScreenMapping& mapping, int x,
                                    int y, int width, int height,
                                    GraphicsMode mode = GraphicsMode::kitty);

// Sixel colour registers: the picture's colours take the first ones, each colour a blend makes
// the next free one, kept for good; when all are taken a new colour takes the nearest one's.
inline constexpr std::size_t sixel_register_count = 256;

// A terminal of this many cells, unless told otherwise.
inline constexpr int default_screen_columns = platform::text_columns;
inline constexpr int default_screen_rows = platform::text_rows;

// Kitty images are tiles of this many cells at fixed places along a row, each with an id of
// its own. Four: a full frame costs a third of what one image a cell does (the commands' heads
// weigh more than the compressed pixels), a change hardly more.
inline constexpr int kitty_tile_columns = 4;
// The kitty image id of the tile a cell lies in, on a terminal of `columns` columns.
uint32_t kitty_image_id(int row, int column, int columns = default_screen_columns);
// A kitty command with its base64 payload, split into as many commands as the protocol's
// chunk size needs (m=1 on all but the last).
std::string kitty_command(std::string_view control, std::string_view payload);

// Changed cells of a row at most this many unchanged cells apart go into one sixel strip: the
// cells between cost less than the head of another image (about 50 bytes with its colours),
// and what they cost grows with their width. At least one cell; two of 6 pixels.
inline constexpr int sixel_join_pixels = 12;
int sixel_join_cells(CellSize cell);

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
    const ScreenMapping& mapping() const { return mapping_; }
    // Whether the picture at the mapping keeps its lines and crosses; if not, the terminal is to
    // show its characters instead (and the picture is sent whole when it is shown again).
    bool keeps_lines() const { return host::terminal::keeps_lines(mapping_); }
    // A new cell size (the terminal's font changed): everything is sent again.
    void set_cell_size(CellSize cell);
    // The terminal's size in cells (at least one each): everything is sent again.
    void set_screen_size(int columns, int rows);
    // The text row at the top when the terminal has fewer lines than the picture has rows; a
    // new one sends everything again.
    void set_first_row(int row);
    // full: the terminal's content is unknown; it is cleared and every cell sent. Otherwise
    // only cells whose pixels changed. The machine's dirty marks are neither read nor cleared.
    std::string update(const platform::Machine& machine, bool full);
    // Something else was written over the picture.
    void invalidate() { valid_ = false; }
    // Clears the screen and, in kitty, every image: before something else is shown.
    std::string clear_bytes() const;

  private:
    void remap();
    // Marks the cells whose pixels may differ from what was sent, for one changed rectangle.
    void mark_changed(const PictureRect& rect, std::vector<bool>& send) const;
    // Whether a picture pixel the cell is drawn from differs from what was sent.
    bool cell_differs(int row, int column) const;
    void send_kitty(const std::vector<bool>& send, std::string& out) const;
    void send_sixel(std::vector<bool>& send, std::string& out);
    uint16_t sixel_register(platform::Rgb rgb);
    std::vector<uint16_t> sixel_pixels(const std::vector<uint32_t>& pixels);

    GraphicsMode mode_;
    CellSize cell_;
    int columns_ = default_screen_columns;
    int rows_ = default_screen_rows;
    int first_row_ = 0;
    ScreenMapping mapping_;
    PictureScaler scaler_;
    std::vector<platform::Rgb> sixel_colours_;                // by register
    std::unordered_map<uint32_t, uint16_t> sixel_registers_;  // by colour, in sixel's percents
    // Screen colours to their registers, for speed.
    static constexpr int sixel_cache_bits = 12;
    static constexpr std::size_t sixel_cache_size = std::size_t{1} << sixel_cache_bits;
    struct SixelCacheEntry {
        uint32_t pixel = 0;
        uint16_t register_index = 0;
        bool used = false;
    };
    std::vector<SixelCacheEntry> sixel_cache_ = std::vector<SixelCacheEntry>(sixel_cache_size);
    std::size_t sixel_cached_ = 0;
    Fonts fonts_;
    Compositor compositor_;
    // The picture as last sent. Until the compositor next changes its own, that is the one
    // sent (shown_behind_): the copy is taken then, not on the way to the first frame.
    std::optional<Picture> shown_;
    bool shown_behind_ = false;
    bool valid_ = false;
};

#else

class PixelScreen;  // only where the picture is built

#endif

}  // namespace host::terminal
