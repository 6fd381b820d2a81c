// The argument parser: a table of command lines and what they parse to, then
// the records it builds and the kernel slot that the cradle calls.
#include <cstring>

#include "runtime/kernel/argv_parser.h"
#include "runtime/kernel/test_support.h"

namespace {

using qxrt::ParsedOption;

// The length counts UTF-16 units without the NUL and has to match the keyword. The parser compares
// exactly that many units, so a count of 7 for GRIDWORK would match "-GRIDWOR" and not
// "-GRIDWORK". A length of 0 would make the parser measure up to the NUL instead; the entries
// below all give theirs.
constexpr OptionDef option(const char16_t* keyword, std::uint64_t length, std::uint32_t id, std::uint32_t kind) {
    return OptionDef{keyword, length, id, kind, {0, 0, 0}};
}

// A few entries of the program's table, in its spelling (lower case for help, h, verbose).
const OptionDef kTable[] = {
    option(u"GRIDWORK", 8, 26, kOptionTakesValue),      option(u"GRIDSUBMITPGM", 13, 20, kOptionTakesValue),
    option(u"GRIDFORCECLEAN", 14, 4, kOptionFlag),      option(u"help", 4, 7, kOptionFlag),
    option(u"h", 1, 7, kOptionFlag),                    option(u"?", 1, 7, kOptionFlag),
    option(u"verbose", 7, 24, kOptionFlag),             option(u"GRIDPASSWORD", 12, 14, kOptionTakesValue),
};

// One command line and the options it must give, in order. The words exclude the program name and
// are borrowed pointers, which string literals satisfy because they outlive every test.
struct ParseCase {
    // Also becomes the last part of the test's name, so it has to be unique and made of letters
    // and digits.
    const char* label;
    std::vector<const char*> words;
    std::vector<ParsedOption> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a parameter would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.label; }

// Gives exactly one value even when the text is empty. That is how the parser reports a value
// option with no operand: value(u"GRIDWORK", 26, u"") expects a list of one empty string, which
// differs from the empty list that flag expects.
ParsedOption value(std::u16string name, std::uint32_t id, std::u16string text) {
    return {std::move(name), id, {std::move(text)}};
}
ParsedOption flag(std::u16string name, std::uint32_t id) { return {std::move(name), id, {}}; }
// The name keeps its leading dash here, while the names of known options have none.
ParsedOption unknown(std::u16string name) { return {std::move(name), kOptionUnknown, {}}; }

class ArgumentParser : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ArgumentParser, ParsesTheWords) {
    const ParseCase& c = GetParam();
    const auto parsed = qxrt::parseArgumentWords(c.words, kTable);
    // A fatal check, because the loop below indexes both lists by the parsed size and would run
    // past the end of a shorter expected list.
    ASSERT_EQ(parsed.size(), c.expected.size());
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        // For a known option this is the table's spelling, not the typed one: "-HELP" comes back
        // as "help" and "-gridwork" as "GRIDWORK".
        EXPECT_EQ(qxtest::narrow(parsed[i].name), qxtest::narrow(c.expected[i].name)) << "option " << i;
        EXPECT_EQ(parsed[i].id, c.expected[i].id) << "option " << i;
        ASSERT_EQ(parsed[i].values.size(), c.expected[i].values.size()) << "option " << i;
        for (std::size_t v = 0; v < parsed[i].values.size(); ++v) {
            // Compares the UTF-16 units themselves; the narrowed text only serves the failure
            // message.
            EXPECT_TRUE(parsed[i].values[v] == c.expected[i].values[v])
                << "option " << i << " value " << v << ": " << qxtest::narrow(parsed[i].values[v]);
        }
    }
}

// The cases turn on whether the parser consumes the following word. In {"-GRIDWORK", "-verbose"}
// the second word is an option, so GRIDWORK gets an empty value, the index stays at 1 and the next
// round reads "-verbose" as a flag: two options. After "-GRIDPASSWORD" the index moves on whatever
// the word holds. Quotes are removed from consumed values alone, so a lone "\"-verbose\"" keeps
// them and is unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentParser,
    ::testing::Values(
        ParseCase{"Nothing", {}, {}},
        ParseCase{"KeywordsIgnoreCase",
                  {"-gridwork", "/tmp/w", "-GridSubmitPgm", "prog.sas", "-HELP", "-Verbose"},
                  {value(u"GRIDWORK", 26, u"/tmp/w"), value(u"GRIDSUBMITPGM", 20, u"prog.sas"), flag(u"help", 7),
                   flag(u"verbose", 24)}},
        ParseCase{"FlagTakesNoValue",
                  {"-GRIDFORCECLEAN", "stray"},
                  {flag(u"GRIDFORCECLEAN", 4), unknown(u"stray")}},
        ParseCase{"ValueOptionAtTheEndGetsAnEmptyValue", {"-GRIDWORK"}, {value(u"GRIDWORK", 26, u"")}},
        ParseCase{"AnOptionIsNoValue",
                  {"-GRIDWORK", "-verbose"},
                  {value(u"GRIDWORK", 26, u""), flag(u"verbose", 24)}},
        ParseCase{"ShortAndQuestionMarkShareTheHelpId", {"-h", "-?"}, {flag(u"h", 7), flag(u"?", 7)}},
        ParseCase{"KernelOptions",
                  {"-metapass", "secret", "-GENERIC", "-METASERVER", "host", "-metaport", "8561", "-METAUSER",
                   "me", "-METAPROFILE", "grid.xml", "-METACONNECT", "c1", "-LogConfigLoc", "log.xml"},
                  {value(u"METAPASS", kOptionMetaPass, u"secret"), flag(u"GENERIC", kOptionGeneric),
                   value(u"METASERVER", kOptionMetaServer, u"host"), value(u"METAPORT", kOptionMetaPort, u"8561"),
                   value(u"METAUSER", kOptionMetaUser, u"me"),
                   value(u"METAPROFILE", kOptionMetaProfile, u"grid.xml"),
                   value(u"METACONNECT", kOptionMetaConnect, u"c1"),
                   value(u"LOGCONFIGLOC", kOptionLogConfigLoc, u"log.xml")}},
        ParseCase{"StartupOptionsAreConsumed",
                  {"-set", "QXDEBUG", "1", "-rtrace", "-setqxpath", "/a;/b", "-verbose"},
                  {flag(u"verbose", 24)}},
        ParseCase{"SetWithAnOptionForItsValueLeavesTheOption",
                  {"-set", "unknownname", "-GRIDWORK", "w"},
                  {value(u"GRIDWORK", 26, u"w")}},
        ParseCase{"StartupOptionsKeepTheirSpelling",
                  {"-SET", "QXDEBUG", "1"},
                  {unknown(u"-SET"), unknown(u"QXDEBUG"), unknown(u"1")}},
        ParseCase{"SetAtTheEnd", {"-verbose", "-set"}, {flag(u"verbose", 24)}},
        ParseCase{"UnknownOptionIsNamedAsTyped",
                  {"-gridwrok", "x", "-", "--help"},
                  {unknown(u"-gridwrok"), unknown(u"x"), unknown(u"-"), unknown(u"--help")}},
        ParseCase{"APasswordValueMayBeginWithADash",
                  {"-GRIDPASSWORD", "-s3cret", "-metapass", "-verbose", "-GRIDWORK", "-verbose"},
                  {value(u"GRIDPASSWORD", 14, u"-s3cret"), value(u"METAPASS", kOptionMetaPass, u"-verbose"),
                   value(u"GRIDWORK", 26, u""), flag(u"verbose", 24)}},
        ParseCase{"APasswordWrittenIntoTheOptionWordIsHidden",
                  {"-METAPASS=s3cret", "-gridPassword=", "-GRIDWORK=/w", "-=x"},
                  {unknown(u"-METAPASS=********"), unknown(u"-gridPassword=********"), unknown(u"-GRIDWORK=/w"),
                   unknown(u"-=x")}},
        ParseCase{"AWordWithABlankIsAValue",
                  {"-GRIDWORK", "-nonews -memsize 1G", "-in\tx"},
                  {value(u"GRIDWORK", 26, u"-nonews -memsize 1G"), unknown(u"-in\tx")}},
        ParseCase{"AValueInOnePairOfQuotesLosesThem",
                  {"-GRIDWORK", "\"my work dir\"", "-GRIDWORK", "'it'", "-GRIDWORK", "\"\"", "-GRIDPASSWORD",
                   "'-s3cret'"},
                  {value(u"GRIDWORK", 26, u"my work dir"), value(u"GRIDWORK", 26, u"it"), value(u"GRIDWORK", 26, u""),
                   value(u"GRIDPASSWORD", 14, u"-s3cret")}},
        ParseCase{"OtherQuotesStay",
                  {"-GRIDWORK", "(a b)", "-GRIDWORK", "\"a\" \"b\"", "-GRIDWORK", "\"a'", "-GRIDWORK", "\"",
                   "-GRIDWORK", "x\"y\""},
                  {value(u"GRIDWORK", 26, u"(a b)"), value(u"GRIDWORK", 26, u"\"a\" \"b\""),
                   value(u"GRIDWORK", 26, u"\"a'"), value(u"GRIDWORK", 26, u"\""), value(u"GRIDWORK", 26, u"x\"y\"")}},
        ParseCase{"AQuotedOptionIsNoValue",
                  {"\"-verbose\""},
                  {unknown(u"\"-verbose\"")}},
        ParseCase{"EveryOccurrenceIsAnOptionOfItsOwn",
                  {"-GRIDWORK", "a", "-gridwork", "b", "-verbose", "-verbose"},
                  {value(u"GRIDWORK", 26, u"a"), value(u"GRIDWORK", 26, u"b"), flag(u"verbose", 24),
                   flag(u"verbose", 24)}},
        ParseCase{"ValuesAreDecodedFromUtf8",
                  {"-GRIDWORK", "/home/\xed\x95\x9c\xea\xb8\x80", "-GRIDPASSWORD", "\xff"},
                  {value(u"GRIDWORK", 26, u"/home/\uD55C\uAE00"), value(u"GRIDPASSWORD", 14, u"\uFFFD")}},
        ParseCase{"ProgramTableBeforeKernelOptions",
                  {"-GRIDWORKX"},
                  {unknown(u"-GRIDWORKX")}}),
    [](const auto& info) { return std::string(info.param.label); });

// Goes through the kernel's own slot rather than the parser functions, so it also covers the
// skipping of the program name: five words in, three options out.
TEST(ArgumentRecords, LayOutTheSetOptionsAndValuesInThePool) {
    qxtest::BootedKernel kernel;
    const std::uint64_t options[3] = {};
    QxPool* pool = kernel->createPool(kernel.get(), options, kernel->taskContext, "parse");
    // The casts only satisfy the slot's char** parameter. The strings are literals, so nothing may
    // write through these pointers.
    char* argv[] = {const_cast<char*>("/usr/bin/zeljixo"), const_cast<char*>("-gridwork"),
                    const_cast<char*>("/w"),               const_cast<char*>("-verbose"),
                    const_cast<char*>("-bogus"),           nullptr};
    QxArgvSet* set = nullptr;
    // The count of 5 includes the program name but not the closing null pointer.
    ASSERT_EQ(kernel->parseArguments(kernel.get(), 5, argv, kTable, std::size(kTable), u"zeljixo", pool, &set), 0u);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(std::u16string(set->name), u"zeljixo");
    EXPECT_EQ(set->id, 1u);
    EXPECT_EQ(set->reserved8, 0u);
    ASSERT_EQ(set->optionCount, 3);

    const QxArgvOption* work = set->options[0];
    EXPECT_EQ(std::u16string(work->name), u"GRIDWORK");
    EXPECT_EQ(work->id, 26u);
    ASSERT_EQ(work->valueCount, 1);
    const QxArgvValue* path = work->values[0];
    // Numbers start at 1 while the array starts at 0, so values[0] carries number 1.
    EXPECT_EQ(path->number, 1u);
    EXPECT_EQ(path->length, 2);
    // Three units are compared, the two of "/w" and the NUL. The allocator copies only the text
    // and leaves the extra unit as the pool zero-filled it, so this fails if the zero fill is
    // lost.
    EXPECT_EQ(std::memcmp(path->text, u"/w", 3 * sizeof(char16_t)), 0) << "NUL-terminated";
    EXPECT_EQ(path->reserved0, 0u);

    EXPECT_EQ(set->options[1]->id, 24u);
    // The count is what tells a reader to stop: an option without values still gets an array of
    // one null entry.
    EXPECT_EQ(set->options[1]->valueCount, 0);
    EXPECT_EQ(set->options[2]->id, kOptionUnknown);
    EXPECT_EQ(std::u16string(set->options[2]->name), u"-bogus");
    // Everything lives in the pool: destroying it takes all (or the leak checker complains).
    pool->destroy(pool);
}

// With a count of 0 and a null vector the slot parses the words the kernel was booted with, again
// without the program name.
TEST(ArgumentRecords, NullVectorStandsForTheBootVector) {
    qxtest::BootedKernel kernel({"zeljixo", "-GRIDSUBMITPGM", "job.sas"});
    const std::uint64_t options[3] = {};
    QxPool* pool = kernel->createPool(kernel.get(), options, nullptr, "parse");
    QxArgvSet* set = nullptr;
    ASSERT_EQ(kernel->parseArguments(kernel.get(), 0, nullptr, kTable, std::size(kTable), u"app", pool, &set), 0u);
    // The two words after the program name make one option, since "job.sas" is consumed as the
    // value of the first.
    ASSERT_EQ(set->optionCount, 1);
    EXPECT_EQ(set->options[0]->id, 20u);
    EXPECT_EQ(std::u16string(set->options[0]->values[0]->text), u"job.sas");
    pool->destroy(pool);
}

TEST(ArgumentRecords, RefusesWithoutPoolOrResult) {
    qxtest::BootedKernel kernel;
    QxArgvSet* set = nullptr;
    // The result pointer is valid here, so the null pool alone has to account for the status. The
    // builder by itself would only return a null set, which a caller could not tell from a failed
    // allocation.
    EXPECT_EQ(kernel->parseArguments(kernel.get(), 0, nullptr, kTable, 1, u"app", nullptr, &set), qx::kMissingObject);
}

}  // namespace
