// XML elements through expat.
#include <expat.h>

#include <climits>
#include <memory>

#include "runtime/kernel/logging/xml_elements.h"

namespace qxrt {
namespace {

// Names arrive as "namespace-URI<separator>local-name" when they carry a
// namespace; only the local name matters.
constexpr XML_Char kNamespaceSeparator = '\x01';

// Cuts after the last separator: "urn:example", the separator and "appender" give "appender", and
// a name without a namespace comes back whole. The view points into expat's own string, so a
// handler that keeps the name must copy it.
std::string_view localName(const XML_Char* name) {
    std::string_view full = name;
    const auto separator = full.rfind(kNamespaceSeparator);
    return separator == std::string_view::npos ? full : full.substr(separator + 1);
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// The state shared by the callbacks of one parse. The attribute vector is refilled at each element
// start, so the handler's reference to it holds one element's attributes only until the next
// start.
struct Reading {
    XML_Parser parser;
    XmlElementHandler& handler;
    XmlAttributes attributes;
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& reading = *static_cast<Reading*>(data);
    reading.attributes.clear();
    // expat passes names and values alternating in one array that ends with a null name, hence the
    // step of two.
    for (std::size_t i = 0; attributes[i] != nullptr; i += 2)
        reading.attributes.push_back({std::string(localName(attributes[i])), attributes[i + 1]});
    const long line = static_cast<long>(XML_GetCurrentLineNumber(reading.parser));
    // XML_FALSE makes the stop final: XML_Parse then fails with XML_ERROR_ABORTED, which
    // readXmlElements reports as a normal end.
    if (!reading.handler.startElement(localName(name), reading.attributes, line))
        XML_StopParser(reading.parser, XML_FALSE);
}

void XMLCALL onEnd(void* data, const XML_Char*) { static_cast<Reading*>(data)->handler.endElement(); }

// The text has no terminating NUL; length alone bounds it.
void XMLCALL onText(void* data, const XML_Char* text, int length) {
    auto& reading = *static_cast<Reading*>(data);
    const long line = static_cast<long>(XML_GetCurrentLineNumber(reading.parser));
    if (!reading.handler.characters({text, static_cast<std::size_t>(length)}, line))
        XML_StopParser(reading.parser, XML_FALSE);
}

}  // namespace

std::optional<std::string> readXmlElements(std::string_view xml, XmlElementHandler& handler) {
    const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(nullptr, kNamespaceSeparator));
    // XML_Parse counts its input in an int, so a larger text is refused before the cast below
    // could change its size.
    if (!parser || xml.size() > static_cast<std::size_t>(INT_MAX)) return "the configuration cannot be read";
    Reading reading{parser.get(), handler, {}};
    XML_SetUserData(parser.get(), &reading);
    XML_SetElementHandler(parser.get(), &onStart, &onEnd);
    XML_SetCharacterDataHandler(parser.get(), &onText);
    // XML_TRUE marks this as the last piece, so an element still open at the end of the text is an
    // error here.
    const auto status = XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    if (status == XML_STATUS_OK) return std::nullopt;
    // A stop asked for by the handler is no syntax error, so it must be sorted out before the
    // error text is built.
    if (status == XML_STATUS_SUSPENDED || XML_GetErrorCode(parser.get()) == XML_ERROR_ABORTED) return std::nullopt;
    return std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
           std::to_string(XML_GetCurrentLineNumber(parser.get()));
}

}  // namespace qxrt
