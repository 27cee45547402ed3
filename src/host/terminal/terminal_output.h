// What the terminal player draws with: the character frame (terminal_frame.h), or the PC-98's
// own pixels as images (terminal_graphics.h), which show the characters instead while the
// picture would be too small to keep its lines. The player starts with the characters and
// switches once, to pixels, when the setting or the terminal's answers say it shows images.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/terminal/terminal_detection.h"
#include "host/terminal/terminal_frame.h"
#include "host/terminal/terminal_mouse.h"
#include "host/terminal/terminal_picture.h"
#include "platform/machine.h"

namespace host::terminal {

class TerminalOutput {
  public:
    TerminalOutput() = default;
    virtual ~TerminalOutput() = default;
    TerminalOutput(const TerminalOutput&) = delete;
    TerminalOutput& operator=(const TerminalOutput&) = delete;

    // cells for the characters, else the image protocol.
    virtual GraphicsMode mode() const = 0;
    // The colours the characters are drawn in.
    virtual ColourMode colour_mode() const = 0;
    // The terminal's size in cells, and the size of its cells in pixels (as far as they matter).
    virtual void set_screen_size(int columns, int rows) = 0;
    virtual void set_cell_size(CellSize cell) = 0;
    // What a sixel terminal said of the images it takes.
    virtual void set_sixel_limits(const SixelLimits& /*limits*/) {}
    // Why the picture was drawn in characters though the terminal shows images (one line, for
    // standard error at the end); empty when it was not.
    virtual std::string note() const { return {}; }
    // The bytes that bring the terminal from what it shows to what the machine shows. full: the
    // terminal's content is unknown. rows, columns: the terminal's, rows at least smallest_rows.
    // The machine's dirty marks are left for the caller to clear.
    virtual std::string update(const platform::Machine& machine, bool full, int rows,
                               int columns) = 0;
    // Something else is shown instead (the note of a terminal too small): what the terminal
    // showed is forgotten. full: the bytes that clear away what was drawn, before the rest.
    virtual std::string set_aside(bool full) = 0;
    // Where the terminal's mouse reports fall on the picture. window_cell: the cell size the
    // kernel knows, where it does.
    virtual MouseGeometry mouse_geometry(bool pixel_reports,
                                         std::optional<CellSize> window_cell) const = 0;
};

// The picture in characters, a terminal cell a text cell.
class CharacterOutput final : public TerminalOutput {
  public:
    explicit CharacterOutput(ColourMode colours) : frame_(colours) {}

    GraphicsMode mode() const override { return GraphicsMode::cells; }
    ColourMode colour_mode() const override { return frame_.mode(); }
    void set_screen_size(int /*columns*/, int /*rows*/) override {}
    void set_cell_size(CellSize /*cell*/) override {}
    std::string update(const platform::Machine& machine, bool full, int rows, int columns) override;
    std::string set_aside(bool full) override;
    MouseGeometry mouse_geometry(bool pixel_reports,
                                 std::optional<CellSize> window_cell) const override;

  private:
    Frame frame_;
};

// Makes the pixel output. The fonts it draws the text with are read on a thread of their own
// while the terminal is asked, so that the first picture need not wait for them.
class PixelOutputs {
  public:
    PixelOutputs();
    ~PixelOutputs();
    PixelOutputs(const PixelOutputs&) = delete;
    PixelOutputs& operator=(const PixelOutputs&) = delete;

    // Whether this build draws pixels at all: where it does not, there is nothing to ask the
    // terminal.
    static bool built();
    // Starts reading the fonts; the thread takes the signals the caller has not blocked.
    void read_fonts();
    // A pixel output in the mode (sixel or kitty) at the cell size, which shows `characters`
    // while the picture would lose its lines; `characters` themselves when no picture can be
    // drawn (no fonts, or none in this build).
    std::unique_ptr<TerminalOutput> make(GraphicsMode mode, CellSize cell,
                                         std::unique_ptr<TerminalOutput> characters);

  private:
    struct Reading;
    std::unique_ptr<Reading> reading_;
};

}  // namespace host::terminal
