// The option loop: every parsed option mapped into the run's record, with
// the checks that end the run before any task.
#include <array>
#include <span>

#include "kernelapi/kernel_pointer.h"
#include "kernelapi/log_line.h"
#include "kernelapi/shown_text.h"
#include "kernelapi/text.h"
#include "qx/cradle.h"
#include "qx/tcp.h"
#include "qxcommon/src/qxresult.h"
#include "qxext/src/hosted_main.h"
#include "qxext/src/option_table.h"

namespace zeljixo {
namespace {

constexpr StatusCode kOptionFileStatus = 0x82FFE008;
constexpr StatusCode kSecondCommandStatus = 0x82FFE010;
constexpr StatusCode kSecondRestartStatus = 0x82FFE011;
constexpr StatusCode kBadStageCommandStatus = 0x82FFE012;

// The kernel's own options that the front end reads; every other id with
// bit 31 set is the kernel's business.
constexpr std::uint32_t kGenericOutputId = kOptionGeneric;
constexpr std::uint32_t kMetaPasswordId = kOptionMetaPass;

// The parsed-option listing hides the values of the two password options.
constexpr std::array<std::uint32_t, 2> kMaskedOptions{kMetaPasswordId,
                                                      static_cast<std::uint32_t>(OptionId::gridPassword)};

// The stage commands the grid side knows, in the order they are tried.
constexpr std::array<const char16_t*, 5> kStageCommands{u"lsrcp", u"rcp", u"scp", u"pscp",
                                                        u"smbclient"};

constexpr char16_t kTcpModuleName[] = u"qxitcp";
constexpr std::int64_t kTcpModuleNameLength = 6;
// The address-family word the TCP module is asked with.
constexpr std::int32_t kHostFamily = 2;

constexpr char16_t kGenericOutputName[] = u"QXOBMLNK.GENERIC";
constexpr std::int64_t kGenericOutputNameLength = 16;

std::span<QxArgvOption* const> optionsOf(const QxArgvSet* arguments) {
    if (!arguments || !arguments->options || arguments->optionCount <= 0) return {};
    return {arguments->options, static_cast<std::size_t>(arguments->optionCount)};
}

// The text of an option's first value; the parser gives every option that
// takes a value at least one.
WideText firstValue(const QxArgvOption& option) {
    if (option.valueCount < 1 || !option.values) return {nullptr, 0};
    return {option.values[0]->text, option.values[0]->length};
}

class OptionLoop {
public:
    OptionLoop(RequestRecord& record, QxArgvSet* arguments)
        : record_(record), job_(record.jobRequest), arguments_(arguments) {}

    StatusCode run() {
        StatusCode status = 0;
        for (const QxArgvOption* option : optionsOf(arguments_)) {
            status = map(*option);
            if (status != 0) break;
        }
        return status;
    }

private:
    StatusCode map(const QxArgvOption& option) {
        if ((option.id & kKernelOptionBit) != 0) return mapKernelOption(option);
        const WideText value = firstValue(option);
        switch (static_cast<OptionId>(option.id)) {
            case OptionId::gridAppServer: job_.gridAppServer = value; return 0;
            case OptionId::gridDebugFlags:
                lowerLoggerLevel();
                job_.gridDebugFlags = value;
                return 0;
            case OptionId::gridGetStatus: return chooseAction(kShowStatus, value, job_.jobSelector);
            case OptionId::gridFilesIn: job_.gridFilesIn = value; return 0;
            case OptionId::gridForceClean: job_.gridForceClean = 1; return 0;
            case OptionId::gridGetResults: return chooseAction(kGetResults, value, job_.jobSelector);
            case OptionId::help:
                printUsage(&record_);
                return kHelpShown;
            case OptionId::gridJobName: job_.gridJobName = value; return 0;
            case OptionId::gridJobOpts: job_.gridJobOpts = value; return 0;
            case OptionId::jreOptions: job_.jreOptions = value; return 0;
            case OptionId::gridKillJob: return chooseAction(kKillJobs, value, job_.jobSelector);
            case OptionId::gridLRestartOk: return chooseRestart(kLabelRestartOk, kRestartOk);
            case OptionId::gridPassword: record_.gridPasswordOption = value; return 0;
            case OptionId::gridPluginPath: job_.gridPluginPath = value; return 0;
            case OptionId::gridRestartOk: return chooseRestart(kRestartOk, kLabelRestartOk);
            case OptionId::gridResultsDir: job_.gridResultsDir = value; return 0;
            case OptionId::gridRunCmd: return chooseAction(kRunCommand, value, job_.gridRunCmd);
            case OptionId::gridZelOpts: job_.gridZelOpts = value; return 0;
            case OptionId::gridSubmitPgm: return chooseAction(kSubmitProgram, value, job_.gridSubmitPgm);
            case OptionId::gridStageCmd: return takeStageCommand(option);
            case OptionId::gridStageHost: return takeStageHost(value);
            case OptionId::gridUser: job_.gridUser = value; return 0;
            case OptionId::verbose:
                lowerLoggerLevel();
                listOnce();
                return 0;
            case OptionId::gridWait: job_.gridWait = 1; return 0;
            case OptionId::gridWork: job_.gridWork = value; return 0;
            case OptionId::gridWorkload: job_.gridWorkload = value; return 0;
            case OptionId::gridWorkRem: job_.gridWorkRem = value; return 0;
            case OptionId::gridOptErr:  // handled before the loop: never mapped
                break;
        }
        return rejectUnknown(option);
    }

    StatusCode mapKernelOption(const QxArgvOption& option) {
        if (option.id == kMetaPasswordId) {
            record_.metaPassword = firstValue(option);
        } else if (option.id == kGenericOutputId) {
            job_.genericOutput = 1;
            QxKernel* kernel = globalKernel();
            kernel->setNamedValue(kernel, kGenericOutputName, kGenericOutputNameLength,
                                  kScopeProcess, kValueByteFlag, &job_.genericOutput, 0, 0, 0);
        }
        return 0;
    }

    // Only one action per run: a second one (the same again included) is refused.
    StatusCode chooseAction(ActionCode action, WideText value, WideText& field) {
        if (record_.action != kNoAction) {
            logError(kSecondCommand);
            return kSecondCommandStatus;
        }
        record_.action = action;
        field = value;
        return 0;
    }

    StatusCode chooseRestart(RestartMode mode, RestartMode other) {
        if (job_.restartMode == other) {
            logError(kSecondRestartOption);
            return kSecondRestartStatus;
        }
        job_.restartMode = mode;
        return 0;
    }

    // Known commands only, kept in lower case in the parser's own text.
    StatusCode takeStageCommand(const QxArgvOption& option) {
        const WideText value = firstValue(option);
        if (!isStageCommand(value)) {
            logError(kBadStageCommand);
            return kBadStageCommandStatus;
        }
        // The one text of the parse result that the front end writes: the
        // grid side reads the command in lower case.
        lowerWide(const_cast<char16_t*>(value.text), value.length);
        job_.gridStageCmd = value;
        return 0;
    }

    static bool isStageCommand(WideText value) {
        for (const char16_t* name : kStageCommands) {
            if (equalWideNoCase(name, getWideLength(name), value.text, value.length)) return true;
        }
        return false;
    }

    // Without a TCP module every host is taken as given.
    StatusCode takeStageHost(WideText value) {
        QxKernel* kernel = globalKernel();
        QxModule* module =
            kernel->loadModule(kernel, kTcpModuleName, kTcpModuleNameLength, job_.taskContext);
        if (!module) {
            job_.gridStageHost = value;
            return 0;
        }
        auto* tcp = reinterpret_cast<QxTcpModule*>(module);
        const StatusCode status =
            tcp->resolveHost(tcp, value.text, value.length, nullptr, nullptr, nullptr, kHostFamily);
        module->release(module);
        if (status != 0) {
            logError(kBadStageHost);
            return status;
        }
        job_.gridStageHost = value;
        return 0;
    }

    // The whole parse result, also the options after this one, at its first
    // occurrence only.
    void listOnce() {
        if (listed_) return;
        listed_ = true;
        QxArgvSet* const sets[] = {arguments_, nullptr};
        logArgvResult(sets, qx::kArgvSetLine, qx::kArgvOptionLine,
                      static_cast<std::int32_t>(kMaskedOptions.size()), kMaskedOptions.data(),
                      job_.logger, kLevelDebug);
    }

    // The name is the word as typed: it is shown with its control characters escaped.
    StatusCode rejectUnknown(const QxArgvOption& option) {
        const std::u16string name = shownText(std::u16string_view(option.name ? option.name : u""));
        logCode(job_.logger, kLevelError, kFrontEndSourcePath, CodeAt(qx::kUnknownOption), name.c_str());
        printUsage(&record_);
        return qx::kUnknownOption;
    }

    void lowerLoggerLevel() { job_.logger->ops->setLevel(job_.logger, kLevelTrace); }

    // The line logged with the message is the caller's.
    void logError(MessageCode code, std::uint_least32_t line = __builtin_LINE()) {
        logCode(job_.logger, kLevelError, kFrontEndSourcePath, CodeAt(code, line));
    }

    RequestRecord& record_;
    JobRequest& job_;
    QxArgvSet* arguments_;
    bool listed_ = false;
};

bool hasOptionFileError(const QxArgvSet* arguments) {
    for (const QxArgvOption* option : optionsOf(arguments)) {
        if (option->id == static_cast<std::uint32_t>(OptionId::gridOptErr)) return true;
    }
    return false;
}

}  // namespace

StatusCode mapOptions(RequestRecord& record, QxArgvSet* arguments) {
    // GRIDOPTERR stands in the arguments when the option file could not be
    // read: then no option at all is mapped.
    if (hasOptionFileError(arguments)) {
        logCode(record.jobRequest.logger, kLevelError, kFrontEndSourcePath, kOptionFileUnreadable);
        return kOptionFileStatus;
    }
    return OptionLoop(record, arguments).run();
}

bool stageHostLacksCommand(RequestRecord& record) {
    const JobRequest& job = record.jobRequest;
    if (!job.gridStageHost.text || job.gridStageCmd.text) return false;
    logCode(job.logger, kLevelError, kFrontEndSourcePath, kStageHostWithoutCommand);
    return true;
}

}  // namespace zeljixo
