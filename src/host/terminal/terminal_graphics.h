// Pixel graphics in the terminal: the composed PC-98 picture sent as images the size of terminal
// cells, in the protocol the terminal speaks (terminal_detection.h).
//
// Drawing. The terminal's pixel area (columns x cell width, rows x cell height) shows the
// picture's text rows that the character frame would show (all 25, or 24 on 24 lines) through
// the hosts' picture scaler, centred in whole cells, with the picture's black around it: the
// largest whole scale that fits, or where none does or the area holds much more, the fraction
// that fills it, area-averaged so that every line and cross stays. Made smaller than half its
// size the picture would lose its lines: the terminal shows the character picture instead.
// Every terminal cell shows its own screen pixels, and only cells whose pixels changed are sent
// again: in kitty as tiles of a few cells at fixed places, each with an id of its own, so a new
// image replaces the old one in place, and a whole frame leaves out the tiles that show only
// the black it cleared the screen to; in sixel a whole frame is a few tiles, each within the
// largest image the terminal takes, and a change the few rectangles around its changed cells.
// Nothing may scroll the screen, and xterm keeps only its last few images: see
// PixelScreen::send_sixel().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/terminal_detection.h"

#ifdef RUPA_HAVE_PICTURE
#include <unordered_map>

#include "host/picture/compositor.h"
#include "host/picture/fonts.h"
#include "host/picture/picture_scaler.h"
#include "platform/machine.h"
#endif

namespace host::terminal {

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

// xterm keeps this many sixel images and draws only those again when its window is exposed
// (mapped, uncovered); another image takes the place of the one nearest the top, however
// recent. So a whole frame is sent as at most this many images, and once the changes since it
// would make more, the next frame is a whole one again.
inline constexpr int sixel_images_kept = 16;
// The largest sixel image where the terminal does not say: xterm's default, the strictest one
// in common use.
inline constexpr int assumed_sixel_side = 1000;
// A sixel band: six pixel rows.
inline constexpr int sixel_band_height = 6;

// How the picture goes out as sixel images within what the terminal takes: tiles of whole
// cells no larger than its largest image, the registers it has. Where not even one cell fits
// (or the picture's own colours find no registers), the characters are shown instead and the
// refusal says why, in one line.
struct SixelPlan {
    int tile_columns = 0, tile_rows = 0;  // cells across and down one image at most
    // Pixel rows drawn of the terminal's last line: xterm scrolls the screen as soon as an
    // image goes on below the first band that reaches into its last line.
    int last_line_height = 0;
    int registers = 0;  // colour registers to use
    std::string refusal;
    bool fits() const { return refusal.empty(); }
    friend bool operator==(const SixelPlan&, const SixelPlan&) = default;
};
SixelPlan sixel_plan(const SixelLimits& limits, CellSize cell);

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
    // What the terminal said of its sixel limits; new ones send everything again.
    void set_sixel_limits(const SixelLimits& limits);
    const SixelPlan& sixel_plan() const { return plan_; }
    // Whether the picture can be sent within the terminal's limits (always, in kitty); if not,
    // the characters are shown instead.
    bool fits() const { return mode_ != GraphicsMode::sixel || plan_.fits(); }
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
    // full: the screen was just cleared to the picture's black, which its black tiles show
    // already.
    void send_kitty(const std::vector<bool>& send, bool full, std::string& out) const;
    void send_sixel(const std::vector<bool>& send, bool full, std::string& out);
    // The picture's colours in the first registers, nothing else taken.
    void reset_sixel_registers();
    uint16_t sixel_register(platform::Rgb rgb);
    // The screen pixels [x, x + width) x [y, y + height) as one sixel image; declared_height,
    // when more than height, is the height declared, the rows below painted with register 0.
    void append_sixel_image(int x, int y, int width, int height, int declared_height,
                            std::string& out);
    // The pixels' registers into registers.
    void sixel_pixels(const std::vector<uint32_t>& pixels, std::vector<uint16_t>& registers);

    GraphicsMode mode_;
    CellSize cell_;
    int columns_ = default_screen_columns;
    int rows_ = default_screen_rows;
    int first_row_ = 0;
    ScreenMapping mapping_;
    SixelLimits sixel_limits_;
    SixelPlan plan_;
    // Sixel images sent since the last whole frame.
    int images_since_full_ = 0;
    // An image's screen pixels and their registers, kept from one image to the next: a whole
    // frame's tiles are large, and new memory for each costs more than drawing them.
    std::vector<uint32_t> screen_buffer_;
    std::vector<uint16_t> register_buffer_;
    std::vector<uint8_t> band_bits_;  // a row of sixels for each register, all clear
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

#endif  // RUPA_HAVE_PICTURE

}  // namespace host::terminal
