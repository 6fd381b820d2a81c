/*
 * Walks the parse result depth first and logs as it goes: a set's line, then each option's line
 * followed directly by that option's value lines. Counted arrays and the list of masked ids become
 * spans before they are walked, so the loops need no checks of their own. Text from the parse
 * result passes through shown() on its way to the logger. The parse result is only read, and
 * nothing is kept between calls.
 */
#include "qxcommon/src/qxresult.h"

#include <algorithm>
#include <span>

#include "kernelapi/log_line.h"
#include "kernelapi/shown_text.h"

namespace zeljixo {
namespace {

// This module's lines carry its own source path, not the caller's.
constexpr char16_t kSourcePath[] = u"qxcommon/src/qxresult";

template <typename T>
std::span<T* const> pointerArray(T* const* items, std::int32_t count) {
    // Tested before the cast, which would turn a count of -1 into a huge size.
    if (!items || count <= 0) return {};
    return {items, static_cast<std::size_t>(count)};
}

// Names and values come from the command line: they are shown with their
// control characters escaped.
std::u16string shown(const char16_t* text) { return shownText(std::u16string_view(text ? text : u"")); }

bool isMasked(std::uint32_t id, std::span<const std::uint32_t> maskedIds) {
    return std::find(maskedIds.begin(), maskedIds.end(), id) != maskedIds.end();
}

void logOption(const QxArgvOption& option, MessageCode optionLineCode,
               std::span<const std::uint32_t> maskedIds, QxLogger* logger, std::int32_t level) {
    logCode(logger, level, kSourcePath, optionLineCode, option.id, shown(option.name).c_str());
    // Decided once, as all values of an option share its id.
    const bool masked = isMasked(option.id, maskedIds);
    for (const QxArgvValue* value : pointerArray(option.values, option.valueCount)) {
        // The string made by shown() lives until the end of this statement, so its pointer holds
        // for the whole call.
        logCode(logger, level, kSourcePath, qx::kArgvValueLine, value->number,
                masked ? kMaskedValueText : shown(value->text).c_str());
    }
}

}  // namespace

void logArgvResult(QxArgvSet* const* sets, MessageCode setLineCode, MessageCode optionLineCode,
                   std::int32_t maskedCount, const std::uint32_t* maskedIds, QxLogger* logger,
                   std::int32_t level) {
    if (!sets) return;
    const std::span<const std::uint32_t> masked =
        maskedIds && maskedCount > 0
            ? std::span<const std::uint32_t>(maskedIds, static_cast<std::size_t>(maskedCount))
            : std::span<const std::uint32_t>();
    for (; *sets; ++sets) {
        const QxArgvSet& set = **sets;
        logCode(logger, level, kSourcePath, setLineCode, set.id, shown(set.name).c_str());
        for (const QxArgvOption* option : pointerArray(set.options, set.optionCount))
            logOption(*option, optionLineCode, masked, logger, level);
    }
}

}  // namespace zeljixo
