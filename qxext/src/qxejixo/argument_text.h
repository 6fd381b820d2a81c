// The grid argument text: pieces joined with nothing between them into one
// pool text, allocated once at its exact size with a terminating zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qx/kernel.h"
#include "qx/types.h"
#include "qxext/src/request_record.h"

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

// The pieces that the submitted jobs and the retrieval job share.
namespace piece {
inline constexpr std::u16string_view kQuotedClosing = u"'\"";
inline constexpr std::u16string_view kWorkDirectoryOpening = u",\"ZELBATCHWRKDIR:'";
inline constexpr std::u16string_view kDaemonHost = u",ZELDAEMONHOST:";
inline constexpr std::u16string_view kStageCommand = u",ZELSTAGECMD:";
inline constexpr std::u16string_view kJobDirectoryKeyword = u",ZELJOBDIR:";
}  // namespace piece

// The work directory as the grid's nodes reach it: GRIDWORKREM, the user
// name and the job directory's name, into buffer (capacity units). The
// node's convention decides the separator: a slash anywhere in GRIDWORKREM
// makes both slashes, else both are backslashes. 0, or the formatting's
// status after message 91/42.
StatusCode formatRemoteWorkDirectory(const JobRequest& request, const WideText& userName,
                                     const WideText& jobDirectoryName, char16_t* buffer,
                                     std::int64_t capacity, WideText& workDirectory);

}  // namespace zeljixo
