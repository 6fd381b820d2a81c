// qxbldrc1: the build stamp copied out whole.
#include <cstdint>
#include <cstring>

#include "catalogs/build_stamp.h"

// Copies the stamp into the caller's 26 words; the buffer is the caller's to get right.
extern "C" [[gnu::visibility("default")]] std::uint64_t qxbldrc1(std::uint64_t* buffer) {
    std::memcpy(buffer, &zeljixo::catalog::kBuildStamp, sizeof zeljixo::catalog::kBuildStamp);
    return 0;
}
