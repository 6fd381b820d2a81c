// Pools: allocation, zero fill, free, destroy, and the debug kernel's checks.
#include <cstring>

#include "runtime/kernel/pool.h"
#include "runtime/kernel/test_support.h"

namespace {

using qxtest::BootedKernel;

QxPool* makePool(QxKernel* kernel, const char* name = "test pool") {
    const std::uint64_t options[3] = {};
    return kernel->createPool(kernel, options, kernel->taskContext, name);
}

bool allBytesAre(const void* memory, std::size_t bytes, unsigned char value) {
    const auto* at = static_cast<const unsigned char*>(memory);
    for (std::size_t i = 0; i < bytes; ++i) {
        if (at[i] != value) return false;
    }
    return true;
}

TEST(KernelPool, ZeroFillClearsEveryByte) {
    BootedKernel kernel;
    QxPool* pool = makePool(kernel.get());
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->structSize, sizeof(QxPool));
    // Dirty some memory first, so that a fresh block could hold old bytes.
    for (int round = 0; round < 8; ++round) {
        void* dirty = pool->allocate(pool, 4096, 0);
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0x5A, 4096);
        pool->free(pool, dirty);
        void* clean = pool->allocate(pool, 4096, kPoolZeroFill);
        ASSERT_NE(clean, nullptr);
        EXPECT_TRUE(allBytesAre(clean, 4096, 0));
        pool->free(pool, clean);
    }
    EXPECT_EQ(pool->destroy(pool), 0u);
}

TEST(KernelPool, FreeAndDestroyTakeBackWhatWasHandedOut) {
    BootedKernel kernel;
    QxPool* pool = makePool(kernel.get());
    qxrt::Pool* inside = qxrt::Pool::from(pool);
    ASSERT_NE(inside, nullptr);

    void* blocks[5];
    for (void*& block : blocks) block = pool->allocate(pool, 100, 0);
    for (void* block : blocks) ASSERT_NE(block, nullptr);
    EXPECT_EQ(inside->blockCount(), 5u);
    pool->free(pool, blocks[1]);
    pool->free(pool, blocks[3]);
    pool->free(pool, nullptr);
    EXPECT_EQ(inside->blockCount(), 3u);

    // A zero-byte block is still a block of its own.
    void* empty = pool->allocate(pool, 0, 0);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(inside->blockCount(), 4u);
    // Destroy takes the rest (the leak checker sees any block left behind).
    EXPECT_EQ(pool->destroy(pool), 0u);
}

TEST(KernelPool, AnImpossibleSizeGivesNull) {
    BootedKernel kernel;
    QxPool* pool = makePool(kernel.get());
    EXPECT_EQ(pool->allocate(pool, ~std::uint64_t{0}, 0), nullptr);
    EXPECT_EQ(pool->allocate(pool, std::uint64_t{1} << 50, kPoolZeroFill), nullptr);
    pool->destroy(pool);
}

TEST(KernelPool, PoolsLeftAtTerminateGoWithTheKernel) {
    BootedKernel kernel;
    for (int i = 0; i < 3; ++i) {
        QxPool* pool = makePool(kernel.get());
        ASSERT_NE(pool->allocate(pool, 64, 0), nullptr);
    }
    // Nothing destroyed here: terminate must free it all, or the leak
    // checker fails this test.
}

TEST(KernelPool, DebugKernelFillsFreshBlocks) {
    if (!qxrt::isDebugKernel()) GTEST_SKIP() << "the release kernel leaves fresh memory as it comes";
    BootedKernel kernel;
    QxPool* pool = makePool(kernel.get());
    void* fresh = pool->allocate(pool, 256, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(allBytesAre(fresh, 256, 0xCD));
    pool->destroy(pool);
}

using KernelPoolDeathTest = ::testing::Test;

TEST(KernelPoolDeathTest, DebugKernelStopsAtAFreeIntoTheWrongPool) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BootedKernel kernel;
    QxPool* first = makePool(kernel.get(), "first");
    QxPool* second = makePool(kernel.get(), "second");
    void* block = first->allocate(first, 32, 0);
    if (qxrt::isDebugKernel()) {
        EXPECT_DEATH(second->free(second, block), "pool \"second\" did not hand out");
    } else {
        // The release kernel leaves the block where it belongs.
        second->free(second, block);
        EXPECT_EQ(qxrt::Pool::from(first)->blockCount(), 1u);
    }
}

}  // namespace
