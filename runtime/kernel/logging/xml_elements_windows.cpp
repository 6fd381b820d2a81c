// XML elements through the system's XmlLite reader, over a memory stream of
// the text. DTDs stay prohibited (the reader's default), so no entity of the
// text can make it grow.
#include <windows.h>

#include <objidl.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <algorithm>
#include <array>
#include <memory>
#include <climits>
#include <cstdio>

#include "runtime/kernel/logging/xml_elements.h"
#include "runtime/kernel/utf.h"

namespace qxrt {
namespace {

using CreateXmlReaderEntry = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// The reader's error for a text that ends before its first element.
constexpr HRESULT kInputEnded = static_cast<HRESULT>(0xC00CEE01);

// XmlLite is a system library without an import library in every tool set:
// it is loaded once, for the life of the process.
CreateXmlReaderEntry createXmlReaderEntry() {
    static const CreateXmlReaderEntry entry = [] {
        const HMODULE library = ::LoadLibraryW(L"xmllite.dll");
        if (!library) return CreateXmlReaderEntry{};
        // GetProcAddress hands every entry out as one type; the entry's own
        // type is the one xmllite.h declares.
        void* entry = reinterpret_cast<void*>(::GetProcAddress(library, "CreateXmlReader"));
        return reinterpret_cast<CreateXmlReaderEntry>(entry);
    }();
    return entry;
}

template <typename Interface>
struct ComRelease {
    void operator()(Interface* object) const { object->Release(); }
};
template <typename Interface>
using ComPointer = std::unique_ptr<Interface, ComRelease<Interface>>;

std::string narrow(const WCHAR* text, UINT length) {
    return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// The namespace of namespace declarations, which expat does not report as
// attributes either.
bool declaresNamespace(IXmlReader& reader) {
    const WCHAR* uri = nullptr;
    UINT length = 0;
    if (FAILED(reader.GetNamespaceUri(&uri, &length)) || !uri) return false;
    return std::wstring_view(uri, length) == L"http://www.w3.org/2000/xmlns/";
}

bool readAttributes(IXmlReader& reader, XmlAttributes& attributes) {
    attributes.clear();
    for (HRESULT at = reader.MoveToFirstAttribute(); at == S_OK; at = reader.MoveToNextAttribute()) {
        if (declaresNamespace(reader)) continue;
        const WCHAR* name = nullptr;
        const WCHAR* value = nullptr;
        UINT nameLength = 0;
        UINT valueLength = 0;
        if (FAILED(reader.GetLocalName(&name, &nameLength)) || FAILED(reader.GetValue(&value, &valueLength)))
            return false;
        attributes.push_back({narrow(name, nameLength), narrow(value, valueLength)});
    }
    return SUCCEEDED(reader.MoveToElement());
}

long lineOf(IXmlReader& reader) {
    UINT line = 0;
    return SUCCEEDED(reader.GetLineNumber(&line)) ? static_cast<long>(line) : 0;
}

std::string malformedText(HRESULT result, long line) {
    std::array<char, 96> text{};
    std::snprintf(text.data(), text.size(), "not well-formed XML (0x%08lX) at line %ld",
                  static_cast<unsigned long>(result), line);
    return text.data();
}

// One element start: its name, attributes and, for an empty element, its end.
// False when the handler ended the reading; the reason when the reader failed.
std::optional<bool> takeElement(IXmlReader& reader, XmlElementHandler& handler, XmlAttributes& attributes,
                                std::string& reason) {
    const bool empty = reader.IsEmptyElement();
    const long line = lineOf(reader);
    const WCHAR* name = nullptr;
    UINT length = 0;
    if (FAILED(reader.GetLocalName(&name, &length)) || !readAttributes(reader, attributes)) {
        reason = malformedText(E_FAIL, line);
        return std::nullopt;
    }
    if (!handler.startElement(narrow(name, length), attributes, line)) return false;
    if (empty) handler.endElement();
    return true;
}

// Character data: text, a CDATA section, or white space between elements.
bool isCharacterData(XmlNodeType type) {
    return type == XmlNodeType_Text || type == XmlNodeType_CDATA || type == XmlNodeType_Whitespace;
}

// False when the handler ended the reading; the reason when the reader failed.
std::optional<bool> takeCharacters(IXmlReader& reader, XmlElementHandler& handler, std::string& reason) {
    const long line = lineOf(reader);
    const WCHAR* text = nullptr;
    UINT length = 0;
    if (FAILED(reader.GetValue(&text, &length))) {
        reason = malformedText(E_FAIL, line);
        return std::nullopt;
    }
    return handler.characters(narrow(text, length), line);
}

}  // namespace

std::optional<std::string> readXmlElements(std::string_view xml, XmlElementHandler& handler) {
    const CreateXmlReaderEntry create = createXmlReaderEntry();
    if (!create || xml.size() > static_cast<std::size_t>(UINT_MAX)) return "the configuration cannot be read";
    IXmlReader* created = nullptr;
    if (FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(&created), nullptr)) || !created)
        return "the configuration cannot be read";
    const ComPointer<IXmlReader> reader(created);
    const ComPointer<IStream> stream(
        ::SHCreateMemStream(reinterpret_cast<const BYTE*>(xml.data()), static_cast<UINT>(xml.size())));
    if (!stream || FAILED(reader->SetInput(stream.get()))) return "the configuration cannot be read";

    XmlAttributes attributes;
    bool sawElement = false;
    XmlNodeType type = XmlNodeType_None;
    HRESULT result = S_OK;
    while ((result = reader->Read(&type)) == S_OK) {
        if (type == XmlNodeType_EndElement) {
            handler.endElement();
            continue;
        }
        std::string reason;
        if (isCharacterData(type)) {
            const auto taken = takeCharacters(*reader, handler, reason);
            if (!taken) return reason;
            if (!*taken) return std::nullopt;
            continue;
        }
        if (type != XmlNodeType_Element) continue;
        sawElement = true;
        const auto taken = takeElement(*reader, handler, attributes, reason);
        if (!taken) return reason;
        if (!*taken) return std::nullopt;
    }
    if (!sawElement && (result == S_FALSE || result == kInputEnded))
        return "no element found at line " + std::to_string(std::max(lineOf(*reader), 1L));
    if (FAILED(result)) return malformedText(result, lineOf(*reader));
    return std::nullopt;
}

}  // namespace qxrt
