// What the terminal can show, asked once at the start: which image protocol it speaks and the
// size of its cells.
//
// The kitty graphics query, the cell size report (CSI 16 t), the sixel limits (XTSMGRAPHICS:
// the sixel area now, the largest one allowed, the colour registers) and the primary device
// attributes (DA1, CSI c) go out together. Terminals answer in order and every terminal answers
// DA1, so its answer is the last; a DA1 answer with parameter 4 means sixel. The player waits
// for them only a moment (first_frame_wait_ms): past that it draws in characters and takes the
// answers out of its input as they come, switching to images when they say so. Bytes that are
// no answer (keys) are handed on.
// Multiplexers and consoles that do not know the kitty query would show it (tmux and screen take
// it for a window title), so they are asked only what they understand, or nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/terminal_picture.h"

namespace host::terminal {

enum class GraphicsMode : uint8_t { cells, sixel, kitty };
// ST: ends a kitty image command, a sixel image and the terminal's answers to the former.
inline constexpr const char* string_terminator = "\x1B\\";

// cells, sixel or kitty forces that mode; unset or anything else asks the terminal.
inline constexpr const char* graphics_variable = "RUPA_GRAPHICS";
// How long after the start the terminal's answers are still taken as answers.
inline constexpr int detection_timeout_ms = 2000;
// The same in milliseconds, when a slow link needs more (or a terminal less).
inline constexpr const char* graphics_wait_variable = "RUPA_GRAPHICS_WAIT_MS";
inline constexpr int longest_detection_timeout_ms = 10000;
// The time answers are waited for: the setting's when it is a positive number (at most the
// longest), detection_timeout_ms otherwise.
int answer_wait_ms(const char* setting);
// How long the first frame waits for the answers, counted from the questions: a terminal that
// answers at once is then shown the picture first, even where it needs the processor rupa is
// starting on to answer; one that does not answer sees characters almost as soon. The setting
// (milliseconds, 0 for no wait) is for slow links, where the answers take a round trip.
inline constexpr const char* first_frame_wait_variable = "RUPA_FIRST_FRAME_WAIT_MS";
inline constexpr int first_frame_wait_ms = 2;
// kitty reads what its program writes only every input_delay (3 ms unless set otherwise), so
// it answers some 4 ms after the questions: where it says it is the terminal (TERM xterm-kitty,
// or KITTY_WINDOW_ID set), it is waited for longer.
inline constexpr int kitty_first_frame_wait_ms = 8;
inline constexpr int longest_first_frame_wait_ms = 1000;
// However late the first frame comes, it gives the terminal this long (or the setting's wait,
// if shorter) to answer: where rupa and the terminal share one processor, rupa's start may have
// taken all of the wait before the terminal was let run.
inline constexpr int least_first_frame_wait_us = 500;
// The setting's wait when it is a whole number (at most the longest); otherwise
// kitty_first_frame_wait_ms where TERM or KITTY_WINDOW_ID (either may be null) says kitty,
// first_frame_wait_ms elsewhere.
int first_frame_wait_of(const char* setting, const char* term = nullptr,
                        const char* kitty_window = nullptr);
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
// The cell size the kernel knows for the terminal on fd, where the terminal told it.
std::optional<CellSize> window_cell_size(int fd);

// What a sixel terminal takes, as far as its XTSMGRAPHICS answers say: terminals answer these
// differently (some with the wrong item, some not at all), so an answer is a hint and a missing
// one is unknown.
struct SixelLimits {
    // The largest image in pixels: the smaller of the areas answered (the area now, which a
    // window smaller than the largest allowed bounds, and the largest allowed).
    std::optional<int> width, height;
    std::optional<int> registers;  // colour registers
    friend bool operator==(const SixelLimits&, const SixelLimits&) = default;
};

// The questions: the kitty query when the protocol is to be found out, then the cell size
// report, the sixel limits when asked for, then DA1.
std::string detection_query(bool ask_protocol, bool ask_sixel_limits = false);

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
    const SixelLimits& sixel_limits() const { return sixel_limits_; }
    // The bytes that were no answer, in the order they came.
    std::string take_other_bytes();

  private:
    // Length of the sequence at the start of pending_: 0 when it is still incomplete,
    // negative when it is no answer (its -length bytes are passed on).
    long answer_length() const;
    void take_answer(std::string_view sequence);
    void take_graphics_attributes(std::string_view parameters);

    std::string pending_;
    std::string other_;
    bool finished_ = false;
    bool kitty_ = false;
    bool sixel_ = false;
    std::optional<CellSize> cell_size_;
    SixelLimits sixel_limits_;
};

// What the terminal sends within timeout_ms; empty only when that time passed with nothing.
using ByteSource = std::function<std::string(int timeout_ms)>;
using ByteSink = std::function<void(std::string_view bytes)>;

struct Detection {
    GraphicsMode mode = GraphicsMode::cells;
    std::optional<CellSize> cell_size;
    SixelLimits sixel_limits;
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

// Inside tmux, the pane's TERM says what tmux takes, not what the player's terminal shows: tmux
// maps the colours down to what each client's terminal has, and for one it takes to have eight
// colours (TERM=xterm where its own questions found nothing more) the 256-colour greys become
// black. So tmux is asked, as a command, which clients show the pane's session and what each
// has: its features (256, RGB) and its terminal type, whose terminfo entry counts its colours.
//
// The command: the session of the pane (TMUX_PANE, where it is set), then every client's
// session, features and terminal type, a line each.
std::vector<std::string> tmux_clients_command(const char* pane);
// The colours every client showing the pane's session has (every client's, where none shows
// it): direct with the RGB feature, 256 with the 256 one, else what terminfo(type) gives.
// Nothing when the answer names no client.
std::optional<ColourMode> tmux_clients_colours(
    std::string_view answer, const std::function<ColourMode(const std::string&)>& terminfo);
// How long the first frame waits for tmux's answer at most; a later one still changes the
// colours.
inline constexpr int tmux_answer_wait_ms = 100;
// A tmux that has not answered by then is given up.
inline constexpr int tmux_answer_limit_ms = 1000;

}  // namespace host::terminal
