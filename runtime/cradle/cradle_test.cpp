// The cradle module as the program's start-up uses it: booted kernel, cradle
// loaded by name from the runnable tree, runApplication with a main routine
// of the test's.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "qx/cradle.h"
#include "qx/logging.h"
#include "runtime/kernel/test_support.h"
#include "tests/support/scratch.h"

namespace {

using qxtest::BootedKernel;
using qxtest::ScopedEnv;

// The number after each name is its length in characters and must match it; the next one is the id
// by which the tests recognize a parsed option. A row added here also needs the count in params()
// raised.
constexpr OptionDef kTable[] = {
    {u"GRIDWORK", 8, 26, kOptionTakesValue, {0, 0, 0}},
    {u"verbose", 7, 24, kOptionFlag, {0, 0, 0}},
    {u"GRIDSUBMITPGM", 13, 20, kOptionTakesValue, {0, 0, 0}},
};

// The main routine is a plain function: what it does and sees goes through here.
struct MainRoutine {
    // May stay empty: the run then only counts the call.
    std::function<void(QxApplication*, QxArgvSet*)> body;
    int calls = 0;
};
// The running test's routine, set in SetUp. appMain is passed as a plain function pointer and can
// carry no state of its own.
MainRoutine* current = nullptr;

// Returns 0 in every case, so the results the tests see come from the application's runStatus.
int appMain(QxApplication* application, QxArgvSet* arguments) {
    ++current->calls;
    if (current->body) current->body(application, arguments);
    return 0;
}

// What runTask returns. It and taskRuns are globals shared by the tests, so SetUp sets both back
// to 0.
StatusCode taskStatus = 0;
int taskRuns = 0;
StatusCode runTask() {
    ++taskRuns;
    return taskStatus;
}
const QxTaskRoutine kRoutines[] = {&runTask};

// The order of the members matters: QXPATH is set before the kernel boots, and words exists before
// kernel is built from it. Destruction goes the other way round, so the kernel is gone before the
// words and the path are.
class Cradle : public ::testing::Test {
protected:
    ScopedEnv path{"QXPATH", ZELJIXO_EXT_DIR};
    std::vector<std::string> words{"zeljixo", "-GRIDWORK", "/tmp/work", "-verbose", "-set", "QXDEBUG", "1"};
    BootedKernel kernel{words};
    QxCradleModule* cradle = nullptr;
    MainRoutine routine;

    void SetUp() override {
        ASSERT_NE(kernel.get(), nullptr);
        QxModule* module = kernel->loadModule(kernel.get(), u"qxecradl", 8, kernel->taskContext);
        // Taken before the check below, so that a failed load can print the first recorded reason.
        const auto reasons = qxrt::takeRecordedStatuses(kernel->taskContext);
        ASSERT_NE(module, nullptr) << (reasons.empty() ? "" : qxtest::textOf(reasons.front()));
        cradle = reinterpret_cast<QxCradleModule*>(module);
        current = &routine;
        taskStatus = 0;
        taskRuns = 0;
    }
    void TearDown() override {
        // Googletest calls TearDown even when SetUp stopped at a failed assertion, and cradle is
        // then still null.
        if (cradle) cradle->base.release(&cradle->base);
        current = nullptr;
    }

    CradleParams params() {
        CradleParams p{};
        p.argumentCount = static_cast<std::int32_t>(words.size());
        // The kernel's vector, which p only points to; it must not be used after the fixture.
        p.argumentVector = kernel.vector();
        p.optionTable = kTable;
        p.optionCount = 3;
        return p;
    }
    // The parameters with words added to the command line the kernel booted with.
    CradleParams paramsWith(std::vector<std::string> extra) {
        // Both vectors are members because the parameters only point into them. A second call
        // rebuilds them and makes the parameters of the first one invalid.
        longer = words;
        longer.insert(longer.end(), extra.begin(), extra.end());
        longerVector.clear();
        // Pointers are taken only once all words are in place, since growing the vector of strings
        // could move them.
        for (std::string& word : longer) longerVector.push_back(word.data());
        longerVector.push_back(nullptr);
        CradleParams p = params();
        // Counts the words without the closing null.
        p.argumentCount = static_cast<std::int32_t>(longer.size());
        p.argumentVector = longerVector.data();
        return p;
    }
    std::vector<std::string> longer;
    std::vector<char*> longerVector;
    StatusCode run(const CradleParams& p) {
        // The vector goes in twice, in the parameters and as the last argument, as one and the
        // same.
        return cradle->runApplication(cradle, &p, &appMain, u"zeljixo", " Notice.", p.argumentVector);
    }
    StatusCode run() { return run(params()); }

    bool handlePublished(void** value) {
        // The room for the result: one 64-bit pointer.
        std::int64_t size = 8;
        return kernel->getNamedValue(kernel.get(), u"QXCRADLE.HANDLE", 15, kValuePointer, value, &size) == 0;
    }
};

TEST_F(Cradle, MainRoutineGetsTheParsedCommandLine) {
    routine.body = [](QxApplication* application, QxArgvSet* arguments) {
        // A failed ASSERT leaves only this lambda; the run goes on and its result is still checked
        // below.
        ASSERT_NE(application, nullptr);
        EXPECT_EQ(application->runStatus, 0u);
        ASSERT_NE(arguments, nullptr);
        EXPECT_EQ(std::u16string(arguments->name), u"zeljixo");
        EXPECT_EQ(arguments->id, 1u);
        ASSERT_EQ(arguments->optionCount, 2) << "-set QXDEBUG 1 is consumed";
        EXPECT_EQ(arguments->options[0]->id, 26u);
        EXPECT_EQ(std::u16string(arguments->options[0]->values[0]->text), u"/tmp/work");
        EXPECT_EQ(arguments->options[1]->id, 24u);
    };
    EXPECT_EQ(run(), qx::kCradleRunEnded);
    EXPECT_EQ(routine.calls, 1);
}

TEST_F(Cradle, ApplicationKnowsTheKernel) {
    QxKernel* seen = nullptr;
    routine.body = [&seen](QxApplication* application, QxArgvSet*) { seen = application->kernel; };
    run();
    EXPECT_EQ(seen, kernel.get());
}

// Looks for the handle before, during and after the run. The middle lookup has to happen inside
// the main routine, and the published value is the cradle pointer itself.
TEST_F(Cradle, HandleIsPublishedWhileTheRunIsOn) {
    void* during = nullptr;
    bool publishedDuring = false;
    routine.body = [&](QxApplication*, QxArgvSet*) { publishedDuring = handlePublished(&during); };
    void* before = nullptr;
    EXPECT_FALSE(handlePublished(&before));
    EXPECT_EQ(run(), qx::kCradleRunEnded);
    EXPECT_TRUE(publishedDuring);
    EXPECT_EQ(during, cradle);
    void* after = nullptr;
    EXPECT_FALSE(handlePublished(&after)) << "removed after the run";
}

// What startTask's routine and the main routine leave decides the result.
struct OutcomeCase {
    const char* label;
    bool startTask;
    // Has no effect when startTask is false.
    StatusCode taskReturns;
    StatusCode leftInRunStatus;  // written by the main routine after the task, 0 = nothing
    StatusCode expected;
};

// Googletest finds this by its name and uses it in failure messages; otherwise it would print the
// bytes of the struct.
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.label; }

class CradleOutcome : public Cradle, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(CradleOutcome, RunStatusDecidesTheResult) {
    const OutcomeCase& c = GetParam();
    taskStatus = c.taskReturns;
    // Starts at a value that no case returns, so a startTask that was not reached cannot pass for
    // success.
    StatusCode startResult = 1;
    routine.body = [&](QxApplication* application, QxArgvSet*) {
        if (c.startTask) {
            // A local is enough, because startTask has finished with the task when it returns.
            TaskDesc task{{0, 0, 0, 0}, kRoutines};
            startResult = application->startTask(application, &task);
            EXPECT_EQ(application->runStatus, c.taskReturns) << "the task's status is the run's";
        }
        // Written after the task, so it replaces the task's status. In the last case the task
        // leaves 0, 0x80BFC219 takes its place, and the run counts as failed.
        if (c.leftInRunStatus) application->runStatus = c.leftInRunStatus;
    };
    EXPECT_EQ(run(), c.expected);
    EXPECT_EQ(taskRuns, c.startTask ? 1 : 0);
    if (c.startTask) {
        EXPECT_EQ(startResult, c.taskReturns);
    }
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CradleOutcome,
    ::testing::Values(OutcomeCase{"TaskSucceeds", true, 0, 0, qx::kCradleRunEnded},
                      OutcomeCase{"TaskFails", true, 0x82FFE00B, 0, qx::kCradleAppFailed},
                      OutcomeCase{"NoTaskNothingLeft", false, 0, 0, qx::kCradleRunEnded},
                      OutcomeCase{"NoTaskFailureLeft", false, 0, 0x82FFE010, qx::kCradleAppFailed},
                      OutcomeCase{"TaskSucceedsThenFailureLeft", true, 0, 0x80BFC219, qx::kCradleAppFailed}),
    [](const auto& info) { return std::string(info.param.label); });

// Covers both refusals: a task without routines, and no task at all. Each leaves a failure in
// runStatus and the main routine does not clear it, so the run fails although appMain returns 0.
TEST_F(Cradle, TaskWithoutRoutineFailsTheRun) {
    routine.body = [](QxApplication* application, QxArgvSet*) {
        TaskDesc task{{0, 0, 0, 0}, nullptr};
        EXPECT_NE(application->startTask(application, &task), 0u);
        EXPECT_NE(application->startTask(application, nullptr), 0u);
    };
    EXPECT_EQ(run(), qx::kCradleAppFailed);
}

// The second run succeeds only if the first left nothing behind that stands in its way.
TEST_F(Cradle, RunsAgainInTheSameKernel) {
    EXPECT_EQ(run(), qx::kCradleRunEnded);
    EXPECT_EQ(run(), qx::kCradleRunEnded);
    EXPECT_EQ(routine.calls, 2);
}

TEST_F(Cradle, WithoutAGivenVectorTheParametersServe) {
    // Minus one tells a main routine that did not run from one that got no options.
    int options = -1;
    routine.body = [&options](QxApplication*, QxArgvSet* arguments) { options = arguments->optionCount; };
    const CradleParams p = params();
    // The last argument is null, so the words can only come from p.argumentVector: the same two
    // options as in the run with both.
    EXPECT_EQ(cradle->runApplication(cradle, &p, &appMain, u"zeljixo", nullptr, nullptr), qx::kCradleRunEnded);
    EXPECT_EQ(options, 2);
}

TEST_F(Cradle, RefusesARunWithoutParametersOrMainRoutine) {
    const CradleParams p = params();
    EXPECT_EQ(cradle->runApplication(cradle, nullptr, &appMain, u"zeljixo", nullptr, nullptr), qx::kMissingObject);
    EXPECT_EQ(cradle->runApplication(cradle, &p, nullptr, u"zeljixo", nullptr, nullptr), qx::kMissingObject);
    // Refused before the main routine is called.
    EXPECT_EQ(routine.calls, 0);
}

// A stand-in logging system that keeps what configure was handed.
struct FakeLogging {
    QxLoggingSystem system{};
    std::string text;
    std::int32_t kind = 0;
    int configured = 0;
    std::function<void()> duringConfigure;

    // Set by the fixture before a run, since configure is a static function that is not given this
    // object.
    static FakeLogging* self;
    static StatusCode configure(QxLoggingSystem*, LoggingConfigSource* source) {
        ++self->configured;
        EXPECT_EQ(source->routines->open(source), 0u);
        source->routines->describe(source, nullptr, nullptr, nullptr, nullptr, &self->kind);
        const char* text = nullptr;
        std::int64_t length = 0;
        source->routines->get(source, &text, &length);
        self->text.assign(text, static_cast<std::size_t>(length));
        // Called after the text was taken and before configure returns, so a test can look at the
        // state of the run at that moment.
        if (self->duringConfigure) self->duringConfigure();
        return 0;
    }
};
FakeLogging* FakeLogging::self = nullptr;

class CradleLogConfig : public Cradle {
protected:
    FakeLogging fake;
    QxLoggingSystem* saved = nullptr;
    // A directory of the test's own: tests run side by side.
    zeljixo::testsupport::ScratchDirectory scratch{"qxecradl-log"};
    // Declared after scratch, whose path it uses.
    std::string file = (scratch.path() / "log_config.xml").string();

    void SetUp() override {
        // The base goes first: it checks that the kernel booted and loads the cradle, and only
        // then is the logging system exchanged.
        Cradle::SetUp();
        FakeLogging::self = &fake;
        fake.system.structSize = sizeof(QxLoggingSystem);
        fake.system.configure = &FakeLogging::configure;
        saved = kernel->loggingSystem;
        kernel->loggingSystem = &fake.system;
    }
    void TearDown() override {
        // Put back before the rest is torn down. The kernel belongs to the base class and outlives
        // fake, so it would otherwise keep a pointer to a destroyed object.
        kernel->loggingSystem = saved;
        Cradle::TearDown();
    }
};

TEST_F(CradleLogConfig, ConfiguresFromTheNamedFileBeforeTheMainRoutine) {
    const std::string xml = "<?xml version=\"1.0\"?><configuration/>";
    // The temporary stream closes at the end of this statement, so the whole text is in the file
    // before the run reads it.
    std::ofstream(file) << xml;

    // Minus one would mean that configure was not reached; the 0 expected below proves both the
    // call and its place before the main routine.
    int callsAtConfigure = -1;
    fake.duringConfigure = [&] { callsAtConfigure = routine.calls; };
    EXPECT_EQ(run(paramsWith({"-logconfigloc", file})), qx::kCradleRunEnded);
    EXPECT_EQ(fake.configured, 1);
    EXPECT_EQ(fake.text, xml);
    EXPECT_EQ(fake.kind, kConfigKindXml);
    EXPECT_EQ(callsAtConfigure, 0) << "configured before the main routine ran";
}

// Neither a FIFO nor /dev/zero holds the run up: only a regular file is read.
TEST_F(CradleLogConfig, AnUnreadableFileIsToldAndTheRunGoesOn) {
    const std::string missing = (scratch.path() / "no_such_dir/log.xml").string();
    const std::string fifo = file + ".fifo";
    // Nobody writes to this FIFO, so a plain open for reading would wait forever, while /dev/zero
    // opens at once but has no end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {missing, "No such file or directory"},
        {fifo, "it is not a regular file"},
        {"/dev/zero", "it is not a regular file"},
    };
    for (const auto& c : cases) {
        // All cases share one fixture, so the count starts again for each.
        routine.calls = 0;
        // Upper case here and lower case in the test above: both spellings of the option are
        // taken.
        const CradleParams p = paramsWith({"-LOGCONFIGLOC", c.path});
        ::testing::internal::CaptureStderr();
        const StatusCode status = run(p);
        // Capturing ends before the checks, so that their own messages reach the real stderr.
        const std::string error = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, qx::kCradleRunEnded);
        EXPECT_EQ(routine.calls, 1);
        EXPECT_EQ(fake.configured, 0);
        EXPECT_EQ(error, "qxecradl: the logging configuration file \"" + c.path + "\" cannot be read: " + c.reason + "\n");
    }
}

}  // namespace
