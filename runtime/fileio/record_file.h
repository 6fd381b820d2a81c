// A record file open for writing: each UTF-16 record becomes one line in the
// session encoding.
#pragma once

#include <string>

#include "qx/fileio.h"
#include "qx/locale.h"

namespace qxfile {

// The session's encoding as the kernel's locale service tells it; without a
// service (or for UTF-8) the module encodes UTF-8 itself.
struct SessionEncoding {
    QxLocaleService* service = nullptr;
    std::int32_t encoding = kEncodingUtf8;
};
SessionEncoding sessionEncodingOf(QxKernel* kernel);

// Creates or empties the file; a link in its place is refused, never
// followed. Null with *status set (and recorded) on failure.
QxFileHandle* openRecordFile(QxContext* context, const std::u16string& path, const std::string& native,
                             const SessionEncoding& encoding, StatusCode* status);

}  // namespace qxfile
