/*
 * Joins text pieces into one pool text and formats a remote path into a buffer of the caller's.
 * The class keeps its pieces as views, so the characters given to add must stay alive until build,
 * which sums the sizes first and then copies the pieces in the order they were added. The two free
 * functions share no state with the class; one returns a part of the view it was given, the other
 * a counted text over the caller's buffer.
 */
#include "qxext/src/qxejixo/argument_text.h"

#include <algorithm>
#include <cassert>

#include "kernelapi/kernel_calls.h"
#include "kernelapi/text.h"
#include "qxext/src/qxejixo/service_log.h"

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
    // The extra unit is for the terminating zero: pieces of 3 and 4 units ask for 8 units, and the
    // length returned is 7.
    auto* text = static_cast<char16_t*>(
        pool->allocate(pool, (units + 1) * sizeof(char16_t), kPoolZeroFill));
    if (text == nullptr) return {};
    char16_t* at = text;
    for (std::size_t i = 0; i < count_; ++i) at = std::copy(pieces_[i].begin(), pieces_[i].end(), at);
    *at = 0;
    return {text, static_cast<std::int64_t>(units)};
}

std::u16string_view withoutEnclosingParentheses(std::u16string_view value) {
    // The size test keeps front and back defined and size() - 2 from wrapping; "()" gives an empty
    // view.
    if (value.size() >= 2 && value.front() == u'(' && value.back() == u')')
        return value.substr(1, value.size() - 2);
    return value;
}

StatusCode formatRemoteWorkDirectory(const JobRequest& request, const WideText& userName,
                                     const WideText& jobDirectoryName, char16_t* buffer,
                                     std::int64_t capacity, WideText& workDirectory) {
    static constexpr std::u16string_view kSlashes = u"%*s/%*s/%*s";
    static constexpr std::u16string_view kBackslashes = u"%*s\\%*s\\%*s";
    const WideText& remote = request.gridWorkRem;
    const std::u16string_view format =
        findWideChar(remote.text, remote.length, u'/') >= 0 ? kSlashes : kBackslashes;
    std::int64_t length = 0;
    // Each %*s takes two arguments, the length and then the pointer.
    const StatusCode status =
        formatWide(nullptr, format.data(), static_cast<std::int64_t>(format.size()), buffer, capacity,
                   &length, remote.length, remote.text, userName.length, userName.text,
                   jobDirectoryName.length, jobDirectoryName.text);
    if (status != 0) {
        logGrid(request, kLevelError, gridmsg::kCannotFormatPath);
        return status;
    }
    workDirectory = {buffer, length};
    return 0;
}

}  // namespace zeljixo
