// The terminal host's key decoder: what ncurses hands over in one read, as PC-98 key presses,
// and what the program then reads for them.
#define NCURSES_NOMACROS
#include "host/terminal/terminal_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "pc98/keyboard.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

using host::terminal::decode_input;
using host::terminal::DecodedInput;
using host::terminal::InputDecoder;
using host::terminal::MouseReport;
using host::terminal::sequences_to_define;
using platform::KeyEvent;
using platform::Pc98Key;

// The three modifier bits are combined with |. In the read_key table further down they make up the
// high byte of the code: 0x01 for shift, 0x08 for grph and 0x10 for ctrl. ALT on the terminal is
// grph here.
constexpr uint8_t shift = platform::shift_bit;
constexpr uint8_t grph = platform::grph_bit;
constexpr uint8_t ctrl = platform::ctrl_bit;

// Goes through platform::key_press, so the character that a named key carries is the platform's
// choice and the expectations need not repeat it.
KeyEvent key(Pc98Key k, uint8_t modifiers = 0) {
    return platform::key_press(k, modifiers);
}
// A key known by its character: the key field is Pc98Key::character for all of them, and the byte
// alone tells them apart. Space is expected as the named key Pc98Key::space, not as typed(' ').
KeyEvent typed(uint8_t character, uint8_t modifiers = 0) {
    return {Pc98Key::character, character, modifiers};
}

// One code for each byte, as ncurses gives them when it recognises no sequence. A literal passed
// here ends at its first NUL, so the NUL case spells its codes out. A "\x1B" in a literal also
// swallows any hex digits after it, so a letter from a to f cannot follow it directly.
std::vector<int> bytes(const std::string& text) {
    std::vector<int> codes;
    // Without the cast a platform with signed char would turn 0xE3 into -29 instead of 227, which
    // is no byte code.
    for (char c : text) codes.push_back(static_cast<unsigned char>(c));
    return codes;
}

std::string describe(const std::vector<KeyEvent>& keys) {
    std::string text;
    for (const KeyEvent& k : keys) {
        // Even a key of eight hex digits makes 30 characters with a two-digit character and
        // modifier, so 48 holds it with its NUL. Anything longer would be cut, not overrun.
        char one[48];
        std::snprintf(one, sizeof one, "{key %02X char %02X mod %02X} ", static_cast<int>(k.key),
                      k.character, k.modifiers);
        text += one;
    }
    // An empty list gets a word of its own, so a failure message shows that no key came out.
    return text.empty() ? "(none)" : text;
}

// The codes stand for one whole read with nothing after it, which is why a lone ESC at the end is
// expected as the ESC key and "\x1B[" as alt+[.
struct DecodeCase {
    const char* name;
    std::vector<int> codes;
    std::vector<KeyEvent> expected;
};

// The modifier number in a sequence is 1 plus the bits shift 1, alt 2, ctrl 4: "1;6" is 1+1+4,
// ctrl+shift, and "1;8" is 1+1+2+4, all three. Some keys change name on the way: End and F1 both
// become help, Page Up is roll_down and Page Down is roll_up. A sequence that means no key is
// dropped whole, so none of its bytes may show up as typed characters.
std::vector<DecodeCase> decode_cases() {
    return {
        // ncurses key codes from terminfo (the plain named keys are in host_keys_test)
        {"backspace key code", {KEY_BACKSPACE}, {key(Pc98Key::bs)}},
        {"shift+down (kind)", {KEY_SF}, {key(Pc98Key::down, shift)}},
        {"shift+left", {KEY_SLEFT}, {key(Pc98Key::left, shift)}},
        {"shift+delete", {KEY_SDC}, {key(Pc98Key::del, shift)}},
        {"F2 is no key", {KEY_F(2)}, {}},
        {"mouse is no key", {KEY_MOUSE}, {}},
        // bytes
        {"CTRL+H stays a control code", {0x08}, {typed(0x08)}},
        {"capital letter", {'Q'}, {typed('Q')}},
        {"CTRL+E", {0x05}, {typed(0x05)}},
        {"CTRL+S", {0x13}, {typed(0x13)}},
        {"CTRL+D", {0x04}, {typed(0x04)}},
        {"CTRL+X", {0x18}, {typed(0x18)}},
        {"CTRL+V", {0x16}, {typed(0x16)}},
        {"NUL is no key", {0x00}, {}},
        {"UTF-8 bytes are no key", bytes("\xE3\x83\xAB"), {}},
        {"several in one read",
         bytes("zx q"),
         {typed('z'), typed('x'), key(Pc98Key::space), typed('q')}},
        // ALT as an ESC prefix
        {"alt+x", bytes("\x1Bx"), {typed('x', grph)}},
        {"alt+up", {0x1B, KEY_UP}, {key(Pc98Key::up, grph)}},
        {"alt+escape", bytes("\x1B\x1B"), {key(Pc98Key::esc, grph)}},
        {"alt+enter", bytes("\x1B\r"), {key(Pc98Key::return_key, grph)}},
        {"escape then a letter in the next read", bytes("\x1B"), {key(Pc98Key::esc)}},
        {"alt+[ alone", bytes("\x1B["), {typed('[', grph)}},
        {"alt+O alone", bytes("\x1BO"), {typed('O', grph)}},
        // sequences that arrive as loose bytes
        {"CSI up", bytes("\x1B[A"), {key(Pc98Key::up)}},
        {"SS3 up", bytes("\x1BOA"), {key(Pc98Key::up)}},
        {"CSI 1;2 A is shift+up", bytes("\x1B[1;2A"), {key(Pc98Key::up, shift)}},
        {"CSI 1;5 B is ctrl+down", bytes("\x1B[1;5B"), {key(Pc98Key::down, ctrl)}},
        {"CSI 1;3 C is alt+right", bytes("\x1B[1;3C"), {key(Pc98Key::right, grph)}},
        {"CSI 1;8 D is all three", bytes("\x1B[1;8D"), {key(Pc98Key::left, shift | grph | ctrl)}},
        {"CSI 1;2 H is shift+home", bytes("\x1B[1;2H"), {key(Pc98Key::home_clr, shift)}},
        {"CSI 1;6 F is ctrl+shift+end", bytes("\x1B[1;6F"), {key(Pc98Key::help, shift | ctrl)}},
        {"CSI 2;2 ~ is shift+insert", bytes("\x1B[2;2~"), {key(Pc98Key::ins, shift)}},
        {"CSI 3;5 ~ is ctrl+delete", bytes("\x1B[3;5~"), {key(Pc98Key::del, ctrl)}},
        {"CSI 5;3 ~ is alt+page up", bytes("\x1B[5;3~"), {key(Pc98Key::roll_down, grph)}},
        {"CSI 6 ~ is page down", bytes("\x1B[6~"), {key(Pc98Key::roll_up)}},
        {"CSI 1 ~ is home", bytes("\x1B[1~"), {key(Pc98Key::home_clr)}},
        {"CSI 4 ~ is end", bytes("\x1B[4~"), {key(Pc98Key::help)}},
        {"SS3 P is F1", bytes("\x1BOP"), {key(Pc98Key::help)}},
        {"SS3 M is keypad enter", bytes("\x1BOM"), {key(Pc98Key::return_key)}},
        {"SS3 q is keypad 1", bytes("\x1BOq"), {typed('1')}},
        {"SS3 Q (F2) is dropped whole", bytes("\x1BOQ"), {}},
        {"CSI P is no key", bytes("\x1B[P"), {}},
        {"bracketed paste mark is dropped", bytes("\x1B[200~"), {}},
        {"private sequence is dropped", bytes("\x1B[?1;2c"), {}},
        {"modifier out of range is dropped", bytes("\x1B[1;99A"), {}},
        {"cut-off sequence types nothing", bytes("\x1B[1;"), {}},
        {"an ncurses code breaks a sequence off and stays a key",
         {0x1B, '[', '<', '0', KEY_UP, 'q'},
         {key(Pc98Key::up), typed('q')}},
        {"an ESC breaks a sequence off and begins the next",
         bytes("\x1B[1;\x1B[A"),
         {key(Pc98Key::up)}},
        {"a control code inside a sequence goes with it", bytes("\x1B[1\r;2A"), {}},
        {"alt before a whole sequence", bytes("\x1B\x1B[A"), {key(Pc98Key::up, grph)}},
        {"sequence then a letter", bytes("\x1B[1;2Aq"), {key(Pc98Key::up, shift), typed('q')}},
        {"defined code for shift+up",
         {host::terminal::defined_key_base + 2},
         {key(Pc98Key::up, shift)}},
        {"resize is no key", {KEY_RESIZE}, {}},
    };
}

TEST(TerminalKeys, DecodesEachCase) {
    for (const DecodeCase& c : decode_cases()) {
        const auto decoded = decode_input(c.codes);
        // EXPECT lets the remaining cases run after a failure, and the case name tells which one
        // it was.
        EXPECT_EQ(decoded.keys, c.expected) << c.name << ": got " << describe(decoded.keys)
                                            << ", expected " << describe(c.expected);
    }
}

TEST(TerminalKeys, ResizeIsReported) {
    // The resize stands between two letters, so the test also shows that the keys on both sides
    // survive it in order.
    const std::vector<int> codes = {'z', KEY_RESIZE, 'x'};
    const auto decoded = decode_input(codes);
    EXPECT_TRUE(decoded.resized);
    EXPECT_EQ(decoded.keys, (std::vector<KeyEvent>{typed('z'), typed('x')}));
    EXPECT_FALSE(decode_input(bytes("zx")).resized);
}

TEST(TerminalKeys, DefinedSequencesCoverTheModifiedKeys) {
    std::set<std::string> sequences;
    for (const auto& defined : sequences_to_define()) {
        // insert() gives false for a sequence already in the set. Two codes for one sequence would
        // leave it unclear which of them ncurses reports.
        EXPECT_TRUE(sequences.insert(defined.sequence).second) << "twice: " << defined.sequence;
        // KEY_MAX is the highest of ncurses' own codes, so a defined code at or below it could be
        // taken for another key.
        EXPECT_GT(defined.code, KEY_MAX) << "clashes with ncurses' codes: " << defined.code;
    }
    // Four arrows, Home and End, each with modifier numbers 2 to 8, make 42 sequences from "1;2A"
    // to "1;8F". Number 1 would mean no modifier and is not asked for.
    for (char final : std::string("ABCDHF"))
        for (int m = 2; m <= 8; ++m) {
            const std::string sequence = "\x1B[1;" + std::to_string(m) + final;
            EXPECT_EQ(sequences.count(sequence), 1u) << "missing CSI 1;" << m << final;
        }
    // Insert, Delete, Page Up and Page Down carry their own number and end in '~': 28 more, from
    // "2;2~" to "6;8~".
    for (int number : {2, 3, 5, 6})
        for (int m = 2; m <= 8; ++m) {
            const std::string sequence =
                "\x1B[" + std::to_string(number) + ";" + std::to_string(m) + "~";
            EXPECT_EQ(sequences.count(sequence), 1u) << "missing CSI " << number << ";" << m << "~";
        }
}

// Whichever way a sequence arrives, ncurses' code for it or its loose bytes, it is the same key.
TEST(TerminalKeys, DefinedCodesDecodeLikeTheirBytes) {
    for (const auto& defined : sequences_to_define()) {
        const std::vector<int> code = {defined.code};
        const auto by_code = decode_input(code).keys;
        const auto by_bytes = decode_input(bytes(defined.sequence)).keys;
        // Without this, a sequence dropped both ways would pass the comparison below as two equal
        // empty lists. substr(1) leaves the ESC out of the message, so that printing it does not
        // send the terminal a live sequence.
        ASSERT_EQ(by_code.size(), 1u) << "code of " << defined.sequence.substr(1);
        EXPECT_EQ(by_code, by_bytes) << defined.sequence.substr(1);
    }
}

// Any stream gives only keys the machine knows, with bytes and modifiers it can hold.
TEST(TerminalKeys, AnyStreamGivesSaneKeys) {
    // Mostly pieces of sequences, with control codes, high bytes and ncurses codes among them, so
    // random draws often begin a sequence and then break it off or end it oddly.
    const std::vector<int> alphabet = {
        0x1B,  '[',  'O',  ';',    '1',        '2',      '5',
        '~',   'A',  'P',  'q',    0x00,       0x05,     0x7F,
        0x0D,  0x80, 0xFF, KEY_UP, KEY_RESIZE, KEY_F(5), host::terminal::defined_key_base + 17,
        0x4FFF};
    // Key codes as plain numbers. If the decoder learns to give a key that is not listed, this
    // test fails as soon as a stream produces it, so the list has to grow with the decoder.
    const std::set<int> known_keys = {0x00, 0x0E, 0x0F, 0x1C, 0x34, 0x36, 0x37, 0x38,
                                      0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0xFF};
    // The fixed seed makes the same 2000 streams on each run, so a round number in a failure
    // message is enough to find the stream again. The unsigned arithmetic wraps by design.
    uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::vector<int> codes;
        seed = seed * 1103515245u + 12345u;
        // The low bits of this generator repeat after short periods, so the upper 16 are used.
        // Lengths run from 0 to 23: the first seed becomes 3554416254, its upper half is 54236,
        // and 54236 % 24 gives a stream of 20 codes.
        const int length = static_cast<int>(seed >> 16) % 24;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            codes.push_back(alphabet[(seed >> 16) % alphabet.size()]);
        }
        for (const KeyEvent& k : decode_input(codes).keys) {
            EXPECT_EQ(known_keys.count(static_cast<int>(k.key)), 1u) << "round " << round;
            // Any bit left after masking out the three known modifiers is an error.
            EXPECT_EQ(k.modifiers & ~(shift | grph | ctrl), 0) << "round " << round;
            // The range holds for character keys alone, since named keys carry whatever key_press
            // gives them. It leaves out NUL, which is no key, 0x7F, which becomes the backspace
            // key, and the bytes from 0x80 up.
            if (k.key == Pc98Key::character) {
                EXPECT_GE(k.character, 1) << "round " << round;
                EXPECT_LE(k.character, 0x7E) << "round " << round;
            }
        }
    }
}

// What the program's read_key returns for a terminal key, the keys redefined as at start.
struct ReadCase {
    const char* name;
    std::vector<int> codes;
    // Modifiers in the high byte and the key's code in the low one: ctrl+down is 0x10 over 0x18. A
    // modified key therefore differs from the plain code, except for alt+x, which is expected as a
    // bare 0x0078.
    uint16_t expected;
};

// A suite of its own because GoogleTest does not allow TEST and TEST_F in one suite, and the plain
// decoder tests need no machine.
class TerminalKeysRead : public rupa_test::MachineTest {};

TEST_F(TerminalKeysRead, ProgramSeesThePc98Codes) {
    // Cursor keys and control codes meet in the low byte: up gives 0x05 like CTRL+E, down 0x18
    // like CTRL+X, and Insert 0x16 like CTRL+V. Backspace (0x7F) and CTRL+H have to stay apart, as
    // 0x0F and 0x08.
    const ReadCase cases[] = {
        {"shift+up is ignored by the program's compares", bytes("\x1B[1;2A"), 0x0105},
        {"shift+up from kri", {KEY_SR}, 0x0105},
        {"ctrl+down", bytes("\x1B[1;5B"), 0x1018},
        {"alt+page down", bytes("\x1B[6;3~"), 0x081E},
        {"CTRL+E moves like up", {0x05}, 0x0005},
        {"CTRL+S moves like left", {0x13}, 0x0013},
        {"CTRL+D moves like right", {0x04}, 0x0004},
        {"CTRL+X moves like down", {0x18}, 0x0018},
        {"CTRL+V is like INS", {0x16}, 0x0016},
        {"insert", {KEY_IC}, 0x0016},
        {"delete", {KEY_DC}, 0x007F},
        {"page down", {KEY_NPAGE}, 0x001E},
        {"page up", {KEY_PPAGE}, 0x001F},
        {"home", {KEY_HOME}, 0x001D},
        {"end", {KEY_END}, 0x001C},
        {"F1", {KEY_F(1)}, 0x001C},
        {"backspace", {0x7F}, 0x000F},
        {"CTRL+H", {0x08}, 0x0008},
        {"escape", {0x1B}, 0x001B},
        {"alt+x types x", bytes("\x1Bx"), 0x0078},
        {"z", {'z'}, 0x007A},
    };
    // Has to come before the first press, because the expected codes are those of the redefined
    // keys.
    redefine_keys();
    for (const ReadCase& c : cases) {
        const auto decoded = decode_input(c.codes);
        // ASSERT, because keys[0] is taken below and an empty list has none.
        ASSERT_EQ(decoded.keys.size(), 1u) << c.name;
        platform::machine().keyboard.press(decoded.keys[0]);
        EXPECT_EQ(read_key(), c.expected) << c.name;
        // The second read also shows that the key is used up, so the next case does not start with
        // a leftover code.
        EXPECT_EQ(read_key(), 0) << c.name << ": one code per key";
    }
}

// What the reads of a stream decoded, joined: the reports placed among all the keys.
struct Joined {
    std::vector<KeyEvent> keys;
    std::vector<MouseReport> mouse;
    void add(const DecodedInput& decoded) {
        // Taken by value, because the position is changed before the report is stored.
        for (MouseReport report : decoded.mouse) {
            // before_key counts keys within its own read, so the keys of earlier reads are added.
            // If "a" and a click come in separate reads, the click has 0 there and becomes 1, as
            // in the uncut stream. This read's own keys must be appended after the loop, or they
            // would be counted twice.
            report.before_key += keys.size();
            mouse.push_back(report);
        }
        keys.insert(keys.end(), decoded.keys.begin(), decoded.keys.end());
    }
};

// The stream fed as reads cut at the given offsets, then left to its escape delay.
Joined decode_cut(const std::vector<int>& codes, const std::vector<std::size_t>& cuts) {
    // One decoder for all the pieces, since what it holds from one read is what joins the next.
    InputDecoder decoder;
    Joined joined;
    std::size_t from = 0;
    // The cuts must be in ascending order and within the stream: cut - from is unsigned and would
    // wrap otherwise. Two equal cuts feed an empty read.
    for (std::size_t cut : cuts) {
        joined.add(decoder.feed(std::span<const int>(codes).subspan(from, cut - from)));
        from = cut;
    }
    joined.add(decoder.feed(std::span<const int>(codes).subspan(from)));
    // Stands for the end of the escape delay: whatever is still held, such as a last ESC, is
    // decided here.
    joined.add(decoder.finish());
    return joined;
}

// Streams of reports and keys, cut once at every offset and twice at every pair of offsets:
// each cut decodes to the same keys and reports as the whole stream read at once, which are
// the ones the stream holds, with no ESC and no stray keys.
TEST(TerminalInputCuts, EveryCutDecodesAsTheWhole) {
    // The fields in order are the button code, column, row, whether it is a release, and the
    // number of keys before it. "\x1B[<0;100;10M" is the press and the final 'm' makes the
    // release; both come after the 'a', hence the 1.
    const MouseReport press{0, 100, 10, false, 1}, release{0, 100, 10, true, 1};
    // In the older form each of the three values is a byte less 32, so " !!" is button 0 at 1,1
    // and the 'x' after it is a key again. An ESC inside a report drops what came before it and
    // begins anew, while a wrong final such as 'X' ends the report and takes it along, leaving the
    // 'z' to be typed.
    struct Case {
        const char* name;
        std::string input;
        std::vector<KeyEvent> keys;
        std::vector<MouseReport> mouse;
    } cases[] = {
        {"a click between keys",
         "a\x1B[<0;100;10M\x1B[<0;100;10mb",
         {typed('a'), typed('b')},
         {press, release}},
        {"motion with no button, many times",
         "\x1B[<35;100;10M\x1B[<35;100;10M\x1B[<35;100;10M",
         {},
         {{35, 100, 10, false, 0}, {35, 100, 10, false, 0}, {35, 100, 10, false, 0}}},
        {"a report in pixels", "\x1B[<2;1915;1079m", {}, {{2, 1915, 1079, true, 0}}},
        {"the older form", "\x1B[M !!x", {typed('x')}, {{0, 1, 1, false, 0}}},
        {"keys as sequences",
         "\x1B[1;2A\x1BOP\x1B[6~\x1B\x1B[A",
         {key(Pc98Key::up, shift), key(Pc98Key::help), key(Pc98Key::roll_up),
          key(Pc98Key::up, grph)},
         {}},
        {"alt+x, alt+escape",
         "\x1Bx\x1B\x1Bq",
         {typed('x', grph), key(Pc98Key::esc, grph), typed('q')},
         {}},
        {"the pixel answer between reports",
         "\x1B[<0;1;1M\x1B[?1016;1$y\x1B[<0;1;1m",
         {},
         {{0, 1, 1, false, 0}, {0, 1, 1, true, 0}}},
        {"a report broken off by the next",
         "\x1B[<35;10\x1B[<0;100;10M\x1B[<0;100;1\x1B[<0;100;10m",
         {},
         {{0, 100, 10, false, 0}, {0, 100, 10, true, 0}}},
        {"reports of the wrong shape",
         "\x1B[<0;;5M\x1B[<;M\x1B[<0;1;2;3M\x1B[<0;5;5$M\x1B[<0;5;5Xz",
         {typed('z')},
         {}},
        {"the older form broken off by a report",
         "\x1B[M \x1B[<0;100;10M",
         {},
         {{0, 100, 10, false, 0}}},
        {"control codes and misplaced bytes inside a report go with it",
         "\x1B[<0;10\r;5Mq\x1B[<0 5;5M\x1B[<0;5;5\x7F\x80MQ",
         {typed('q'), typed('Q')},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> codes = bytes(c.input);
        const DecodedInput whole = decode_input(codes);
        EXPECT_EQ(whole.keys, c.keys) << describe(whole.keys);
        EXPECT_EQ(whole.mouse, c.mouse);
        // Both ends are included, so empty first and last reads are tried too. A stream of n bytes
        // has (n+1)(n+2)/2 pairs: the 15 bytes of the pixel report give 136.
        for (std::size_t first = 0; first <= codes.size(); ++first)
            for (std::size_t second = first; second <= codes.size(); ++second) {
                const Joined once = decode_cut(codes, {first});
                // ASSERT stops at the first bad cut, since one mistake would otherwise be reported
                // for a great many offsets.
                ASSERT_EQ(once.keys, c.keys) << "cut at " << first << ": " << describe(once.keys);
                ASSERT_EQ(once.mouse, c.mouse) << "cut at " << first;
                // With second equal to first the middle read is empty, and that must not count as
                // the end of the wait for a held ESC.
                const Joined twice = decode_cut(codes, {first, second});
                ASSERT_EQ(twice.keys, c.keys)
                    << "cut at " << first << " and " << second << ": " << describe(twice.keys);
                ASSERT_EQ(twice.mouse, c.mouse) << "cut at " << first << " and " << second;
            }
    }
}

// ncurses turns the Backspace byte into its key code, and puts a new size, wherever they stand:
// inside a report the one is a byte of it (here malformed, or a coordinate of the older form),
// the other a new size, and neither breaks the report into keys.
TEST(TerminalInputCuts, NcursesCodesInsideAReport) {
    // The Backspace spoils the first number, so the report is dropped up to and including its 'M'
    // and the space after it is the one key left. KEY_UP in the same place would break the
    // sequence off and stay a key.
    const std::vector<int> deleted = {0x1B, '[', '<', '0', KEY_BACKSPACE, ';', '5',
                                      ';',  '5', 'M', ' '};
    const DecodedInput malformed = decode_input(deleted);
    EXPECT_EQ(malformed.keys, std::vector<KeyEvent>{key(Pc98Key::space)})
        << describe(malformed.keys);
    EXPECT_TRUE(malformed.mouse.empty());
    const std::vector<int> older = {0x1B, '[', 'M', ' ', KEY_BACKSPACE, '!'};
    // Backspace counts as its byte 0x7F: 127 - 32 is column 95, between button 0 from the space
    // and row 1 from '!'.
    EXPECT_EQ(decode_input(older).mouse, (std::vector<MouseReport>{{0, 95, 1, false, 0}}));
    const std::vector<int> resized = {0x1B, '[', '<', '0', ';', KEY_RESIZE, '5', ';', '5', 'M'};
    // finish() is not needed here: the 'M' completes the report, so nothing is held after the
    // second read at any cut.
    for (std::size_t cut = 0; cut <= resized.size(); ++cut) {
        InputDecoder decoder;
        const DecodedInput first = decoder.feed(std::span<const int>(resized).first(cut));
        const DecodedInput rest = decoder.feed(std::span<const int>(resized).subspan(cut));
        EXPECT_TRUE(first.keys.empty() && rest.keys.empty()) << "cut at " << cut;
        // The sum shows that the report comes once, from whichever read holds its final byte.
        EXPECT_EQ(first.mouse.size() + rest.mouse.size(), 1u) << "cut at " << cut;
        EXPECT_TRUE(first.resized || rest.resized) << "cut at " << cut;
        EXPECT_FALSE(first.resized && rest.resized) << "cut at " << cut << ": the size twice";
    }
}

// An ESC is held until it is known whether more follows: the rest of a report in the next read
// joins it, and only the end of the wait makes it the ESC key.
TEST(TerminalInputCuts, AnEscIsTheEscKeyOnlyWhenNothingFollows) {
    InputDecoder decoder;
    const DecodedInput first = decoder.feed(bytes("\x1B"));
    EXPECT_TRUE(first.keys.empty());
    // holding() is how a caller can tell that the escape delay has to run and finish() may be due.
    EXPECT_TRUE(decoder.holding());
    const DecodedInput rest = decoder.feed(bytes("[<0;5;5M"));
    EXPECT_TRUE(rest.keys.empty()) << describe(rest.keys);
    EXPECT_EQ(rest.mouse, (std::vector<MouseReport>{{0, 5, 5, false, 0}}));
    EXPECT_FALSE(decoder.holding());

    // The same decoder again, so anything left over from the report above would show up here.
    EXPECT_TRUE(decoder.feed(bytes("\x1B")).keys.empty());
    EXPECT_EQ(decoder.finish().keys, std::vector<KeyEvent>{key(Pc98Key::esc)});
    EXPECT_FALSE(decoder.holding());
    // The held ESC was given out by the first finish(), and a second one must not repeat it.
    EXPECT_TRUE(decoder.finish().keys.empty()) << "finished twice";
}

// Half a report, of any length, waits without growing without end and types nothing, whether
// its end comes or the wait runs out; a new size inside it still comes once it is decided.
TEST(TerminalInputCuts, AnEndlessSequenceIsHeldInBoundedSpace) {
    for (const bool ends : {true, false}) {
        SCOPED_TRACE(ends ? "its final comes" : "it never ends");
        InputDecoder decoder;
        Joined joined;
        joined.add(decoder.feed(bytes("\x1B[<0;")));
        // 256 reads of these make 1,048,576 digits of a single number, far more than the decoder
        // may keep.
        const std::vector<int> digits(4096, '7');
        for (int read = 0; read < 256; ++read) {
            joined.add(decoder.feed(digits));
            // Checked after each read, so growth is caught early and not after a million codes.
            ASSERT_LT(decoder.held_count(), 100u) << "after read " << read;
        }
        const std::vector<int> resize = {KEY_RESIZE};
        const DecodedInput resized = decoder.feed(resize);
        // The new size waits with the sequence it came in, so a caller learns of it late but does
        // not lose it.
        EXPECT_FALSE(resized.resized) << "reported before the sequence is decided";
        joined.add(resized);
        joined.add(decoder.feed(digits));
        ASSERT_LT(decoder.held_count(), 100u);
        // ";1M" ends the report and the 'z' after it is a key again. '$' is no final byte, so the
        // other run stays undecided until finish().
        const DecodedInput end = decoder.feed(bytes(ends ? ";1Mz" : "$$$"));
        const DecodedInput finished = decoder.finish();
        // The read with the 'M' decides the sequence in the first run and finish() in the second,
        // so the size may come from either.
        EXPECT_TRUE(end.resized || finished.resized) << "the new size inside it was lost";
        joined.add(end);
        joined.add(finished);
        EXPECT_EQ(joined.keys, ends ? std::vector<KeyEvent>{typed('z')} : std::vector<KeyEvent>{})
            << describe(joined.keys);
        // Even with its final byte the report is dropped, because its column of over a million
        // digits is not a position that can be given.
        EXPECT_TRUE(joined.mouse.empty());
    }
}

}  // namespace
