// The local grid's small file operations on Windows. A command job's
// command is a script for cmd.exe.
#include <windows.h>

#include <sddl.h>
#include <shellapi.h>

#include "runtime/fileio/directory_names.h"
#include "runtime/fileio/output_file.h"
#include "runtime/grid/local_files.h"
#include "runtime/grid/windows_text.h"

namespace qxgrid {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The SDDL form of the process user's security identifier; empty when the
// system cannot say.
std::wstring userSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    const WindowsHandle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> block(size);
    LPWSTR text = nullptr;
    if (size == 0 || !::GetTokenInformation(token, TokenUser, block.data(), size, &size) ||
        !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(block.data())->User.Sid, &text)) {
        return {};
    }
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

// The rights of the local grid's state, as mode 0700 gives them on POSIX:
// the user's alone (and the system's and the administrators'), not those
// of the directory above, and handed down to everything made inside.
class PrivateRights {
public:
    PrivateRights() {
        const std::wstring sid = userSid();
        if (sid.empty()) return;
        const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr);
    }
    ~PrivateRights() {
        if (descriptor_) ::LocalFree(descriptor_);
    }
    PrivateRights(const PrivateRights&) = delete;
    PrivateRights& operator=(const PrivateRights&) = delete;

    // Null when it cannot be had: the directory then takes the rights of
    // the one above it.
    PSECURITY_DESCRIPTOR descriptor() const { return descriptor_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

}  // namespace

const std::string_view kCommandScriptName = "command.cmd";

bool pathExists(const std::string& path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool isDirectoryPath(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && isDirectory(attributes);
}

// "C:\dir" or "\\server\share"; "\dir" still depends on the current drive.
bool isAbsolutePath(std::string_view path) {
    if (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) return true;
    return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

Creation createPrivateDirectory(const std::string& path, std::string* error) {
    const PrivateRights rights;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, rights.descriptor(), FALSE};
    if (::CreateDirectoryW(wideOf(path).c_str(), rights.descriptor() ? &attributes : nullptr)) return Creation::made;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return Creation::existed;
    *error = lastErrorText();
    return Creation::failed;
}

std::string lastErrorText() { return windowsErrorText(::GetLastError()); }

// The file module's listing leaves the system's own error for lastErrorText.
std::optional<std::vector<std::string>> namesInDirectory(const std::string& directory) {
    return qxfile::readNames(directory);
}

std::string directoryProblem(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastErrorText();
    return isDirectory(attributes) ? std::string() : "it is not a directory";
}

// The file module's record files never go through a link: a marker is one.
bool writeMarkerFile(const std::string& path) {
    qxfile::OutputFile file = qxfile::OutputFile::create(path);
    const bool written = file.isOpen() && file.write(std::string(" ").append(qxfile::kRecordEnd));
    return file.close() && written;
}

bool appendToFile(const std::string& path, std::string_view text) {
    const WindowsHandle file(::CreateFileW(wideOf(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file || !::GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return false;
    }
    DWORD written = 0;
    return ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// The command is not echoed into the job's log as cmd.exe runs it.
std::string commandScriptText(std::string_view command) {
    return "@echo off\r\n" + std::string(command) + "\r\n";
}

std::vector<std::string> shellCommandFor(const std::string& script) {
    wchar_t system[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    const std::string shell = length > 0 && length < MAX_PATH ? utf8Of({system, length}) + "\\cmd.exe" : "cmd.exe";
    return {shell, "/d", "/s", "/c", script};
}

// The words of the process's own command line, as Windows keeps it in
// UTF-16: the 8-bit argv holds only what the ANSI code page can.
std::vector<std::string> argumentsOf(int argc, char** argv) {
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!words) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(utf8Of(words[i]));
    ::LocalFree(words);
    return arguments;
}

}  // namespace qxgrid
