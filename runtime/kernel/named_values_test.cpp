// Named values of each type and scope, through the kernel's two slots.
#include <cstring>

#include "runtime/kernel/kernel_status.h"
#include "runtime/kernel/test_support.h"

namespace {

using qxtest::BootedKernel;

// The count leaves out the NUL, as the kernel's slots expect of a counted name.
std::int64_t lengthOf(const char16_t* name) { return static_cast<std::int64_t>(std::char_traits<char16_t>::length(name)); }

// Runs its tests once per scope. The scope goes into set only; get has no such argument, so the
// same expectations in both runs show that the scope does not affect the lookup.
class NamedValueTest : public ::testing::TestWithParam<std::int32_t> {
protected:
    // GoogleTest builds a new fixture for each test, so no name set in one test is present in the
    // next.
    BootedKernel kernel;

    StatusCode set(const char16_t* name, std::int32_t type, const void* value, std::int64_t size) {
        return kernel->setNamedValue(kernel.get(), name, lengthOf(name), GetParam(), type, value, size, 0, 0);
    }
    StatusCode get(const char16_t* name, std::int32_t type, void* value, std::int64_t* size) {
        return kernel->getNamedValue(kernel.get(), name, lengthOf(name), type, value, size);
    }
};

TEST_P(NamedValueTest, PointerIsKeptItselfAndHandedBack) {
    int target = 0;
    ASSERT_EQ(set(u"ZELJIXO.HANDLE", kValuePointer, &target, 8), 0u);
    void* out = nullptr;
    std::int64_t size = 8;
    ASSERT_EQ(get(u"ZELJIXO.HANDLE", kValuePointer, &out, &size), 0u);
    // Getting the address of the local variable back shows that the pointer was stored, not a copy
    // of the int behind it.
    EXPECT_EQ(out, &target);
    EXPECT_EQ(size, 8);
}

// Bytes by reference, as the grid job session sets the JRE options: the
// caller frees its buffer right after the call, so the kernel keeps a copy.
// Eight bytes ("-Xmx512m") are bytes too, not a handle.
TEST_P(NamedValueTest, BytesAreCopiedWhateverTheirCount) {
    // The counts are 8, 15, 2 and 0, so they lie on, above and below the size of a pointer. Each
    // round replaces the value of the round before.
    for (const std::string given : {"-Xmx512m", "-Xmx512m -Xss4m", "-v", ""}) {
        std::string buffer = given;
        const auto size = static_cast<std::int64_t>(buffer.size());
        // The data pointer of an empty string is not null, so the last round stores a value of 0
        // bytes instead of removing the name.
        ASSERT_EQ(set(u"QXJNI.JREOPTIONS", kValuePointer, buffer.data(), size), 0u) << given;
        std::fill(buffer.begin(), buffer.end(), '#');  // the caller's buffer goes back to its pool

        const void* out = nullptr;
        // Going in, this is the room for an address; coming out, it is the byte count of the
        // kernel's copy, 15 for the second text.
        std::int64_t outSize = 8;
        ASSERT_EQ(get(u"QXJNI.JREOPTIONS", kValuePointer, &out, &outSize), 0u) << given;
        ASSERT_EQ(outSize, size) << given;
        // An empty copy may have any address, even null, so only its size is checked.
        if (size > 0) {
            ASSERT_NE(out, buffer.data());
            EXPECT_EQ(std::string(static_cast<const char*>(out), static_cast<std::size_t>(outSize)), given);
        }
    }
}

TEST_P(NamedValueTest, ByteFlagIsReadFromAndWrittenToItsAddress) {
    std::uint8_t flag = 1;
    ASSERT_EQ(set(u"QXOBMLNK.GENERIC", kValueByteFlag, &flag, 0), 0u);
    flag = 0;  // the value was read at the call, not kept by address
    // 7 differs from both values the flag has held, so an output that was never written would
    // show. The null size is fine because a flag does not use it.
    std::uint8_t out = 7;
    EXPECT_EQ(get(u"QXOBMLNK.GENERIC", kValueByteFlag, &out, nullptr), 0u);
    EXPECT_EQ(out, 1);
}

TEST_P(NamedValueTest, TextIsCopiedBySizeOrToItsNul) {
    char16_t given[] = u"dir/one;dir/two";
    // Size 0 takes the text up to its NUL, all 15 units. The 6 bytes of the next call take just
    // "dir", although the array goes on.
    ASSERT_EQ(set(u"BY.NUL", kValueText, given, 0), 0u);
    ASSERT_EQ(set(u"BY.SIZE", kValueText, given, 3 * 2), 0u);
    given[0] = u'X';  // a copy was kept

    char16_t out[32];
    // The capacity is given in bytes, not in units.
    std::int64_t size = sizeof out;
    ASSERT_EQ(get(u"BY.NUL", kValueText, out, &size), 0u);
    EXPECT_EQ(std::u16string(out), u"dir/one;dir/two");
    EXPECT_EQ(size, 15 * 2);

    // The get before this left 30 here, so the full capacity has to be put back.
    size = sizeof out;
    ASSERT_EQ(get(u"BY.SIZE", kValueText, out, &size), 0u);
    // The buffer still holds the longer text from before, so this comparison also shows that a NUL
    // was written right after "dir".
    EXPECT_EQ(std::u16string(out), u"dir");
    EXPECT_EQ(size, 3 * 2);
}

TEST_P(NamedValueTest, TextThatDoesNotFitIsNotCut) {
    ASSERT_EQ(set(u"LONG", kValueText, u"abcdef", 0), 0u);
    char16_t out[8];
    // The fill makes a partial write visible: the first unit must still be '#' after the refused
    // call.
    std::fill(std::begin(out), std::end(out), u'#');
    // "abcdef" with its NUL takes 14 bytes, two more than are offered here.
    std::int64_t size = 6 * 2;  // room for the text, none for its NUL
    EXPECT_NE(get(u"LONG", kValueText, out, &size), 0u);
    EXPECT_EQ(size, 7 * 2) << "the room it needs";
    EXPECT_EQ(out[0], u'#');
}

TEST_P(NamedValueTest, SetAgainReplacesAndNullRemoves) {
    int first = 0;
    int second = 0;
    ASSERT_EQ(set(u"QXCRADLE.HANDLE", kValuePointer, &first, 8), 0u);
    ASSERT_EQ(set(u"QXCRADLE.HANDLE", kValuePointer, &second, 8), 0u);
    void* out = nullptr;
    std::int64_t size = 8;
    ASSERT_EQ(get(u"QXCRADLE.HANDLE", kValuePointer, &out, &size), 0u);
    EXPECT_EQ(out, &second);

    // The null value makes this a removal; scope and type still have to be known ones for it to be
    // accepted.
    EXPECT_EQ(set(u"QXCRADLE.HANDLE", kValuePointer, nullptr, 0), 0u);
    EXPECT_NE(get(u"QXCRADLE.HANDLE", kValuePointer, &out, &size), 0u);
    EXPECT_NE(set(u"QXCRADLE.HANDLE", kValuePointer, nullptr, 0), 0u) << "nothing left to remove";
}

TEST_P(NamedValueTest, AnotherTypeIsNotHandedOut) {
    std::uint8_t flag = 1;
    ASSERT_EQ(set(u"FLAG", kValueByteFlag, &flag, 0), 0u);
    void* out = nullptr;
    std::int64_t size = 8;
    EXPECT_EQ(get(u"FLAG", kValuePointer, &out, &size), qxrt::status::kValueTypeMismatch);
    // The type is compared before anything is written, so the output keeps its starting value.
    EXPECT_EQ(out, nullptr);
}

// The lambda turns the scope into the suffix of the test name, so a failure tells which scope it
// ran in.
INSTANTIATE_TEST_SUITE_P(BothScopes, NamedValueTest, ::testing::Values(kScopeProcess, kScopeRequest),
                         [](const auto& info) { return info.param == kScopeProcess ? "Process" : "Request"; });

// Counted to 15, the name ends in ".HANDLE" and the address itself is kept. Were the ".extra"
// behind it taken in, the name would have 21 units, and the get by 15 would find nothing.
TEST(NamedValues, NamesAreExactAndCounted) {
    BootedKernel kernel;
    int target = 0;
    // The name is counted: the bytes after the given length are not part of it.
    ASSERT_EQ(kernel->setNamedValue(kernel.get(), u"QXCRADLE.HANDLE.extra", 15, kScopeProcess, kValuePointer,
                                    &target, 8, 0, 0),
              0u);
    void* out = nullptr;
    std::int64_t size = 8;
    EXPECT_EQ(kernel->getNamedValue(kernel.get(), u"QXCRADLE.HANDLE", 15, kValuePointer, &out, &size), 0u);
    EXPECT_EQ(out, &target);
    // Lower case must miss, since names are compared unit by unit.
    EXPECT_NE(kernel->getNamedValue(kernel.get(), u"qxcradle.handle", 15, kValuePointer, &out, &size), 0u);
    EXPECT_NE(kernel->getNamedValue(kernel.get(), u"QXCRADLE.HANDLE.extra", 21, kValuePointer, &out, &size), 0u);
}

TEST(NamedValues, RequestsOutsideTheKnownTypesAndScopesAreRefused) {
    BootedKernel kernel;
    int target = 0;
    struct Case {
        std::int32_t scope;
        std::int32_t type;
        std::int64_t nameLength;
    };
    // Each case breaks one rule and keeps the others: an unknown scope, an unknown type, then an
    // empty name.
    for (const Case c : {Case{2, kValuePointer, 4}, Case{kScopeProcess, 3, 4}, Case{kScopeProcess, kValuePointer, 0}}) {
        EXPECT_EQ(kernel->setNamedValue(kernel.get(), u"NAME", c.nameLength, c.scope, c.type, &target, 8, 0, 0),
                  qxrt::status::kValueRequestInvalid)
            << "scope " << c.scope << " type " << c.type << " length " << c.nameLength;
    }
    // 5 bytes are two and a half units; 4 or 6 would pass.
    EXPECT_EQ(kernel->setNamedValue(kernel.get(), u"ODD", 3, kScopeProcess, kValueText, u"abc", 5, 0, 0),
              qxrt::status::kValueRequestInvalid)
        << "an odd byte count is no UTF-16 text";
}

TEST(NamedValues, DebugKernelTracesNamedValueCalls) {
    qxtest::ScopedEnv trace("QX_RTRACE_ON", "YES");
    ::testing::internal::CaptureStderr();
    {
        // The kernel ends with the block, so its shutdown output is captured too.
        BootedKernel kernel;
        int target = 0;
        kernel->setNamedValue(kernel.get(), u"QXCRADLE.HANDLE", 15, kScopeProcess, kValuePointer, &target, 8, 0, 0);
        void* out = nullptr;
        std::int64_t size = 8;
        kernel->getNamedValue(kernel.get(), u"NOT.THERE", 9, kValuePointer, &out, &size);
    }
    const std::string trace_text = ::testing::internal::GetCapturedStderr();
    if (qxrt::isDebugKernel()) {
        // Scope and type are traced as plain numbers, which the expected line spells out.
        EXPECT_NE(trace_text.find("qxmkd: setNamedValue QXCRADLE.HANDLE scope 1 type 5\n"), std::string::npos)
            << trace_text;
        EXPECT_NE(trace_text.find("qxmkd: getNamedValue NOT.THERE -> absent\n"), std::string::npos) << trace_text;
    } else {
        // The whole text is compared, so a release kernel may print nothing at all here, not even
        // at boot or shutdown.
        EXPECT_EQ(trace_text, "") << "only the debug kernel traces";
    }
}

}  // namespace
