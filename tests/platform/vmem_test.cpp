// Virtual memory: reserve, commit, decommit and release of pages.
#include "platform/system/vmem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// A process-wide object made before every other (as a room's table may be,
// whatever the link order), so its destructor runs after all the others'
// while the process ends, and gives its pages back then.
struct MadeFirst {
    void* pages = nullptr;
    ~MadeFirst()
    {
        if (pages && !VirtualFree(pages, 0, MEM_RELEASE)) std::_Exit(3);
    }
};
__attribute__((init_priority(101))) MadeFirst madeFirst;

}  // namespace

TEST(VirtualMemory, SystemInfo)
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_GE(info.dwPageSize, 4096u);
    EXPECT_EQ(info.dwPageSize & (info.dwPageSize - 1), 0u);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
}

TEST(VirtualMemory, ReserveCommitDecommitRelease)
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    auto* base = static_cast<char*>(VirtualAlloc(nullptr, 4 * page, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(uintptr_t(base) % page, 0u);
    // Commit the second page only; it reads as zero and takes writes.
    EXPECT_EQ(VirtualAlloc(base + page + 10, 5, MEM_COMMIT, PAGE_READWRITE), base + page);
    for (size_t i = 0; i < page; ++i) ASSERT_EQ(base[page + i], 0);
    std::memset(base + page, 7, page);
    // Decommitting drops the contents; committing again gives zeros.
    EXPECT_TRUE(VirtualFree(base + page, page, MEM_DECOMMIT));
    ASSERT_NE(VirtualAlloc(base + page, page, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(base[page], 0);
    // A commit outside the region and a release not at its base are refused.
    EXPECT_EQ(VirtualAlloc(base + 4 * page, page, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_FALSE(VirtualFree(base + page, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(base, page, MEM_RELEASE));
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE)) << "released only once";
}

TEST(VirtualMemory, ReserveAndCommitAtOnce)
{
    auto* p = static_cast<char*>(VirtualAlloc(nullptr, 10000, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[9999], 0);
    p[9999] = 1;
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr) << "commit needs a region";
}

// Pages may be given back by the last destructor of the process's tear-down:
// the region map outlives every object that could still hold pages.
TEST(VirtualMemoryDeathTest, PagesGivenBackByTheLastDestructorAtExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            madeFirst.pages = VirtualAlloc(nullptr, 1 << 20, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
            if (!madeFirst.pages) std::_Exit(4);
            std::memset(madeFirst.pages, 1, 1 << 20);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
