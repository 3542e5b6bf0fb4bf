// The shared column tables: loading from Setting.ini pairs (configuration
// folder and user copy), storing, and the rule that picks a block's table.
#include "quotelists/report_columns.h"

#include "foundation/user_folder.h"
#include "marketdata/blocks.h"
#include "platform/base/gbk.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "test_support.h"
#include "views/view_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using testing_support::ReadBytes;
using testing_support::WriteBytes;

// Both the loaded column tables and UserFolder are global, so each test has to start with no
// tables loaded and leave the folder as it found it. A test writes its ini files first and then
// loads, because a load reads the files only when no tables are held.
class ColumnTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tables left over from an earlier test would make the next load keep them and ignore the
        // files this test writes.
        FreeReportTableDefs();
        SetUserFolder("..\\user\\");
    }
    void TearDown() override
    {
        FreeReportTableDefs();
        SetUserFolder(savedUser.c_str());
    }
    // Replaces the whole file, so one call has to carry all the sections a test needs.
    void Defaults(const std::string& text) { WriteBytes(tree.Path("cfg/Setting.ini"), text); }
    void User(const std::string& text) { WriteBytes(tree.Path("user/Setting.ini"), text); }
    // A missing file reads as empty text, so searches in the result simply find nothing.
    std::string UserFile() { return testing_support::Exists(tree.Path("user/Setting.ini")) ? ReadBytes(tree.Path("user/Setting.ini")) : ""; }
    // Copies the first n slots of row k, where k counts from 0: section TableDef1 is row 0. The
    // tables must be loaded. n may exceed the row's count, which is how the tests look at the -1
    // in unused slots.
    static std::vector<int32_t> Ids(int k, int n)
    {
        return std::vector<int32_t>(ReportColumnTables->ids[k], ReportColumnTables->ids[k] + n);
    }
    static std::vector<int32_t> Widths(int k, int n)
    {
        return std::vector<int32_t>(ReportColumnTables->widths[k], ReportColumnTables->widths[k] + n);
    }

    testing_support::TempTree tree;
    // Initialised while the fixture is constructed, before SetUp changes the folder, so it holds
    // the value TearDown must put back.
    std::string savedUser = UserFolder;
};

TEST_F(ColumnTables, WithoutSettingsEveryTableHasTheSixteenDefaultColumns)
{
    LoadReportTableDefs(nullptr);
    ASSERT_NE(ReportColumnTables, nullptr);
    const std::vector<int32_t> ids{0, 9, 1, 3, 6, 10, 11, 7, 24, 8, 4, 5, 12, 13, 21, 2};
    for (int k = 0; k < REPORT_TABLE_COUNT; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ReportColumnTables->count[k], 16);
        EXPECT_EQ(Ids(k, 16), ids);
        EXPECT_EQ(Widths(k, 16), std::vector<int32_t>(16, 8));
        EXPECT_EQ(ReportColumnTables->fixedColumns[k], 0);
        EXPECT_EQ(ReportColumnTables->sortColumn[k], 0);
        EXPECT_EQ(ReportColumnTables->ids[k][16], -1);  // past the count: untouched
    }
    // Loaded once: a later file is not read again.
    Defaults("[TableDef1]\r\nCount=2\r\n");
    // There is no free before this second load, so the 16 columns already held must survive;
    // reading the new file would give 2.
    LoadReportTableDefs(nullptr);
    EXPECT_EQ(ReportColumnTables->count[0], 16);
}

TEST_F(ColumnTables, SectionsLoadCountsIdsAndWidthsWithinTheirBounds)
{
    // Four kinds of input: more ids than Count, a Count above the limit, a Count of 0 that falls
    // back to the first list, and ids and widths with odd fields.
    Defaults("[TableDef1]\r\nCount=3\r\nId=6,7,8,9\r\nFixedCol=1\r\n"
             "[TableDef2]\r\nCount=200\r\n"
             "[TableDef3]\r\nCount=0\r\nId=5,5,5\r\n"
             "[TableDef4]\r\nCount=4\r\nId=-1,200,,3\r\nColWidth=4,x,12\r\n");
    User("[TableDef5]\r\nCount=2\r\nId=30,31\r\nColWidth=5,6\r\n");
    MVCDATA_16 first;
    // Only the section with Count=0 takes these columns. TableDef1 has its own FixedCol=1, which
    // must stand against the 2 set here.
    first.columnCount = 3;
    first.columns[0] = 9;
    first.columns[1] = 1;
    first.columns[2] = 6;
    first.fixedColumns = 2;
    LoadReportTableDefs(&first);
    ReportColumnTableSet& t = *ReportColumnTables;

    EXPECT_EQ(t.count[0], 3);
    EXPECT_EQ(Ids(0, 4), (std::vector<int32_t>{6, 7, 8, -1}));  // 9 ignored
    // TableDef1 has no ColWidth, so each of its three columns gets the default width 8.
    EXPECT_EQ(Widths(0, 3), (std::vector<int32_t>{8, 8, 8}));
    EXPECT_EQ(t.fixedColumns[0], 1);

    // A Count of 200 is cut to 128.
    EXPECT_EQ(t.count[1], 128);
    EXPECT_EQ(Ids(1, 17).back(), -1);  // the default list fills 16 of the 128

    // Count 0: the first list's own columns, width 8, its fixed columns.
    EXPECT_EQ(t.count[2], 3);
    EXPECT_EQ(Ids(2, 3), (std::vector<int32_t>{9, 1, 6}));
    EXPECT_EQ(Widths(2, 3), (std::vector<int32_t>{8, 8, 8}));
    EXPECT_EQ(t.fixedColumns[2], 2);

    // Ids outside the column table load as they are (the lists show them
    // blank); an empty field is skipped, text reads as 0.
    EXPECT_EQ(Ids(3, 4), (std::vector<int32_t>{-1, 200, 3, -1}));
    // The default 8 does not fill up a list that is present but short: "4,x,12" gives three widths
    // and the fourth slot stays -1, although Count is 4.
    EXPECT_EQ(Widths(3, 4), (std::vector<int32_t>{4, 0, 12, -1}));
    EXPECT_FALSE(IsReportColumnId(-1));
    EXPECT_FALSE(IsReportColumnId(88));
    // 87 is the highest valid column id, as the check on 88 shows.
    EXPECT_TRUE(IsReportColumnId(87));

    // The user's copy wins over the configuration folder's.
    EXPECT_EQ(Ids(4, 2), (std::vector<int32_t>{30, 31}));
    EXPECT_EQ(Widths(4, 2), (std::vector<int32_t>{5, 6}));
}

TEST_F(ColumnTables, StoringWritesOnlyWhatDiffersFromTheConfigurationCopy)
{
    Defaults("[TableDef1]\r\nCount=3\r\nId=6,7,8,9\r\n"
             "[TableDef2]\r\nCount=2\r\nId=1,2\r\nColWidth=5,6\r\nFixedCol=1\r\nver=1\r\n");
    // A user value equal to the configuration copy's is removed on storing.
    User("[TableDef2]\r\nId=1,2\r\n");
    LoadReportTableDefs(nullptr);
    SaveReportTableDefs();
    const std::string user = UserFile();
    // Loading cut the configured list 6,7,8,9 to Count=3, so the ids in memory differ from the
    // configured text and are written.
    EXPECT_NE(user.find("Id=6,7,8\r\n"), std::string::npos) << user;
    // The configuration copy has no ColWidth for this table, so the default widths count as a
    // difference.
    EXPECT_NE(user.find("ColWidth=8,8,8\r\n"), std::string::npos) << user;
    EXPECT_EQ(user.find("Count=3"), std::string::npos) << user;  // equal to the configuration copy
    EXPECT_EQ(user.find("Id=1,2"), std::string::npos) << user;
    EXPECT_EQ(user.find("ColWidth=5,6"), std::string::npos) << user;

    // A changed table reaches the user's copy, in its stored count.
    ReportColumnTables->count[1] = 1;
    // With the count now 1, only this id and the first width, 5, should come back after the
    // reload; the old second id, 2, must not.
    ReportColumnTables->ids[1][0] = 11;
    SaveReportTableDefs();
    // Without this the next load would keep the tables in memory, and the checks would pass
    // without reading the stored file.
    FreeReportTableDefs();
    LoadReportTableDefs(nullptr);
    EXPECT_EQ(ReportColumnTables->count[1], 1);
    EXPECT_EQ(ReportColumnTables->ids[1][0], 11);
    EXPECT_EQ(ReportColumnTables->widths[1][0], 5);
    EXPECT_EQ(ReportColumnTables->ids[1][1], -1);
}

TEST(ColumnLists, SplitAtCommasIntoAtMostRoomValues)
{
    int32_t out[4] = {-1, -1, -1, -1};
    // The empty field takes up no room, so 1, 2 and 3 fill the three places, 4 and 5 are dropped,
    // and out[3] keeps its -1.
    EXPECT_EQ(ParseColumnList("1,,2,3,4,5", out, 3), 3);
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{1, 2, 3, -1}));
    // A number is read up to the first character that does not belong to it, so "12abc" gives 12.
    EXPECT_EQ(ParseColumnList("12abc,-7", out, 4), 2);
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(out[1], -7);
    EXPECT_EQ(ParseColumnList("", out, 4), 0);
}

// A market of the given key and kind whose type t has kind code kinds[t].
class TableRule : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    // Markets and block groups are global, so this runs before and after each test.
    static void Clear()
    {
        DeleteAllMarkets();
        BlockGroupCount = 0;
        std::memset(BlockGroupTable, 0, sizeof BlockGroupTable);
    }
    // Appends a market at the next free index and returns that index, which the cases use as the
    // block's market. MarketInfoTable and MarketTable must be filled at the same index. The size
    // of kinds must fit info.types, as nothing here checks it.
    static uint8_t Market(uint16_t key, uint8_t kind, std::vector<uint8_t> kinds)
    {
        MKTINFO info{};
        info.key = key;
        info.kind = kind;
        std::snprintf(info.code, sizeof info.code, "M%u", unsigned(key));
        info.capacity = 4;
        info.typeCount = uint16_t(kinds.size());
        for (size_t t = 0; t < kinds.size(); ++t) info.types[t].kind = kinds[t];
        const uint8_t index = MarketCount;
        MarketInfoTable[index] = info;
        MarketTable[index] = new TMarketData(index, info);
        MarketCount = uint8_t(index + 1);
        return index;
    }
};

TEST_F(TableRule, TheFirstMatchingRuleGivesTheTable)
{
    // Types: 0 futures (100), 1 option (110), 2 bond futures (102), 3 kind
    // 10, 4: 201, 5: 202, 6: 203, 7: 204, 8: 205, 9: 130.
    const std::vector<uint8_t> kinds{100, 110, 102, 10, 201, 202, 203, 204, 205, 130};
    // All the markets share one type list, so results differ only through market key, market kind
    // and the block itself.
    const uint8_t stock = Market(1000, 0, kinds), futures = Market(2310, 1, kinds), other = Market(2000, 1, kinds),
                  k2 = Market(3000, 2, kinds), k3 = Market(3100, 3, kinds), k4 = Market(3200, 4, kinds),
                  k5 = Market(3300, 5, kinds), k6 = Market(3400, 6, kinds), futuresIndex = Market(2300, 0, kinds);
    // The block group of market group 4.
    BlockGroupTable[3].kind = GROUP_BLOCK_TYPE;
    BlockGroupTable[3].typeId = 4;
    // Slot and groupId are both 3, the group the "market group 4" case passes; the count of 4
    // below takes in this slot.
    BlockGroupTable[3].groupId = 3;
    BlockGroupCount = 4;

    // market is an index returned by Market, and type is a position in kinds, not a kind code:
    // type 4 means code 201.
    struct Case {
        const char* what;
        uint8_t kind, market, type;
        const char* name;
        uint16_t group;
        int32_t table;
    };
    // Several cases match more than one rule and so fix the order. A user block of options gives
    // 6, not 14; bond futures in market 2310 give 12, not 9; type 130 in a kind 4 market gives 5,
    // not 11. The name must match in full: 沪深300 gives 10, 沪深3000 only 1. Table 0 is left when no
    // rule fits.
    const Case cases[] = {
        {"user block, even of options", BLOCK_USER, futures, 1, "自选", 0, 6},
        {"head block of a group", BLOCK_CONFIG, stock, 3, "^行业", 0, 6},
        {"option type", BLOCK_MARKET_TYPE, futures, 1, "期权", 0, 14},
        {"bond futures type", BLOCK_MARKET_TYPE, futures, 2, "国债", 0, 12},
        {"type kind 202", BLOCK_MARKET_TYPE, stock, 5, "x", 0, 13},
        {"market group 4", BLOCK_SYSTEM, stock, 3, "x", 3, 13},
        {"type kind 204", BLOCK_MARKET_TYPE, stock, 7, "x", 0, 7},
        {"type kind 203", BLOCK_MARKET_TYPE, stock, 6, "x", 0, 8},
        {"type kind 205", BLOCK_MARKET_TYPE, stock, 8, "x", 0, 8},
        {"market kind 6", BLOCK_MARKET, k6, 3, "x", 0, 4},
        {"沪深300 of a stock market", BLOCK_SYSTEM, stock, 3, "沪深300", 0, 10},
        {"other stock block", BLOCK_SYSTEM, stock, 3, "沪深3000", 0, 1},
        {"type kind 201", BLOCK_MARKET_TYPE, stock, 4, "x", 0, 2},
        {"market kind 2", BLOCK_MARKET, k2, 3, "x", 0, 2},
        {"market kind 3", BLOCK_MARKET, k3, 3, "x", 0, 3},
        {"market kind 4, type 130", BLOCK_MARKET_TYPE, k4, 9, "x", 0, 5},
        {"market kind 4", BLOCK_MARKET, k4, 3, "x", 0, 11},
        {"market kind 5", BLOCK_MARKET, k5, 3, "x", 0, 6},
        {"futures of key 2310", BLOCK_MARKET, futures, 0, "x", 0, 9},
        {"futures type of key 2300", BLOCK_MARKET_TYPE, futuresIndex, 0, "x", 0, 9},
        {"futures of another key", BLOCK_MARKET, other, 3, "x", 0, 0},
        {"futures type of a stock market", BLOCK_MARKET_TYPE, stock, 0, "x", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed anew for each case, so no field carries over from the one before.
        BLOCKINFO b{};
        CopyGbkCut(b.name, sizeof b.name, c.name);
        b.kind = c.kind;
        b.market = c.market;
        b.type = c.type;
        b.groupId = c.group;
        b.blockId = 500;
        EXPECT_EQ(SelectColumnTable(&b), c.table);
    }
}

}  // namespace
