#include "catalogs/message_ranges.h"

namespace zeljixo::catalog {
namespace {

bool isEndMarker(const MessageRange& range) { return range.base < 0; }

}  // namespace

std::optional<HeldNumber> findHeldNumber(const MessageRange* ranges, std::int64_t number) {
    // The 32-bit fields are widened with their sign: every comparison is a
    // signed 64-bit one, so neither a negative number nor one above 2^32 can
    // alias a held number.
    std::size_t stop = 0;
    while (ranges[stop].first <= number) {
        if (isEndMarker(ranges[stop])) return std::nullopt;
        ++stop;
    }
    if (stop == 0) return std::nullopt;  // below the first run, i.e. negative
    const MessageRange& run = ranges[stop - 1];
    if (run.last < number) return std::nullopt;  // in a gap after that run
    return HeldNumber{number + run.base - run.first, &run, &ranges[stop]};
}

std::int64_t nextHeldNumber(const MessageRange* ranges, std::int64_t number) {
    const std::optional<HeldNumber> held = findHeldNumber(ranges, number);
    if (!held) return 0;
    if (number < held->run->last) return number + 1;
    if (isEndMarker(*held->following)) return 0;
    return held->following->first;
}

}  // namespace zeljixo::catalog
