#include "rurtool/xml_reader.h"

#include <expat.h>

#include <cstring>
#include <string_view>

#include "rurtool/runtime_library.h"
#include "rurtool/tool_error.h"
#include "text/shift_jis.h"

namespace rurtool {

namespace {

// The expat functions the reader calls, from the library opened at the first XML document
// (or linked in).
struct Expat {
    decltype(&XML_ErrorString) ErrorString = nullptr;
    decltype(&XML_GetCurrentLineNumber) GetCurrentLineNumber = nullptr;
    decltype(&XML_GetErrorCode) GetErrorCode = nullptr;
    decltype(&XML_Parse) Parse = nullptr;
    decltype(&XML_ParserCreate) ParserCreate = nullptr;
    decltype(&XML_ParserFree) ParserFree = nullptr;
    decltype(&XML_SetCharacterDataHandler) SetCharacterDataHandler = nullptr;
    decltype(&XML_SetElementHandler) SetElementHandler = nullptr;
    decltype(&XML_SetEntityDeclHandler) SetEntityDeclHandler = nullptr;
    decltype(&XML_SetParamEntityParsing) SetParamEntityParsing = nullptr;
    decltype(&XML_SetSkippedEntityHandler) SetSkippedEntityHandler = nullptr;
    decltype(&XML_SetUnknownEncodingHandler) SetUnknownEncodingHandler = nullptr;
    decltype(&XML_SetUserData) SetUserData = nullptr;
    decltype(&XML_StopParser) StopParser = nullptr;
};

const Expat& expat() {
    return library_functions<Expat>(
        "libexpat.so.1",
        [](RuntimeLibrary& library, Expat& e) {
            library.find(e.ErrorString, RURTOOL_FUNCTION(XML_ErrorString));
            library.find(e.GetCurrentLineNumber, RURTOOL_FUNCTION(XML_GetCurrentLineNumber));
            library.find(e.GetErrorCode, RURTOOL_FUNCTION(XML_GetErrorCode));
            library.find(e.Parse, RURTOOL_FUNCTION(XML_Parse));
            library.find(e.ParserCreate, RURTOOL_FUNCTION(XML_ParserCreate));
            library.find(e.ParserFree, RURTOOL_FUNCTION(XML_ParserFree));
            library.find(e.SetCharacterDataHandler, RURTOOL_FUNCTION(XML_SetCharacterDataHandler));
            library.find(e.SetElementHandler, RURTOOL_FUNCTION(XML_SetElementHandler));
            library.find(e.SetEntityDeclHandler, RURTOOL_FUNCTION(XML_SetEntityDeclHandler));
            library.find(e.SetParamEntityParsing, RURTOOL_FUNCTION(XML_SetParamEntityParsing));
            library.find(e.SetSkippedEntityHandler, RURTOOL_FUNCTION(XML_SetSkippedEntityHandler));
            library.find(e.SetUnknownEncodingHandler,
                         RURTOOL_FUNCTION(XML_SetUnknownEncodingHandler));
            library.find(e.SetUserData, RURTOOL_FUNCTION(XML_SetUserData));
            library.find(e.StopParser, RURTOOL_FUNCTION(XML_StopParser));
        },
        "XML is read with the expat library");
}

// Deeper documents are refused: the tree is built by recursion-free handlers, but the
// importer that walks it recurses.
constexpr int deepest_nesting = 200;
// Far more than any puzzle collection needs; bigger files are refused unread.
constexpr std::size_t largest_document = std::size_t{16} << 20;

struct NamedEntity {
    const char* name;
    const char* text;
};

// Entities that HTML-minded documents use without declaring them; the parser hands them
// over unexpanded when the document has a DTD that is not read.
constexpr NamedEntity html_entities[] = {
    {"copy", "\xC2\xA9"},      {"reg", "\xC2\xAE"},       {"nbsp", "\xC2\xA0"},
    {"trade", "\xE2\x84\xA2"}, {"mdash", "\xE2\x80\x94"}, {"ndash", "\xE2\x80\x93"},
};

// Names of Shift-JIS that documents give in their declaration; expat knows none of them.
constexpr const char* shift_jis_names[] = {"shift_jis", "shift-jis", "sjis",   "windows-31j",
                                           "cp932",     "ms_kanji",  "x-sjis", "csshiftjis"};
constexpr int expat_invalid = -1;
constexpr int expat_two_bytes = -2;
constexpr unsigned first_non_ascii = 0x80;

bool names_shift_jis(const XML_Char* name) {
    for (const char* known : shift_jis_names)
        if (strcasecmp(name, known) == 0) return true;
    return false;
}

// The code point of one UTF-8 character.
int code_point(const std::string& utf8) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]) & 0x3Fu; };
    const auto lead = static_cast<unsigned char>(utf8[0]);
    if (lead < 0x80 || utf8.size() < 2) return lead;
    if (lead < 0xE0) return static_cast<int>((lead & 0x1Fu) << 6 | byte(1));
    if (lead < 0xF0 || utf8.size() < 4)
        return static_cast<int>((lead & 0x0Fu) << 12 | byte(1) << 6 | byte(2));
    return static_cast<int>((lead & 0x07u) << 18 | byte(1) << 12 | byte(2) << 6 | byte(3));
}

// A two-byte character through the player's own table; one that is none becomes the
// player's stand-in, as on the screen.
int XMLCALL convert_shift_jis(void*, const char* bytes) {
    return code_point(
        shift_jis::double_to_utf8(static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(bytes[1])));
}

// Tells expat how Shift-JIS is laid out: ASCII, single-byte katakana, lead bytes.
void describe_shift_jis(XML_Encoding& encoding) {
    for (unsigned b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        if (b < first_non_ascii) {
            encoding.map[b] = static_cast<int>(b);
        } else if (shift_jis::is_lead_byte(byte)) {
            encoding.map[b] = expat_two_bytes;
        } else {
            const std::string single = shift_jis::single_to_utf8(byte);
            encoding.map[b] =
                single == shift_jis::single_stand_in ? expat_invalid : code_point(single);
        }
    }
    encoding.data = nullptr;
    encoding.convert = convert_shift_jis;
    encoding.release = nullptr;
}

class TreeBuilder {
  public:
    explicit TreeBuilder(XML_Parser parser) : parser_(parser) {
        expat().SetUserData(parser, this);
        expat().SetElementHandler(parser, &TreeBuilder::on_start, &TreeBuilder::on_end);
        expat().SetCharacterDataHandler(parser, &TreeBuilder::on_text);
        expat().SetSkippedEntityHandler(parser, &TreeBuilder::on_skipped_entity);
        // Entity declarations are what entity expansion attacks are made of (a billion
        // laughs), and a puzzle file has no use for them.
        expat().SetEntityDeclHandler(parser, &TreeBuilder::on_entity_declaration);
        expat().SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
        expat().SetUnknownEncodingHandler(parser, &TreeBuilder::on_unknown_encoding, this);
    }

    XmlElement take_root() { return std::move(root_); }
    // Why a handler stopped the parser, when one did.
    const std::string& refusal() const { return refusal_; }

  private:
    static TreeBuilder& of(void* data) { return *static_cast<TreeBuilder*>(data); }

    void refuse(const std::string& why) {
        if (refusal_.empty())
            refusal_ =
                "XML line " + std::to_string(expat().GetCurrentLineNumber(parser_)) + ": " + why;
        expat().StopParser(parser_, XML_FALSE);
    }

    static void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
        TreeBuilder& b = of(data);
        if (!b.refusal_.empty()) return;
        if (static_cast<int>(b.open_.size()) > deepest_nesting) {
            b.refuse("elements nested too deeply");
            return;
        }
        XmlElement e;
        e.name = name;
        e.line = static_cast<int>(expat().GetCurrentLineNumber(b.parser_));
        for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
            e.attributes.emplace_back(a[0], a[1]);
        b.open_.push_back(std::move(e));
    }

    static void on_end(void* data, const XML_Char*) {
        TreeBuilder& b = of(data);
        if (!b.refusal_.empty() || b.open_.empty()) return;
        XmlElement e = std::move(b.open_.back());
        b.open_.pop_back();
        if (b.open_.empty())
            b.root_ = std::move(e);
        else
            b.open_.back().children.push_back(std::move(e));
    }

    static void on_text(void* data, const XML_Char* text, int length) {
        TreeBuilder& b = of(data);
        if (!b.open_.empty()) b.open_.back().text.append(text, static_cast<std::size_t>(length));
    }

    static void on_skipped_entity(void* data, const XML_Char* name, int is_parameter) {
        TreeBuilder& b = of(data);
        if (is_parameter != 0 || b.open_.empty()) return;
        const std::string_view entity(name);
        for (const NamedEntity& known : html_entities) {
            if (entity == known.name) {
                b.open_.back().text += known.text;
                return;
            }
        }
        // Declared in a DTD that is not read: kept as written.
        b.open_.back().text += "&" + std::string(entity) + ";";
    }

    static int XMLCALL on_unknown_encoding(void* data, const XML_Char* name,
                                           XML_Encoding* encoding) {
        if (names_shift_jis(name)) {
            describe_shift_jis(*encoding);
            return XML_STATUS_OK;
        }
        // Said here, where the name is known; expat then stops with its own error.
        of(data).refusal_ = std::string("the document is in the encoding \"") + name +
                            "\", which is not read: UTF-8, UTF-16, ISO-8859-1, US-ASCII and "
                            "Shift_JIS are";
        return XML_STATUS_ERROR;
    }

    static void on_entity_declaration(void* data, const XML_Char* name, int, const XML_Char*, int,
                                      const XML_Char*, const XML_Char*, const XML_Char*,
                                      const XML_Char*) {
        of(data).refuse(std::string("the entity ") + name +
                        " is declared: entity declarations are not read");
    }

    XML_Parser parser_;
    std::vector<XmlElement> open_;  // the elements begun and not ended, outermost first
    XmlElement root_;
    std::string refusal_;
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
    if (text.size() > largest_document)
        throw ToolError("the XML document has " + std::to_string(text.size()) + " bytes; at most " +
                        std::to_string(largest_document) + " are read");
    // UTF-16 with neither a byte order mark nor a declaration, which expat does not tell from
    // UTF-8 by itself.
    const char* encoding = nullptr;
    if (text.size() >= 2 && text[0] == '<' && text[1] == '\0') encoding = "UTF-16LE";
    if (text.size() >= 2 && text[0] == '\0' && text[1] == '<') encoding = "UTF-16BE";
    XML_Parser parser = expat().ParserCreate(encoding);
    if (parser == nullptr) throw ToolError("no memory for the XML parser");
    struct Free {
        XML_Parser parser;
        ~Free() { expat().ParserFree(parser); }
    } free_parser{parser};
    TreeBuilder builder(parser);
    const XML_Status status =
        expat().Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    if (!builder.refusal().empty()) throw ToolError(builder.refusal());
    if (status != XML_STATUS_OK)
        throw ToolError("XML line " + std::to_string(expat().GetCurrentLineNumber(parser)) + ": " +
                        expat().ErrorString(expat().GetErrorCode(parser)));
    return builder.take_root();
}

}  // namespace rurtool
