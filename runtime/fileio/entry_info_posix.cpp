#include "runtime/fileio/entry_info.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <string_view>

#include "runtime/fileio/directory_names.h"
#include "runtime/fileio/path_text.h"
#include "runtime/fileio/system_calls.h"
#include "runtime/kernel/kernel_time.h"

namespace qxfile {
namespace {

constexpr unsigned kWanted = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;

double kernelTimeOf(const statx_timestamp& stamp, qxrt::KernelTimeConverter& times) {
    return times.fromUnix(stamp.tv_sec, static_cast<int>(stamp.tv_nsec));
}

std::int32_t kindOf(unsigned mode) {
    if (S_ISDIR(mode)) return kDirEntryDirectory;
    if (S_ISREG(mode)) return kDirEntryFile;
    if (S_ISLNK(mode)) return kDirEntryLink;
    return kDirEntryOther;
}

enum class LinkRule { report, follow };

// The facts of name relative to the directory (an empty name: the directory
// itself).
std::optional<EntryFacts> factsAt(int directoryFd, const std::string& name, LinkRule rule,
                                  qxrt::KernelTimeConverter& times) {
    struct statx info {};
    int flags = AT_STATX_SYNC_AS_STAT | (rule == LinkRule::follow ? 0 : AT_SYMLINK_NOFOLLOW);
    if (name.empty()) flags |= AT_EMPTY_PATH;
    if (systemCalls().statx(directoryFd, name.c_str(), flags, kWanted, &info) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return EntryFacts{};
    }
    EntryFacts facts;
    facts.kind = kindOf(info.stx_mode);
    if (facts.kind == kDirEntryFile) facts.size = info.stx_size;
    facts.fallbackTime = kernelTimeOf(info.stx_mtime, times);
    // Many file systems (and older kernels) keep no birth time; the mask says.
    if (info.stx_mask & STATX_BTIME) facts.preferredTime = kernelTimeOf(info.stx_btime, times);
    return facts;
}

// The names straight from the kernel's records (struct dirent64, packed one
// after another): the directory is open already, and a directory stream
// would look at it once more.
std::optional<std::vector<std::string>> namesAt(int directoryFd) {
    constexpr std::size_t kBufferBytes = 32 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
    std::vector<std::string> names;
    for (;;) {
        const ssize_t got = systemCalls().getdents64(directoryFd, buffer.get(), kBufferBytes);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..") names.emplace_back(name);
            at += entry->d_reclen;
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

EntryReader::EntryReader(std::string directory) : directory_(std::move(directory)) {
    // Without the open directory, the entries are looked at by their whole paths.
    handle_ = systemCalls().open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
}

EntryReader::~EntryReader() {
    if (handle_ >= 0) systemCalls().close(static_cast<int>(handle_));
}

std::optional<std::vector<std::string>> EntryReader::names() {
    if (handle_ < 0) return readNames(directory_);  // fails as the open did, with its errno
    return namesAt(static_cast<int>(handle_));
}

std::optional<EntryFacts> EntryReader::factsOf(const std::string& name) {
    const LinkRule rule = name.empty() ? LinkRule::follow : LinkRule::report;
    if (handle_ >= 0) return factsAt(static_cast<int>(handle_), name, rule, times_);
    return factsAt(AT_FDCWD, name.empty() ? directory_ : joinNative(directory_, name), rule, times_);
}

}  // namespace qxfile
