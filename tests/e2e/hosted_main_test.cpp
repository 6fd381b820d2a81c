// The hosted main as a user meets it: zeljixo run from a temporary
// directory, with its banner, its usage text, its option errors and the
// exit status a script sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/temp_dir.h"
#include "tests/e2e/user_run.h"

namespace zeljixo::test {
namespace {

namespace fs = std::filesystem;

// ZELJIXO_PROGRAM must be defined when this file is compiled, as something a path can be built
// from.
const fs::path kProgram = ZELJIXO_PROGRAM;
// Each parent_path() drops one part of this source file's path: the file name, then e2e, then
// tests, which leaves the directory that holds catalogs. Moving this file to another depth breaks
// the path. If the compiler is given a relative file name, the result is relative too and depends
// on the working directory.
const fs::path kCatalogData = fs::path(__FILE__).parent_path().parent_path().parent_path() / "catalogs" / "data";

// Compared byte for byte, so the single blank on the first line and the two blanks before the 9
// count. Its three line ends are the 3 that HelpInLanguage adds to the usage lines.
const std::string kBanner =
    " \n"
    "Zeljixo Utility Version 9.30 (build date: Sep  9 2011)\n"
    "Copyright (C) 2011-2026 The zeljixo developers. All rights reserved.\n";
// Also the expected end of a run whose options were all accepted but which chose no action, so
// other tests use it to show that no option error came before it.
const std::string kNoCommand =
    " ERROR:No command (GRIDSUBMITPGM, GRIDKILLJOB, GRIDGETSTATUS, GRIDGETRESULTS, GRIDRUNCMD) was "
    "specified.\n";
const std::string kSecondCommand =
    " ERROR:Only one command (GRIDSUBMITPGM, GRIDKILLJOB, GRIDGETSTATUS, GRIDGETRESULTS, GRIDRUNCMD) "
    "may be specified.\n";
const std::string kSecondRestart =
    " ERROR:Only one checkpoint restart option (GRIDRESTARTOK or GRIDLRESTARTOK) may be specified.\n";
const std::string kBadStageCommand =
    " ERROR:Invalid file staging command. Only LSRCP, RCP, SCP, PSCP, or SMBCLIENT may be specified.\n";
const std::string kStageHostAlone =
    " ERROR:The GRIDSTAGEHOST option is only valid when using the GRIDSTAGECMD option to stage files.\n";
const std::string kBadStageHost =
    " ERROR:The hostname specified on the GRIDSTAGEHOST option is not valid.\n";

// The messages of a catalog's data file: number -> text.
std::map<int, std::string> catalogTexts(const std::string& library) {
    // A file that cannot be opened gives an empty map, not an error. For lexben, usageText() then
    // throws at its first at(); for another language it would expect English throughout.
    std::ifstream in(kCatalogData / (library + ".txt"));
    std::map<int, std::string> texts;
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        // The tab separates number and text, so a line without one is no message. "26", a tab and
        // "Usage" gives texts[26] = "Usage".
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        // std::stoi throws if no number stands before the tab, which fails the test. A number that
        // appears twice keeps its last text.
        texts[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
    }
    return texts;
}

// The usage text as printed: 92/26 to 92/133 in the language's catalog, in
// English where it has no text of its own; a "." line is a blank.
std::string usageText(const std::string& library) {
    // English is always loaded, because every language may need it for the numbers it lacks.
    const auto english = catalogTexts("lexben");
    const auto own = library == "lexben" ? english : catalogTexts(library);
    std::string text;
    // Both ends are included: 133 - 26 + 1 = 108 lines, the number the tests below expect.
    for (int number = 26; number <= 133; ++number) {
        const auto found = own.find(number);
        // at() throws when English lacks the number too, so a gap in the English data fails the
        // test instead of shortening the expected text.
        std::string line = found != own.end() ? found->second : english.at(number);
        // The line becomes one blank, not an empty line, so " " and a line end are expected in the
        // output.
        if (line == ".") line = " ";
        text += line + "\n";
    }
    return text;
}

// Counts line ends, so a last line without one would not be counted. The cast lets the result be
// compared with plain int numbers.
int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// googletest builds a new fixture object for each test, so directory_ is new for every test but
// shared by the runs within one test.
class HostedMainTest : public ::testing::Test {
protected:
    // The default language is one for which the tests expect English texts; the language tests
    // pass their own.
    RunResult run(const std::vector<std::string>& arguments, const std::string& lang = "C.UTF-8") const {
        return runProgram(kProgram, userRun(directory_, arguments, lang));
    }

    // What the program printed after its banner, which starts the output
    // (after the echo of the merged arguments, with -verbose).
    static std::string afterBanner(const RunResult& result, bool echoed = false) {
        const std::string& out = result.standardOutput;
        const auto at = out.find(kBanner);
        // Without the echo the banner must be the very first output, so stray text before it fails
        // here even when the rest is right. It is an EXPECT because an ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(echoed ? at != std::string::npos : at == 0) << describe(result);
        // A missing banner gives an empty string, since substr() from npos plus a length would be
        // meaningless. The caller's own comparison then goes on normally.
        return at == std::string::npos ? std::string() : out.substr(at + kBanner.size());
    }

    TempDir directory_;
};

TEST_F(HostedMainTest, NoOptionShowsTheBannerThenNoCommand) {
    const RunResult result = run({});
    // The whole output is compared, so the usage text must not follow the error here, unlike after
    // an unknown option.
    EXPECT_EQ(result.standardOutput, kBanner + kNoCommand) << describe(result);
    EXPECT_NE(result.exitStatus, 0) << describe(result);
    EXPECT_EQ(result.standardError, "");
}

TEST_F(HostedMainTest, HelpShowsTheBannerAndTheUsageTextAndSucceeds) {
    // Every spelling must give the same result; -HELP shows that the case of the letters does not
    // matter.
    for (const char* help : {"-help", "-h", "-?", "-HELP"}) {
        const RunResult result = run({help});
        EXPECT_EQ(result.exitStatus, 0) << help << "\n" << describe(result);
        EXPECT_EQ(result.standardOutput, kBanner + usageText("lexben")) << help;
        // The number is written out instead of being taken from usageText(), so a changed range
        // there is noticed here.
        EXPECT_EQ(lineCount(afterBanner(result)), 108);
        EXPECT_EQ(result.standardError, "");
    }
}

TEST_F(HostedMainTest, HelpInKoreanFallsBackToEnglishForLinesItLacks) {
    const RunResult result = run({"-help"}, "ko_KR.UTF-8");
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    const std::string usage = afterBanner(result);
    // The expected text is built from the catalog data, so a changed translation needs no change
    // here. The two searches below then show that the output really mixes both languages.
    EXPECT_EQ(usage, usageText("lexbko"));
    EXPECT_EQ(lineCount(usage), 108);
    // Its own line 92/27, and the English 92/30 that it lacks.
    EXPECT_NE(usage.find(catalogTexts("lexbko").at(27)), std::string::npos);
    EXPECT_NE(usage.find(catalogTexts("lexben").at(30)), std::string::npos);
}

// Japanese in an ASCII session would be question marks only.
TEST_F(HostedMainTest, HelpInASessionThatCannotShowTheLanguageIsTheEnglishText) {
    // Each round mixes two settings: first a Japanese session with LC_CTYPE set to C, then a C
    // session with LC_MESSAGES set to Japanese.
    for (const auto& [variable, value] : {std::pair{"LC_CTYPE", "C"}, std::pair{"LC_MESSAGES", "ja_JP.UTF-8"}}) {
        // variable is a plain character pointer, so one side is made a std::string to compare the
        // text and not the addresses.
        RunOptions options = userRun(directory_, {"-help"}, variable == std::string("LC_CTYPE") ? "ja_JP.UTF-8" : "C");
        // Must come after userRun(), whose options it changes for this one variable.
        options.environment[variable] = value;
        const RunResult result = runProgram(kProgram, options);
        EXPECT_EQ(result.exitStatus, 0) << describe(result);
        EXPECT_EQ(result.standardOutput, kBanner + usageText("lexben")) << variable;
    }
}

TEST_F(HostedMainTest, HelpInFrenchIsTheEnglishText) {
    // The French catalog holds its header only.
    const RunResult result = run({"-help"}, "fr_FR.UTF-8");
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    // English is named directly as the expected text, so giving the French catalog a usage line of
    // its own would make this test fail.
    EXPECT_EQ(result.standardOutput, kBanner + usageText("lexben"));
}

// Every language of the front-end catalog: its own usage lines, the English
// ones where it has none, 108 lines in all after the banner.
struct LanguageCase {
    const char* lang;
    const char* library;
};

// googletest finds this function by its name and argument type and uses it to show the parameter
// in failure messages.
void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.lang; }

class HelpInLanguage : public HostedMainTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(HelpInLanguage, ShowsItsOwnLinesAndEnglishForTheRest) {
    const RunResult result = run({"-help"}, GetParam().lang);
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    const std::string& out = result.standardOutput;
    const std::string usage = usageText(GetParam().library);
    // An ASSERT, because with a shorter output the unsigned subtraction below would wrap round and
    // substr() would throw.
    ASSERT_GE(out.size(), usage.size()) << describe(result);
    // Only the end of the output is compared; the text of the banner is left open. The line count
    // below still allows just three lines before the usage.
    EXPECT_EQ(out.substr(out.size() - usage.size()), usage) << describe(result);
    EXPECT_EQ(lineCount(out), 3 + 108);
}

// The last argument names each test after its library, such as lexbes, instead of by its index.
// English is not listed, as the tests above cover it.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpInLanguage,
    ::testing::Values(LanguageCase{"es_ES.UTF-8", "lexbes"}, LanguageCase{"it_IT.UTF-8", "lexbit"},
                      LanguageCase{"ja_JP.UTF-8", "lexbja"}, LanguageCase{"ko_KR.UTF-8", "lexbko"},
                      LanguageCase{"zh_CN.UTF-8", "lexbzh"}, LanguageCase{"zh_TW.UTF-8", "lexbzt"},
                      LanguageCase{"fr_FR.UTF-8", "lexbfr"}),
    [](const auto& info) { return std::string(info.param.library); });

TEST_F(HostedMainTest, HelpAfterGridWorkShowsOnlyTheUsage) {
    const RunResult result = run({"-GRIDWORK", directory_.path().string(), "-help", "-NOSUCH"});
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    // The exact match shows that -NOSUCH, which comes after -help, is not reported as an unknown
    // option.
    EXPECT_EQ(result.standardOutput, kBanner + usageText("lexben"));
}

TEST_F(HostedMainTest, UnknownOptionIsNamedThenTheUsageFollows) {
    const RunResult result = run({"-NOSUCHOPTION", "x"});
    EXPECT_NE(result.exitStatus, 0) << describe(result);
    const std::string rest = afterBanner(result);
    const std::string named = " ERROR:Unrecognized option: -NOSUCHOPTION\n";
    EXPECT_TRUE(rest.starts_with(named)) << rest;
    // substr() throws when its start lies beyond the end, so std::min keeps the start within rest
    // if the output is shorter than the error line.
    EXPECT_EQ(rest.substr(std::min(named.size(), rest.size())), usageText("lexben"));
}

// Option errors: one error line after the banner, no task, a failed run.
struct ErrorCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string errors;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class OptionError : public HostedMainTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(OptionError, IsReportedOnceAndFailsTheRun) {
    const RunResult result = run(GetParam().arguments);
    // An exact match: neither the usage text nor the message about a missing command may follow
    // the error.
    EXPECT_EQ(afterBanner(result), GetParam().errors) << describe(result);
    EXPECT_NE(result.exitStatus, 0) << describe(result);
    // The failure is the program's own: no start-up text.
    EXPECT_EQ(result.standardError, "");
}

// TwoActions gives three actions and still expects one line. The restart options are tried in both
// orders, as either may be the second. scp2 shows that beginning with an allowed command is not
// enough. The two bad hosts stand before and after the stage command, so the host is refused in
// either order.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionError,
    ::testing::Values(
        ErrorCase{"TwoActions", {"-GRIDSUBMITPGM", "a.zel", "-GRIDKILLJOB", "ALL", "-GRIDGETSTATUS", "ALL"}, kSecondCommand},
        // (The same action twice never gets here: the merge of the command
        // line keeps the last of repeated options.)
        ErrorCase{"RestartThenLabelRestart", {"-GRIDRESTARTOK", "-GRIDLRESTARTOK"}, kSecondRestart},
        ErrorCase{"LabelRestartThenRestart", {"-GRIDLRESTARTOK", "-GRIDRESTARTOK"}, kSecondRestart},
        ErrorCase{"StageCommandFtp", {"-GRIDSTAGECMD", "ftp"}, kBadStageCommand},
        ErrorCase{"StageCommandScp2", {"-GRIDSTAGECMD", "scp2"}, kBadStageCommand},
        ErrorCase{"StageHostAlone", {"-GRIDSTAGEHOST", "localhost"}, kStageHostAlone},
        // Refused, so not stored: no 92/19 after it.
        ErrorCase{"RefusedHost", {"-GRIDSTAGEHOST", "no-such-host.invalid", "-GRIDSTAGECMD", "scp"}, kBadStageHost},
        ErrorCase{"MalformedHost", {"-GRIDSTAGECMD", "scp", "-GRIDSTAGEHOST", "bad_host!"}, kBadStageHost}));

TEST_F(HostedMainTest, AcceptedStagingReachesTheTask) {
    // A host name, an IPv4 address and an IPv6 address must all be accepted. The repeated
    // -GRIDRESTARTOK is no second restart option, since the merge folds it into one.
    for (const char* host : {"localhost", "127.0.0.1", "::1"}) {
        const RunResult result = run({"-GRIDSTAGECMD", "SCP", "-GRIDSTAGEHOST", host, "-GRIDRESTARTOK", "-GRIDRESTARTOK"});
        // The placeholder task: no action was chosen.
        EXPECT_EQ(afterBanner(result), kNoCommand) << host << "\n" << describe(result);
    }
}

TEST_F(HostedMainTest, AnActionThatFailsFailsTheRun) {
    const RunResult result = run({"-GRIDSUBMITPGM", "job.sh", "-GRIDWORK", directory_.path().string()});
    EXPECT_EQ(afterBanner(result), " ERROR:The Zel Application Server name is missing or invalid.\n")
        << describe(result);
    // The exact status is checked here, while the option errors above only need one that is not 0.
    EXPECT_EQ(result.exitStatus, 4);
}

TEST_F(HostedMainTest, StageCommandIsKeptInLowerCase) {
    // The listing comes after the stage command was taken, so it shows the value as kept.
    const RunResult result = run({"-GRIDSTAGECMD", "SCP", "-verbose"});
    // The echo before the banner still shows the argument as typed, SCP. Cutting it off is what
    // makes the search for "SCP\n" below meaningful.
    const std::string listing = afterBanner(result, true);
    EXPECT_NE(listing.find(": scp\n"), std::string::npos) << describe(result);
    EXPECT_EQ(listing.find("SCP\n"), std::string::npos) << describe(result);
}

TEST_F(HostedMainTest, VerboseTwiceListsTheOptionsOnceWithPasswordsHidden) {
    const RunResult result = run({"-verbose", "-METAPASS", "meta-secret", "-GRIDPASSWORD", "grid-secret",
                                  "-VERBOSE", "-GRIDWORK", "/tmp/w1", "-GRIDWORK", "/tmp/w2"});
    // Searches the whole output, so the echo of the merged arguments must hide both passwords as
    // well as the listing.
    EXPECT_EQ(result.standardOutput.find("secret"), std::string::npos) << describe(result);
    // From here on only the part after the banner counts; the echo before it has masks and a
    // /tmp/w2 of its own, which would spoil the numbers.
    const std::string out = afterBanner(result, true);
    const auto masked = [&] {
        std::size_t count = 0;
        // The search goes on one character after each hit, so a row of more than eight stars would
        // count more than once.
        for (auto at = out.find("********"); at != std::string::npos; at = out.find("********", at + 1)) ++count;
        return count;
    }();
    EXPECT_EQ(masked, 2u) << out;
    // One listing: the later GRIDWORK value appears once in it.
    std::size_t w2 = 0;
    // A second listing, caused by the repeated -VERBOSE, would bring this to 2.
    for (auto at = out.find("/tmp/w2"); at != std::string::npos; at = out.find("/tmp/w2", at + 1)) ++w2;
    EXPECT_EQ(w2, 1u) << out;
    EXPECT_NE(out.find("GRIDPASSWORD"), std::string::npos) << out;
    // No action was given, so the run ends with that error, after the listing.
    EXPECT_TRUE(out.ends_with(kNoCommand)) << out;
}

TEST_F(HostedMainTest, ALoggingConfigurationFileReplacesTheBuiltInOne) {
    // Warnings and above only, for App.Grid too: the banner is information.
    const fs::path config = directory_ / "logging.xml";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the program reads it.
    std::ofstream(config)
        << "<?xml version=\"1.0\"?>\n"
           "<logging:configuration xmlns:logging=\"http://www.zeljixo.org/xml/logging/1.0/\">\n"
           "  <appender name=\"out\" class=\"ConsoleAppender\">\n"
           "    <layout><param name=\"ConversionPattern\" value=\"[%p] %m\"/></layout>\n"
           "  </appender>\n"
           "  <logger name=\"App.Grid\"><level value=\"WARN\"/></logger>\n"
           "  <root><level value=\"WARN\"/><appender-ref ref=\"out\"/></root>\n"
           "</logging:configuration>\n";
    const RunResult result = run({"-LOGCONFIGLOC", config.string(), "-GRIDSTAGECMD", "ftp"});
    // The whole output is this one line, so the banner is really held back. Its "[ERROR] " comes
    // from the file's pattern, which is why kBadStageCommand with its own prefix does not fit
    // here.
    EXPECT_EQ(result.standardOutput,
              "[ERROR] Invalid file staging command. Only LSRCP, RCP, SCP, PSCP, or SMBCLIENT may be "
              "specified.\n")
        << describe(result);
    EXPECT_NE(result.exitStatus, 0);
}

TEST_F(HostedMainTest, ALoggingConfigurationFileThatDoesNotParseIsNamedOnceAndTheBuiltInOneServes) {
    const fs::path config = directory_ / "broken.xml";
    std::ofstream(config) << "<configuration>\n  <root>\n</configuration>\n";
    const RunResult result = run({"-LOGCONFIGLOC", config.string(), "-GRIDSTAGECMD", "ftp"});
    // One line, naming the file and the reason.
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1) << describe(result);
    EXPECT_NE(result.standardError.find(config.string()), std::string::npos) << result.standardError;
    EXPECT_NE(result.standardError.find("line 3"), std::string::npos) << result.standardError;
    // afterBanner() also checks that the banner comes first, which shows that the built-in
    // configuration is in use again.
    EXPECT_EQ(afterBanner(result), kBadStageCommand) << describe(result);
}

}  // namespace
}  // namespace zeljixo::test
