#include "kernelapi/log_line.h"
#include "qxext/src/hosted_main.h"

namespace zeljixo {
namespace {

constexpr std::int32_t kVersionMajor = 9;
constexpr std::int32_t kVersionMinor = 30;
// Two blanks before a one-digit day, as the compiler's __DATE__ writes it.
constexpr char16_t kBuildDate[] = u"Sep  9 2011";

}  // namespace

void logBanner(QxLogger* logger) {
    logText(logger, kLevelInfo, kFrontEndSourcePath, std::u16string_view(u" ", 1));
    logCode(logger, kLevelInfo, kFrontEndSourcePath, kBannerVersion, kVersionMajor, kVersionMinor,
            kBuildDate);
    logCode(logger, kLevelInfo, kFrontEndSourcePath, kBannerRights);
}

}  // namespace zeljixo
