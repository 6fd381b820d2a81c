// Paths on POSIX: '/' between components, a root of one '/'.
#include "runtime/fileio/path_text.h"

namespace qxfile {

const char16_t kSeparator = u'/';

bool isSeparator(char16_t unit) { return unit == u'/'; }

std::size_t rootLengthOf(std::u16string_view path) { return !path.empty() && path.front() == u'/' ? 1 : 0; }

}  // namespace qxfile
