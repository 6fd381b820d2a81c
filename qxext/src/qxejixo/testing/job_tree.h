// Job directories laid out on disk for the tests of the scan and of the
// actions that use it: the user directory below the harness's work(), job
// directories named as a submit names them, and marker files dated with the
// entry times the test chooses (through the harness's file-module spy, since
// the file system's birth time, which the listings prefer, cannot be set).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "qxext/src/qxejixo/job_session.h"
#include "qxext/src/qxejixo/testing/service_harness.h"
// The runtime's own day arithmetic, not the service's, dates the fixtures:
// the service's clock is under test.
#include "runtime/kernel/kernel_time.h"

namespace zeljixo::testing {

// A kernel date-time value: seconds since 1960-01-01 00:00:00 local time.
constexpr double kernelTime(int year, int month, int day, int hour, int minute, double second) {
    const std::int64_t days =
        qxrt::daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - qxrt::kKernelEpochDays;
    return static_cast<double>(days * qxrt::kSecondsPerDay) + hour * 3600.0 + minute * 60.0 + second;
}
// The kernel date-time value of the harness's clock.
double kernelTimeOf(const QxDateTimeRecord& record);

// The times most fixtures date their markers with, and how the locale writes them.
inline constexpr double kSubmittedAt = kernelTime(2026, 12, 18, 8, 0, 0);
inline constexpr double kStartedAt = kernelTime(2026, 12, 18, 8, 5, 30);
inline constexpr double kEndedAt = kernelTime(2026, 12, 18, 9, 10, 45);
inline constexpr const char* kSubmittedText = "18DEC2026:08:00:00";
inline constexpr const char* kStartedText = "18DEC2026:08:05:30";
inline constexpr const char* kEndedText = "18DEC2026:09:10:45";

// Whether the session's file module lists a link to a directory, found in
// that directory, as a directory (following it) rather than as a link.
bool listingFollowsLinks(JobSession& session, const std::filesystem::path& directory);

class JobTree {
public:
    explicit JobTree(ServiceHarness& harness) : harness_(harness) {}

    // A job directory "ZELJIXO-2026-12-18_09.30.15.1nn_<jobName>" in the user
    // directory (made when missing); nn counts the jobs made before, so the
    // names differ and sort in the order they were made.
    std::filesystem::path job(std::string_view jobName);
    // A directory of exactly that name in the user directory.
    std::filesystem::path directory(std::string_view name);
    // A marker file in a directory: one blank and a line end, as the file
    // module writes it, dated time in the listings.
    std::filesystem::path marker(const std::filesystem::path& directory, std::string_view name, double time);
    // Any file with that content, dated by the file system.
    std::filesystem::path file(const std::filesystem::path& directory, std::string_view name,
                               std::string_view content);

    // What the listings report as the path's entry times.
    void date(const std::filesystem::path& path, double preferred, double fallback);
    void date(const std::filesystem::path& path, double time) { date(path, time, time); }

    // A path as the service's texts (and the spy's records) hold it.
    static std::u16string text(const std::filesystem::path& path);
    // The files of a directory with their contents, "name=content", in
    // byte order; a directory shows as "name/" and a link as "name->target".
    static std::vector<std::string> contents(const std::filesystem::path& directory);

private:
    ServiceHarness& harness_;
    int jobs_ = 0;
};

}  // namespace zeljixo::testing
