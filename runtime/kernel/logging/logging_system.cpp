// The kernel's logging system: loggers, the value map, configuration and the
// writing of log lines.
#include "runtime/kernel/logging/logging_system.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <new>

#include "kernelapi/shown_text.h"
#include "runtime/kernel/config_file.h"
#include "runtime/kernel/logging/log_config.h"
#include "runtime/kernel/logging/logging_appender.h"
#include "runtime/kernel/logging/logging_loggers.h"
#include "runtime/kernel/logging/logging_setup.h"
#include "runtime/kernel/logging/logging_text.h"

namespace qxrt {

namespace {

// The object behind the value map that callers see: they hold the base with its table of routines,
// and valueMapOf casts back to reach the contents.
struct ValueMap : QxLogValueMap {
    ValueMap();
    LogValues values;
    // The nodes of values removed, for the next ones put: a job list puts
    // and removes the same keys for every job it lists.
    std::vector<LogValues::node_type> spare;
};

std::string hexStatus(StatusCode status) {
    // "0x", eight digits and the terminator take 11 of the 16 characters. A status of 5 is shown
    // as 0x00000005.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", status);
    return text;
}

}  // namespace

// The object behind the public table of routines. The free functions below check their arguments,
// cast back with of() and turn std::bad_alloc into a status or null. Log lines go through write,
// which walks the logger tree; configurations go through applyConfiguration, which builds a
// complete setup first and lets commit swap it in only when nothing was wrong.
class LoggingSystem : public QxLoggingSystem {
public:
    explicit LoggingSystem(LoggingServices services);
    // The cast holds only for systems made by createLoggingSystemWith, since nothing checks the
    // real type.
    static LoggingSystem& of(QxLoggingSystem* system) { return static_cast<LoggingSystem&>(*system); }

    LoggerTree& loggers() { return tree_; }
    const LoggingServices& services() const { return services_; }
    bool isConfigured() const { return configured_; }
    QxLogValueMap* valueMap() { return &valueMap_; }

    void write(LoggerNode& logger, std::int32_t level, std::u16string_view message);
    StatusCode flush(QxContext* context, std::u16string_view loggerName);
    StatusCode configureFrom(LoggingConfigSource* source);
    StatusCode configureFromFile(const std::string& path);

private:
    StatusCode applyConfiguration(std::string_view xml, const std::string& origin);
    void commit(LoggingSetup setup);
    StatusCode reject(const std::string& origin, const std::string& reason);
    static bool passesLevelTest(const LoggerNode& logger, std::int32_t level);

    LoggingServices services_;
    // The order of these members matters, because they are initialised in the order of
    // declaration: standardOutput_ takes a reference to standardError_, console_ and diagnostics_
    // may refer to either stream, and the unconfigured appender needs console_. Destruction runs
    // the other way, so the appenders go before the sinks they write to.
    StreamSink standardError_{stderr};
    StreamSink standardOutput_{stdout, "the standard output", standardError_};
    LogSink& console_;
    LogSink& diagnostics_;
    OutputEncoder encoder_;
    LoggerTree tree_;
    ValueMap valueMap_;
    std::vector<std::unique_ptr<Appender>> appenders_;  // of the configuration in force
    // Kept for the life of the system. The first commit detaches it from the root but does not
    // destroy it.
    std::unique_ptr<Appender> unconfigured_;
    bool configured_ = false;
    // Numbers the log lines, so that write can tell whether an appender has already had the
    // current one.
    std::uint64_t eventCount_ = 0;
};

namespace {

// --- QxLogger ---------------------------------------------------------------

bool enabledByEffectiveLevel(const LoggerNode& logger, std::int32_t level) {
    // A level of 0 means that none is set on the logger or its ancestors, and the default decides.
    // With an effective level of 5, for instance, a line of level 5 passes and one of level 4 does
    // not.
    const std::int32_t effective = LoggerTree::effectiveLevel(logger);
    return level >= (effective != 0 ? effective : kDefaultLogLevel);
}

std::uint8_t isEnabledFor(QxLogger* logger, std::int32_t level) {
    return enabledByEffectiveLevel(LoggerNode::of(logger), level) ? 1 : 0;
}

void setLevel(QxLogger* logger, std::int32_t level) {
    LoggerNode& node = LoggerNode::of(logger);
    // Goes through the tree instead of writing the field, because the descendants hold a copy of
    // the inherited level that has to follow.
    node.system->loggers().setLevel(node, level);
}

// A failed formatting that still produced a text (a code nobody knows comes
// back as a line naming it) is worth logging; one without a text is not.
template <class Format>
QxLogMessage* makeMessage(Format format) {
    try {
        auto message = std::make_unique<QxLogMessage>();
        if (format(message->text) != 0 && message->text.empty()) return nullptr;
        // Ownership passes to the caller as a plain pointer and ends in logMessage, which takes it
        // back and deletes the message.
        return message.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QxLogMessage* formatByCode(QxLogger* logger, std::int64_t code, va_list args) {
    const auto& services = LoggerNode::of(logger).system->services();
    if (!services.formatCode) return nullptr;
    return makeMessage([&](std::u16string& text) { return services.formatCode(code, args, text); });
}

QxLogMessage* formatText(QxLogger* logger, std::int64_t, const char16_t* format, std::int64_t formatLength,
                         va_list args) {
    const auto& services = LoggerNode::of(logger).system->services();
    // A format of length 0 is allowed as long as the pointer is not null; a null result leaves
    // logMessage with nothing to write.
    if (!services.formatText || format == nullptr || formatLength < 0) return nullptr;
    const std::u16string_view formatView(format, static_cast<std::size_t>(formatLength));
    return makeMessage([&](std::u16string& text) { return services.formatText(formatView, args, text); });
}

StatusCode logMessage(QxLogger* logger, std::int32_t level, std::int64_t, std::int64_t, std::int64_t,
                      const char16_t*, const char16_t*, std::int32_t, QxLogMessage* textMessage,
                      QxLogMessage* codeMessage) {
    // Both messages are taken over at once, so they are freed on every way out, including the one
    // that is not used.
    const std::unique_ptr<QxLogMessage> text(textMessage);
    const std::unique_ptr<QxLogMessage> code(codeMessage);
    // The text message wins when both are given; the code message is used only in its absence.
    // With neither there is nothing to log, which is not an error.
    const QxLogMessage* message = text ? text.get() : code.get();
    if (message == nullptr) return 0;
    LoggerNode& node = LoggerNode::of(logger);
    try {
        // No level test happens here: isEnabledFor is the separate routine for that, and a caller
        // that skips it gets its line passed to the appenders.
        node.system->write(node, level, message->text);
    } catch (const std::bad_alloc&) {
        return qx::kOutOfMemory;
    }
    return 0;
}

constexpr QxLoggerOps kLoggerOps{sizeof(QxLoggerOps), &isEnabledFor, &setLevel, &formatByCode, &formatText,
                                 &logMessage};

// --- QxLogValueMap ----------------------------------------------------------

ValueMap& valueMapOf(QxLogValueMap* map) { return static_cast<ValueMap&>(*map); }

// Removed nodes kept at most; beyond them a removal frees its node.
constexpr std::size_t kMostSpareNodes = 64;

StatusCode putValue(QxLogValueMap* map, std::int64_t, const char16_t* key, std::int64_t keyLength,
                    const char16_t* value, std::int64_t valueLength) {
    // A null value is accepted with length 0 and stored as an empty text. The key pointer must not
    // be null even for an empty key.
    if (key == nullptr || keyLength < 0 || valueLength < 0 || (value == nullptr && valueLength > 0))
        return qx::kMissingObject;
    const std::u16string_view keyText(key, static_cast<std::size_t>(keyLength));
    const std::u16string_view valueText =
        value != nullptr ? std::u16string_view(value, static_cast<std::size_t>(valueLength)) : std::u16string_view();
    try {
        ValueMap& held = valueMapOf(map);
        if (const auto found = held.values.find(keyText); found != held.values.end()) {
            // An existing key keeps its node and only its text is replaced, so putting a key again
            // never uses up a spare node.
            found->second.assign(valueText);
        } else if (!held.spare.empty()) {
            // The node is taken out of the spare list before its texts are assigned. If an
            // assignment runs out of memory, the node is simply freed and the map stays as it was.
            LogValues::node_type node = std::move(held.spare.back());
            held.spare.pop_back();
            // A key may be changed only while its node is outside the map, as it is here; inside,
            // that would break the ordering. Assigning can also reuse the memory the old text
            // occupied.
            node.key().assign(keyText);
            node.mapped().assign(valueText);
            // The lookup above found no such key, so the insertion cannot meet a duplicate, and
            // linking an existing node allocates nothing.
            held.values.insert(std::move(node));
        } else {
            held.values.emplace(std::u16string(keyText), std::u16string(valueText));
        }
    } catch (const std::bad_alloc&) {
        return qx::kOutOfMemory;
    }
    return 0;
}

StatusCode removeValue(QxLogValueMap* map, const char16_t* key, std::int64_t keyLength) {
    if (key == nullptr || keyLength < 0) return qx::kMissingObject;
    ValueMap& held = valueMapOf(map);
    const auto found = held.values.find(std::u16string_view(key, static_cast<std::size_t>(keyLength)));
    // Removing a key that is not there counts as success.
    if (found == held.values.end()) return 0;
    // The room for the spare nodes was taken at the start, so keeping one
    // cannot fail.
    if (held.spare.size() < held.spare.capacity()) {
        held.spare.push_back(held.values.extract(found));
    } else {
        held.values.erase(found);
    }
    return 0;
}

constexpr QxLogValueMapOps kValueMapOps{sizeof(QxLogValueMapOps), &putValue, &removeValue};

// Defined here because it needs the table above. If the reservation fails, the exception ends the
// making of the whole system, and createLoggingSystemWith returns null.
ValueMap::ValueMap() : QxLogValueMap{&kValueMapOps} { spare.reserve(kMostSpareNodes); }

// --- QxLoggingSystem --------------------------------------------------------

QxLogger* getLogger(QxLoggingSystem* system, const char16_t* name, std::int64_t length) {
    // A null name with length 0 stands for the empty name and so gives the root logger.
    if (length < 0 || (name == nullptr && length > 0)) return nullptr;
    try {
        const std::u16string_view view = name != nullptr ? std::u16string_view(name, static_cast<std::size_t>(length))
                                                         : std::u16string_view();
        // The system keeps ownership, and asking again for the same name gives the same logger.
        return &LoggingSystem::of(system).loggers().get(view);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::int32_t isConfigured(QxLoggingSystem* system) { return LoggingSystem::of(system).isConfigured() ? 1 : 0; }

StatusCode configure(QxLoggingSystem* system, LoggingConfigSource* source) {
    try {
        return LoggingSystem::of(system).configureFrom(source);
    } catch (const std::bad_alloc&) {
        return qx::kOutOfMemory;
    }
}

QxLogValueMap* getValueMap(QxLoggingSystem* system, std::int32_t which) {
    // Only the value 1 selects a map; any other number gives null.
    return which == 1 ? LoggingSystem::of(system).valueMap() : nullptr;
}

StatusCode flushMessages(QxLoggingSystem* system, QxContext* context, const char16_t* loggerName,
                         std::int64_t length) {
    if (length < 0 || (loggerName == nullptr && length > 0)) return qx::kMissingObject;
    const std::u16string_view name =
        loggerName != nullptr ? std::u16string_view(loggerName, static_cast<std::size_t>(length)) : std::u16string_view();
    try {
        return LoggingSystem::of(system).flush(context, name);
    } catch (const std::bad_alloc&) {
        return qx::kOutOfMemory;
    }
}

constexpr QxLoggingSystem kLoggingSystemOps{sizeof(QxLoggingSystem), &getLogger,   &isConfigured,
                                            &configure,              &getValueMap, &flushMessages};

}  // namespace

LogTime logTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The nanoseconds stay below 1,000,000,000 and therefore fit an int.
    return {now.tv_sec, static_cast<int>(now.tv_nsec)};
}

std::int32_t levelOfSeverity(std::int64_t severity) {
    // Severities of 4 and above become errors, 3 a warning, and everything below 3, negative
    // numbers included, is logged as information.
    if (severity >= 4) return kLevelError;
    if (severity == 3) return kLevelWarn;
    return kLevelInfo;
}

LoggingSystem::LoggingSystem(LoggingServices services)
    : QxLoggingSystem(kLoggingSystemOps),
      services_(std::move(services)),
      console_(services_.console != nullptr ? *services_.console : standardOutput_),
      diagnostics_(services_.diagnostics != nullptr ? *services_.diagnostics : standardError_),
      encoder_(services_.codeset.empty() ? sessionCodeset() : services_.codeset),
      tree_(&kLoggerOps, this),
      unconfigured_(makeUnconfiguredAppender(console_)) {
    // Until a configuration is committed, this is the only appender, and every logger reaches it
    // by way of the root.
    tree_.root().appenders.push_back(unconfigured_.get());
}

void LoggingSystem::write(LoggerNode& logger, std::int32_t level, std::u16string_view message) {
    // The event only borrows the name, the message and the live value map, so it is valid just for
    // the duration of this call.
    const LogEvent event{level, logger.name, message, &valueMap_.values, logTimeNow()};
    const std::uint64_t stamp = ++eventCount_;
    for (LoggerNode* node = &logger; node != nullptr; node = node->parent) {
        for (Appender* appender : node->appenders) {
            // An appender can be attached to a logger and to one of its ancestors as well. The
            // stamp lets it take the line once: attached to both "a.b" and the root, it writes at
            // "a.b" and is skipped at the root.
            if (appender->lastEvent == stamp) continue;
            appender->lastEvent = stamp;
            appender->append(event, encoder_);
        }
    }
}

// The level test that callers make before a line, here made for them.
bool LoggingSystem::passesLevelTest(const LoggerNode& logger, std::int32_t level) {
    // Uses the inherited level stored in the node and walks up the tree only if that is 0 too, in
    // which case a level written directly into an ancestor, or else the default, decides.
    const std::int32_t set = logger.ownLevel != 0 ? logger.ownLevel : logger.inheritedLevel;
    if (set != 0) return set <= level;
    return enabledByEffectiveLevel(logger, level);
}

StatusCode LoggingSystem::flush(QxContext* context, std::u16string_view loggerName) {
    if (context == nullptr || !services_.takeRecorded) return 0;
    // The statuses are taken before the level test, so one that is too low for the logger is
    // dropped here without being written.
    const std::vector<RecordedStatus> recorded = services_.takeRecorded(context);
    LoggerNode& logger = tree_.get(loggerName);
    for (const RecordedStatus& status : recorded) {
        const std::int32_t level = levelOfSeverity(status.severity);
        if (passesLevelTest(logger, level)) write(logger, level, status.text);
    }
    return 0;
}

StatusCode LoggingSystem::configureFrom(LoggingConfigSource* source) {
    if (source == nullptr || source->routines == nullptr || source->routines->get == nullptr)
        return reject("", "the configuration source has no routine that hands over the text");
    const LoggingConfigRoutines& routines = *source->routines;
    // The open and describe routines are optional; only get is required. A source without describe
    // is taken to hold XML.
    if (routines.open != nullptr) {
        if (const StatusCode status = routines.open(source); status != 0)
            return reject("", "the configuration source cannot be opened (status " + hexStatus(status) + ")");
    }
    std::int32_t kind = kConfigKindXml;
    if (routines.describe != nullptr) {
        // Cleared so that a describe routine has to state the kind itself instead of being
        // credited with the XML assumed above.
        kind = 0;
        routines.describe(source, nullptr, nullptr, nullptr, nullptr, &kind);
    }
    if (kind != kConfigKindXml)
        return reject("", "the configuration source holds a configuration of kind " + std::to_string(kind) +
                              ", not XML (" + std::to_string(kConfigKindXml) + ")");
    const char* text = nullptr;
    std::int64_t length = 0;
    // 0x803FC064 is how a source says that it has supplied the text.
    const StatusCode status = routines.get(source, &text, &length);
    if ((status != 0 && status != qx::kConfigSupplied) || text == nullptr || length < 0)
        return reject("", "the configuration source gave no text (status " + hexStatus(status) + ")");
    // The origin is used only to name the source in a rejection and may be missing.
    return applyConfiguration(std::string_view(text, static_cast<std::size_t>(length)),
                              source->origin != nullptr ? source->origin : "");
}

StatusCode LoggingSystem::configureFromFile(const std::string& path) {
    std::string reason;
    const auto text = readConfigurationFile(path, reason);
    if (!text) return reject(path, "it cannot be read: " + reason);
    return applyConfiguration(*text, path);
}

StatusCode LoggingSystem::applyConfiguration(std::string_view xml, const std::string& origin) {
    std::string reason;
    const auto document = parseLogConfig(xml, reason);
    if (!document) return reject(origin, reason);
    // Parsing and building come before commit, so a mistake in the configuration leaves the
    // loggers and appenders in force as they are.
    auto setup = buildLoggingSetup(*document, console_, diagnostics_, reason);
    if (!setup) return reject(origin, reason);
    commit(std::move(*setup));
    return 0;
}

// Levels that the configuration does not name stay as they are, so a level a
// caller set before keeps its effect.
void LoggingSystem::commit(LoggingSetup setup) {
    // The loggers hold plain pointers to the appenders, so these must be cleared before the next
    // line destroys the previous ones. Loggers that the new configuration does not mention also
    // lose their appenders and from then on write through their ancestors alone.
    tree_.forEach([](LoggerNode& logger) { logger.appenders.clear(); });
    appenders_ = std::move(setup.appenders);
    for (const LoggerSetting& setting : setup.loggers) {
        LoggerNode& logger = setting.isRoot ? tree_.root() : tree_.get(setting.name);
        // Written directly without updating the descendants; the single refresh after the loop
        // does that for all loggers together.
        if (setting.level) logger.ownLevel = *setting.level;
        for (Appender* appender : setting.appenders) {
            // An appender named twice for one logger is attached once.
            if (std::find(logger.appenders.begin(), logger.appenders.end(), appender) == logger.appenders.end())
                logger.appenders.push_back(appender);
        }
    }
    tree_.refreshInheritedLevels();
    configured_ = true;
}

// One line per configuration that is not used, so that the user learns why
// the logging looks as it does without a flood of follow-up errors.
// The path and the reason come from outside (a reason may quote the file):
// the line is shown with its control characters escaped.
StatusCode LoggingSystem::reject(const std::string& origin, const std::string& reason) {
    const std::string where = origin.empty() ? std::string() : " " + origin;
    // Without an origin the line reads "logging configuration ignored: ", with one the path stands
    // before "ignored".
    diagnostics_.write(zeljixo::shownText("qxmk: logging configuration" + where + " ignored: " + reason) + "\n");
    return kLogConfigRejected;
}

QxLoggingSystem* createLoggingSystemWith(LoggingServices services) {
    try {
        // The caller owns the result and gives it back through destroyLoggingSystem.
        return new LoggingSystem(std::move(services));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void destroyLoggingSystem(QxLoggingSystem* system) {
    // Deleting through the derived type runs the destructors of all the members, which the table
    // of routines that callers see knows nothing of. The loggers and the value map handed out
    // earlier go with it.
    if (system != nullptr) delete &LoggingSystem::of(system);
}

StatusCode configureLoggingFromFile(QxLoggingSystem* system, const std::string& path) {
    if (system == nullptr) return qx::kMissingObject;
    try {
        return LoggingSystem::of(system).configureFromFile(path);
    } catch (const std::bad_alloc&) {
        return qx::kOutOfMemory;
    }
}

}  // namespace qxrt
