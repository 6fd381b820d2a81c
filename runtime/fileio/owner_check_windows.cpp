// Whose an entry is on Windows: the owner in its security descriptor, read
// from the entry itself (a link is not followed), against the user of the
// process's token. The administrators and the system own what Windows made.
#include "runtime/fileio/owner_check.h"

#include <aclapi.h>

#include <memory>
#include <vector>

#include "runtime/fileio/file_status.h"
#include "runtime/fileio/native_path_windows.h"

namespace qxfile {
namespace {

struct LocalBlockFree {
    void operator()(void* block) const { ::LocalFree(block); }
};

// The security identifier of the process's user, in a block of its own.
std::vector<std::byte> processUser() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    const OwnedHandle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::byte> block(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, block.data(), size, &size)) return {};
    return block;
}

bool isTrustedOwner(PSID owner) {
    static const std::vector<std::byte> user = processUser();
    if (!user.empty() && ::EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) return true;
    return ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(owner, WinLocalSystemSid);
}

}  // namespace

StatusCode checkOwnedByCaller(QxContext* context, const std::string& path, std::u16string_view shownPath) {
    const OwnedHandle entry = openEntryItself(path, READ_CONTROL);
    if (!entry) {
        const DWORD error = ::GetLastError();
        if (isMissing(error)) return qx::kFileNotFound;
        return recordSystemFailure(context, static_cast<int>(error), shownPath);
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = ::GetSecurityInfo(entry.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                          nullptr, nullptr, nullptr, &descriptor);
    const std::unique_ptr<void, LocalBlockFree> held(descriptor);
    if (error != ERROR_SUCCESS) return recordSystemFailure(context, static_cast<int>(error), shownPath);
    if (owner && isTrustedOwner(owner)) return 0;
    return recordFailure(context, qx::kFileNotOwned, shownPath);
}

}  // namespace qxfile
