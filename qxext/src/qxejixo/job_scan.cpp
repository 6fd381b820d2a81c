// The job directory scan. A job directory is a directory of the user
// directory whose name begins with the application name; what is known of
// its job comes from the names and times of its marker files, and, where
// there is a grid connection, from the grid's own state of the job.
#include "qxext/src/qxejixo/job_scan.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "kernelapi/kernel_calls.h"
#include "kernelapi/kernel_pointer.h"
#include "kernelapi/text.h"
#include "qxext/src/qxejixo/kernel_clock.h"
#include "qxext/src/qxejixo/service_log.h"
#include "qxext/src/qxejixo/user_identity.h"

namespace zeljixo {
namespace {

// The dash, the 23-unit time stamp and the underscore of a job directory's name.
constexpr std::int64_t kStampUnits = 25;
constexpr std::int64_t kPathRoom = 2048;
constexpr std::int64_t kNameRoom = 256;
// One less than kNameRoom, which leaves a unit for the terminating zero that setText writes.
constexpr std::int64_t kNameLimit = 255;
constexpr std::int64_t kTimeRoom = 64;
// The return code lies in a buffer of kTimeRoom units, so 63 units and a terminating zero fill it.
constexpr std::int64_t kReturnCodeLimit = 63;
constexpr std::int64_t kLocaleNameRoom = 19;
constexpr std::int64_t kListingMode = 10;
// A time up to this value counts as not known. clearJob sets the times to 0.0, so a time for which
// no marker or grid answer turned up stays below it.
constexpr double kNoTime = 0.1;
constexpr double kAbsentPreferredTime = -1.0;
// A job directory that a submit has just made is empty until its first
// marker; only one that has stayed empty this long is taken for debris.
constexpr double kEmptyDirectoryAgeSeconds = 60.0;

// The path ends in a separator. The job directory format below relies on this and joins the two
// parts with nothing in between.
constexpr PathFormat kUserDirectoryFormat(u"%*s\\%*s\\");
constexpr std::u16string_view kJobDirectoryPathFormat = u"%*s%*s";

constexpr StatusCode kGridWorkInvalidStatus = gridmsg::kGridWorkInvalid;

enum class Marker { jobId, host, endWithCode, end, stageInList, stageOutDone };

// One known beginning of a marker's name. In the table below "time.end." has to stand before
// "time.end": the shorter text also begins "time.end.4", and if it were tried first the return
// code 4 would be lost.
struct MarkerRow {
    std::u16string_view text;
    Marker marker;
};

// Tried in this order; the first that begins the entry's name decides.
constexpr std::array kMarkers{
    MarkerRow{u"job.id.", Marker::jobId},
    MarkerRow{u"host.", Marker::host},
    MarkerRow{u"time.end.", Marker::endWithCode},
    MarkerRow{u"time.end", Marker::end},
    MarkerRow{u"zeljixo.stagein.files", Marker::stageInList},
    MarkerRow{u"zeljixo.stageout.done", Marker::stageOutDone},
};

constexpr std::u16string_view kSelectAll = u"ALL";
constexpr std::u16string_view kSelectAllMarked = u"_ALL_";

// A null text or a length of zero or less becomes an empty view, so a negative length is not
// turned into a huge unsigned size.
std::u16string_view viewOf(const WideText& text) {
    if (text.text == nullptr || text.length <= 0) return {};
    return {text.text, static_cast<std::size_t>(text.length)};
}

bool equalsNoCase(const WideText& a, std::u16string_view b) {
    return equalWideNoCaseUpper(a.text, a.length, b.data(), static_cast<std::int64_t>(b.size())) != 0;
}

// Copies at most limit units of text into the field's buffer.
void setText(WideText& field, std::u16string_view text, std::int64_t limit) {
    // WideText points to constant text, but the fields passed here own the writable buffers from
    // allocateBuffers. The buffer must have room for limit + 1 units, because the zero goes behind
    // the copied text. Longer text is cut off: a name of 300 units with a limit of 255 keeps its
    // first 255.
    auto* buffer = const_cast<char16_t*>(field.text);
    const auto length = std::min<std::int64_t>(static_cast<std::int64_t>(text.size()), limit);
    std::copy_n(text.data(), length, buffer);
    buffer[length] = 0;
    field.length = length;
}

// The whole buffer is zeroed, not just its first unit, so room must not be larger than what was
// allocated for the field.
void clearText(WideText& field, std::int64_t room) {
    std::fill_n(const_cast<char16_t*>(field.text), room, u'\0');
    field.length = 0;
}

// Exactly -1.0 marks the preferred time as absent; any other value is used as it is, including
// 0.0.
double entryTime(const QxDirEntryInfo& entry) {
    return entry.preferredTime == kAbsentPreferredTime ? entry.fallbackTime : entry.preferredTime;
}

std::u16string_view nameOf(const QxDirEntry* entry) { return viewOf(entry->info->name); }

// One step of the scan. An object is built for a single open() or next() call, so whatever must
// last from one call to the next, such as the listing, the buffers and the formatter, is kept in
// the caller's JobInfo.
class Scan {
public:
    Scan(JobSession& session, JobInfo& info)
        : session_(session), info_(info), request_(*session.request), files_(session.fileModule),
          call_(&session.fileCallContext) {}

    StatusCode open() {
        // The old contents are dropped without being released. A JobInfo that has been through a
        // scan must therefore pass endJobScan before it is opened again.
        info_ = JobInfo{};
        // The job's own name starts behind the application name and the stamp. With an application
        // name of 3 units that is index 3 + 25 = 28.
        info_.jobNameOffset = request_.appName.length + kStampUnits;
        // Buffers that were obtained before one failed stay in the JobInfo; the caller's
        // endJobScan gives them back.
        if (!allocateBuffers()) return qx::kOutOfMemory;
        // Without a formatter the scan ends as an empty one: the status is 0 and the listing stays
        // null, so next() returns false at once.
        if (!makeFormatter()) return 0;
        const WideText user = queryIdentity().directoryName;
        const WideText& work = request_.gridWork;
        if (work.text == nullptr || work.length <= 0) {
            logGrid(request_, kLevelError, gridmsg::kGridWorkInvalid);
            return kGridWorkInvalidStatus;
        }
        // The shared directory is checked before the user's own part is added. This keeps a wrong
        // location, which is an error, apart from a user who has no directory yet.
        if (files_->checkExists(files_, work.text, work.length, call_) != 0) {
            logGrid(request_, kLevelError, qx::kDirectoryAbsent);
            logGrid(request_, kLevelError, gridmsg::kGridWorkInvalid);
            return kGridWorkInvalidStatus;
        }
        std::int64_t length = 0;
        if (const StatusCode status = formatWide(
                nullptr, kUserDirectoryFormat.data(), kUserDirectoryFormat.length(),
                const_cast<char16_t*>(info_.userDir.text), kPathRoom, &length, work.length,
                work.text, user.length, user.text);
            status != 0) {
            logGrid(request_, kLevelError, gridmsg::kCannotFormatPath);
            return status;
        }
        info_.userDir.length = length;
        // A missing user directory is logged as information, not as an error, but its status still
        // goes back and keeps the caller from starting the loop.
        if (const StatusCode status = files_->checkExists(files_, info_.userDir.text, length, call_);
            status != 0) {
            logGrid(request_, kLevelInfo, gridmsg::kNoJobs, length, info_.userDir.text);
            return status;
        }
        return openUserListing();
    }

    bool next() {
        // The listing is null when open() failed, found an empty user directory or got no
        // formatter; in all these cases there is no job to give.
        if (info_.userListing == nullptr) return false;
        // Clearing once per call is enough. An entry that is turned down has set at most the
        // directory name and path, and the next candidate overwrites both.
        clearJob();
        for (;;) {
            QxDirEntry* entry = info_.userListing->readEntry(info_.userListing, kReadEntryWithTimes, 0,
                                                             0, call_);
            if (entry == nullptr) return false;
            const std::u16string_view name = nameOf(entry);
            // Logged before the entry is examined, so the trace also shows files and directories
            // that are then passed over.
            logGrid(request_, kLevelDebug, gridmsg::kTraceMember,
                    static_cast<std::int64_t>(name.size()), name.data());
            if (takeJobDirectory(*entry)) return true;
        }
    }

private:
    // --- openJobList ---------------------------------------------------------
    bool allocateBuffers() {
        // Each pair is a field and its room in units. The rooms must agree with those used by
        // clearJob and with the limits given to setText, as the buffers carry no size of their
        // own.
        const std::array<std::pair<WideText*, std::int64_t>, 10> buffers{{
            {&info_.userDir, kPathRoom},  {&info_.jobDirPath, kPathRoom}, {&info_.jobDir, kNameRoom},
            {&info_.jobName, kNameRoom},  {&info_.jobId, kNameRoom},      {&info_.jobHost, kNameRoom},
            {&info_.submitText, kTimeRoom}, {&info_.startText, kTimeRoom}, {&info_.endText, kTimeRoom},
            {&info_.jobRC, kTimeRoom},
        }};
        // The loop goes on after a failure, so that all ten fields have been tried and hold either
        // a buffer or null.
        bool all = true;
        for (const auto& [field, units] : buffers) {
            field->text = static_cast<char16_t*>(request_.pool->allocate(
                request_.pool, static_cast<std::uint64_t>(units) * sizeof(char16_t), kPoolZeroFill));
            all = all && field->text != nullptr;
        }
        return all;
    }

    bool makeFormatter() {
        QxLocaleService* locale = globalKernel()->localeService;
        std::array<char16_t, kLocaleNameRoom> name{};
        // Goes in as the room of the buffer and comes back as the length of the name. If the name
        // cannot be had, the length is set to 0 and a formatter is still requested, with an empty
        // name.
        std::int64_t length = kLocaleNameRoom;
        if (locale->getLocaleName(locale, name.data(), &length) != 0) length = 0;
        info_.dateTimeFormatter = locale->createDateTimeFormatter(locale, name.data(), length);
        return info_.dateTimeFormatter != nullptr;
    }

    StatusCode openUserListing() {
        StatusCode status = 0;
        std::int64_t entries = 0;
        info_.userListing = files_->openDirectory(files_, info_.userDir.text, info_.userDir.length, 0,
                                                  kListingMode, &entries, &status, call_);
        if (info_.userListing == nullptr) {
            // An empty user directory (all its jobs collected) holds no job;
            // that is an answer, not a failure.
            if (status == 0 || status == qx::kEmptyDirectory) return 0;
            // For a real failure the file module's own messages go to the log before its status is
            // returned.
            flushMessages(request_);
            return status;
        }
        // The directory itself comes first.
        if (QxDirEntry* self = info_.userListing->readEntry(info_.userListing, kReadEntryWithTimes, 0, 0, call_))
            info_.userListing->freeEntry(info_.userListing, 0, self, call_);
        return 0;
    }

    // --- getNextJobInfo ---------------------------------------------------------
    void clearJob() {
        // The user directory path is not among the cleared fields: it holds for the whole scan,
        // and the message for an empty selection needs it after the last job.
        for (WideText* field : {&info_.jobDirPath}) clearText(*field, kPathRoom);
        for (WideText* field : {&info_.jobDir, &info_.jobName, &info_.jobId, &info_.jobHost})
            clearText(*field, kNameRoom);
        for (WideText* field : {&info_.submitText, &info_.startText, &info_.endText, &info_.jobRC})
            clearText(*field, kTimeRoom);
        info_.submitTime = info_.startTime = info_.endTime = 0.0;
        info_.gridState = 0;
        info_.stageInListSeen = info_.stageOutDone = false;
        // Start again from zero for each job, or a host marker older than one of the previous job
        // would be ignored.
        latestHostTime_ = 0.0;
    }

    // The entry must be a directory whose name begins with the application name, in the same case.
    // The stamp behind it is not checked here.
    bool isJobDirectory(const QxDirEntryInfo& entry) const {
        const std::u16string_view name = viewOf(entry.name);
        const std::u16string_view app = viewOf(request_.appName);
        return entry.kind == kDirEntryDirectory && name.size() >= app.size() && name.starts_with(app);
    }

    // Fills the JobInfo from one entry of the user directory; false when the
    // entry is not a job to report. The entry goes back in every case.
    bool takeJobDirectory(QxDirEntry& entry) {
        QxDirListing* users = info_.userListing;
        // The order of the two tests matters: readJobDirectory opens the directory, and may delete
        // an empty one, so it must not run for an entry that is not a job directory.
        const bool taken = isJobDirectory(*entry.info) && readJobDirectory(*entry.info);
        // The entry is freed last because its name and times are still used while the directory is
        // read.
        users->freeEntry(users, 0, &entry, call_);
        return taken;
    }

    bool readJobDirectory(const QxDirEntryInfo& entry) {
        const std::u16string_view name = viewOf(entry.name);
        setText(info_.jobDir, name, kNameLimit);
        std::int64_t length = 0;
        if (formatWide(nullptr, kJobDirectoryPathFormat.data(),
                       static_cast<std::int64_t>(kJobDirectoryPathFormat.size()),
                       const_cast<char16_t*>(info_.jobDirPath.text), kPathRoom, &length,
                       info_.userDir.length, info_.userDir.text, static_cast<std::int64_t>(name.size()),
                       name.data()) != 0) {
            logGrid(request_, kLevelError, gridmsg::kCannotFormatPath);
            return false;
        }
        info_.jobDirPath.length = length;

        StatusCode status = 0;
        std::int64_t entries = 0;
        QxDirListing* listing = files_->openDirectory(files_, info_.jobDirPath.text, length, 0,
                                                      kListingMode, &entries, &status, call_);
        // Two outcomes share the null listing: an empty directory, which may be removed, and a
        // failure to open, which is logged. Either way the entry is not reported and next() goes
        // on to the following one, so one unreadable directory does not end the scan.
        if (listing == nullptr) {
            if (status == 0 || status == qx::kEmptyDirectory) {
                deleteIfStale(entry);
            } else {
                flushMessages(request_);
            }
            return false;
        }
        // With an offset of 28, a name of 31 units gives its last 3 as the job name. A name of 28
        // units or fewer has nothing behind the stamp and gives an empty job name; the length test
        // keeps substr from being called beyond the end.
        const auto offset = static_cast<std::size_t>(info_.jobNameOffset);
        setText(info_.jobName, name.size() > offset ? name.substr(offset) : std::u16string_view(),
                kNameLimit);
        // The times are formatted after all markers have been read, because a later marker or the
        // grid's answer can still change them.
        readMarkers(*listing);
        formatTimes();
        listing->close(listing, call_);
        return true;
    }

    // An empty job directory is debris of a job that never got its markers;
    // one made a moment ago belongs to a submit that is still under way.
    void deleteIfStale(const QxDirEntryInfo& entry) {
        const double now = currentKernelTime();
        // An age of 59 seconds keeps the directory and one of 60 lets it go. A time stamp ahead of
        // the clock gives a negative age and keeps it as well.
        if (now - entryTime(entry) < kEmptyDirectoryAgeSeconds) return;
        logGrid(request_, kLevelInfo, gridmsg::kEmptyDirectoryDeleted);
        // The result is not looked at: the scan passes over the directory whether or not it could
        // be deleted.
        files_->deletePath(files_, info_.jobDirPath.text, info_.jobDirPath.length, kDeleteTree, call_);
    }

    void readMarkers(QxDirListing& listing) {
        // The first entry of a listing is the directory itself, so it is freed without being
        // looked at as a marker.
        bool first = true;
        while (QxDirEntry* entry = listing.readEntry(&listing, kReadEntryWithTimes, 0, 0, call_)) {
            if (!first) applyMarker(*entry->info);
            first = false;
            listing.freeEntry(&listing, 0, entry, call_);
        }
    }

    void applyMarker(const QxDirEntryInfo& entry) {
        const std::u16string_view name = viewOf(entry.name);
        const auto row = std::find_if(kMarkers.begin(), kMarkers.end(), [&](const MarkerRow& r) {
            // The length is compared first so that compareWide does not read behind the end of a
            // name shorter than the marker text.
            return name.size() >= r.text.size() &&
                   compareWide(name.data(), r.text.data(), r.text.size()) == 0;
        });
        // Other files, such as the job's program, are no markers and are passed over. A directory
        // that holds nothing else keeps a submit time of 0.0.
        if (row == kMarkers.end()) return;
        // What follows the marker text is its value: "job.id.J7" without its first 7 units leaves
        // "J7".
        const std::u16string_view rest = name.substr(row->text.size());
        const double time = entryTime(entry);
        switch (row->marker) {
            case Marker::jobId:
                // The ID and the submit time must be set before the grid is asked: the query uses
                // the ID, and the merge leaves a submit time alone that is already known.
                info_.submitTime = time;
                setText(info_.jobId, rest, kNameLimit);
                if (session_.gridSession != nullptr) mergeGridState();
                break;
            case Marker::host:
                // With several host markers the latest one decides, and of two with the same time
                // the one read last. The comparison uses latestHostTime_ and not startTime, which
                // the grid may have filled already: with a grid start of 500 and a host marker of
                // 400, the marker still passes, since 400 is not below 0, and replaces both start
                // time and host.
                if (time >= latestHostTime_) {
                    info_.startTime = time;
                    latestHostTime_ = time;
                    setText(info_.jobHost, rest, kNameLimit);
                }
                break;
            case Marker::endWithCode:
                info_.endTime = time;
                setText(info_.jobRC, rest, kReturnCodeLimit);
                break;
            // The plain end marker carries no code, so the return code text is left as it was.
            case Marker::end: info_.endTime = time; break;
            case Marker::stageInList: info_.stageInListSeen = true; break;
            case Marker::stageOutDone: info_.stageOutDone = true; break;
        }
    }

    // What the grid knows fills what the markers have not told yet.
    void mergeGridState() {
        // This runs in the middle of reading the markers, as soon as the ID is known. Markers read
        // earlier are kept because only unset fields are filled, and those read later overwrite
        // the grid's values, so the markers win in whatever order the directory lists them.
        QxGridModule* grid = session_.gridModule;
        QxGridJobStatus status{};
        const StatusCode queried = grid->getJobStatus(grid, session_.gridSession, info_.jobId.text,
                                                      info_.jobId.length, &status, request_.taskContext);
        // Messages are flushed after a successful query too, before its result is looked at.
        flushMessages(request_);
        if (queried == 0) {
            // If the query failed, the state stays at the 0 that clearJob set.
            info_.gridState = status.state;
            if (info_.submitTime < kNoTime) info_.submitTime = status.submitTime;
            if (info_.startTime < kNoTime) info_.startTime = status.startTime;
            if (info_.endTime < kNoTime) info_.endTime = status.endTime;
            if (info_.jobHost.length == 0 && status.executionHost.text != nullptr &&
                status.executionHost.length > 0)
                setText(info_.jobHost, viewOf(status.executionHost), kNameLimit);
        }
        // Freed after a failed query as well, and not before the host name has been copied into
        // the job's own buffer.
        grid->freeJobStatus(grid, &status, request_.taskContext);
    }

    void formatTimes() {
        QxDateTimeFormatter* formatter = info_.dateTimeFormatter;
        const std::array<std::pair<double, WideText*>, 3> times{
            {{info_.submitTime, &info_.submitText},
             {info_.startTime, &info_.startText},
             {info_.endTime, &info_.endText}}};
        for (const auto& [time, text] : times) {
            // An unknown time keeps its empty text. The state line relies on that: it prints a
            // dash for an empty start text.
            if (time <= kNoTime) continue;
            std::int64_t length = 0;
            // If formatting fails, the length stays 0 and the text counts as empty. A reported
            // length is held between 0 and 63 so that it stays within the buffer.
            if (formatter->formatDateTime(formatter, time, 0, const_cast<char16_t*>(text->text),
                                          kTimeRoom, &length) == 0)
                text->length = std::clamp<std::int64_t>(length, 0, kTimeRoom - 1);
        }
    }

    JobSession& session_;
    JobInfo& info_;
    const JobRequest& request_;
    QxFileModule* files_;
    QxFileCallContext* call_;
    double latestHostTime_ = 0.0;
};

}  // namespace

// Must come before getNextJobInfo. Whatever status it returns, endJobScan has to follow, since the
// buffers may be there already.
StatusCode openJobList(JobSession* session, JobInfo* info) { return Scan(*session, *info).open(); }

// Each call replaces the previous job's values in the same buffers, so the caller must be done
// with a job before it asks for the next. False means the end of the list, and no job's values are
// to be used then.
bool getNextJobInfo(JobSession* session, JobInfo* info) { return Scan(*session, *info).next(); }

// Also called for a JobInfo that was never opened, as processJobList does without a file module;
// its null formatter and listing are then skipped. It must run before the session is released,
// because closing the listing needs the session's call context.
void endJobScan(JobSession* session, JobInfo* info) {
    const JobRequest& request = *session->request;
    for (WideText* field : {&info->userDir, &info->jobDirPath, &info->jobDir, &info->jobName,
                            &info->jobId, &info->jobHost, &info->submitText, &info->startText,
                            &info->endText, &info->jobRC})
        freePoolText(request, *field);
    // The pointer is set to null after the release, here and for the listing, so a second call
    // does not release it again.
    if (info->dateTimeFormatter != nullptr) {
        info->dateTimeFormatter->release(info->dateTimeFormatter);
        info->dateTimeFormatter = nullptr;
    }
    if (info->userListing != nullptr) {
        info->userListing->close(info->userListing, &session->fileCallContext);
        info->userListing = nullptr;
    }
}

// Upper and lower case are alike, but the whole selector must match: "_All_" selects all jobs,
// "_all" is taken for a job ID.
bool selectsAll(const WideText& selector) {
    return equalsNoCase(selector, kSelectAll) || equalsNoCase(selector, kSelectAllMarked);
}

// The caller passes the message for a select-all word, while the one for a single ID is fixed. The
// user directory path must still be there, so this has to run before endJobScan.
void reportNothingSelected(const JobRequest& request, const JobInfo& info, MessageCode whenAll) {
    const WideText& selector = request.jobSelector;
    if (selectsAll(selector)) {
        logGrid(request, kLevelInfo, whenAll, info.userDir.length, info.userDir.text);
    } else {
        logGrid(request, kLevelInfo, gridmsg::kJobNotFound, selector.length, selector.text,
                info.userDir.length, info.userDir.text);
    }
}

// The ID is compared in full and without regard to case. An empty selector equals an empty ID and
// so picks the jobs that have no ID marker.
bool selectsJob(const WideText& selector, const JobInfo& info) {
    return selectsAll(selector) ||
           equalWideNoCaseUpper(selector.text, selector.length, info.jobId.text, info.jobId.length) != 0;
}

}  // namespace zeljixo
