// The kernel search: the path-list walk, the failure texts it builds, and the
// four sources in their order.
#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "boot/boot_test_support.h"
#include "boot/kernel_boot.h"
#include "tests/support/library_file.h"

namespace zeljixo {
namespace {

using namespace zeljixo::testing;

// The system's message for ENOENT, 25 bytes long, which the failure texts below begin with when
// the kernel file is missing.
constexpr std::string_view kNoSuchFile = "No such file or directory";

// Prepares a block as bootKernel and chooseKernelFile would, so that the path-list walk can be
// called alone. The block starts zeroed, which gives the copied file name its terminator and the
// failure text a length of 0. The name must be shorter than kKernelFileNameUnits.
BootBlock blockFor(std::u16string_view file = u"qxmk.so", std::int64_t capacity = kSearchTextSize) {
    BootBlock block{};
    block.errorTextCapacity = capacity;
    std::copy(file.begin(), file.end(), block.kernelFileName);
    return block;
}

// Clearing the handle makes a second call do nothing, which TearDown relies on after tests that
// released the library themselves. bootEntry keeps its old value and must not be called
// afterwards.
void releaseFound(BootBlock& block) {
    if (block.kernelLibrary) freeModule(block.kernelLibrary);
    block.kernelLibrary = nullptr;
}

class PathList : public ::testing::Test {
protected:
    // Recording begins before each test, so loadsTried lists just the paths this test made the
    // loader try.
    void SetUp() override { recordLoads(); }
    BootTestScope scope_;
};

TEST_F(PathList, TheFirstDirectoryWithTheBootEntryEndsTheWalk) {
    BootBlock block = blockFor();
    // The good directory stands second of three: the first must fail without ending the walk, and
    // the third must not be reached.
    const std::string list = "/nonexistent;" + kGoodKernelDir.string() + ";" + kNoEntryKernelDir.string();
    ASSERT_TRUE(loadKernelFromPathList(wide(list), block));
    EXPECT_NE(block.bootEntry, nullptr);
    EXPECT_NE(block.kernelLibrary, nullptr);
    EXPECT_EQ(loadsTried(), (std::vector<std::string>{"/nonexistent/qxmk.so", (kGoodKernelDir / "qxmk.so").string()}));
    releaseFound(block);
}

TEST_F(PathList, DoubledSeparatorsAroundTwoDirectoriesTryThoseTwoOnly) {
    BootBlock block = blockFor();
    // The list splits into "", "", "/first", "", "/second" and "". The empty entries are skipped,
    // not taken as the current directory, and the text belongs to the last attempt.
    EXPECT_FALSE(loadKernelFromPathList(u";;/first;;/second;;", block));
    EXPECT_EQ(loadsTried(), (std::vector<std::string>{"/first/qxmk.so", "/second/qxmk.so"}));
    EXPECT_EQ(block.text(), std::string(kNoSuchFile) + ":  /second/qxmk.so");
}

TEST_F(PathList, AnEmptyListTriesNothingAndBuildsNoText) {
    for (std::u16string_view list : {u"", u";", u";;;"}) {
        BootBlock block = blockFor();
        EXPECT_FALSE(loadKernelFromPathList(list, block));
        // The length is still the 0 from blockFor, because without an attempt nothing writes to
        // the text.
        EXPECT_EQ(block.errorTextLength, 0);
    }
    EXPECT_TRUE(loadsTried().empty());
}

TEST_F(PathList, ALibraryWithoutTheBootEntryIsUnloadedAndNamed) {
    BootBlock block = blockFor();
    const fs::path library = kNoEntryKernelDir / "qxmk.so";
    // The load succeeds and only the symbol lookup fails. tryDirectory takes the error code before
    // it frees the library, so that freeing cannot replace the reason.
    EXPECT_FALSE(loadKernelFromPathList(wide(kNoEntryKernelDir.string()), block));
    EXPECT_EQ(block.bootEntry, nullptr);
    EXPECT_EQ(block.kernelLibrary, nullptr);
    EXPECT_FALSE(isLoaded(library));
    // The loader names the symbol; the path tried comes last.
    const std::string text(block.text());
    EXPECT_NE(text.find("qxBoot"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(":  " + library.string())) << text;
}

// The loader's reason comes first, and the path tried once, after it; a long
// path does not push the reason out of the text.
TEST_F(PathList, AFileThatIsNoLibraryGivesTheLoadersReasonThenThePath) {
    // The process id keeps test runs going on at the same time out of each other's directories.
    const fs::path top = fs::temp_directory_path() / ("boot-test-" + std::to_string(::getpid()));
    // 220 letters are still a valid file name, but with the directories around it the path no
    // longer fits the 256-byte text behind a reason.
    const fs::path deep = top / std::string(220, 'd');
    std::string reason;
    for (const fs::path& directory : {top, deep}) {
        fs::create_directories(directory);
        std::ofstream(directory / "qxmk.so") << "not a library";
        BootBlock block = blockFor();
        EXPECT_FALSE(loadKernelFromPathList(wide(directory.string()), block));
        const std::string text(block.text());
        // The reason is taken from the first round and then expected again in the second, so the
        // long path may neither change nor shorten it.
        if (reason.empty()) reason = text.substr(0, text.find(":  "));
        EXPECT_FALSE(reason.empty());
        EXPECT_NE(reason, "LoadLibrary failed");
        // A slash here would mean that the loader's message still carried the path, which would
        // then appear twice in the text.
        EXPECT_EQ(reason.find('/'), std::string::npos) << reason;
        const std::string path = (directory / "qxmk.so").string();
        // Beyond 255 bytes the path is left out, and the reason stays.
        EXPECT_EQ(text, reason + ":  " + (directory == top ? path : "")) << text;
    }
    fs::remove_all(top);
}

TEST_F(PathList, ALibraryCutShortIsRefusedAndNamed) {
    const fs::path directory = fs::temp_directory_path() / ("boot-cut-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    const fs::path kernel = directory / "qxmk.so";
    // The cut is made on a copy, since the built kernel is needed whole by the other tests.
    fs::copy_file(kGoodKernelDir / "qxmk.so", kernel);
    fs::resize_file(kernel, testsupport::loadedBytes(kernel) / 2);
    BootBlock block = blockFor();
    EXPECT_FALSE(loadKernelFromPathList(wide(directory.string()), block));
    // The reason comes from the platform layer and passes through messageFor like any other
    // message, followed by separator and path.
    EXPECT_EQ(block.text(), std::string(platform::kCutShortReason) + ":  " + kernel.string());
    fs::remove_all(directory);
}

TEST_F(PathList, OnlyTheLastFailedAttemptsTextSurvives) {
    BootBlock block = blockFor();
    // The first entry fails at the symbol and the second at the file. Each attempt builds its text
    // from the start, so no part of the first reason remains.
    const std::string list = kNoEntryKernelDir.string() + ";/nonexistent";
    EXPECT_FALSE(loadKernelFromPathList(wide(list), block));
    EXPECT_EQ(block.text(), std::string(kNoSuchFile) + ":  /nonexistent/qxmk.so");
}

// The loader's failure as the seam reports it, made to order.
struct FailureCase {
    // Names the case in the test's output.
    const char* what;
    bool exists;             // whether the file that failed to load is there
    int statErrno;           // when it is not: why
    const char* loaderText;  // when it is: the loader's text
    const char* text;        // the failure text of /m/qxmk.so
};
// GoogleTest finds this function by the parameter's type and prints the name of the case with a
// failure.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

class FailureText : public ::testing::TestWithParam<FailureCase> {
protected:
    BootTestScope scope_;
};

// The replaced system calls are lambdas that capture nothing, so they reach the running case
// through this pointer. It must be set before the walk starts.
const FailureCase* currentFailure = nullptr;

TEST_P(FailureText, IsTheMessageThenTheSeparatorThenThePath) {
    currentFailure = &GetParam();
    platform::SystemCalls& calls = platform::systemCalls();
    // Each load fails, so tryDirectory takes its code from lastError and builds the text from the
    // case's values.
    calls.dlopen = [](const char*, int) -> void* { return nullptr; };
    calls.dlerror = [] { return const_cast<char*>(currentFailure->loaderText); };
    // The answer decides where the reason comes from: the errno when the file is missing, the
    // loader's text when it is there.
    calls.stat = [](const char*, struct stat*) {
        errno = currentFailure->statErrno;
        return currentFailure->exists ? 0 : -1;
    };
    BootBlock block = blockFor();
    // An older text is planted so that the case with code 0 can show that tryDirectory leaves it
    // alone; the other cases must replace it.
    std::strcpy(block.errorText, "earlier");
    block.errorTextLength = 7;
    EXPECT_FALSE(loadKernelFromPathList(u"/m", block));
    EXPECT_EQ(block.text(), GetParam().text) << GetParam().what;
}

// The period rule looks only at the next-to-last character. "The file is damaged. " loses two
// bytes there, while "Damaged." has a 'd' in that place and stays. ". " is not empty when the
// numbered fallback is considered and becomes empty only afterwards, so it gives "LoadLibrary
// failed" without a status.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureText,
    ::testing::Values(
        FailureCase{"a missing file", false, ENOENT, nullptr, "No such file or directory:  /m/qxmk.so"},
        FailureCase{"a code without a message", false, 4000, nullptr,
                    "LoadLibrary failed with status 4000:  /m/qxmk.so"},
        FailureCase{"a sentence loses its final period and blank", true, 0, "The file is damaged. ",
                    "The file is damaged:  /m/qxmk.so"},
        FailureCase{"a period that is not next-to-last stays", true, 0, "Damaged.", "Damaged.:  /m/qxmk.so"},
        FailureCase{"a message that is only a period and blank is no message", true, 0, ". ",
                    "LoadLibrary failed:  /m/qxmk.so"},
        FailureCase{"error code 0 builds no text", false, 0, nullptr, "earlier"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The loader gives "No such file or directory" (25 bytes) for "/m/qxmk.so"
// (10 bytes); each piece enters the text only when it fits with a terminator.
TEST(FailureTextCapacity, EachPieceOnlyWhenItFits) {
    BootTestScope scope;
    // The steps follow from the sizes plus one byte for the terminator. The message needs 26 and
    // the 18-byte fallback 19. The separator needs 4 after nothing, 22 after the fallback and 29
    // after the message. The path needs 3 + 10 + 1 = 14 after a bare separator and 28 + 10 + 1 =
    // 39 after the message.
    const struct {
        std::int64_t capacity;
        const char* text;
    } cases[] = {
        {0, ""},
        {3, ""},
        {4, ":  "},
        {13, ":  "},
        {14, ":  /m/qxmk.so"},
        {18, ":  /m/qxmk.so"},
        {19, "LoadLibrary failed"},
        {21, "LoadLibrary failed"},
        {22, "LoadLibrary failed:  "},
        {25, "LoadLibrary failed:  "},
        {26, "No such file or directory"},
        {28, "No such file or directory"},
        {29, "No such file or directory:  "},
        {38, "No such file or directory:  "},
        {39, "No such file or directory:  /m/qxmk.so"},
        {256, "No such file or directory:  /m/qxmk.so"},
    };
    // A larger capacity can lose the path again: at 18 the text is separator and path, at 19 the
    // fallback fits and takes their room. Each piece is judged by what stands before it.
    for (const auto& c : cases) {
        BootBlock block = blockFor(u"qxmk.so", c.capacity);
        EXPECT_FALSE(loadKernelFromPathList(u"/m", block));
        EXPECT_EQ(block.text(), c.text) << "capacity " << c.capacity;
        // The length stays below the capacity because the terminator must fit as well. For
        // capacity 0 the text is empty, and the bound is raised to 1 since 0 < 0 cannot hold.
        EXPECT_LT(block.errorTextLength, std::max<std::int64_t>(c.capacity, 1));
    }
}

TEST(FailureTextCapacity, APathThatDoesNotFitAfterTheMessageLeavesTheSeparator) {
    BootTestScope scope;
    // The path has 241 + 1 + 7 = 249 bytes. It would fit the 256 alone, but after the 28 bytes of
    // message and separator it would need 278, so it is left out whole instead of being cut.
    const std::string directory = "/" + std::string(240, 'd');
    BootBlock block = blockFor();
    EXPECT_FALSE(loadKernelFromPathList(wide(directory), block));
    EXPECT_EQ(block.text(), std::string(kNoSuchFile) + ":  ");
}

TEST(AssembledPath, APathThatDoesNotFitIsNotTriedAndBuildsNoText) {
    BootTestScope scope;
    recordLoads();
    // directory + '/' + "qxmk.so" + terminator: 1015 + 1 + 7 + 1 = 1024 units,
    // in names short enough for the file system to look for.
    std::string fits;
    while (fits.size() < 1015) fits += "/" + std::string(100, 'f');
    // Ten names of 101 units give 1010, so the loop adds an eleventh and ends at 1111. The cut to
    // 1015 leaves a short last name and the longest directory that is tried.
    fits.resize(1015);
    // One unit more makes 1016 + 1 + 7 + 1 = 1025, just over kKernelPathUnits.
    const std::string tooLong = fits + "t";
    BootBlock block = blockFor();
    EXPECT_FALSE(loadKernelFromPathList(wide(tooLong), block));
    EXPECT_TRUE(loadsTried().empty());
    EXPECT_EQ(block.errorTextLength, 0);

    // The entry that is too long comes last, so the text seen below shows that it neither replaced
    // nor cleared the one before it.
    EXPECT_FALSE(loadKernelFromPathList(wide(fits + ";" + tooLong), block));
    ASSERT_EQ(loadsTried().size(), 1u);
    EXPECT_EQ(loadsTried()[0], fits + "/qxmk.so");
    // That attempt's text stays: the path alone would not fit the 256 bytes.
    EXPECT_EQ(block.text(), std::string(kNoSuchFile) + ":  ");
}

// --- the sources --------------------------------------------------------------

class Search : public ::testing::Test {
protected:
    // The pretended home does not exist. A search that finds nothing earlier therefore ends with
    // one failed load, the path that ownAttempt gives.
    void SetUp() override {
        recordLoads();
        pretendProgramIs(home_.string() + "/zeljixo");
    }
    // Releases what the last search found, so tests need to release only between two searches.
    void TearDown() override { releaseFound(block_); }

    // Runs the whole findKernel with a new block whose file name is empty, because
    // chooseKernelFile has to fill it in. The old block is overwritten, so a library found earlier
    // must be released first or its handle is lost.
    bool search(std::vector<std::string> words) {
        args_.emplace(std::move(words));
        block_ = blockFor(u"");
        return findKernel(args_->count(), args_->vector(), block_);
    }
    // The path tried last when the other sources yield nothing.
    std::string ownAttempt(const char* file = "qxmk.so") const {
        return (home_ / "core/zelext" / file).string();
    }

    BootTestScope scope_;
    const fs::path home_ = "/nonexistent-home";
    std::optional<ArgumentWords> args_;
    BootBlock block_{};
};

TEST_F(Search, WithNothingSetOnlyTheProgramsOwnDirectoryIsTried) {
    EXPECT_FALSE(search({"zeljixo"}));
    EXPECT_EQ(loadsTried(), std::vector<std::string>{ownAttempt()});
    EXPECT_EQ(block_.text(), std::string(kNoSuchFile) + ":  " + ownAttempt());
    // searchOwnDirectory sets the variable only after a find, so a failed search leaves the
    // environment without it.
    EXPECT_EQ(variable("QXPATH"), std::nullopt);
}

TEST_F(Search, TheSourcesComeInTheirOrder) {
    ::setenv("QXMK", "/from-qxmk", 1);
    ::setenv("QXPATH", "/from-qxpath", 1);
    // All four places lack a kernel, so each source falls through to the next and the recorded
    // loads show their order.
    EXPECT_FALSE(search({"zeljixo", "-setqxpath", "/from-line"}));
    EXPECT_EQ(loadsTried(), (std::vector<std::string>{"/from-line/qxmk.so", "/from-qxmk/qxmk.so",
                                                      "/from-qxpath/qxmk.so", ownAttempt()}));
}

TEST_F(Search, EachSourceCanFindTheKernel) {
    const std::string good = kGoodKernelDir.string();
    // A good directory is given to one source at a time, with the others empty, so each find can
    // come only from the source under test.
    EXPECT_TRUE(search({"zeljixo", "-setqxpath", good}));
    releaseFound(block_);
    // Only a find in the program's own directory sets QXPATH.
    EXPECT_EQ(variable("QXPATH"), std::nullopt);

    ::setenv("QXMK", good.c_str(), 1);
    EXPECT_TRUE(search({"zeljixo"}));
    releaseFound(block_);
    ::unsetenv("QXMK");

    ::setenv("QXPATH", good.c_str(), 1);
    EXPECT_TRUE(search({"zeljixo"}));
    releaseFound(block_);
    // The value is the one set above; a find through QXPATH does not rewrite it.
    EXPECT_EQ(variable("QXPATH"), good);
}

// Also from a directory whose name is not UTF-8: it is used as it is.
TEST_F(Search, AKernelInTheProgramsOwnDirectoryBecomesQxpath) {
    // The byte E9 followed by a digit is not valid UTF-8. Both names must come through the wide
    // form and back into QXPATH with the same bytes.
    for (const char* name : {"boot-home-", "boot-home-\xE9"}) {
        // The round before left QXPATH pointing at its own directory, and that source is searched
        // ahead of the program's directory.
        clearSearchVariables();
        const fs::path home = fs::temp_directory_path() / (name + std::to_string(::getpid()));
        fs::create_directories(home / "core");
        // The link puts the built kernel below the pretended home without a copy. QXPATH is
        // expected to hold the path through the link, not its target.
        fs::create_directory_symlink(kGoodKernelDir, home / "core/zelext");
        pretendProgramIs((home / "zeljixo").string());
        EXPECT_TRUE(search({"zeljixo"}));
        EXPECT_EQ(variable("QXPATH"), (home / "core/zelext").string());
        releaseFound(block_);
        // Removes the link itself and not the kernel directory it points to.
        fs::remove_all(home);
    }
}

TEST_F(Search, WithoutAUsableProgramPathTheDirectoryIsRelative) {
    // An empty program path and one without a separator both give ownKernelDirectory nothing to
    // cut a directory from.
    for (const char* program : {"", "zeljixo"}) {
        pretendProgramIs(program);
        recordLoads();
        EXPECT_FALSE(search({"zeljixo"}));
        EXPECT_EQ(loadsTried(), std::vector<std::string>{"core/zelext/qxmk.so"}) << program;
    }
    // The third way to have no program path: the system call that reads it fails.
    platform::systemCalls().readlink = [](const char*, char*, std::size_t) -> ssize_t { return -1; };
    recordLoads();
    EXPECT_FALSE(search({"zeljixo"}));
    EXPECT_EQ(loadsTried(), std::vector<std::string>{"core/zelext/qxmk.so"});
}

TEST_F(Search, OnlyTheFirstSetqxpathCountsAndItIsMatchedWithCase) {
    // The good directory comes second and must stay untried. searchCommandLine returns with the
    // result of the first option, and the search moves on to the next source.
    EXPECT_FALSE(search({"zeljixo", "-setqxpath", "/first", "-setqxpath", kGoodKernelDir.string()}));
    EXPECT_EQ(loadsTried(), (std::vector<std::string>{"/first/qxmk.so", ownAttempt()}));

    recordLoads();
    // In capitals the word is not the option, so even a good directory after it is ignored.
    EXPECT_FALSE(search({"zeljixo", "-SETQXPATH", kGoodKernelDir.string()}));
    EXPECT_EQ(loadsTried(), std::vector<std::string>{ownAttempt()});
}

TEST_F(Search, ASetqxpathWithoutAUsableListIsPassedOver) {
    recordLoads();
    // An empty list ends the walk before any attempt, and the search goes on to its other sources.
    EXPECT_FALSE(search({"zeljixo", "-setqxpath", ""}));
    EXPECT_EQ(loadsTried(), std::vector<std::string>{ownAttempt()});
    recordLoads();
    // Here the option is the last word, so there is no entry after it to read.
    EXPECT_FALSE(search({"zeljixo", "-setqxpath"}));
    EXPECT_EQ(loadsTried(), std::vector<std::string>{ownAttempt()});
}

// Paths are bytes here: a directory whose name is not UTF-8 is tried as it
// is, and so are the other entries of its list.
TEST_F(Search, DirectoriesThatAreNotUtf8AreTriedAsTheyAre) {
    // In Latin-1 the byte E9 is a letter, but standing alone it is not valid UTF-8.
    const std::string latin1 = "/caf\xE9";
    const std::string good = kGoodKernelDir.string();
    EXPECT_TRUE(search({"zeljixo", "-setqxpath", latin1 + ";" + good}));
    // The strange directory is tried with its byte unchanged, and its failure does not keep the
    // second entry from being found.
    EXPECT_EQ(loadsTried(), (std::vector<std::string>{latin1 + "/qxmk.so", (kGoodKernelDir / "qxmk.so").string()}));
    releaseFound(block_);

    for (const char* name : {"QXMK", "QXPATH"}) {
        // The first round leaves QXMK set, which comes before QXPATH and would hide the variable
        // of the second round.
        clearSearchVariables();
        recordLoads();
        ::setenv(name, (latin1 + ";" + good).c_str(), 1);
        EXPECT_TRUE(search({"zeljixo"})) << name;
        EXPECT_EQ(loadsTried().front(), latin1 + "/qxmk.so") << name;
        releaseFound(block_);
    }

    // QXPATH still names the good directory from the loop, and with it the program's own directory
    // would not be reached.
    clearSearchVariables();
    recordLoads();
    pretendProgramIs("/opt/\xE9t\xE9/zeljixo");
    EXPECT_FALSE(search({"zeljixo"}));
    EXPECT_EQ(loadsTried(), std::vector<std::string>{"/opt/\xE9t\xE9/core/zelext/qxmk.so"})
        << "never the relative directory";
    EXPECT_EQ(block_.text(), std::string(kNoSuchFile) + ":  /opt/\xE9t\xE9/core/zelext/qxmk.so");
}

TEST_F(Search, VariablesThatAreEmptyOrTooLongCountAsNotSet) {
    ::setenv("QXMK", "", 1);
    // A value needs a terminator in the buffer too, so 2047 units are the most that fit and these
    // 2048 are one too many.
    const std::string tooLong = "/" + std::string(kEnvironmentValueUnits - 1, 'x');  // 2048 units
    ::setenv("QXPATH", tooLong.c_str(), 1);
    EXPECT_FALSE(search({"zeljixo"}));
    EXPECT_EQ(loadsTried(), std::vector<std::string>{ownAttempt()});

    // One unit less fits its buffer and is tried (as far as its path fits).
    const std::string fits = kGoodKernelDir.string() + ";/" + std::string(kEnvironmentValueUnits - 3 - kGoodKernelDir.string().size(), 'x');
    ASSERT_EQ(fits.size(), kEnvironmentValueUnits - 1);
    ::setenv("QXPATH", fits.c_str(), 1);
    // The first entry already holds the kernel, so the endless-looking second one is not reached.
    EXPECT_TRUE(search({"zeljixo"}));
}

TEST_F(Search, QxmkWithoutTheKernelFallsThroughToTheOwnDirectory) {
    ::setenv("QXMK", kTestLibs.c_str(), 1);
    // The variable is usable, but its directory has no kernel file directly in it. The search goes
    // on, and the text of the last attempt replaces that of QXMK.
    EXPECT_FALSE(search({"zeljixo"}));
    EXPECT_EQ(loadsTried(), (std::vector<std::string>{(kTestLibs / "qxmk.so").string(), ownAttempt()}));
    EXPECT_EQ(block_.text(), std::string(kNoSuchFile) + ":  " + ownAttempt());
}

TEST_F(Search, QxdebugChoosesTheDebugKernelFile) {
    struct Case {
        const char* what;
        std::optional<std::string> qxdebug;
        std::vector<std::string> words;
        const char* file;
    };
    // Only being set, not empty and short enough counts, so "0" chooses the debug kernel as well.
    // 2048 units do not fit the buffer and count as not set, while 2047 do fit. The "-set" rows
    // work because the options are applied before the file is chosen, and they also override an
    // inherited value, as the last row shows.
    const Case cases[] = {
        {"not set", std::nullopt, {"zeljixo"}, "qxmk.so"},
        {"empty", "", {"zeljixo"}, "qxmk.so"},
        {"1", "1", {"zeljixo"}, "qxmkd.so"},
        {"0 is not empty", "0", {"zeljixo"}, "qxmkd.so"},
        {"bytes that are not UTF-8 are not empty", "\xFF", {"zeljixo"}, "qxmkd.so"},
        {"too long for its buffer", std::string(kEnvironmentValueUnits, 'y'), {"zeljixo"}, "qxmk.so"},
        {"just fits its buffer", std::string(kEnvironmentValueUnits - 1, 'y'), {"zeljixo"}, "qxmkd.so"},
        {"-set before the search", std::nullopt, {"zeljixo", "-set", "QXDEBUG", "1"}, "qxmkd.so"},
        {"-set qxdebug", std::nullopt, {"zeljixo", "-set", "qxdebug", "x"}, "qxmkd.so"},
        {"-set to empty", "1", {"zeljixo", "-set", "QXDEBUG", ""}, "qxmk.so"},
    };
    for (const Case& c : cases) {
        // Rows leave QXDEBUG behind, through setenv or through "-set", and it would choose the
        // file for the next row.
        clearSearchVariables();
        if (c.qxdebug) ::setenv("QXDEBUG", c.qxdebug->c_str(), 1);
        recordLoads();
        // No directory holds a kernel in these rows; what counts is the file name chosen and the
        // one path tried with it.
        EXPECT_FALSE(search(c.words));
        EXPECT_EQ(block_.fileName(), wide(c.file)) << c.what;
        EXPECT_EQ(loadsTried(), std::vector<std::string>{ownAttempt(c.file)}) << c.what;
    }
}

TEST_F(Search, SetOptionsActOnTheSearchTheyArePartOf) {
    const std::string good = kGoodKernelDir.string();
    // The option writes QXPATH before the sources are read, so the third source finds the kernel
    // in the same call.
    EXPECT_TRUE(search({"zeljixo", "-set", "QXPATH", good}));
    releaseFound(block_);

    clearSearchVariables();
    recordLoads();
    // Case matters in the option's name: the lower-case spelling sets CMDLINE_QXPATH, which the
    // search does not read, so the good directory is not tried.
    EXPECT_FALSE(search({"zeljixo", "-set", "qxpath", good}));
    EXPECT_EQ(variable("CMDLINE_QXPATH"), good);
    EXPECT_EQ(variable("QXPATH"), std::nullopt);
    EXPECT_EQ(loadsTried(), std::vector<std::string>{ownAttempt()});
}

}  // namespace
}  // namespace zeljixo
