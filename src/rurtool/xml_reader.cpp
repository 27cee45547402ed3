#include "rurtool/xml_reader.h"

#include <expat.h>

#include <string_view>

#include "rurtool/tool_error.h"

namespace rurtool {

namespace {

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

class TreeBuilder {
  public:
    explicit TreeBuilder(XML_Parser parser) : parser_(parser) {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &TreeBuilder::on_start, &TreeBuilder::on_end);
        XML_SetCharacterDataHandler(parser, &TreeBuilder::on_text);
        XML_SetSkippedEntityHandler(parser, &TreeBuilder::on_skipped_entity);
        // Entity declarations are what entity expansion attacks are made of (a billion
        // laughs), and a puzzle file has no use for them.
        XML_SetEntityDeclHandler(parser, &TreeBuilder::on_entity_declaration);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    XmlElement take_root() { return std::move(root_); }
    // Why a handler stopped the parser, when one did.
    const std::string& refusal() const { return refusal_; }

  private:
    static TreeBuilder& of(void* data) { return *static_cast<TreeBuilder*>(data); }

    void refuse(const std::string& why) {
        if (refusal_.empty())
            refusal_ = "XML line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " + why;
        XML_StopParser(parser_, XML_FALSE);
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
        e.line = static_cast<int>(XML_GetCurrentLineNumber(b.parser_));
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
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) throw ToolError("no memory for the XML parser");
    struct Free {
        XML_Parser parser;
        ~Free() { XML_ParserFree(parser); }
    } free_parser{parser};
    TreeBuilder builder(parser);
    const XML_Status status =
        XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    if (!builder.refusal().empty()) throw ToolError(builder.refusal());
    if (status != XML_STATUS_OK)
        throw ToolError("XML line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                        XML_ErrorString(XML_GetErrorCode(parser)));
    return builder.take_root();
}

}  // namespace rurtool
