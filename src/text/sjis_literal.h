// Shift-JIS string literals written as they read: sjis(u8"ψルパタイル") is the constant
// 83 D5 83 8B 83 70 83 5E 83 43 83 8B, converted at compile time by any compiler.
//
// Only the characters of the table below can be converted; any other character stops the
// compilation. A test checks the table against the C library's converter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sjis_detail {

struct Mapping {
    char32_t code_point;
    uint16_t sjis;  // one byte (half-width katakana) or lead byte << 8 | trail byte
};

// Sorted by code point.
inline constexpr Mapping table[] = {
    {0x00D7, 0x817E},  // ×
    {0x03C8, 0x83D5},  // ψ
    {0x2025, 0x8164},  // ‥
    {0x2026, 0x8163},  // …
    {0x2192, 0x81A8},  // →
    {0x25A0, 0x81A1},  // ■
    {0x25A1, 0x81A0},  // □
    {0x3002, 0x8142},  // 。
    {0x3042, 0x82A0},  // あ
    {0x3044, 0x82A2},  // い
    {0x3046, 0x82A4},  // う
    {0x3048, 0x82A6},  // え
    {0x304A, 0x82A8},  // お
    {0x304B, 0x82A9},  // か
    {0x304C, 0x82AA},  // が
    {0x304D, 0x82AB},  // き
    {0x304E, 0x82AC},  // ぎ
    {0x304F, 0x82AD},  // く
    {0x3051, 0x82AF},  // け
    {0x3053, 0x82B1},  // こ
    {0x3055, 0x82B3},  // さ
    {0x3057, 0x82B5},  // し
    {0x3059, 0x82B7},  // す
    {0x305A, 0x82B8},  // ず
    {0x305B, 0x82B9},  // せ
    {0x305D, 0x82BB},  // そ
    {0x305F, 0x82BD},  // た
    {0x3060, 0x82BE},  // だ
    {0x3061, 0x82BF},  // ち
    {0x3064, 0x82C2},  // つ
    {0x3066, 0x82C4},  // て
    {0x3067, 0x82C5},  // で
    {0x3068, 0x82C6},  // と
    {0x3069, 0x82C7},  // ど
    {0x306A, 0x82C8},  // な
    {0x306B, 0x82C9},  // に
    {0x306E, 0x82CC},  // の
    {0x306F, 0x82CD},  // は
    {0x3072, 0x82D0},  // ひ
    {0x3076, 0x82D4},  // ぶ
    {0x3078, 0x82D6},  // へ
    {0x307E, 0x82DC},  // ま
    {0x307F, 0x82DD},  // み
    {0x3081, 0x82DF},  // め
    {0x3082, 0x82E0},  // も
    {0x3088, 0x82E6},  // よ
    {0x3089, 0x82E7},  // ら
    {0x308A, 0x82E8},  // り
    {0x308B, 0x82E9},  // る
    {0x308C, 0x82EA},  // れ
    {0x308F, 0x82ED},  // わ
    {0x3092, 0x82F0},  // を
    {0x3093, 0x82F1},  // ん
    {0x30A1, 0x8340},  // ァ
    {0x30A4, 0x8343},  // イ
    {0x30AD, 0x834C},  // キ
    {0x30AF, 0x834E},  // ク
    {0x30B4, 0x8353},  // ゴ
    {0x30B9, 0x8358},  // ス
    {0x30BD, 0x835C},  // ソ
    {0x30BF, 0x835E},  // タ
    {0x30C3, 0x8362},  // ッ
    {0x30C8, 0x8367},  // ト
    {0x30D1, 0x8370},  // パ
    {0x30D2, 0x8371},  // ヒ
    {0x30D5, 0x8374},  // フ
    {0x30D6, 0x8375},  // ブ
    {0x30DE, 0x837D},  // マ
    {0x30E0, 0x8380},  // ム
    {0x30E1, 0x8381},  // メ
    {0x30E9, 0x8389},  // ラ
    {0x30EB, 0x838B},  // ル
    {0x30ED, 0x838D},  // ロ
    {0x30F3, 0x8393},  // ン
    {0x30FC, 0x815B},  // ー
    {0x4E0A, 0x8FE3},  // 上
    {0x4E0B, 0x89BA},  // 下
    {0x4E86, 0x97B9},  // 了
    {0x4ED8, 0x9574},  // 付
    {0x4EE5, 0x88C8},  // 以
    {0x4F55, 0x89BD},  // 何
    {0x4F7F, 0x8E67},  // 使
    {0x5217, 0x97F1},  // 列
    {0x52D5, 0x93AE},  // 動
    {0x5370, 0x88F3},  // 印
    {0x53F3, 0x8945},  // 右
    {0x5408, 0x8D87},  // 合
    {0x5857, 0x9368},  // 塗
    {0x591A, 0x91BD},  // 多
    {0x5927, 0x91E5},  // 大
    {0x5931, 0x8EB8},  // 失
    {0x5B8C, 0x8AAE},  // 完
    {0x5C4A, 0x93CD},  // 届
    {0x5DE6, 0x8DB6},  // 左
    {0x6210, 0x90AC},  // 成
    {0x629E, 0x91F0},  // 択
    {0x62BC, 0x899F},  // 押
    {0x6557, 0x9473},  // 敗
    {0x65B9, 0x95FB},  // 方
    {0x66F8, 0x8F91},  // 書
    {0x6700, 0x8DC5},  // 最
    {0x6A2A, 0x89A1},  // 横
    {0x6C7A, 0x8C88},  // 決
    {0x6CD5, 0x9640},  // 法
    {0x6D88, 0x8FC1},  // 消
    {0x7528, 0x9770},  // 用
    {0x753B, 0x89E6},  // 画
    {0x76E4, 0x94D5},  // 盤
    {0x76EE, 0x96DA},  // 目
    {0x79FB, 0x88DA},  // 移
    {0x7B54, 0x939A},  // 答
    {0x7D42, 0x8F49},  // 終
    {0x7D75, 0x8A47},  // 絵
    {0x7E26, 0x8F63},  // 縦
    {0x7F6E, 0x9275},  // 置
    {0x884C, 0x8D73},  // 行
    {0x8868, 0x955C},  // 表
    {0x898B, 0x8CA9},  // 見
    {0x8AAD, 0x93C7},  // 読
    {0x8FBC, 0x8D9E},  // 込
    {0x9078, 0x9149},  // 選
    {0x9762, 0x96CA},  // 面
    {0xFF10, 0x824F},  // ０
    {0xFF11, 0x8250},  // １
    {0xFF12, 0x8251},  // ２
    {0xFF13, 0x8252},  // ３
    {0xFF17, 0x8256},  // ７
    {0xFF23, 0x8262},  // Ｃ
    {0xFF25, 0x8264},  // Ｅ
    {0xFF26, 0x8265},  // Ｆ
    {0xFF28, 0x8267},  // Ｈ
    {0xFF2C, 0x826B},  // Ｌ
    {0xFF30, 0x826F},  // Ｐ
    {0xFF38, 0x8277},  // Ｘ
    {0xFF3A, 0x8279},  // Ｚ
    {0xFF67, 0xA7},    // ｧ
    {0xFF72, 0xB2},    // ｲ
    {0xFF8C, 0xCC},    // ﾌ
    {0xFF99, 0xD9},    // ﾙ
};

constexpr uint16_t lookup(char32_t code_point) {
    for (const Mapping& mapping : table) {
        if (mapping.code_point == code_point) return mapping.sjis;
    }
    return 0;
}

}  // namespace sjis_detail

template <std::size_t N>
struct SjisText {
    char bytes[N] = {};
    std::size_t size = 0;  // bytes before the terminating NUL
    constexpr const char* c_str() const { return bytes; }
    constexpr operator const char*() const { return bytes; }
};

template <std::size_t N>
constexpr SjisText<N> sjis(const char8_t (&utf8)[N]) {
    SjisText<N> out{};
    std::size_t i = 0;
    while (i + 1 < N) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t code_point = 0;
        std::size_t length = 1;
        if (lead < 0x80) {
            code_point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            code_point = lead & 0x1Fu;
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            code_point = lead & 0x0Fu;
            length = 3;
        } else {
            code_point = lead & 0x07u;
            length = 4;
        }
        for (std::size_t k = 1; k < length; ++k) {
            code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        }
        i += length;
        if (code_point < 0x80) {
            out.bytes[out.size++] = static_cast<char>(code_point);
            continue;
        }
        const uint16_t value = sjis_detail::lookup(code_point);
        if (value == 0) throw "character missing from the Shift-JIS table";
        if (value > 0xFF) out.bytes[out.size++] = static_cast<char>(value >> 8);
        out.bytes[out.size++] = static_cast<char>(value & 0xFF);
    }
    out.bytes[out.size] = '\0';
    return out;
}
