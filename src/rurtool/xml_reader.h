// A small reader of XML documents, enough for puzzle collections: elements, attributes, text,
// character references and the predefined entities; comments, processing instructions, the
// document type declaration and CDATA sections are understood and passed over (CDATA kept
// as text).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace rurtool {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlElement> children;
    std::string text;  // the text directly inside, all pieces joined
    int line = 0;      // where the element begins

    const std::string* attribute(const std::string& attribute_name) const;
    const XmlElement* child(const std::string& child_name) const;
    std::vector<const XmlElement*> children_named(const std::string& child_name) const;
};

// The document's root element. Throws ToolError with a line number for what is no
// well-formed XML.
XmlElement parse_xml(const std::string& text);

}  // namespace rurtool
