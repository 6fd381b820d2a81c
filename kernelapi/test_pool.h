// For the tests: a QxPool that hands out memory as asked, remembers every
// request and release, and can be made to run dry.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qx/kernel.h"

namespace zeljixo::fakes {

class TestPool {
public:
    TestPool() {
        handle_.pool.structSize = sizeof(QxPool);
        handle_.pool.allocate = &allocate;
        handle_.pool.free = &release;
        handle_.owner = this;
    }
    ~TestPool() {
        for (void* block : live_) std::free(block);
    }
    TestPool(const TestPool&) = delete;
    TestPool& operator=(const TestPool&) = delete;

    QxPool* pool() { return &handle_.pool; }
    void runDry() { dry_ = true; }

    struct Request {
        std::uint64_t bytes;
        std::uint32_t flags;
    };
    std::vector<Request> requests;
    std::vector<void*> freed;

    // Blocks not asked to be zero-filled come filled with this byte, so a
    // missing flag shows.
    static constexpr unsigned char kGarbage = 0xA5;

private:
    struct Handle {
        QxPool pool;  // first: the operations get its address
        TestPool* owner;
    };

    static TestPool& of(QxPool* pool) { return *reinterpret_cast<Handle*>(pool)->owner; }

    static void* allocate(QxPool* pool, std::uint64_t bytes, std::uint32_t flags) {
        TestPool& self = of(pool);
        self.requests.push_back({bytes, flags});
        if (self.dry_) return nullptr;
        void* block = std::malloc(bytes == 0 ? 1 : bytes);
        std::memset(block, (flags & kPoolZeroFill) ? 0 : kGarbage, bytes);
        self.live_.push_back(block);
        return block;
    }

    static void release(QxPool* pool, void* block) {
        TestPool& self = of(pool);
        self.freed.push_back(block);
        std::erase(self.live_, block);
        std::free(block);
    }

    Handle handle_{};
    bool dry_ = false;
    std::vector<void*> live_;
};

}  // namespace zeljixo::fakes
