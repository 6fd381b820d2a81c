/*
 * Supplies a fixed XML logging configuration through a table of callbacks.
 * builtInLoggingConfigSource returns a source that points at the table; its user then opens the
 * source, asks for the kind of configuration and fetches the text. The routines ignore the source
 * they are given and keep no state, since the text is one constant shared by all sources.
 */
#include "qxext/src/logging_config.h"

namespace zeljixo {
namespace {

// Written on one line with blanks between the elements. Audit.Authentication
// lets only warnings and above through, which keeps the metadata connection
// chatter off the console.
constexpr char kBuiltInConfig[] =
    "<?xml version=\"1.0\"?> "
    "<logging:configuration xmlns:logging=\"http://www.zeljixo.org/xml/logging/1.0/\"> "
    "<appender name=\"cons1\" class=\"ConsoleAppender\"> "
    "<layout> <param name=\"ConversionPattern\" value=\"%m\"/> </layout> "
    "<filter class=\"LevelMatchFilter\"> "
    "<param name=\"LevelToMatch\" value=\"INFO\"/> "
    "<param name=\"AcceptOnMatch\" value=\"true\"/> "
    "</filter> "
    "<filter class=\"DenyAllFilter\"/> "
    "</appender> "
    "<appender name=\"cons2\" class=\"ConsoleAppender\"> "
    "<layout> <param name=\"ConversionPattern\" value=\"%6p:%m\"/> </layout> "
    "<filter class=\"LevelMatchFilter\"> "
    "<param name=\"LevelToMatch\" value=\"INFO\"/> "
    "<param name=\"AcceptOnMatch\" value=\"false\"/> "
    "</filter> "
    "</appender> "
    "<!-- Remove metadata connection messages --> "
    "<logger name=\"Audit.Authentication\"> "
    "<level value=\"Warn\"/> "
    "<appender-ref ref=\"cons1\"/> "
    "<appender-ref ref=\"cons2\"/> "
    "</logger> "
    "<root> "
    "<level value=\"INFO\"/> "
    "<appender-ref ref=\"cons1\"/> "
    "<appender-ref ref=\"cons2\"/> "
    "</root> "
    "</logging:configuration>";

// The null entry is the end routine: the text is static, so nothing has to be released after use.
constexpr LoggingConfigRoutines kRoutines{openLoggingConfig, describeLoggingConfig,
                                          getLoggingConfig, nullptr};

}  // namespace

// sizeof counts the closing NUL, hence the 1 taken off.
std::string_view builtInLoggingConfig() { return {kBuiltInConfig, sizeof kBuiltInConfig - 1}; }

StatusCode openLoggingConfig(LoggingConfigSource*) { return 0; }

StatusCode describeLoggingConfig(LoggingConfigSource*, void*, void*, void*, void*,
                                 std::int32_t* kind) {
    *kind = kConfigKindXml;
    return 0;
}

// The caller receives a pointer to static storage, valid until the process ends and not to be
// freed.
StatusCode getLoggingConfig(LoggingConfigSource*, const char** text, std::int64_t* length) {
    *text = kBuiltInConfig;
    *length = static_cast<std::int64_t>(sizeof kBuiltInConfig - 1);
    // Success is a nonzero status here, unlike the 0 of the other two routines.
    return qx::kConfigSupplied;
}

LoggingConfigSource builtInLoggingConfigSource() {
    LoggingConfigSource source{};
    source.routines = &kRoutines;
    return source;
}

}  // namespace zeljixo
