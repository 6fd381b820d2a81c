// qxbldrc1: the 26 words of the build stamp, the same build in every library.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "catalogs/catalog_test_support.h"
#include "qx/catalog.h"

namespace zeljixo::catalog::testing {
namespace {

constexpr char kExpectedRelease[] = ZELJIXO_EXPECTED_RELEASE;
constexpr char kExpectedRoot[] = ZELJIXO_EXPECTED_ROOT;

using Stamp = std::array<std::uint64_t, kBuildStampWords>;

Stamp readStamp(const CatalogLibrary& library) {
    Stamp words;
    words.fill(0xABABABABABABABABull);  // so that words left unwritten show
    EXPECT_EQ(library.buildStamp()(words.data()), 0u);
    return words;
}

// Word n as the table counts it, from 1.
std::string_view text(const Stamp& stamp, std::size_t word) {
    return reinterpret_cast<const char*>(stamp[word - 1]);
}

class BuildStamp : public ::testing::TestWithParam<LibraryCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(library().loaded()) << dlerror();
        ASSERT_NE(library().buildStamp(), nullptr);
    }
    CatalogLibrary& library() { return openLibrary(GetParam().name); }
};

TEST_P(BuildStamp, FillsAllTwentySixWords) {
    const Stamp stamp = readStamp(library());
    EXPECT_EQ(text(stamp, 1), kExpectedRelease);
    EXPECT_EQ(text(stamp, 2), std::string("zeljixo-") + kExpectedRelease);
    EXPECT_EQ(text(stamp, 3), "");
    EXPECT_GT(stamp[3], 0u);
    EXPECT_LE(stamp[3], static_cast<std::uint64_t>(std::time(nullptr)))
        << "the build time is in the future";
    EXPECT_EQ(text(stamp, 5), "qxgrid");
    EXPECT_EQ(text(stamp, 6), catalogName(GetParam()));
    EXPECT_EQ(text(stamp, 7), "qxext");
    EXPECT_EQ(text(stamp, 8), kExpectedRoot);
    EXPECT_EQ(text(stamp, 9), "");
    EXPECT_EQ(text(stamp, 10), "version");
    EXPECT_EQ(text(stamp, 11), "::");
    EXPECT_EQ(text(stamp, 12), "");
    EXPECT_EQ(text(stamp, 13), "ZEL_VERSION_HOTFIX_NUMBER=" + std::string(39, ' '));
    EXPECT_EQ(text(stamp, 14), "");
    EXPECT_EQ(text(stamp, 15), "BLDREC_IMAGE_DESCRIPTION=" + std::string(40, ' '));
    EXPECT_FALSE(text(stamp, 16).empty()) << "the platform code";
    for (std::size_t word = 17; word <= 26; ++word) {
        EXPECT_EQ(stamp[word - 1], 0u) << "word " << word;
    }
}

INSTANTIATE_TEST_SUITE_P(AllLibraries, BuildStamp, ::testing::ValuesIn(kLibraries),
                         [](const auto& info) { return std::string(info.param.name); });

// One release: the same release, tree label, root path and platform code in
// all fifteen libraries. The build time is each library's own: a library
// rebuilt alone carries the time it was built.
TEST(BuildStampAcrossLibraries, AllDescribeTheSameRelease) {
    const Stamp reference = readStamp(openLibrary("lexaen"));
    for (const LibraryCase& library : kLibraries) {
        const CatalogLibrary& loaded = openLibrary(library.name);
        ASSERT_TRUE(loaded.loaded()) << library.name;
        const Stamp stamp = readStamp(loaded);
        for (std::size_t word : {1, 2, 8, 16}) {
            EXPECT_EQ(text(stamp, word), text(reference, word)) << library.name << " word " << word;
        }
    }
}

}  // namespace
}  // namespace zeljixo::catalog::testing
