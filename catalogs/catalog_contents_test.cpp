// What every library holds: its header, exactly its numbers (by lookup and by
// enumeration), the English signatures, and the lookup forms' outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "catalogs/catalog_test_support.h"
#include "qx/catalog.h"
#include "qx/types.h"

namespace zeljixo::catalog::testing {
namespace {

// Turns each char into one char16_t, which is right for ASCII only.
std::u16string widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// The count in the header comes from highestNumber, not from how many numbers are held. The two
// part where there are gaps: lexako holds 80 numbers, yet its last is 98.
std::u16string expectedHeader(const LibraryCase& library) {
    return widen("name: " + std::string(catalogName(library)) + ", lang: " + library.language +
                 ", group#:    " + std::to_string(library.group) +
                 ", Msg Cnt: " + std::to_string(highestNumber(library)));
}

// One catalog of a library, open for the length of a test.
class OpenCatalog {
public:
    // A library that does not load leaves catalog_ null. The tests therefore assert open() before
    // they look anything up, since lookUp and next use the pointer unchecked.
    explicit OpenCatalog(const LibraryCase& library) : library_(library) {
        CatalogLibrary& loaded = openLibrary(library.name);
        if (!loaded.loaded()) return;
        loaded.extent()(fake_.kernel());
        catalog_ = loaded.constructor()(nullptr, fake_.context());
    }
    // The body of the destructor runs before the members are destroyed, so fake_ still exists
    // while the catalog closes.
    ~OpenCatalog() {
        if (catalog_) catalog_->closeCatalog(catalog_);
    }
    // A copy would close the same catalog a second time.
    OpenCatalog(const OpenCatalog&) = delete;
    OpenCatalog& operator=(const OpenCatalog&) = delete;

    bool open() const { return catalog_ != nullptr; }
    // The qualified name is needed: a plain lookUp would find this member, which takes one
    // argument, and not the helper of the namespace.
    Lookup lookUp(std::int64_t number) const { return testing::lookUp(catalog_, library_, number); }
    std::int64_t next(std::int64_t number) const {
        return catalog_->getNextMessageNumber(catalog_, number);
    }
    MessageCatalog* get() const { return catalog_; }

private:
    // Only a reference is kept, so the case must outlive this object; the entries of kLibraries
    // do.
    const LibraryCase& library_;
    FakeKernel fake_;
    MessageCatalog* catalog_ = nullptr;
};

// The name must be listed in kLibraries, because the entry found is returned without a test for
// the end.
const LibraryCase& libraryNamed(std::string_view name) {
    return *std::find_if(std::begin(kLibraries), std::end(kLibraries),
                         [&](const LibraryCase& library) { return library.name == name; });
}

// Each test gets a catalog of its own, opened when the fixture is constructed. SetUp then only
// checks the result, and a failure there keeps the test body from running.
class CatalogContents : public ::testing::TestWithParam<LibraryCase> {
protected:
    void SetUp() override { ASSERT_TRUE(catalog.open()) << GetParam().name << ": " << dlerror(); }
    OpenCatalog catalog{GetParam()};
};

TEST_P(CatalogContents, NumberZeroIsTheHeader) {
    const Lookup header = catalog.lookUp(0);
    // A failed lookup leaves the text null, so the status must pass before the text is read.
    ASSERT_EQ(header.status, 0u);
    EXPECT_EQ(std::u16string_view(header.text), expectedHeader(GetParam()));
    if (isEnglish(GetParam())) {
        EXPECT_STREQ(header.signature, "");
    }
}

// Zero has two roles: passed in, it is the header from which the walk starts; returned, it means
// that no number follows. That is why visited begins with 0 instead of getting it from next.
TEST_P(CatalogContents, EnumerationFromZeroVisitsEveryHeldNumberOnceInOrder) {
    std::vector<std::int64_t> visited{0};
    for (std::int64_t number = catalog.next(0); number != 0; number = catalog.next(number)) {
        visited.push_back(number);
        // Ends the test if next runs in a circle, for example by returning the number it was
        // given; without this the loop would not stop.
        ASSERT_LE(visited.size(), 2048u) << "the enumeration does not end";
    }
    EXPECT_EQ(visited, heldNumbers(GetParam()));
}

// Every number up to past the end marker: held ones give a text and their
// successor, the others nothing.
TEST_P(CatalogContents, HoldsExactlyItsListedNumbers) {
    const std::vector<std::int64_t> held = heldNumbers(GetParam());
    // The range starts below zero and runs past 2048, so both ends of the number space are crossed
    // one step at a time.
    for (std::int64_t number = -3; number <= 2060; ++number) {
        const auto place = std::find(held.begin(), held.end(), number);
        const Lookup lookup = catalog.lookUp(number);
        if (place == held.end()) {
            EXPECT_EQ(lookup.status, qx::kMessageAbsent) << number;
            EXPECT_EQ(lookup.text, nullptr) << number;
            // An absent number gives 0 even when a higher one is held; next does not search
            // forward from a gap.
            EXPECT_EQ(catalog.next(number), 0) << number;
            continue;
        }
        // These two stop the test on failure, since the string view below must not be made from a
        // null pointer.
        ASSERT_EQ(lookup.status, 0u) << number;
        ASSERT_NE(lookup.text, nullptr) << number;
        EXPECT_FALSE(std::u16string_view(lookup.text).empty()) << number;
        // The last held number has no successor and must give 0, as 98 does in lexako.
        const std::int64_t successor = std::next(place) == held.end() ? 0 : *std::next(place);
        EXPECT_EQ(catalog.next(number), successor) << number;
    }
}

TEST_P(CatalogContents, FarAndNegativeNumbersAreAbsent) {
    // Cut to 32 bits, 2^32 becomes 0, the header that every library holds. The last entry is the
    // negative number -4294967288, whose low half is 8.
    constexpr std::int64_t kFar[] = {
        2048, 2049, 2050, std::int64_t{1} << 40, std::numeric_limits<std::int64_t>::max(),
        -1, -2047, std::numeric_limits<std::int64_t>::min(),
        // Numbers whose low 32 bits are held numbers: cut to 32 bits, they would be found.
        std::int64_t{1} << 32, (std::int64_t{1} << 32) + 8,
        static_cast<std::int64_t>(0xFFFFFFFF00000008ull)};
    for (std::int64_t number : kFar) {
        const Lookup lookup = catalog.lookUp(number);
        EXPECT_EQ(lookup.status, qx::kMessageAbsent) << number;
        EXPECT_EQ(lookup.text, nullptr) << number;
        // The lookup starts with this marker in the signature, so finding it again shows that a
        // failed lookup wrote nothing there.
        EXPECT_EQ(lookup.signature, kSignatureNotWritten) << number;
        EXPECT_EQ(catalog.next(number), 0) << number;
    }
}

// Compares addresses, not characters. Both catalogs are open at once, so equal pointers mean that
// the text is shared and not copied for each catalog.
TEST_P(CatalogContents, TextsArePointersIntoTheLibrarysData) {
    const Lookup first = catalog.lookUp(0);
    OpenCatalog another(GetParam());
    ASSERT_TRUE(another.open());
    EXPECT_EQ(another.lookUp(0).text, first.text);
}

// Uses the library name as the test name, so a failure shows which library it concerns.
INSTANTIATE_TEST_SUITE_P(AllLibraries, CatalogContents, ::testing::ValuesIn(kLibraries),
                         [](const auto& info) { return std::string(info.param.name); });

// The numbers that show the range walk at its edges.
TEST(CatalogContents, GapsAndEnds) {
    // The field next is the expected successor, where 0 stands for none, be the number absent or
    // the last one held.
    struct Case {
        const char* library;
        std::int64_t number;
        bool held;
        std::int64_t next;
    };
    constexpr Case kCases[] = {
        {"lexako", 4, true, 6},      // the last of a run leads to the first of the next
        {"lexako", 5, false, 0},     // in a gap: no successor, though 6 follows
        {"lexako", 6, true, 7},
        {"lexako", 98, true, 0},     // the last held number
        {"lexako", 99, false, 0},
        {"lexben", 0, true, 8},
        {"lexben", 7, false, 0},
        {"lexben", 21, false, 0},
        {"lexben", 133, true, 0},
        {"lexben", 134, false, 0},
        {"lexben", 2048, false, 0},
        {"lexbfr", 0, true, 0},
        {"lexbfr", 1, false, 0},
        {"lexbit", 25, false, 0},
        {"lexait", 79, false, 0},
        {"lexaen", 99, true, 0},
    };
    for (const Case& test : kCases) {
        // Opened anew for each row and closed at the end of the pass, so no row depends on the one
        // before.
        OpenCatalog catalog(libraryNamed(test.library));
        ASSERT_TRUE(catalog.open()) << test.library;
        EXPECT_EQ(catalog.lookUp(test.number).status, test.held ? 0u : qx::kMessageAbsent)
            << test.library << " " << test.number;
        EXPECT_EQ(catalog.next(test.number), test.next) << test.library << " " << test.number;
    }
}

// Opens no library: it pins the list from heldNumbers, against which the other tests compare. The
// header counts too, so lexaen with 0 to 99 gives 100.
TEST(CatalogContents, EnumerationCounts) {
    constexpr std::pair<const char*, std::size_t> kCounts[] = {
        {"lexaen", 100}, {"lexben", 122}, {"lexako", 80}, {"lexbfr", 1}, {"lexbja", 65}};
    for (const auto& [name, count] : kCounts) {
        EXPECT_EQ(heldNumbers(libraryNamed(name)).size(), count) << name;
    }
}

TEST(EnglishSignatures, TellingRows) {
    struct Case {
        const char* library;
        std::int64_t number;
        const char* signature;
    };
    constexpr Case kCases[] = {
        {"lexaen", 0, ""},
        {"lexaen", 4, "i"},  // "0x%x"
        {"lexaen", 8, "ss"},
        {"lexaen", 49, ""},
        {"lexaen", 59, "fsfs"},
        {"lexaen", 65, "fsfsfsfsfsfsfs"},
        {"lexaen", 69, "fsfsfsfsfsfsfs"},
        {"lexaen", 71, "fs*fs*fs*"},
        {"lexaen", 99, "ifs"},
        {"lexben", 0, ""},
        {"lexben", 24, "iis"},
    };
    for (const Case& test : kCases) {
        OpenCatalog catalog(libraryNamed(test.library));
        ASSERT_TRUE(catalog.open());
        const Lookup lookup = catalog.lookUp(test.number);
        // After a failed lookup the signature is still the marker, so the status must pass before
        // it is compared as text.
        ASSERT_EQ(lookup.status, 0u) << test.library << " " << test.number;
        EXPECT_STREQ(lookup.signature, test.signature) << test.library << " " << test.number;
    }
}

TEST(EnglishSignatures, EveryUsageLineHasNone) {
    OpenCatalog catalog(libraryNamed("lexben"));
    ASSERT_TRUE(catalog.open());
    // The status is asserted for each number, so this also shows that 26 to 133 is one run without
    // gaps.
    for (std::int64_t number = 26; number <= 133; ++number) {
        const Lookup lookup = catalog.lookUp(number);
        ASSERT_EQ(lookup.status, 0u) << number;
        // Expects an empty string and not a null pointer, which EXPECT_STREQ would tell apart.
        EXPECT_STREQ(lookup.signature, "") << number;
    }
}

TEST(EnglishLookup, ANullSignatureOutputGetsOnlyTheText) {
    for (const char* name : {"lexaen", "lexben"}) {
        OpenCatalog catalog(libraryNamed(name));
        ASSERT_TRUE(catalog.open());
        // The cast gives the installed function its four-argument form, so that null can be passed
        // for the signature.
        auto lookup = reinterpret_cast<CatalogLookupEnglish>(catalog.get()->lookupMessage);
        const char16_t* text = nullptr;
        // Number 24 is held by both libraries, and in lexben its signature is "iis", so there
        // would be something to write.
        EXPECT_EQ(lookup(catalog.get(), 24, &text, nullptr), 0u) << name;
        EXPECT_NE(text, nullptr) << name;
    }
}

TEST(EnglishLookup, AFailedLookupLeavesTheSignatureOutputAlone) {
    // Covers each way to miss: below the first number, in a gap (5 and 21 in lexben), just past
    // the last (100 after 99, 134 after 133) and far beyond.
    constexpr std::pair<const char*, std::int64_t> kAbsent[] = {
        {"lexaen", -1}, {"lexaen", 100}, {"lexaen", 2049},
        {"lexben", 5},  {"lexben", 21},  {"lexben", 134},
    };
    for (const auto& [name, number] : kAbsent) {
        OpenCatalog catalog(libraryNamed(name));
        ASSERT_TRUE(catalog.open());
        const Lookup lookup = catalog.lookUp(number);
        EXPECT_EQ(lookup.status, qx::kMessageAbsent) << name << " " << number;
        EXPECT_EQ(lookup.text, nullptr) << name << " " << number;
        EXPECT_EQ(lookup.signature, kSignatureNotWritten) << name << " " << number;
    }
}

// A translated library takes no signature output. Were it to install the
// English form, a kernel that passes one anyway would see it written: the
// call below hands a fourth argument to be sure nothing reads it.
TEST(TranslatedLookup, NeverWritesASignature) {
    for (const LibraryCase& library : kLibraries) {
        if (isEnglish(library)) continue;
        OpenCatalog catalog(library);
        ASSERT_TRUE(catalog.open()) << library.name;
        auto asEnglish = reinterpret_cast<CatalogLookupEnglish>(catalog.get()->lookupMessage);
        // Goes through held numbers because a successful lookup is the case in which the English
        // form writes a signature.
        for (std::int64_t number : heldNumbers(library)) {
            const char16_t* text = nullptr;
            const char* signature = kSignatureNotWritten;
            EXPECT_EQ(asEnglish(catalog.get(), number, &text, &signature), 0u)
                << library.name << " " << number;
            // Compares the pointer itself, so even an empty signature would be noticed.
            EXPECT_EQ(signature, kSignatureNotWritten) << library.name << " " << number;
        }
    }
}

// The two texts of the simplified Chinese grid catalog that reorder their
// arguments: the search string before the server name (8), the directory
// before the job (59). Every other text keeps the English order.
TEST(PositionalTexts, SimplifiedChineseReordersTwoTexts) {
    OpenCatalog catalog(libraryNamed("lexazh"));
    ASSERT_TRUE(catalog.open());
    // The view stays valid after the temporary Lookup is gone, because the text lies in the
    // library's data.
    const std::u16string_view locate = catalog.lookUp(8).text;
    // Both must be found first: npos is the largest value, so a missing "%1$s" would let the order
    // check below pass.
    ASSERT_NE(locate.find(u"%2$s"), std::u16string_view::npos);
    ASSERT_NE(locate.find(u"%1$s"), std::u16string_view::npos);
    EXPECT_LT(locate.find(u"%2$s"), locate.find(u"%1$s"));
    const std::u16string_view notFound = catalog.lookUp(59).text;
    // "%4$*3$s" prints argument 4 in the width given by argument 3, so each placeholder uses up a
    // pair. Finding the pair 3 and 4 before 1 and 2 is the reordering.
    ASSERT_NE(notFound.find(u"%4$*3$s"), std::u16string_view::npos);
    ASSERT_NE(notFound.find(u"%2$*1$s"), std::u16string_view::npos);
    EXPECT_LT(notFound.find(u"%4$*3$s"), notFound.find(u"%2$*1$s"));
    for (std::int64_t number : heldNumbers(libraryNamed("lexazh"))) {
        if (number == 8 || number == 59) continue;
        const std::u16string_view text = catalog.lookUp(number).text;
        // A dollar sign marks a numbered argument here, so a text with one for any other purpose
        // would fail too.
        EXPECT_EQ(text.find(u'$'), std::u16string_view::npos) << number;
    }
}

}  // namespace
}  // namespace zeljixo::catalog::testing
