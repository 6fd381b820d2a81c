// The grid argument text: pieces joined with nothing between them into one
// pool text, allocated once at its exact size with a terminating zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qx/kernel.h"
#include "qx/types.h"

namespace zeljixo {

class ArgumentText {
public:
    // A text as its counted view; a null text is an empty piece.
    static std::u16string_view view(const WideText& text);

    void add(std::u16string_view piece);
    void add(const WideText& piece) { add(view(piece)); }

    // The pieces joined in one pool text; {null, 0} when the pool gives no
    // room. The text is the caller's to free.
    WideText build(QxPool* pool) const;

private:
    static constexpr std::size_t kMostPieces = 32;
    std::array<std::u16string_view, kMostPieces> pieces_{};
    std::size_t count_ = 0;
};

// A value written in one pair of enclosing parentheses loses them: only the
// first and the last unit go, and only when they are "(" and ")".
std::u16string_view withoutEnclosingParentheses(std::u16string_view value);

}  // namespace zeljixo
