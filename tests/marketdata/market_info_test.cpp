// Market descriptions from a real "..\cfg\mkinfo.cfg" and the lookups over
// them.
#include "market_fixture.h"

using namespace market_fixture;
using namespace testing_support;

namespace {
// Each market strains a different part of the loader: two plain day sessions, counts above what a
// record holds, and hours that run past midnight.
std::vector<MarketSpec> ThreeMarkets()
{
    MarketSpec stock{1000, 0, "上证", "SH", 3000, 930, 1500};
    stock.types = {{10, "ZS", {{930, 1130}, {1300, 1500}}}, {1, "ag", {{930, 1130}, {1300, 1500}}}};
    MarketSpec futures{2000, 1, "上期所", "SHFE", 800, 900, 1500};
    // Four sessions are given but the count byte says 9, so the loader meets a count larger than
    // the four slots.
    TypeSpec crowded{100, "CU", {{900, 1015}, {1030, 1130}, {1330, 1500}, {2100, 2300}}, 9};
    // MarketRecord writes only the first 32 of these, while the count field still says 40.
    futures.types = std::vector<TypeSpec>(40, TypeSpec{100, "F"});
    futures.types[0] = crowded;
    futures.typeCount = 40;
    MarketSpec night{2200, 1, "大商所", "DCE", 500, 2100, 2630};
    // Hours above 24 belong to the following day: 2630 is half past two in the night, and 3300 is
    // nine the next morning.
    night.types = {{100, "M", {{2100, 2630}, {3300, 3415}, {3430, 3530}}}};
    return {stock, futures, night};
}

class MarketInfo : public MarketTree {};
}  // namespace

TEST_F(MarketInfo, DescriptionsLoadWithTimesInMinutes)
{
    BuildMarkets(ThreeMarkets());
    // A failed ASSERT inside BuildMarkets leaves only that helper, so this check is what stops the
    // test before the tables are indexed.
    ASSERT_EQ(MarketCount, 3);

    const MKTINFO& night = MarketInfoTable[2];
    // 2100 is 21 * 60 = 1260, and the close of 2630 is 26 * 60 + 30 = 1590, not wrapped at 1440.
    EXPECT_EQ(+night.open, 1260);
    EXPECT_EQ(+night.close, 1590);
    EXPECT_TRUE(night.HasNightSession());
    EXPECT_TRUE(MarketTable[2]->HasNightSession());
    EXPECT_EQ(+night.types[0].sessionStart[0], 1260);
    EXPECT_EQ(+night.types[0].sessionEnd[0], 1590);
    EXPECT_EQ(+night.types[0].sessionStart[1], 1980);
    EXPECT_EQ(+night.types[0].sessionEnd[2], 2130);
    EXPECT_EQ(+MarketInfoTable[1].close, 900);
    // False although its first type trades until 2300: a late session of one type does not make
    // the market a night market.
    EXPECT_FALSE(MarketInfoTable[1].HasNightSession());
    EXPECT_STREQ(MarketInfoTable[0].name, "上证");
    EXPECT_STREQ(MarketInfoTable[0].ext, "vm");
    EXPECT_EQ(+MarketInfoTable[0].capacity, 3000);

    // Counts above the records' room are cut to it.
    EXPECT_EQ(+MarketInfoTable[1].typeCount, 32);
    EXPECT_EQ(+MarketInfoTable[1].types[0].sessionCount, 4);
    EXPECT_EQ(+MarketInfoTable[1].types[0].sessionEnd[3], 1380);
    EXPECT_EQ(+MarketTable[1]->info.typeCount, 32);

    // Minutes per day of each type, and the longest, in the market's copy.
    EXPECT_EQ(+MarketTable[0]->info.types[0].minutesPerDay, 240);
    // The three sessions add up without the breaks between them: 1260 to 1590, 1980 to 2055 and
    // 2070 to 2130 make 465.
    EXPECT_EQ(+MarketTable[2]->longestDay, 330 + 75 + 60);
    EXPECT_EQ(+MarketInfoTable[0].types[0].minutesPerDay, 0);  // the file's own slots stay 0
}

TEST_F(MarketInfo, Lookups)
{
    BuildMarkets(ThreeMarkets());
    EXPECT_EQ(FindMarketByCode("dce"), MarketTable[2]);
    EXPECT_EQ(FindMarketByCode("Shfe"), MarketTable[1]);
    EXPECT_EQ(FindMarketByCode(""), nullptr);
    EXPECT_EQ(FindMarketByCode(nullptr), nullptr);
    // The whole code has to match; the start of "SHFE" is not enough, though case does not matter.
    EXPECT_EQ(FindMarketByCode("SHF"), nullptr);
    EXPECT_EQ(FindMarketIndex(2200), 2);
    // 255 means not found here, while the type lookup below answers -1.
    EXPECT_EQ(FindMarketIndex(9999), 255);
    EXPECT_EQ(FindMarketByKey(2000), MarketTable[1]);
    EXPECT_EQ(FindMarketByKey(9999), nullptr);
    EXPECT_EQ(GetMarketKey(1), 2000);
    EXPECT_EQ(GetMarketKey(200), 0);
    EXPECT_EQ(GetMarket(2), MarketTable[2]);
    // An index out of range yields the first market, not null, so a caller cannot tell a bad index
    // from the result.
    EXPECT_EQ(GetMarket(200), MarketTable[0]);
    EXPECT_EQ(FindStockTypeByCode(0, "zs"), 0);
    EXPECT_EQ(FindStockTypeByCode(0, "AG"), 1);
    EXPECT_EQ(FindStockTypeByCode(0, "XX"), -1);
    EXPECT_EQ(FindStockTypeByCode(5, "ZS"), -1);
    EXPECT_EQ(FindStockTypeByCode(1, "F"), 1);  // the first of many equal codes
}

TEST_F(MarketInfo, HhmmToMinutes)
{
    EXPECT_EQ(HhmmToMinutes(2630), 1590);
    EXPECT_EQ(HhmmToMinutes(1500), 900);
    EXPECT_EQ(HhmmToMinutes(3900), 2340);
    EXPECT_EQ(HhmmToMinutes(0), 0);
    // No range check on the digits: 655 * 60 + 35 = 39335 still fits 16 bits.
    EXPECT_EQ(HhmmToMinutes(65535), uint16_t(655 * 60 + 35));
}

TEST_F(MarketInfo, MarketCountIsCutToTheRoom)
{
    WriteMkInfo(ThreeMarkets(), 200);
    ASSERT_TRUE(LoadMarketInfoFile());
    // The 125 blank descriptions count as well, because an empty code passes the path check.
    EXPECT_EQ(MarketCount, 128);
    EXPECT_EQ(+MarketInfoTable[2].close, 1590);
}

TEST_F(MarketInfo, MissingAndShortFiles)
{
    EXPECT_FALSE(LoadMarketInfoFile());
    // Only the head and the first description: the rest reads as zero.
    std::string whole = MkInfoFile(ThreeMarkets());
    // The cut falls 100 bytes into the second description.
    WriteBytes(tree.Path("cfg/mkinfo.cfg"), whole.substr(0, 10 + 1743 + 100));
    ASSERT_TRUE(LoadMarketInfoFile());
    // The count comes from the head and is not lowered to the descriptions really present.
    EXPECT_EQ(MarketCount, 3);
    EXPECT_EQ(+MarketInfoTable[0].key, 1000);
    EXPECT_EQ(+MarketInfoTable[2].key, 0);
}

TEST_F(MarketInfo, UnsafeCodesAreSkippedAndTextsTerminated)
{
    std::vector<MarketSpec> markets;
    const char* codes[] = {"OK1", "..", "A/B", "A\\B", "C:", ".H", "X..Y", "OK2", "OK3", "V.1"};
    uint16_t key = 100;
    for (const char* code : codes) markets.push_back(MarketSpec{key++, 0, "n", code});
    // The extension is checked like the code, so "OK3" is dropped despite its good code.
    markets[8].ext = "../";
    markets[0].name = std::string(21, 'N');  // no terminator in the field
    markets[0].code = std::string(9, 'C');
    markets[0].types = {{10, std::string(9, 'T'), {}}};
    WriteMkInfo(markets);
    ASSERT_TRUE(LoadMarketInfoFile());
    ASSERT_EQ(MarketCount, 3);
    EXPECT_EQ(+MarketInfoTable[0].key, 100);
    EXPECT_EQ(std::string(MarketInfoTable[0].name), std::string(20, 'N'));
    EXPECT_EQ(std::string(MarketInfoTable[0].code), std::string(8, 'C'));
    EXPECT_EQ(std::string(MarketInfoTable[0].types[0].code), std::string(8, 'T'));
    EXPECT_STREQ(MarketInfoTable[1].code, "OK2");
    // Key 107 in slot 1 shows that kept descriptions move up over the six skipped ones.
    EXPECT_EQ(+MarketInfoTable[1].key, 107);
    EXPECT_STREQ(MarketInfoTable[2].code, "V.1");  // a dot inside is no way out
    EXPECT_EQ(+MarketInfoTable[3].key, 0);

    EXPECT_TRUE(IsSafePathCode("IF2409", 21));
    EXPECT_TRUE(IsSafePathCode("", 21));
    for (const char* bad : {"..", "a/b", "a\\b", "c:", ".x", "a..", "..\\x"}) EXPECT_FALSE(IsSafePathCode(bad, 21)) << bad;
}

TEST_F(MarketInfo, ContractMapPriority)
{
    std::vector<MarketSpec> markets = {{1000, 0, "s", "SH"},  {2000, 1, "a", "SHFE"}, {2100, 1, "b", "CZCE"},
                                       {2200, 1, "c", "DCE"}, {2300, 5, "d", "GOLD"}, {2400, 1, "e", "INE"}};
    // Must be written before BuildMarkets, which reads the priority list. The unknown 9999 and -1
    // and the second 2200 are dropped.
    WriteBytes(tree.Path("cfg/Trading.ini"), "[Option]\r\nContractMapPriority=2200,9999,-1,2000,2200\r\n");
    BuildMarkets(markets);
    std::vector<uint32_t> listed;
    for (uint32_t i = 0; i < GetContractMapMarketCount(); ++i) listed.push_back(GetContractMapMarket(i));
    // Indexes, not keys: 2200 and 2000 come first as listed, then the remaining kind 1 markets,
    // 2100 and 2400, in table order.
    EXPECT_EQ(listed, (std::vector<uint32_t>{3, 1, 2, 5}));
    // 0 is also the index of a real market, so callers need the count to know where the list ends.
    EXPECT_EQ(GetContractMapMarket(99), 0u);
    // Markets on the list keep aliases; the others have none.
    EXPECT_NE(MarketTable[1]->aliases, nullptr);
    EXPECT_EQ(+MarketTable[0]->aliases, nullptr);
    EXPECT_EQ(+MarketTable[4]->aliases, nullptr);

    ResetContractMapMarkets();
    EXPECT_EQ(GetContractMapMarketCount(), 0u);
    // 150 different values are offered twice; the list stops at its room of 128.
    for (uint32_t i = 0; i < 300; ++i) AddContractMapMarket(i % 150);
    EXPECT_EQ(GetContractMapMarketCount(), 128u);
}
