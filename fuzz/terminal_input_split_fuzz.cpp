// Any run of codes as the terminal host reads them from ncurses, cut into reads anywhere (inside
// an escape sequence, a mouse report, between an ESC and what follows), with the escape delay
// running out at some points. The keys, mouse reports, sizes and pixel answers of the reads
// must be exactly those of the whole read at once between the points where the delay ran out:
// a cut never makes an ESC key, a stray key, or loses a report. What the decoder holds stays
// small however long a sequence runs.
//
// The input's bytes are read as codes by terminal_fuzz_codes.h, and: FB is the end of a read,
// FA the escape delay running out (the end of a read too).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#if __has_include("host/terminal/terminal_keys.h") && __has_include(<curses.h>)
#include "host/terminal/terminal_keys.h"
#include "terminal_fuzz_codes.h"

namespace {

using host::terminal::DecodedInput;

constexpr uint8_t read_end_byte = 0xFB;
constexpr uint8_t delay_over_byte = 0xFA;
// The most a decoder may hold: a sequence's start, its longest body and its last code.
constexpr std::size_t most_held = 80;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "terminal_input_split_fuzz: %s\n", what);
    std::abort();
}

// Decoded inputs one after another, as the host takes them: reports placed among all keys, the
// pixel answer at its place among all reports.
struct Taken {
    std::vector<platform::KeyEvent> keys;
    std::vector<host::terminal::MouseReport> mouse;
    std::vector<std::size_t> pixel_answer_places;  // reports before each answer
    std::vector<bool> pixel_answers;
    bool resized = false;

    void add(const DecodedInput& decoded) {
        if (decoded.pixel_reports) {
            pixel_answers.push_back(*decoded.pixel_reports);
            pixel_answer_places.push_back(mouse.size() + decoded.pixel_reports_before_mouse);
        }
        for (host::terminal::MouseReport report : decoded.mouse) {
            report.before_key += keys.size();
            mouse.push_back(report);
        }
        keys.insert(keys.end(), decoded.keys.begin(), decoded.keys.end());
        resized = resized || decoded.resized;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    host::terminal::InputDecoder decoder;
    Taken cut, whole;
    std::vector<int> read, since_delay;
    const auto end_read = [&] {
        cut.add(decoder.feed(read));
        if (decoder.held_count() > most_held) fault("the decoder holds too much");
        read.clear();
    };
    const auto delay_over = [&] {
        end_read();
        cut.add(decoder.finish());
        if (decoder.holding()) fault("something held after the delay ran out");
        // A stream read at once decodes each of its answers in one input; only its last shows.
        DecodedInput at_once = host::terminal::decode_input(since_delay);
        whole.add(at_once);
        since_delay.clear();
    };
    rupa_fuzz::read_codes(
        data, size,
        [&](int code) {
            read.push_back(code);
            since_delay.push_back(code);
        },
        [&](uint8_t byte) {
            if (byte == read_end_byte)
                end_read();
            else if (byte == delay_over_byte)
                delay_over();
            else
                return false;
            return true;
        });
    delay_over();
    if (cut.keys != whole.keys) fault("the keys of a cut stream differ from the whole one's");
    if (cut.mouse != whole.mouse) fault("the reports of a cut stream differ from the whole one's");
    if (cut.resized != whole.resized) fault("a new size is lost or made up by a cut");
    // Read at once, a stream keeps only its last answer; cut, each read keeps its own last.
    if (whole.pixel_answers.empty() != cut.pixel_answers.empty())
        fault("a pixel answer is lost or made up by a cut");
    if (!whole.pixel_answers.empty() &&
        (cut.pixel_answers.back() != whole.pixel_answers.back() ||
         cut.pixel_answer_places.back() != whole.pixel_answer_places.back()))
        fault("the last pixel answer differs, or stands elsewhere, in a cut stream");
    return 0;
}

#else
// Built without the terminal host: nothing to decode.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, std::size_t) {
    return 0;
}
#endif
