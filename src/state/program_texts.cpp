/*
 * Holds two compile-time tables of texts, fixed texts and printf formats, each entry in Japanese
 * and English, and hands out the one in the current language. Each literal is converted from UTF-8
 * to Shift-JIS while compiling and copied into a fixed-size buffer, so no conversion happens at
 * run time. A lookup casts the id to an index, picks the table entry and then reads the language
 * from sys().settings. That cast is right because static assertions prove each table complete and
 * in enum order. A new text therefore needs its enumerator and its table entry at the same place.
 */
#include "state/program_texts.h"

#include <cstddef>

#include "state/system.h"
#include "text/sjis_literal.h"

namespace {

// Room for the longest text and its NUL; every text is converted at compile time. A message
// of the comforts is a row of 64 bytes at most.
constexpr std::size_t longest_text = 32;
// 64 bytes and the NUL.
constexpr std::size_t longest_format = 65;
using HeldText = SjisText<longest_text>;
using HeldFormat = SjisText<longest_format>;

// Room comes first so that a caller can name it while N is deduced from the literal. The
// conversion needs a buffer of N bytes and no more, since a character takes at most as many bytes
// in Shift-JIS as in UTF-8. The Japanese help_row_3, for example, is 40 UTF-8 bytes (N = 41) and
// becomes 30, which fits the 32 of a HeldText.
template <std::size_t Room, std::size_t N>
constexpr SjisText<Room> held_in(const char8_t (&utf8)[N]) {
    const SjisText<N> converted = sjis(utf8);
    // The tables are constexpr, so reaching this throw stops the compilation and nothing is thrown
    // at run time. The test is >= because the NUL needs a byte too: with Room 32, 31 bytes fit and
    // 32 do not.
    if (converted.size >= Room) throw "a text too long for the table";
    SjisText<Room> out{};
    // Runs to converted.size inclusive, to copy the NUL as well.
    for (std::size_t i = 0; i <= converted.size; ++i) out.bytes[i] = converted.bytes[i];
    out.size = converted.size;
    return out;
}
// Gives every fixed text the same type whatever its literal's length, which an array of pairs
// needs.
template <std::size_t N>
constexpr HeldText held(const char8_t (&utf8)[N]) {
    return held_in<longest_text>(utf8);
}
// The limit applies to the format as written. What its %d and %s expand to is not counted here.
template <std::size_t N>
constexpr HeldFormat format(const char8_t (&utf8)[N]) {
    return held_in<longest_format>(utf8);
}

// One text in both languages, under its id.
template <typename Id, typename Held>
struct Pair {
    // Lookups go by position and do not read this field; it is there for in_order to compare with
    // the position.
    Id id;
    Held japanese;
    Held english;
};
using TextPair = Pair<TextId, HeldText>;
using FormatPair = Pair<FormatId, HeldFormat>;

// Each id once, in the order of its enum, so that an id indexes its table.
template <typename Id, typename Held, std::size_t N>
constexpr bool in_order(const Pair<Id, Held> (&table)[N]) {
    // Id::count is the last enumerator, so its value is the number of ids. An enumerator added
    // without an entry, or an entry without an enumerator, fails here.
    if (N != static_cast<std::size_t>(Id::count)) return false;
    // With the length already checked, matching every position also rules out duplicates and gaps.
    for (std::size_t i = 0; i < N; ++i)
        if (table[i].id != static_cast<Id>(i)) return false;
    return true;
}

// The text of the language the settings chose.
template <typename Id, typename Held>
const char* in_language(const Pair<Id, Held>& pair) {
    // Read at each call, so a changed setting shows from the next lookup on, while a pointer
    // fetched earlier keeps its old language. The pointers lead into the constant tables and stay
    // valid for the whole run.
    return sys().settings.language == Language::english ? pair.english.c_str()
                                                        : pair.japanese.c_str();
}

// In the order of TextId. The help screen's rows 9, 14 and 18 are blank in Japanese; in
// English they also say what W and the arrows do. Q quits like ESC in both.
constexpr TextPair texts[] = {
    {TextId::program_title, held(u8"ψルパタイル"), held(u8"Rupa Tile   ")},
    {TextId::column_clue_heading, held(u8"‥‥…縦のヒント…‥‥"), held(u8"‥‥ Column clues ‥‥")},
    {TextId::row_clue_heading, held(u8"‥‥…横のヒント…‥‥"), held(u8" ‥‥ Row clues ‥‥  ")},
    {TextId::help_heading, held(u8"           ＨＥＬＰ           "),
     held(u8"             HELP             ")},
    {TextId::help_row_3, held(u8"Ｚ → マスを塗りつぶす        "),
     held(u8"Z, Space  fill the cell       ")},
    {TextId::help_row_4, held(u8"Ｘ → ×マークを付ける        "),
     held(u8"X         cross the cell      ")},
    {TextId::help_row_5, held(u8"Ｃ → 消しゴム                "),
     held(u8"C         clear the cell      ")},
    {TextId::help_row_7, held(u8"Ｆ → ファイル選択画面へ      "),
     held(u8"F         choose a file       ")},
    {TextId::help_row_8, held(u8"ESC → 終了                   "),
     held(u8"ESC, Q    quit without saving ")},
    {TextId::help_row_9, held(u8"                              "),
     held(u8"W         save the game       ")},
    {TextId::help_row_14, held(u8"                              "),
     held(u8"Arrows    move the cursor     ")},
    {TextId::help_row_15, held(u8"INS → 右へブロック移動       "),
     held(u8"INS       shift row right     ")},
    {TextId::help_row_16, held(u8"DEL → 左へブロック移動       "),
     held(u8"DEL       shift row left      ")},
    {TextId::help_row_18, held(u8"                              "),
     held(u8"                              ")},
    {TextId::help_row_19, held(u8"ROLLUP → 下へブロック移動    "),
     held(u8"ROLLUP    shift column down   ")},
    {TextId::help_row_20, held(u8"ROLLDOWN → 上へブロック移動  "),
     held(u8"ROLLDOWN  shift column up     ")},
    {TextId::usage_too_many, held(u8"パラメータが多すぎますよ。"),
     held(u8"Too many parameters.      ")},
    {TextId::usage_how, held(u8"使用方法は"), held(u8"Usage:    ")},
    {TextId::usage_command, held(u8"ψRUPA.EXE n [/N]"), held(u8"ψRUPA.EXE n [/N]")},
    {TextId::usage_range, held(u8" 1 <= n <= 32767"), held(u8" 1 <= n <= 32767")},
    {TextId::usage_end, held(u8"です。m(__)m"), held(u8"m(__)m      ")},
    {TextId::no_file, held(u8" *.R?R ﾌｧｲﾙが見つかりません\n"),
     held(u8" No *.R?R file here        \n")},
    {TextId::no_file_press_a_key, held(u8"   何かキーを押してください\n"),
     held(u8"   Press any key           \n")},
    {TextId::too_wide, held(u8"    横のマスが大きすぎます    "),
     held(u8"    The board is too wide     ")},
    {TextId::widest, held(u8"           最大２７           "),
     held(u8"       At most 27 across      ")},
    {TextId::too_tall, held(u8"    縦のマスが大きすぎます    "),
     held(u8"    The board is too tall     ")},
    {TextId::tallest, held(u8"           最大３０           "),
     held(u8"        At most 30 down       ")},
    {TextId::press_a_key, held(u8"   なにかキーを押して下さい   "),
     held(u8"        Press any key         ")},
    {TextId::no_cells, held(u8"    マスが１つもありません    "),
     held(u8"    The board has no cells    ")},
    {TextId::unreadable, held(u8"     ファイルを読めません     "),
     held(u8"    The file cannot be read   ")},
    {TextId::write_failure, held(u8" 書き込みに失敗しました\n"),
     held(u8" The game was not saved\n")},
    // The comforts' notes: the saved note where the failure message stands, as wide.
    {TextId::saved_note, held(u8" 書き込みました        "), held(u8" The game is saved     ")},
    {TextId::solved_note, held(u8" 完成 "), held(u8"Solved")},
};

// The comforts' messages.
constexpr FormatPair formats[] = {
    {FormatId::row_name, format(u8"%d行目"), format(u8"row %d")},
    {FormatId::column_name, format(u8"%d列目"), format(u8"column %d")},
    {FormatId::fill_cell, format(u8"%dマスめを塗る"), format(u8"fill cell %d")},
    {FormatId::fill_cells, format(u8"%d-%dマスめを塗る"), format(u8"fill cells %d-%d")},
    {FormatId::cross_cell, format(u8"%dマスめに×"), format(u8"cross cell %d")},
    {FormatId::cross_cells, format(u8"%d-%dマスめに×"), format(u8"cross cells %d-%d")},
    {FormatId::line_step, format(u8"%sの%s: %s"), format(u8"%s: %s: %s")},
    {FormatId::covered, format(u8"%dがかならずかかる"),
     format(u8"the %d covers them wherever it goes")},
    {FormatId::unreached, format(u8"どのヒントも届かない"), format(u8"no clue reaches them")},
    {FormatId::every_way, format(u8"どう置いてもそうなる"), format(u8"every way the clues fit")},
    {FormatId::probe_fill, format(u8"%d,%dのマスを塗る: ×だと%sが合わない"),
     format(u8"cell %d,%d: fill it: crossed, %s fails")},
    {FormatId::probe_cross, format(u8"%d,%dのマスに×: 塗ると%sが合わない"),
     format(u8"cell %d,%d: cross it: filled, %s fails")},
    {FormatId::picture_fill, format(u8"%d,%dのマスを塗る: 答えの絵のとおり"),
     format(u8"cell %d,%d: fill it: the picture has it")},
    {FormatId::picture_cross, format(u8"%d,%dのマスに×: 答えの絵のとおり"),
     format(u8"cell %d,%d: cross it: the picture has it so")},
    {FormatId::several_pictures, format(u8"絵がひとつに決まらない"),
     format(u8"the clues have several pictures")},
    {FormatId::no_picture, format(u8"ヒントに合う絵がない"),
     format(u8"no picture fits these clues")},
    {FormatId::marks_do_not_fit, format(u8"%sの印がヒントに合わない"),
     format(u8"%s: the marks do not fit its clues")},
    {FormatId::wrong_marks_hint, format(u8"まちがいが%dこ: Eで見られる"),
     format(u8"wrong marks: %d (E shows them)")},
    {FormatId::solved_already, format(u8"完成しています"), format(u8"the board is solved")},
    {FormatId::wrong_marks, format(u8"まちがいが%dこ"), format(u8"wrong marks: %d")},
    {FormatId::no_wrong_marks, format(u8"まちがいはない"), format(u8"no mark is wrong")},
};

// Only the ids are checked. Both languages of a format must also take the same conversions in the
// same order, because a caller passes one argument list for either: line_step takes three %s in
// both, probe_fill %d, %d, %s.
static_assert(in_order(formats), "one format a FormatId, in order");

// Compares Shift-JIS bytes, not characters, and a newline counts as one. The title's six
// full-width characters make 12 bytes, so "Rupa Tile" carries three trailing spaces to reach 12.
// Such padding is part of the text: trimming it stops the build.
constexpr bool as_wide_in_english() {
    for (const TextPair& text : texts)
        if (text.japanese.size != text.english.size) return false;
    return true;
}
static_assert(in_order(texts), "one text a TextId, in order");
static_assert(as_wide_in_english(), "each text as wide in English as in Japanese");

}  // namespace

// The id must be a real text, not TextId::count, which would index one past the end. help_heading,
// for example, has the value 3 and reads texts[3].
const char* program_text(TextId id) {
    return in_language(texts[static_cast<std::size_t>(id)]);
}

// The same lookup in the other table, with the same condition on the id. The result still holds
// its % conversions, for the caller to fill in.
const char* program_format(FormatId id) {
    return in_language(formats[static_cast<std::size_t>(id)]);
}
