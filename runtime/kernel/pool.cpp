/*
 * Hands out malloc blocks through a table of function pointers and records each block with its
 * size, so that a pool can free whatever is left when it goes. The table's functions turn the
 * public pointer back into the pool, check it and pass the call on to the member functions. The
 * registry owns the pools, and a destroy through the table ends there by deleting the object, so
 * the public pointer is dead after it succeeds.
 */
#include "runtime/kernel/pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/kernel/api_object.h"
#include "runtime/kernel/diagnostics.h"
#include "runtime/kernel/kernel_parts.h"
#include "runtime/kernel/kernel_status.h"

namespace qxrt {
namespace {

constexpr std::uint64_t kPoolMagic = 0x51584D4B504F4F4CULL;  // "QXMKPOOL"
// The debug kernel fills fresh (not zero-filled) blocks and released ones so
// that reading unset or freed memory shows.
constexpr unsigned char kFreshFill = 0xCD;
constexpr unsigned char kFreedFill = 0xDD;
// No sane request comes near this; refusing it keeps the allocator from
// treating a garbage size as a fatal error.
constexpr std::uint64_t kLargestBlock = std::uint64_t{1} << 36;

// The size must be the one recorded at allocation, since the debug fill writes that many bytes.
void releaseBlock(void* memory, std::size_t bytes) {
    if (isDebugKernel()) std::memset(memory, kFreedFill, bytes);
    std::free(memory);
}

}  // namespace

Pool::Pool(PoolRegistry& registry, std::string name)
    : api_{sizeof(QxPool), &Pool::destroyThunk, &Pool::allocateThunk, &Pool::freeThunk},
      magic_(kPoolMagic),
      registry_(&registry),
      name_(std::move(name)) {}

Pool::~Pool() {
    for (const auto& [memory, bytes] : blocks_) releaseBlock(memory, bytes);
}

Pool* Pool::from(QxPool* pool) {
    if (!pool) return nullptr;
    Pool* self = implFrom<Pool>(pool);
    // The order matters: the magic lies behind the public table and is read only once the table's
    // destroy function has matched.
    const bool ours = pool->destroy == &Pool::destroyThunk && self->magic_ == kPoolMagic;
    checkInvariant(ours, "a pool call on an object that is not a live pool");
    return ours ? self : nullptr;
}

void* Pool::allocate(std::uint64_t bytes, std::uint32_t flags) {
    // Compared before the conversion to size_t, so a large request cannot wrap to a small one.
    // Exactly 2^36 bytes still pass.
    if (bytes > kLargestBlock) return nullptr;
    // A block of 0 bytes is still a distinct block that free accepts.
    const std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(bytes), 1);
    void* memory = std::malloc(size);
    if (!memory) return nullptr;
    // Recording the block can itself run out of memory. An unrecorded block could not be released
    // later, so it is given back and the caller sees null.
    try {
        blocks_.emplace(memory, size);
    } catch (const std::bad_alloc&) {
        std::free(memory);
        return nullptr;
    }
    if (flags & kPoolZeroFill) {
        std::memset(memory, 0, size);
    } else if (isDebugKernel()) {
        std::memset(memory, kFreshFill, size);
    }
    return memory;
}

bool Pool::release(void* memory) {
    const auto found = blocks_.find(memory);
    if (found == blocks_.end()) return false;
    // The entry supplies the address and the size, so it is erased only afterwards.
    releaseBlock(found->first, found->second);
    blocks_.erase(found);
    return true;
}

StatusCode Pool::destroyThunk(QxPool* pool) {
    Pool* self = from(pool);
    if (!self) return qx::kMissingObject;
    // The registry deletes the pool in this call, so self must not be used after it.
    return self->registry_->destroy(self) ? 0 : status::kForeignObject;
}

void* Pool::allocateThunk(QxPool* pool, std::uint64_t bytes, std::uint32_t flags) {
    Pool* self = from(pool);
    return self ? self->allocate(bytes, flags) : nullptr;
}

void Pool::freeThunk(QxPool* pool, void* memory) {
    Pool* self = from(pool);
    if (!self || !memory) return;
    if (!self->release(memory)) {
        checkInvariant(false, "pool free of memory that the pool \"" + self->name_ + "\" did not hand out");
    }
}

Pool* PoolRegistry::create(std::string name) {
    // The vector holds pointers, so its growth does not move a pool and public tables stay valid.
    pools_.push_back(std::make_unique<Pool>(*this, std::move(name)));
    return pools_.back().get();
}

bool PoolRegistry::destroy(Pool* pool) {
    const auto found = std::find_if(pools_.begin(), pools_.end(),
                                    [pool](const auto& held) { return held.get() == pool; });
    if (found == pools_.end()) return false;
    pools_.erase(found);
    return true;
}

}  // namespace qxrt
