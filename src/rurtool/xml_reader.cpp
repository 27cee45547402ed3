#include "rurtool/xml_reader.h"

#include <cstdint>
#include <cstring>

#include "rurtool/tool_error.h"

namespace rurtool {

namespace {

// Deeper documents are refused rather than read with a recursion that might overflow.
constexpr int deepest_nesting = 200;
constexpr char byte_order_mark[] = "\xEF\xBB\xBF";
constexpr uint32_t largest_code_point = 0x10FFFF;
// Longer than any entity name or character reference: an ampersand further from its
// semicolon stands for itself.
constexpr std::size_t longest_reference = 12;

struct NamedEntity {
    const char* name;
    const char* text;
};

// The five of XML and a few that HTML-minded documents use without declaring them.
constexpr NamedEntity named_entities[] = {
    {"lt", "<"},
    {"gt", ">"},
    {"amp", "&"},
    {"quot", "\""},
    {"apos", "'"},
    {"copy", "\xC2\xA9"},
    {"reg", "\xC2\xAE"},
    {"nbsp", "\xC2\xA0"},
    {"trade", "\xE2\x84\xA2"},
    {"mdash", "\xE2\x80\x94"},
    {"ndash", "\xE2\x80\x93"},
};

std::string utf8_of(uint32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_name_char(char c) {
    return !is_space(c) && std::strchr("<>/=\"'&!?", c) == nullptr && c != '\0';
}

class Parser {
  public:
    explicit Parser(const std::string& text) : text_(text) {}

    XmlElement document() {
        if (text_.compare(0, 3, byte_order_mark) == 0) at_ = 3;
        skip_misc(true);
        if (!looking_at("<")) fail("no root element");
        XmlElement root = element(0);
        skip_misc(false);
        if (at_ < text_.size()) fail("text after the root element");
        return root;
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw ToolError("XML line " + std::to_string(line_) + ": " + what);
    }

    bool looking_at(const char* what) const {
        return text_.compare(at_, std::strlen(what), what) == 0;
    }

    void advance(std::size_t count) {
        for (std::size_t i = 0; i < count && at_ < text_.size(); ++i)
            if (text_[at_++] == '\n') ++line_;
    }

    void skip_space() {
        while (at_ < text_.size() && is_space(text_[at_])) advance(1);
    }

    void skip_past(const char* end, const char* what) {
        const std::size_t found = text_.find(end, at_);
        if (found == std::string::npos) fail(std::string("unterminated ") + what);
        advance(found + std::strlen(end) - at_);
    }

    // A document type declaration, its internal subset and quoted strings included.
    void skip_doctype() {
        int brackets = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"' || c == '\'') {
                advance(1);
                const std::size_t found = text_.find(c, at_);
                if (found == std::string::npos) fail("unterminated string in DOCTYPE");
                advance(found + 1 - at_);
                continue;
            }
            advance(1);
            if (c == '[') ++brackets;
            if (c == ']') --brackets;
            if (c == '>' && brackets <= 0) return;
        }
        fail("unterminated DOCTYPE");
    }

    // White space, comments and processing instructions; before the root also the DOCTYPE.
    void skip_misc(bool before_root) {
        for (;;) {
            skip_space();
            if (looking_at("<?")) {
                skip_past("?>", "processing instruction");
            } else if (looking_at("<!--")) {
                skip_past("-->", "comment");
            } else if (before_root && looking_at("<!DOCTYPE")) {
                skip_doctype();
            } else {
                return;
            }
        }
    }

    std::string name() {
        const std::size_t start = at_;
        while (at_ < text_.size() && is_name_char(text_[at_])) ++at_;
        if (at_ == start) fail("a name is missing");
        return text_.substr(start, at_ - start);
    }

    std::string reference() {
        const std::size_t end = text_.find(';', at_);
        if (end == std::string::npos || end - at_ > longest_reference) {
            // A lone ampersand: kept as it stands.
            advance(1);
            return "&";
        }
        const std::string body = text_.substr(at_ + 1, end - at_ - 1);
        advance(end + 1 - at_);
        if (!body.empty() && body[0] == '#') {
            const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
            uint32_t code = 0;
            const std::size_t first = hex ? 2 : 1;
            if (body.size() <= first) fail("an empty character reference");
            for (std::size_t i = first; i < body.size(); ++i) {
                const char c = body[i];
                uint32_t digit = 0;
                if (c >= '0' && c <= '9') {
                    digit = static_cast<uint32_t>(c - '0');
                } else if (hex && c >= 'a' && c <= 'f') {
                    digit = static_cast<uint32_t>(c - 'a' + 10);
                } else if (hex && c >= 'A' && c <= 'F') {
                    digit = static_cast<uint32_t>(c - 'A' + 10);
                } else {
                    fail("a bad character reference &" + body + ";");
                }
                code = code * (hex ? 16 : 10) + digit;
                if (code > largest_code_point) fail("a character reference out of range");
            }
            return utf8_of(code);
        }
        for (const NamedEntity& entity : named_entities)
            if (body == entity.name) return entity.text;
        // An entity declared in a DTD that is not read: kept as written.
        return "&" + body + ";";
    }

    std::string attribute_value() {
        if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\''))
            fail("an attribute value must be quoted");
        const char quote = text_[at_];
        advance(1);
        std::string value;
        while (at_ < text_.size() && text_[at_] != quote) {
            if (text_[at_] == '&') {
                value += reference();
            } else if (text_[at_] == '<') {
                fail("'<' in an attribute value");
            } else {
                value += text_[at_];
                advance(1);
            }
        }
        if (at_ >= text_.size()) fail("unterminated attribute value");
        advance(1);
        return value;
    }

    XmlElement element(int depth) {
        if (depth > deepest_nesting) fail("elements nested too deeply");
        XmlElement e;
        e.line = line_;
        advance(1);  // '<'
        e.name = name();
        for (;;) {
            skip_space();
            if (looking_at("/>")) {
                advance(2);
                return e;
            }
            if (looking_at(">")) {
                advance(1);
                break;
            }
            std::string attribute_name = name();
            skip_space();
            if (!looking_at("=")) fail("attribute " + attribute_name + " has no value");
            advance(1);
            skip_space();
            e.attributes.emplace_back(attribute_name, attribute_value());
        }
        content(e, depth);
        return e;
    }

    void content(XmlElement& e, int depth) {
        for (;;) {
            if (at_ >= text_.size()) fail("element " + e.name + " is not closed");
            if (looking_at("</")) {
                advance(2);
                const std::string closing = name();
                if (closing != e.name) fail("</" + closing + "> closes <" + e.name + ">");
                skip_space();
                if (!looking_at(">")) fail("'>' is missing after </" + closing);
                advance(1);
                return;
            }
            if (looking_at("<!--")) {
                skip_past("-->", "comment");
            } else if (looking_at("<![CDATA[")) {
                advance(9);
                const std::size_t end = text_.find("]]>", at_);
                if (end == std::string::npos) fail("unterminated CDATA section");
                e.text += text_.substr(at_, end - at_);
                advance(end + 3 - at_);
            } else if (looking_at("<?")) {
                skip_past("?>", "processing instruction");
            } else if (looking_at("<")) {
                e.children.push_back(element(depth + 1));
            } else if (looking_at("&")) {
                e.text += reference();
            } else {
                e.text += text_[at_];
                advance(1);
            }
        }
    }

    const std::string& text_;
    std::size_t at_ = 0;
    int line_ = 1;
};

}  // namespace

const std::string* XmlElement::attribute(const std::string& attribute_name) const {
    for (const auto& [key, value] : attributes)
        if (key == attribute_name) return &value;
    return nullptr;
}

const XmlElement* XmlElement::child(const std::string& child_name) const {
    for (const XmlElement& c : children)
        if (c.name == child_name) return &c;
    return nullptr;
}

std::vector<const XmlElement*> XmlElement::children_named(const std::string& child_name) const {
    std::vector<const XmlElement*> found;
    for (const XmlElement& c : children)
        if (c.name == child_name) found.push_back(&c);
    return found;
}

XmlElement parse_xml(const std::string& text) {
    return Parser(text).document();
}

}  // namespace rurtool
