#include "text/shift_jis.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <vector>

namespace shift_jis {

namespace {

const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);

// Full-width characters by their two bytes, a lead byte's row of them converted the first time
// one is asked for, then looked up: a screen needs a few rows, and converting all sixty (some
// eleven thousand conversions) would cost the first frame more than drawing it. Made at compile
// time, so no row is touched before it is used; any thread may ask.
class DoubleByteTable {
  public:
    std::string get(uint8_t lead, uint8_t trail) {
        Row& row = rows_[lead];
        std::call_once(row.made, [&] { fill(lead, row); });
        const Character& character = row.characters[trail];
        return {character.bytes.data(), character.length};
    }

  private:
    // One character's UTF-8 (a code page 932 character is one code point, three bytes at
    // most); length 0: none.
    struct Character {
        std::array<char, 7> bytes{};
        uint8_t length = 0;
    };
    struct Row {
        std::once_flag made;
        std::array<Character, 256> characters{};
    };

    void fill(uint8_t lead, Row& row) {
        if (!is_lead_byte(lead)) return;
        // One converter for every row, kept open: each open looks the module up again.
        const std::lock_guard<std::mutex> hold(converter_lock_);
        if (converter_ == nullptr) converter_ = iconv_open("UTF-8", "CP932");
        if (converter_ == no_converter) return;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char out[8] = {};
            char* in_pointer = in;
            char* out_pointer = out;
            std::size_t in_left = 2, out_left = sizeof out;
            iconv(converter_, nullptr, nullptr, nullptr, nullptr);
            if (iconv(converter_, &in_pointer, &in_left, &out_pointer, &out_left) ==
                    static_cast<std::size_t>(-1) ||
                in_left != 0)
                continue;
            const auto length = static_cast<std::size_t>(out_pointer - out);
            Character& character = row.characters[static_cast<std::size_t>(trail)];
            // Controls never come out of a full-width character.
            if (length == 0 || length > character.bytes.size() ||
                static_cast<unsigned char>(out[0]) < 0x20)
                continue;
            std::copy(out, out + length, character.bytes.begin());
            character.length = static_cast<uint8_t>(length);
        }
    }

    std::array<Row, 256> rows_{};
    std::mutex converter_lock_;
    iconv_t converter_ = nullptr;
};

constinit DoubleByteTable double_bytes;

}  // namespace

std::string single_to_utf8(uint8_t byte) {
    if (byte < 0x20 || byte == 0x7F) return " ";
    if (byte < 0x7F) return std::string(1, static_cast<char>(byte));
    if (byte >= 0xA1 && byte <= 0xDF) {
        // Half-width katakana: U+FF61 .. U+FF9F.
        const unsigned code = 0xFF61u + (byte - 0xA1u);
        return {static_cast<char>(0xE0 | (code >> 12)),
                static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                static_cast<char>(0x80 | (code & 0x3F))};
    }
    return single_stand_in;
}

std::string double_to_utf8(uint8_t lead, uint8_t trail) {
    std::string text = double_bytes.get(lead, trail);
    return text.empty() ? double_stand_in : text;
}

std::string to_utf8(const std::string& sjis) {
    std::string out;
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        const auto byte = static_cast<uint8_t>(sjis[i]);
        if (is_lead_byte(byte) && i + 1 < sjis.size()) {
            out += double_to_utf8(byte, static_cast<uint8_t>(sjis[i + 1]));
            ++i;
        } else {
            out += single_to_utf8(byte);
        }
    }
    return out;
}

std::optional<std::string> from_utf8(const std::string& utf8) {
    iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == no_converter) return std::nullopt;
    std::vector<char> input(utf8.begin(), utf8.end());
    char* in = input.data();
    std::size_t in_left = input.size();
    std::string out;
    std::array<char, 256> chunk;
    bool failed = false;
    while (in_left > 0 && !failed) {
        char* out_pointer = chunk.data();
        std::size_t out_left = chunk.size();
        const std::size_t result = iconv(converter, &in, &in_left, &out_pointer, &out_left);
        out.append(chunk.data(), chunk.size() - out_left);
        // E2BIG only asks for another chunk; anything else is a character without a form.
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) failed = true;
    }
    iconv_close(converter);
    if (failed) return std::nullopt;
    return out;
}

}  // namespace shift_jis
