// splitPath and buildPath through the module's table, as the job set-up uses
// them: the program's path split into four parts, a destination built from a
// directory, a base name and an extension.
#include <gtest/gtest.h>

#include "runtime/fileio/test_support.h"

namespace {

using qxfiletest::FileModuleTest;
using qxfiletest::widened;

// The expected parts stand in the order in which splitPath hands them out.
struct SplitCase {
    std::u16string_view path;
    std::u16string_view directory, fileName, baseName, extension;
};

// The test also builds the path again from its parts, so a row must survive that. "/a//b" would
// not: its directory keeps one separator, "/a/", and buildPath adds none after it, which gives
// "/a/b".
const SplitCase kSplitCases[] = {
    {u"/work/user/run.sh", u"/work/user", u"run.sh", u"run", u"sh"},
    {u"run.sh", u"", u"run.sh", u"run", u"sh"},
    {u"/prog", u"/", u"prog", u"prog", u""},
    {u"a/b/archive.tar.gz", u"a/b", u"archive.tar.gz", u"archive.tar", u"gz"},
    {u"/home/u/.profile", u"/home/u", u".profile", u".profile", u""},  // a hidden name has no extension
    {u"/home/u/name.", u"/home/u", u"name.", u"name.", u""},           // nor a name ending in a dot
    {u"/home/u/name..", u"/home/u", u"name..", u"name..", u""},
    {u"/home/u/a..b", u"/home/u", u"a..b", u"a.", u"b"},
    {u"/w/d.dir/plain", u"/w/d.dir", u"plain", u"plain", u""},         // a dot in the directory is not one
    {u"C:\\jobs\\x.bat", u"", u"C:\\jobs\\x.bat", u"C:\\jobs\\x", u"bat"},  // '\' separates nothing here
    {u"/\uc791\uc5c5/\ud504\ub85c\uadf8\ub7a8.py", u"/\uc791\uc5c5", u"\ud504\ub85c\uadf8\ub7a8.py",
     u"\ud504\ub85c\uadf8\ub7a8", u"py"},
};

// Joins the module fixture with a table row as parameter, so a failing path shows up as a test of
// its own.
class SplitPath : public FileModuleTest, public ::testing::WithParamInterface<SplitCase> {};

// Takes pointer and count as they are; the expected literals carry no NUL in their length, so the
// count must leave it out too.
std::u16string_view viewOf(const WideText& text) {
    return {text.text, static_cast<std::size_t>(text.length)};
}

TEST_P(SplitPath, GivesTheFourParts) {
    const SplitCase& c = GetParam();
    WideText parts[4]{};
    ASSERT_EQ(module->splitPath(module, c.path.data(), static_cast<std::int64_t>(c.path.size()), &parts[0],
                                &parts[1], &parts[2], &parts[3], &call),
              0u);
    EXPECT_EQ(viewOf(parts[0]), c.directory);
    EXPECT_EQ(viewOf(parts[1]), c.fileName);
    EXPECT_EQ(viewOf(parts[2]), c.baseName);
    EXPECT_EQ(viewOf(parts[3]), c.extension);
    // An empty part still needs a pointer to a NUL: "/prog" has an extension of length 0 whose
    // text[0] is readable.
    for (const WideText& part : parts) {
        ASSERT_NE(part.text, nullptr);
        EXPECT_EQ(part.text[part.length], u'\0');
    }
    // The directory, base name and extension build the path again.
    WideText rebuilt{};
    // The base name goes in, not the file name: "archive.tar" and "gz" give "archive.tar.gz"
    // again, while ".profile" with its empty extension gets no dot added.
    ASSERT_EQ(module->buildPath(module, parts[0].text, parts[0].length, parts[2].text, parts[2].length,
                                parts[3].text, parts[3].length, &rebuilt, &call),
              0u);
    EXPECT_EQ(viewOf(rebuilt), c.path);
    module->freePath(module, &rebuilt, &call);
    // The parts are released together in one call, which also has to reset the caller's pointer.
    EXPECT_EQ(module->freePathParts(module, &parts[0], &parts[1], &parts[2], &parts[3], &call), 0u);
    EXPECT_EQ(parts[0].text, nullptr);
    EXPECT_TRUE(context.recorded.empty());
}

// Turns the table's rows into tests, so a new row needs no further code.
INSTANTIATE_TEST_SUITE_P(Paths, SplitPath, ::testing::ValuesIn(kSplitCases));

// The three paths are the empty one, a directory written with its trailing separator and the root
// alone; none has a name behind its last separator.
TEST_F(FileModuleTest, SplitPathRefusesAPathWithoutAFileName) {
    for (const std::u16string_view path : {u"", u"/work/dir/", u"/"}) {
        WideText parts[4]{};
        EXPECT_EQ(module->splitPath(module, path.data(), static_cast<std::int64_t>(path.size()), &parts[0],
                                    &parts[1], &parts[2], &parts[3], &call),
                  qx::kFileBadPath)
            << qxrt::utf16ToUtf8(path);
        // A refused split must leave the outputs null, so that a caller has nothing to free.
        for (const WideText& part : parts) EXPECT_EQ(part.text, nullptr);
        // One failure is expected per path, recorded with the path as given; the list is cleared
        // below so that the count starts at 0 for the next one.
        ASSERT_EQ(context.recorded.size(), 1u);
        EXPECT_EQ(context.recorded[0].status, widened(qx::kFileBadPath));
        EXPECT_EQ(context.recorded[0].firstArgument, path);
        context.recorded.clear();
    }
}

// "/w/job.log" is 10 units long and "XYZ" follows it directly, with no NUL between. Reading on to
// the terminator would make the extension "logXYZ".
TEST_F(FileModuleTest, SplitPathReadsOnlyTheCountedUnits) {
    const std::u16string_view given = u"/w/job.logXYZ";
    WideText parts[4]{};
    ASSERT_EQ(module->splitPath(module, given.data(), 10, &parts[0], &parts[1], &parts[2], &parts[3], &call), 0u);
    EXPECT_EQ(viewOf(parts[1]), u"job.log");
    EXPECT_EQ(viewOf(parts[3]), u"log");
    module->freePathParts(module, &parts[0], &parts[1], &parts[2], &parts[3], &call);
}

struct BuildCase {
    std::u16string_view directory, name, extension, path;
};

// The directory comes with and without a trailing separator, empty and as the root alone, since
// these decide whether buildPath puts in a separator of its own.
const BuildCase kBuildCases[] = {
    {u"/work/u/ZELJIXO-job", u"run", u"sh", u"/work/u/ZELJIXO-job/run.sh"},
    {u"/work/u/ZELJIXO-job/", u"run", u"log", u"/work/u/ZELJIXO-job/run.log"},  // no doubled separator
    {u"/work", u"runcmd", u"log", u"/work/runcmd.log"},
    {u"/work", u"Makefile", u"", u"/work/Makefile"},  // no dot without an extension
    {u"", u"run", u"sh", u"run.sh"},                  // no separator without a directory
    {u"/", u"prog", u"", u"/prog"},
};

class BuildPath : public FileModuleTest, public ::testing::WithParamInterface<BuildCase> {};

// Compares the text by its count, then writes one unit behind it, and expects freePath to take the
// text back and reset both fields.
TEST_P(BuildPath, JoinsDirectoryNameAndExtension) {
    const BuildCase& c = GetParam();
    WideText path{};
    ASSERT_EQ(module->buildPath(module, c.directory.data(), static_cast<std::int64_t>(c.directory.size()),
                                c.name.data(), static_cast<std::int64_t>(c.name.size()), c.extension.data(),
                                static_cast<std::int64_t>(c.extension.size()), &path, &call),
              0u);
    EXPECT_EQ(viewOf(path), c.path);
    // The caller stores a NUL after the path: there is room for it.
    const_cast<char16_t*>(path.text)[path.length] = u'\0';
    EXPECT_EQ(module->freePath(module, &path, &call), 0u);
    EXPECT_EQ(path.text, nullptr);
    EXPECT_EQ(path.length, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, BuildPath, ::testing::ValuesIn(kBuildCases));

// Without a name there is no file to build a path for, even with a directory and an extension
// given. The record names the directory, as the name itself is empty.
TEST_F(FileModuleTest, BuildPathRefusesAnEmptyName) {
    // Starts out non-null so that a failure which left the output untouched would be noticed.
    WideText path{u"stale", 5};
    EXPECT_EQ(module->buildPath(module, u"/work", 5, u"", 0, u"sh", 2, &path, &call), qx::kFileBadPath);
    EXPECT_EQ(path.text, nullptr);
    ASSERT_EQ(context.recorded.size(), 1u);
    EXPECT_EQ(context.recorded[0].firstArgument, u"/work");
}

}  // namespace
