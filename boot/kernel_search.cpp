// The kernel search: the command line's "-setqxpath", then QXMK, then QXPATH,
// then the program's own kernel directory; each a list of directories tried in
// order. Only the text of the last failed attempt survives.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "boot/kernel_boot.h"

namespace zeljixo {
namespace {

constexpr std::u16string_view kKernelName = u"qxmk";
constexpr std::u16string_view kDebugKernelName = u"qxmkd";
constexpr char kBootEntryName[] = "qxBoot";
constexpr std::string_view kLoadFailed = "LoadLibrary failed";
constexpr std::string_view kNameSeparator = ":  ";

using ValueBuffer = std::array<char16_t, kEnvironmentValueUnits>;

// The value of a variable; a value too long for its buffer counts as not set.
std::optional<std::u16string_view> readVariable(std::u16string_view name, ValueBuffer& buffer) {
    const platform::WideValue value = platform::getEnvironmentWide(name, buffer);
    if (value.state != platform::ValueState::fits) return std::nullopt;
    return std::u16string_view(buffer.data(), value.length);
}

bool isSetAndNotEmpty(std::u16string_view name) {
    ValueBuffer buffer;
    const auto value = readVariable(name, buffer);
    return value && !value->empty();
}

// "qxmk.so", or "qxmkd.so" when QXDEBUG is set and not empty.
void chooseKernelFile(BootBlock& block) {
    std::u16string file(isSetAndNotEmpty(u"QXDEBUG") ? kDebugKernelName : kKernelName);
    file += platform::kLibrarySuffix;
    std::copy(file.begin(), file.end(), block.kernelFileName);
    block.kernelFileName[file.size()] = u'\0';
}

// The kernel's directory below the program's: "core/zelext".
std::u16string kernelDirectory() {
    return std::u16string(u"core") + platform::kPathSeparator + u"zelext";
}

// The system's message for a code, or the fallback that names the code.
std::string messageFor(std::uint32_t code) {
    std::string message = platform::systemMessage(code);
    // The code reads as a signed decimal, as "%d" would show it.
    if (message.empty()) {
        message = std::string(kLoadFailed) + " with status " + std::to_string(static_cast<std::int32_t>(code));
    }
    // A sentence's final period goes, with the blank that follows it.
    if (message.size() >= 2 && message[message.size() - 2] == '.') message.resize(message.size() - 2);
    return message;
}

// The failure text of one attempt, fitted to the block's capacity: the
// message (or a shorter fallback), ":  ", then the path tried, each only when
// it fits whole.
void buildFailureText(BootBlock& block, std::uint32_t code, std::u16string_view path) {
    const auto capacity =
        static_cast<std::size_t>(std::clamp<std::int64_t>(block.errorTextCapacity, 0, kSearchTextSize));
    const std::string message = messageFor(code);
    std::string text;
    if (!message.empty() && capacity >= message.size() + 1) {
        text = message;
    } else if (capacity >= kLoadFailed.size() + 1) {
        text = kLoadFailed;
    }
    if (capacity >= text.size() + kNameSeparator.size() + 1) text += kNameSeparator;
    const std::optional<std::string> narrowPath = platform::wideToNative(path);
    if (narrowPath && capacity >= text.size() + narrowPath->size() + 1) text += *narrowPath;
    // The capacity never exceeds the buffer, and every piece above kept a
    // byte spare for the terminator.
    std::memcpy(block.errorText, text.c_str(), text.size() + 1);
    block.errorTextLength = static_cast<std::int64_t>(text.size());
}

// One directory: load <directory>/<kernel file> and look for the boot entry.
bool tryDirectory(std::u16string_view directory, BootBlock& block) {
    const std::u16string_view file = block.fileName();
    // A path that does not fit its buffer is not tried: the entry fails and
    // leaves the text of the earlier attempts as it was.
    if (directory.size() + 1 + file.size() + 1 > kKernelPathUnits) return false;
    std::u16string path(directory);
    path += platform::kPathSeparator;
    path += file;

    std::uint32_t code = 0;
    if (platform::LibraryHandle library = platform::loadLibrary(path)) {
        if (void* entry = platform::findSymbol(library, kBootEntryName)) {
            block.bootEntry = reinterpret_cast<QxBootEntry>(entry);
            block.kernelLibrary = library;
            return true;
        }
        code = platform::lastError();
        freeModule(library);
    } else {
        code = platform::lastError();
    }
    if (code != 0) buildFailureText(block, code, path);
    return false;
}

// The program's own path is used as the system gives it, whatever bytes it
// holds; only a path that cannot be had at all leaves the relative directory.
std::u16string ownKernelDirectory() {
    const std::u16string program = platform::programPath();
    const std::size_t cut = program.rfind(platform::kPathSeparator);
    if (program.empty() || cut == std::u16string::npos) return kernelDirectory();
    return program.substr(0, cut + 1) + kernelDirectory();
}

// Source 1: the entry after the first "-setqxpath". Its directories are
// bytes as the command line gave them: one that is not UTF-8 is tried as it
// is, and the list's other entries with it.
bool searchCommandLine(std::int64_t argumentCount, char** argumentVector, BootBlock& block) {
    for (std::int64_t at = 0; at < argumentCount; ++at) {
        const char* entry = argumentVector[at];
        if (!entry || std::string_view(entry) != "-setqxpath") continue;
        if (at + 1 >= argumentCount || !argumentVector[at + 1]) return false;
        return loadKernelFromPathList(platform::nativeToWide(argumentVector[at + 1]), block);
    }
    return false;
}

// Sources 2 and 3: a variable, when set and not empty.
bool searchVariable(std::u16string_view name, BootBlock& block) {
    ValueBuffer buffer;
    const auto list = readVariable(name, buffer);
    return list && !list->empty() && loadKernelFromPathList(*list, block);
}

// Source 4: the program's own kernel directory, which becomes QXPATH so that
// the kernel finds its modules beside itself.
bool searchOwnDirectory(BootBlock& block) {
    const std::u16string directory = ownKernelDirectory();
    if (!loadKernelFromPathList(directory, block)) return false;
    platform::setEnvironmentWide(u"QXPATH", directory);
    return true;
}

}  // namespace

bool loadKernelFromPathList(std::u16string_view pathList, BootBlock& block) {
    while (!pathList.empty()) {
        const std::size_t end = std::min(pathList.find(u';'), pathList.size());
        const std::u16string_view directory = pathList.substr(0, end);
        pathList.remove_prefix(std::min(end + 1, pathList.size()));
        // Runs of separators and empty entries are skipped.
        if (directory.empty()) continue;
        if (tryDirectory(directory, block)) return true;
    }
    return false;
}

bool findKernel(std::int64_t argumentCount, char** argumentVector, BootBlock& block) {
    // The "-set" options come first, so that they steer this very search.
    applyBootOptions(argumentCount, argumentVector, kBootOptionRows);
    chooseKernelFile(block);
    return searchCommandLine(argumentCount, argumentVector, block) ||
           searchVariable(u"QXMK", block) || searchVariable(u"QXPATH", block) ||
           searchOwnDirectory(block);
}

}  // namespace zeljixo
