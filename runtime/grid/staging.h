// How a staged job's files travel between its job directory (in the shared
// GRIDWORK) and its node directory, and back.
//
// The stage command the program names (ZELSTAGECMD) is run where it exists
// on this machine and copies between two local paths; only scp does both
// (OpenSSH's scp copies locally when neither path names a host). rcp hands
// a local copy to a shell with the names unquoted, lsrcp needs the daemons
// of its batch system, pscp refuses local copies and smbclient needs a
// server: for them, and for scp where it is not installed, the runner copies
// the files itself. Either way the command only ever gets one regular file
// and two absolute paths; directories are made and links copied as links by
// the runner, which never follows a link.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxgrid {

class Stager {
public:
    // The stage command's path where it will be run, else the local copy.
    explicit Stager(std::string_view stageCommand);

    const std::string& commandPath() const { return commandPath_; }

    // Copies the named entries of one directory into another.
    std::string copyEntries(const std::string& from, const std::string& to,
                            const std::vector<std::string>& names) const;
    // Copies everything in one directory into another, replacing what is there.
    std::string copyAll(const std::string& from, const std::string& to) const;

private:
    std::string copyEntry(const std::string& from, const std::string& to) const;
    std::string copyFile(const std::string& from, const std::string& to) const;

    std::string commandPath_;
};

// The names of the stage-in list, read in the codeset it was written in; or
// nothing, with *error set, when it cannot be read or names anything but an
// entry of the job directory. A missing list names nothing.
std::optional<std::vector<std::string>> readStageInList(const std::string& jobDirectory,
                                                        const std::string& codeset, std::string* error);

// Flushes the file system that holds the directory, so that what was copied
// there is on stable storage before a marker says it is done.
bool syncFileSystemOf(const std::string& directory);

inline constexpr char kStageInList[] = "zeljixo.stagein.files";
inline constexpr char kStageOutDone[] = "zeljixo.stageout.done";

}  // namespace qxgrid
