// Pools: every allocation of a run belongs to a pool and goes with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qx/kernel.h"

namespace qxrt {

class PoolRegistry;

class Pool {
public:
    Pool(PoolRegistry& registry, std::string name);
    ~Pool();  // frees every block still held
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    QxPool* api() { return &api_; }
    // The pool behind a table the kernel handed out; null for anything else.
    static Pool* from(QxPool* pool);

    // Null when the memory cannot be had. kPoolZeroFill clears the block.
    void* allocate(std::uint64_t bytes, std::uint32_t flags);
    // False when the memory is not a block of this pool (it is left alone).
    bool release(void* memory);

    std::size_t blockCount() const { return blocks_.size(); }
    const std::string& name() const { return name_; }

private:
    QxPool api_;  // first: the public table converts back to the pool
    std::uint64_t magic_;
    PoolRegistry* registry_;
    std::string name_;
    std::unordered_map<void*, std::size_t> blocks_;  // block -> its size

    static StatusCode destroyThunk(QxPool* pool);
    static void* allocateThunk(QxPool* pool, std::uint64_t bytes, std::uint32_t flags);
    static void freeThunk(QxPool* pool, void* memory);
};

// The kernel's live pools; what is left of them goes at terminate.
class PoolRegistry {
public:
    PoolRegistry() = default;
    PoolRegistry(const PoolRegistry&) = delete;
    PoolRegistry& operator=(const PoolRegistry&) = delete;

    Pool* create(std::string name);
    // False when the pool is not one of this registry's.
    bool destroy(Pool* pool);
    std::size_t size() const { return pools_.size(); }

private:
    std::vector<std::unique_ptr<Pool>> pools_;
};

}  // namespace qxrt
