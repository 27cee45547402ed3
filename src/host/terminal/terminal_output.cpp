#include "host/terminal/terminal_output.h"

#include <future>
#include <stdexcept>
#include <utility>

#include "host/terminal/terminal_graphics.h"
#ifdef RUPA_HAVE_PICTURE
#include "host/picture/glyph_cache.h"
#endif

namespace host::terminal {

std::string CharacterOutput::update(const platform::Machine& machine, bool full, int rows,
                                    int columns) {
    return frame_.update(machine, full, rows, columns);
}

std::string CharacterOutput::set_aside(bool /*full*/) {
    frame_.invalidate();
    return {};
}

MouseGeometry CharacterOutput::mouse_geometry(bool pixel_reports,
                                              std::optional<CellSize> window_cell) const {
    return character_geometry(pixel_reports ? window_cell.value_or(CellSize{}) : native_cell_size,
                              pixel_reports, frame_.view());
}

// The pixel output, where the picture is built.
#ifdef RUPA_HAVE_PICTURE

namespace {

class PixelOutput final : public TerminalOutput {
  public:
    PixelOutput(std::unique_ptr<PixelScreen> screen, std::unique_ptr<TerminalOutput> characters)
        : screen_(std::move(screen)), characters_(std::move(characters)) {}

    GraphicsMode mode() const override { return screen_->mode(); }
    ColourMode colour_mode() const override { return characters_->colour_mode(); }
    void set_screen_size(int columns, int rows) override {
        screen_->set_screen_size(columns, rows);
    }
    void set_cell_size(CellSize cell) override { screen_->set_cell_size(cell); }
    void set_sixel_limits(const SixelLimits& limits) override { screen_->set_sixel_limits(limits); }
    std::string note() const override { return note_; }

    std::string update(const platform::Machine& machine, bool full, int rows,
                       int /*columns*/) override {
        // The text rows the character frame would show, a 25th only when it holds something.
        screen_->set_first_row(first_shown_row(machine, rows));
        if (!screen_->fits() && note_.empty())
            note_ = screen_->sixel_plan().refusal + "; the picture was drawn in characters";
        if (screen_->keeps_lines() && screen_->fits()) {
            std::string bytes = screen_->update(machine, full || !shown_);
            shown_ = true;
            return bytes;
        }
        // So small a picture would lose its lines and crosses, or the terminal takes no image
        // it could go in: the characters instead (with no legend beside them).
        std::string bytes;
        if (shown_) bytes = screen_->clear_bytes();
        bytes += characters_->update(machine, full || shown_, rows, platform::text_columns);
        screen_->invalidate();
        shown_ = false;
        return bytes;
    }

    std::string set_aside(bool full) override {
        std::string bytes;
        if (full) bytes = screen_->clear_bytes();
        screen_->invalidate();
        characters_->set_aside(full);
        return bytes;
    }

    MouseGeometry mouse_geometry(bool pixel_reports,
                                 std::optional<CellSize> window_cell) const override {
        if (!screen_->keeps_lines() || !screen_->fits())
            return characters_->mouse_geometry(pixel_reports,
                                               window_cell.value_or(screen_->cell_size()));
        const ScreenMapping& mapping = screen_->mapping();
        MouseGeometry geometry;
        geometry.cell = screen_->cell_size();
        geometry.pixel_reports = pixel_reports;
        geometry.origin_x = mapping.x;
        geometry.origin_y = mapping.y;
        // The picture's size on the screen says its scale on each axis.
        geometry.num_x = mapping.width;
        geometry.den_x = picture_width;
        geometry.num_y = mapping.height;
        geometry.den_y = mapping.shown_rows * native_cell_size.height;
        geometry.first_y = mapping.first_row * native_cell_size.height;
        return geometry;
    }

  private:
    std::unique_ptr<PixelScreen> screen_;
    std::unique_ptr<TerminalOutput> characters_;
    // The last update drew the picture; false: the characters (none yet, or the picture too
    // small to keep its lines).
    bool shown_ = false;
    std::string note_;
};

}  // namespace

struct PixelOutputs::Reading {
    std::future<Fonts> fonts;
};

PixelOutputs::PixelOutputs() : reading_(std::make_unique<Reading>()) {}

bool PixelOutputs::built() {
    return true;
}

void PixelOutputs::read_fonts() {
    reading_->fonts = std::async(std::launch::async,
                                 [] { return cached_fonts(font_directory(), glyph_cache_path()); });
}

std::unique_ptr<TerminalOutput> PixelOutputs::make(GraphicsMode mode, CellSize cell,
                                                   std::unique_ptr<TerminalOutput> characters) {
    std::future<Fonts>& fonts = reading_->fonts;
    try {
        auto screen = fonts.valid() ? std::make_unique<PixelScreen>(mode, cell, fonts.get())
                                    : std::make_unique<PixelScreen>(mode, cell);
        return std::make_unique<PixelOutput>(std::move(screen), std::move(characters));
    } catch (const std::runtime_error&) {
        return characters;  // no fonts to draw the text with: characters it is
    }
}

#else

struct PixelOutputs::Reading {};

PixelOutputs::PixelOutputs() = default;

bool PixelOutputs::built() {
    return false;
}

void PixelOutputs::read_fonts() {}

std::unique_ptr<TerminalOutput> PixelOutputs::make(GraphicsMode /*mode*/, CellSize /*cell*/,
                                                   std::unique_ptr<TerminalOutput> characters) {
    return characters;
}

#endif  // RUPA_HAVE_PICTURE

PixelOutputs::~PixelOutputs() = default;

}  // namespace host::terminal
