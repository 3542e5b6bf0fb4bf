// Instrument lookups over market tables loaded from real name-table and
// alias files, the trading-code mapping of "Trading.ini", contract expiry
// dates over the trading calendar, and the main stock indexes.
#include "marketdata/stock_lookup.h"
#include "time_fixture.h"

using namespace market_fixture;
using namespace testing_support;
using namespace time_fixture;

namespace {
// Every market gets the same two types, so a row's type 0 or 1 is a position in this list, not the
// kind 100 or 110.
MarketSpec Spec(uint16_t key, uint8_t kind, const char* code)
{
    MarketSpec m{key, kind, "m", code, 20, 900, 1500};
    m.types = {{100, "A", {{900, 1500}}}, {110, "O", {{900, 1500}}}};
    return m;
}

// Builds one fixed 21-byte alias record. At most 20 characters are copied into a zero-filled
// buffer, so the last byte stays zero and longer text is cut.
std::string Alias(const std::string& text)
{
    std::string b(21, '\0');
    std::memcpy(b.data(), text.data(), std::min<size_t>(text.size(), 20));
    return b;
}

class Lookups : public TimeTree {
protected:
    // The table files must exist before Load reads them, and the order of the list given to
    // BuildMarkets fixes the market indexes that the tests use as plain numbers.
    void SetUp() override
    {
        TimeTree::SetUp();
        // Indexes: 0 SHFE, 1 CZCE, 2 SH, 3 SZ, 4 CFFEX, 5 DCE.
        Names("SHFE", {{0, "cu2409", "CU2409"}, {0, "ta409x", "TA2409"}, {1, "VM1", "ALIAS1"}});
        // "X1" here and "x1" in DCE differ only in case, so the market a search starts from
        // decides which of them it finds.
        Names("CZCE", {{0, "TA409", "TA2409"}, {0, "X1", "XYZ"}, {1, "SR409", "SR2409"}});
        // "000300" is also in SZ, at position 1, so a result shows which market was searched
        // first.
        Names("SH", {{0, "000300", ""}, {0, "600000", ""}});
        Names("SZ", {{0, "399006", ""}, {0, "000300", ""}});
        Names("CFFEX", {{0, "IF2409", "IF2409"}});
        Names("DCE", {{1, "x1", "m2409"}, {0, "A2409", "A2409"}});
        BuildMarkets({Spec(2000, 1, "SHFE"), Spec(2200, 1, "CZCE"), Spec(1000, 0, "SH"), Spec(1001, 0, "SZ"),
                      Spec(2300, 1, "CFFEX"), Spec(2100, 1, "DCE")});
        for (uint8_t i = 0; i < MarketCount; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
    }
    struct Row {
        uint8_t type;
        std::string code, alias;
    };
    // Writes both files row by row in the same order, because an alias belongs to the instrument
    // at the same position in the name table.
    void Names(const std::string& market, const std::vector<Row>& rows)
    {
        std::string table, aliases;
        for (const Row& r : rows) {
            table += StockRecord(r.type, r.code, "n");
            aliases += Alias(r.alias);
        }
        WriteBytes(DataFile(market, "nametbl.vm"), table);
        WriteBytes(DataFile(market, "nametble.vm"), aliases);
    }
    // Shows the code as the table spells it, so a lookup that ignores case still reveals which
    // record it hit. A null result becomes "none" instead of being dereferenced.
    static std::string Where(const STKINFO* s)
    {
        return s ? std::to_string(s->market) + ":" + s->code : std::string("none");
    }
};
}  // namespace

TEST_F(Lookups, HandlesAndCodes)
{
    TMarketData* czce = MarketTable[1];
    EXPECT_EQ(GetStockInfo(STKPTR(1, 0, 2)), &czce->stocks[2]);
    // stockCount is the first position past the end, so it must already give null. The same holds
    // for market 6 below, as six markets are loaded.
    EXPECT_EQ(GetStockInfo(STKPTR(1, 0, czce->stockCount)), nullptr);
    EXPECT_EQ(GetStockInfo(STKPTR(6, 0, 0)), nullptr);
    EXPECT_EQ(GetStockInfo(STKPTR()), nullptr);
    EXPECT_STREQ(GetStockAlias(STKPTR(1, 0, 0)), "TA2409");
    EXPECT_EQ(GetStockAlias(STKPTR(2, 0, 0)), nullptr);  // stock markets keep no aliases
    EXPECT_EQ(GetStockAlias(STKPTR(1, 0, 3)), nullptr);

    EXPECT_EQ(Where(FindStockByCode("ta409", czce)), "1:TA409");
    EXPECT_EQ(FindStockByCode("", czce), nullptr);
    EXPECT_EQ(FindStockByCode("TA409", nullptr), nullptr);
    EXPECT_EQ(Where(FindStockInMarket("Sr409", 1)), "1:SR409");
    EXPECT_EQ(FindStockInMarket("SR409", 6), nullptr);

    // The market argument is both start and result: from 3 the search passes SZ and CFFEX and
    // stops at DCE, 5. From 0 it meets CZCE first. A failed search leaves the value alone.
    uint8_t market = 3;
    EXPECT_EQ(Where(FindStockFromMarket("X1", market)), "5:x1");
    EXPECT_EQ(market, 5);
    market = 0;
    EXPECT_EQ(Where(FindStockFromMarket("X1", market)), "1:X1");
    EXPECT_EQ(market, 1);
    market = 2;
    EXPECT_EQ(FindStockFromMarket("nothing", market), nullptr);
    EXPECT_EQ(market, 2);

    STKPTR found;
    market = 3;
    EXPECT_TRUE(ResolveStockCode("000300", market, found, true));  // the given market first
    EXPECT_EQ(market, 3);
    EXPECT_EQ(found.Packed(), STKPTR(3, 0, 1).Packed());
    // The last argument widens the search beyond the given market. "SR409" is only in CZCE, so
    // market 5 alone fails, and the wider search has to reach a lower index than its start.
    market = 5;
    EXPECT_FALSE(ResolveStockCode("SR409", market, found, false));
    EXPECT_TRUE(ResolveStockCode("SR409", market, found, true));
    EXPECT_EQ(market, 1);
    EXPECT_EQ(found.index, 2);
    EXPECT_EQ(found.type, 1);  // looked up again from the record
    market = 4;
    EXPECT_EQ(Where(FindStockAnyMarket("a2409", market, true)), "5:A2409");
    EXPECT_EQ(market, 5);
    market = 4;
    EXPECT_EQ(FindStockAnyMarket("a2409", market, false), nullptr);
}

TEST_F(Lookups, TradingCodeMappingByMarketRules)
{
    // Default rules: "0,1" in key 2200, "0" elsewhere.
    EXPECT_EQ(Where(MapTradeCodeToStock("ta409", 1)), "1:TA409");
    // SHFE has the alias "TA2409" too, but rule 0 alone needs the full code, so "ta409" fails here
    // while "ta2409" matches. This is also why the search over all markets below passes SHFE and
    // ends in CZCE.
    EXPECT_EQ(MapTradeCodeToStock("ta409", 0), nullptr);
    EXPECT_EQ(Where(MapTradeCodeToStock("ta2409", 0)), "0:ta409x");
    EXPECT_EQ(Where(MapTradeCodeAnyMarket("ta409")), "1:TA409");
    EXPECT_EQ(MapTradeCodeToStock("ta409", 2), nullptr);  // no alias table
    EXPECT_EQ(MapTradeCodeToStock("ta409", 9), nullptr);
    EXPECT_EQ(MapTradeCodeToStock("", 1), nullptr);
    EXPECT_EQ(MapTradeCodeAnyMarket(""), nullptr);
    EXPECT_EQ(MapTradeCodeAnyMarket(nullptr), nullptr);
    // The market-data code is compared only where the market is listed.
    EXPECT_EQ(MapTradeCodeToStock("VM1", 0), nullptr);

    // SHFE now accepts the short year as well, and both listed keys also compare the market-data
    // code, which lets "vm1" match a record whose alias is "ALIAS1".
    Cfg("Trading.ini",
        "[MarketCodeMapRule]\r\n2000=0,1\r\n2100=2\r\n"
        "[Option]\r\nContractMapByVMCode=2100,2000\r\n");
    EXPECT_EQ(Where(MapTradeCodeToStock("ta409", 0)), "0:ta409x");
    EXPECT_EQ(Where(MapTradeCodeToStock("vm1", 0)), "0:VM1");
    EXPECT_EQ(Where(MapTradeCodeToStock("M09", 5)), "5:x1");  // rule 2 on the alias
    EXPECT_EQ(MapTradeCodeToStock("m2409", 5), nullptr);       // rule 0 is not in the list
    EXPECT_EQ(Where(MapTradeCodeToStock("a09", 5)), "5:A2409");
}

TEST_F(Lookups, CodeMappingReplacesTheTradingCode)
{
    // The replacement is matched like any trading code: "ABC" becomes "xyz", which equals the
    // alias "XYZ" of X1 when case is ignored.
    Cfg("Trading.ini", "[CodeMapping]\r\nABC=xyz\r\n");
    EXPECT_EQ(Where(MapTradeCodeToStock("ABC", 1)), "1:X1");
    EXPECT_EQ(Where(MapTradeCodeAnyMarket("ABC")), "1:X1");
    // Only the first 31 characters of a trading code are compared.
    std::string longCode = "TA2409" + std::string(40, ' ');
    // The cut leaves "TA2409" and 25 spaces. These are not trimmed, so the code does not equal the
    // alias.
    EXPECT_EQ(MapTradeCodeToStock(longCode.c_str(), 1), nullptr);
    std::string cut = std::string(31, 'Q') + "TAIL";
    Cfg("Trading.ini", "[CodeMapping]\r\n" + std::string(31, 'Q') + "=SR2409\r\n");
    // The cut comes before the mapping is looked up: the 35 characters shrink to 31 Qs, which is
    // the key in the file, and "SR2409" then finds SR409.
    EXPECT_EQ(Where(MapTradeCodeToStock(cut.c_str(), 1)), "1:SR409");
}

// Rule 0 compares whole codes without case. Rule 1 drops the fourth character from the end of the
// longer code, so IF2409 becomes IF409; rule 2 drops the fourth and third, giving IF09. The order
// of the two codes does not matter, one matching rule is enough, and an empty list matches
// nothing.
TEST(CodeRules, MatchByRuleNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        std::vector<int32_t> rules;
        bool match;
    } cases[] = {
        {"IF2409", "if2409", {0}, true},
        {"IF2409", "IF409", {0}, false},
        {"IF2409", "IF409", {1}, true},
        {"if409", "IF2409", {1}, true},
        {"IF2409", "IF509", {1}, false},
        {"IF2409", "IF09", {1}, false},  // lengths differ by 2: not rule 1
        {"IF2409", "IF09", {2}, true},
        {"IF2409", "IF409", {2}, false},
        {"IF2409", "IF09", {7, 0, 1}, false},  // unknown numbers are ignored
        {"IF2409", "IF09", {7, 2}, true},
        {"409", "2409", {1}, true},
        {"09", "2409", {2}, true},
        {"ABC", "AB", {1}, false},  // the longer code needs four characters
        {"", "", {0}, true},
        {"IF2409", "IF2409", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchCodeByRules(c.a, c.b, c.rules), c.match) << c.a << " " << c.b;
    EXPECT_FALSE(MatchCodeByRules(nullptr, "A", {0}));
}

// The date follows from the market key, the product letters, the year and month digits and the
// option flag. September 2024 starts on a Sunday, so its Fridays are 6, 13 and 20, and its tenth
// weekday is the 13th. Option dates here can fall in an earlier month than the one in the code.
TEST_F(Lookups, ContractExpiryDates)
{
    struct Case {
        uint16_t key;
        const char* code;
        bool option;
        const char* date;
    } cases[] = {
        {2300, "IF2409", false, "2024-09-20 00:00"},  // third Friday
        {2300, "IH2409", false, "2024-09-20 00:00"},
        {2300, "IO2409-C-3500", true, "2024-09-20 00:00"},
        {2300, "TF2409", false, "2024-09-13 00:00"},  // second Friday
        {2300, "T2409", false, "2024-09-02 00:00"},   // 31 August is a Saturday
        {2000, "FU2501", false, "2024-12-31 00:00"},  // last trading day of December
        {2000, "CU2409", false, "2024-09-16 00:00"},  // the 15th is a Sunday
        {2000, "CU2409C70000", true, "2024-08-26 00:00"},
        {2100, "A2409", false, "2024-09-13 00:00"},   // 10th trading day
        {2100, "M2409-C-3000", true, "2024-08-21 00:00"},
        {2200, "SR2409", false, "2024-09-13 00:00"},
        {2200, "TC2409", false, "2024-09-06 00:00"},
        {2200, "SR2409C5000", true, "2024-07-31 00:00"},
        {9999, "XX2409", false, "2024-09-01 00:00"},
        {2300, "IF2413", false, "2024-13-01 00:00"},  // no such month: the 1st unchanged
        {2300, "ABC2409", false, "0000-00-00 00:00"},  // three letters
        {2300, "IF", false, "0000-00-00 00:00"},
        {2300, "IF24", false, "0000-00-00 00:00"},
    };
    for (const Case& c : cases) {
        // Starts from a value no case expects, so a code that cannot be parsed must actively write
        // zero. The function has to return the same value it stores.
        PACKTIME out = 0xFFFFFFFFu;
        PACKTIME r = GetContractExpiryDate(out, c.key, c.code, c.option);
        EXPECT_EQ(r, out);
        EXPECT_EQ(ShowPack(out), c.date) << c.key << " " << c.code;
    }

    // Holidays of the markets move them.
    Cfg("holiday.ini", "[CFFEX-2024]\r\n09=20\r\n[SHFE-2024]\r\n12=31\r\n");
    // The calendar is loaded again after the file is written, so that the new holidays count.
    LoadCalendar();
    PACKTIME out;
    // A closed third Friday moves forward over the weekend to Monday the 23rd, while a closed last
    // day of December moves back to the 30th, since that is then the last trading day.
    EXPECT_EQ(ShowPack(GetContractExpiryDate(out, 2300, "IF2409", false)), "2024-09-23 00:00");
    EXPECT_EQ(ShowPack(GetContractExpiryDate(out, 2000, "FU2501", false)), "2024-12-30 00:00");
    EXPECT_EQ(ShowPack(GetContractExpiryDate(out, 2301, "IF2409", false)), "2024-09-20 00:00");  // no such market: weekdays
}

// Code and market must fit together: SZ also lists "000300", yet it counts as a main index only in
// market 2. An unknown market or a null code gives false.
TEST_F(Lookups, MainIndexCodes)
{
    EXPECT_TRUE(IsMainIndexCode(2, "000300"));
    EXPECT_FALSE(IsMainIndexCode(3, "000300"));
    EXPECT_TRUE(IsMainIndexCode(3, "399006"));
    EXPECT_FALSE(IsMainIndexCode(2, "399006"));
    EXPECT_FALSE(IsMainIndexCode(2, "600000"));
    EXPECT_FALSE(IsMainIndexCode(9, "000300"));
    EXPECT_FALSE(IsMainIndexCode(2, nullptr));
}
