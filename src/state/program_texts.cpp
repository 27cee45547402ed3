#include "state/program_texts.h"

#include <cstddef>

#include "state/system.h"
#include "text/sjis_literal.h"

namespace {

// Room for the longest text and its NUL; every text is converted at compile time.
constexpr std::size_t longest_text = 32;
using HeldText = SjisText<longest_text>;

template <std::size_t N>
constexpr HeldText held(const char8_t (&utf8)[N]) {
    const SjisText<N> converted = sjis(utf8);
    if (converted.size >= longest_text) throw "a text too long for the table";
    HeldText out{};
    for (std::size_t i = 0; i <= converted.size; ++i) out.bytes[i] = converted.bytes[i];
    out.size = converted.size;
    return out;
}

struct TextPair {
    TextId id;
    HeldText japanese;
    HeldText english;
};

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

constexpr bool table_is_whole() {
    if (sizeof texts / sizeof texts[0] != static_cast<std::size_t>(TextId::count)) return false;
    for (std::size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        if (texts[i].id != static_cast<TextId>(i)) return false;
        if (texts[i].japanese.size != texts[i].english.size) return false;
    }
    return true;
}
static_assert(table_is_whole(), "one text a TextId, in order, as wide in English as in Japanese");

}  // namespace

const char* program_text(TextId id) {
    const TextPair& text = texts[static_cast<std::size_t>(id)];
    return sys().settings.language == Language::english ? text.english.c_str()
                                                        : text.japanese.c_str();
}
