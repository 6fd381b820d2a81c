#include "qxext/src/console_entry.h"

#include <array>
#include <cstdint>

#include "boot/boot_message.h"
#include "boot/cradle_start.h"
#include "platform/platform.h"
#include "qxext/src/app_main.h"
#include "qxext/src/cradle_params.h"
#include "qxext/src/option_merge.h"

namespace zeljixo {

int runConsoleEntry(int argc, char** argv) {
    // Before any file is opened: a file must never become the standard output.
    platform::fillClosedStandardDescriptors();
    // The merged vector, or the unchanged command line. The merged one lives
    // until the process ends and is never freed.
    const ArgumentVector args = buildArgumentVector(argc, argv);
    CradleParams params = makeCradleParams(args.count, args.words);

    // One byte of the buffer stays spare.
    std::array<char, 1024> text{};
    std::int64_t textLength = static_cast<std::int64_t>(text.size()) - 1;
    const int result = startCradle(&params, appMain, text.data(), &textLength, u"zeljixo");
    if (result == 0) return 0;
    // A failure without a text (a program that ran and failed) shows nothing.
    if (textLength != 0) reportBootMessage(text.data(), textLength, kToConsole | kToEventLog);
    return result;
}

}  // namespace zeljixo
