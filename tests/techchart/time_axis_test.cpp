// Merging overlay bar times into the chart's time axis: the axis stays
// ascending and free of duplicates whatever the overlays' layout, keeps its
// block while it fits and doubles it when full.
#include "foundation/mem_heap.h"
#include "techchart/tech_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <set>
#include <vector>

namespace {

// Checks three functions from the chart code and the bytes of the shipped cursor files. Plain
// lists of times become bar records, which are merged into a small owned axis block. The tests
// then read back its values and capacity, since a merge may change both. The lookup that finds an
// insertion place and the mapping from period codes to series kinds are tested as pure functions.
// The cursor test opens files under the source directory, so it needs the source tree as well as
// the built program.
std::vector<BARDATA> Records(const std::vector<PACKTIME>& times)
{
    std::vector<BARDATA> r(times.size());
    for (size_t i = 0; i < times.size(); ++i) r[i].time = times[i];
    return r;
}

// An axis block as the view holds it.
struct Axis {
    PACKTIME* times = nullptr;
    uint32_t count = 0, capacity = 0;
    // The block comes from MemAlloc because the destructor releases whatever times points to at
    // the end with MemFree, including a block that has grown. Room must be at least start.size(),
    // as the copy loop does not check it. An Axis is the sole owner of its block, so keep it as a
    // local and do not copy it.
    Axis(const std::vector<PACKTIME>& start, uint32_t room)
    {
        times = static_cast<PACKTIME*>(MemAlloc(int32_t(room * sizeof(PACKTIME))));
        capacity = room;
        for (PACKTIME t : start) times[count++] = t;
    }
    ~Axis() { MemFree(times); }
    std::vector<PACKTIME> Values() const { return std::vector<PACKTIME>(times, times + count); }
};

TEST(TimeAxis, FindInsertIndexIsTheFirstElementNotBelowTheKey)
{
    // The repeated 20 separates first from last match: key 20 must give 1, not 2. Key 25 gives 3,
    // the place of 30, and key 31 gives 4, the count, meaning append. A null array is allowed when
    // the count is 0.
    const uint32_t a[] = {10, 20, 20, 30};
    EXPECT_EQ(FindInsertIndex(nullptr, 0, 5), 0u);
    EXPECT_EQ(FindInsertIndex(a, 4, 5), 0u);
    EXPECT_EQ(FindInsertIndex(a, 4, 10), 0u);
    EXPECT_EQ(FindInsertIndex(a, 4, 20), 1u);
    EXPECT_EQ(FindInsertIndex(a, 4, 25), 3u);
    EXPECT_EQ(FindInsertIndex(a, 4, 31), 4u);
}

TEST(TimeAxis, OverlayLayoutsMergeAscendingWithoutDuplicates)
{
    const std::vector<PACKTIME> own = {10, 20, 30, 40};
    struct Case {
        const char* what;
        std::vector<std::vector<PACKTIME>> overlays;
        std::vector<PACKTIME> expected;
    };
    const std::vector<Case> cases = {
        {"same times add nothing", {{10, 20, 30, 40}}, {10, 20, 30, 40}},
        {"one extra time at its place", {{10, 20, 25, 30, 40}}, {10, 20, 25, 30, 40}},
        {"all before", {{1, 2, 3}}, {1, 2, 3, 10, 20, 30, 40}},
        {"all after", {{41, 50}}, {10, 20, 30, 40, 41, 50}},
        {"interleaved", {{5, 15, 20, 35, 45}}, {5, 10, 15, 20, 30, 35, 40, 45}},
        {"repeated times within an overlay", {{15, 15, 15, 40, 40}}, {10, 15, 20, 30, 40}},
        {"three overlays, half their times new", {{10, 15, 20}, {15, 25, 30}, {35, 40, 45}},
         {10, 15, 20, 25, 30, 35, 40, 45}},
        {"an overlay out of order", {{35, 5, 20, 5}}, {5, 10, 20, 30, 35, 40}},
        {"an empty overlay", {{}}, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Axis axis(own, 64);
        // Overlays go into the same axis one after another, so a later one also meets times added
        // by an earlier one. In the three-overlay case the first adds 15, the second finds 15
        // present and adds only 25, and the third adds 35 and 45, making eight times. An empty
        // overlay must still return true.
        for (const auto& o : c.overlays) {
            const std::vector<BARDATA> r = Records(o);
            ASSERT_TRUE(MergeTimesIntoAxis(axis.times, axis.count, axis.capacity, r.data(), uint32_t(r.size())));
        }
        EXPECT_EQ(axis.Values(), c.expected);
        EXPECT_EQ(axis.capacity, 64u) << "the block is kept while it fits";
    }
}

TEST(TimeAxis, AFullAxisDoublesUntilTheNewTimesFit)
{
    struct Case {
        uint32_t room;
        std::vector<PACKTIME> overlay;
        uint32_t capacity;
    };
    // Four times already fill the room of 4. Overlay {10, 20} adds nothing, so the block stays at
    // 4; {5} needs 5 places and gives 8; seven new times need 11, which 8 cannot hold, so the
    // capacity doubles twice to 16.
    for (const Case& c : {Case{4, {10, 20}, 4}, Case{4, {5}, 8}, Case{4, {1, 2, 3, 4, 5, 50, 60}, 16}}) {
        Axis axis({10, 20, 30, 40}, c.room);
        const std::vector<BARDATA> r = Records(c.overlay);
        ASSERT_TRUE(MergeTimesIntoAxis(axis.times, axis.count, axis.capacity, r.data(), uint32_t(r.size())));
        EXPECT_EQ(axis.capacity, c.capacity);
        // A set gives the expected union independently of the merge, already sorted and without
        // duplicates.
        std::set<PACKTIME> all(c.overlay.begin(), c.overlay.end());
        all.insert({10, 20, 30, 40});
        EXPECT_EQ(axis.Values(), std::vector<PACKTIME>(all.begin(), all.end()));
    }
}

TEST(TimeAxis, PeriodsMapToSeriesKindsAndUnknownCodesToDays)
{
    struct Case {
        uint8_t period;
        int32_t n;
        uint8_t kind;
        uint32_t param;
    };
    // Only some codes use n: period 3 with 7 gives param 7 and period 12 with 3 gives 3, while 14
    // has a fixed 240. Codes 0, 15 and 200 fall back to kind 7 with param 1 and ignore n.
    for (const Case& c : {Case{1, 0, 6, 1}, Case{3, 7, 6, 7}, Case{8, 0, 7, 1}, Case{9, 0, 8, 1}, Case{11, 0, 10, 1},
                          Case{12, 3, 7, 3}, Case{14, 0, 6, 240}, Case{0, 0, 7, 1}, Case{15, 9, 7, 1},
                          Case{200, 2, 7, 1}}) {
        uint8_t kind = 0;
        uint32_t param = 0;
        PeriodToAgentKind(c.period, c.n, &kind, &param);
        EXPECT_EQ(kind, c.kind) << int(c.period);
        EXPECT_EQ(param, c.param) << int(c.period);
    }
}

}  // namespace

namespace {

// The chart's own cursors as the program ships them: 32 x 32 monochrome
// cursor files with their hot spots.
TEST(ChartCursors, ShippedCursorsAre32By32WithTheirHotSpots)
{
    struct Case {
        const char* name;
        uint16_t x, y;
    };
    for (const Case& c : {Case{"IDC_CROSS", 5, 13}, Case{"IDC_RUBBER", 7, 13}, Case{"IDC_DRAG", 7, 7},
                          Case{"IDC_HAND", 15, 10}, Case{"IDC_HAND2", 15, 10}}) {
        SCOPED_TRACE(c.name);
        std::ifstream in(std::string(CL_SOURCE_DIR) + "/resources/bin/cursors/" + c.name + ".cur", std::ios::binary);
        const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The sum is the 22 header bytes, a 40-byte bitmap header, two 4-byte palette entries,
        // then picture and mask at 32 rows of 4 bytes each. A file that cannot be opened reads as
        // empty and stops here, before the fixed offsets below index into it.
        ASSERT_EQ(b.size(), 22u + 40 + 8 + 128 + 128);
        // Fields are little-endian. The uint8_t casts keep bytes of 0x80 and above from being
        // sign-extended into the high half.
        auto u16 = [&b](size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); };
        auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
        EXPECT_EQ(u16(2), 2) << "a cursor";
        EXPECT_EQ(u16(4), 1);
        EXPECT_EQ(uint8_t(b[6]), 32);
        EXPECT_EQ(uint8_t(b[7]), 32);
        EXPECT_EQ(u16(10), c.x);
        EXPECT_EQ(u16(12), c.y);
        EXPECT_EQ(u32(18), 22u);
        EXPECT_EQ(u32(26), 32u);
        EXPECT_EQ(u32(30), 64u) << "picture and mask";
        EXPECT_EQ(u16(36), 1) << "monochrome";
        // The hot spot is on the picture: its mask bit is clear.
        const size_t andRow = 22 + 40 + 8 + 128 + size_t(31 - c.y) * 4;
        // Rows are stored bottom up and the leftmost pixel is the highest bit. For IDC_CROSS at 5,
        // 13 the row is 31 - 13 = 18, so andRow is 198 + 72 = 270, and the bit is number 2 of byte
        // 0 in that row.
        EXPECT_EQ((uint8_t(b[andRow + c.x / 8]) >> (7 - c.x % 8)) & 1, 0);
    }
}

}  // namespace
