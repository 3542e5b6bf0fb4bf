// The option data centre loaded from real market files and option lists:
// the chains the four code rules build, the terms the detail pass fills in,
// the record's fixed positions and the writes the quote stream makes.
#include "foundation/string_helpers.h"
#include "marketdata/market_info.h"
#include "marketdata/option_codes.h"
#include "marketdata/option_list.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"
#include "marketdata/trade_code_index.h"
#include "time_fixture.h"

#include <cstring>
#include <functional>
#include <random>

using namespace market_fixture;
using namespace testing_support;
using namespace time_fixture;

namespace {

struct Row {
    uint8_t type;
    std::string code, name, alias;
    uint32_t divisor = 100;
};

MarketSpec Spec(uint16_t key, const char* code, std::vector<uint8_t> kinds)
{
    MarketSpec m{key, 1, "m", code, 40, 900, 1500};
    for (uint8_t k : kinds) m.types.push_back({k, "T", {{900, 1500}}});
    return m;
}

// Market indexes.
enum : uint8_t { SH, SHFE, DCE, CZCE, CFFEX };

class OptionCentre : public TimeTree {
protected:
    void SetUp() override
    {
        TimeTree::SetUp();
        Names("SH", {{0, "000300", "HS300", ""}, {0, "000016", "SZ50", ""}});
        // Types: 0 futures (100), 1 futures options (110).
        Names("SHFE", {{0, "cu1905", "CU1905", "m1905"},
                       {1, "o1", "o", "C2800m1905", 10},
                       {1, "o2", "o", "X2800m1905"}});
        // Types: 0 futures, 1 futures options, 2 stock options (111), 3 an
        // index type (120).
        Names("DCE", {{0, "M1905", "M1905", "m1905"},
                      {0, "M1909", "M1909", "m1909"},
                      {1, "o2", "o", "m1905-C-2800", 10},
                      {1, "o3", "o", "m1905-p-2900", 10},
                      {1, "o4", "o", "m1909-x-3000", 10},
                      {2, "o5", "o", "m1905-C-2800"},
                      {1, "o6", "o", "--"},
                      {3, "Y1905", "Y1905", "y1905"},
                      {1, "o8", "o", "y1905-C-100"}});
        Names("CZCE", {{0, "SR905", "SR905", "SR905"},
                       {1, "o1", "o", "SR905C5000"},
                       {1, "o2", "o", "SR905C5"},
                       {0, "AP905", "APPLE", "AP905"},
                       {1, "o4", "o", "AP905P7000"},
                       {1, "o5", "o", "m1905-C-3000"}});
        // Types: 0 futures, 1 index options (112).
        Names("CFFEX", {{1, "o0", "o", "io1505-c-3800", 10},
                        {1, "o1", "o", "HO1505-P-2500-X", 10},
                        {1, "o2", "o", "IF1505"},
                        {0, "IF1505", "IF1505", "IF1505"}});
        BuildMarkets({Spec(1000, "SH", {10}), Spec(2000, "SHFE", {100, 110}), Spec(2100, "DCE", {100, 110, 111, 120}),
                      Spec(2200, "CZCE", {100, 110}), Spec(2300, "CFFEX", {100, 112})});
        for (uint8_t i = 0; i < MarketCount; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
        WriteBytes(DataFile("DCE", "option.xml"),
                   "<Root><List><Item Code=\"m1905\" T3003=\"0\" T3006=\"10\"/>"
                   "<Item Code=\"m1909\" T3003=\"2\" T3006=\"\"/></List></Root>");
        WriteBytes(DataFile("SHFE", "option.xml"), "<Root><List><Item Code=\"m1905\" T3003=\"x5\"/></List></Root>");
        center.Clear();
    }
    void TearDown() override
    {
        center.Clear();
        TimeTree::TearDown();
    }
    void Names(const std::string& market, const std::vector<Row>& rows)
    {
        std::string table, aliases;
        for (const Row& r : rows) {
            table += StockRecord(r.type, r.code, r.name, r.divisor);
            std::string a(21, '\0');
            std::memcpy(a.data(), r.alias.data(), std::min<size_t>(r.alias.size(), 20));
            aliases += a;
        }
        WriteBytes(DataFile(market, "nametbl.vm"), table);
        WriteBytes(DataFile(market, "nametble.vm"), aliases);
    }
    static STKPTR S(uint8_t m, uint16_t i) { return STKPTR(m, 0, i); }
    static std::vector<STKPTR> Sorted(std::set<STKPTR> s) { return {s.begin(), s.end()}; }
    static PACKTIME Expiry(uint16_t key, const char* code)
    {
        PACKTIME t = 0;
        return GetContractExpiryDate(t, key, code, true);
    }
    const OptionsData& Data(const STKPTR& s)
    {
        const OptionsData* d = center.GetOptionsData(s);
        EXPECT_NE(d, nullptr) << int(s.market) << ":" << s.index;
        static const OptionsData none{};
        return d ? *d : none;
    }
    OptionsDataCenter center;
};

TEST_F(OptionCentre, ChainsOfTheFourCodeRules)
{
    center.Load(nullptr);
    using V = std::vector<std::string>;
    EXPECT_EQ(center.GetClassesOfKind(110), (V{"", "CU", "M", "SR"}));
    EXPECT_EQ(center.GetClassesOfKind(112), (V{"HO", "io"}));
    EXPECT_EQ(center.GetClassesOfKind(111), V{});
    EXPECT_EQ(center.GetClasses(), (V{"CU", "HO", "M", "SR", "io"}));
    EXPECT_EQ(center.GetMonthsOfClass("M"), (V{"M1905", "M1909"}));
    EXPECT_EQ(center.GetMonthsOfClass("io"), (V{"io1505"}));
    EXPECT_EQ(center.GetMonthsOfClass(""), V{}) << "an underlying name without a digit makes no months";

    // m1905-C-2800 by the dashed rule, m1905-C-3000 of another market by its
    // alias; C2800m1905 by the side-first rule; SR905C5000 letter-inside.
    EXPECT_EQ(center.GetSeriesOptions("M", "M1905"), Sorted({S(DCE, 2), S(DCE, 3), S(CZCE, 5)}));
    EXPECT_EQ(center.GetSeriesOptions("M|M1909"), Sorted({S(DCE, 4)}));
    EXPECT_EQ(center.GetSeriesOptions("CU|CU1905"), Sorted({S(SHFE, 1)}));
    EXPECT_EQ(center.GetSeriesOptions("SR|SR905"), Sorted({S(CZCE, 1)}));
    EXPECT_EQ(center.GetSeriesOptions("io|io1505"), Sorted({S(CFFEX, 0)}));
    EXPECT_EQ(center.GetSeriesOptions("HO|HO1505"), Sorted({S(CFFEX, 1)}));
    EXPECT_EQ(center.GetSeriesOptions("Y|Y1905"), std::vector<STKPTR>{}) << "a non-futures underlying has no series";

    EXPECT_EQ(center.GetUnderlyings(), Sorted({S(SH, 0), S(SH, 1), S(SHFE, 0), S(DCE, 0), S(DCE, 1), S(DCE, 7),
                                               S(CZCE, 0), S(CZCE, 3)}));
    EXPECT_EQ(center.GetOptionsOfUnderlying(S(DCE, 0)), Sorted({S(DCE, 2), S(DCE, 3), S(CZCE, 5)}));
    EXPECT_EQ(center.GetOptionsOfUnderlying(S(DCE, 7)), Sorted({S(DCE, 8)})) << "the link stays";
    EXPECT_EQ(center.GetOptionsOfUnderlying(S(CZCE, 3)), Sorted({S(CZCE, 4)}));
    EXPECT_EQ(center.GetOptionsOfUnderlying(S(SH, 0)), Sorted({S(CFFEX, 0)}));
    EXPECT_EQ(center.GetOptionsOfUnderlying(S(SH, 1)), Sorted({S(CFFEX, 1)}));

    // Rejected aliases, the "--" alias and the stock option: no link, no record.
    for (STKPTR s : {S(SHFE, 2), S(DCE, 5), S(DCE, 6), S(CZCE, 2), S(CFFEX, 2)}) {
        EXPECT_FALSE(center.IsOption(s)) << int(s.market) << ":" << s.index;
        EXPECT_EQ(center.GetUnderlyingRecord(s), nullptr);
        EXPECT_EQ(center.GetSeriesKeyOfOption(s), "");
    }
    EXPECT_TRUE(center.HasOptions(S(DCE, 0)));
    EXPECT_FALSE(center.HasOptions(S(DCE, 2)));
    EXPECT_EQ(center.GetUnderlyingRecord(S(CZCE, 5)), GetStockInfo(S(DCE, 0)));
    EXPECT_EQ(center.GetSeriesUnderlyingRecord("M", "M1905"), GetStockInfo(S(DCE, 0)));
    EXPECT_EQ(center.GetSeriesUnderlyingRecord("M|none"), nullptr);
    EXPECT_EQ(center.GetSeriesKeyOfOption(S(CZCE, 5)), "M|M1905");
    EXPECT_EQ(Data(S(CZCE, 5)).marketKey, 2100) << "the underlying's market";
    EXPECT_EQ(Data(S(CFFEX, 0)).marketKey, 2300);
    EXPECT_EQ(Data(S(CFFEX, 0)).kind, 112);

    // Loading again gives the same; Clear empties every list.
    center.Load(nullptr);
    EXPECT_EQ(center.GetSeriesOptions("M", "M1905").size(), 3u);
    center.Clear();
    EXPECT_EQ(center.GetClasses(), V{});
    EXPECT_FALSE(center.IsOption(S(DCE, 2)));
    EXPECT_EQ(center.GetOptionList(S(DCE, 0)), nullptr);
}

// Callers link options in any order and more than once: the lists still
// come in handle order without repeats, a link moved to another underlying
// answers the new one, and a second detail pass adds no series member twice.
TEST_F(OptionCentre, LinksInAnyOrderListInHandleOrder)
{
    for (uint16_t i : {8, 3, 2, 8, 4}) center.SetUnderlying(S(DCE, i), S(DCE, 0));
    center.SetUnderlying(S(CZCE, 5), S(DCE, 0));
    center.SetUnderlying(S(CZCE, 1), S(DCE, 0));
    center.SetUnderlying(S(DCE, 4), S(DCE, 1));
    EXPECT_EQ(center.GetOptionsOfUnderlying(S(DCE, 0)),
              Sorted({S(DCE, 2), S(DCE, 3), S(DCE, 4), S(DCE, 8), S(CZCE, 1), S(CZCE, 5)}));
    EXPECT_EQ(center.GetOptionsOfUnderlying(S(DCE, 1)), Sorted({S(DCE, 4)}));
    EXPECT_EQ(center.GetUnderlyingRecord(S(DCE, 4)), GetStockInfo(S(DCE, 1)));
    EXPECT_EQ(center.GetUnderlyings(), Sorted({S(DCE, 0), S(DCE, 1)}));
    EXPECT_EQ(center.GetUnderlyingRecord(S(DCE, 5)), nullptr);

    OptionsData* first = center.AddRecord(S(CFFEX, 1), 2300, 112);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(center.AddRecord(S(CFFEX, 0), 2300, 112)->kind, 112);
    EXPECT_EQ(center.AddRecord(S(CFFEX, 1), 2100, 110), first) << "an existing record is kept";
    EXPECT_EQ(first->marketKey, 2300);
    EXPECT_TRUE(center.IsOption(S(CFFEX, 1)));
    EXPECT_FALSE(center.IsOption(S(CFFEX, 2)));
    center.FillOptionDetails();
    center.FillOptionDetails();
    EXPECT_EQ(center.GetSeriesOptions("io", "io1505"), Sorted({S(CFFEX, 0)}));
    EXPECT_EQ(center.GetSeriesOptions("HO|HO1505"), Sorted({S(CFFEX, 1)}));
    EXPECT_EQ(&center.SeriesOptions("HO", "HO1505"), &center.SeriesOptions("HO", "HO1505"));
    EXPECT_EQ(center.SeriesOptions("HO", "HO1505"), center.GetSeriesOptions("HO|HO1505"));
    EXPECT_TRUE(center.SeriesOptions("HO", "none").empty());
    EXPECT_EQ(first->exerciseStyle, 0);
}

TEST_F(OptionCentre, DetailsFromAliasesAndOptionLists)
{
    center.Load(nullptr);
    struct Case {
        STKPTR option;
        int32_t callPut, strike, style, ratio;
        const char *contract, *className, *series;
        PACKTIME expiry, start, end;
    };
    const PACKTIME m1905 = Expiry(2100, "m1905"), shfe = Expiry(2000, "m1905"), sr = Expiry(2200, "SR905");
    const PACKTIME io = Expiry(2300, "io1505"), ho = Expiry(2300, "HO1505");
    ASSERT_NE(m1905, 0u);
    const Case cases[] = {
        // European from the list: all three dates; ratio from the list.
        {S(DCE, 2), -1, 28000, 0, 10, "m1905", "m", "m1905-C", m1905, m1905, m1905},
        {S(DCE, 3), 1, 29000, 0, 10, "m1905", "m", "m1905-p", m1905, m1905, m1905},
        // Bermudan with an empty ratio: ratio 1, no dates yet.
        {S(DCE, 4), 0, 30000, 2, 1, "m1909", "m", "m1909-x", 0, 0, 0},
        // "x5" is 0: European.
        {S(SHFE, 1), -1, 28000, 0, 1, "m1905", "m", "m1905-C", shfe, shfe, shfe},
        // No list for the market: American, ratio 1.
        {S(CZCE, 1), -1, 500000, 1, 1, "SR905", "SR", "SR905-C", sr, 0, sr},
        // Index options: European; four pieces use three.
        {S(CFFEX, 0), -1, 38000, 0, 1, "io1505", "io", "io1505-c", io, io, io},
        {S(CFFEX, 1), 1, 25000, 0, 1, "HO1505", "HO", "HO1505-P", ho, ho, ho},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.option.market) + ":" + std::to_string(c.option.index));
        const OptionsData& d = Data(c.option);
        EXPECT_EQ(d.callPut, c.callPut);
        EXPECT_EQ(d.strike, c.strike);
        EXPECT_EQ(d.exerciseStyle, c.style);
        EXPECT_EQ(d.exerciseRatio, c.ratio);
        EXPECT_EQ(ShowPack(d.expiryDate), ShowPack(c.expiry));
        EXPECT_EQ(ShowPack(d.exerciseStart), ShowPack(c.start));
        EXPECT_EQ(ShowPack(d.exerciseEnd), ShowPack(c.end));
        EXPECT_EQ(d.expirySet, 0);
        const OptionTexts* t = center.GetOptionTexts(c.option);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->ContractCode(), c.contract);
        EXPECT_EQ(t->ClassCode(), c.className);
        EXPECT_EQ(t->SeriesCode(), c.series);
        EXPECT_EQ(std::string(d.contractCode, 16), std::string(16, '\0')) << "the slots stay empty";
    }

    // A Bermudan option: the pushed expiry sets expiry and end only.
    const PACKTIME pushed = MakePackTime(2019, 8, 7);
    center.SetExpiryDate(S(DCE, 4), pushed);
    EXPECT_EQ(Data(S(DCE, 4)).expiryDate, pushed);
    EXPECT_EQ(Data(S(DCE, 4)).exerciseEnd, pushed);
    EXPECT_EQ(Data(S(DCE, 4)).exerciseStart, 0u);
    // American: the start is cleared; European: all three.
    center.SetExpiryDate(S(CZCE, 1), pushed);
    EXPECT_EQ(Data(S(CZCE, 1)).exerciseStart, 0u);
    EXPECT_EQ(Data(S(CZCE, 1)).exerciseEnd, pushed);
    center.SetExpiryDate(S(DCE, 2), pushed);
    EXPECT_EQ(Data(S(DCE, 2)).exerciseStart, pushed);
    center.SetExpiryDate(S(SHFE, 2), pushed);  // no record: nothing

    // Two underlyings of one market share its one list.
    EXPECT_NE(center.GetOptionList(S(DCE, 0)), nullptr);
    EXPECT_EQ(center.GetOptionList(S(DCE, 0)), center.GetOptionList(S(DCE, 1)));
    EXPECT_EQ(center.GetOptionList(S(CZCE, 0)), nullptr);
}

// Aliases that fill all 21 bytes (no terminator) give the longest texts:
// each is whole, by Load as by the separate steps.
TEST_F(OptionCentre, TextsOfAliasesWithoutATerminatorAreWhole)
{
    std::memcpy(MarketTable[DCE]->aliases[2], "m1905-Cxxxxxxxxxxxx-1", 21);
    std::memcpy(MarketTable[CFFEX]->aliases[0], "io1505abcdefghi-Pxx-9", 21);
    std::strcpy(MarketTable[SHFE]->aliases[0], "m1905abcdefghijklm");
    std::memcpy(MarketTable[SHFE]->aliases[1], "C12m1905abcdefghijklm", 21);
    center.Load(nullptr);
    OptionsDataCenter steps;
    steps.BuildChains();
    steps.LoadOptionLists();
    steps.FillOptionDetails();
    struct Case {
        STKPTR option;
        const char *contract, *className, *series;
    };
    const Case cases[] = {
        {S(DCE, 2), "m1905", "m", "m1905-Cxxxxxxxxxxxx"},
        {S(CFFEX, 0), "io1505abcdefghi", "io", "io1505abcdefghi-Pxx"},
        {S(SHFE, 1), "m1905abcdefghijklm", "m", "m1905abcdefghijklm-C"},
    };
    for (const Case& c : cases)
        for (const OptionsDataCenter* built : {&center, &steps}) {
            SCOPED_TRACE(std::to_string(c.option.market) + ":" + std::to_string(c.option.index));
            const OptionTexts* t = built->GetOptionTexts(c.option);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->ContractCode(), c.contract);
            EXPECT_EQ(t->ClassCode(), c.className);
            EXPECT_EQ(t->SeriesCode(), c.series);
        }
}

// An alias of every length up to the whole entry, with other bytes after
// its terminator: Load reads it to the terminator, as the steps do.
TEST_F(OptionCentre, AliasesOfEveryLengthAreReadToTheirEnd)
{
    const std::string full = "m1905-C-1234567890123";
    ASSERT_EQ(full.size(), size_t(STOCK_ALIAS_SIZE));
    for (size_t length = 0; length <= full.size(); ++length) {
        SCOPED_TRACE(length);
        char* alias = MarketTable[DCE]->aliases[2];
        std::memset(alias, '7', STOCK_ALIAS_SIZE);
        std::memcpy(alias, full.data(), length);
        if (length < full.size()) alias[length] = 0;
        center.Load(nullptr);
        OptionsDataCenter steps;
        steps.BuildChains();
        steps.LoadOptionLists();
        steps.FillOptionDetails();
        const STKPTR option = S(DCE, 2);
        ASSERT_EQ(center.IsOption(option), steps.IsOption(option));
        // Three pieces from the strike's first digit on.
        EXPECT_EQ(center.IsOption(option), length >= 9);
        if (!center.IsOption(option)) continue;
        EXPECT_EQ(Data(option).strike, steps.GetOptionsData(option)->strike);
        EXPECT_EQ(center.GetOptionTexts(option)->SeriesCode(), "m1905-C");
    }
}

TEST_F(OptionCentre, RecordOfAKeyOutsideTheRulesGetsDatesOnly)
{
    // An option set up by hand under a market key no code rule knows.
    center.SetUnderlying(S(DCE, 5), S(DCE, 0));
    center.AddRecord(S(DCE, 5), 2300, 110);
    center.LoadOptionLists();
    center.FillOptionDetails();
    const OptionsData& d = Data(S(DCE, 5));
    const PACKTIME m1905 = Expiry(2100, "m1905");
    EXPECT_EQ(d.callPut, 0);
    EXPECT_EQ(d.strike, 0);
    EXPECT_EQ(d.exerciseStyle, 0);
    EXPECT_EQ(center.GetOptionTexts(S(DCE, 5))->ContractCode(), "");
    EXPECT_EQ(d.expiryDate, m1905);
    EXPECT_EQ(d.exerciseStart, m1905);
    EXPECT_EQ(d.exerciseEnd, m1905);
}

TEST_F(OptionCentre, FieldsWriteOnlyTheNumericPositions)
{
    center.Load(nullptr);
    const STKPTR o = S(DCE, 2);
    const OptionsData before = Data(o);
    const double delta = -0.42;
    ASSERT_TRUE(center.SetOptionsField(o, &delta, 104, 8));
    OptionsData after = Data(o);
    EXPECT_EQ(after.delta, delta);
    after.delta = before.delta;
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "delta only";

    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Case {
        int32_t position, length;
        bool ok;
    } cases[] = {{52, 4, true}, {136, 8, true}, {144, 0, true}, {51, 4, false}, {0, 2, false},
                 {40, 16, false}, {137, 8, false}, {-4, 8, false}, {60, -1, false}, {145, 0, false}};
    for (const Case& c : cases) {
        const OptionsData was = Data(o);
        EXPECT_EQ(center.SetOptionsField(o, bytes, c.position, c.length), c.ok) << c.position << "," << c.length;
        if (!c.ok) {
            EXPECT_EQ(std::memcmp(&was, &Data(o), sizeof was), 0) << c.position;
        }
    }
    EXPECT_FALSE(center.SetOptionsField(S(SHFE, 2), &delta, 104, 8)) << "no record";
}

// The dashed cutters take an exchange's plain code apart in place and hand
// anything with quotes, escapes or double-byte characters to the general
// splitter: both give the same pieces, and fewer than three is no option.
TEST_F(OptionCentre, DashedCuttersGiveTheGeneralSplittersPieces)
{
    using Pieces = std::vector<std::string>;
    const STKINFO* m1905 = GetStockInfo(S(DCE, 0));
    const struct {
        const char* alias;
        Pieces dashed;  // CutAliasDashed's pieces; empty: it does not fit
    } futures[] = {
        {"m1905-C-2800", {"m1905", "C", "2800"}},
        {"m1905--C-2800-", {"m1905", "C", "2800"}},
        {"m1905-'C-2'-800", {"m1905", "C-2", "800"}},
        {"m1905-\"C\"-2800", {"m1905", "C", "2800"}},
        {"m1905-C2800", {}},
        {"m1905C2800", {}},
        {"m1905-'C-2800'", {}},
        {"m1905-C-2800-1", {}},
        {"m1906-C-2800", {}},
        {"", {}},
    };
    for (const auto& row : futures) {
        SCOPED_TRACE(row.alias);
        AliasPieces p;
        const STKINFO* found = &MarketTable[SH]->stocks[0];
        EXPECT_EQ(CutAliasDashed(row.alias, p, &found, nullptr), !row.dashed.empty());
        EXPECT_EQ(p.Texts(), row.dashed);
        EXPECT_EQ(found, row.dashed.empty() ? nullptr : m1905);
    }
    const struct {
        const char* alias;
        Pieces pieces;  // empty: not an index option
    } index[] = {
        {"IO1905-C-3800", {"IO1905", "C", "3800"}},
        {"io1905--c-3800-", {"io1905", "c", "3800"}},
        {"HO1905-'C-3'-800", {"HO1905", "C-3", "800"}},
        {"IO1905-\\'C-1", {"IO1905", "'C", "1"}},
        {"IO1905-\x81\x5C-1", {"IO1905", "\x81\x5C", "1"}},
        {"IO1905-\x81-1", {"IO1905", "\x81", "1"}},
        {"IO1905", {"IO1905"}},
        {"-IO1905-C", {"IO1905", "C"}},
        {"IF1505-C-3800", {}},
        {"IOX-C-3800", {}},
    };
    for (const auto& row : index) {
        SCOPED_TRACE(row.alias);
        Pieces general;
        SplitString(row.alias, "-", general);
        AliasPieces p;
        EXPECT_EQ(CutIndexOptionAlias(row.alias, p), !row.pieces.empty());
        EXPECT_EQ(p.Texts(), row.pieces);
        if (!row.pieces.empty()) {
            EXPECT_EQ(general, row.pieces);
        }
    }
}

// The same on generated aliases: dashes, quotes, backslashes and
// double-byte bytes anywhere (also as an alias's first or last byte, and on
// either side of the eighth) give the general splitter's pieces, and the
// dashed rule fits exactly when those are three with a known contract, in
// the market tables or through an index.
TEST_F(OptionCentre, CuttersAgreeWithTheGeneralSplitterOnGeneratedAliases)
{
    using Pieces = std::vector<std::string>;
    const char bytes[] = {'m', '1', '9', '0', '5', 'C', 'x', '-', '-', '-', '\'', '"', '\\', '\x81', 'O'};
    std::mt19937 random(20261217);
    TradeCodeIndex index;
    auto contractOf = [](const std::string& code) -> const STKINFO* {
        const STKINFO* s = MapTradeCodeToStock(code.c_str(), FindMarketIndex(2100));
        return s ? s : MapTradeCodeToStock(code.c_str(), FindMarketIndex(2101));
    };
    int fitted = 0, general = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string tail;
        const size_t length = random() % 16;
        for (size_t k = 0; k < length; ++k) tail += bytes[random() % sizeof bytes];
        const std::string futures = (n % 3 ? "m1905" : "") + tail, options = (n % 3 ? "IO1905" : "") + tail;
        SCOPED_TRACE(futures);
        Pieces pieces;
        SplitString(futures.c_str(), "-", pieces);
        const STKINFO* contract = pieces.size() == 3 ? contractOf(pieces[0]) : nullptr;
        for (TradeCodeIndex* codes : {static_cast<TradeCodeIndex*>(nullptr), &index}) {
            AliasPieces p;
            const STKINFO* found = &MarketTable[SH]->stocks[0];
            EXPECT_EQ(CutAliasDashed(futures, p, &found, codes), contract != nullptr);
            EXPECT_EQ(p.Texts(), contract ? pieces : Pieces());
            EXPECT_EQ(found, contract);
        }
        fitted += contract != nullptr;
        general += futures.find_first_of("'\"\\\x81") != std::string::npos;

        pieces.clear();
        SplitString(options.c_str(), "-", pieces);
        const bool indexOption = !pieces.empty() && pieces[0].size() >= 3 &&
                                 (pieces[0][0] == 'I' || pieces[0][0] == 'H') && pieces[0][1] == 'O' &&
                                 pieces[0][2] >= '0' && pieces[0][2] <= '9';
        AliasPieces p;
        EXPECT_EQ(CutIndexOptionAlias(options, p), indexOption) << options;
        EXPECT_EQ(p.Texts(), indexOption ? pieces : Pieces()) << options;
    }
    // The generated aliases reach both outcomes and the general splitter.
    EXPECT_GT(fitted, 500);
    EXPECT_GT(general, 5000);
}

TEST_F(OptionCentre, TradeCodeIndexAnswersAsTheMapping)
{
    // Rules 0,1 of the letter-inside market and an own-code mapping.
    Cfg("Trading.ini", "[MarketCodeMapRule]\r\n2100=0,2\r\n[Option]\r\nContractMapByVMCode=2200\r\n"
                       "[CodeMapping]\r\nmapped=m1909\r\n");
    TradeCodeIndex index;
    const char* codes[] = {"m1905", "M1905", "m05", "m905", "SR905", "SR2905", "sr905", "AP905", "APPLE", "AP2905",
                           "Y1905", "y05", "mapped", "IF1505", "x", "", "o1", "o5", "SR05", "20190",
                           // one alias at two indexes: the lower one answers
                           "M1905-c-2800", "m1905-C-2800"};
    for (uint8_t m = 0; m < MarketCount + 1; ++m)
        for (const char* c : codes) {
            EXPECT_EQ(index.Find(c, m), MapTradeCodeToStock(c, m)) << int(m) << " " << c;
            // Asked again at once (the kept answer), and as a piece of a longer text.
            EXPECT_EQ(index.Find(c, m), MapTradeCodeToStock(c, m)) << int(m) << " " << c;
            const std::string longer = std::string(c) + "-C-100";
            EXPECT_EQ(index.Find(std::string_view(longer).substr(0, std::strlen(c)), m), MapTradeCodeToStock(c, m))
                << int(m) << " " << c;
        }
    // A pair of market keys: the first market that has the code (1999,
    // 2099: no market, then the exchange's), each code asked twice, after
    // the same code of another pair and after another code.
    for (int16_t key : {int16_t(2099), int16_t(1999), int16_t(2100), int16_t(2199), int16_t(2300), int16_t(999)})
        for (const char* c : codes) {
            const STKINFO* first = MapTradeCodeToStock(c, FindMarketIndex(key));
            const STKINFO* want = first ? first : MapTradeCodeToStock(c, FindMarketIndex(int16_t(key + 1)));
            EXPECT_EQ(index.FindInKeyPair(c, key), want) << key << " " << c;
            EXPECT_EQ(index.FindInKeyPair(c, key), want) << key << " " << c;
            index.FindInKeyPair(c, int16_t(key + 100));
            EXPECT_EQ(index.FindInKeyPair(c, key), want) << key << " " << c;
        }
}

// A kept index answers after Renew as the mapping answers for the tables
// and rules as they are now, whatever changed in between (texts edited in
// place, the count, the rules, the own-code setting).
TEST_F(OptionCentre, TradeCodeIndexRenewedAnswersForTheTablesAsTheyAre)
{
    TradeCodeIndex index;
    const char* codes[] = {"m1905", "M1909", "m05", "m905", "SR905", "sr905", "AP905", "APPLE", "x1905", "o2", "IF1505"};
    TMarketData* dce = MarketTable[DCE];
    TMarketData* czce = MarketTable[CZCE];
    const std::function<void()> changes[] = {
        [] {},
        [&] { std::strcpy(dce->aliases[0], "x1905"); },  // in place, nothing told
        [&] { dce->stockCount = 1; },
        [&] { std::strcpy(czce->aliases[0], "sr2905"); },
        // A mapping written for codes already asked: the kept answers and
        // the mapping agree (a code is mapped once).
        [&] { Cfg("Trading.ini", "[CodeMapping]\r\nm05=SR905\r\nAP905=m1905\r\n"); },
        [&] { Cfg("Trading.ini", "[MarketCodeMapRule]\r\n2100=2\r\n2200=0\r\n"); },
        [&] { Cfg("Trading.ini", "[Option]\r\nContractMapByVMCode=2200\r\n"); },
    };
    int step = 0;
    for (const auto& change : changes) {
        change();
        index.Renew();
        // The pair question asked last before the change comes first: its
        // answer is not the kept one of before.
        for (int16_t key : {int16_t(2099), int16_t(2199)})
            for (const char* c : codes) {
                const STKINFO* first = MapTradeCodeToStock(c, FindMarketIndex(key));
                const STKINFO* want = first ? first : MapTradeCodeToStock(c, FindMarketIndex(int16_t(key + 1)));
                EXPECT_EQ(index.FindInKeyPair(c, key), want) << "step " << step << " " << key << " " << c;
            }
        for (uint8_t m = 0; m < MarketCount; ++m)
            for (const char* c : codes)
                EXPECT_EQ(index.Find(c, m), MapTradeCodeToStock(c, m)) << "step " << step << " " << int(m) << " " << c;
        index.FindInKeyPair(codes[0], 2099);
        ++step;
    }
}

// Load cuts and looks up every option once, filling its terms as it links
// it, and keeps its code index from one load to the next: the result is the
// one of the separate steps, also after the tables changed between loads.
TEST_F(OptionCentre, LoadEqualsTheStepsAndFollowsChangedTables)
{
    auto expectSame = [&](const char* when) {
        SCOPED_TRACE(when);
        OptionsDataCenter steps;
        steps.BuildChains();
        steps.LoadOptionLists();
        steps.FillOptionDetails();
        ASSERT_FALSE(steps.GetUnderlyings().empty());
        EXPECT_EQ(center.GetUnderlyings(), steps.GetUnderlyings());
        EXPECT_EQ(center.GetClasses(), steps.GetClasses());
        for (int32_t kind : {110, 112}) EXPECT_EQ(center.GetClassesOfKind(kind), steps.GetClassesOfKind(kind));
        for (const std::string& c : steps.GetClasses()) {
            EXPECT_EQ(center.GetMonthsOfClass(c), steps.GetMonthsOfClass(c));
            for (const std::string& month : steps.GetMonthsOfClass(c))
                EXPECT_EQ(center.GetSeriesOptions(c, month), steps.GetSeriesOptions(c, month)) << c << " " << month;
        }
        for (const STKPTR& u : steps.GetUnderlyings()) {
            EXPECT_EQ(center.GetOptionsOfUnderlying(u), steps.GetOptionsOfUnderlying(u));
            EXPECT_EQ(center.GetOptionList(u) == nullptr, steps.GetOptionList(u) == nullptr);
        }
        for (uint8_t m = 0; m < MarketCount; ++m)
            for (uint16_t i = 0; i < MarketTable[m]->stockCount; ++i) {
                const STKPTR s = S(m, i);
                SCOPED_TRACE(std::to_string(m) + ":" + std::to_string(i));
                const OptionsData *a = center.GetOptionsData(s), *b = steps.GetOptionsData(s);
                ASSERT_EQ(a == nullptr, b == nullptr);
                EXPECT_EQ(center.GetUnderlyingRecord(s), steps.GetUnderlyingRecord(s));
                if (!a) continue;
                EXPECT_EQ(std::memcmp(a, b, sizeof *a), 0);
                EXPECT_EQ(center.GetOptionTexts(s)->ContractCode(), steps.GetOptionTexts(s)->ContractCode());
                EXPECT_EQ(center.GetOptionTexts(s)->ClassCode(), steps.GetOptionTexts(s)->ClassCode());
                EXPECT_EQ(center.GetOptionTexts(s)->SeriesCode(), steps.GetOptionTexts(s)->SeriesCode());
            }
    };
    center.Load(nullptr);
    expectSame("first load");
    EXPECT_EQ(center.GetUnderlyingRecord(S(DCE, 3)), GetStockInfo(S(DCE, 0)));

    // The option m1905-p-2900 renamed in place to the other contract, and
    // the letter-inside market matching by year cut only.
    std::strcpy(MarketTable[DCE]->aliases[3], "m1909-p-2900");
    std::strcpy(MarketTable[CZCE]->aliases[0], "SR1905");
    Cfg("Trading.ini", "[MarketCodeMapRule]\r\n2200=1\r\n");
    center.Load(nullptr);
    expectSame("after the changes");
    EXPECT_EQ(center.GetUnderlyingRecord(S(DCE, 3)), GetStockInfo(S(DCE, 1)));
    EXPECT_EQ(center.GetUnderlyingRecord(S(CZCE, 1)), GetStockInfo(S(CZCE, 0))) << "SR905 by rule 1";

    // The tables as they were: the next load keeps its index and answers.
    // The quote stream's values in a record are gone, and a mapping written
    // for a code already asked is not seen (a code is mapped once).
    const double implied = 0.25;
    ASSERT_TRUE(center.SetOptionsField(S(DCE, 3), &implied, offsetof(OptionsData, impliedVolatility), sizeof implied));
    Cfg("Trading.ini", "[MarketCodeMapRule]\r\n2200=1\r\n[CodeMapping]\r\nm1909=m1905\r\n");
    center.Load(nullptr);
    expectSame("loaded again");
    EXPECT_EQ(Data(S(DCE, 3)).impliedVolatility, 0);
    EXPECT_EQ(center.GetUnderlyingRecord(S(DCE, 3)), GetStockInfo(S(DCE, 1)));
}

// Handles from index 32768 on order before the lower ones (the packed value
// is signed): a chain across that index lists them first, as a set would.
TEST_F(OptionCentre, ChainsAcrossIndex32768KeepHandleOrder)
{
    DeleteAllMarkets();
    std::vector<Row> rows(32780, Row{2, "f", "f", ""});
    rows[0] = {0, "M1905", "M1905", "m1905"};
    rows[1] = {0, "M1909", "M1909", "m1909"};
    std::set<STKPTR> of1905, of1909;
    for (uint16_t i = 32760; i < 32780; ++i) {
        const bool early = i % 2 == 0;
        rows[i] = {1, "o" + std::to_string(i), "o", (early ? "m1905-C-" : "m1909-P-") + std::to_string(i)};
        (early ? of1905 : of1909).insert(S(DCE, i));
    }
    // The letter-inside market's "m1905-C-3000" joins the first chain too.
    of1905.insert(S(CZCE, 5));
    Names("DCE", rows);
    MarketSpec dce = Spec(2100, "DCE", {100, 110, 111, 120});
    dce.capacity = 32800;
    BuildMarkets({Spec(1000, "SH", {10}), Spec(2000, "SHFE", {100, 110}), dce, Spec(2200, "CZCE", {100, 110}),
                  Spec(2300, "CFFEX", {100, 112})});
    for (uint8_t i = 0; i < MarketCount; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
    ASSERT_EQ(MarketTable[DCE]->stockCount, 32780);

    center.Load(nullptr);
    ASSERT_LT(S(DCE, 32768), S(DCE, 32767));
    EXPECT_EQ(center.GetOptionsOfUnderlying(S(DCE, 0)), Sorted(of1905));
    EXPECT_EQ(center.GetOptionsOfUnderlying(S(DCE, 1)), Sorted(of1909));
    EXPECT_EQ(center.GetSeriesOptions("M", "M1905"), Sorted(of1905));
    EXPECT_EQ(center.GetSeriesOptions("M", "M1909"), Sorted(of1909));
    EXPECT_EQ(Data(S(DCE, 32770)).strike, 32770 * 100);
    EXPECT_EQ(center.GetSeriesUnderlyingRecord("M", "M1909"), GetStockInfo(S(DCE, 1)));
}

}  // namespace
