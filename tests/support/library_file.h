// For the tests that cut a library short: where in its file the segments
// that the loader maps end. Cutting the file at half of that always cuts a
// segment, whatever the debug information after the segments weighs.
#pragma once

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace zeljixo::testsupport {

// The end of the last byte any loadable segment maps; 0 for a file that is
// not a library of this machine.
inline std::uintmax_t loadedBytes(const std::filesystem::path& library) {
    std::ifstream in(library, std::ios::binary);
    ElfW(Ehdr) header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return 0;
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    in.seekg(static_cast<std::streamoff>(header.e_phoff));
    if (!in.read(reinterpret_cast<char*>(segments.data()),
                 static_cast<std::streamsize>(segments.size() * sizeof(ElfW(Phdr)))))
        return 0;
    std::uintmax_t end = 0;
    for (const auto& segment : segments)
        if (segment.p_type == PT_LOAD) end = std::max<std::uintmax_t>(end, segment.p_offset + segment.p_filesz);
    return end;
}

}  // namespace zeljixo::testsupport
