// The record one action of the grid job service works in: the file and grid
// modules, the grid connection and what the grid server information says,
// the job directory and log file of a job being submitted. An action
// zero-fills it, opens it with getGridInfoFromMetadata and closes it with
// releaseJobSession on every path.
#pragma once

#include "qx/fileio.h"
#include "qx/grid.h"
#include "qx/types.h"
#include "qxext/src/request_record.h"

namespace zeljixo {

struct JobSession {
    JobRequest* request;
    QxGridModule* gridModule;  // null while not loaded
    QxFileModule* fileModule;  // null while not loaded
    QxFileCallContext fileCallContext;  // the last argument of every file-module call
    QxGridSession* gridSession;  // null while not connected
    // Pool text that the set-up makes; the kill action lends it a scanned
    // job's path and takes it back before the release.
    WideText jobDirectory;
    WideText jobLogFile;
    QxGridServerInfo serverInfo;
};

// Loads the modules, sets the grid module's kernel options, fetches the
// application server's grid server information and connects. All three
// records come zero-filled. On 0 the session is connected; otherwise it
// holds what was loaded before the failure.
StatusCode getGridInfoFromMetadata(JobRequest* request, JobSession* session,
                                   QxGridConnectInfo* connectInfo, QxGridJobSpec* jobSpec);

// Frees and releases what the session and the records hold; safe in any
// state the opening can leave, and twice. A null record is skipped.
void releaseJobSession(JobSession* session, QxGridConnectInfo* connectInfo,
                       QxGridJobSpec* jobSpec);

// Frees a pool text and empties it.
void freePoolText(const JobRequest& request, WideText& text);

}  // namespace zeljixo
