// How start-up failure texts reach a caller's buffer.
#pragma once

#include <cstdint>
#include <string_view>

namespace zeljixo {

// Copies text with its terminating NUL, cut to the capacity that *length
// holds on entry: the smaller of the capacity and the text's length plus one
// is copied, and *length becomes that number less one, so the terminator is
// never counted. A capacity of 0 copies nothing and leaves the length 0.
void copyBootText(std::string_view text, char* buffer, std::int64_t* length);

}  // namespace zeljixo
