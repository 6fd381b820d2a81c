// A job's values in the logging system's value map: a layout that shows
// them with %X{key} sees, on each state line, that job's values, and on
// every other line none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qxext/src/qxejixo/grid_service.h"
#include "qxext/src/qxejixo/job_list.h"
#include "qxext/src/qxejixo/service_log.h"
#include "qxext/src/qxejixo/testing/job_tree.h"
#include "qxext/src/qxejixo/testing/service_harness.h"

namespace zeljixo {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::JobTree;
using testing::ServiceHarness;

// Checks which job values a log layout can see at each moment, by printing all ten on each line
// and splitting the lines again. Two tests run whole actions, dispJobInfo and getJobResults, over
// job directories built by JobTree; the last calls setJobInfoValues and removeJobInfoValues
// directly. The order of these suffixes ties the parts together: valuesLayout prints in it, split
// reads by position, and the expected lists are written in it, so a change here has to be made in
// those lists too.
constexpr const char* kSuffixes[] = {".JobID",         ".JobName",      ".JobStatus",   ".JobDir",
                                     ".JobDirPath",    ".JobSubmitTime", ".JobStartTime", ".JobEndTime",
                                     ".JobHost",       ".JobRC"};

// "%p|" and then every value of the logger name's keys, each followed by '|'.
std::string valuesLayout(const std::string& loggerName) {
    // For App.Grid this gives %p|%X{App.Grid.JobID}| and so on up to the message. A key without a
    // value prints as nothing between two bars, so the positions do not shift.
    std::string layout = "%p|";
    for (const char* suffix : kSuffixes) layout += "%X{" + loggerName + suffix + "}|";
    return layout + "%m%n";
}

// A line of that layout: the ten values and the message.
struct ValuedLine {
    std::vector<std::string> values;
    std::string message;
};

// Takes the text from the first value on, without the level. It must hold at least ten bars; what
// follows the tenth is the message, which may itself contain bars, while a value may not.
ValuedLine split(const std::string& text) {
    ValuedLine line;
    std::size_t at = 0;
    for (std::size_t i = 0; i < std::size(kSuffixes); ++i) {
        const std::size_t bar = text.find('|', at);
        line.values.push_back(text.substr(at, bar - at));
        at = bar + 1;
    }
    line.message = text.substr(at);
    return line;
}

// Ten empty strings, one for each suffix; the number has to follow kSuffixes.
const std::vector<std::string> kNoValues(10);

using testing::kEndedAt;
using testing::kStartedAt;
using testing::kSubmittedAt;

class JobValuesTest : public ::testing::Test {
protected:
    std::vector<ValuedLine> lines() const {
        std::vector<ValuedLine> out;
        for (const testing::LogLine& line : harness.log()) out.push_back(split(line.text));
        return out;
    }

    // The name in the layout has to be the request's logger name, as the keys are formed from that
    // name; otherwise the columns would stay empty.
    ServiceHarness harness{valuesLayout("App.Grid")};
    JobTree tree{harness};
};

// The files in each directory decide its state: job.id and host give Running, job.id alone
// Submitted, time.end.0 Finished with return code 0, and a directory without markers Invalid.
TEST_F(JobValuesTest, EachStateLineShowsItsOwnJobsValuesAndNoOtherLineShowsAny) {
    const fs::path running = tree.job("running");
    tree.marker(running, "job.id.J1", kSubmittedAt);
    tree.marker(running, "host.node1", kStartedAt);
    const fs::path invalid = tree.job("invalid");
    tree.file(invalid, "invalid.sh", "true\n");
    const fs::path waiting = tree.job("waiting");
    tree.marker(waiting, "job.id.J2", kSubmittedAt);
    const fs::path done = tree.job("done");
    tree.marker(done, "job.id.J3", kSubmittedAt);
    tree.marker(done, "host.node3", kStartedAt);
    tree.marker(done, "time.end.0", kEndedAt);
    harness.request().jobSelector = harness.text("ALL");
    ASSERT_EQ(dispJobInfo(&harness.request()), 0u);

    const auto path = [](const fs::path& dir) { return dir.string(); };
    const auto name = [](const fs::path& dir) { return dir.filename().string(); };
    const std::string s = testing::kSubmittedText, t = testing::kStartedText, e = testing::kEndedText;
    std::vector<std::vector<std::string>> valued;
    for (const ValuedLine& line : lines()) {
        // State lines are told apart by their two leading blanks. The other lines must show
        // nothing, which fails if one job's values are still in the map when a later line is
        // logged.
        if (line.message.starts_with("  ")) {
            valued.push_back(line.values);
        } else {
            EXPECT_EQ(line.values, kNoValues) << line.message;
        }
    }
    EXPECT_THAT(valued,
                ElementsAre(std::vector<std::string>{"J1", "running", "Running", name(running), path(running), s, t,
                                                     "", "node1", ""},
                            std::vector<std::string>{"", "invalid", "Invalid", name(invalid), path(invalid), "", "",
                                                     "", "", ""},
                            // The line shows "-" for the start and the host; the values stay empty.
                            std::vector<std::string>{"J2", "waiting", "Submitted", name(waiting), path(waiting), s,
                                                     "", "", "", ""},
                            std::vector<std::string>{"J3", "done", "Finished", name(done), path(done), s, t, e,
                                                     "node3", "0"}));
}

TEST_F(JobValuesTest, TheValuesAreTheRealOnesWithGenericOutputAndGoneBeforeACollection) {
    harness.request().genericOutput = 1;
    const fs::path failed = tree.job("failed");
    tree.marker(failed, "job.id.J4", kSubmittedAt);
    // The end of the marker's name supplies the return code: time.end.2 shows up below as the
    // value 2. There is no host marker, so the start time and the host stay empty.
    tree.marker(failed, "time.end.2", kEndedAt);
    harness.grid.jobs[u"J4"] = {kGridJobFailed, u"", 0, 0, 0};
    // Given in lower case on purpose: the job J4 is still selected.
    harness.request().jobSelector = harness.text("j4");
    harness.request().gridResultsDir = harness.text((harness.scratch() / "out").string());
    fs::create_directories(harness.scratch() / "out");
    ASSERT_EQ(getJobResults(&harness.request()), 0u) << harness.logDump();

    std::vector<ValuedLine> stateLines;
    for (const ValuedLine& line : lines()) {
        // The message hides the identifier behind XXXX, yet the values on the same line are the
        // real ones. Lines of the collection fall into the other branch and must carry none.
        if (line.message.starts_with("  XXXX")) {
            stateLines.push_back(line);
        } else {
            EXPECT_EQ(line.values, kNoValues) << line.message;
        }
    }
    ASSERT_EQ(stateLines.size(), 1u);
    EXPECT_THAT(stateLines[0].message, HasSubstr("has Failed:"));
    EXPECT_EQ(stateLines[0].values,
              (std::vector<std::string>{"J4", "failed", "Failed", failed.filename().string(), failed.string(),
                                        "18DEC2026:08:00:00", "", "18DEC2026:09:10:45", "", "2"}));
    EXPECT_THAT(harness.logTexts("INFO"), ::testing::Contains(HasSubstr("Moved job information to")));
}

// The keys are the request's logger name and the suffix, whatever that name.
TEST(JobValues, KeysBeginWithTheLoggerNameAndAStateWordWithoutTextLeavesItsValueEmpty) {
    ServiceHarness harness(valuesLayout("Batch.Jobs"));
    // Has to match the name in the layout above. The keys are kept between calls and formed again
    // when the logger name differs, so a name other than App.Grid also exercises that step: the
    // first key becomes Batch.Jobs.JobID.
    harness.request().loggerName = harness.text("Batch.Jobs");
    const std::u16string id = u"J9", name = u"nine", dir = u"ZELJIXO-x_nine", path = u"/w/u/ZELJIXO-x_nine";
    // Zeroed, so the times, host and return code are texts of length 0 and must come out as empty
    // values.
    JobInfo info{};
    // The record only points into the strings above, which have to outlive the calls; the lengths
    // are counted in char16_t units.
    info.jobId = {id.data(), 2};
    info.jobName = {name.data(), 4};
    info.jobDir = {dir.data(), static_cast<std::int64_t>(dir.size())};
    info.jobDirPath = {path.data(), static_cast<std::int64_t>(path.size())};
    const struct {
        MessageCode stateWord;
        const char* text;
    } cases[] = {{gridmsg::kStateFailed, "Failed"}, {gridmsg::kStateInvalid, "Invalid"}, {qx::gridMessage(2040), ""}};
    // The last word has no message text, so the status has length 0: its column is empty while the
    // other values are still set.
    for (const auto& c : cases) {
        // The log grows over the three rows; reading from this mark on leaves just the two lines
        // of the current one.
        const std::size_t mark = harness.log().size();
        EXPECT_EQ(setJobInfoValues(&harness.request(), &info, c.stateWord), 0u);
        logGridText(harness.request(), kLevelInfo, u"with");
        removeJobInfoValues(&harness.request());
        logGridText(harness.request(), kLevelInfo, u"without");
        const auto logged = harness.logFrom(mark);
        ASSERT_EQ(logged.size(), 2u);
        EXPECT_EQ(split(logged[0].text).values,
                  (std::vector<std::string>{"J9", "nine", c.text, "ZELJIXO-x_nine", "/w/u/ZELJIXO-x_nine", "", "",
                                            "", "", ""}));
        EXPECT_EQ(split(logged[1].text).values, kNoValues);
    }
}

}  // namespace
}  // namespace zeljixo
