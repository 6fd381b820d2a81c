/*
 * Checks the definition parser in three ways: one rich text whose fields are compared one by one,
 * a table of texts with a fault that must be refused with a fitting reason, and files on disk,
 * among them the shipped definitions and paths that must not be read. The text cases call
 * parseGridDefinition() directly; the file cases go through readGridDefinition(), so they cover
 * the step that tells unreadable from invalid as well.
 */
#include "runtime/grid/grid_definition.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runtime/grid/bounded_file.h"
#include "runtime/grid/test_support.h"

namespace qxgrid {
namespace {

using qxgridtest::ScratchDirectory;
using qxgridtest::writeFile;

// Chosen for its edges: blanks around a name and around texts, repeated leaves whose order counts,
// an escaped ampersand, a fraction of a day, and a gridServer with no leaves at all. Several tests
// share it, so a changed value or server count must be followed there.
constexpr std::string_view kServers = R"(<?xml version="1.0" encoding="UTF-8"?>
<gridDefinition>
  <!-- a comment is fine -->
  <applicationServer name=" Batch Farm ">
    <gridServer provider="local">
      <batchCommand> /usr/bin/env </batchCommand>
      <batchArgument>sh</batchArgument>
      <batchArgument>-e</batchArgument>
      <batchOptions>-fast -quiet</batchOptions>
      <workload>short</workload>
      <workload>long</workload>
      <restart>yes</restart>
      <forgetAfterDays>1.5</forgetAfterDays>
      <user>zel</user>
      <password>s&amp;cret</password>
    </gridServer>
  </applicationServer>
  <applicationServer name="Plain">
    <gridServer provider="cluster"/>
  </applicationServer>
  <applicationServer name="Cluster">
    <gridServer provider="slurm">
      <sbatchOptions> --time=60 -c 2 </sbatchOptions>
      <nodeRunner>/opt/zeljixo/zelnode</nodeRunner>
    </gridServer>
  </applicationServer>
</gridDefinition>
)";

TEST(GridDefinition, ReadsEveryFieldOfEveryServer) {
    const DefinitionReading reading = parseGridDefinition(kServers);
    ASSERT_EQ(reading.failure, DefinitionReading::Failure::none) << reading.reason;
    ASSERT_EQ(reading.definition.servers.size(), 3u);

    // Found without the blanks that surround the name in the XML, which shows that attribute
    // values are trimmed before they are stored.
    const ApplicationServer* farm = reading.definition.find("Batch Farm");
    ASSERT_NE(farm, nullptr);
    const GridServer& server = farm->gridServer;
    EXPECT_EQ(server.provider, "local");
    EXPECT_EQ(server.batchCommand, "/usr/bin/env");
    // Two elements, in the order of the file; a swap would change the command that is run.
    EXPECT_EQ(server.batchArguments, (std::vector<std::string>{"sh", "-e"}));
    EXPECT_EQ(server.batchOptions, "-fast -quiet");
    EXPECT_EQ(server.workloads, (std::vector<std::string>{"short", "long"}));
    EXPECT_TRUE(server.restartSupported);
    // 1.5 days are 129600 seconds.
    EXPECT_DOUBLE_EQ(server.forgetAfterSeconds, 1.5 * 24 * 3600);
    EXPECT_EQ(server.user, "zel");
    // The XML holds s&amp;cret, so this also shows that the parts of a text around an entity are
    // put together again.
    EXPECT_EQ(server.password, "s&cret");

    const ApplicationServer* plain = reading.definition.find("Plain");
    ASSERT_NE(plain, nullptr);
    // No provider goes by this name in the header: the parser only asks for a provider that is not
    // empty and leaves it to others to know it.
    EXPECT_EQ(plain->gridServer.provider, "cluster");
    EXPECT_TRUE(plain->gridServer.batchCommand.empty());
    EXPECT_FALSE(plain->gridServer.restartSupported);
    // The element is absent, so the default of seven days stands, 604800 seconds.
    EXPECT_DOUBLE_EQ(plain->gridServer.forgetAfterSeconds, 7 * 24 * 3600);
    EXPECT_TRUE(plain->gridServer.nodeRunner.empty());

    const ApplicationServer* cluster = reading.definition.find("Cluster");
    ASSERT_NE(cluster, nullptr);
    EXPECT_EQ(cluster->gridServer.provider, kSlurmProvider);
    // Only the outer blanks go; those between the options must stay, as they separate words.
    EXPECT_EQ(cluster->gridServer.sbatchOptions, "--time=60 -c 2");
    EXPECT_EQ(cluster->gridServer.nodeRunner, "/opt/zeljixo/zelnode");
}

TEST(GridDefinition, ServerNamesMatchExactly) {
    const DefinitionReading reading = parseGridDefinition(kServers);
    ASSERT_EQ(reading.failure, DefinitionReading::Failure::none);
    EXPECT_EQ(reading.definition.find("Missing Server"), nullptr);
    // Differs from "Plain" in case alone, so a lookup that ignores case would fail here.
    EXPECT_EQ(reading.definition.find("plain"), nullptr);
    EXPECT_EQ(reading.definition.find(""), nullptr);
}

// Reads the real files, whose paths come from macros, so an edit that breaks one of them fails
// here.
TEST(GridDefinition, ShippedFilesDefineTheLocalGrid) {
    for (const char* path : {GRID_DEFINITION_SOURCE, GRID_DEFINITION_EXAMPLE}) {
        SCOPED_TRACE(path);
        const DefinitionReading reading = readGridDefinition(path);
        ASSERT_EQ(reading.failure, DefinitionReading::Failure::none) << reading.reason;
        const ApplicationServer* local = reading.definition.find("ZelApp - Local Grid");
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(local->gridServer.provider, kLocalProvider);
        EXPECT_EQ(local->gridServer.batchCommand, "/bin/sh");
        // The local grid restarts no job, and the files say so, so that the
        // program tells a user who asks for restarts.
        for (const ApplicationServer& server : reading.definition.servers) {
            // Only local servers are held to this; a file may offer restarts for another provider.
            if (server.gridServer.provider == kLocalProvider) {
                EXPECT_FALSE(server.gridServer.restartSupported) << server.name;
            }
        }
    }
}

// One refused text. The label becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct BadDefinition {
    const char* label;
    const char* xml;
    const char* reason;  // a part of the reason given
};

// Test names and failure lines show the case by its label.
void PrintTo(const BadDefinition& testCase, std::ostream* out) { *out << testCase.label; }

// Holds no state of its own; it only ties the test below to the table of cases.
class MalformedDefinition : public testing::TestWithParam<BadDefinition> {};

TEST_P(MalformedDefinition, IsRefusedWithItsReason) {
    const DefinitionReading reading = parseGridDefinition(GetParam().xml);
    EXPECT_EQ(reading.failure, DefinitionReading::Failure::invalid);
    // Looks for a part of the reason, so the line number in front may change without breaking a
    // case.
    EXPECT_NE(reading.reason.find(GetParam().reason), std::string::npos) << reading.reason;
    // Some cases fail after a server was already begun, so this shows that nothing half-built is
    // handed out.
    EXPECT_TRUE(reading.definition.servers.empty());
}

// Each text has one fault, so that the expected reason cannot be hidden by an earlier one. Empty,
// Unclosed and MismatchedTag are broken as XML and get their reason from the reader; the others
// are well formed and are refused by the builder. A new rule in the builder should get its case
// here.
constexpr BadDefinition kBadDefinitions[] = {
    {"Empty", "", "no element found"},
    {"Unclosed", "<gridDefinition><applicationServer name='a'>", "line 1"},
    {"MismatchedTag", "<gridDefinition></applicationServer>", "mismatched tag"},
    {"WrongRoot", "<grid/>", "root element is <grid>"},
    {"UnknownElement", "<gridDefinition><server/></gridDefinition>", "<server> is not known"},
    {"UnknownLeaf",
     "<gridDefinition><applicationServer name='a'><gridServer provider='local'><batchCmd/></gridServer>"
     "</applicationServer></gridDefinition>",
     "<batchCmd> is not known inside <gridServer>"},
    {"UnknownAttribute", "<gridDefinition><applicationServer nam='a'/></gridDefinition>", "unknown attribute \"nam\""},
    {"NoName", "<gridDefinition><applicationServer><gridServer provider='local'/></applicationServer></gridDefinition>",
     "has no name"},
    {"NoGridServer", "<gridDefinition><applicationServer name='a'/></gridDefinition>", "has no <gridServer>"},
    {"NoProvider", "<gridDefinition><applicationServer name='a'><gridServer/></applicationServer></gridDefinition>",
     "has no provider"},
    {"TwoGridServers",
     "<gridDefinition><applicationServer name='a'><gridServer provider='local'/><gridServer provider='local'/>"
     "</applicationServer></gridDefinition>",
     "second <gridServer>"},
    {"DuplicateServer",
     "<gridDefinition><applicationServer name='a'><gridServer provider='local'/></applicationServer>"
     "<applicationServer name='a'><gridServer provider='local'/></applicationServer></gridDefinition>",
     "defined twice"},
    {"RestartNeitherYesNorNo",
     "<gridDefinition><applicationServer name='a'><gridServer provider='local'><restart>maybe</restart>"
     "</gridServer></applicationServer></gridDefinition>",
     "not yes or no"},
    {"BatchCommandTwice",
     "<gridDefinition><applicationServer name='a'><gridServer provider='local'><batchCommand>a</batchCommand>"
     "<batchCommand>b</batchCommand></gridServer></applicationServer></gridDefinition>",
     "<batchCommand> is given twice"},
    {"ElementInsideLeaf",
     "<gridDefinition><applicationServer name='a'><gridServer provider='local'><user><b/></user>"
     "</gridServer></applicationServer></gridDefinition>",
     "<user> holds an element"},
    {"StrayText", "<gridDefinition>local</gridDefinition>", "text \"local\" outside"},
    {"ForgetAfterNoNumber",
     "<gridDefinition><applicationServer name='a'><gridServer provider='local'><forgetAfterDays>week"
     "</forgetAfterDays></gridServer></applicationServer></gridDefinition>",
     "not a number of days"},
    {"ForgetAfterNegative",
     "<gridDefinition><applicationServer name='a'><gridServer provider='local'><forgetAfterDays>-1"
     "</forgetAfterDays></gridServer></applicationServer></gridDefinition>",
     "not a number of days"},
};

// Names each case by its label instead of its index, so a failure can be traced to its entry in
// the table.
INSTANTIATE_TEST_SUITE_P(GridDefinition, MalformedDefinition, testing::ValuesIn(kBadDefinitions),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(GridDefinition, MissingFileIsUnreadable) {
    ScratchDirectory scratch;
    const DefinitionReading reading = readGridDefinition((scratch.path() / "absent.xml").string());
    EXPECT_EQ(reading.failure, DefinitionReading::Failure::unreadable);
    // The system's own message for a missing file, compared whole.
    EXPECT_EQ(reading.reason, "No such file or directory");
}

// A definition is configuration: a FIFO, a directory or a file too large to
// be one is refused at once instead of hanging or filling the reader.
TEST(GridDefinition, OnlyARegularFileOfAtMostAMegabyteIsRead) {
    ScratchDirectory scratch;
    const auto fifo = scratch.path() / "fifo.xml";
    // Nobody writes to this FIFO, so a reader that simply opened it and waited would never return.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto large = scratch.path() / "large.xml";
    // The blanks alone reach the limit and the two tags add 33 bytes. The content would parse as a
    // definition without servers, so only its size can be the reason for the refusal.
    writeFile(large, "<gridDefinition>" + std::string(kConfigurationLimit, ' ') + "</gridDefinition>");
    struct Case {
        std::filesystem::path path;
        const char* reason;
    };
    // The scratch directory itself serves as the case of a directory.
    for (const Case& c : {Case{fifo, "not a regular file"}, Case{scratch.path(), "not a regular file"},
                          Case{large, "larger than 1048576 bytes"}}) {
        const DefinitionReading reading = readGridDefinition(c.path.string());
        // Unreadable, not invalid: the refusal must come before any parsing.
        EXPECT_EQ(reading.failure, DefinitionReading::Failure::unreadable) << c.path;
        EXPECT_NE(reading.reason.find(c.reason), std::string::npos) << reading.reason;
    }
}

// The good path through a file: the same text as above, so the server count is enough to show that
// it arrived whole.
TEST(GridDefinition, ReadsAFile) {
    ScratchDirectory scratch;
    const auto path = scratch.path() / "grid.xml";
    writeFile(path, std::string(kServers));
    const DefinitionReading reading = readGridDefinition(path.string());
    ASSERT_EQ(reading.failure, DefinitionReading::Failure::none) << reading.reason;
    EXPECT_EQ(reading.definition.servers.size(), 3u);
}

}  // namespace
}  // namespace qxgrid
