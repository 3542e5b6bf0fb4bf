// The block buffer pool: sizes, lanes, block hand-over and the reuse queue.
#include "foundation/buffer_pool.h"
#include "platform/system/vmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

uint32_t PageSize()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

// [first, end) of the slots of a block.
bool InBlock(const EBufferPool& pool, EBufferPoolBlock* block, void* p)
{
    const char* first = reinterpret_cast<const char*>(block) + sizeof(EBufferPoolBlock);
    const char* end = first + uint64_t(pool.GetBuffersPerBlock()) * (pool.GetBufferSize() + 8);
    return static_cast<char*>(p) >= first && static_cast<char*>(p) < end;
}

bool AllZero(const void* p, size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

}  // namespace

TEST(BufferPool, DefaultSizeThirtyTwoToABlockThenANewBlock)
{
    EBufferPool pool(0, 32, 1, false);
    ASSERT_EQ(pool.GetBufferSize(), 4088u);
    ASSERT_EQ(pool.GetLaneCount(), 1u);
    ASSERT_EQ(pool.GetBlockCount(), 1);
    EBufferPoolBlock* first = pool.GetBlock(0);

    std::vector<char*> got;
    for (int i = 0; i < 32; ++i) {
        auto* p = static_cast<char*>(pool.Alloc());
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(InBlock(pool, first, p)) << i;
        EXPECT_EQ(EBufferPool::BlockOf(p), first);
        EXPECT_TRUE(AllZero(p, 4088)) << "fresh buffers are zero";
        std::memset(p, 0xA5, 4088);  // the whole buffer is usable
        got.push_back(p);
    }
    // The last slot goes first; slots are 4096 bytes apart.
    for (int i = 1; i < 32; ++i) EXPECT_EQ(got[i - 1] - got[i], 4096);
    EXPECT_EQ(first->freeCount, 0u);
    // Running dry gave the lane a second block at once.
    EXPECT_EQ(pool.GetBlockCount(), 2);
    void* p33 = pool.Alloc();
    ASSERT_NE(p33, nullptr);
    EXPECT_EQ(EBufferPool::BlockOf(p33), pool.GetBlock(1));
    EXPECT_TRUE(InBlock(pool, pool.GetBlock(1), p33));
    // Writing the neighbours left every guard word intact.
    for (char* p : got) EXPECT_EQ(EBufferPool::BlockOf(p), first);
}

TEST(BufferPool, PageAlignedSizesFillWholePages)
{
    const uint32_t page = PageSize();
    struct Case {
        uint32_t asked, pages;
    } cases[] = {{0, 1}, {100, 1}, {page - 8, 1}, {page - 7, 2}, {page + 1, 2}, {2 * page - 8, 2}, {2 * page, 3}};
    for (const Case& c : cases) {
        EBufferPool pool(c.asked, 3, 1, true);
        EXPECT_EQ(pool.GetPageSize(), page);
        EXPECT_EQ(pool.GetBufferSize(), c.pages * page - 8) << c.asked;
        for (int i = 0; i < 3; ++i) {
            auto* p = static_cast<char*>(pool.Alloc());
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(uintptr_t(p - 8) % page, 0u) << "slot starts on a page, buffer 8 bytes after";
            std::memset(p, 1, pool.GetBufferSize());
        }
    }
    if (page == 4096) {
        EXPECT_EQ(EBufferPool(100, 1, 1, true).GetBufferSize(), 4088u);
        EXPECT_EQ(EBufferPool(4089, 1, 1, true).GetBufferSize(), 8184u);
    }
    // Without alignment a given size stays.
    EXPECT_EQ(EBufferPool(100, 1, 1, false).GetBufferSize(), 100u);
}

TEST(BufferPool, LaneCounts)
{
    struct Case {
        uint32_t asked, lanes;
    } cases[] = {{0, 2}, {1, 1}, {2, 2}, {5, 2}};
    for (const Case& c : cases) {
        EBufferPool pool(64, 4, c.asked, false);
        EXPECT_EQ(pool.GetLaneCount(), c.lanes) << c.asked;
        EXPECT_EQ(pool.GetBlockCount(), int32_t(c.lanes));
    }
}

TEST(BufferPool, TwoLanesAlternate)
{
    EBufferPool pool(64, 4, 2, false);
    ASSERT_EQ(pool.GetLaneCount(), 2u);
    for (int i = 0; i < 8; ++i) {
        void* p = pool.Alloc();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(EBufferPool::BlockOf(p), pool.GetBlock(i % 2)) << i;
    }
}

TEST(BufferPool, FreedBufferComesBackThroughTheReuseQueue)
{
    EBufferPool pool(64, 4, 1, false);
    std::vector<void*> a;
    for (int i = 0; i < 4; ++i) a.push_back(pool.Alloc());
    ASSERT_EQ(pool.GetBlockCount(), 2);  // A ran dry, B came
    void* freed = a[2];
    pool.Free(freed);  // A has a free buffer again: queued
    EXPECT_EQ(pool.GetBlock(0)->freeCount, 1u);

    for (int i = 0; i < 4; ++i) EXPECT_EQ(EBufferPool::BlockOf(pool.Alloc()), pool.GetBlock(1));
    // B ran dry and the lane took A from the queue, not a new block.
    EXPECT_EQ(pool.GetBlockCount(), 2);
    EXPECT_EQ(pool.Alloc(), freed);
    // A is dry again and the queue is empty: now a new block.
    EXPECT_EQ(pool.GetBlockCount(), 3);
}

TEST(BufferPool, BlockQueuedAgainIsTheLastOne)
{
    EBufferPool pool(32, 2, 1, false);
    void* a0 = pool.Alloc();
    pool.Alloc();  // A dry -> B
    void* b0 = pool.Alloc();
    pool.Alloc();  // B dry -> C
    ASSERT_EQ(pool.GetBlockCount(), 3);
    EBufferPoolBlock *A = pool.GetBlock(0), *B = pool.GetBlock(1), *C = pool.GetBlock(2);
    pool.Free(a0);  // queue: A
    pool.Free(b0);  // queue: A, B
    void* c0 = pool.Alloc();
    pool.Alloc();                // C dry -> A leaves the queue; queue: B
    EXPECT_EQ(pool.Alloc(), a0);  // A dry -> B leaves; queue: empty
    pool.Free(c0);               // queue: C
    pool.Free(a0);               // A enters again; queue: C, A
    EXPECT_EQ(pool.Alloc(), b0);  // B dry -> C; queue: A
    EXPECT_EQ(pool.Alloc(), c0);  // C dry -> A; queue: empty
    EXPECT_EQ(pool.GetBlockCount(), 3);
    EXPECT_EQ(pool.Alloc(), a0);  // A dry and nothing queued behind it: a new block
    EXPECT_EQ(pool.GetBlockCount(), 4);
    void* d = pool.Alloc();
    EXPECT_EQ(EBufferPool::BlockOf(d), pool.GetBlock(3));
    EXPECT_NE(EBufferPool::BlockOf(d), A);
    EXPECT_NE(EBufferPool::BlockOf(d), B);
    EXPECT_NE(EBufferPool::BlockOf(d), C);
}

TEST(BufferPool, FreeOfNullChangesNothing)
{
    EBufferPool pool(64, 2, 1, false);
    pool.Free(nullptr);
    EXPECT_EQ(pool.GetBlock(0)->freeCount, 2u);
    EXPECT_EQ(pool.GetBlockCount(), 1);
    EXPECT_NE(pool.Alloc(), nullptr);
}

TEST(BufferPool, NoBlockMeansNoLanesAndNullBuffers)
{
    struct Case {
        uint32_t size, perBlock;
    } cases[] = {
        {64, 0},                // nothing to hand out
        {0x80000000u, 2},       // would wrap a 32-bit block size
        {0xFFFFFFF0u, 0x100000},  // far beyond the address space
    };
    for (const Case& c : cases) {
        EBufferPool pool(c.size, c.perBlock, 2, false);
        EXPECT_EQ(pool.GetLaneCount(), 0u) << c.size;
        EXPECT_EQ(pool.GetBlockCount(), 0);
        EXPECT_EQ(pool.Alloc(), nullptr);
    }
}
