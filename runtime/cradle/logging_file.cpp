#include "runtime/cradle/logging_file.h"

#include <unistd.h>

#include <type_traits>

#include "kernelapi/shown_text.h"
#include "qx/logging.h"
#include "runtime/kernel/config_file.h"

namespace qxcradle {
namespace {

// The configuration text goes to the logging system through the three
// routines of a source; the text stays ours and outlives the configure call.
struct FileConfigSource {
    LoggingConfigSource base;  // first: the logging system passes this address back
    const char* text;
    std::int64_t length;
};
static_assert(std::is_standard_layout_v<FileConfigSource>);

StatusCode openSource(LoggingConfigSource*) { return 0; }

StatusCode describeSource(LoggingConfigSource*, void*, void*, void*, void*, std::int32_t* kind) {
    if (kind) *kind = kConfigKindXml;
    return 0;
}

StatusCode getSourceText(LoggingConfigSource* source, const char** text, std::int64_t* length) {
    const auto* file = reinterpret_cast<const FileConfigSource*>(source);
    if (text) *text = file->text;
    if (length) *length = file->length;
    return qx::kConfigSupplied;
}

constexpr LoggingConfigRoutines kRoutines{&openSource, &describeSource, &getSourceText, nullptr};

// One line on standard error; what it names comes from the user, so it is
// shown with its control characters escaped.
void writeErrorLine(const std::string& line) {
    const std::string text = zeljixo::shownText("qxecradl: " + line) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

void configureLoggingFromFile(QxKernel* kernel, const std::string& path) {
    std::string reason;
    const auto text = qxrt::readConfigurationFile(path, reason);
    if (!text) {
        writeErrorLine("the logging configuration file \"" + path + "\" cannot be read: " + reason);
        return;
    }
    QxLoggingSystem* logging = kernel ? kernel->loggingSystem : nullptr;
    if (!logging || !logging->configure) {
        writeErrorLine("the logging configuration file \"" + path + "\" is not used: the kernel has no logging system");
        return;
    }
    FileConfigSource source{{&kRoutines, path.c_str(), {}}, text->data(),
                            static_cast<std::int64_t>(text->size())};
    // The logging system reports a configuration that does not parse itself.
    logging->configure(logging, &source.base);
}

}  // namespace qxcradle
