#include "qxext/src/qxejixo/argument_text.h"

#include <algorithm>
#include <cassert>

namespace zeljixo {

std::u16string_view ArgumentText::view(const WideText& text) {
    if (text.text == nullptr || text.length <= 0) return {};
    return {text.text, static_cast<std::size_t>(text.length)};
}

void ArgumentText::add(std::u16string_view piece) {
    // The pieces are the service's own, a fixed handful per text.
    assert(count_ < kMostPieces);
    if (count_ < kMostPieces) pieces_[count_++] = piece;
}

WideText ArgumentText::build(QxPool* pool) const {
    std::size_t units = 0;
    for (std::size_t i = 0; i < count_; ++i) units += pieces_[i].size();
    auto* text = static_cast<char16_t*>(
        pool->allocate(pool, (units + 1) * sizeof(char16_t), kPoolZeroFill));
    if (text == nullptr) return {};
    char16_t* at = text;
    for (std::size_t i = 0; i < count_; ++i) at = std::copy(pieces_[i].begin(), pieces_[i].end(), at);
    *at = 0;
    return {text, static_cast<std::int64_t>(units)};
}

std::u16string_view withoutEnclosingParentheses(std::u16string_view value) {
    if (value.size() >= 2 && value.front() == u'(' && value.back() == u')')
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace zeljixo
