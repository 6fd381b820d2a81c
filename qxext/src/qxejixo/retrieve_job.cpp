// The retrieval job "ZELJIXO-Get-Files": a grid job of its own that copies
// back what a staged job left in its node directory.
#include <array>
#include <string_view>

#include "kernelapi/kernel_calls.h"
#include "kernelapi/text.h"
#include "qxext/src/qxejixo/argument_text.h"
#include "qxext/src/qxejixo/job_collect.h"
#include "qxext/src/qxejixo/service_log.h"
#include "qxext/src/qxejixo/user_identity.h"

namespace zeljixo {
namespace {

// Counted in UTF-16 units, not bytes: the allocation multiplies it by the unit size, which gives
// 4096 bytes.
constexpr std::int64_t kPathRoom = 2048;
constexpr std::int64_t kIdCapacity = 64;
constexpr std::u16string_view kRetrievalJobName = u"ZELJIXO-Get-Files";

constexpr std::u16string_view kGetResults = u"ZELGETRESULTS:";
constexpr std::u16string_view kForceClean = u",ZELFORCECLEAN:1";

// Builds and submits one retrieval job. The session, spec and job info are held by reference and
// must outlive it, while the texts it puts into the spec stay there after it is gone.
class RetrievalJob {
public:
    RetrievalJob(JobSession& session, QxGridJobSpec& spec, const JobInfo& info)
        : session_(session), spec_(spec), info_(info), request_(*session.request) {}
    // A copy would free the same path buffer a second time.
    RetrievalJob(const RetrievalJob&) = delete;
    RetrievalJob& operator=(const RetrievalJob&) = delete;
    // Runs after submission or after a failed step. The spec does not point into this buffer,
    // because the argument text is a built copy.
    ~RetrievalJob() {
        if (remoteWorkDirectory_ != nullptr) request_.pool->free(request_.pool, remoteWorkDirectory_);
    }

    // The identity comes first because the remote path and the argument text read it, and the work
    // directory comes before the argument text that quotes it. The first failing step ends the
    // chain, so a job is submitted only after the earlier steps gave 0.
    StatusCode start() {
        identity_ = queryIdentity();
        StatusCode status = replaceText(spec_.specJobName, kRetrievalJobName);
        if (status == 0) status = chooseWorkDirectory();
        if (status == 0) status = buildArgumentText();
        if (status == 0) status = extendWorkload();
        // Without requested options the spec keeps the options it has.
        if (status == 0 && request_.gridJobOpts.text != nullptr)
            status = replaceText(spec_.jobOptions, ArgumentText::view(request_.gridJobOpts));
        if (status == 0) status = submit();
        return status;
    }

private:
    StatusCode chooseWorkDirectory() {
        const WideText& remote = request_.gridWorkRem;
        if (remote.text == nullptr) {
            // Borrowed from the job info, so a local directory needs no buffer.
            workDirectory_ = info_.jobDirPath;
            return 0;
        }
        remoteWorkDirectory_ = static_cast<char16_t*>(request_.pool->allocate(
            request_.pool, kPathRoom * sizeof(char16_t), kPoolZeroFill));
        if (remoteWorkDirectory_ == nullptr) {
            logGrid(request_, kLevelError, gridmsg::kPathNoMemory);
            return qx::kOutOfMemory;
        }
        // Adds the user's directory name and the job's directory name to the requested base:
        // "/grid/work" and "tester" give "/grid/work/tester/" and then the job directory.
        return formatRemoteWorkDirectory(request_, identity_.directoryName, info_.jobDir,
                                         remoteWorkDirectory_, kPathRoom, workDirectory_);
    }

    StatusCode buildArgumentText() {
        ArgumentText text;
        text.add(kGetResults);
        text.add(identity_.userName);
        text.add(piece::kWorkDirectoryOpening);
        text.add(workDirectory_);
        text.add(piece::kQuotedClosing);
        text.add(piece::kDaemonHost);
        // A requested stage host takes precedence over the local host.
        text.add(request_.gridStageHost.text != nullptr ? request_.gridStageHost : identity_.localHost);
        text.add(piece::kStageCommand);
        text.add(request_.gridStageCmd);
        text.add(piece::kJobDirectoryKeyword);
        text.add(info_.jobDir);
        if (request_.gridForceClean != 0) text.add(kForceClean);
        const WideText built = text.build(request_.pool);
        if (built.text == nullptr) {
            logGrid(request_, kLevelError, gridmsg::kArgumentNoMemory);
            return qx::kOutOfMemory;
        }
        // The old text is freed only once the new one exists, so a failed build leaves the spec
        // with a valid argument text.
        freeOwned(spec_.argumentText);
        spec_.argumentText = built;
        spec_.specFlags |= kJobSpecHasArguments;
        return 0;
    }

    // Each retrieval job of an action starts again from the grid server's
    // list, so that the list does not grow with every job.
    StatusCode extendWorkload() {
        // With no requested workload the spec's list stays as it stands.
        const WideText& wanted = request_.gridWorkload;
        if (wanted.text == nullptr) return 0;
        const WideText& server = session_.serverInfo.workloads;
        // The spec may still borrow the server's own text, which must not be freed here; a
        // different pointer is a list that an earlier job built.
        if (spec_.workloadList.text != server.text) freeOwned(spec_.workloadList);
        // Cleared before the build, so a failure below leaves an empty list instead of a pointer
        // to freed memory.
        spec_.workloadList = WideText{};
        // An empty server list gets no leading comma: "gpu" stays "gpu", while "normal,long"
        // becomes "normal,long,gpu".
        if (server.length == 0) return replaceText(spec_.workloadList, ArgumentText::view(wanted));
        ArgumentText joined;
        joined.add(server);
        joined.add(u",");
        joined.add(wanted);
        const WideText list = joined.build(request_.pool);
        if (list.text == nullptr) {
            logGrid(request_, kLevelError, gridmsg::kArgumentNoMemory);
            return qx::kOutOfMemory;
        }
        spec_.workloadList = list;
        return 0;
    }

    StatusCode submit() {
        QxGridModule* grid = session_.gridModule;
        // One unit more than the capacity passed on, so an id of the full 64 units still ends in a
        // zero.
        std::array<char16_t, kIdCapacity + 1> id{};
        std::int64_t idLength = kIdCapacity;
        const StatusCode status = grid->submitJob(grid, session_.gridSession, &spec_, id.data(),
                                                  &idLength, request_.taskContext);
        // Comes before the status check, so that what the module recorded about a refused job is
        // written as well.
        flushMessages(request_);
        if (status != 0) return status;
        logGrid(request_, kLevelInfo, gridmsg::kStartingRetrieval, idLength, id.data(),
                info_.jobName.length, info_.jobName.text, info_.jobId.length, info_.jobId.text);
        return 0;
    }

    // A pool copy in place of the field's text, which an earlier retrieval
    // job of the same action may have made.
    StatusCode replaceText(WideText& field, std::u16string_view text) {
        // Starts null because a null result is how a failed copy is recognised.
        char16_t* copy = nullptr;
        dupWide(request_.pool, text.data(), static_cast<std::int64_t>(text.size()), &copy);
        // A null copy of an empty text is no failure. On a real one the field keeps its old text.
        if (copy == nullptr && !text.empty()) {
            logGrid(request_, kLevelError, qx::kOutOfMemory);
            return qx::kOutOfMemory;
        }
        freeOwned(field);
        field = {copy, static_cast<std::int64_t>(text.size())};
        return 0;
    }

    // Expects a block of the request's pool or null; borrowed text must be kept away from it, as
    // extendWorkload does.
    void freeOwned(WideText& field) {
        if (field.text != nullptr) request_.pool->free(request_.pool, const_cast<char16_t*>(field.text));
        field = WideText{};
    }

    JobSession& session_;
    QxGridJobSpec& spec_;
    const JobInfo& info_;
    const JobRequest& request_;
    UserIdentity identity_{};
    char16_t* remoteWorkDirectory_ = nullptr;
    // A view of either the job info's path or the remote path formed in the buffer above.
    WideText workDirectory_{};
};

}  // namespace

// Returns kMissingObject when the module or the session is absent. Otherwise the builder is a
// temporary that lives until start() returns, and both traces are logged whatever the outcome.
StatusCode startRetrieveFilesJob(JobSession* session, QxGridJobSpec* jobSpec, const JobInfo* info) {
    const JobRequest& request = *session->request;
    logGrid(request, kLevelDebug, gridmsg::kTraceRetrieveEnter);
    StatusCode status = qx::kMissingObject;
    // The results action goes on without a grid; then no job can be started.
    if (session->gridModule != nullptr && session->gridSession != nullptr)
        status = RetrievalJob(*session, *jobSpec, *info).start();
    logGrid(request, kLevelDebug, gridmsg::kTraceRetrieveExit, status);
    return status;
}

}  // namespace zeljixo
