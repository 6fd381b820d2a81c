// The few file operations of the local grid that each system does its own
// way (local_files_posix.cpp, local_files_windows.cpp). Paths are UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxgrid {

// Anything at path, a dangling link too.
bool pathExists(const std::string& path);
// A directory at path, or a link to one.
bool isDirectoryPath(const std::string& path);
// An absolute path: one that does not depend on the current directory.
bool isAbsolutePath(std::string_view path);

enum class Creation { made, existed, failed };
// Makes one directory that only the user may enter. failed leaves the
// reason in *error.
Creation createPrivateDirectory(const std::string& path, std::string* error);

// The entries of a directory, without "." and "..", in byte order of their
// UTF-8 names; nothing, with the reason in lastErrorText(), when it cannot
// be read.
std::optional<std::vector<std::string>> namesInDirectory(const std::string& directory);

// Why the directory cannot serve as a job's directory; empty when it can.
std::string directoryProblem(const std::string& path);

// Writes a marker file: one blank and a line end, never through a link in
// its place. False, with the reason in lastErrorText(), when it cannot.
bool writeMarkerFile(const std::string& path);
// Appends the text to the file (made when missing), never through a link.
bool appendToFile(const std::string& path, std::string_view text);

// The file in which a command job's command goes to the system's shell, the
// file's text, and what runs it.
extern const std::string_view kCommandScriptName;
std::string commandScriptText(std::string_view command);
std::vector<std::string> shellCommandFor(const std::string& script);

// The runner's command-line words in UTF-8.
std::vector<std::string> argumentsOf(int argc, char** argv);

// The system's text for its last failure on this thread.
std::string lastErrorText();

// The path as the standard library's file system takes it.
inline std::filesystem::path fileSystemPath(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace qxgrid
