/*
 * Gives the kernel's status codes their English UTF-16 texts from a constant table, and makes a
 * fallback line for a code without one. The table is ordered by code, and a compile-time check
 * guards that order because kernelMessageText finds its row by binary search. A miss comes back as
 * nullopt, and the caller can then turn to unknownCodeLine, which formats the bare number without
 * consulting the table. Neither function keeps state, so they can be called in any order.
 */
#include "runtime/kernel/kernel_messages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "runtime/kernel/format.h"
#include "qx/fileio.h"
#include "qx/grid.h"
#include "qx/tcp.h"
#include "runtime/kernel/kernel_status.h"
#include "runtime/kernel/locale/locale_service.h"
#include "runtime/kernel/logging/logging_system.h"

namespace qxrt {
namespace {

// One row of the table: the code is the search key, and the text is a format whose conversions are
// still unfilled.
struct KernelMessage {
    StatusCode code;
    // Views a string literal, which lives as long as the program, so the views handed out by
    // kernelMessageText need no owner.
    std::u16string_view text;
};

// Kept in ascending order of code (checked below) for a binary search.
constexpr std::array kMessages{
    KernelMessage{qx::kOutOfMemory, u"Out of memory."},
    KernelMessage{qx::kMissingObject, u"A required object or argument is missing."},
    KernelMessage{qx::kConfigSupplied, u"The configuration text was supplied."},
    KernelMessage{kTextTruncated, u"The text does not fit the buffer it was given."},
    KernelMessage{kConversionNoRoom, u"The converted text does not fit the buffer."},
    KernelMessage{kConversionInvalid, u"The text is not valid in its encoding."},
    KernelMessage{kLogConfigRejected, u"The logging configuration was not used."},
    KernelMessage{kNoConverter, u"No converter from %s to %s."},
    KernelMessage{status::kValueAbsent, u"The named value is not set."},
    KernelMessage{status::kValueTypeMismatch, u"The named value holds a value of another type."},
    KernelMessage{status::kValueRequestInvalid, u"The named value request is not valid."},
    KernelMessage{status::kQueryUnsupported, u"The system information query is not supported."},
    KernelMessage{status::kForeignObject, u"The object was not made by this kernel."},
    KernelMessage{qx::kServiceUnavailable, u"The requested service is not available in this build."},
    KernelMessage{qx::kMessageAbsent, u"The message is not present in the catalog."},
    KernelMessage{status::kModuleNotFound, u"Module %s was found neither in QXPATH (%s) nor beside the kernel."},
    KernelMessage{status::kModuleLoadFailed, u"Module %s could not be loaded from %s: %s"},
    KernelMessage{status::kModuleEntryMissing, u"Module %s in %s does not export qxModuleCreate."},
    KernelMessage{status::kModuleStartFailed, u"Module %s in %s did not start."},
    KernelMessage{status::kModuleNameInvalid, u"\"%s\" is not a module name."},
    KernelMessage{qx::kArgvValueLine, u"    Value %u: %s"},
    KernelMessage{qx::kCradleRunEnded, u"The application ran to its end."},
    KernelMessage{qx::kCradleAppFailed, u"The application ran to its end and reported a failure."},
    KernelMessage{qx::kUnknownOption, u"Unrecognized option: %s"},
    KernelMessage{qx::kArgvOptionLine, u"  Option %u: %s"},
    KernelMessage{qx::kArgvSetLine, u"Set %u: %s"},
    KernelMessage{qx::kFileNotFound, u"The file or directory %s does not exist."},
    KernelMessage{qx::kDirectoryAbsent, u"The directory does not exist."},
    KernelMessage{qx::kFileExists, u"%s already exists."},
    KernelMessage{qx::kFileNoRoom, u"There is no room left on the device for %s."},
    KernelMessage{qx::kFileNotPermitted, u"Access to %s is not permitted."},
    KernelMessage{qx::kFileIoError, u"Input or output on %s failed: %s"},
    KernelMessage{qx::kFileBadPath, u"\"%s\" is not a usable path."},
    KernelMessage{qx::kFileCopyIntoItself, u"%s cannot be copied to %s, a place inside itself."},
    KernelMessage{qx::kFileNotOwned, u"%s belongs to another user."},
    KernelMessage{qx::kEmptyDirectory, u"The directory is empty."},
    KernelMessage{qx::kHostNotUsable, u"The host name %s cannot be used: %s"},
    KernelMessage{qx::kGridDefinitionUnreadable, u"The grid definition %s cannot be read: %s"},
    KernelMessage{qx::kGridDefinitionInvalid, u"The grid definition %s is not valid: %s"},
    KernelMessage{qx::kGridServerUnknown, u"The application server %s is not defined in the grid definition %s."},
    KernelMessage{qx::kGridProviderUnknown, u"Grid provider %s of application server %s is not supported."},
    KernelMessage{qx::kGridBadRequest, u"A grid record, session or argument is missing or not valid."},
    KernelMessage{qx::kGridSubmitFailed, u"Grid job %s could not be started: %s"},
    KernelMessage{qx::kGridJobUnknown, u"Grid job %s is not known to the grid."},
    KernelMessage{qx::kGridStateUnwritable, u"The grid state %s cannot be written: %s"},
    KernelMessage{qx::kGridTerminateFailed, u"Grid job %s cannot be terminated: %s"},
    KernelMessage{qx::kGridIdTooLong, u"The grid job ID %s does not fit the buffer."},
    KernelMessage{qx::kGridProviderUnavailable, u"Grid provider %s cannot be used: %s"},
    KernelMessage{qx::kGridSchedulerUnreachable, u"The %s controller cannot be asked about jobs: %s"},
};

// Compares each row with the one before it, starting at the second. Equal codes count as a failure
// too, because the search could reach only the first of two rows with the same code.
constexpr bool inAscendingOrder() {
    for (std::size_t i = 1; i < kMessages.size(); ++i) {
        if (kMessages[i - 1].code >= kMessages[i].code) return false;
    }
    return true;
}
// A row added in the wrong place stops the build here. New rows go where the numeric value of
// their code belongs, not beside related texts.
static_assert(inAscendingOrder(), "kernel messages must stay sorted by code");

}  // namespace

// Looks a code up in logarithmic time and returns its text unformatted: 0x807FC1A2 gives "Module
// %s in %s does not export qxModuleCreate.", with both %s still to be filled by the caller's
// arguments.
std::optional<std::u16string_view> kernelMessageText(StatusCode code) {
    // Finds the first row whose code is not below the wanted one. That is the row itself on a hit,
    // but the next higher row, or the end, on a miss.
    const auto found = std::lower_bound(kMessages.begin(), kMessages.end(), code,
                                        [](const KernelMessage& message, StatusCode wanted) {
                                            // lower_bound passes the row on the left and the plain
                                            // code on the right, so the two parameter types
                                            // differ.
                                            return message.code < wanted;
                                        });
    // The end must be tested first, since there is no row to read there. The second test rejects
    // the higher neighbour that a miss lands on.
    if (found == kMessages.end() || found->code != code) return std::nullopt;
    return found->text;
}

std::u16string unknownCodeLine(StatusCode code) {
    // The line takes 31 characters and a terminator, because %08X writes exactly eight digits for
    // a 32-bit value; 0x1A becomes "Message 0x0000001A has no text."
    char line[48];
    std::snprintf(line, sizeof line, "Message 0x%08X has no text.", static_cast<unsigned>(code));
    // Widens char by char through the iterator constructor. This is a correct conversion only
    // while the line stays ASCII, where each char equals its UTF-16 unit.
    return {line, line + std::char_traits<char>::length(line)};
}

}  // namespace qxrt
