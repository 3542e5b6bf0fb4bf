// The reference lines the formula engine compiles are the ones a chart's
// sub-window record stores: one type, carried through a record's file bytes.
#include "formula/vm_index.h"
#include "views/page_upgrade.h"
#include "views/view_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(RefLineRecord, CompiledLinesSurviveTheSubWindowRecordBytes)
{
    CVmIndex ix;
    ASSERT_TRUE(ix.Compile("X:C;REFLINE:20,80.5,-3.125", 1));
    ASSERT_EQ(ix.refLineCount, 3u);

    MVCDATA_16 record;
    for (uint32_t i = 0; i < ix.refLineCount; ++i) record.refLines[2][i] = *ix.GetRefLine(i);
    record.refLines[2][ix.refLineCount].MarkEnd();

    // As a page file holds it: the record's bytes, read back as the current version.
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), static_cast<const void*>(&record), sizeof record);
    MVCDATA_16 back;
    ASSERT_TRUE(UpgradeData(16, bytes.data(), back));

    const double values[] = {20, 80.5, -3.125};
    const int32_t decimals[] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.refLines[2][i].value, values[i]) << i;
        EXPECT_EQ(back.refLines[2][i].decimals, decimals[i]) << i;
        EXPECT_FALSE(back.refLines[2][i].IsEnd()) << i;
    }
    EXPECT_TRUE(back.refLines[2][3].IsEnd());
    EXPECT_TRUE(back.refLines[0][0].IsEnd());  // a pane without lines
    // The level of the second line at its place in the file: pane 2, line 1.
    double stored;
    std::memcpy(&stored, bytes.data() + offsetof(MVCDATA_16, refLines) + (2 * 16 + 1) * 16 + 8, sizeof stored);
    EXPECT_EQ(stored, 80.5);
}
