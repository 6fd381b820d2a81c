#include "qxext/src/option_echo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qxext/src/option_environment.h"
#include "qxext/src/testing/command_line.h"

namespace zeljixo {
namespace {

std::string echoed(const std::string& qxPath, std::vector<std::string> entries) {
    std::vector<char*> vector;
    for (std::string& entry : entries) vector.push_back(entry.data());
    std::FILE* out = std::tmpfile();
    echoArguments(out, qxPath, vector);
    return testing::contentAndClose(out);
}

TEST(EchoArguments, PrintsQxPathAndEveryEntry) {
    EXPECT_EQ(echoed("/opt/qx", {"zeljixo", "-GRIDWORK", "/w", "-VERBOSE"}),
              "QXPATH=/opt/qx\n"
              "Resulting command arguments:\n"
              "0:zeljixo\n"
              "1:-GRIDWORK\n"
              "2:/w\n"
              "3:-VERBOSE\n"
              "\n");
    EXPECT_EQ(echoed("", {"zeljixo"}), "QXPATH=\nResulting command arguments:\n0:zeljixo\n\n");
}

struct MaskCase {
    std::vector<std::string> entries;
    std::string lines;  // the lines after the program name's
};

TEST(EchoArguments, HidesPasswordValues) {
    const MaskCase cases[] = {
        {{"-METAPASS", "secret"}, "1:-METAPASS\n2:********\n"},
        {{"-gridpassword", "secret", "-A", "a"}, "1:-gridpassword\n2:********\n3:-A\n4:a\n"},
        // the word after a password option is its value, whatever it holds
        {{"-GRIDPASSWORD", "-s3cret"}, "1:-GRIDPASSWORD\n2:********\n"},
        {{"-METAPASS", "-GRIDPASSWORD"}, "1:-METAPASS\n2:********\n"},
        // ... so the option after that value shows, as does a -set's VALUE
        {{"-METAPASS", "-GRIDPASSWORD", "-A"}, "1:-METAPASS\n2:********\n3:-A\n"},
        {{"-set", "-METAPASS", "x"}, "1:-set\n2:-METAPASS\n3:x\n"},
        // a password written into the option's word
        {{"-METAPASS=s3cret", "-gridpassword=", "-A=b"}, "1:-METAPASS=********\n2:-gridpassword=********\n3:-A=b\n"},
        // without a value there is nothing to hide
        {{"-A", "-METAPASS"}, "1:-A\n2:-METAPASS\n"},
        // only the value right after the option
        {{"-GRIDPASSWORD", "p", "q"}, "1:-GRIDPASSWORD\n2:********\n3:q\n"},
        // other options and words that merely contain the name show
        {{"-METAPASSWORD", "x", "-METAPASS_", "y"}, "1:-METAPASSWORD\n2:x\n3:-METAPASS_\n4:y\n"},
        {{"METAPASS", "x"}, "1:METAPASS\n2:x\n"},
        {{"-METAPASS", ""}, "1:-METAPASS\n2:********\n"},
    };
    for (const MaskCase& c : cases) {
        std::vector<std::string> entries{"zeljixo"};
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        EXPECT_EQ(echoed("", entries),
                  "QXPATH=\nResulting command arguments:\n0:zeljixo\n" + c.lines + "\n");
    }
}

// A value cannot drive the terminal or forge a line of its own.
TEST(EchoArguments, EscapesControlCharacters) {
    EXPECT_EQ(echoed("/opt/\x1B[2Jqx", {"zeljixo\n", "-GRIDJOBNAME", "a\nforged\tline\r"}),
              "QXPATH=/opt/\\x1B[2Jqx\n"
              "Resulting command arguments:\n"
              "0:zeljixo\\n\n"
              "1:-GRIDJOBNAME\n"
              "2:a\\nforged\\tline\\r\n"
              "\n");
}

TEST(EchoArguments, TheProgramNameIsNoPasswordValue) {
    EXPECT_EQ(echoed("", {"-METAPASS", "x"}),
              "QXPATH=\nResulting command arguments:\n0:-METAPASS\n1:x\n\n");
}

class QxPathVariable : public ::testing::Test {
private:
    testing::SavedQxPath saved_;
};

TEST_F(QxPathVariable, ShowsWhatFitsTheEchoBuffer) {
    ::unsetenv("QXPATH");
    EXPECT_EQ(qxPathForEcho(), "");
    setQxPath("/opt/qx");
    EXPECT_STREQ(std::getenv("QXPATH"), "/opt/qx");
    EXPECT_EQ(qxPathForEcho(), "/opt/qx");
    const std::string fits(kEchoValueBufferSize - 1, 'p');
    setQxPath(fits);
    EXPECT_EQ(qxPathForEcho(), fits);
    setQxPath(fits + "p");
    EXPECT_EQ(qxPathForEcho(), "");
    setQxPath("");
    EXPECT_STREQ(std::getenv("QXPATH"), "");
}

}  // namespace
}  // namespace zeljixo
