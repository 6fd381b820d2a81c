// A grid module for the service's unit tests: an in-memory grid whose
// answers the test sets, which records every call and what it was given,
// and records the reason of each failure it is told to give in the task
// context, as the real module does.
#pragma once

#include <cstdarg>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qx/grid.h"

namespace zeljixo::testing {

struct SubmittedJob {
    std::u16string jobName;
    std::u16string workloadList;
    std::u16string serverText;
    std::u16string argumentText;
    std::u16string jobOptions;
    std::uint32_t flags = 0;
    bool argumentTerminated = false;  // a NUL follows the argument text
};

struct GridJobAnswer {
    std::int32_t state = kGridJobRunning;
    std::u16string host;
    double submitTime = 0, startTime = 0, endTime = 0;
};

class FakeGridModule {
public:
    FakeGridModule();
    FakeGridModule(const FakeGridModule&) = delete;
    FakeGridModule& operator=(const FakeGridModule&) = delete;

    QxGridModule* module() { return &self_.table; }

    // What getServerInfo hands out.
    std::u16string user = u"grid-user";
    std::u16string password = u"grid-secret";
    std::u16string workloads = u"normal,long";
    std::u16string validWorkloads = u"normal,long";
    std::u16string serverText = u"ZelApp - Test";
    std::u16string batchOptions;
    bool restartSupported = false;

    // Failures: the status the operation returns (and records).
    StatusCode serverInfoStatus = 0;
    StatusCode connectStatus = 0;
    StatusCode capabilitiesStatus = 0;
    StatusCode submitStatus = 0;
    StatusCode terminateStatus = 0;
    // A reason submitJob records in the task context although it succeeds
    // (as "The grid state <note> cannot be written: ..."); none when empty.
    std::u16string submitNote;
    // Identifiers that submitJob hands out in turn; then "J1", "J2", ...
    std::vector<std::u16string> nextIds;
    // The jobs that getJobStatus knows; any other fails.
    std::map<std::u16string, GridJobAnswer> jobs;
    // Each job ID queried gets these answers in turn (the last one repeats).
    std::map<std::u16string, std::vector<GridJobAnswer>> answerSequences;

    // Observations.
    std::vector<std::string> calls;  // operation names, in order
    std::vector<SubmittedJob> submitted;
    std::vector<std::u16string> terminated;
    std::vector<std::u16string> queried;
    std::u16string appServerAsked;
    QxGridConnectInfo connectInfoSeen{};
    std::u16string connectUser, connectPassword;
    int released = 0;
    int freedStatuses = 0;
    int statusesHandedOut = 0;

private:
    struct Self {
        QxGridModule table;
        FakeGridModule* owner;
    };
    static FakeGridModule& of(QxGridModule* grid) { return *reinterpret_cast<Self*>(grid)->owner; }
    StatusCode fail(QxContext* context, StatusCode status, const char16_t* what);

    static StatusCode getServerInfo(QxGridModule*, const char16_t*, std::int64_t, QxGridServerInfo*, QxContext*);
    static StatusCode freeServerInfo(QxGridModule*, QxGridServerInfo*, QxContext*);
    static StatusCode connect(QxGridModule*, const QxGridConnectInfo*, QxGridSession**, QxContext*);
    static StatusCode disconnect(QxGridModule*, QxGridSession*, QxContext*);
    static StatusCode getCapabilities(QxGridModule*, QxGridSession*, QxGridCapabilities*, QxContext*);
    static StatusCode submitJob(QxGridModule*, QxGridSession*, const QxGridJobSpec*, char16_t*, std::int64_t*,
                                QxContext*);
    static StatusCode terminateJob(QxGridModule*, QxGridSession*, const char16_t*, std::int64_t, QxContext*);
    static StatusCode getJobStatus(QxGridModule*, QxGridSession*, const char16_t*, std::int64_t,
                                   QxGridJobStatus*, QxContext*);
    static StatusCode freeJobStatus(QxGridModule*, QxGridJobStatus*, QxContext*);
    static void release(QxModule*);

    Self self_{};
    int sessionToken_ = 0;
    int nextNumber_ = 1;
    std::deque<std::u16string> hostTexts_;  // stable: a status refers to its text
};

// The connection values that the fake's server information carries, so a
// test can see them copied unread.
inline constexpr std::uint64_t kFakeConnection[4] = {0x1111, 0x2222, 0x3333, 0x4444};
inline constexpr std::uint32_t kFakeConnectionWord = 0x5555;
inline constexpr std::uint64_t kFakeConnection80[2] = {0x8080, 0x8888};
inline constexpr std::uint64_t kFakeConnection96[2] = {0x9696, 0x9999};

}  // namespace zeljixo::testing
