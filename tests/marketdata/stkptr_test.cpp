// Instrument handles over real market tables: the type index always comes
// from the instrument at the handle's position now.
#include "foundation/configure_mgr.h"
#include "foundation/user_folder.h"
#include "market_fixture.h"
#include "marketdata/detail_items.h"
#include "marketdata/stkptr.h"

#include <cstring>
#include <set>

using namespace market_fixture;
using namespace testing_support;

namespace {
class Handles : public MarketTree {
protected:
    void SetUp() override
    {
        // Three markets; instrument i of each has type i % 3.
        std::vector<MarketSpec> markets;
        for (uint16_t k = 0; k < 3; ++k) {
            MarketSpec m{uint16_t(2000 + k), 1, "m", "M" + std::to_string(k), 100};
            m.types = {{100, "A"}, {101, "B"}, {102, "C"}};
            markets.push_back(m);
            std::string table;
            for (int i = 0; i < 8; ++i) table += StockRecord(uint8_t(i % 3), "S" + std::to_string(i), "n");
            WriteBytes(DataFile(m.code, "nametbl.vm"), table);
        }
        BuildMarkets(markets);
        for (uint8_t i = 0; i < MarketCount; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
    }
};
}  // namespace

TEST_F(Handles, TypeIsLookedUpFromTheRecord)
{
    STKPTR packed(5 * 65536 + 3 * 256 + 2);
    EXPECT_EQ(+packed.market, 2);
    EXPECT_EQ(+packed.index, 5);
    EXPECT_EQ(+packed.type, 2);  // instrument 5's type, not the 3 of the value

    STKPTR parts(1, 200, 4);
    EXPECT_EQ(+parts.type, 1);

    // A handle past the instrument count keeps its position and has no type.
    STKPTR past(1, 0, 8);
    EXPECT_EQ(+past.type, 255);
    EXPECT_EQ(+past.index, 8);
    EXPECT_FALSE(past.IsValid());
    EXPECT_TRUE(STKPTR(1, 0, 7).IsValid());
    STKPTR otherMarket(9, 0, 1);
    EXPECT_EQ(+otherMarket.type, 255);

    // Copies and assignment look the type up again.
    STKPTR raw;
    raw.market = 0;
    raw.type = 77;
    raw.index = 4;
    STKPTR copy(raw);
    EXPECT_EQ(+copy.type, 1);
    STKPTR assigned;
    assigned = raw;
    EXPECT_EQ(+assigned.type, 1);
    MarketTable[0]->stocks[4].type = 2;  // the table changed under the handle
    STKPTR later(copy);
    EXPECT_EQ(+later.type, 2);

    // The record's own fields, nothing looked up.
    STKINFO record{};
    record.market = 7;
    record.type = 9;
    record.index = 300;
    STKPTR fromRecord(&record);
    EXPECT_EQ(+fromRecord.market, 7);
    EXPECT_EQ(+fromRecord.type, 9);
    EXPECT_EQ(+fromRecord.index, 300);
    EXPECT_TRUE(STKPTR(static_cast<const STKINFO*>(nullptr)).IsNone());
}

TEST_F(Handles, NoneAndPackedForm)
{
    STKPTR none;
    EXPECT_TRUE(none.IsNone());
    STKPTR copied(none);
    EXPECT_EQ(+copied.market, 255);
    EXPECT_EQ(+copied.type, 255);
    EXPECT_EQ(+copied.index, 65535);
    EXPECT_EQ(int(copied), -1);
    EXPECT_FALSE(copied.IsValid());

    MarketTable[2]->stocks[5].index = 0x0105;  // a record of a larger table
    STKPTR h(&MarketTable[2]->stocks[5]);
    EXPECT_EQ(int(h), 2 + 2 * 256 + 0x0105 * 65536);
    unsigned char bytes[4];
    std::memcpy(bytes, &h, 4);
    EXPECT_EQ(Hex(std::string_view(reinterpret_cast<char*>(bytes), 4)), Hex(std::string("\x02\x02\x05\x01", 4)));
}

TEST_F(Handles, EqualityAndOrder)
{
    STKPTR a(1, 0, 3), b(1, 0, 3);
    b.type = 9;
    EXPECT_TRUE(a == b);  // the type is not compared
    EXPECT_TRUE(a != STKPTR(0, 0, 3));

    // Signed packed order: index first, then type, then market; an index of
    // 32768 or more is negative.
    std::set<STKPTR> set = {STKPTR(0, 0, 1), STKPTR(1, 0, 0), STKPTR(0, 0, 0), STKPTR(0, 0, 40000)};
    std::vector<std::pair<int, int>> order;
    for (const STKPTR& h : set) order.push_back({h.market, h.index});
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 40000}, {0, 0}, {1, 0}, {0, 1}}));
    EXPECT_EQ(set.count(STKPTR(1, 0, 0)), 1u);
}

TEST_F(Handles, PagingThroughAMarket)
{
    TMarketData* m1 = MarketTable[1];
    EXPECT_EQ(GetNextStock(m1, STKPTR(1, 0, 7)).index, 0);
    EXPECT_EQ(GetNextStock(m1, STKPTR(1, 0, 2)).index, 3);
    EXPECT_EQ(GetNextStock(m1, STKPTR(1, 0, 2)).type, 0);
    EXPECT_EQ(GetPrevStock(m1, STKPTR(1, 0, 0)).index, 7);
    EXPECT_EQ(GetPrevStock(m1, STKPTR(1, 0, 0)).type, 1);
    EXPECT_EQ(GetPrevStock(m1, STKPTR(1, 0, 5)).index, 4);
    EXPECT_EQ(GetNextStock(m1, STKPTR(2, 0, 5)).market, 2);  // another market: unchanged
    EXPECT_EQ(GetNextStock(m1, STKPTR(2, 0, 5)).index, 5);
    m1->stockCount = 0;
    EXPECT_EQ(GetNextStock(m1, STKPTR(1, 0, 5)).index, 5);
    EXPECT_EQ(GetPrevStock(m1, STKPTR(1, 0, 5)).index, 5);
    EXPECT_EQ(GetNextStock(nullptr, STKPTR(1, 0, 5)).index, 5);
}

TEST_F(Handles, DetailKinds)
{
    struct Case {
        uint8_t marketKind;
        uint8_t typeKind;
        int detail;
    } cases[] = {
        {1, 202, 7}, {6, 202, 7}, {1, 102, 8}, {0, 204, 6}, {6, 10, 4},  {0, 10, 1}, {0, 100, 0},
        {0, 201, 2}, {2, 5, 2},   {5, 201, 2}, {3, 10, 3},  {4, 100, 5}, {1, 100, 0}, {5, 204, 6},
    };
    for (const Case& c : cases) {
        MarketInfoTable[0].kind = c.marketKind;
        MarketInfoTable[0].types[0].kind = c.typeKind;
        EXPECT_EQ(STKPTR(0, 0, 0).GetDetailKind(), c.detail) << int(c.marketKind) << "/" << int(c.typeKind);
    }
    EXPECT_EQ(STKPTR().GetDetailKind(), 0);

    // The handle's list is the list of its kind.
    std::string saved = UserFolder;
    SetUserFolder("..\\user");
    WriteBytes(tree.Path("cfg/defui.ini"), "[UI]\r\nDetailItem37=48,49,50\r\n");
    MarketInfoTable[0].types[0].kind = 202;
    uint8_t items[DETAIL_ITEM_ROOM];
    LoadDetailItemsFor(STKPTR(0, 0, 0), items, false);
    EXPECT_EQ(items[0], 48);
    EXPECT_EQ(items[2], 50);
    EXPECT_EQ(items[3], 0);
    const uint8_t mine[] = {50, 48, 0};
    SaveDetailItemsFor(STKPTR(0, 0, 0), mine);
    EXPECT_NE(ReadBytes(tree.Path("user/defui.ini")).find("DetailItem37=50,48"), std::string::npos);
    SetUserFolder(saved.c_str());
}
