// The MessageCatalog object of every library: its construction in a pool of
// its own, its words, the triple queries, closing, the null-catalog statuses,
// the failure paths of the constructor and the library's exports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "catalogs/catalog_test_support.h"
#include "qx/catalog.h"
#include "qx/types.h"

namespace zeljixo::catalog::testing {
namespace {

// The parameterized cases drive each built library through its exported entry points, not through
// linked-in code. SetUp hands a fake kernel to qxextent, construct calls the library's
// constructor, and the test then works the returned catalog through its own function pointers and
// compares the results with what the fake recorded. A library stays loaded from test to test and
// keeps its kernel pointer, so qxextent has to run with the current fake before a catalog is
// constructed.
constexpr std::uint64_t kFillWord = 0xCDCDCDCDCDCDCDCDull;
// No query answers with this value, so an output that still holds it was not written.
constexpr std::int64_t kUntouched = 0x5A5A5A5A;

// Reads the object by position, as the kernel does; index counts from zero, so index 7 starts at
// byte 56. Copying with memcpy avoids reading the fields through an unrelated type.
std::uint64_t wordAt(const MessageCatalog* catalog, std::size_t index) {
    std::uint64_t word = 0;
    std::memcpy(&word, reinterpret_cast<const std::byte*>(catalog) + 8 * index, sizeof word);
    return word;
}

class CatalogObject : public ::testing::TestWithParam<LibraryCase> {
protected:
    void SetUp() override {
        // Has to end the test: where RTLD_DEFAULT is null, as in glibc, dlsym on a null handle
        // searches the global scope and could find the qxextent of another library.
        ASSERT_TRUE(library().loaded()) << library().path() << ": " << dlerror();
        ASSERT_NE(library().constructor(), nullptr);
        ASSERT_EQ(library().extent()(fake.kernel()), 0u);
    }

    CatalogLibrary& library() { return openLibrary(GetParam().name); }
    MessageCatalog* construct(QxContext* context) {
        return library().constructor()(&owner, context);
    }

    FakeKernel fake;
    // Only the address matters: it is compared with the owner word of the catalog.
    int owner = 0;
};

TEST_P(CatalogObject, LivesInAPoolOfItsOwnWithItsWordsInPlace) {
    MessageCatalog* catalog = construct(fake.context());
    ASSERT_NE(catalog, nullptr);

    EXPECT_EQ(fake.poolsCreated, 1);
    EXPECT_EQ(fake.lastPoolName, "QXMsg Pool");
    EXPECT_EQ(fake.lastContext, fake.context());
    // Three 64-bit option words, all zero: 3 * 8 = 24 bytes.
    EXPECT_EQ(fake.lastOptions, std::vector<std::uint8_t>(24, 0));
    ASSERT_EQ(fake.allocations.size(), 1u);
    // Twelve words of 8 bytes. The kernel reads the object by position, so another size means that
    // the layout has changed.
    EXPECT_EQ(fake.allocations[0].first, 96u);
    EXPECT_EQ(fake.allocations[0].second, 0u) << "the object is not zero-filled";

    EXPECT_EQ(catalog->tag, 0x6F76656Eu);
    // Checks the byte order in memory: 0x6F76656E is stored little-endian as 6E 65 76 6F, which
    // reads "nevo".
    EXPECT_EQ(std::memcmp(catalog, "nevo", 4), 0);
    EXPECT_EQ(catalog->owner, &owner);
    EXPECT_EQ(catalog->pool, fake.lastPool());
    EXPECT_NE(catalog->queryCatalogTripleA, nullptr);
    EXPECT_NE(catalog->queryCatalogTripleB, nullptr);
    EXPECT_NE(catalog->closeCatalog, nullptr);
    EXPECT_NE(catalog->lookupMessage, nullptr);
    EXPECT_NE(catalog->getNextMessageNumber, nullptr);

    // The words the catalog does not own keep what the pool handed out.
    EXPECT_EQ(catalog->tagHigh, 0xCDCDCDCDu);
    // The indexes count from zero and the failure message from one, so index 7 is reported as word
    // 8.
    for (std::size_t index : {1u, 2u, 7u, 8u}) {
        EXPECT_EQ(wordAt(catalog, index), kFillWord) << "word " << index + 1;
    }

    // Closing frees the memory that holds the catalog, so it must not be read after this call.
    EXPECT_EQ(catalog->closeCatalog(catalog), 0u);
    EXPECT_TRUE(fake.allPoolsDestroyed());
}

TEST_P(CatalogObject, PassesANullContextOnToThePool) {
    MessageCatalog* catalog = construct(nullptr);
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(fake.lastContext, nullptr);
    catalog->closeCatalog(catalog);
}

TEST_P(CatalogObject, AnswersTheTwoTripleQueries) {
    MessageCatalog* catalog = construct(fake.context());
    ASSERT_NE(catalog, nullptr);
    std::int64_t a = 0, b = 0, c = 0;
    EXPECT_EQ(catalog->queryCatalogTripleA(catalog, &a, &b, &c), 0u);
    EXPECT_EQ((std::array{a, b, c}), (std::array<std::int64_t, 3>{4, 1, 1}));
    // Reuses the outputs of the first query, so the 4 left in a has to be overwritten with 1.
    EXPECT_EQ(catalog->queryCatalogTripleB(catalog, &a, &b, &c), 0u);
    EXPECT_EQ((std::array{a, b, c}), (std::array<std::int64_t, 3>{1, 1, 1}));
    catalog->closeCatalog(catalog);
}

TEST_P(CatalogObject, OpenCatalogsAreIndependent) {
    MessageCatalog* first = construct(fake.context());
    MessageCatalog* second = construct(fake.context());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->pool, second->pool);
    EXPECT_EQ(first->closeCatalog(first), 0u);
    EXPECT_EQ(fake.poolsDestroyed(), 1);
    // The fake frees a pool's memory when it is destroyed: a catalog that
    // shared the first one's pool would be caught by the address sanitizer.
    const Lookup header = lookUp(second, GetParam(), 0);
    EXPECT_EQ(header.status, 0u);
    EXPECT_NE(header.text, nullptr);
    const std::vector<std::int64_t> held = heldNumbers(GetParam());
    // The number that follows the header: 1 for a library holding "0-99", 8 for one holding "0,
    // 8-11, ...". A library that holds only the header has no next number and answers 0.
    EXPECT_EQ(second->getNextMessageNumber(second, 0), held.size() > 1 ? held[1] : 0);
    second->closeCatalog(second);
    EXPECT_TRUE(fake.allPoolsDestroyed());
}

TEST_P(CatalogObject, EveryOperationRefusesANullCatalog) {
    MessageCatalog* catalog = construct(fake.context());
    ASSERT_NE(catalog, nullptr);
    std::int64_t a = kUntouched, b = kUntouched, c = kUntouched;
    EXPECT_EQ(catalog->queryCatalogTripleA(nullptr, &a, &b, &c), qx::kMissingObject);
    EXPECT_EQ(catalog->queryCatalogTripleB(nullptr, &a, &b, &c), qx::kMissingObject);
    EXPECT_EQ((std::array{a, b, c}), (std::array{kUntouched, kUntouched, kUntouched}));

    // Number 1 is not held in group 92, yet the status is the same for all libraries because the
    // null check comes before the search.
    const Lookup lookup = lookUpWith(*catalog, nullptr, GetParam(), 1);
    EXPECT_EQ(lookup.status, qx::kMissingObject);
    EXPECT_EQ(lookup.text, kTextNotWritten);
    EXPECT_EQ(lookup.signature, kSignatureNotWritten);

    // The 32-bit status 0x803FC009 has its top bit set, so widening it with its sign fills the
    // upper half with ones. The result is negative and cannot be taken for a message number.
    EXPECT_EQ(catalog->getNextMessageNumber(nullptr, 0),
              static_cast<std::int64_t>(0xFFFFFFFF803FC009ull));
    EXPECT_EQ(catalog->closeCatalog(nullptr), qx::kMissingObject);
    EXPECT_EQ(fake.poolsDestroyed(), 0);
    catalog->closeCatalog(catalog);
}

TEST_P(CatalogObject, NoPoolMeansNoCatalogAndNoReport) {
    fake.failPoolCreation = true;
    EXPECT_EQ(construct(fake.context()), nullptr);
    EXPECT_TRUE(fake.allocations.empty());
    // The constructor leaves this failure to the kernel to record, so it must add no report of its
    // own.
    EXPECT_TRUE(fake.reports.empty());
}

TEST_P(CatalogObject, AFailedAllocationIsReportedToTheContextAndThePoolDestroyed) {
    fake.failAllocation = true;
    EXPECT_EQ(construct(fake.context()), nullptr);
    EXPECT_EQ(fake.poolsCreated, 1);
    // No catalog is returned that could close the pool later, so the constructor has to destroy it
    // before giving up.
    EXPECT_TRUE(fake.allPoolsDestroyed());
    ASSERT_EQ(fake.reports.size(), 1u);
    EXPECT_EQ(fake.reports[0].severity, 4);
    // Widened with its sign on the way to the context.
    EXPECT_EQ(fake.reports[0].status,
              static_cast<std::int64_t>(static_cast<std::int32_t>(qx::kOutOfMemory)));
}

TEST_P(CatalogObject, AFailedAllocationWithoutAContextReportsNothingAndStillDestroysThePool) {
    fake.failAllocation = true;
    EXPECT_EQ(construct(nullptr), nullptr);
    EXPECT_EQ(fake.poolsCreated, 1);
    EXPECT_TRUE(fake.allPoolsDestroyed());
    EXPECT_TRUE(fake.reports.empty());
}

TEST_P(CatalogObject, WithoutAKernelTheConstructorGivesNull) {
    // Replaces the kernel that SetUp stored; the null stays in the library until the next qxextent
    // call.
    library().extent()(nullptr);
    EXPECT_EQ(construct(fake.context()), nullptr);
    EXPECT_EQ(fake.poolsCreated, 0);
}

TEST_P(CatalogObject, ExportsOnlyItsThreeEntries) {
    EXPECT_NE(library().symbol("qxextent"), nullptr);
    EXPECT_NE(library().symbol("qxbldrc1"), nullptr);
    EXPECT_NE(library().symbol(GetParam().name), nullptr);
    // The library's own internals and its copy of the kernel access layer.
    constexpr const char* kInternals[] = {
        "_ZN7zeljixo12globalKernelEv",
        "_ZN7zeljixo17storeGlobalKernelEP8QxKernel",
        "_ZN7zeljixo12reportStatusEP9QxContextijz",
        "_ZN7zeljixo7catalog16constructCatalogEPvP9QxContext",
        "_ZN7zeljixo7catalog8kCatalogE",
        "_ZN7zeljixo7catalog12kCatalogNameE",
        "_ZN7zeljixo7catalog11kBuildStampE",
    };
    for (const char* internal : kInternals) {
        // dlsym finds only exported symbols, so null means the name is hidden. The strings are
        // mangled names and have to follow any change to the declared parameter types.
        EXPECT_EQ(library().symbol(internal), nullptr) << internal;
    }
    const std::string other = GetParam().name == std::string_view("lexaen") ? "lexben" : "lexaen";
    EXPECT_EQ(library().symbol(other.c_str()), nullptr);
}

// The library name becomes the test name suffix, which has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(AllLibraries, CatalogObject, ::testing::ValuesIn(kLibraries),
                         [](const auto& info) { return std::string(info.param.name); });

// Every library keeps the kernel its own qxextent was given, even with all of
// them loaded into one process.
TEST(CatalogKernelPointer, EachLibraryKeepsItsOwn) {
    FakeKernel forGrid;
    FakeKernel forFrontEnd;
    CatalogLibrary& grid = openLibrary("lexaen");
    CatalogLibrary& frontEnd = openLibrary("lexben");
    ASSERT_TRUE(grid.loaded() && frontEnd.loaded());
    grid.extent()(forGrid.kernel());
    // Both kernels are stored before either constructor runs. If the libraries shared one pointer,
    // this call would overwrite the first and the grid catalog would get its pool from
    // forFrontEnd.
    frontEnd.extent()(forFrontEnd.kernel());

    MessageCatalog* gridCatalog = grid.constructor()(nullptr, nullptr);
    EXPECT_EQ(forGrid.poolsCreated, 1);
    EXPECT_EQ(forFrontEnd.poolsCreated, 0);
    MessageCatalog* frontEndCatalog = frontEnd.constructor()(nullptr, nullptr);
    EXPECT_EQ(forGrid.poolsCreated, 1);
    EXPECT_EQ(forFrontEnd.poolsCreated, 1);

    ASSERT_NE(gridCatalog, nullptr);
    ASSERT_NE(frontEndCatalog, nullptr);
    // Closing goes through the pool stored in the catalog, not through the library's kernel
    // pointer.
    gridCatalog->closeCatalog(gridCatalog);
    frontEndCatalog->closeCatalog(frontEndCatalog);
    EXPECT_TRUE(forGrid.allPoolsDestroyed());
    EXPECT_TRUE(forFrontEnd.allPoolsDestroyed());
}

}  // namespace
}  // namespace zeljixo::catalog::testing
