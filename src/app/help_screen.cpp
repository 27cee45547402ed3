#include "app/help_screen.h"

#include "clock/clock.h"
#include "pc98/console.h"
#include "pc98/keyboard.h"
#include "pc98/sjis_literal.h"
#include "state/shared_texts.h"
#include "state/system.h"

namespace {
constexpr int help_column = 47;
constexpr auto help_heading = sjis(u8"           ＨＥＬＰ           ");
constexpr auto help_fill = sjis(u8"Ｚ → マスを塗りつぶす        ");
constexpr auto help_cross = sjis(u8"Ｘ → ×マークを付ける        ");
constexpr auto help_clear = sjis(u8"Ｃ → 消しゴム                ");
constexpr auto help_file = sjis(u8"Ｆ → ファイル選択画面へ      ");
constexpr auto help_quit = sjis(u8"ESC → 終了                   ");
constexpr auto help_ins = sjis(u8"INS → 右へブロック移動       ");
constexpr auto help_del = sjis(u8"DEL → 左へブロック移動       ");
constexpr auto help_roll_up = sjis(u8"ROLLUP → 下へブロック移動    ");
constexpr auto help_roll_down = sjis(u8"ROLLDOWN → 上へブロック移動  ");
constexpr auto column_clue_heading = sjis(u8"‥‥…縦のヒント…‥‥");
constexpr auto row_clue_heading = sjis(u8"‥‥…横のヒント…‥‥");

struct HelpLine {
    int row;
    const char* text;
};
// In the order they are printed, all in the figure colour.
const HelpLine help_lines[] = {
    {3, help_fill}, {4, help_cross},  {5, help_clear},    {7, help_file},
    {8, help_quit}, {9, panel_wipe},  {14, panel_wipe},   {15, help_ins},
    {16, help_del}, {18, panel_wipe}, {19, help_roll_up}, {20, help_roll_down},
};

void print_at(int row, int column, const char* text) {
    set_text_position(text_position(row, column));
    console_printf("%s", text);
}
}  // namespace

void help_screen() {
    ColourRoles& colours = sys().colours;
    sys().view.kind = ScreenKind::help;
    set_text_attribute(colours.heading_colour);
    print_at(1, help_column, help_heading);
    print_at(12, help_column, panel_wipe);
    set_text_attribute(colours.figure_colour);
    for (const HelpLine& line : help_lines) print_at(line.row, help_column, line.text);
    do {
        idle_tick();
    } while (read_key() == 0);
    set_text_attribute(colours.heading_colour);
    print_at(1, 51, column_clue_heading);
    print_at(12, 51, row_clue_heading);
    sys().view.kind = ScreenKind::board;
}
