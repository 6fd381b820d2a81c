#include "runtime/fileio/path_text.h"

#include "runtime/fileio/file_name.h"
#include "runtime/kernel/utf.h"

namespace qxfile {
namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool isWellFormed(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit == 0 || isLowSurrogate(unit)) return false;
        if (isHighSurrogate(unit)) {
            if (i + 1 == text.size() || !isLowSurrogate(text[i + 1])) return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

std::u16string_view viewOf(const char16_t* text, std::int64_t length) {
    if (!text || length <= 0) return {};
    return {text, static_cast<std::size_t>(length)};
}

std::optional<std::string> nativePath(std::u16string_view path) {
    if (path.empty() || !isWellFormed(path)) return std::nullopt;
    return qxrt::utf16ToUtf8(path);
}

std::u16string widePath(std::string_view native) { return qxrt::utf8ToUtf16(native); }

std::optional<PathParts> splitPathText(std::u16string_view path) {
    if (path.empty() || path.back() == kSeparator) return std::nullopt;
    PathParts parts;
    const std::size_t slash = path.rfind(kSeparator);
    if (slash == std::u16string_view::npos) {
        parts.fileName = path;
    } else {
        parts.directory = path.substr(0, slash == 0 ? 1 : slash);
        parts.fileName = path.substr(slash + 1);
    }
    // A name without extension comes back whole from buildPath.
    const std::u16string_view fileName = parts.fileName;
    parts.baseName = baseNameOf(fileName);
    parts.extension = extensionOf(fileName);
    return parts;
}

std::u16string buildPathText(std::u16string_view directory, std::u16string_view name,
                             std::u16string_view extension) {
    std::u16string path(directory);
    if (!path.empty() && path.back() != kSeparator) path += kSeparator;
    path += name;
    if (!extension.empty()) {
        path += u'.';
        path += extension;
    }
    return path;
}

std::string joinNative(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace qxfile
