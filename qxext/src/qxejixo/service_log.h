// What every part of the grid job service shares: the source path its log
// lines carry, the messages of the grid job service catalog it logs, and the
// two habits of its call sites (a line through the run's logger, and the
// flush of what a module recorded in the task context).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kernelapi/log_line.h"
#include "platform/platform.h"
#include "qx/types.h"
#include "qxext/src/request_record.h"

namespace zeljixo {

// The two log templates below pass this path with their lines, so a call site does not name its
// source.
inline constexpr char16_t kServiceSourcePath[] = u"qxext/src/qxejixo";

// Messages of group 91, by number.
namespace gridmsg {
// The argument is the message's number in its group. The numbers have gaps, so a constant can't be
// derived from its neighbour, and changing a number makes the call sites log another message.
inline constexpr MessageCode kJobInvalid = qx::gridMessage(1);
inline constexpr MessageCode kCannotCopy = qx::gridMessage(5);
inline constexpr MessageCode kAppServerMissing = qx::gridMessage(26);
inline constexpr MessageCode kGridWorkInvalid = qx::gridMessage(27);
inline constexpr MessageCode kCommandMissing = qx::gridMessage(29);
inline constexpr MessageCode kProgramMissing = qx::gridMessage(30);
inline constexpr MessageCode kGridModuleMissing = qx::gridMessage(31);
inline constexpr MessageCode kFileModuleMissing = qx::gridMessage(32);
inline constexpr MessageCode kCannotCreateDirectory = qx::gridMessage(33);
// Logged when the argument text cannot be built, and also when the joined workload list cannot.
inline constexpr MessageCode kArgumentNoMemory = qx::gridMessage(34);
// Stands for the failed allocation of the remote work directory's buffer. A path that does not fit
// the buffer is a different failure with its own message.
inline constexpr MessageCode kPathNoMemory = qx::gridMessage(37);
inline constexpr MessageCode kProgramNotFound = qx::gridMessage(38);
inline constexpr MessageCode kCannotSplit = qx::gridMessage(39);
inline constexpr MessageCode kCannotBuildProgramPath = qx::gridMessage(40);
inline constexpr MessageCode kCannotBuildLogPath = qx::gridMessage(41);
inline constexpr MessageCode kCannotFormatPath = qx::gridMessage(42);
inline constexpr MessageCode kRestartUnsupported = qx::gridMessage(43);
inline constexpr MessageCode kUnknownWorkload = qx::gridMessage(44);
inline constexpr MessageCode kTerminationRequested = qx::gridMessage(45);
inline constexpr MessageCode kAlreadyEnded = qx::gridMessage(46);
inline constexpr MessageCode kNoRunningJobs = qx::gridMessage(47);
inline constexpr MessageCode kEmptyDirectoryDeleted = qx::gridMessage(48);
inline constexpr MessageCode kWaiting = qx::gridMessage(49);
inline constexpr MessageCode kJobComplete = qx::gridMessage(50);
inline constexpr MessageCode kJobIdLine = qx::gridMessage(51);
inline constexpr MessageCode kJobDirectoryLine = qx::gridMessage(52);
inline constexpr MessageCode kJobLogLine = qx::gridMessage(53);
// The kState codes travel in a StateLine beside a kLine code: the line is chosen by the detail
// known about the job, the state by its outcome alone.
inline constexpr MessageCode kStateSubmitted = qx::gridMessage(54);
inline constexpr MessageCode kStateRunning = qx::gridMessage(55);
inline constexpr MessageCode kStateFinished = qx::gridMessage(56);
// chooseStateLine does not return this one; a job whose grid state it does not recognise is judged
// by its markers.
inline constexpr MessageCode kStateInvalid = qx::gridMessage(57);
inline constexpr MessageCode kStateFailed = qx::gridMessage(58);
inline constexpr MessageCode kJobNotFound = qx::gridMessage(59);
inline constexpr MessageCode kNoJobs = qx::gridMessage(60);
inline constexpr MessageCode kLineSubmitted = qx::gridMessage(62);
inline constexpr MessageCode kLineRunning = qx::gridMessage(63);
// The finished line comes in two forms. The Rc form is chosen when the job info has a return code
// text, so the plain one covers a job that ended without one.
inline constexpr MessageCode kLineFinished = qx::gridMessage(64);
inline constexpr MessageCode kLineFinishedRc = qx::gridMessage(65);
// Four lines share kStateFailed and tell how far the job got: submitted, started or ended, the
// last with and without a return code.
inline constexpr MessageCode kLineFailedSubmitted = qx::gridMessage(66);
inline constexpr MessageCode kLineFailedStarted = qx::gridMessage(67);
inline constexpr MessageCode kLineFailedEnded = qx::gridMessage(68);
inline constexpr MessageCode kLineFailedEndedRc = qx::gridMessage(69);
inline constexpr MessageCode kMovedResults = qx::gridMessage(70);
// Takes three counted texts, each as a length followed by a pointer: the new job's id, then the
// name and the id of the job whose files are fetched. The order must match the message's text.
inline constexpr MessageCode kStartingRetrieval = qx::gridMessage(71);
inline constexpr MessageCode kInfoJobId = qx::gridMessage(72);
inline constexpr MessageCode kInfoStarted = qx::gridMessage(74);
inline constexpr MessageCode kInfoSubmitted = qx::gridMessage(75);
inline constexpr MessageCode kInfoCompleted = qx::gridMessage(76);
inline constexpr MessageCode kInfoHost = qx::gridMessage(77);
inline constexpr MessageCode kInfoReturnCode = qx::gridMessage(78);
inline constexpr MessageCode kTraceCopying = qx::gridMessage(79);
// The nine exit traces from here to 88 have their enter traces exactly ten higher: retrieval
// leaves with 82 and enters with 92. A new pair should keep that distance.
inline constexpr MessageCode kTraceDispJobInfoExit = qx::gridMessage(80);
inline constexpr MessageCode kTraceGetJobResultsExit = qx::gridMessage(81);
// Takes the status as its argument, so it is logged after the outcome is known, on failure too.
inline constexpr MessageCode kTraceRetrieveExit = qx::gridMessage(82);
inline constexpr MessageCode kTraceSetupExit = qx::gridMessage(83);
inline constexpr MessageCode kTraceKillExit = qx::gridMessage(84);
inline constexpr MessageCode kTraceLaunchExit = qx::gridMessage(85);
inline constexpr MessageCode kTraceSessionExit = qx::gridMessage(86);
inline constexpr MessageCode kTraceRunCmdExit = qx::gridMessage(87);
inline constexpr MessageCode kTraceMarkerExit = qx::gridMessage(88);
inline constexpr MessageCode kTraceMember = qx::gridMessage(89);
inline constexpr MessageCode kTraceDispJobInfoEnter = qx::gridMessage(90);
inline constexpr MessageCode kTraceGetJobResultsEnter = qx::gridMessage(91);
// Takes no argument and is logged before the session is looked at, so the trace appears even when
// no job can be started.
inline constexpr MessageCode kTraceRetrieveEnter = qx::gridMessage(92);
inline constexpr MessageCode kTraceSetupEnter = qx::gridMessage(93);
inline constexpr MessageCode kTraceKillEnter = qx::gridMessage(94);
inline constexpr MessageCode kTraceLaunchEnter = qx::gridMessage(95);
inline constexpr MessageCode kTraceSessionEnter = qx::gridMessage(96);
inline constexpr MessageCode kTraceRunCmdEnter = qx::gridMessage(97);
inline constexpr MessageCode kTraceMarkerEnter = qx::gridMessage(98);
inline constexpr MessageCode kTraceMarkerPath = qx::gridMessage(99);
}  // namespace gridmsg

// One line by code through the run's logger, from the service's source.
template <typename... Args>
void logGrid(const JobRequest& request, std::int32_t level, CodeAt code, Args... args) {
    // The arguments go on unchanged and in order. A counted text needs its length and its pointer
    // as two arguments, and the length must be a 64-bit value as WideText holds it.
    logCode(request.logger, level, kServiceSourcePath, code, args...);
}
// The counterpart for a line that has no message number: the format text is given directly, and
// the logger, level and source path are handled as in logGrid.
template <typename... Args>
void logGridText(const JobRequest& request, std::int32_t level, TextAt format, Args... args) {
    logText(request.logger, level, kServiceSourcePath, format, args...);
}

// Writes out what the modules recorded in the run's task context.
void flushMessages(const JobRequest& request);

// A counted text as the two arguments that "%*s" reads.
inline std::int64_t lengthOf(const WideText& text) { return text.length; }

// A path format of the service with the platform's separator in place of
// each backslash, so that "%*s\\%*s" reads as the system's own paths do.
template <std::size_t N>
struct PathFormat {
    // N counts the literal's terminator, so the array has room for it.
    std::array<char16_t, N> units{};
    // Takes the array by reference so that N comes from the literal itself. Being constexpr, the
    // conversion can be done at compile time.
    constexpr explicit PathFormat(const char16_t (&text)[N]) {
        // Runs over the terminator as well, which is copied as it is. Where the separator is a
        // slash, "%*s\\%*s" becomes "%*s/%*s", with the same number of units.
        for (std::size_t i = 0; i < N; ++i)
            units[i] = text[i] == u'\\' ? platform::kPathSeparator : text[i];
    }
    // Zero-terminated, and valid for as long as this object lives, since the units are stored
    // inside it.
    constexpr const char16_t* data() const { return units.data(); }
    // Leaves the terminator out: the format "%*s\\%*s" has N = 8 and a length of 7.
    static constexpr std::int64_t length() { return static_cast<std::int64_t>(N - 1); }
};

}  // namespace zeljixo
