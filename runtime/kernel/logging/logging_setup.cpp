// Turns a configuration document into appenders and logger settings.
#include "runtime/kernel/logging/logging_setup.h"

#include <map>

#include "runtime/kernel/logging/logging_text.h"
#include "runtime/kernel/utf.h"

namespace qxrt {

namespace {

std::string atLine(long line) { return " at line " + std::to_string(line); }

// An appender checked and ready to be made; only making it touches files.
struct AppenderPlan {
    // Points into the configuration document, which must therefore outlive the plan; build reads
    // the appender's name through it.
    const AppenderSpec* spec;
    PatternLayout layout;
    std::vector<LevelFilter> filters;
    bool toFile = false;
    std::string fileName;
    bool append = true;
};

// Works in two stages. The plan methods check appenders, layouts, filters and loggers without
// touching a file, and stop at the first problem with its reason in error_. Only when all plans
// stand does build open files and make appenders. The sinks and the error text are borrowed from
// the caller.
class SetupBuilder {
public:
    SetupBuilder(LogSink& console, LogSink& diagnostics, std::string& error)
        : console_(console), diagnostics_(diagnostics), error_(error) {}

    std::optional<LoggingSetup> build(const LogConfigDocument& document);

private:
    std::optional<AppenderPlan> planAppender(const AppenderSpec& spec);
    std::optional<PatternLayout> planLayout(const AppenderSpec& spec);
    std::optional<LevelFilter> planFilter(const AppenderSpec& appender, const FilterSpec& spec);
    std::optional<LoggerSetting> planLogger(const LoggerSpec& spec, const std::map<std::string, std::size_t>& byName);
    bool readLevel(const ConfigParams& params, std::string_view name, long line, std::int32_t& level);
    bool readBool(const ConfigParams& params, std::string_view name, long line, bool& value);
    // Returns false so that the bool readers can report and leave in one statement; the methods
    // that return an optional ignore the result and return nullopt themselves.
    bool fail(std::string reason) {
        error_ = std::move(reason);
        return false;
    }

    LogSink& console_;
    LogSink& diagnostics_;
    std::string& error_;
};

std::optional<LoggingSetup> SetupBuilder::build(const LogConfigDocument& document) {
    std::vector<AppenderPlan> plans;
    std::map<std::string, std::size_t> byName;
    for (const AppenderSpec& spec : document.appenders) {
        if (byName.contains(spec.name)) {
            fail("the appender \"" + spec.name + "\"" + atLine(spec.line) + " is defined twice");
            return std::nullopt;
        }
        auto plan = planAppender(spec);
        if (!plan) return std::nullopt;
        // The index is taken before the push, so it is the position the plan is about to get: the
        // first appender is 0, the second 1.
        byName.emplace(spec.name, plans.size());
        plans.push_back(std::move(*plan));
    }

    // Loggers first hold indexes into the plans; they become pointers once
    // the appenders exist.
    std::vector<LoggerSetting> loggers;
    // Runs parallel to loggers: references[i] holds the plan indexes for loggers[i]. If a logger
    // names only the second appender, its entry is {1}, which later becomes setup.appenders[1].
    std::vector<std::vector<std::size_t>> references;
    for (const LoggerSpec& spec : document.loggers) {
        auto setting = planLogger(spec, byName);
        if (!setting) return std::nullopt;
        loggers.push_back(std::move(*setting));
        auto& indexes = references.emplace_back();
        // at() cannot throw here, because planLogger has already refused a logger with a reference
        // to an undefined name.
        for (const AppenderRef& ref : spec.appenderRefs) indexes.push_back(byName.at(ref.name));
    }

    // Every file is opened before any is emptied: a file that cannot be
    // opened refuses the configuration, and a refused one changes nothing.
    LoggingSetup setup;
    // These plain pointers stay valid after the owning pointers move into the appenders, since the
    // sinks themselves do not move.
    std::vector<FileSink*> toEmpty;
    for (AppenderPlan& plan : plans) {
        std::unique_ptr<FileSink> file;
        if (plan.toFile) {
            file = FileSink::open(plan.fileName, diagnostics_, error_);
            if (!file) return std::nullopt;
            if (!plan.append) toEmpty.push_back(file.get());
        }
        // The sink is bound before file is moved away in the next statement. For a console
        // appender file is null, so the appender owns no sink and writes to the shared console.
        LogSink& sink = file ? static_cast<LogSink&>(*file) : console_;
        // Exactly one appender is made per plan and in the same order, which is what lets the plan
        // indexes serve as indexes into setup.appenders.
        setup.appenders.push_back(std::make_unique<Appender>(plan.spec->name, std::move(plan.layout),
                                                             std::move(plan.filters), sink, std::move(file)));
    }
    // Reached only when every open has succeeded, so files with Append set to false keep their
    // contents if a later appender's file fails to open.
    for (FileSink* file : toEmpty) file->startEmpty();
    for (std::size_t i = 0; i < loggers.size(); ++i) {
        // The settings point at appenders on the heap, so the pointers survive the move of the
        // whole setup to the caller.
        for (const std::size_t index : references[i]) loggers[i].appenders.push_back(setup.appenders[index].get());
    }
    setup.loggers = std::move(loggers);
    return setup;
}

// Checks in the order class, layout, filters, file parameters, so an appender with several
// mistakes is reported for the first of these only.
std::optional<AppenderPlan> SetupBuilder::planAppender(const AppenderSpec& spec) {
    const bool toFile = equalsIgnoringCase(spec.className, "FileAppender");
    if (!toFile && !equalsIgnoringCase(spec.className, "ConsoleAppender")) {
        fail("the appender \"" + spec.name + "\"" + atLine(spec.line) + " has the unknown class \"" +
             spec.className + "\"");
        return std::nullopt;
    }
    auto layout = planLayout(spec);
    if (!layout) return std::nullopt;
    // The members not listed take their defaults: no filters, no file, and append true, which
    // stands unless an Append parameter changes it.
    AppenderPlan plan{&spec, std::move(*layout)};
    for (const FilterSpec& filterSpec : spec.filters) {
        auto filter = planFilter(spec, filterSpec);
        if (!filter) return std::nullopt;
        plan.filters.push_back(*filter);
    }
    // FileName and Append are looked at for file appenders only; on a ConsoleAppender they have no
    // effect, and a bad Append value there is not reported.
    if (toFile) {
        const std::string* fileName = findParam(spec.params, "FileName");
        if (fileName == nullptr || fileName->empty()) {
            fail("the FileAppender \"" + spec.name + "\"" + atLine(spec.line) + " has no FileName");
            return std::nullopt;
        }
        if (!readBool(spec.params, "Append", spec.line, plan.append)) return std::nullopt;
        plan.toFile = true;
        plan.fileName = *fileName;
    }
    return plan;
}

std::optional<PatternLayout> SetupBuilder::planLayout(const AppenderSpec& spec) {
    // A missing layout class counts as PatternLayout; only a different, non-empty name is refused.
    if (!spec.layoutClass.empty() && !equalsIgnoringCase(spec.layoutClass, "PatternLayout")) {
        fail("the appender \"" + spec.name + "\"" + atLine(spec.line) + " has the unknown layout class \"" +
             spec.layoutClass + "\"");
        return std::nullopt;
    }
    const std::string* pattern = findParam(spec.layoutParams, "ConversionPattern");
    std::string reason;
    // The default "%m" applies only when the parameter is absent. A pattern that is present but
    // empty is compiled as it stands.
    auto layout = PatternLayout::compile(utf8ToUtf16(pattern != nullptr ? *pattern : "%m"), reason);
    if (!layout) fail("the appender \"" + spec.name + "\"" + atLine(spec.line) + ": " + reason);
    // After a failed compile this is empty, which planAppender takes as the sign to stop.
    return layout;
}

std::optional<LevelFilter> SetupBuilder::planFilter(const AppenderSpec& appender, const FilterSpec& spec) {
    // Starting from DenyAll means that the last branch below only has to check the class name,
    // with nothing left to set for a DenyAllFilter.
    LevelFilter filter{LevelFilter::Kind::DenyAll};
    if (equalsIgnoringCase(spec.className, "LevelMatchFilter")) {
        filter.kind = LevelFilter::Kind::LevelMatch;
        // Set before AcceptOnMatch is read at the end, so that an explicit "false" in the
        // configuration overrides this default.
        filter.acceptOnMatch = true;
        // readLevel accepts an absent parameter silently, so a required one has to be checked for
        // presence first.
        if (findParam(spec.params, "LevelToMatch") == nullptr) {
            fail("the LevelMatchFilter" + atLine(spec.line) + " has no LevelToMatch");
            return std::nullopt;
        }
        if (!readLevel(spec.params, "LevelToMatch", spec.line, filter.level)) return std::nullopt;
    } else if (equalsIgnoringCase(spec.className, "LevelRangeFilter")) {
        filter.kind = LevelFilter::Kind::LevelRange;
        // Both bounds are optional: one that is absent keeps the default that LevelFilter gives
        // it.
        if (!readLevel(spec.params, "LevelMin", spec.line, filter.minLevel) ||
            !readLevel(spec.params, "LevelMax", spec.line, filter.maxLevel))
            return std::nullopt;
    } else if (!equalsIgnoringCase(spec.className, "DenyAllFilter")) {
        fail("the appender \"" + appender.name + "\" has a filter of the unknown class \"" + spec.className +
             "\"" + atLine(spec.line));
        return std::nullopt;
    }
    if (!readBool(spec.params, "AcceptOnMatch", spec.line, filter.acceptOnMatch)) return std::nullopt;
    return filter;
}

std::optional<LoggerSetting> SetupBuilder::planLogger(const LoggerSpec& spec,
                                                      const std::map<std::string, std::size_t>& byName) {
    // The appender list stays empty here, since the appenders do not exist yet; build fills it in
    // at its end. This method only checks that each reference can be resolved.
    LoggerSetting setting{spec.isRoot, utf8ToUtf16(spec.name)};
    // Without a level in the configuration the setting's level stays empty, which is different
    // from a level of 0: commit then leaves the logger's own level untouched.
    if (spec.level) {
        setting.level = levelFromName(*spec.level);
        if (!setting.level) {
            fail("the level \"" + *spec.level + "\"" + atLine(spec.levelLine) + " is not one of TRACE, DEBUG, INFO, "
                 "WARN, ERROR, FATAL");
            return std::nullopt;
        }
    }
    const std::string loggerLabel = spec.isRoot ? std::string("the root logger") : "the logger \"" + spec.name + "\"";
    for (const AppenderRef& ref : spec.appenderRefs) {
        if (!byName.contains(ref.name)) {
            fail(loggerLabel + " refers to the appender \"" + ref.name + "\"" + atLine(ref.line) +
                 ", which is not defined");
            return std::nullopt;
        }
    }
    return setting;
}

// An absent parameter leaves the level as it is.
bool SetupBuilder::readLevel(const ConfigParams& params, std::string_view name, long line, std::int32_t& level) {
    const std::string* text = findParam(params, name);
    if (text == nullptr) return true;
    const auto parsed = levelFromName(*text);
    if (!parsed)
        return fail("the " + std::string(name) + " \"" + *text + "\"" + atLine(line) +
                    " is not one of TRACE, DEBUG, INFO, WARN, ERROR, FATAL");
    // Written only after the text has been recognised, so a failed read leaves the caller's value
    // as it was.
    level = *parsed;
    return true;
}

// An absent parameter leaves the default as it is.
bool SetupBuilder::readBool(const ConfigParams& params, std::string_view name, long line, bool& value) {
    const std::string* text = findParam(params, name);
    if (text == nullptr) return true;
    // Only the two words count, in any mix of cases: "TRUE" is accepted, while "1" or "yes" is
    // refused.
    if (equalsIgnoringCase(*text, "true")) {
        value = true;
    } else if (equalsIgnoringCase(*text, "false")) {
        value = false;
    } else {
        return fail("the " + std::string(name) + " \"" + *text + "\"" + atLine(line) + " is neither true nor false");
    }
    return true;
}

}  // namespace

std::optional<LoggingSetup> buildLoggingSetup(const LogConfigDocument& document, LogSink& console,
                                              LogSink& diagnostics, std::string& error) {
    // The builder lives for this one call, but the setup it returns goes on using the two sinks,
    // so the console and the diagnostics must outlive the appenders.
    return SetupBuilder(console, diagnostics, error).build(document);
}

std::unique_ptr<Appender> makeUnconfiguredAppender(LogSink& console) {
    std::string unused;
    auto layout = PatternLayout::compile(u"%m", unused);
    LevelFilter fromInfo{LevelFilter::Kind::LevelRange};
    // Only the lower bound is set; the upper one keeps the filter's default.
    fromInfo.minLevel = 4;
    fromInfo.acceptOnMatch = true;
    // No file sink is handed over, so the appender merely borrows the console.
    return std::make_unique<Appender>("unconfigured", std::move(*layout), std::vector<LevelFilter>{fromInfo},
                                      console);
}

}  // namespace qxrt
