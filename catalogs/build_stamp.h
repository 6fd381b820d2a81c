// The build stamp: 26 words that name the build a library comes from. The
// values that the build supplies (release, tree label, root path and platform
// code) come from build_values.h, which CMake writes when the build is
// configured, and are the same in all fifteen libraries. The build time is
// taken when a library's tables are made (tools/gen_catalog.py writes the
// stamp into them), so a library rebuilt after its data or code changed
// carries the new time; SOURCE_DATE_EPOCH, when set, gives it instead, for
// reproducible builds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogs/build_values.h"
#include "qx/catalog.h"

namespace zeljixo::catalog {

inline constexpr char kHotfixNumber[] = "ZEL_VERSION_HOTFIX_NUMBER=                                       ";
inline constexpr char kImageDescription[] = "BLDREC_IMAGE_DESCRIPTION=                                        ";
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

// The stamp of a library: static data, made when the library is compiled.
constexpr BuildStamp makeBuildStamp(const char* catalogName, std::uint64_t buildTime) {
    return BuildStamp{
        .releaseId = build::kReleaseId,
        .treeLabel = build::kTreeLabel,
        .empty3 = "",
        .buildTime = buildTime,
        .gridName = "qxgrid",
        .catalogName = catalogName,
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
}

// Each library's, written with its tables.
extern const BuildStamp kBuildStamp;

}  // namespace zeljixo::catalog
