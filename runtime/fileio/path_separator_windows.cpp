// Paths on Windows: '\' between components, '/' read as one too; a root of a
// drive ("C:\", or "C:" for that drive's current directory) or of the
// current drive ("\").
#include "runtime/fileio/path_text.h"

namespace qxfile {
namespace {

bool isDriveLetter(char16_t unit) { return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z'); }

}  // namespace

const char16_t kSeparator = u'\\';

bool isSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

std::size_t rootLengthOf(std::u16string_view path) {
    if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == u':') {
        return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
    }
    return !path.empty() && isSeparator(path.front()) ? 1 : 0;
}

}  // namespace qxfile
