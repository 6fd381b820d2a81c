// The elements of an XML text and their character data, in document order, as the system's XML reader
// meets them: expat on POSIX (xml_elements_posix.cpp), XmlLite on Windows
// (xml_elements_windows.cpp). Names are local names, whatever namespace
// prefix the text chose; names and values are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxrt {

struct XmlAttribute {
    std::string name;
    std::string value;
};
using XmlAttributes = std::vector<XmlAttribute>;

class XmlElementHandler {
public:
    virtual ~XmlElementHandler() = default;
    // An element starts at line (counted from 1). False ends the reading.
    virtual bool startElement(std::string_view name, const XmlAttributes& attributes, long line) = 0;
    virtual void endElement() = 0;
    // Character data at line, entities resolved; the text of one element may
    // come in several pieces. False ends the reading.
    virtual bool characters(std::string_view /*text*/, long /*line*/) { return true; }
};

// Reads the whole text. nullopt when it was read to its end or the handler
// ended it; else why it is not well-formed XML ("mismatched tag at line 3").
std::optional<std::string> readXmlElements(std::string_view xml, XmlElementHandler& handler);

}  // namespace qxrt
