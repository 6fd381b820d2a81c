// Collecting one selected job of the results action. The job's directory
// is copied whole into the results directory, and only then is the one
// under GRIDWORK deleted; the copy then loses its markers and gains
// "job.info". Up to the copy's end the job is whole under GRIDWORK, after
// it whole in the results directory.
#include "qxext/src/qxejixo/job_collect.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "kernelapi/kernel_calls.h"
#include "kernelapi/text.h"
#include "qxext/src/qxejixo/record_files.h"
#include "qxext/src/qxejixo/service_log.h"

namespace zeljixo {
namespace {

constexpr std::int64_t kPathRoom = 2048;
constexpr std::u16string_view kCurrentDirectory = u".";
constexpr std::u16string_view kSeparator{&platform::kPathSeparator, 1};
constexpr std::u16string_view kEndWithCode = u"time.end.";
constexpr std::u16string_view kEnd = u"time.end";
constexpr std::u16string_view kHost = u"host.";
constexpr std::u16string_view kJobId = u"job.id.";
constexpr std::u16string_view kStageInList = u"zeljixo.stagein.files";
constexpr std::u16string_view kStageOutDone = u"zeljixo.stageout.done";
constexpr std::u16string_view kJobInfoFile = u"job.info";
constexpr std::u16string_view kBlankLine = u" ";
constexpr StatusCode kCannotFormatPathStatus = gridmsg::kCannotFormatPath;

enum class Outcome { collect, retrieve, leave };

Outcome decide(const JobInfo& info, bool invalid) {
    if (invalid) return Outcome::collect;
    if (info.endTime <= 0.0) return Outcome::leave;
    if (!info.stageInListSeen || info.stageOutDone) return Outcome::collect;
    return Outcome::retrieve;
}

std::u16string_view viewOf(const WideText& text) {
    if (text.text == nullptr || text.length <= 0) return {};
    return {text.text, static_cast<std::size_t>(text.length)};
}

// GRIDRESULTSDIR without one trailing separator, or the current directory.
std::u16string_view resultsDirectory(const JobRequest& request) {
    if (request.gridResultsDir.text == nullptr) return kCurrentDirectory;
    std::u16string_view directory = viewOf(request.gridResultsDir);
    if (directory.ends_with(platform::kPathSeparator)) directory.remove_suffix(1);
    return directory;
}

class Collection {
public:
    Collection(JobRequest& request, JobSession& session, JobInfo& info)
        : request_(request), session_(session), info_(info), files_(session.fileModule),
          call_(&session.fileCallContext), results_(resultsDirectory(request)) {}

    void run(StatusCode& status) {
        // A cut path names another file: a job whose paths in the results
        // directory do not fit whole stays where it is.
        if (!pathsFit()) {
            logGrid(request_, kLevelError, gridmsg::kCannotFormatPath);
            status = kCannotFormatPathStatus;
            return;
        }
        const WideText destination = destinationPath();
        logGrid(request_, kLevelInfo, gridmsg::kMovedResults, destination.length, destination.text);
        logGridText(request_, kLevelInfo, kBlankLine);

        session_.fileCallContext.option = 1;
        status = files_->copyPath(files_, info_.jobDirPath.text, info_.jobDirPath.length,
                                  destination.text, destination.length, call_);
        session_.fileCallContext.option = 0;
        if (status != 0) {
            flushMessages(request_);
            return;
        }
        files_->deletePath(files_, info_.jobDirPath.text, info_.jobDirPath.length, kDeleteTree, call_);
        deleteMarkers();
        writeJobInformation(status);
    }

private:
    // Whether the destination with its terminating NUL, and the destination
    // with a separator and the longest name the copy's paths end with, fit.
    bool pathsFit() const {
        const std::size_t longest = std::max({kJobInfoFile.size(), kStageInList.size(), kStageOutDone.size(),
                                              kEndWithCode.size() + viewOf(info_.jobRC).size(),
                                              kHost.size() + viewOf(info_.jobHost).size(),
                                              kJobId.size() + viewOf(info_.jobId).size()});
        const std::size_t destination = results_.size() + kSeparator.size() + viewOf(info_.jobDir).size();
        constexpr auto room = static_cast<std::size_t>(kPathRoom);
        return destination + 1 <= room && destination + kSeparator.size() + longest <= room;
    }

    // The results directory, a separator and the job directory's name, NUL-terminated.
    WideText destinationPath() {
        const std::int64_t length = joinWide(buffer_.data(), -kPathRoom, kNoSeparator,
                                             {results_, kSeparator, viewOf(info_.jobDir)});
        return {buffer_.data(), length};
    }

    // A file of the copy: the destination, a separator, the name and its suffix.
    WideText pathInCopy(std::u16string_view name, std::u16string_view suffix = {}) {
        const std::int64_t length =
            joinWide(buffer_.data(), kPathRoom, kNoSeparator,
                     {results_, kSeparator, viewOf(info_.jobDir), kSeparator, name, suffix});
        return {buffer_.data(), length};
    }

    void deleteFile(std::u16string_view name, std::u16string_view suffix = {}) {
        const WideText path = pathInCopy(name, suffix);
        files_->deletePath(files_, path.text, path.length, 0, call_);
    }

    bool existsInCopy(std::u16string_view name, std::u16string_view suffix) {
        const WideText path = pathInCopy(name, suffix);
        return files_->checkExists(files_, path.text, path.length, call_) == 0;
    }

    void deleteMarkers() {
        if (info_.endTime > 0.0) {
            if (info_.jobRC.length > 0) {
                deleteFile(kEndWithCode, viewOf(info_.jobRC));
                // A killed job carries the kill's marker beside the one its
                // runner wrote at the end; the copy keeps neither.
                if (existsInCopy(kEnd, {})) deleteFile(kEnd);
            } else {
                deleteFile(kEnd);
            }
        }
        if (info_.jobHost.length > 0) deleteHostMarker();
        if (info_.jobId.length > 0) deleteFile(kJobId, viewOf(info_.jobId));
        if (info_.stageInListSeen) deleteFile(kStageInList);
        if (info_.stageOutDone) deleteFile(kStageOutDone);
    }

    // The grid may name the host in full where its marker has the short name.
    void deleteHostMarker() {
        const std::u16string_view host = viewOf(info_.jobHost);
        if (existsInCopy(kHost, host)) {
            deleteFile(kHost, host);
            return;
        }
        const std::int64_t dot = findWideChar(info_.jobHost.text, info_.jobHost.length, u'.');
        if (dot < 0) return;
        const std::u16string_view shortName = host.substr(0, static_cast<std::size_t>(dot));
        if (existsInCopy(kHost, shortName)) deleteFile(kHost, shortName);
    }

    void writeJobInformation(StatusCode& status) {
        // Opening follows a link: one the job left under this name would
        // have the information written wherever it points.
        if (existsInCopy(kJobInfoFile, {})) deleteFile(kJobInfoFile);
        const WideText path = pathInCopy(kJobInfoFile);
        const QxFileOpenAttributes attributes = markerFileAttributes(request_);
        QxFileHandle* file = files_->openFile(files_, path.text, path.length, &attributes, 0, 0,
                                              kJobInfoFileDescription, &status, call_);
        if (file == nullptr) {
            flushMessages(request_);
            return;
        }
        writeRecord(*file, gridmsg::kInfoSubmitted, info_.submitText);
        writeRecord(*file, gridmsg::kInfoStarted, info_.startText);
        writeRecord(*file, gridmsg::kInfoCompleted, info_.endText);
        writeRecord(*file, gridmsg::kInfoHost, info_.jobHost);
        writeRecord(*file, gridmsg::kInfoJobId, info_.jobId);
        if (info_.jobRC.length > 0) writeRecord(*file, gridmsg::kInfoReturnCode, info_.jobRC);
        file->close(file, call_);
    }

    // A record whose message has no text is left out.
    void writeRecord(QxFileHandle& file, MessageCode code, const WideText& value) {
        std::int64_t length = 0;
        if (getContextMessageText(request_.taskContext, code, buffer_.data(), kPathRoom, &length,
                                  value.length, value.text) != 0)
            return;
        file.write(&file, buffer_.data(), length * static_cast<std::int64_t>(sizeof(char16_t)), 0, 0,
                   call_);
    }

    JobRequest& request_;
    JobSession& session_;
    JobInfo& info_;
    QxFileModule* files_;
    QxFileCallContext* call_;
    std::u16string_view results_;
    // The destination, the paths in the copy and the records share it.
    std::array<char16_t, kPathRoom> buffer_{};
};

}  // namespace

void collectJobResults(JobRequest* request, JobSession* session, QxGridJobSpec* jobSpec,
                       JobInfo* info, bool invalid, StatusCode* status) {
    switch (decide(*info, invalid)) {
        case Outcome::leave: return;
        case Outcome::retrieve: startRetrieveFilesJob(session, jobSpec, info); return;
        case Outcome::collect: Collection(*request, *session, *info).run(*status); return;
    }
}

}  // namespace zeljixo
