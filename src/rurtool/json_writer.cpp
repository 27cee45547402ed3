/*
 * Builds a JSON document by appending to one string. Each value, key and opening bracket first
 * passes through before_value, which decides on the comma from a stack with one flag per open
 * container and from whether a key has just been written. Calls must come in document order, with
 * each begin matched by its end and each key followed by one value, since the writer checks none
 * of this.
 */
#include "rurtool/json_writer.h"

#include <cstdint>
#include <cstdio>

namespace rurtool {

namespace {

constexpr char replacement_character[] = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at text[i], or 0.
std::size_t utf8_length(const std::string& text, std::size_t i) {
    const auto lead = static_cast<uint8_t>(text[i]);
    std::size_t length = 0;
    // The smallest code that needs this length. C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    uint32_t least = 0;
    uint32_t code = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        least = 0x80;
        code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        least = 0x800;
        code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        least = 0x10000;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<uint8_t>(text[i + k]);
        if ((byte & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        code = (code << 6) | (byte & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string json_string(const std::string& text) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
            ++i;
        } else if (byte == '\n') {
            out += "\\n";
            ++i;
        } else if (byte == '\t') {
            out += "\\t";
            ++i;
        } else if (byte == '\r') {
            out += "\\r";
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            // The escape takes six characters and the terminating null, so eight bytes suffice.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
            ++i;
        } else if (const std::size_t length = utf8_length(text, i); length > 0) {
            out.append(text, i, length);
            i += length;
        } else {
            // Only one byte is skipped, so a valid character right after a bad byte survives; a
            // cut-off sequence of two bytes gives two replacements.
            out += replacement_character;
            ++i;
        }
    }
    out += '"';
    return out;
}

// For {"a":1,"b":2} the key a finds the flag false and sets it, the value 1 only clears
// after_key_, and the key b finds the flag true and writes the comma. At the top level the stack
// is empty and no comma is written.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!has_member_.empty()) {
        if (has_member_.back()) out_ += ',';
        has_member_.back() = true;
    }
}

void JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    has_member_.push_back(false);
}

void JsonWriter::end_object() {
    // Needs an open container: pop_back on an empty vector is undefined.
    has_member_.pop_back();
    out_ += '}';
}

void JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    has_member_.push_back(false);
}

void JsonWriter::end_array() {
    has_member_.pop_back();
    out_ += ']';
}

void JsonWriter::key(const std::string& name) {
    before_value();
    out_ += json_string(name);
    out_ += ':';
    after_key_ = true;
}

void JsonWriter::value(const std::string& text) {
    before_value();
    out_ += json_string(text);
}

void JsonWriter::value(long number) {
    before_value();
    out_ += std::to_string(number);
}

void JsonWriter::value(bool flag) {
    before_value();
    out_ += flag ? "true" : "false";
}

void JsonWriter::null_value() {
    before_value();
    out_ += "null";
}

}  // namespace rurtool
