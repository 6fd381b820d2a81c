// The system's own words for one of its error codes (file_status.h).
#pragma once

#include <string>

namespace qxfile {

std::u16string systemErrorText(int error);

}  // namespace qxfile
