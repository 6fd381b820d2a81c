// An entry's facts on Windows: its own attributes and times, a link (any
// reparse point) reported as a link; the directory a listing reads is
// opened, which follows a link to it.
#include "runtime/fileio/entry_info.h"

#include "runtime/fileio/directory_names.h"
#include "runtime/fileio/native_path_windows.h"
#include "runtime/fileio/path_text.h"
#include "runtime/kernel/kernel_time.h"

namespace qxfile {
namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01, UTC.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000LL;
constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000;

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
std::int64_t unitsOf(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// Splits the time into whole seconds and a remainder that is never negative, also before 1970. One
// unit before the epoch divides to 0 seconds, rest -1, and becomes second -1 with 9999999 units,
// or 999999900 nanoseconds.
double kernelTimeOf(const FILETIME& time, qxrt::KernelTimeConverter& times) {
    const std::int64_t sinceEpoch = unitsOf(time) - kUnixEpochInFileTime;
    std::int64_t seconds = sinceEpoch / kFileTimeUnitsPerSecond;
    std::int64_t rest = sinceEpoch % kFileTimeUnitsPerSecond;
    if (rest < 0) {
        rest += kFileTimeUnitsPerSecond;
        --seconds;
    }
    return times.fromUnix(seconds, static_cast<int>(rest * 100));
}

// The fields that the two Win32 queries below have in common, so that factsFrom judges both
// results by the same rules.
struct RawFacts {
    DWORD attributes;
    FILETIME creation;
    FILETIME lastWrite;
    std::uint64_t size;
};

EntryFacts factsFrom(const RawFacts& raw, qxrt::KernelTimeConverter& times) {
    EntryFacts facts;
    // Tested before the directory attribute, because a link to a directory carries both.
    if (isLink(raw.attributes)) {
        facts.kind = kDirEntryLink;
    } else if (isDirectory(raw.attributes)) {
        facts.kind = kDirEntryDirectory;
    } else if (raw.attributes & FILE_ATTRIBUTE_DEVICE) {
        facts.kind = kDirEntryOther;
    } else {
        facts.kind = kDirEntryFile;
        facts.size = raw.size;
    }
    facts.fallbackTime = kernelTimeOf(raw.lastWrite, times);
    // A file system that keeps no creation time reports none (zero).
    if (unitsOf(raw.creation) != 0) facts.preferredTime = kernelTimeOf(raw.creation, times);
    return facts;
}

// High 1 and low 5 give 4294967301.
std::uint64_t sizeOf(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// Asks by path, which reports a link's own attributes and times. A missing entry gives nothing;
// another failure gives default facts (kind other, size 0, no birth time), so the entry still
// appears in a listing.
std::optional<EntryFacts> factsOfEntryItself(const std::string& path, qxrt::KernelTimeConverter& times) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!systemCalls().getFileAttributesEx(widePathOf(path).c_str(), GetFileExInfoStandard, &data)) {
        if (isMissing(::GetLastError())) return std::nullopt;
        return EntryFacts{};
    }
    return factsFrom({data.dwFileAttributes, data.ftCreationTime, data.ftLastWriteTime,
                      sizeOf(data.nFileSizeHigh, data.nFileSizeLow)},
                     times);
}

// Opening without FILE_FLAG_OPEN_REPARSE_POINT makes the system follow a link to its target.
// FILE_FLAG_BACKUP_SEMANTICS is needed to get a handle to a directory at all, and the full sharing
// mode lets others go on using it.
std::optional<EntryFacts> factsOfWhatItNames(const std::string& path, qxrt::KernelTimeConverter& times) {
    const SystemCalls& calls = systemCalls();
    const OwnedHandle entry(calls.createFile(widePathOf(path).c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!entry || !calls.getFileInformationByHandle(entry.get(), &information)) {
        if (isMissing(::GetLastError())) return std::nullopt;
        return EntryFacts{};
    }
    return factsFrom({information.dwFileAttributes, information.ftCreationTime, information.ftLastWriteTime,
                      sizeOf(information.nFileSizeHigh, information.nFileSizeLow)},
                     times);
}

}  // namespace

// Opens nothing: handle_ keeps its -1, and each later call starts again from the directory's path.
EntryReader::EntryReader(std::string directory) : directory_(std::move(directory)) {}

EntryReader::~EntryReader() = default;

std::optional<std::vector<std::string>> EntryReader::names() { return readNames(directory_); }

std::optional<EntryFacts> EntryReader::factsOf(const std::string& name) {
    if (name.empty()) return factsOfWhatItNames(directory_, times_);
    return factsOfEntryItself(joinNative(directory_, name), times_);
}

}  // namespace qxfile
