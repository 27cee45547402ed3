// XML documents as a tree of elements, read with expat: elements, attributes and text (CDATA
// sections kept as text); comments, processing instructions and the document type
// declaration passed over. Entity declarations are refused and no external entity or DTD is
// read; entities of a DTD that is not read come through as written, but for a few from HTML.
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
// well-formed XML or is refused, and for a document over 16 MiB or nested over 200 deep.
XmlElement parse_xml(const std::string& text);

}  // namespace rurtool
