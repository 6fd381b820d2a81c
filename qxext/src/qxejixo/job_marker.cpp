/*
 * Creates a named one-character file in the session's job directory. writeJobInfo traces entry and
 * exit around writeMarker, which builds the full path in a pool buffer and hands it to
 * writeMarkerFile to open, write and close the file. The first step that fails decides the status
 * returned. The session must already carry its request and, when a job directory is set, its file
 * module.
 */
#include "qxext/src/qxejixo/job_marker.h"

#include "kernelapi/kernel_calls.h"
#include "qxext/src/qxejixo/record_files.h"
#include "qxext/src/qxejixo/service_log.h"

namespace zeljixo {
namespace {

constexpr std::int64_t kPathRoom = 2048;
// Both parts are passed as a length and a text, and the separator comes from the format, so the
// job directory is given without one at its end.
constexpr PathFormat kMarkerPathFormat(u"%*s\\%*s");
constexpr char16_t kMarkerContent[] = u" ";

StatusCode writeMarkerFile(JobSession& session, const char16_t* path, std::int64_t length) {
    const JobRequest& request = *session.request;
    QxFileModule* files = session.fileModule;
    const QxFileOpenAttributes attributes = markerFileAttributes(request);
    StatusCode status = 0;
    QxFileHandle* handle = files->openFile(files, path, length, &attributes, 0, 0,
                                           kJobInfoFileDescription, &status,
                                           &session.fileCallContext);
    // Without a handle there is nothing to close. The flush brings the file module's own message
    // into the log, since no message is added here.
    if (handle == nullptr) {
        flushMessages(request);
        return status;
    }
    // The size is in bytes: one char16_t, so 2, which leaves out the terminating zero of the
    // array.
    status = handle->write(handle, kMarkerContent, sizeof(char16_t), 0, 0, &session.fileCallContext);
    if (status != 0) flushMessages(request);
    // The file is closed after a failed write too, and the status returned stays that of the
    // write.
    handle->close(handle, &session.fileCallContext);
    return status;
}

StatusCode writeMarker(JobSession& session, const char16_t* name, std::int64_t nameLength) {
    const JobRequest& request = *session.request;
    const WideText& directory = session.jobDirectory;
    if (directory.text == nullptr || directory.length <= 0) return 0;
    auto* path = static_cast<char16_t*>(
        request.pool->allocate(request.pool, kPathRoom * sizeof(char16_t), kPoolZeroFill));
    if (path == nullptr) {
        logGrid(request, kLevelError, gridmsg::kPathNoMemory);
        return qx::kOutOfMemory;
    }
    std::int64_t length = 0;
    StatusCode status = formatWide(nullptr, kMarkerPathFormat.data(), kMarkerPathFormat.length(),
                                   path, kPathRoom, &length, directory.length, directory.text,
                                   nameLength, name);
    if (status != 0) {
        logGrid(request, kLevelError, gridmsg::kCannotFormatPath);
    } else {
        path[length] = 0;
        logGrid(request, kLevelDebug, gridmsg::kTraceMarkerPath, static_cast<std::int32_t>(length),
                length, static_cast<const char16_t*>(path));
        status = writeMarkerFile(session, path, length);
    }
    // Reached after success and after a failed format or write, so the path buffer goes back to
    // the pool on each of these ways.
    request.pool->free(request.pool, path);
    return status;
}

}  // namespace

StatusCode writeJobInfo(JobSession* session, const char16_t* name, std::int64_t nameLength) {
    const JobRequest& request = *session->request;
    logGrid(request, kLevelDebug, gridmsg::kTraceMarkerEnter, nameLength, name);
    const StatusCode status = writeMarker(*session, name, nameLength);
    logGrid(request, kLevelDebug, gridmsg::kTraceMarkerExit, status);
    return status;
}

}  // namespace zeljixo
