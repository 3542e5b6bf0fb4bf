/*
 * Checks that the tick counter and the UTC clock can both be driven by a test function, and that
 * passing null brings back a source that moves by itself.
 */
#include "platform/system/clock.h"

#include <gtest/gtest.h>

namespace {
DWORD g_now = 0;
DWORD FakeTick() { return g_now; }
void FakeUtc(SYSTEMTIME* st) { *st = SYSTEMTIME{2026, 12, 1, 14, 5, 6, 7, 8}; }
}  // namespace

TEST(Clock, TestsCanDriveTheTickCounterAndWallClock)
{
    SetTickSource(FakeTick);
    g_now = 0xFFFFFF00u;
    EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
    SetTickSource(nullptr);
    DWORD a = GetTickCount();
    Sleep(5);
    // The difference is cut back to DWORD, so it stays right if the counter wraps past 0xFFFFFFFF
    // between the two reads.
    EXPECT_GE(DWORD(GetTickCount() - a), 5u);

    SetUtcTimeSource(FakeUtc);
    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_EQ(st.wYear, 2026);
    EXPECT_EQ(st.wDay, 14);
    SetUtcTimeSource(nullptr);
    GetSystemTime(&st);
    EXPECT_GE(st.wYear, 2024);
}
