// The kernel's objects are C++ classes whose first member is the public
// operation table the other side sees. A table pointer that the kernel handed
// out converts back to its object; the class must be standard-layout for that
// conversion to be sound, which implFrom checks at compile time.
#pragma once

#include <type_traits>

namespace qxrt {

template <typename Impl, typename Api>
Impl* implFrom(Api* api) {
    static_assert(std::is_standard_layout_v<Impl>, "the table must stand first in a standard-layout class");
    return reinterpret_cast<Impl*>(api);
}

}  // namespace qxrt
