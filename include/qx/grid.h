// The grid module qxegrid: the grid job service's only way to the grid. It
// reads the grid definition (the application servers and their grid
// servers), connects to a grid server's provider, and submits, terminates and
// queries jobs. Every operation ends with the task context, in which a failure
// records its reason (statuses of the 0x80BFEA.. family below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "qx/kernel.h"
#include "qx/types.h"

extern "C" {

// 176 bytes that getServerInfo fills; the caller zero-fills them and sets the
// size. The texts belong to the module until freeServerInfo. The connection
// values are the module's own: the caller copies them unread into the
// QxGridConnectInfo, which is how connect finds the server again.
struct QxGridServerInfo {
    std::uint64_t size;                 // 176, set by the caller
    std::uint64_t connection[4];        // bytes 8-39
    std::uint32_t connectionWord;       // bytes 40-43
    std::uint32_t reserved44;
    WideText user;                      // bytes 48-63
    WideText password;                  // bytes 64-79
    std::uint64_t connection80[2];      // bytes 80-95
    std::uint64_t connection96[2];      // bytes 96-111, copied to connect-info bytes 104-119
    WideText workloads;                 // bytes 112-127: the server's workload list, comma-separated
    WideText serverText;                // bytes 128-143: the application server's name
    WideText batchOptions;              // bytes 144-159: extra options for the program
    WideText validWorkloads;            // bytes 160-175: every workload name the definition knows
};
static_assert(sizeof(QxGridServerInfo) == 176);
static_assert(offsetof(QxGridServerInfo, connection) == 8);
static_assert(offsetof(QxGridServerInfo, connectionWord) == 40);
static_assert(offsetof(QxGridServerInfo, user) == 48);
static_assert(offsetof(QxGridServerInfo, password) == 64);
static_assert(offsetof(QxGridServerInfo, connection80) == 80);
static_assert(offsetof(QxGridServerInfo, connection96) == 96);
static_assert(offsetof(QxGridServerInfo, workloads) == 112);
static_assert(offsetof(QxGridServerInfo, serverText) == 128);
static_assert(offsetof(QxGridServerInfo, batchOptions) == 144);
static_assert(offsetof(QxGridServerInfo, validWorkloads) == 160);

// 120 bytes that connect reads; the caller fills them from the server info.
struct QxGridConnectInfo {
    std::uint64_t size;                 // 120
    std::uint64_t connection[4];        // server info bytes 8-39
    std::uint32_t connectionWord;       // server info bytes 40-43
    std::uint32_t reserved44;
    WideText user;                      // bytes 48-63
    WideText password;                  // bytes 64-79
    std::uint64_t connection80[2];      // server info bytes 80-95
    std::uint64_t reserved96;
    std::uint64_t connection104[2];     // server info bytes 96-111
};
static_assert(sizeof(QxGridConnectInfo) == 120);
static_assert(offsetof(QxGridConnectInfo, connection) == 8);
static_assert(offsetof(QxGridConnectInfo, connectionWord) == 40);
static_assert(offsetof(QxGridConnectInfo, user) == 48);
static_assert(offsetof(QxGridConnectInfo, password) == 64);
static_assert(offsetof(QxGridConnectInfo, connection80) == 80);
static_assert(offsetof(QxGridConnectInfo, reserved96) == 96);
static_assert(offsetof(QxGridConnectInfo, connection104) == 104);

// 168 bytes: the job that submitJob starts. The caller owns every text.
struct QxGridJobSpec {
    std::uint64_t specSize;     // 168
    WideText specJobName;
    WideText workloadList;      // comma-separated
    WideText serverText;
    WideText argumentText;      // the grid argument text, NUL-terminated
    WideText jobOptions;
    WideText spareText1;
    std::uint32_t specFlags;    // kJobSpec...
    std::uint32_t reserved108;
    WideText spareText2;
    WideText spareText3;
    WideText spareText4;
    std::uint64_t reserved160;
};
static_assert(sizeof(QxGridJobSpec) == 168);
static_assert(offsetof(QxGridJobSpec, specJobName) == 8);
static_assert(offsetof(QxGridJobSpec, workloadList) == 24);
static_assert(offsetof(QxGridJobSpec, serverText) == 40);
static_assert(offsetof(QxGridJobSpec, argumentText) == 56);
static_assert(offsetof(QxGridJobSpec, jobOptions) == 72);
static_assert(offsetof(QxGridJobSpec, spareText1) == 88);
static_assert(offsetof(QxGridJobSpec, specFlags) == 104);
static_assert(offsetof(QxGridJobSpec, spareText2) == 112);
static_assert(offsetof(QxGridJobSpec, spareText3) == 128);
static_assert(offsetof(QxGridJobSpec, spareText4) == 144);
static_assert(offsetof(QxGridJobSpec, reserved160) == 160);

inline constexpr std::uint32_t kJobSpecHasArguments = 1u << 0;
inline constexpr std::uint32_t kJobSpecRestart = 1u << 2;

// 4 bytes; the caller clears them before getCapabilities.
struct QxGridCapabilities {
    std::uint8_t reserved[3];
    std::uint8_t restartSupported;  // non-zero: the provider can restart jobs
};
static_assert(sizeof(QxGridCapabilities) == 4);
static_assert(offsetof(QxGridCapabilities, restartSupported) == 3);

inline constexpr std::int32_t kGridJobSubmitted = 1;
inline constexpr std::int32_t kGridJobRunning = 2;
inline constexpr std::int32_t kGridJobFinished = 3;
inline constexpr std::int32_t kGridJobFailed = 4;

// Filled by getJobStatus; the host text is the module's until freeJobStatus.
struct QxGridJobStatus {
    std::int32_t state;        // kGridJob...
    std::int32_t reserved4;
    WideText executionHost;    // empty while the job has not started
    double submitTime;         // kernel date-time values; 0 = none
    double startTime;
    double endTime;
};
static_assert(sizeof(QxGridJobStatus) == 48);
static_assert(offsetof(QxGridJobStatus, executionHost) == 8);
static_assert(offsetof(QxGridJobStatus, submitTime) == 24);
static_assert(offsetof(QxGridJobStatus, startTime) == 32);
static_assert(offsetof(QxGridJobStatus, endTime) == 40);

struct QxGridSession;  // opaque: what connect makes and disconnect ends

// The module's table. Slots are only ever appended; a caller tests
// base.structSize before it uses a slot that a later version added.
struct QxGridModule {
    QxModule base;
    StatusCode (*getServerInfo)(QxGridModule* grid, const char16_t* appServer,
                                std::int64_t appServerLength, QxGridServerInfo* info,
                                QxContext* context);
    StatusCode (*freeServerInfo)(QxGridModule* grid, QxGridServerInfo* info, QxContext* context);
    StatusCode (*connect)(QxGridModule* grid, const QxGridConnectInfo* connectInfo,
                          QxGridSession** session, QxContext* context);
    StatusCode (*disconnect)(QxGridModule* grid, QxGridSession* session, QxContext* context);
    StatusCode (*getCapabilities)(QxGridModule* grid, QxGridSession* session,
                                  QxGridCapabilities* capabilities, QxContext* context);
    // idLength: the buffer's capacity in units on entry (64), the identifier's
    // length on return. The identifier is not NUL-terminated.
    StatusCode (*submitJob)(QxGridModule* grid, QxGridSession* session, const QxGridJobSpec* spec,
                            char16_t* idBuffer, std::int64_t* idLength, QxContext* context);
    // Returns once no process of the job is left (on the local grid at most
    // the termination grace time and a margin, ten seconds by default), so
    // that the job's directory may be collected right after it. A job that
    // has ended already is left alone: 0, and no signal is sent.
    StatusCode (*terminateJob)(QxGridModule* grid, QxGridSession* session, const char16_t* id,
                               std::int64_t idLength, QxContext* context);
    // A job the provider does not know (or no longer knows) fails with
    // kGridJobUnknown and records nothing.
    StatusCode (*getJobStatus)(QxGridModule* grid, QxGridSession* session, const char16_t* id,
                               std::int64_t idLength, QxGridJobStatus* status, QxContext* context);
    StatusCode (*freeJobStatus)(QxGridModule* grid, QxGridJobStatus* status, QxContext* context);
};

}  // extern "C"

namespace qx {

// Statuses of the grid module. Each is recorded in the call's task context
// with the NUL-terminated UTF-16 arguments named here.
// The grid definition cannot be read (path, reason).
inline constexpr StatusCode kGridDefinitionUnreadable = 0x80BFEA01;
// The grid definition is not valid (path, reason).
inline constexpr StatusCode kGridDefinitionInvalid = 0x80BFEA02;
// The application server is not in the grid definition (server, path).
inline constexpr StatusCode kGridServerUnknown = 0x80BFEA03;
// The grid server names a provider the module lacks (provider, server).
inline constexpr StatusCode kGridProviderUnknown = 0x80BFEA04;
// A record, a session or an argument is missing, too small or not the module's (none).
inline constexpr StatusCode kGridBadRequest = 0x80BFEA05;
// The job could not be started (job name, reason).
inline constexpr StatusCode kGridSubmitFailed = 0x80BFEA06;
// The grid does not know the job (job ID). getJobStatus returns it without
// recording anything, so that the program decides by the job's markers;
// terminateJob records it.
inline constexpr StatusCode kGridJobUnknown = 0x80BFEA07;
// A state file of the local grid cannot be written (path, reason).
inline constexpr StatusCode kGridStateUnwritable = 0x80BFEA08;
// The job cannot be terminated (job ID, reason).
inline constexpr StatusCode kGridTerminateFailed = 0x80BFEA09;
// The job identifier does not fit the caller's buffer (job ID).
inline constexpr StatusCode kGridIdTooLong = 0x80BFEA0A;
// The grid server's provider cannot be used here: its library is missing or
// unusable, or its configuration cannot be read (provider, reason).
inline constexpr StatusCode kGridProviderUnavailable = 0x80BFEA0B;
// The provider's scheduler does not answer a question about its jobs
// (scheduler, reason). Recorded once per session; later status queries of
// the session fail with it without recording.
inline constexpr StatusCode kGridSchedulerUnreachable = 0x80BFEA0C;

}  // namespace qx
