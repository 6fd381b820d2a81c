/*
 * Checks the job file's text form from both ends: what formatJobFile writes must come back
 * unchanged through parseJobFile, and handwritten texts show which input is passed over and which
 * is refused with a reason.
 */
#include "runtime/grid/job_file.h"

#include <gtest/gtest.h>

namespace qxgrid {
namespace {

TEST(JobFile, RoundTripsValuesThatHoldLineEndsAndBlanks) {
    JobFile job;
    job.argumentText = "\"ZELRUNCOMMAND:'echo a\nb\n\n'\",\"ZELBATCHWRKDIR:'/w/d'\"";
    job.batchCommand = "/bin/sh";
    // The empty argument in the middle must survive as an element of its own.
    job.batchArguments = {"-e", "", "two words"};
    job.codeset = "ISO-8859-1";
    job.submitDirectory = "/home/me/dir with blank";
    job.terminationGraceMs = 250;
    job.forgetAfterSeconds = 3600.5;
    std::string error;
    const std::optional<JobFile> back = parseJobFile(formatJobFile(job), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->argumentText, job.argumentText);
    EXPECT_EQ(back->batchCommand, job.batchCommand);
    EXPECT_EQ(back->batchArguments, job.batchArguments);
    EXPECT_EQ(back->codeset, job.codeset);
    EXPECT_EQ(back->submitDirectory, job.submitDirectory);
    EXPECT_EQ(back->terminationGraceMs, 250);
    EXPECT_DOUBLE_EQ(back->forgetAfterSeconds, 3600.5);
}

TEST(JobFile, UnknownFieldsArePassedOver) {
    std::string error;
    // The unknown field's count must still be honoured, or "arguments" would not be found behind
    // it.
    const auto back = parseJobFile("future 3\nabc\narguments 1\nx\n", &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->argumentText, "x");
}

TEST(JobFile, ADamagedFileIsRefused) {
    // Cutting two bytes takes the last value's final digit and its closing line end.
    const std::string whole = formatJobFile(JobFile{"ZELBATCHZELPGM:a.sh"});
    // The others claim 99 bytes, give a count that is no number, or are well formed but lack
    // arguments.
    for (const std::string& text : {whole.substr(0, whole.size() - 2), std::string("arguments 99\nshort\n"),
                                    std::string("arguments x\n\n"), std::string("codeset 5\nUTF-8\n")}) {
        std::string error;
        EXPECT_FALSE(parseJobFile(text, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace qxgrid
