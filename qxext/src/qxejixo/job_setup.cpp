// The set-up of one job: each step in its own routine, in the order they
// run; every resource the set-up holds for its own duration lives in
// LaunchSetup and goes back when it ends, also after a failure. Nothing on
// disk is ever removed: a failed set-up leaves what it made.
#include "qxext/src/qxejixo/job_setup.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "kernelapi/kernel_calls.h"
#include "kernelapi/text.h"
#include "qxext/src/qxejixo/argument_text.h"
#include "qxext/src/qxejixo/record_files.h"
#include "qxext/src/qxejixo/service_log.h"
#include "qxext/src/qxejixo/user_identity.h"

namespace zeljixo {
namespace {

// Names and paths are formatted into buffers of this many units.
constexpr std::int64_t kPathRoom = 2048;
// Held in 64 bits like the other size constants; splitSeconds turns it into a double for the
// scaling and narrows it again for the upper bound, 999.
constexpr std::int64_t kMillisecondsPerSecond = 1000;

// These two defaults differ on purpose in use: RUNCMD names the job and its directory when neither
// GRIDJOBNAME nor a program gives a name, while runcmd names the log file of a command job
// whatever the job is called. A command job named adhoc gets a directory ending in _adhoc, and in
// it the log path runcmd.log.
constexpr std::u16string_view kCommandJobName = u"RUNCMD";
constexpr std::u16string_view kCommandLogName = u"runcmd";
constexpr std::u16string_view kLogExtension = u"log";
constexpr std::u16string_view kStageListName = u"zeljixo.stagein.files";
constexpr std::u16string_view kJobDirectoryNameFormat =
    u"%*s-%04d-%02d-%02d_%02d.%02d.%02d.%03d_%*s";
// The user directory's format ends in a separator and the job directory's does not, so the
// recorded user path has a trailing separator that messages and file calls see too. A separator at
// the end of GRIDWORK is kept and gives a doubled one.
constexpr PathFormat kUserDirectoryFormat(u"%*s\\%*s\\");
constexpr PathFormat kJobDirectoryFormat(u"%*s\\%*s\\%*s");

constexpr std::u16string_view kProgramKeyword = u"ZELBATCHZELPGM:";
// Leaves a double and a single quote open; buildArgumentText adds piece::kQuotedClosing right
// after the command text, and the two have to be changed together.
constexpr std::u16string_view kCommandOpening = u"\"ZELRUNCOMMAND:'";
constexpr std::u16string_view kWantJobInfo = u",ZELWANTJOBINFO:1";
// At most one of the two restart pieces gets into an argument text, since buildArgumentText
// compares the one restartMode with two different values.
constexpr std::u16string_view kRestartPiece = u",ZELCHKRESTART:1";
constexpr std::u16string_view kLabelRestartPiece = u",ZELCHKRESTART:2";
constexpr std::u16string_view kCommandArguments = u",ZELCOMMANDARG:";
constexpr std::u16string_view kBlank = u" ";

constexpr StatusCode kCannotFormatPathStatus = gridmsg::kCannotFormatPath;
constexpr StatusCode kGridWorkInvalidStatus = gridmsg::kGridWorkInvalid;

// Asks whether an option was given, not whether it says something: a text of length 0 with a
// non-null pointer counts as present. The choice between a program and a command job, staging and
// the optional steps in run() rest on this test, so an option given empty still takes its branch.
bool isPresent(const WideText& value) { return value.text != nullptr; }
bool hasText(const WideText& value) { return value.text != nullptr && value.length > 0; }
std::u16string_view viewOf(const WideText& value) { return ArgumentText::view(value); }
// Borrows the view's characters without a copy, so the result is good as long as they are. It is
// used here on the constants of this namespace, which last for the whole program.
WideText textOf(std::u16string_view view) {
    return {view.data(), static_cast<std::int64_t>(view.size())};
}

// A job name that could lead the job directory out of the user directory.
bool isUnsafeJobName(std::u16string_view name) {
    // Both kinds of separator are refused on whatever platform this runs, and two dots are refused
    // anywhere, so x..y fails as well as ../up. A single dot passes, as in prog.v2, and so does an
    // empty name.
    return name.find(u'/') != std::u16string_view::npos ||
           name.find(u'\\') != std::u16string_view::npos ||
           name.find(u"..") != std::u16string_view::npos;
}

// The second and its milliseconds from the clock's seconds. The fraction is
// rounded, not cut: a millisecond count such as 5.123 is held as
// 5.12299999..., which a cut would turn into 122.
void splitSeconds(double seconds, std::int32_t& second, std::int32_t& millisecond) {
    // The fraction is taken against the floor, not against a rounded second: for 5.123 the whole
    // is 5 and the rest, about 0.123, becomes 123 after scaling and rounding.
    const double whole = std::floor(seconds);
    second = static_cast<std::int32_t>(whole);
    const auto fraction = static_cast<std::int32_t>(
        std::lround((seconds - whole) * static_cast<double>(kMillisecondsPerSecond)));
    // Rounding can reach 1000: 5.9996 leaves 999.6, which rounds up. The bound turns that into 999
    // in the same second, so the stamp keeps its three digits and the second needs no carry into
    // minutes, hours or the date.
    millisecond = std::min<std::int32_t>(fraction, kMillisecondsPerSecond - 1);
}

// The four results of one splitPath call. They are handed back together through freePathParts, not
// one by one; program_ keeps its set until the set-up ends, copyInputFile gives its own back
// before it copies.
struct SplitParts {
    WideText directory{}, fileName{}, baseName{}, extension{};
};

// Carries one set-up from start to end. The steps pass their results on through the fields, so
// they depend on the order in run(), and the object is meant for a single run: the destructor
// gives back what the steps left in the fields, which is also why copying is ruled out.
class LaunchSetup {
public:
    // Borrows the session, the job spec and the request, and call_ points into the session itself,
    // so the session must outlive this object. The session's request pointer is dereferenced here
    // and must already be set.
    LaunchSetup(JobSession& session, QxGridJobSpec& spec)
        : session_(session), spec_(spec), request_(*session.request),
          files_(session.fileModule), call_(&session.fileCallContext) {}
    LaunchSetup(const LaunchSetup&) = delete;
    LaunchSetup& operator=(const LaunchSetup&) = delete;
    ~LaunchSetup() { releaseHoldings(); }

    // Runs the steps and stops at the first status other than 0, which it hands back unchanged.
    // There is no undo step: the destructor takes care of the held resources, and fields of the
    // session or job spec filled by earlier steps stay filled.
    StatusCode run() {
        programJob_ = isPresent(request_.gridSubmitPgm);
        staging_ = isPresent(request_.gridStageCmd);
        // Set before the first call to the file module, because call_ passes this same context to
        // it in the steps below. It is not reset, so calls made with the session's context after
        // the set-up still see 1.
        session_.fileCallContext.option = 1;
        StatusCode status = 0;
        // Goes before nameJob, which may take the job's name from the program's base name that
        // this step splits off.
        if (programJob_ && (status = checkProgram()) != 0) return status;
        if ((status = nameJob()) != 0) return status;
        // The last step before the clock is read and directories are made: a missing program, a
        // refused job name or a bad GRIDWORK ends the set-up with nothing created.
        if ((status = checkGridWork()) != 0) return status;
        readIdentityAndClock();
        if ((status = formatJobDirectoryName()) != 0) return status;
        if ((status = makeUserDirectory()) != 0) return status;
        if ((status = makeJobDirectory()) != 0) return status;
        // The list lies inside the job directory and so has to wait for it, and it must be open
        // before copyProgram, which writes the first record.
        if (staging_ && (status = openStageList()) != 0) return status;
        if (programJob_ && (status = copyProgram()) != 0) return status;
        if ((status = buildLogPath()) != 0) return status;
        if (isPresent(request_.gridFilesIn) && (status = copyInputFiles()) != 0) return status;
        // Has to be settled before the argument text is built, since the text carries the work
        // directory's path.
        if ((status = chooseWorkDirectory()) != 0) return status;
        if ((status = buildArgumentText()) != 0) return status;
        if (isPresent(request_.gridWorkload) && (status = joinWorkload()) != 0) return status;
        if (isPresent(request_.gridJobOpts)) return copyJobOptions();
        return 0;
    }

private:
    // --- step 2: the program must exist and split into its parts ----------
    StatusCode checkProgram() {
        const WideText& program = request_.gridSubmitPgm;
        if (const StatusCode status = files_->checkExists(files_, program.text, program.length, call_);
            status != 0) {
            // The first message is given the bare pointer and so reads the program's path as a
            // terminated text; the second takes the length along with it.
            logGrid(request_, kLevelError, qx::kFileNotFound, program.text);
            logGrid(request_, kLevelError, gridmsg::kProgramNotFound, program.length, program.text);
            return status;
        }
        const StatusCode status =
            files_->splitPath(files_, program.text, program.length, &program_.directory,
                              &program_.fileName, &program_.baseName, &program_.extension, call_);
        // Set before the status is looked at, so that the parts are handed back through
        // freePathParts after a failed split too. Moving it below the test would leave a failed
        // split without its release.
        programSplit_ = true;
        if (status != 0) {
            flushMessages(request_);
            logGrid(request_, kLevelError, gridmsg::kCannotSplit, program.length, program.text);
        }
        return status;
    }

    // --- step 3: the job's name, a pool copy in the job record ------------
    StatusCode nameJob() {
        // An explicit GRIDJOBNAME wins, then the program's base name, then the command default:
        // prog.sh with GRIDJOBNAME nightly runs as nightly, without it as prog.
        std::u16string_view name = kCommandJobName;
        if (isPresent(request_.gridJobName)) {
            name = viewOf(request_.gridJobName);
        } else if (programJob_) {
            name = viewOf(program_.baseName);
        }
        // A separator or ".." in the name would place the job directory
        // outside the user directory, and later scans would not find it.
        if (isUnsafeJobName(name)) {
            logGrid(request_, kLevelError, gridmsg::kCannotFormatPath);
            return kCannotFormatPathStatus;
        }
        // duplicate sets the pointer alone, so the length is filled in here. For an empty name no
        // copy is made and the pointer is left as it was, next to a length of 0.
        spec_.specJobName.length = static_cast<std::int64_t>(name.size());
        if (!name.empty()) {
            if (const StatusCode status = duplicate(name, spec_.specJobName); status != 0) return status;
        }
        // A view, not a copy: it points into the request, into program_ or at a constant. The
        // parts of program_ are held until the destructor, so the view is still good when the
        // directory name is formatted.
        jobName_ = name;
        return 0;
    }

    // --- step 4 ------------------------------------------------------------
    StatusCode checkGridWork() {
        const WideText& work = request_.gridWork;
        // The file module's own status is dropped here; a caller gets the one fixed status for a
        // bad GRIDWORK whatever made the check fail.
        if (files_->checkExists(files_, work.text, work.length, call_) == 0) return 0;
        logGrid(request_, kLevelError, qx::kDirectoryAbsent);
        logGrid(request_, kLevelError, gridmsg::kGridWorkInvalid);
        return kGridWorkInvalidStatus;
    }

    // --- step 5 ------------------------------------------------------------
    // What the identity or the clock cannot tell stays empty or zero.
    void readIdentityAndClock() {
        identity_ = queryIdentity();
        getCurrentDate(&month_, &day_, &year_);
        // Starts at 0 so that a clock that delivers nothing gives the stamp's second and
        // millisecond as 00.000.
        double seconds = 0;
        getCurrentTime(&hour_, &minute_, &seconds);
        splitSeconds(seconds, second_, millisecond_);
    }

    // --- step 6 ------------------------------------------------------------
    StatusCode formatJobDirectoryName() {
        // Kept apart from the full path because it is needed again: for the job directory, for the
        // remote work directory and for the staging part of the argument text. releaseHoldings
        // gives it back.
        jobDirectoryName_ = allocateUnits(kPathRoom);
        if (jobDirectoryName_ == nullptr) return outOfPathMemory();
        const WideText& app = request_.appName;
        const StatusCode status = formatWide(
            nullptr, kJobDirectoryNameFormat.data(),
            // The buffer holds the whole room and the terminator after it,
            // which the kernel's formatter counts in its capacity.
            static_cast<std::int64_t>(kJobDirectoryNameFormat.size()), jobDirectoryName_, kPathRoom + 1,
            &jobDirectoryNameLength_, app.length, app.text, static_cast<std::int32_t>(year_),
            static_cast<std::int32_t>(month_), static_cast<std::int32_t>(day_),
            static_cast<std::int32_t>(hour_), static_cast<std::int32_t>(minute_), second_,
            millisecond_, static_cast<std::int64_t>(jobName_.size()), jobName_.data());
        if (status != 0) return cannotFormat(status);
        jobDirectoryName_[jobDirectoryNameLength_] = 0;
        return 0;
    }

    // --- step 7: the user directory, made once and then shared -------------
    StatusCode makeUserDirectory() {
        auto* path = allocateUnits(kPathRoom);
        if (path == nullptr) return outOfPathMemory();
        // The session gets the buffer at once, before it holds a path, so no failure exit below
        // has to free it. makeJobDirectory later writes the longer path into the same buffer.
        session_.jobDirectory.text = path;
        const WideText& work = request_.gridWork;
        const WideText& user = identity_.directoryName;
        std::int64_t length = 0;
        StatusCode status = formatWide(nullptr, kUserDirectoryFormat.data(),
                                       kUserDirectoryFormat.length(), path, kPathRoom, &length,
                                       work.length, work.text, user.length, user.text);
        if (status != 0) return cannotFormat(status);
        path[length] = 0;
        session_.jobDirectory.length = length;
        // A non-zero answer is taken as not there, and the create call's status then decides. A
        // directory that exists goes to the owner check instead, so the first job of a user
        // creates and later ones check.
        if (files_->checkExists(files_, path, length, call_) != 0) {
            status = files_->createDirectory(files_, path, length, call_);
        } else {
            status = checkOwner(path, length);
        }
        // A refused owner ends in the same message as a failed creation; the lines the file module
        // recorded, flushed before it, tell the two apart.
        if (status != 0) return cannotCreate(status, {path, length});
        return 0;
    }

    // A user directory that someone else controls must not hold this
    // user's jobs: whoever owns it could swap the programs before they run.
    StatusCode checkOwner(const char16_t* path, std::int64_t length) {
        // The slot is looked for before it is called through. Where the module has none, the step
        // ends with 0 and no owner is asked for.
        if (!hasFileModuleSlot(files_, offsetof(QxFileModule, checkOwner))) return 0;
        return files_->checkOwner(files_, path, length, call_);
    }

    // --- step 8: a new job directory; an existing one fails ---------------
    StatusCode makeJobDirectory() {
        // The session's field is read-only by type, but the buffer behind it is the writable one
        // that makeUserDirectory allocated, so that step must have run. The whole path is
        // formatted anew from its parts, not added to the old text.
        auto* path = const_cast<char16_t*>(session_.jobDirectory.text);
        const WideText& work = request_.gridWork;
        const WideText& user = identity_.directoryName;
        std::int64_t length = 0;
        StatusCode status = formatWide(nullptr, kJobDirectoryFormat.data(),
                                       kJobDirectoryFormat.length(), path, kPathRoom, &length,
                                       work.length, work.text, user.length, user.text,
                                       jobDirectoryNameLength_, jobDirectoryName_);
        if (status != 0) return cannotFormat(status);
        path[length] = 0;
        session_.jobDirectory.length = length;
        // No existence check comes first: the creation itself finds a collision. Two set-ups of
        // one job name in the same millisecond format the same path, and the second one fails here
        // instead of writing into the first one's directory.
        status = files_->createDirectory(files_, path, length, call_);
        if (status != 0) return cannotCreate(status, session_.jobDirectory);
        return 0;
    }

    // --- step 9: the stage-in list, one record per copied file ------------
    StatusCode openStageList() {
        // Serves twice: for the list's path here, then for the records in writeStageRecord. The
        // path is gone from it after the first record.
        stageBuffer_ = allocateUnits(kPathRoom);
        if (stageBuffer_ == nullptr) return outOfPathMemory();
        const std::int64_t length =
            joinWide(stageBuffer_, -(kPathRoom + 1), kNoSeparator,
                     {viewOf(session_.jobDirectory), std::u16string_view(&platform::kPathSeparator, 1),
                      kStageListName});
        const QxFileOpenAttributes attributes = stageListAttributes(request_);
        StatusCode status = 0;
        stageList_ = files_->openFile(files_, stageBuffer_, length, &attributes, 0, 0,
                                      kStageListDescription, &status, call_);
        // The null handle marks the failure, not the status; the status is what openFile stored
        // through its pointer. With the handle null, releaseHoldings has nothing to close.
        if (stageList_ == nullptr) {
            flushMessages(request_);
            return status;
        }
        return 0;
    }

    // The file's name (with its extension, without directory) as one record.
    StatusCode writeStageRecord(const WideText& fileName) {
        // To be called only with the list open, which both callers ensure by testing staging_. The
        // write takes its length in bytes: prog.sh is 7 units and goes out as 14 bytes, without a
        // terminator or line end.
        const std::int64_t length = joinWide(stageBuffer_, kPathRoom, kNoSeparator, {viewOf(fileName)});
        const StatusCode status = stageList_->write(
            stageList_, stageBuffer_, length * static_cast<std::int64_t>(sizeof(char16_t)), 0, 0, call_);
        if (status != 0) flushMessages(request_);
        return status;
    }

    // --- step 10: the program's copy --------------------------------------
    StatusCode copyProgram() {
        // The copy keeps the program's base name and extension whatever GRIDJOBNAME says. The
        // destination path comes from the file module, so it is given back with freePath and not
        // to the pool.
        const WideText& program = request_.gridSubmitPgm;
        WideText destination{};
        StatusCode status = buildPathIn(program_.baseName, program_.extension, destination);
        if (status != 0) {
            flushMessages(request_);
            logGrid(request_, kLevelError, gridmsg::kCannotBuildProgramPath,
                    session_.jobDirectory.length, session_.jobDirectory.text,
                    program_.baseName.length, program_.baseName.text, program_.extension.length,
                    program_.extension.text);
            return status;
        }
        logGrid(request_, kLevelDebug, gridmsg::kTraceCopying, program.length, program.text,
                destination.length, destination.text);
        status = files_->copyPath(files_, program.text, program.length, destination.text,
                                  destination.length, call_);
        if (status != 0) {
            flushMessages(request_);
            logGrid(request_, kLevelError, gridmsg::kCannotCopy, program.length, program.text,
                    destination.length, destination.text);
        }
        // The record goes to the list whatever the copy did; its own failure
        // decides the status.
        if (staging_) {
            // A good write leaves the copy's status in place, so a failed copy is still reported
            // after its record was written. If both fail, the write's status is returned, and the
            // copy's messages are already in the log.
            if (const StatusCode written = writeStageRecord(program_.fileName); written != 0)
                status = written;
        }
        files_->freePath(files_, &destination, call_);
        return status;
    }

    // --- step 11: the log file's path -------------------------------------
    StatusCode buildLogPath() {
        // The log follows the program, not the job: prog.sh run under the name nightly logs to
        // prog.log. The step builds a path and makes no file.
        const WideText name = programJob_ ? program_.baseName : textOf(kCommandLogName);
        const WideText extension = textOf(kLogExtension);
        StatusCode status = buildPathIn(name, extension, builtPath_);
        if (status != 0) {
            flushMessages(request_);
            logGrid(request_, kLevelError, gridmsg::kCannotBuildLogPath, session_.jobDirectory.length,
                    session_.jobDirectory.text, name.length, name.text, extension.length,
                    extension.text);
            return status;
        }
        // The session needs its own pool copy because builtPath_ belongs to the file module and
        // goes back when the set-up ends.
        session_.jobLogFile.length = builtPath_.length;
        return duplicate(viewOf(builtPath_), session_.jobLogFile);
    }

    // --- step 12: the GRIDFILESIN files, item by item ---------------------
    StatusCode copyInputFiles() {
        // The value's commas become NULs where it lies, so that every item
        // is a terminated text as well (the kernel's message on a missing
        // file reads one).
        auto* at = const_cast<char16_t*>(request_.gridFilesIn.text);
        // Counts the units not yet handled, from at to the end of the value. The request's own
        // length is left alone, so afterwards the option still spans the whole list, now with NULs
        // between the items.
        std::int64_t left = request_.gridFilesIn.length;
        while (left > 0) {
            // Traced with the value a,b: left is 3 and the comma is found at 1, so the item is one
            // unit long; at moves on by 2 and left drops to 1. The next search finds no comma, so
            // the rest, b, is the last item.
            const std::int64_t comma = findWideChar(at, left, u',');
            const std::int64_t itemLength = comma >= 0 ? comma : left;
            if (comma >= 0) at[comma] = 0;
            // An empty item ends the list.
            if (itemLength == 0) return 0;
            if (const StatusCode status = copyInputFile({at, itemLength}); status != 0) return status;
            // Without a comma this was the last item, and the negative result must not reach the
            // two additions below. A trailing comma takes the other way out: left becomes 0 and
            // the loop ends.
            if (comma < 0) return 0;
            at += comma + 1;
            left -= comma + 1;
        }
        return 0;
    }

    // Handles one item in a fixed order: split, record, destination, existence, copy. The record
    // comes before the file is looked for, so a missing file still stands in the stage-in list.
    // Files from different directories go into the one job directory under their own names.
    StatusCode copyInputFile(const WideText& item) {
        SplitParts parts;
        StatusCode status = files_->splitPath(files_, item.text, item.length, &parts.directory,
                                              &parts.fileName, &parts.baseName, &parts.extension, call_);
        if (status != 0) {
            files_->freePathParts(files_, &parts.directory, &parts.fileName, &parts.baseName,
                                  &parts.extension, call_);
            flushMessages(request_);
            logGrid(request_, kLevelError, gridmsg::kCannotSplit, item.length, item.text);
            return status;
        }
        WideText destination{};
        // A failed record skips the building of the destination but not the release of the parts
        // below; the return after that release passes the status on.
        if (staging_) status = writeStageRecord(parts.fileName);
        if (status == 0) {
            status = buildPathIn(parts.baseName, parts.extension, destination);
            if (status != 0) {
                flushMessages(request_);
                logGrid(request_, kLevelError, gridmsg::kCannotBuildProgramPath,
                        session_.jobDirectory.length, session_.jobDirectory.text,
                        parts.baseName.length, parts.baseName.text, parts.extension.length,
                        parts.extension.text);
            }
        }
        // The parts can go back here because the destination is a path of its own; from this point
        // the destination is the one thing left to release.
        files_->freePathParts(files_, &parts.directory, &parts.fileName, &parts.baseName,
                              &parts.extension, call_);
        if (status != 0) return status;

        logGrid(request_, kLevelDebug, gridmsg::kTraceCopying, item.length, item.text,
                destination.length, destination.text);
        status = files_->checkExists(files_, item.text, item.length, call_);
        if (status != 0) {
            logGrid(request_, kLevelError, qx::kFileNotFound, item.text);
            logGrid(request_, kLevelError, gridmsg::kCannotCopy, item.length, item.text,
                    destination.length, destination.text);
        } else {
            status = files_->copyPath(files_, item.text, item.length, destination.text,
                                      destination.length, call_);
            if (status != 0) {
                flushMessages(request_);
                logGrid(request_, kLevelError, gridmsg::kCannotCopy, item.length, item.text,
                        destination.length, destination.text);
            }
        }
        // Reached after a missing file and after a failed copy as well, so the built path goes
        // back on these ways out too.
        files_->freePath(files_, &destination, call_);
        return status;
    }

    // --- step 13: the work directory that the grid side enters -------------
    StatusCode chooseWorkDirectory() {
        const WideText& remote = request_.gridWorkRem;
        if (!isPresent(remote)) {
            // Borrowed from the session; the grid side then enters the same path that was created
            // here.
            workDirectory_ = session_.jobDirectory;
            return 0;
        }
        remoteWorkDirectory_ = allocateUnits(kPathRoom);
        if (remoteWorkDirectory_ == nullptr) {
            // Logged without the flush that outOfPathMemory adds, so records waiting in the task
            // context stay there after this failure.
            logGrid(request_, kLevelError, gridmsg::kPathNoMemory);
            return qx::kOutOfMemory;
        }
        // The remote path gets the same user directory and the same stamped job directory name as
        // the local one, so that both lead to one directory seen under two roots. workDirectory_
        // may then point into remoteWorkDirectory_, which stays allocated until the argument text
        // has copied it.
        return formatRemoteWorkDirectory(request_, identity_.directoryName,
                                         {jobDirectoryName_, jobDirectoryNameLength_},
                                         remoteWorkDirectory_, kPathRoom, workDirectory_);
    }

    // --- step 14: the grid argument text ------------------------------------
    StatusCode buildArgumentText() {
        // Collects the pieces in the order they are to appear and turns them into one pool text at
        // the end. A program is named by its file name alone, because its copy lies in the work
        // directory that follows in the same text.
        ArgumentText text;
        if (programJob_) {
            text.add(kProgramKeyword);
            text.add(program_.fileName);
        } else {
            text.add(kCommandOpening);
            text.add(withoutEnclosingParentheses(viewOf(request_.gridRunCmd)));
            text.add(piece::kQuotedClosing);
        }
        text.add(kWantJobInfo);
        text.add(piece::kWorkDirectoryOpening);
        text.add(workDirectory_);
        text.add(piece::kQuotedClosing);
        if (request_.restartMode == kRestartOk) text.add(kRestartPiece);
        if (request_.restartMode == kLabelRestartOk) text.add(kLabelRestartPiece);
        if (staging_) {
            text.add(piece::kDaemonHost);
            // Without GRIDSTAGEHOST the local host found by readIdentityAndClock is named.
            text.add(isPresent(request_.gridStageHost) ? request_.gridStageHost : identity_.localHost);
            text.add(piece::kStageCommand);
            text.add(request_.gridStageCmd);
            text.add(piece::kJobDirectoryKeyword);
            text.add(std::u16string_view(jobDirectoryName_, static_cast<std::size_t>(jobDirectoryNameLength_)));
        }
        const WideText& batchOptions = session_.serverInfo.batchOptions;
        const bool extraOptions = hasText(batchOptions);
        // Extra options go with program jobs only; for a command job both the server's and the
        // request's options are left out. The server's come first, each set with a blank before
        // it: -a from the server and -b from the request give ,ZELCOMMANDARG: -a -b.
        if (programJob_ && (extraOptions || isPresent(request_.gridZelOpts))) {
            text.add(kCommandArguments);
            if (extraOptions) {
                text.add(kBlank);
                text.add(batchOptions);
            }
            if (isPresent(request_.gridZelOpts)) {
                text.add(kBlank);
                text.add(withoutEnclosingParentheses(viewOf(request_.gridZelOpts)));
            }
        }
        spec_.argumentText = text.build(request_.pool);
        if (spec_.argumentText.text == nullptr) {
            logGrid(request_, kLevelError, gridmsg::kArgumentNoMemory);
            return qx::kOutOfMemory;
        }
        // Set once the text exists, so the flag does not stand for a missing argument text. Both
        // flags are added with OR, which keeps what the opening put there.
        spec_.specFlags |= kJobSpecHasArguments;
        if (request_.restartMode != kNoRestart) spec_.specFlags |= kJobSpecRestart;
        return 0;
    }

    // --- step 15: the server's workloads and the one asked for --------------
    StatusCode joinWorkload() {
        const WideText& wanted = request_.gridWorkload;
        // A list that holds something is joined into a new text: normal,long and huge give
        // normal,long,huge. An empty list takes the other way and becomes a pool copy of the
        // wanted name without a comma.
        if (spec_.workloadList.length != 0) {
            ArgumentText joined;
            joined.add(spec_.workloadList);
            joined.add(u",");
            joined.add(wanted);
            // The old list is the server information's: it is not freed here.
            const WideText list = joined.build(request_.pool);
            if (list.text == nullptr) {
                logGrid(request_, kLevelError, gridmsg::kArgumentNoMemory);
                return qx::kOutOfMemory;
            }
            spec_.workloadList = list;
            return 0;
        }
        spec_.workloadList.length = wanted.length;
        if (wanted.length == 0) return 0;
        return duplicate(viewOf(wanted), spec_.workloadList);
    }

    // --- step 16 ------------------------------------------------------------
    StatusCode copyJobOptions() {
        // The length is set first because duplicate fills in the pointer alone; for an option
        // given empty the length of 0 is the whole result.
        spec_.jobOptions.length = request_.gridJobOpts.length;
        if (request_.gridJobOpts.length == 0) return 0;
        return duplicate(viewOf(request_.gridJobOpts), spec_.jobOptions);
    }

    // --- helpers --------------------------------------------------------------
    char16_t* allocateUnits(std::int64_t units) {
        // Adds one unit for the terminator and asks for zeroed memory: 2048 units take 2049 times
        // 2, or 4098 bytes. The caller owns the block and gives it back with freeUnits, or leaves
        // it to the session as makeUserDirectory does.
        return static_cast<char16_t*>(request_.pool->allocate(
            request_.pool, static_cast<std::uint64_t>(units + 1) * sizeof(char16_t), kPoolZeroFill));
    }

    // A pool copy into target's pointer; the length is the caller's. A copy
    // the pool cannot hold is reported as the kernel's out-of-memory status.
    StatusCode duplicate(std::u16string_view text, WideText& target) {
        // Starts as null because the test below, not a status from dupWide, tells whether the copy
        // was made. The target's pointer is left untouched when it was not.
        char16_t* copy = nullptr;
        dupWide(request_.pool, text.data(), static_cast<std::int64_t>(text.size()), &copy);
        if (copy == nullptr) {
            logGrid(request_, kLevelError, qx::kOutOfMemory);
            return qx::kOutOfMemory;
        }
        target.text = copy;
        return 0;
    }

    // Joins name and extension to the session's job directory, so it can be used only after
    // makeJobDirectory. The path is the file module's: a caller hands it back with freePath after
    // use, or keeps it in builtPath_ for the destructor.
    StatusCode buildPathIn(const WideText& name, const WideText& extension, WideText& path) {
        const WideText& directory = session_.jobDirectory;
        const StatusCode status =
            files_->buildPath(files_, directory.text, directory.length, name.text, name.length,
                              extension.text, extension.length, &path, call_);
        if (status == 0 && path.text != nullptr) const_cast<char16_t*>(path.text)[path.length] = 0;
        return status;
    }

    // Its own message goes out before the flush, the reverse of cannotCreate; the tests hold both
    // orders.
    StatusCode outOfPathMemory() {
        logGrid(request_, kLevelError, gridmsg::kPathNoMemory);
        flushMessages(request_);
        return qx::kOutOfMemory;
    }

    // Logs without a flush, since the failure lies in the formatting and no call of the file
    // module stands behind it.
    StatusCode cannotFormat(StatusCode status) {
        logGrid(request_, kLevelError, gridmsg::kCannotFormatPath);
        return status;
    }

    // Flushes first, so that the lines the file module recorded about the cause stand above the
    // set-up's own line.
    StatusCode cannotCreate(StatusCode status, const WideText& path) {
        flushMessages(request_);
        logGrid(request_, kLevelError, gridmsg::kCannotCreateDirectory, path.length, path.text);
        return status;
    }

    // Takes the pointer by reference and clears it, so that null and a second call do no harm.
    void freeUnits(char16_t*& units) {
        if (units != nullptr) request_.pool->free(request_.pool, units);
        units = nullptr;
    }

    // What the set-up held for its own duration; the job directory and log
    // paths and the job record's texts stay for the session's release.
    void releaseHoldings() {
        freeUnits(jobDirectoryName_);
        freeUnits(stageBuffer_);
        // Closes the list after success and after a failure in a later step alike; it then holds
        // the records written so far.
        if (stageList_ != nullptr) stageList_->close(stageList_, call_);
        freeUnits(remoteWorkDirectory_);
        // Goes by the flag and not by the pointers, since a split that failed has to be handed
        // back as well.
        if (programSplit_) {
            files_->freePathParts(files_, &program_.directory, &program_.fileName,
                                  &program_.baseName, &program_.extension, call_);
        }
        if (builtPath_.text != nullptr) files_->freePath(files_, &builtPath_, call_);
    }

    JobSession& session_;
    QxGridJobSpec& spec_;
    JobRequest& request_;
    // Borrowed from the session, like the call context; neither is released here.
    QxFileModule* files_;
    QxFileCallContext* call_;

    // Both flags are set at the start of run() and only read after that. They are independent: a
    // command job can have a stage-in list too, which then starts without a program's record.
    bool programJob_ = false;
    bool staging_ = false;
    SplitParts program_;
    bool programSplit_ = false;
    std::u16string_view jobName_;
    UserIdentity identity_{};
    std::uint32_t year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0;
    std::int32_t second_ = 0, millisecond_ = 0;
    char16_t* jobDirectoryName_ = nullptr;
    std::int64_t jobDirectoryNameLength_ = 0;
    char16_t* stageBuffer_ = nullptr;
    QxFileHandle* stageList_ = nullptr;
    char16_t* remoteWorkDirectory_ = nullptr;
    // Owns nothing: it points at the session's job directory or into remoteWorkDirectory_.
    WideText workDirectory_{};
    WideText builtPath_{};
};

}  // namespace

// Entry and exit are logged whatever the outcome, and the exit line carries the status that is
// returned. Session, its request and the job spec must be non-null, as they are dereferenced
// without a test.
StatusCode setupJobInfoForLaunch(JobSession* session, QxGridJobSpec* jobSpec) {
    const JobRequest& request = *session->request;
    logGrid(request, kLevelDebug, gridmsg::kTraceSetupEnter);
    StatusCode status = 0;
    {
        // The inner block ends the set-up object before the exit line is written, so the stage-in
        // list is closed and the held memory given back by the time the log says that the set-up
        // is over.
        LaunchSetup setup(*session, *jobSpec);
        status = setup.run();
    }
    logGrid(request, kLevelDebug, gridmsg::kTraceSetupExit, status);
    return status;
}

}  // namespace zeljixo
