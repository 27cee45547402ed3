// The terminal front-end: the machine shown full-screen in the terminal the player started
// from, through ncursesw, and the terminal's keys given to the machine as PC-98 key presses.
// The picture is drawn in characters, or, where the terminal shows images (sixel or kitty),
// as the PC-98's own pixels (terminal_output.h).
#pragma once

#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/pointer_keys.h"
#include "host/terminal/terminal_detection.h"
#include "host/terminal/terminal_frame.h"
#include "host/terminal/terminal_graphics.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_mouse.h"
#include "host/terminal/terminal_output.h"
#include "host/terminal/terminal_picture.h"
#include "platform/host_interface.h"

struct screen;  // ncurses' SCREEN

namespace host::terminal {

// The player's settings, all from the environment.
// 8, 256 or 24bit: the colours to draw with, whatever the terminal claims.
inline constexpr const char* colours_variable = "RUPA_TERMINAL_COLOURS";
// A file that always holds the number of bytes written to the terminal so far (for measuring).
inline constexpr const char* byte_count_variable = "RUPA_BYTE_COUNT_FILE";
// RUPA_GRAPHICS (cells, sixel or kitty) is in terminal_detection.h.
// Milliseconds an ESC waits for the rest of a sequence, as every ncurses program reads it.
inline constexpr const char* escape_delay_variable = "ESCDELAY";

// The escape delay: how long after an ESC (or half a sequence) nothing more must come for it
// to be taken as it stands. 25 ms by default: a key typed alone still acts at once, and the
// bytes of one report, written together, come well within it even over a network. ESCDELAY
// chooses another, kept within 10 ms (shorter would cut sequences that a busy terminal or a
// multiplexer sends in pieces) and 1 s (ncurses' own default, the longest anyone waits).
inline constexpr int default_escape_delay_ms = 25;
inline constexpr int shortest_escape_delay_ms = 10;
inline constexpr int longest_escape_delay_ms = 1000;
int escape_delay_of(const char* setting);

// The mode the setting names, if it names one.
std::optional<ColourMode> colour_setting(const char* setting);
// The colour mode: the setting when it names one, else what tmux says its clients show (inside
// tmux, where it answered), else direct colour when COLORTERM says truecolor or 24bit, else 256
// colours when terminfo counts that many, else eight.
ColourMode choose_colour_mode(const char* setting, const char* colorterm, int terminfo_colours,
                              std::optional<ColourMode> multiplexer_clients = std::nullopt);
// What a terminal type's terminfo entry gives: direct with its RGB or Tc flag, 256 when it
// counts that many colours, else eight. Leaves ncurses' own terminal as it was.
ColourMode terminfo_colour_mode(const std::string& type);
// Runs a command with no terminal (its input and errors /dev/null) and gives what it wrote to
// its output within limit_ms; a command still running then is ended.
std::string command_output(const std::vector<std::string>& command, int limit_ms);

// A terminfo string as tputs() sends it where no delay is due: its padding ("$<5>", "$<2*/>")
// taken out. The strings expanded so are written in one go at the end, where a delay would
// hold nothing back.
std::string without_padding(std::string_view capability);

// Takes the locale from the environment; when that does not exist or its character set is not
// UTF-8, C.UTF-8 instead, because the terminal is always written UTF-8. False when no UTF-8
// locale exists at all.
bool choose_utf8_locale();

class TerminalHost final : public platform::Host {
  public:
    TerminalHost() = default;
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    // Takes the terminal over; false, with the reason, when there is none to take.
    bool start(std::string& error);
    // The exit status after a start that failed: 2 for a terminal type it cannot draw on (or
    // TERM unset), 1 otherwise.
    int start_failure_status() const { return failure_status_; }
    std::optional<platform::KeyEvent> next_key(int timeout_ms) override;
    void program_ending(int status) override;
    void show_and_wait(int milliseconds) override;
    // Gives the terminal back as it was found; later calls do nothing.
    void restore();
    // What the picture is drawn with: characters, or the PC-98's pixels as images.
    GraphicsMode graphics_mode() const;
    // Why a forced image mode was not used, or why a terminal that shows images got the
    // characters (one line, for standard error once the terminal is given back); empty when
    // nothing was refused.
    const std::string& note() const { return note_; }

  private:
    using Clock = std::chrono::steady_clock;
    // Sends the questions (which images the terminal takes, its cell size); no wait.
    void ask_terminal(std::optional<GraphicsMode> forced);
    // Switches to pixels where the detection says so and they can be drawn; whether it did.
    bool start_pixels(const Detection& detection);
    // Reads the answers until DA1's, or until the first frame may wait no longer.
    void wait_for_answers();
    // The terminal's answers are no keys; they may bring the images.
    void take_late_answers(std::vector<int>& codes);
    // What an ending signal or restore() writes, for the mode drawn in now.
    void take_restore_bytes();
    void draw();
    // False when no key came; ends the program when the terminal is gone.
    bool read_input();
    // A new size or a continue after a stop, noted by the signal handlers.
    void take_signals();
    void take_size();
    [[noreturn]] void terminal_gone();
    void write_terminal(const std::string& bytes);
    std::optional<platform::KeyEvent> take_pending(KeyRead read);
    // The read's keys and mouse reports, in the order they came, into pending_.
    void take_decoded(const DecodedInput& decoded);
    MouseGeometry mouse_geometry() const;
    // The terminal said whether its reports count pixels.
    void take_pixel_answer(bool pixels);

    ::screen* screen_ = nullptr;
    int failure_status_ = 1;
    bool active_ = false;
    bool need_full_ = true;
    bool drawn_ = false;  // a first frame was drawn
    int rows_ = 0, columns_ = 0;
    PendingInput pending_;
    InputDecoder decoder_;
    int escape_delay_ms_ = default_escape_delay_ms;
    Clock::time_point held_until_{};  // when what the decoder holds is taken as it stands
    bool read_cut_ = false;           // the last read stopped at its most codes
    MouseButtons mouse_buttons_;      // which buttons the reports say are down
    bool mouse_on_ = false;           // reporting asked for
    bool pixel_reports_ = false;      // the terminal said its reports count pixels
    std::string restore_bytes_;
    std::string restore_tail_;
    int byte_count_fd_ = -1;
    std::string note_;
    unsigned long long bytes_written_ = 0;
    // The terminal's answers may still come, until answers_until_.
    bool answers_outstanding_ = false;
    LateAnswers late_answers_;
    Clock::time_point answers_until_{};
    // How long the first frame waits for them, and until when.
    Clock::duration first_frame_wait_{};
    Clock::time_point first_frame_until_{};
    Clock::time_point hold_until_{};  // when held bytes become keys
    // Inside tmux, its answer about the clients' colours, until it is taken.
    std::future<std::string> tmux_clients_;
    Clock::time_point tmux_asked_at_{};
    // The colours tmux's answer gives, once it is there: wait_ms at most from the question.
    std::optional<ColourMode> take_tmux_answer(int wait_ms);
    // A late answer changes the characters' colours.
    void take_late_tmux_answer();
    PixelOutputs pixel_outputs_;
    // Characters until the answers (or the setting) bring pixels.
    std::unique_ptr<TerminalOutput> output_ = std::make_unique<CharacterOutput>(ColourMode::eight);
};

}  // namespace host::terminal
