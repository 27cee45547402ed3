// What a terminal is found to show: the image protocol and cell size from its answers, however
// they are split or mixed with keys, and what may be asked of multiplexers and consoles.
#include "host/terminal/terminal_detection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using host::terminal::CellSize;
using host::terminal::Detection;
using host::terminal::GraphicsMode;

constexpr const char* kitty_ok = "\x1B_Gi=31;OK\x1B\\";
constexpr const char* da1_sixel = "\x1B[?62;4c";
constexpr const char* da1_plain = "\x1B[?1;2c";
constexpr const char* kitty_query_start = "\x1B_G";
constexpr const char* da1_query = "\x1B[c";

// A terminal that gives fixed answers, a few bytes a read, and notes what it was sent.
struct FakeTerminal {
    explicit FakeTerminal(std::string given, std::size_t piece_size = 64)
        : answers(std::move(given)), piece(piece_size) {}

    std::string answers;
    std::size_t piece;
    std::string sent;
    int reads = 0;

    Detection detect(std::optional<GraphicsMode> forced) {
        return host::terminal::detect_graphics(
            forced, [this](std::string_view bytes) { sent += bytes; },
            [this](int) {
                ++reads;
                std::string bytes = answers.substr(0, piece);
                answers.erase(0, bytes.size());
                return bytes;  // empty: the wait ran out
            });
    }
};

const char* name_of(std::optional<GraphicsMode> mode) {
    return mode ? host::terminal::graphics_mode_name(*mode) : "(asked)";
}

TEST(GraphicsDetection, TheAnswersChooseTheMode) {
    struct Case {
        const char* name;
        std::string answers;
        std::size_t piece;
        GraphicsMode want;
        bool answered;
    } cases[] = {
        {"kitty, then DA1 with sixel", std::string(kitty_ok) + da1_sixel, 64, GraphicsMode::kitty,
         true},
        {"kitty answers split byte by byte", std::string(kitty_ok) + da1_plain, 1,
         GraphicsMode::kitty, true},
        {"only DA1 with 4", da1_sixel, 64, GraphicsMode::sixel, true},
        {"DA1 with 4 among other attributes", "\x1B[?64;1;2;4;6;9;15;22c", 3, GraphicsMode::sixel,
         true},
        {"only DA1 without 4 (tmux)", da1_plain, 64, GraphicsMode::cells, true},
        {"DA1 with 14 is no 4", "\x1B[?62;14;44c", 64, GraphicsMode::cells, true},
        {"nothing at all", "", 64, GraphicsMode::cells, false},
        {"kitty without DA1 (the wait ran out)", kitty_ok, 64, GraphicsMode::kitty, false},
        {"a kitty error", std::string("\x1B_Gi=31;ENOTSUPPORTED:no\x1B\\") + da1_plain, 64,
         GraphicsMode::cells, true},
        {"a kitty answer for another id", std::string("\x1B_Gi=7;OK\x1B\\") + da1_plain, 64,
         GraphicsMode::cells, true},
        {"the cell size report before DA1", std::string("\x1B[6;16;8t") + da1_sixel, 64,
         GraphicsMode::sixel, true},
    };
    for (const Case& c : cases) {
        FakeTerminal terminal{c.answers, c.piece};
        const Detection detection = terminal.detect(std::nullopt);
        EXPECT_EQ(detection.mode, c.want) << c.name;
        EXPECT_EQ(detection.answered, c.answered) << c.name;
        EXPECT_EQ(detection.typed, "") << c.name;
        // Both questions, DA1 last so that its answer ends the wait.
        EXPECT_EQ(terminal.sent.rfind(kitty_query_start, 0), 0u) << c.name;
        EXPECT_EQ(terminal.sent.substr(terminal.sent.size() - 3), da1_query) << c.name;
    }
}

// The sixel limits from XTSMGRAPHICS answers, as real terminals give them: xterm (the area now
// and the largest allowed, and the registers), mlterm (a failure naming the wrong item for the
// geometry, then the registers), none at all, and odd ones that must say nothing. The answers
// come before DA1, which still ends the wait, and are no keys.
TEST(GraphicsDetection, SixelLimitsAreTakenFromTheGraphicsAttributesAnswers) {
    using host::terminal::SixelLimits;
    struct Case {
        const char* name;
        std::string answers;
        SixelLimits want;
    } cases[] = {
        {"xterm -ti vt340 at its default font",
         "\x1B[?2;0;480;325S\x1B[?2;0;1000;1000S\x1B[?1;0;1024S",
         {480, 325, 1024}},
        {"xterm at 13 x 26 cells: the window wider than the largest image",
         "\x1B[?2;0;1000;650S\x1B[?2;0;1000;1000S\x1B[?1;0;1024S",
         {1000, 650, 1024}},
        {"the largest allowed smaller than the window",
         "\x1B[?2;0;800;480S\x1B[?2;0;640;400S",
         {640, 400, std::nullopt}},
        {"mlterm: failures naming item 1, then the registers",
         "\x1B[?1;3;0S\x1B[?1;3;0S\x1B[?1;0;1024S",
         {std::nullopt, std::nullopt, 1024}},
        {"xterm without sixel: failures only", "\x1B[?2;3S\x1B[?2;3S\x1B[?1;3S", {}},
        {"no answer at all", "", {}},
        {"a geometry with one number", "\x1B[?2;0;480S", {}},
        {"a zero size", "\x1B[?2;0;0;325S", {}},
        {"a size past any screen", "\x1B[?2;0;99999999;325S", {}},
        {"a register count with a colon", "\x1B[?1;0;10:24S", {}},
        {"no registers", "\x1B[?1;0;0S", {}},
        {"an unknown item", "\x1B[?3;0;100;100S", {}},
        {"answers split a byte a read", "\x1B[?2;0;480;325S\x1B[?1;0;256S", {480, 325, 256}},
    };
    for (const Case& c : cases) {
        const bool split = std::string_view(c.name).find("split") != std::string_view::npos;
        FakeTerminal terminal{c.answers + da1_sixel, split ? 1u : 64u};
        const Detection detection = terminal.detect(std::nullopt);
        EXPECT_EQ(detection.sixel_limits, c.want) << c.name;
        EXPECT_EQ(detection.mode, GraphicsMode::sixel) << c.name;
        EXPECT_TRUE(detection.answered) << c.name;
        EXPECT_EQ(detection.typed, "") << c.name;
        // Asked before DA1, whose answer every terminal gives: one that does not know these
        // questions makes the wait no longer.
        const std::size_t asked = terminal.sent.find("\x1B[?2;1;0S\x1B[?2;4;0S\x1B[?1;1;0S");
        EXPECT_NE(asked, std::string::npos) << c.name;
        EXPECT_LT(asked, terminal.sent.find(da1_query)) << c.name;
    }
    // The same answers after the first frame, among keys, through the late reader.
    std::vector<int> codes;
    for (const char byte : std::string("x\x1B[?2;0;1000;650Sy\x1B[?1;0;1024S") + da1_sixel)
        codes.push_back(static_cast<unsigned char>(byte));
    host::terminal::LateAnswers late;
    const Detection seen = late.take(codes);
    EXPECT_EQ(seen.sixel_limits, (SixelLimits{1000, 650, 1024}));
    EXPECT_EQ(codes, (std::vector<int>{'x', 'y'}));
}

TEST(GraphicsDetection, TheSettingOverridesTheAnswers) {
    struct Case {
        const char* setting;
        std::string answers;
        GraphicsMode want;
        bool asks;
    } cases[] = {
        {"cells", std::string(kitty_ok) + da1_sixel, GraphicsMode::cells, false},
        {"CELLS", da1_sixel, GraphicsMode::cells, false},
        {"sixel", std::string(kitty_ok) + da1_sixel, GraphicsMode::sixel, true},
        {"sixel", da1_plain, GraphicsMode::sixel, true},
        {"kitty", da1_plain, GraphicsMode::kitty, true},
        {"Kitty", "", GraphicsMode::kitty, true},
        {"auto", da1_sixel, GraphicsMode::sixel, true},
        {"", std::string(kitty_ok) + da1_plain, GraphicsMode::kitty, true},
    };
    for (const Case& c : cases) {
        const std::optional<GraphicsMode> forced = host::terminal::forced_graphics_mode(c.setting);
        FakeTerminal terminal{c.answers};
        const Detection detection = terminal.detect(forced);
        EXPECT_EQ(detection.mode, c.want) << c.setting << " " << name_of(forced);
        if (!c.asks) {
            EXPECT_EQ(terminal.sent, "") << c.setting << ": cells asks nothing";
            EXPECT_EQ(terminal.reads, 0) << c.setting;
            continue;
        }
        // A forced pixel mode still asks the cell size, but not the protocol.
        EXPECT_EQ(terminal.sent.find(kitty_query_start) != std::string::npos, !forced) << c.setting;
        EXPECT_NE(terminal.sent.find(da1_query), std::string::npos) << c.setting;
    }
    EXPECT_EQ(host::terminal::forced_graphics_mode(nullptr), std::nullopt);
}

TEST(GraphicsDetection, KeysPressedMeanwhileAreHandedOnAndTheRestIsLeft) {
    struct Case {
        const char* name;
        std::string answers;
        std::string typed;
        GraphicsMode want;
    } cases[] = {
        {"letters before the answers", std::string("ab") + kitty_ok + da1_plain, "ab",
         GraphicsMode::kitty},
        {"an arrow key between the answers", std::string(kitty_ok) + "\x1B[A" + da1_sixel, "\x1B[A",
         GraphicsMode::kitty},
        {"a lone ESC and a function key", std::string("\x1B") + "\x1BOP" + da1_sixel, "\x1B\x1BOP",
         GraphicsMode::sixel},
        {"a key pressed behind DA1 in the same read", std::string(da1_plain) + "q", "q",
         GraphicsMode::cells},
        {"an unfinished sequence when the wait ends", "\x1B[?62;", "\x1B[?62;",
         GraphicsMode::cells},
    };
    for (const Case& c : cases) {
        FakeTerminal terminal{c.answers};
        const Detection detection = terminal.detect(std::nullopt);
        EXPECT_EQ(detection.typed, c.typed) << c.name;
        EXPECT_EQ(detection.mode, c.want) << c.name;
    }
}

TEST(GraphicsDetection, TheCellSizeIsTakenWhenItIsUsable) {
    struct Case {
        const char* name;
        std::string report;
        std::optional<CellSize> want;
    } cases[] = {
        {"8 x 16", "\x1B[6;16;8t", CellSize{8, 16}},
        {"10 x 21", "\x1B[6;21;10t", CellSize{10, 21}},
        {"zero", "\x1B[6;0;0t", std::nullopt},
        {"absurdly large", "\x1B[6;99999;99999t", std::nullopt},
        {"too many digits", "\x1B[6;16000000000000;8t", std::nullopt},
        {"a field missing", "\x1B[6;16t", std::nullopt},
        {"the window size report instead", "\x1B[4;400;640t", std::nullopt},
    };
    for (const Case& c : cases) {
        FakeTerminal terminal{c.report + da1_sixel};
        const Detection detection = terminal.detect(std::nullopt);
        EXPECT_EQ(detection.cell_size, c.want) << c.name;
        EXPECT_EQ(detection.mode, GraphicsMode::sixel) << c.name;
    }
}

// Junk in place of answers ends as typed bytes, and the reading always ends.
TEST(GraphicsDetection, BadAnswersNeitherHangNorChooseAMode) {
    struct Case {
        const char* name;
        std::string answers;
    } cases[] = {
        {"an APC that never ends", "\x1B_G" + std::string(5000, 'x')},
        {"a CSI that never ends", "\x1B[" + std::string(5000, '1')},
        {"a CSI broken by a control byte", std::string("\x1B[?62\n;4c")},
        {"NUL bytes", std::string(300, '\0')},
        {"an OK outside an APC", "i=31;OK"},
    };
    for (const Case& c : cases) {
        FakeTerminal terminal{c.answers, 7};
        const Detection detection = terminal.detect(std::nullopt);
        EXPECT_EQ(detection.mode, GraphicsMode::cells) << c.name;
        EXPECT_FALSE(detection.answered) << c.name;
        EXPECT_EQ(detection.typed.size(), c.answers.size()) << c.name << ": every byte handed on";
    }
}

// The bytes as codes, behind these codes and an ncurses key code when one is given.
std::vector<int> codes_of(const std::string& bytes, std::vector<int> before = {},
                          int key_code = 0) {
    if (key_code != 0) before.push_back(key_code);
    for (char byte : bytes) before.push_back(static_cast<unsigned char>(byte));
    return before;
}

// Answers that come after the wait are no keys, and still tell the mode and the cell size.
TEST(LateAnswers, AreTakenOutOfTheKeysAndStillCount) {
    constexpr int key_code = 0x102;  // an ncurses key code between the bytes
    struct Case {
        const char* name;
        std::vector<int> codes;
        std::vector<int> want;
        bool last_came;
        GraphicsMode mode;
        std::optional<CellSize> cell_size;
    } cases[] = {
        {"DA1 alone", codes_of(da1_plain), {}, true, GraphicsMode::cells, std::nullopt},
        {"kitty and DA1 around keys", codes_of(std::string("x") + kitty_ok + "y" + da1_sixel),
         codes_of("xy"), true, GraphicsMode::kitty, std::nullopt},
        {"DA1 with sixel", codes_of(da1_sixel), {}, true, GraphicsMode::sixel, std::nullopt},
        {"the cell size report", codes_of("\x1B[6;16;8tz"), codes_of("z"), false,
         GraphicsMode::cells, CellSize{8, 16}},
        {"keys only", codes_of("\x1B[Aq", {}, key_code), codes_of("\x1B[Aq", {}, key_code), false,
         GraphicsMode::cells, std::nullopt},
        {"a key code inside does not join two halves",
         codes_of("c", codes_of("\x1B[?62;4"), key_code),
         codes_of("c", codes_of("\x1B[?62;4"), key_code), false, GraphicsMode::cells, std::nullopt},
    };
    for (Case& c : cases) {
        // One read, as the host takes it; what is held back for a rest that never comes is
        // released as keys after it.
        std::vector<int> codes = c.codes;
        host::terminal::LateAnswers answers;
        const Detection late = answers.take(codes);
        const std::vector<int> held = answers.release();
        codes.insert(codes.end(), held.begin(), held.end());
        EXPECT_FALSE(answers.holding()) << c.name;
        EXPECT_EQ(late.answered, c.last_came) << c.name;
        EXPECT_EQ(late.mode, c.mode) << c.name;
        EXPECT_EQ(late.cell_size, c.cell_size) << c.name;
        EXPECT_EQ(codes, c.want) << c.name;
    }
}

// An answer split across reads is still one: nothing of it reaches the game, and bytes held
// for a possible rest become keys when the rest does not come.
TEST(LateAnswers, AnswersSplitAcrossReadsAreNoKeys) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::string keys;  // what the reads give the game, released held bytes last
        bool last_came;
        GraphicsMode mode;
    } cases[] = {
        {"DA1 in two", {"\x1B[?6", "2;4c"}, "", true, GraphicsMode::sixel},
        {"DA1 byte by byte", {"\x1B", "[", "?", "1", ";", "2", "c"}, "", true, GraphicsMode::cells},
        {"kitty split inside its terminator, then DA1",
         {"\x1B_Gi=31;OK\x1B", std::string("\\") + da1_plain},
         "",
         true,
         GraphicsMode::kitty},
        {"keys around the halves", {"a\x1B[?62", ";4cb"}, "ab", true, GraphicsMode::sixel},
        {"an arrow key split", {"\x1B[", "A"}, "\x1B[A", false, GraphicsMode::cells},
        {"a lone ESC last, no rest", {"x", "\x1B"}, "x\x1B", false, GraphicsMode::cells},
        {"the cell size, then a key", {"\x1B[6;1", "6;8tq"}, "q", false, GraphicsMode::cells},
    };
    for (const Case& c : cases) {
        host::terminal::LateAnswers answers;
        std::string keys;
        Detection late;
        for (const std::string& read : c.reads) {
            std::vector<int> codes = codes_of(read);
            late = answers.take(codes);
            for (int code : codes) keys.push_back(static_cast<char>(code));
        }
        for (int code : answers.release()) keys.push_back(static_cast<char>(code));
        EXPECT_FALSE(answers.holding()) << c.name;
        EXPECT_EQ(keys, c.keys) << c.name;
        EXPECT_EQ(late.answered, c.last_came) << c.name;
        EXPECT_EQ(late.mode, c.mode) << c.name;
    }
}

TEST(GraphicsQuestions, MultiplexersAndConsolesAreAskedOnlyWhatTheyKnow) {
    using host::terminal::Questions;
    struct Case {
        const char* term;
        const char* tmux;
        const char* sty;
        Questions want;
    } cases[] = {
        {"xterm-256color", nullptr, nullptr, Questions::all},
        {"xterm-kitty", "", "", Questions::all},
        {"xterm-256color", "/tmp/tmux-0/default,1,0", nullptr, Questions::plain},
        {"xterm-256color", nullptr, "4242.pts-0.host", Questions::plain},
        {"screen", nullptr, nullptr, Questions::plain},
        {"screen.xterm-256color", nullptr, nullptr, Questions::plain},
        {"tmux-256color", nullptr, nullptr, Questions::plain},
        {"linux", nullptr, nullptr, Questions::none},
        {"linux-16color", nullptr, nullptr, Questions::none},
        {"linux", "/tmp/tmux", nullptr, Questions::none},
        {"dumb", nullptr, nullptr, Questions::none},
        {nullptr, nullptr, nullptr, Questions::none},
    };
    for (const Case& c : cases) {
        const Questions questions = host::terminal::questions_for(c.term, c.tmux, c.sty);
        EXPECT_EQ(questions, c.want) << (c.term ? c.term : "(no TERM)") << " "
                                     << (c.tmux ? c.tmux : "-") << " " << (c.sty ? c.sty : "-");
        // What goes out: never the kitty query where it is not understood, nothing at all where
        // nothing is.
        FakeTerminal terminal{da1_plain};
        host::terminal::detect_graphics(
            std::nullopt, [&](std::string_view bytes) { terminal.sent += bytes; },
            [](int) { return std::string(); }, 0, questions);
        EXPECT_EQ(terminal.sent.find(kitty_query_start) != std::string::npos,
                  questions == Questions::all)
            << c.term;
        // Nor the sixel limits, which a multiplexer would not answer for its terminal.
        EXPECT_EQ(terminal.sent.find("\x1B[?2;4;0S") != std::string::npos,
                  questions == Questions::all)
            << c.term;
        EXPECT_EQ(terminal.sent.empty(), questions == Questions::none) << c.term;
    }
}

// A forced image mode inside a multiplexer: kitty, which tmux would take for the pane's title,
// becomes characters with a note; sixel is asked for as by default (tmux built with sixel says
// so in its DA1 answer), with a note for when the images do not come. Elsewhere, and for
// cells, the setting stands.
TEST(GraphicsQuestions, AForcedModeAMultiplexerCannotPassOnIsRefused) {
    using host::terminal::GraphicsMode;
    using host::terminal::Questions;
    const char* tmux = "/tmp/tmux-0/default,1,0";
    struct Case {
        const char* name;
        std::optional<GraphicsMode> forced;
        Questions questions;
        const char* tmux;
        const char* sty;
        std::optional<GraphicsMode> want;
        const char* note;  // what the note holds; nullptr: no note
    } cases[] = {
        {"kitty in tmux", GraphicsMode::kitty, Questions::plain, tmux, nullptr, GraphicsMode::cells,
         "RUPA_GRAPHICS=kitty: tmux passes no kitty images on"},
        {"kitty in screen", GraphicsMode::kitty, Questions::plain, nullptr, "42.pts-0",
         GraphicsMode::cells, "RUPA_GRAPHICS=kitty: screen passes"},
        {"sixel in tmux", GraphicsMode::sixel, Questions::plain, tmux, nullptr, std::nullopt,
         "RUPA_GRAPHICS=sixel: tmux did not say it shows sixel images"},
        {"cells in tmux", GraphicsMode::cells, Questions::plain, tmux, nullptr, GraphicsMode::cells,
         nullptr},
        {"nothing forced in tmux", std::nullopt, Questions::plain, tmux, nullptr, std::nullopt,
         nullptr},
        {"kitty in kitty", GraphicsMode::kitty, Questions::all, nullptr, nullptr,
         GraphicsMode::kitty, nullptr},
        {"sixel on the console", GraphicsMode::sixel, Questions::none, nullptr, nullptr,
         GraphicsMode::sixel, nullptr},
    };
    for (const Case& c : cases) {
        const host::terminal::MultiplexerMode mode =
            host::terminal::forced_in_multiplexer(c.forced, c.questions, c.tmux, c.sty);
        EXPECT_EQ(mode.forced, c.want) << c.name;
        if (c.note == nullptr) {
            EXPECT_EQ(mode.note, "") << c.name;
        } else {
            EXPECT_EQ(mode.note.find(c.note), 0u) << c.name << ": " << mode.note;
            EXPECT_EQ(mode.note.find('\n'), std::string::npos) << "one line";
        }
    }
}

// RUPA_GRAPHICS_WAIT_MS: a positive number of milliseconds, at most the longest wait; anything
// else leaves the usual wait. RUPA_FIRST_FRAME_WAIT_MS the same, 0 included.
TEST(GraphicsDetection, TheWaitSettingIsBounded) {
    using host::terminal::detection_timeout_ms;
    using host::terminal::longest_detection_timeout_ms;
    struct Case {
        const char* setting;
        int want;
    } cases[] = {
        {nullptr, detection_timeout_ms},
        {"", detection_timeout_ms},
        {"500", 500},
        {"1", 1},
        {"0", detection_timeout_ms},
        {"-40", detection_timeout_ms},
        {"slow", detection_timeout_ms},
        {"10000", longest_detection_timeout_ms},
        {"99999999999999999999", longest_detection_timeout_ms},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::terminal::answer_wait_ms(c.setting), c.want)
            << (c.setting ? c.setting : "(unset)");

    // The first frame's wait: 0 waits not at all; anything but a whole number is the default.
    using host::terminal::first_frame_wait_ms;
    using host::terminal::longest_first_frame_wait_ms;
    const Case first_frame_cases[] = {
        {nullptr, first_frame_wait_ms},
        {"", first_frame_wait_ms},
        {"0", 0},
        {"50", 50},
        {"-5", first_frame_wait_ms},
        {"5ms", first_frame_wait_ms},
        {" 5", first_frame_wait_ms},
        {"1001", longest_first_frame_wait_ms},
        {"99999999999999999999", longest_first_frame_wait_ms},
    };
    for (const Case& c : first_frame_cases)
        EXPECT_EQ(host::terminal::first_frame_wait_of(c.setting), c.want)
            << "first frame, " << (c.setting ? c.setting : "(unset)");
    // kitty, which answers only after its input delay, is waited for longer unless set.
    using host::terminal::kitty_first_frame_wait_ms;
    struct Terminal {
        const char* setting;
        const char* term;
        const char* kitty_window;
        int want;
    } terminals[] = {
        {nullptr, "xterm-kitty", nullptr, kitty_first_frame_wait_ms},
        {nullptr, "xterm-256color", "1", kitty_first_frame_wait_ms},
        {"slow", "xterm-kitty", nullptr, kitty_first_frame_wait_ms},
        {nullptr, "xterm-256color", "", first_frame_wait_ms},
        {nullptr, "xterm-kittyish", nullptr, kitty_first_frame_wait_ms},
        {nullptr, "kitty", nullptr, first_frame_wait_ms},
        {nullptr, nullptr, nullptr, first_frame_wait_ms},
        {"1", "xterm-kitty", "1", 1},
        {"0", "xterm-kitty", nullptr, 0},
    };
    for (const Terminal& t : terminals)
        EXPECT_EQ(host::terminal::first_frame_wait_of(t.setting, t.term, t.kitty_window), t.want)
            << (t.term ? t.term : "(no TERM)") << ", KITTY_WINDOW_ID "
            << (t.kitty_window ? t.kitty_window : "(unset)") << ", setting "
            << (t.setting ? t.setting : "(unset)");
}

// tmux's account of its clients, as the question's lines give it: the pane's session, then
// each client's session, features and terminal type. The least any client of the pane's
// session shows (any client's where none shows it); the terminal type's terminfo counts too.
TEST(TmuxClients, TheColoursEveryClientOfTheSessionShows) {
    using host::terminal::ColourMode;
    const auto terminfo = [](const std::string& type) {
        if (type == "xterm-256color") return ColourMode::indexed_256;
        if (type == "xterm-direct") return ColourMode::direct;
        return ColourMode::eight;
    };
    struct Case {
        const char* what;
        std::string answer;
        std::optional<ColourMode> colours;
    } cases[] = {
        {"xterm taken for eight colours",
         "$0\n$0\tbpaste,ccolour,clipboard,cstyle,focus,title\txterm\n", ColourMode::eight},
        {"xterm found out by tmux", "$0\n$0\t256,bpaste,RGB,title\txterm\n", ColourMode::direct},
        {"256 by its feature", "$0\n$0\t256,title\txterm\n", ColourMode::indexed_256},
        {"256 by its terminfo", "$0\n$0\ttitle\txterm-256color\n", ColourMode::indexed_256},
        {"RGB by its terminfo", "$0\n$0\t\txterm-direct\n", ColourMode::direct},
        {"two clients: the lesser", "$1\n$1\tRGB\txterm\n$1\ttitle\txterm\n", ColourMode::eight},
        {"a client of another session does not count", "$1\n$0\ttitle\txterm\n$1\t256,RGB\txterm\n",
         ColourMode::direct},
        {"no client of the session: every client", "$2\n$0\t256\txterm\n$1\tRGB\txterm\n",
         ColourMode::indexed_256},
        {"no client at all", "$0\n", std::nullopt},
        {"no answer", "", std::nullopt},
        {"lines of another shape", "$0\nsomething\n$0 256 xterm\n", std::nullopt},
        {"no line end at the end", "$0\n$0\t256\txterm-256color", ColourMode::indexed_256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::terminal::tmux_clients_colours(c.answer, terminfo), c.colours) << c.what;

    EXPECT_EQ(host::terminal::tmux_clients_command("%3"),
              (std::vector<std::string>{
                  "tmux", "display-message", "-p", "-t", "%3", "#{session_id}", ";", "list-clients",
                  "-F", "#{session_id}\t#{client_termfeatures}\t#{client_termname}"}));
    EXPECT_EQ(host::terminal::tmux_clients_command(nullptr).size(), 8u) << "no pane to name";
}

}  // namespace
