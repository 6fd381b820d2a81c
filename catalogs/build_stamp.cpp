// The build stamp: 26 words that name the build this library comes from.
// The values that the build supplies (release, tree label, root path,
// platform code and build time) come from build_values.h, which CMake writes
// when the build is configured; they are the same in all fifteen libraries.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "catalogs/build_values.h"
#include "catalogs/catalog_data.h"
#include "qx/catalog.h"

namespace zeljixo::catalog {
namespace {

constexpr char kHotfixNumber[] =
    "ZEL_VERSION_HOTFIX_NUMBER=                                       ";
constexpr char kImageDescription[] =
    "BLDREC_IMAGE_DESCRIPTION=                                        ";
// The blanks after the keys belong to the strings: 65 characters each.
static_assert(sizeof(kHotfixNumber) - 1 == 65);
static_assert(sizeof(kImageDescription) - 1 == 65);

struct BuildStamp {
    const char* releaseId;
    const char* treeLabel;
    const char* empty3;
    std::uint64_t buildTime;  // seconds since 1970-01-01 00:00:00 UTC
    const char* gridName;
    const char* catalogName;
    const char* componentName;
    const char* buildRoot;
    const char* empty9;
    const char* versionKey;
    const char* separator;
    const char* empty12;
    const char* hotfixNumber;
    const char* empty14;
    const char* imageDescription;
    const char* platform;
    std::uint64_t zero[10];
};
static_assert(sizeof(BuildStamp) == kBuildStampWords * sizeof(std::uint64_t));
static_assert(offsetof(BuildStamp, buildTime) == 3 * 8);
static_assert(offsetof(BuildStamp, platform) == 15 * 8);
static_assert(offsetof(BuildStamp, zero) == 16 * 8);

constinit const BuildStamp kBuildStamp{
    .releaseId = build::kReleaseId,
    .treeLabel = build::kTreeLabel,
    .empty3 = "",
    .buildTime = build::kBuildTime,
    .gridName = "qxgrid",
    .catalogName = kCatalogName,
    .componentName = "qxext",
    .buildRoot = build::kBuildRoot,
    .empty9 = "",
    .versionKey = "version",
    .separator = "::",
    .empty12 = "",
    .hotfixNumber = kHotfixNumber,
    .empty14 = "",
    .imageDescription = kImageDescription,
    .platform = build::kPlatformCode,
    .zero = {},
};

}  // namespace
}  // namespace zeljixo::catalog

// Copies the stamp into the caller's 26 words; the buffer is the caller's to get right.
extern "C" [[gnu::visibility("default")]] std::uint64_t qxbldrc1(std::uint64_t* buffer) {
    std::memcpy(buffer, &zeljixo::catalog::kBuildStamp, sizeof zeljixo::catalog::kBuildStamp);
    return 0;
}
