/*
 * Stands in for the grid module in tests, behind the same function table that the service calls.
 * The constructor points the table at static functions, which find their way back to the fake
 * through the table. Calls record what they were given, and those with a configurable status
 * return it before filling their output. Otherwise they answer from fields that the test sets.
 * Server and job texts are handed out as views of strings held by the fake, so it must outlive
 * their use, and a test must not change those strings meanwhile.
 */
#include "qxext/src/qxejixo/testing/fake_grid_module.h"

#include <algorithm>
#include <cstring>

#include "kernelapi/kernel_calls.h"

namespace zeljixo::testing {
namespace {

constexpr std::int32_t kSeverityError = 4;

// Borrows the string's buffer; changing or destroying the string leaves the view dangling.
WideText viewOf(const std::u16string& text) { return {text.c_str(), static_cast<std::int64_t>(text.size())}; }

// Makes a copy of its own, so a recorded text stays readable after the caller frees the original.
// Null and non-positive lengths give an empty string.
std::u16string textOf(const WideText& text) {
    if (text.text == nullptr || text.length <= 0) return {};
    return {text.text, static_cast<std::size_t>(text.length)};
}

}  // namespace

FakeGridModule::FakeGridModule() {
    QxGridModule& table = self_.table;
    table.base.structSize = sizeof(QxGridModule);
    table.base.release = &release;
    table.getServerInfo = &getServerInfo;
    table.freeServerInfo = &freeServerInfo;
    table.connect = &connect;
    table.disconnect = &disconnect;
    table.getCapabilities = &getCapabilities;
    table.submitJob = &submitJob;
    table.terminateJob = &terminateJob;
    table.getJobStatus = &getJobStatus;
    table.freeJobStatus = &freeJobStatus;
    // The static functions receive just the table's pointer; the owner stored beside the table
    // leads back to this object.
    self_.owner = this;
}

// Records a message in the context as well as returning the status, so that a test can check what
// the service flushes to its log.
StatusCode FakeGridModule::fail(QxContext* context, StatusCode status, const char16_t* what) {
    // The kernel knows the grid module's statuses; its texts take two texts.
    reportStatus(context, kSeverityError, status, what, u"the test said so");
    return status;
}

StatusCode FakeGridModule::getServerInfo(QxGridModule* grid, const char16_t* appServer, std::int64_t length,
                                         QxGridServerInfo* info, QxContext* context) {
    FakeGridModule& self = of(grid);
    self.calls.push_back("getServerInfo");
    self.appServerAsked.assign(appServer, static_cast<std::size_t>(length));
    // The name asked for is recorded before this check, so a test can read it after a failure too.
    if (self.serverInfoStatus != 0) return self.fail(context, self.serverInfoStatus, self.appServerAsked.c_str());
    std::copy(std::begin(kFakeConnection), std::end(kFakeConnection), info->connection);
    info->connectionWord = kFakeConnectionWord;
    info->reserved44 = 0xDEAD;
    std::copy(std::begin(kFakeConnection80), std::end(kFakeConnection80), info->connection80);
    std::copy(std::begin(kFakeConnection96), std::end(kFakeConnection96), info->connection96);
    // These texts are not pool blocks. Service code that replaces one in a job spec has to
    // recognise it as borrowed and must not free it.
    info->user = viewOf(self.user);
    info->password = viewOf(self.password);
    info->workloads = viewOf(self.workloads);
    info->serverText = viewOf(self.serverText);
    info->batchOptions = viewOf(self.batchOptions);
    info->validWorkloads = viewOf(self.validWorkloads);
    return 0;
}

StatusCode FakeGridModule::freeServerInfo(QxGridModule* grid, QxGridServerInfo* info, QxContext*) {
    of(grid).calls.push_back("freeServerInfo");
    // The size is carried over the clearing, so the record can be used for another call.
    const std::uint64_t size = info->size;
    *info = QxGridServerInfo{};
    info->size = size;
    return 0;
}

StatusCode FakeGridModule::connect(QxGridModule* grid, const QxGridConnectInfo* connectInfo,
                                   QxGridSession** session, QxContext* context) {
    FakeGridModule& self = of(grid);
    self.calls.push_back("connect");
    self.connectInfoSeen = *connectInfo;
    // The struct copy above keeps the caller's pointers, so the texts are copied separately to
    // outlive the caller's buffers.
    self.connectUser = textOf(connectInfo->user);
    self.connectPassword = textOf(connectInfo->password);
    if (self.connectStatus != 0) return self.fail(context, self.connectStatus, u"connect");
    *session = reinterpret_cast<QxGridSession*>(&self.sessionToken_);
    return 0;
}

StatusCode FakeGridModule::disconnect(QxGridModule* grid, QxGridSession*, QxContext*) {
    of(grid).calls.push_back("disconnect");
    return 0;
}

StatusCode FakeGridModule::getCapabilities(QxGridModule* grid, QxGridSession*, QxGridCapabilities* capabilities,
                                           QxContext* context) {
    FakeGridModule& self = of(grid);
    self.calls.push_back("getCapabilities");
    // A failure leaves the caller's capabilities untouched.
    if (self.capabilitiesStatus != 0) return self.fail(context, self.capabilitiesStatus, u"capabilities");
    capabilities->restartSupported = self.restartSupported ? 1 : 0;
    return 0;
}

StatusCode FakeGridModule::submitJob(QxGridModule* grid, QxGridSession*, const QxGridJobSpec* spec,
                                     char16_t* idBuffer, std::int64_t* idLength, QxContext* context) {
    FakeGridModule& self = of(grid);
    self.calls.push_back("submitJob");
    SubmittedJob job;
    job.jobName = textOf(spec->specJobName);
    job.workloadList = textOf(spec->workloadList);
    job.serverText = textOf(spec->serverText);
    job.argumentText = textOf(spec->argumentText);
    job.jobOptions = textOf(spec->jobOptions);
    job.flags = spec->specFlags;
    // Reads one unit past the counted length, which requires the text to have a terminator's room
    // there.
    job.argumentTerminated =
        spec->argumentText.text != nullptr && spec->argumentText.text[spec->argumentText.length] == 0;
    // Recorded before the status check, so a refused job is in the list as well. A refusal takes
    // no id from nextIds.
    self.submitted.push_back(job);
    if (self.submitStatus != 0) return self.fail(context, self.submitStatus, job.jobName.c_str());
    // Covers a submission that succeeds and still leaves a message in the context, which a caller
    // sees only if it flushes on success too.
    if (!self.submitNote.empty())
        reportStatus(context, kSeverityError, qx::kGridStateUnwritable, self.submitNote.c_str(), u"noted");
    std::u16string id;
    // Ids that the test queued go first, in order; after them come generated ones, "J" and a
    // running number.
    if (!self.nextIds.empty()) {
        id = self.nextIds.front();
        self.nextIds.erase(self.nextIds.begin());
    } else {
        const std::string number = std::to_string(self.nextNumber_++);
        id = u"J" + std::u16string(number.begin(), number.end());
    }
    // An id longer than the caller's room is cut: 70 units into room for 64 gives 64. No
    // terminator is written, so the caller needs a zeroed buffer or the returned length.
    const auto written = std::min<std::int64_t>(static_cast<std::int64_t>(id.size()), *idLength);
    std::copy_n(id.begin(), written, idBuffer);
    *idLength = written;
    return 0;
}

StatusCode FakeGridModule::terminateJob(QxGridModule* grid, QxGridSession*, const char16_t* id,
                                        std::int64_t length, QxContext* context) {
    FakeGridModule& self = of(grid);
    self.calls.push_back("terminateJob");
    // Recorded before the outcome, so a refused termination counts as an attempt.
    self.terminated.emplace_back(id, static_cast<std::size_t>(length));
    if (self.terminateStatus != 0) return self.fail(context, self.terminateStatus, self.terminated.back().c_str());
    return 0;
}

StatusCode FakeGridModule::getJobStatus(QxGridModule* grid, QxGridSession*, const char16_t* id,
                                        std::int64_t length, QxGridJobStatus* status, QxContext*) {
    FakeGridModule& self = of(grid);
    self.calls.push_back("getJobStatus");
    const std::u16string key(id, static_cast<std::size_t>(length));
    // Includes ids that turn out to be unknown.
    self.queried.push_back(key);
    GridJobAnswer answer;
    // A sequence that has answers takes precedence over the fixed answer in jobs.
    if (auto sequence = self.answerSequences.find(key); sequence != self.answerSequences.end() &&
                                                        !sequence->second.empty()) {
        answer = sequence->second.front();
        // The last answer stays in place: with submitted, running and finished queued, the third
        // query and those after it get finished.
        if (sequence->second.size() > 1) sequence->second.erase(sequence->second.begin());
    } else if (auto known = self.jobs.find(key); known != self.jobs.end()) {
        answer = known->second;
    } else {
        // A job the grid does not know: a quiet failure, as the runtime's.
        return qx::kGridJobUnknown;
    }
    status->state = answer.state;
    // Keeps the host text in the fake, because the view must outlive the local answer.
    self.hostTexts_.push_back(answer.host);
    status->executionHost = viewOf(self.hostTexts_.back());
    status->submitTime = answer.submitTime;
    status->startTime = answer.startTime;
    status->endTime = answer.endTime;
    // Counts successful answers only, to be compared with freedStatuses when a test looks for a
    // status that was not given back.
    ++self.statusesHandedOut;
    return 0;
}

StatusCode FakeGridModule::freeJobStatus(QxGridModule* grid, QxGridJobStatus* status, QxContext*) {
    ++of(grid).freedStatuses;
    // The host text belongs to the fake, so dropping the view is enough.
    status->executionHost = {};
    return 0;
}

// Counts the release without destroying anything, so the test can still read the records
// afterwards.
void FakeGridModule::release(QxModule* module) {
    FakeGridModule& self = of(reinterpret_cast<QxGridModule*>(module));
    self.calls.push_back("release");
    ++self.released;
}

}  // namespace zeljixo::testing
