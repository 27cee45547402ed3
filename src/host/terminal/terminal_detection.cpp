/*
 * Finds out how a terminal can show pictures by sending it queries and reading the answers out of
 * its input. detect_graphics sends the text of detection_query and feeds what comes back to an
 * AnswerReader, which sorts answers from other bytes such as typed keys and returns the latter
 * untouched. The device attributes are asked last, and their answer marks the reader as finished.
 * LateAnswers runs the same reader over input that arrives afterwards. The other functions read
 * settings and environment values, or work out the colours of a tmux session's clients.
 */
#include "host/terminal/terminal_detection.h"

#include <strings.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace host::terminal {

namespace {

constexpr char escape = '\x1B';
// The kitty query of a one-pixel image, which a kitty terminal answers under this id.
constexpr const char* kitty_query = "\x1B_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\";
constexpr const char* kitty_answer_keys = "i=31";
constexpr const char* kitty_answer_ok = "OK";
constexpr const char* cell_size_query = "\x1B[16t";
constexpr const char* device_attributes_query = "\x1B[c";
// XTSMGRAPHICS: the sixel area now, the largest area allowed, the number of colour registers.
constexpr const char* sixel_limits_query = "\x1B[?2;1;0S\x1B[?2;4;0S\x1B[?1;1;0S";
constexpr long registers_item = 1;
constexpr long geometry_item = 2;
constexpr long success_status = 0;
// Sane bounds for what a terminal reports of its sixel limits.
constexpr long largest_sixel_side = 1L << 20;
constexpr long most_registers = 1L << 16;
constexpr const char* sixel_attribute = "4";
constexpr const char* cell_size_report = "6";
// Sane limits for what a terminal reports, and for sequences being read.
constexpr long smallest_cell_side = 2;
constexpr long largest_cell_side = 128;
// A sequence that has not ended within this many bytes is no longer waited for and counts as other
// input.
constexpr std::size_t longest_answer = 1024;

// Empty pieces are kept, so fields hold their places: "6;;8" gives three parts and an empty text
// gives one. The parts are views into the text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

long number_of(std::string_view digits) {
    // Nine digits fit a long of 32 bits, so the sum below cannot overflow. The -1 stands for
    // anything that is not a plain number.
    if (digits.empty() || digits.size() > 9) return -1;
    long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Digits, the colon, the semicolon and the characters from < to ?, the last of which opens a
// private answer.
bool csi_parameter_byte(unsigned char c) {
    return c >= 0x30 && c <= 0x3F;
}
bool csi_intermediate_byte(unsigned char c) {
    return c >= 0x20 && c <= 0x2F;
}
bool csi_final_byte(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}

}  // namespace

// Case does not matter. An unknown name gives the same result as no setting at all.
std::optional<GraphicsMode> forced_graphics_mode(const char* setting) {
    if (setting == nullptr) return std::nullopt;
    for (GraphicsMode mode : {GraphicsMode::cells, GraphicsMode::sixel, GraphicsMode::kitty})
        if (strcasecmp(setting, graphics_mode_name(mode)) == 0) return mode;
    return std::nullopt;
}

// forced_graphics_mode compares settings with these names, so changing one changes what a user may
// write.
const char* graphics_mode_name(GraphicsMode mode) {
    switch (mode) {
        case GraphicsMode::sixel:
            return "sixel";
        case GraphicsMode::kitty:
            return "kitty";
        case GraphicsMode::cells:
            break;
    }
    return "cells";
}

// Checked while still long, so the casts below cannot cut a huge value down to one that looks
// usable.
std::optional<CellSize> usable_cell_size(long width, long height) {
    if (width < smallest_cell_side || width > largest_cell_side || height < smallest_cell_side ||
        height > largest_cell_side)
        return std::nullopt;
    return CellSize{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<CellSize> window_cell_size(int fd) {
    winsize size{};
    // The column and row counts are divisors below, so a zero in either ends here.
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return std::nullopt;
    // A window of 1280 by 800 pixels with 80 columns and 25 rows has cells of 16 by 32. A terminal
    // that leaves its pixel size at 0 gets a cell of 0, which usable_cell_size refuses.
    return usable_cell_size(size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row);
}

int answer_wait_ms(const char* setting) {
    if (setting == nullptr || *setting == '\0') return detection_timeout_ms;
    // Text without a leading number reads as 0 and so falls back to the default; "300ms" reads as
    // 300.
    const long asked = std::strtol(setting, nullptr, 10);
    if (asked <= 0) return detection_timeout_ms;
    return static_cast<int>(std::min<long>(asked, longest_detection_timeout_ms));
}

// Unlike answer_wait_ms, this accepts a setting of 0, and a single character that is no digit
// makes the whole setting void.
int first_frame_wait_of(const char* setting, const char* term, const char* kitty_window) {
    const bool kitty = (term != nullptr && std::string_view(term).rfind("xterm-kitty", 0) == 0) ||
                       (kitty_window != nullptr && *kitty_window != '\0');
    const int usual = kitty ? kitty_first_frame_wait_ms : first_frame_wait_ms;
    if (setting == nullptr || *setting == '\0') return usual;
    long wait = 0;
    for (const char* digit = setting; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') return usual;
        // Capped at each digit, so a long row of digits cannot overflow, while the characters
        // after the cap are still checked.
        wait = std::min<long>(wait * 10 + (*digit - '0'), longest_first_frame_wait_ms);
    }
    return static_cast<int>(wait);
}

std::string detection_query(bool ask_protocol, bool ask_sixel_limits) {
    std::string query;
    if (ask_protocol) query += kitty_query;
    query += cell_size_query;
    if (ask_sixel_limits) query += sixel_limits_query;
    // Has to stay last: its answer ends the reading, and answers to queries placed behind it would
    // arrive after detect_graphics had stopped listening.
    query += device_attributes_query;
    return query;
}

Questions questions_for(const char* term, const char* tmux, const char* sty) {
    const std::string_view type = term != nullptr ? term : "";
    // No terminal type, a dumb one or the Linux console: nothing is sent at all.
    if (type.empty() || type == "dumb" || type == "linux" || type.rfind("linux-", 0) == 0)
        return Questions::none;
    // The variables catch a multiplexer whatever TERM says, and the type catches one whose
    // variables are not passed on.
    const bool multiplexer = (tmux != nullptr && *tmux != '\0') ||
                             (sty != nullptr && *sty != '\0') || type.rfind("screen", 0) == 0 ||
                             type.rfind("tmux", 0) == 0;
    return multiplexer ? Questions::plain : Questions::all;
}

MultiplexerMode forced_in_multiplexer(std::optional<GraphicsMode> forced, Questions questions,
                                      const char* tmux, const char* sty) {
    // Outside a multiplexer, or with characters forced, the choice stands and there is no message.
    if (questions != Questions::plain || !forced || *forced == GraphicsMode::cells)
        return {forced, {}};
    // With both variables set, tmux is the one named.
    const std::string name = tmux != nullptr && *tmux != '\0' ? "tmux"
                             : sty != nullptr && *sty != '\0' ? "screen"
                                                              : "the terminal multiplexer";
    const std::string setting = std::string(graphics_variable) + "=" + graphics_mode_name(*forced);
    if (*forced == GraphicsMode::kitty)
        return {GraphicsMode::cells,
                setting + ": " + name +
                    " passes no kitty images on; the picture was drawn in characters"};
    // Forced sixel becomes no choice at all, so that detect_graphics still takes sixel when the
    // multiplexer's own answer lists it.
    return {std::nullopt,
            setting + ": " + name +
                " did not say it shows sixel images; the picture was drawn in characters"};
}

// Bytes may come in pieces of any size. Each pass either removes something from the front of
// pending_ or returns to wait, so the loop ends; an unfinished sequence stays in pending_ for the
// next call.
void AnswerReader::feed(std::string_view bytes) {
    pending_.append(bytes);
    while (!pending_.empty()) {
        if (pending_[0] != escape) {
            const std::size_t next = pending_.find(escape);
            const std::size_t plain = next == std::string::npos ? pending_.size() : next;
            other_.append(pending_, 0, plain);
            pending_.erase(0, plain);
            continue;
        }
        const long length = answer_length();
        if (length == 0) return;  // wait for the rest
        // The sign says whose bytes they are and the size how many: positive for an answer,
        // negative for input to be passed on.
        const auto count = static_cast<std::size_t>(length < 0 ? -length : length);
        if (length > 0) {
            take_answer(std::string_view(pending_).substr(0, count));
        } else {
            other_.append(pending_, 0, count);
        }
        pending_.erase(0, count);
    }
}

// Gives up on a sequence that has not ended; its bytes join the other input, behind what came
// before them.
void AnswerReader::flush() {
    other_ += pending_;
    pending_.clear();
}

std::string AnswerReader::take_other_bytes() {
    std::string bytes;
    bytes.swap(other_);
    return bytes;
}

// Measures the sequence at the front of pending_, which must start with an escape. Positive is the
// length of an answer, negative the length of something else, and 0 means more bytes are needed.
long AnswerReader::answer_length() const {
    // An escape by itself may be the Escape key or the start of an answer; it is held until
    // another byte or a flush settles it.
    if (pending_.size() < 2) return 0;
    const std::size_t limit = std::min(pending_.size(), longest_answer);
    if (pending_[1] == '_') {
        // An application program command: ESC _ ... ESC backslash.
        const std::size_t end = pending_.find(string_terminator, 2);
        // The terminator is two bytes long and counts as part of the answer.
        if (end != std::string::npos && end + 2 <= longest_answer)
            return static_cast<long>(end + 2);
        return pending_.size() >= longest_answer ? -1 : 0;
    }
    // Neither kind of answer starts this way. Just the escape is passed on, and feed looks at what
    // follows afresh.
    if (pending_[1] != '[') return -1;
    std::size_t i = 2;
    while (i < limit && csi_parameter_byte(static_cast<unsigned char>(pending_[i]))) ++i;
    while (i < limit && csi_intermediate_byte(static_cast<unsigned char>(pending_[i]))) ++i;
    // The sequence has no final byte yet: wait, unless it is already too long.
    if (i >= limit) return pending_.size() >= longest_answer ? -1 : 0;
    if (!csi_final_byte(static_cast<unsigned char>(pending_[i]))) return -1;
    const std::string_view sequence = std::string_view(pending_).substr(0, i + 1);
    // Without the two opening bytes and the final one: of the ten bytes of ESC [6;32;16t the seven
    // in "6;32;16" are left.
    const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
    const char final = sequence.back();
    if (final == 'c' && !parameters.empty() && parameters[0] == '?')
        return static_cast<long>(sequence.size());
    if (final == 't' && parameters.rfind(std::string(cell_size_report) + ";", 0) == 0)
        return static_cast<long>(sequence.size());
    if (final == 'S' && !parameters.empty() && parameters[0] == '?')
        return static_cast<long>(sequence.size());
    // Passed on whole, so that an arrow key's ESC [ A stays together as three bytes.
    return -static_cast<long>(sequence.size());  // a key, say
}

// Takes one complete sequence that answer_length has accepted; the lengths cut off below rely on
// that.
void AnswerReader::take_answer(std::string_view sequence) {
    if (sequence[1] == '_') {
        // Two bytes at each end are the opening and the terminator.
        const std::string_view body = sequence.substr(2, sequence.size() - 4);
        if (body.empty() || body[0] != 'G') return;
        const std::size_t semicolon = body.find(';');
        if (semicolon == std::string_view::npos) return;
        const auto keys = split(body.substr(1, semicolon - 1), ',');
        const bool ours = std::find(keys.begin(), keys.end(), kitty_answer_keys) != keys.end();
        // "Gi=31;OK" counts. An error text or another id changes nothing, though the sequence is
        // still swallowed and does not reach the typed input.
        if (ours && body.substr(semicolon + 1) == kitty_answer_ok) kitty_ = true;
        return;
    }
    const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
    if (sequence.back() == 'c') {
        // The question mark is dropped first. "?62;4;6" lists 4 and so means sixel; whole fields
        // are compared, so 42 would not.
        const auto attributes = split(parameters.substr(1), ';');
        if (std::find(attributes.begin(), attributes.end(), sixel_attribute) != attributes.end())
            sixel_ = true;
        // Set with or without sixel, because this is the answer to the last query.
        finished_ = true;
        return;
    }
    if (sequence.back() == 'S') {
        take_graphics_attributes(parameters.substr(1));
        return;
    }
    const auto fields = split(parameters, ';');
    if (fields.size() == 3) {
        // The report gives the height before the width. A size that is not usable leaves an
        // earlier one in place.
        const long height = number_of(fields[1]);
        const long width = number_of(fields[2]);
        if (auto size = usable_cell_size(width, height)) cell_size_ = size;
    }
}

void AnswerReader::take_graphics_attributes(std::string_view parameters) {
    // Item ; status ; values. Only a success counts, and only with the values its item has:
    // a terminal that names another item than was asked, or fails, says nothing.
    const auto fields = split(parameters, ';');
    // A status that is no number reads as -1 and so fails this test too.
    if (fields.size() < 3 || number_of(fields[1]) != success_status) return;
    const long item = number_of(fields[0]);
    if (item == registers_item && fields.size() == 3) {
        const long registers = number_of(fields[2]);
        if (registers >= 1 && registers <= most_registers)
            sixel_limits_.registers = static_cast<int>(registers);
    } else if (item == geometry_item && fields.size() == 4) {
        const long width = number_of(fields[2]), height = number_of(fields[3]);
        // Either side out of bounds discards the whole report, so width and height are updated
        // together.
        if (width < 1 || height < 1 || width > largest_sixel_side || height > largest_sixel_side)
            return;
        // The area now and the largest allowed: an image must fit both.
        sixel_limits_.width =
            static_cast<int>(std::min<long>(width, sixel_limits_.width.value_or(width)));
        // Each side keeps its smallest value: 1000 by 800 followed by 4096 by 600 leaves 1000 by
        // 600. The first report has nothing to be compared with and stands as it is.
        sixel_limits_.height =
            static_cast<int>(std::min<long>(height, sixel_limits_.height.value_or(height)));
    }
}

Detection detect_graphics(std::optional<GraphicsMode> forced, const ByteSink& send,
                          const ByteSource& receive, int timeout_ms, Questions questions) {
    Detection detection;
    if (forced == GraphicsMode::cells) return detection;
    // A terminal that must not be asked is taken at the user's word, or left at the default mode.
    if (questions == Questions::none) {
        if (forced) detection.mode = *forced;
        return detection;
    }
    // Multiplexers are asked only what they answer for themselves.
    send(detection_query(!forced.has_value() && questions == Questions::all,
                         questions == Questions::all));
    using clock = std::chrono::steady_clock;
    // One deadline for all the reads together, so that bytes trickling in cannot stretch the wait.
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    AnswerReader reader;
    while (!reader.finished()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) break;
        const std::string bytes = receive(static_cast<int>(left));
        // An empty read ends the waiting even with time left.
        if (bytes.empty()) break;
        reader.feed(bytes);
    }
    // Before the results are collected, so that a half-read sequence ends up in typed and is not
    // lost.
    reader.flush();
    detection.answered = reader.finished();
    detection.cell_size = reader.cell_size();
    detection.sixel_limits = reader.sixel_limits();
    detection.typed = reader.take_other_bytes();
    // A forced mode overrides the answers, but the cell size and sixel limits they gave are kept.
    if (forced) {
        detection.mode = *forced;
    } else if (reader.kitty()) {
        detection.mode = GraphicsMode::kitty;  // the richer protocol where a terminal has both
    } else if (reader.sixel()) {
        detection.mode = GraphicsMode::sixel;
    }
    return detection;
}

Detection LateAnswers::seen() const {
    Detection seen;
    seen.answered = reader_.finished();
    seen.cell_size = reader_.cell_size();
    seen.sixel_limits = reader_.sixel_limits();
    if (reader_.kitty()) {
        seen.mode = GraphicsMode::kitty;
    } else if (reader_.sixel()) {
        seen.mode = GraphicsMode::sixel;
    }
    return seen;
}

// Removes answers from codes and leaves the rest in order. An answer may be split over several
// calls, since the reader keeps its unfinished part.
Detection LateAnswers::take(std::vector<int>& codes) {
    constexpr int last_byte = 0xFF;
    std::vector<int> kept;
    kept.reserve(codes.size());
    const auto pass_on = [&] {
        // Through unsigned char, so that a byte such as 0xE3 stays 227 where char is signed and
        // would make it -29.
        for (char byte : reader_.take_other_bytes())
            kept.push_back(static_cast<unsigned char>(byte));
    };
    // Runs of bytes go through the reader; ncurses' key codes stay where they are, and one
    // between two halves means they are no answer.
    for (int code : codes) {
        if (code >= 0 && code <= last_byte) {
            const char byte = static_cast<char>(code);
            reader_.feed(std::string_view(&byte, 1));
            continue;
        }
        // Flushed before the key code is added, so that the bytes held back keep their place in
        // front of it.
        reader_.flush();
        pass_on();
        kept.push_back(code);
    }
    // No flush here: an unfinished sequence waits for the next call, or for release when no more
    // is expected.
    pass_on();
    codes.swap(kept);
    return seen();
}

std::vector<int> LateAnswers::release() {
    reader_.flush();
    std::vector<int> codes;
    for (char byte : reader_.take_other_bytes()) codes.push_back(static_cast<unsigned char>(byte));
    return codes;
}

std::vector<std::string> tmux_clients_command(const char* pane) {
    std::vector<std::string> command = {"tmux", "display-message", "-p"};
    if (pane != nullptr && *pane != '\0') command.insert(command.end(), {"-t", pane});
    // The lone semicolon is an argument of its own and separates two tmux commands. The output is
    // the session's id on the first line, then one line a client with session, features and
    // terminal name between tabs, which is the form tmux_clients_colours reads.
    command.insert(command.end(), {"#{session_id}", ";", "list-clients", "-F",
                                   "#{session_id}\t#{client_termfeatures}\t#{client_termname}"});
    return command;
}

// Gives the colours that the least able client can show, so that all of those counted can show
// them. Clients of the session itself decide; when it has none listed, those of every session do,
// and with no usable line there is no result.
std::optional<ColourMode> tmux_clients_colours(
    std::string_view answer, const std::function<ColourMode(const std::string&)>& terminfo) {
    // Puts the modes in order from fewest colours to most.
    const auto rank = [](ColourMode mode) {
        return mode == ColourMode::eight ? 0 : mode == ColourMode::indexed_256 ? 1 : 2;
    };
    std::vector<std::string_view> lines;
    // A newline at the end of the answer adds no empty line.
    for (std::size_t at = 0; at < answer.size();) {
        std::size_t end = answer.find('\n', at);
        if (end == std::string_view::npos) end = answer.size();
        lines.push_back(answer.substr(at, end - at));
        at = end + 1;
    }
    if (lines.empty()) return std::nullopt;
    const std::string_view session = lines.front();
    std::optional<ColourMode> own, any;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t tab = line.find('\t');
        const std::size_t second = tab == std::string_view::npos ? tab : line.find('\t', tab + 1);
        // A line without both tabs is skipped.
        if (second == std::string_view::npos) continue;
        const std::string_view features = line.substr(tab + 1, second - tab - 1);
        bool rgb = false, colours_256 = false;
        // Runs once even for an empty list, and ends because at then stands past the size.
        for (std::size_t at = 0; at <= features.size();) {
            std::size_t end = features.find(',', at);
            if (end == std::string_view::npos) end = features.size();
            const std::string_view feature = features.substr(at, end - at);
            rgb = rgb || feature == "RGB";
            colours_256 = colours_256 || feature == "256";
            at = end + 1;
        }
        ColourMode mode = rgb ? ColourMode::direct
                              : colours_256 ? ColourMode::indexed_256 : ColourMode::eight;
        const ColourMode listed = terminfo(std::string(line.substr(second + 1)));
        // The terminal's own description can raise what the feature list says but not lower it.
        if (rank(listed) > rank(mode)) mode = listed;
        const auto take = [&](std::optional<ColourMode>& least) {
            // With one client at direct colour and another at 256 colours, the result is 256.
            if (!least || rank(mode) < rank(*least)) least = mode;
        };
        take(any);
        if (!session.empty() && line.substr(0, tab) == session) take(own);
    }
    return own ? own : any;
}

}  // namespace host::terminal
