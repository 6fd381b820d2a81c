/*
 * Splits, joins and converts paths as text, without asking the file system. What separates
 * components and how long a root is comes from isSeparator, rootLengthOf and kSeparator, so the
 * same code serves both systems. The directory, base name and extension that splitPathText gives
 * are what buildPathText takes to put a path together again.
 */
#include "runtime/fileio/path_text.h"

#include <algorithm>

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
            // A high surrogate needs its low one right behind it; the pair is then stepped over as
            // one.
            if (i + 1 == text.size() || !isLowSurrogate(text[i + 1])) return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

std::u16string_view viewOf(const char16_t* text, std::int64_t length) {
    // Tested before the cast, which would turn a negative length into a huge size.
    if (!text || length <= 0) return {};
    return {text, static_cast<std::size_t>(length)};
}

std::optional<std::string> nativePath(std::u16string_view path) {
    if (path.empty() || !isWellFormed(path)) return std::nullopt;
    return qxrt::utf16ToUtf8(path);
}

std::u16string widePath(std::string_view native) { return qxrt::utf8ToUtf16(native); }

std::optional<PathParts> splitPathText(std::u16string_view path) {
    // A path that is a directory, or a root alone ("C:" as well), names no file.
    if (path.empty() || isSeparator(path.back()) || rootLengthOf(path) == path.size()) return std::nullopt;
    PathParts parts;
    // Ends just behind the last separator: 6 for "/work/run.sh", which gives the directory "/work"
    // and the name "run.sh".
    std::size_t slash = path.size();
    while (slash > 0 && !isSeparator(path[slash - 1])) --slash;
    const std::size_t root = rootLengthOf(path);
    if (slash == 0 && root == 0) {
        parts.fileName = path;
    } else {
        // A name right below the root keeps the root whole as its directory.
        parts.directory = path.substr(0, slash <= root ? root : slash - 1);
        // The root can reach further than the last separator: "C:x" on Windows has slash 0 and
        // root 2, so the name is "x".
        parts.fileName = path.substr(std::max(slash, root));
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
    if (!path.empty() && !isSeparator(path.back())) path += kSeparator;
    path += name;
    if (!extension.empty()) {
        path += u'.';
        path += extension;
    }
    return path;
}

std::string joinNative(std::string_view directory, std::string_view name) {
    std::string path(directory);
    // A byte of a multibyte UTF-8 character cannot pass for a separator here, since its cast value
    // is never an ASCII one.
    if (!path.empty() && !isSeparator(static_cast<char16_t>(path.back()))) path += static_cast<char>(kSeparator);
    path += name;
    return path;
}

}  // namespace qxfile
