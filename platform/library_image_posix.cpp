/*
 * Judges from an ELF file's header and program header table whether the file is long enough for
 * what it declares. checkLibraryImage reads the start of the file and takes the full size from
 * fstat; judgeLibraryImage works on those two values alone, without touching the file. Whatever
 * cannot be judged comes back as unknown.
 */
#include "platform/library_image.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace zeljixo::platform {
namespace {

using Header = ElfW(Ehdr);
using SegmentHeader = ElfW(Phdr);

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kOwnByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kOwnByteOrder = ELFDATA2MSB;
#endif
constexpr unsigned char kOwnClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// The entry size must match too, because the table is walked in steps of sizeof(SegmentHeader).
bool isOwnElfHeader(const Header& header) {
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == kOwnClass &&
           header.e_ident[EI_DATA] == kOwnByteOrder && header.e_phentsize == sizeof(SegmentHeader);
}

// The end of a range of the file, or nothing when the numbers wrap.
bool endsWithin(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    // Subtracting instead of adding offset and size avoids overflow, and the first test keeps the
    // difference from going below zero. Offset 0x2000 and size 0x1000 in a file of 0x2800 bytes:
    // 0x1000 exceeds the remaining 0x800, so false.
    return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace

LibraryImage judgeLibraryImage(std::span<const std::byte> head, std::uint64_t fileSize) {
    Header header;
    if (head.size() < sizeof header) return LibraryImage::unknown;
    // Copied out because a span of bytes promises no alignment for a Header.
    std::memcpy(&header, head.data(), sizeof header);
    if (!isOwnElfHeader(header)) return LibraryImage::unknown;

    const std::uint64_t tableSize = std::uint64_t{header.e_phnum} * sizeof(SegmentHeader);
    if (!endsWithin(header.e_phoff, tableSize, fileSize)) return LibraryImage::cutShort;
    // A table beyond the bytes read is unusual; the loader judges such a file.
    if (!endsWithin(header.e_phoff, tableSize, head.size())) return LibraryImage::unknown;

    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        SegmentHeader segment;
        std::memcpy(&segment, head.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        // p_filesz is the part stored in the file; memory beyond it is zero-filled at load, so
        // p_memsz may rightly be larger.
        if (segment.p_type == PT_LOAD && !endsWithin(segment.p_offset, segment.p_filesz, fileSize)) {
            return LibraryImage::cutShort;
        }
    }
    return LibraryImage::whole;
}

LibraryImage checkLibraryImage(const char* path) {
    // O_NONBLOCK: a FIFO in a library's place must not hold the start up.
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return LibraryImage::unknown;
    // Zeroed so that, if fstat fails, the mode is not that of a regular file and the answer is
    // unknown.
    struct stat status {};
    std::array<std::byte, kImageHeadBytes> head{};
    std::size_t got = 0;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        // A read may return less than asked, so it repeats until the head is full, the file ends
        // or an error stops it.
        while (got < head.size()) {
            const ssize_t count = ::read(descriptor, head.data() + got, head.size() - got);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            got += static_cast<std::size_t>(count);
        }
    }
    ::close(descriptor);
    if (!S_ISREG(status.st_mode)) return LibraryImage::unknown;
    // Only the got bytes are passed on, so the zeros after them in the array are never taken for
    // file content.
    return judgeLibraryImage(std::span(head.data(), got), static_cast<std::uint64_t>(status.st_size));
}

}  // namespace zeljixo::platform
