// Guarded heap, EArray growth and EMap storage, with refused allocations.
#include "foundation/critical_section.h"
#include "foundation/earray.h"
#include "foundation/emap.h"
#include "foundation/mem_heap.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace {
// Refuses every allocation while armed.
bool g_refuseAll = false;
// The heap asks this hook before it allocates, and true means refuse. The size is ignored, so even
// the smallest request fails while the flag is set.
bool RefuseAll(int32_t) { return g_refuseAll; }

// Keeps refusal in force for one block of a test. The destructor lifts it even when an ASSERT
// leaves the test early, so the next test starts with a working heap. Scopes must not be nested:
// the inner one's end would lift the refusal for the outer one too.
struct RefusalScope {
    RefusalScope()
    {
        SetHeapRefusal(RefuseAll);
        g_refuseAll = true;
    }
    ~RefusalScope()
    {
        g_refuseAll = false;
        SetHeapRefusal(nullptr);
    }
};
}  // namespace

TEST(GuardedHeap, ZeroFilledBlockBetweenGuards)
{
    // Small blocks from the heap and large ones on pages of their own alike.
    for (int32_t n : {10, 64 * 1024 - 21, 64 * 1024, 3 * 1024 * 1024 + 5}) {
        SCOPED_TRACE(n);
        char* p = static_cast<char*>(MemAlloc(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MemSize(p), n);
        bool zero = true;
        for (int32_t i = 0; i < n && zero; ++i) zero = p[i] == 0;
        EXPECT_TRUE(zero);
        // Both guards touch the block with no padding between: for n = 10 the back one occupies
        // bytes 10 to 13.
        EXPECT_EQ(std::memcmp(p - 4, "$$$$", 4), 0);
        EXPECT_EQ(std::memcmp(p + n, "$$$$", 4), 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        std::memset(p, 0x5A, size_t(n));
        EXPECT_EQ(MemSize(p), n) << "the caller's bytes leave the size alone";
        EXPECT_TRUE(MemFree(p));
    }

    // Zero is a valid size that yields a real block to be freed, while a negative size yields
    // null.
    void* z = MemAlloc(0);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(MemSize(z), 0);
    MemFree(z);
    EXPECT_EQ(MemAlloc(-1), nullptr);
}

// A table with room for far more records than it holds costs only the pages
// written, and freeing it gives them back.
TEST(GuardedHeap, RoomNeverWrittenCostsNoMemory)
{
    const long page = sysconf(_SC_PAGESIZE);
    const int32_t n = 8 * 1024 * 1024;
    char* p = static_cast<char*>(MemAlloc(n));
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, 100);  // a few records at the front
    EXPECT_EQ(p[n / 2], 0) << "reading the room leaves it zero";
    // mincore needs a page-aligned start, so the address 16 bytes before the block is rounded down
    // to its page.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(p) - 16) / uintptr_t(page) * uintptr_t(page);
    // Rounded up to whole pages past the back guard. With 4096-byte pages and p 16 bytes into its
    // page, 16 + 8388608 + 4 bytes take 2049 pages.
    const size_t length = (reinterpret_cast<uintptr_t>(p) + size_t(n) + 4 - first + size_t(page) - 1) / size_t(page) * size_t(page);
    std::vector<unsigned char> resident(length / size_t(page));
    ASSERT_EQ(mincore(reinterpret_cast<void*>(first), length, resident.data()), 0);
    size_t kept = 0;
    // Only the lowest bit of each mincore entry says whether the page is resident; the others are
    // reserved.
    for (unsigned char r : resident) kept += r & 1;
    EXPECT_LE(kept, 3u) << "the front with its records, the page read and the back guard, of " << resident.size() << " pages";
    ASSERT_TRUE(MemFree(p));
    // Cleared so that the ENOMEM checked below, which mincore reports for unmapped pages, can only
    // come from this call.
    errno = 0;
    EXPECT_EQ(mincore(reinterpret_cast<void*>(first), length, resident.data()), -1);
    EXPECT_EQ(errno, ENOMEM) << "the pages went back to the system";
}

TEST(EArray, GrowthTable)
{
    // A full array grows on the next Add, not when its last slot is filled: growth 64 stays at 64
    // after 64 adds and doubles to 128 on the 65th. The step then follows the new capacity. Growth
    // 0 or -5 works from 128, so 257 adds pass through 256 to 512.
    struct Case {
        int32_t growth;
        int32_t adds;
        int32_t capacity;
        int32_t growBy;
    } cases[] = {
        {64, 0, 64, 64},   {64, 64, 64, 64},    {64, 65, 128, 128}, {64, 128, 128, 128},
        {64, 129, 256, 256}, {0, 0, 128, 0},    {0, 129, 256, 256}, {-5, 129, 256, 256},
        {-5, 257, 512, 512}, {384, 385, 768, 768},
    };
    for (const Case& c : cases) {
        EArray<int32_t> a(c.growth);
        for (int32_t i = 0; i < c.adds; ++i) ASSERT_EQ(a.Add(i), i);
        EXPECT_EQ(a.GetCapacity(), c.capacity) << "growth " << c.growth << " adds " << c.adds;
        EXPECT_EQ(a.GetGrowBy(), c.growBy) << "growth " << c.growth << " adds " << c.adds;
        // Read back after all the growing, to show that elements were carried over into the larger
        // buffer.
        for (int32_t i = 0; i < c.adds; ++i) ASSERT_EQ(a.GetData()[i], i);
    }
}

TEST(EArray, RefusedGrowthLeavesArrayUnchanged)
{
    EArray<int32_t> a(4);
    for (int32_t i = 0; i < 4; ++i) a.Add(i);
    {
        RefusalScope refuse;
        EXPECT_EQ(a.Add(99), -1);
        EXPECT_EQ(a.GetCount(), 4);
        EXPECT_EQ(a.GetCapacity(), 4);
        EXPECT_EQ(a.SetCount(10), 4);  // cut to the capacity
    }
    // Index 4 shows that the refused Add used up no slot.
    EXPECT_EQ(a.Add(4), 4);
    EXPECT_EQ(a.GetCapacity(), 8);
}

TEST(EArray, FirstBufferRefusedStillWorks)
{
    // A pointer, because the array must be constructed under refusal and still be in use after the
    // scope ends.
    EArray<int32_t>* a;
    {
        RefusalScope refuse;
        a = new EArray<int32_t>(16);
    }
    EXPECT_EQ(a->GetCapacity(), 0);
    EXPECT_EQ(a->Add(7), 0);
    EXPECT_EQ(a->GetCapacity(), 16);
    delete a;
}

TEST(EArray, SetCountRemoveAtRemoveTail)
{
    EArray<int32_t> a(8);
    EXPECT_EQ(a.SetCount(5), 5);
    EXPECT_EQ(a.GetCapacity(), 8);  // no allocation below the capacity
    EXPECT_EQ(a.SetCount(20), 20);
    // 20 elements asked for plus 8 spare, rather than the doubling seen with Add.
    EXPECT_EQ(a.GetCapacity(), 28);
    EXPECT_EQ(a.GetData()[19], 0);  // grown part is zero

    for (int32_t i = 0; i < 20; ++i) a.GetData()[i] = i;
    a.RemoveAt(25, 2);
    EXPECT_EQ(a.GetCount(), 20);
    // Takes out elements 2, 3 and 4, so 5 moves down to index 2.
    a.RemoveAt(2, 3);
    ASSERT_EQ(a.GetCount(), 17);
    EXPECT_EQ(a.GetData()[1], 1);
    EXPECT_EQ(a.GetData()[2], 5);
    // The count is cut to what is there: only the 7 elements from index 10 to 16 go.
    a.RemoveAt(10, 100);
    EXPECT_EQ(a.GetCount(), 10);
    a.RemoveTail(3);
    EXPECT_EQ(a.GetCount(), 7);
    a.RemoveTail(7);
    EXPECT_EQ(a.GetCount(), 0);

    int32_t out = -1;
    a.GetAt(0, &out);  // outside the array: untouched
    EXPECT_EQ(out, -1);
}

TEST(EMap, BucketsBlocksAndRemoval)
{
    EMap<void*, intptr_t> m(10);
    intptr_t v = 0;
    EXPECT_FALSE(m.Lookup(reinterpret_cast<void*>(0x1000), v));
    EXPECT_TRUE(m.HoldsNoMemory());

    // Keys differing only in the low 4 bits share a bucket and stay apart.
    void* k1 = reinterpret_cast<void*>(0x1000);
    void* k2 = reinterpret_cast<void*>(0x1001);
    void* k3 = reinterpret_cast<void*>(0x1010);
    m[k1] = 1;
    m[k2] = 2;
    m[k3] = 3;
    EXPECT_EQ(m.GetCount(), 3);
    ASSERT_TRUE(m.Lookup(k2, v));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(m[k1], 1);
    EXPECT_EQ(m[reinterpret_cast<void*>(0x2000)], 0);  // inserted with 0
    EXPECT_EQ(m.GetCount(), 4);

    // More entries than one block holds.
    for (uintptr_t i = 0; i < 50; ++i) m[reinterpret_cast<void*>(0x9000 + i * 16)] = intptr_t(i);
    for (uintptr_t i = 0; i < 50; ++i) {
        ASSERT_TRUE(m.Lookup(reinterpret_cast<void*>(0x9000 + i * 16), v));
        EXPECT_EQ(v, intptr_t(i));
    }
    EXPECT_FALSE(m.RemoveKey(reinterpret_cast<void*>(0x7777)));

    // Keys are collected first so that the map is not changed while ForEach is walking it.
    std::vector<void*> keys;
    m.ForEach([&](void* k, intptr_t) { keys.push_back(k); });
    for (void* k : keys) EXPECT_TRUE(m.RemoveKey(k));
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_TRUE(m.HoldsNoMemory());  // the last removal gave everything back

    // A map that has given back its memory can be filled again without any new setup.
    m[k1] = 5;
    ASSERT_TRUE(m.Lookup(k1, v));
    EXPECT_EQ(v, 5);
    EXPECT_EQ(m.GetBucketCount(), 17u);
}

TEST(EMap, InsertionWithoutMemoryLeavesMapUnchanged)
{
    EMap<uint32_t, intptr_t> m(10);
    {
        RefusalScope refuse;
        m[5] = 9;  // written into scratch, not stored
    }
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_TRUE(m.HoldsNoMemory());
    intptr_t v = 0;
    EXPECT_FALSE(m.Lookup(5, v));

    for (uint32_t k = 0; k < 10; ++k) m[k * 16] = k;  // exactly one block
    {
        RefusalScope refuse;
        // The eleventh entry needs a second block, which is refused; the ten already stored must
        // stay reachable.
        m[1000] = 1;
    }
    EXPECT_EQ(m.GetCount(), 10);
    EXPECT_FALSE(m.Lookup(1000, v));
    ASSERT_TRUE(m.Lookup(9 * 16, v));
    EXPECT_EQ(v, 9);
}

TEST(EMap, InitHashTableSetsBucketCount)
{
    EMap<void*, intptr_t> m(10);
    m.InitHashTable(131);
    EXPECT_EQ(m.GetBucketCount(), 131u);
    m[reinterpret_cast<void*>(0x10)] = 1;
    // Emptying the map keeps the chosen bucket count.
    m.RemoveAll();
    EXPECT_EQ(m.GetBucketCount(), 131u);
}

TEST(CriticalSection, GuardsSharedCounterAndReenters)
{
    ECriticalSection cs;
    // A plain long, so only the lock keeps increments from being lost; both threads together must
    // reach 2 * 20000.
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            EAutoLock outer(&cs);
            EXPECT_EQ(outer.locked, 1);
            // Destroyed before outer, so the section stays held until outer is released as well.
            EAutoLock inner(&cs);  // the holder may enter again
            ++counter;
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(counter, 40000);
}
