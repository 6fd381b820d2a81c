// The small text forms of the local grid's files: whole numbers and lines of
// "key=value".
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace qxgrid {

// The number that the whole text spells, or nothing.
template <typename Number>
std::optional<Number> numberOf(std::string_view text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

// Calls visit(key, value) for each line of the form key=value, in order;
// other lines are passed over.
template <typename Visit>
void forEachKeyValue(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) visit(line.substr(0, equals), line.substr(equals + 1));
    }
}

}  // namespace qxgrid
