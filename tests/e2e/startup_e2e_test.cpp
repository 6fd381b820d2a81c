// The start of zeljixo as a user meets it: where it finds its kernel, what it
// says and how it exits when it cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/copied_tree.h"
#include "tests/e2e/run_program.h"
#include "tests/support/library_file.h"
#include "tests/e2e/temp_dir.h"

namespace zeljixo::test {
namespace {

namespace fs = std::filesystem;

const fs::path kProgram = ZELJIXO_PROGRAM;
const fs::path kTree = ZELJIXO_DIST;
const fs::path kKernelDirectory = kTree / "core" / "zelext";

class StartupTest : public ::testing::Test {
protected:
    // The variables of the kernel search are the test's to set.
    RunOptions options() const {
        RunOptions run;
        for (const char* name : {"QXMK", "QXPATH", "QXDEBUG", "CMDLINE_QXPATH", "QX_RTRACE_ON"}) {
            run.environment[name] = std::nullopt;
        }
        run.workingDirectory = scratch_.path();
        run.timeout = std::chrono::seconds(60);
        return run;
    }

    // A copy of the program in a directory of its own, without a kernel beside it.
    fs::path programAlone() {
        const fs::path copy = alone_ / "zeljixo";
        if (!fs::exists(copy)) fs::copy_file(kProgram, copy);
        return copy;
    }

    // A directory with the tree's modules but not its kernel: as QXPATH it
    // lets the kernel load its modules and shows that the search found the
    // kernel elsewhere.
    std::string modulesWithoutKernel() {
        const fs::path modules = scratch_ / "modules";
        if (!fs::exists(modules)) {
            fs::create_directory(modules);
            for (const fs::directory_entry& entry : fs::directory_iterator(kKernelDirectory)) {
                const std::string name = entry.path().filename().string();
                if (name != "qxmk.so" && name != "qxmkd.so") fs::create_symlink(entry.path(), modules / name);
            }
        }
        return modules.string();
    }

    // The failure text of a kernel missing from the program's own directory.
    std::string missingKernelText(const std::string& file = "qxmk.so") const {
        return "No such file or directory:  " + (alone_.path() / "core/zelext" / file).string() + "\n";
    }

    TempDir alone_;
    TempDir scratch_;
};

TEST_F(StartupTest, AKernelMissingFromItsTreeExits1AndNamesThePathTried) {
    const RunResult result = runProgram(programAlone(), options());
    EXPECT_EQ(result.exitStatus, 1) << describe(result);
    EXPECT_EQ(result.standardError, missingKernelText());
    EXPECT_EQ(result.standardOutput, "");
}

TEST_F(StartupTest, AKernelFileThatCannotBeLoadedIsNamedWithTheLoadersReason) {
    const fs::path program = programAlone();
    fs::create_directories(alone_ / "core/zelext");
    const fs::path kernel = alone_ / "core/zelext/qxmk.so";
    std::ofstream(kernel) << "not a library\n";

    const RunResult result = runProgram(program, options());
    EXPECT_EQ(result.exitStatus, 1) << describe(result);
    // The loader's reason, then the path tried, named once.
    const std::string& text = result.standardError;
    EXPECT_TRUE(text.ends_with(":  " + kernel.string() + "\n")) << text;
    EXPECT_EQ(text.find(kernel.string()), text.size() - kernel.string().size() - 1) << text;
    EXPECT_FALSE(text.starts_with(":")) << text;
}

// -help is a run that ends well: the kernel was found, the cradle ran the
// program, and it succeeded.
TEST_F(StartupTest, TheTreeRunsFromAnyDirectoryWithNoVariableSet) {
    RunOptions run = options();
    run.arguments = {"-help"};
    const RunResult result = runProgram(kProgram, run);
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    EXPECT_EQ(result.standardError, "");
}

TEST_F(StartupTest, AProgramThatRanAndFailedExits4WithoutAStartUpText) {
    // Nothing to do is an error of the program, not of its start.
    const RunResult result = runProgram(kProgram, options());
    EXPECT_EQ(result.exitStatus, 4) << describe(result);
    EXPECT_EQ(result.standardError.find("cradle support"), std::string::npos) << result.standardError;
}

TEST_F(StartupTest, EachSourceOfTheSearchFindsTheTree) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::map<std::string, std::optional<std::string>> environment;
    };
    const std::string tree = kKernelDirectory.string();
    const std::string modules = modulesWithoutKernel();
    const std::vector<Case> cases = {
        {"-setqxpath", {"-setqxpath", tree}, {{"QXPATH", modules}}},
        {"-setqxpath with doubled separators", {"-setqxpath", ";;/nonexistent;;" + tree + ";;"},
         {{"QXPATH", modules}}},
        {"QXMK", {}, {{"QXMK", tree}, {"QXPATH", modules}}},
        // The kernel then finds its modules beside itself.
        {"-setqxpath alone", {"-setqxpath", tree}, {{"QXPATH", std::nullopt}}},
        {"QXMK alone", {}, {{"QXMK", tree}, {"QXPATH", std::nullopt}}},
        {"QXPATH", {}, {{"QXPATH", tree}}},
        {"QXMK without the kernel, then QXPATH", {}, {{"QXMK", "/nonexistent"}, {"QXPATH", tree}}},
        {"-set QXPATH feeds QXPATH", {"-set", "QXPATH", tree}, {}},
    };
    const fs::path program = programAlone();
    for (const Case& c : cases) {
        RunOptions run = options();
        run.arguments = c.arguments;
        run.arguments.push_back("-help");
        for (const auto& [name, value] : c.environment) run.environment[name] = value;
        const RunResult result = runProgram(program, run);
        EXPECT_EQ(result.exitStatus, 0) << c.what << ": " << describe(result);
        EXPECT_EQ(result.standardError, "") << c.what;
    }
}

TEST_F(StartupTest, QxmkWithoutTheKernelFallsThroughToTheProgramsOwnDirectory) {
    RunOptions run = options();
    run.environment["QXMK"] = scratch_.path().string();
    const RunResult result = runProgram(programAlone(), run);
    EXPECT_EQ(result.exitStatus, 1) << describe(result);
    EXPECT_EQ(result.standardError, missingKernelText());
}

TEST_F(StartupTest, SetQxpathInLowerCaseSetsCmdlineQxpathAndNotQxpath) {
    RunOptions run = options();
    run.arguments = {"-set", "qxpath", kKernelDirectory.string()};
    const RunResult result = runProgram(programAlone(), run);
    // Had it set QXPATH, the search would have found the tree there.
    EXPECT_EQ(result.exitStatus, 1) << describe(result);
    EXPECT_EQ(result.standardError, missingKernelText());
}

TEST_F(StartupTest, QxdebugChoosesTheDebugKernel) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::optional<std::string> qxdebug;
        const char* file;
    };
    const std::vector<Case> cases = {
        {"-set QXDEBUG 1", {"-set", "QXDEBUG", "1"}, std::nullopt, "qxmkd.so"},
        {"-set qxdebug yes", {"-set", "qxdebug", "yes"}, std::nullopt, "qxmkd.so"},
        {"QXDEBUG=1", {}, "1", "qxmkd.so"},
        {"QXDEBUG empty", {}, "", "qxmk.so"},
    };
    const fs::path program = programAlone();
    for (const Case& c : cases) {
        RunOptions run = options();
        run.arguments = c.arguments;
        run.environment["QXDEBUG"] = c.qxdebug;
        const RunResult result = runProgram(program, run);
        EXPECT_EQ(result.exitStatus, 1) << c.what << ": " << describe(result);
        EXPECT_EQ(result.standardError, missingKernelText(c.file)) << c.what;
    }
}

// The search reads the merged vector, so a "-set" of the option file acts on it.
TEST_F(StartupTest, SetQxdebugInTheOptionFileChoosesTheDebugKernel) {
    std::ofstream(scratch_.path() / "ZELJIXO.CFG") << "-set QXDEBUG 1\n";
    const RunResult result = runProgram(programAlone(), options());
    EXPECT_EQ(result.exitStatus, 1) << describe(result);
    EXPECT_EQ(result.standardError, missingKernelText("qxmkd.so"));
}

TEST_F(StartupTest, TheDebugKernelTracesWhatItLoadsWhenAskedTo) {
    RunOptions run = options();
    run.arguments = {"-set", "QXDEBUG", "1", "-rtrace", "-help"};
    const RunResult result = runProgram(kProgram, run);
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    // Only the debug kernel traces, and only with -rtrace.
    EXPECT_NE(result.standardError.find("qxmkd: "), std::string::npos) << result.standardError;
    EXPECT_NE(result.standardError.find("qxecradl"), std::string::npos) << result.standardError;

    run.arguments = {"-rtrace", "-help"};
    const RunResult release = runProgram(kProgram, run);
    EXPECT_EQ(release.exitStatus, 0) << describe(release);
    EXPECT_EQ(release.standardError, "");

    run.arguments = {"-set", "QXDEBUG", "1", "-help"};
    const RunResult quiet = runProgram(kProgram, run);
    EXPECT_EQ(quiet.exitStatus, 0) << describe(quiet);
    EXPECT_EQ(quiet.standardError, "");
}

// A tree without its cradle: the kernel boots, the cradle does not load.
TEST_F(StartupTest, ATreeWithoutItsCradleExits3) {
    CopiedTree tree(kTree);
    tree.remove("qxecradl.so");
    const RunResult result = runProgram(tree.program(), options());
    EXPECT_EQ(result.exitStatus, 3) << describe(result);
    EXPECT_EQ(result.standardError, "Failed to load cradle support\n");
    EXPECT_EQ(result.standardOutput, "");
}

// A library cut short (a full disk, a partial install) would end the program
// with SIGBUS inside the loader: it is refused as if it could not be loaded,
// and a catalog cut short is as if it were missing, so English shows.
TEST_F(StartupTest, ALibraryCutShortIsRefusedWithoutASignal) {
    CopiedTree tree(kTree);
    const char* kCutShort = "the file ends before the segments it declares:  ";

    tree.cut("qxmk.so", testsupport::loadedBytes(tree.part("qxmk.so")) / 2);
    RunResult result = runProgram(tree.program(), options());
    EXPECT_EQ(result.signal, 0) << describe(result);
    EXPECT_EQ(result.exitStatus, 1) << describe(result);
    EXPECT_EQ(result.standardError, kCutShort + tree.part("qxmk.so").string() + "\n");

    tree.cut("qxmk.so", tree.builtSize("qxmk.so"));
    tree.cut("qxecradl.so", testsupport::loadedBytes(tree.part("qxecradl.so")) / 2);
    result = runProgram(tree.program(), options());
    EXPECT_EQ(result.signal, 0) << describe(result);
    EXPECT_EQ(result.exitStatus, 3) << describe(result);
    EXPECT_EQ(result.standardError, "Failed to load cradle support\n");

    tree.cut("qxecradl.so", tree.builtSize("qxecradl.so"));
    tree.cut("lexbja.so", testsupport::loadedBytes(tree.part("lexbja.so")) / 2);
    RunOptions run = options();
    run.arguments = {"-help"};
    const RunResult english = runProgram(tree.program(), run);
    run.environment["LANG"] = "ja_JP.UTF-8";
    run.environment["LC_ALL"] = std::nullopt;
    run.environment["LC_MESSAGES"] = std::nullopt;
    result = runProgram(tree.program(), run);
    EXPECT_EQ(result.signal, 0) << describe(result);
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    EXPECT_EQ(result.standardOutput, english.standardOutput);
}

}  // namespace
}  // namespace zeljixo::test
