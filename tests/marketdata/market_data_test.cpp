// Market tables over real files in a program tree: name tables, aliases,
// quote and finance files, clearing for a new day, and the information
// client as a stand-in behind the market tables' link.
#include "foundation/mem_heap.h"
#include "market_fixture.h"
#include "marketdata/stkptr.h"

using namespace market_fixture;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {
// The position in types is the type index that StockRecord takes as its first argument: 0 is kind
// 100, 1 is kind 204 and 2 is kind 1. Only the first has sessions, 75 + 60 + 90 = 225 minutes. The
// capacity is the number of instruments the table has room for, whatever the file offers.
MarketSpec Futures(uint16_t capacity = 800)
{
    MarketSpec m{2000, 1, "上期所", "SHFE", capacity, 900, 1500};
    m.types = {{100, "CU", {{900, 1015}, {1030, 1130}, {1330, 1500}}}, {204, "AU", {}}, {1, "X", {}}};
    return m;
}

// Unlike Futures, this market gets finance records, and its type of kind 202 makes HasBondTypes
// true. Its key, 1000, is the one the bond download is expected to receive.
MarketSpec Stocks()
{
    MarketSpec m{1000, 0, "上证", "SH", 100, 930, 1500};
    m.types = {{10, "ZS", {{930, 1130}, {1300, 1500}}}, {1, "A", {}}, {202, "GZ", {}}};
    return m;
}

// A 254-byte quote record with telling values at fixed offsets.
std::string QuoteRecord(int seed)
{
    // Bytes not set below stay zero, so whole records can be compared byte for byte. The seed
    // shifts most of the values, which shows up a record read from the wrong position. The double
    // at offset 50 is not on an 8-byte boundary, so the record has to be laid out without padding.
    std::string b(254, '\0');
    Put32(b, 0, 3900 + seed);    // previous close
    Put32(b, 4, 4000 + seed);    // previous settlement
    Put32(b, 38, 4100 + seed);   // high
    Put32(b, 46, 4050 + seed);   // last
    PutF64(b, 50, 12345.5 + seed);  // volume
    Put32(b, 58, 777 + seed);    // open interest
    PutF64(b, 62, 9.75e6);       // amount
    Put32(b, 82, 4049);          // best bid
    Put32(b, 86, 12);
    Put32(b, 162, 4051);         // best ask
    Put32(b, 242, 4020 + seed);  // settlement shown
    Put8(b, 253, 0xA5);          // the last byte belongs to the record
    return b;
}

// Adds nothing to MarketTree; it gives these tests a suite name of their own.
class MarketData : public MarketTree {};

}  // namespace

TEST_F(MarketData, NameTableOfferingMoreThanTheRoomLoadsTheRoom)
{
    // The trailing blanks are there to be trimmed: the loaded code must be "CU2409" and the name
    // "ABC".
    std::string table = StockRecord(0, "CU2409   ", "ABC   ");
    // With the record above, the file offers 1000 instruments to a table with room for 800. Types
    // cycle through 0, 1 and 2, so record 5 has type 2, which is checked below.
    for (int i = 1; i < 1000; ++i) table += StockRecord(uint8_t(i % 3), "C" + std::to_string(i), "name");
    WriteBytes(DataFile("SHFE", "nametbl.vm"), table);
    BuildMarkets({Futures(800)});
    TMarketData* m = MarketTable[0];
    ASSERT_TRUE(m->Load(true, true));  // offline: the local file
    EXPECT_EQ(+m->stockCount, 800);
    EXPECT_EQ(+m->nameTableStale, 0);
    EXPECT_STREQ(m->stocks[0].code, "CU2409");
    EXPECT_STREQ(m->stocks[0].name, "ABC");
    EXPECT_EQ(+m->stocks[0].priceDivisor, 100u);
    EXPECT_EQ(+m->stocks[0].tradeUnit, 10);
    // The last place in the table holds the file's record 799: the surplus is cut off at the end
    // and no earlier record is displaced.
    EXPECT_EQ(+m->stocks[799].index, 799);
    EXPECT_EQ(+m->stocks[799].market, 0);
    EXPECT_STREQ(m->stocks[799].code, "C799");
    EXPECT_EQ(m->GetStockTypeIndex(5), 2);
    EXPECT_EQ(m->GetStockType(&m->stocks[5]), &m->info.types[2]);
}

TEST_F(MarketData, QuotesLoadClearAndSaveByteExact)
{
    WriteBytes(DataFile("SHFE", "nametbl.vm"), StockRecord(0, "CU2409", "a") + StockRecord(1, "AU2412", "b") +
                                                   StockRecord(0, "CU2410", "c"));
    // Two quote records for three instruments: the third must stay zero after loading.
    std::string quotes = QuoteRecord(0) + QuoteRecord(1);
    WriteBytes(DataFile("SHFE", "real.vm"), quotes);
    fs::create_directories(tree.Path("data/SHFE/trend"));
    fs::create_directories(tree.Path("data/SHFE/tick"));
    BuildMarkets({Futures(5)});
    TMarketData* m = MarketTable[0];
    EXPECT_FALSE(Exists(tree.Path("data/SHFE/tick")));  // removed when the table is built
    // Building the table has just removed this directory, so it is made again.
    fs::create_directories(tree.Path("data/SHFE/tick"));
    ASSERT_TRUE(m->Load(true, false));

    // The fields sit at their offsets.
    EXPECT_EQ(+m->reals[0].prevClose, 3900);
    EXPECT_EQ(+m->reals[1].prevSettle, 4001);
    EXPECT_EQ(+m->reals[0].high, 4100);
    EXPECT_EQ(+m->reals[0].last, 4050);
    EXPECT_EQ(+m->reals[1].volume, 12346.5);
    EXPECT_EQ(+m->reals[1].openInterest, 778u);
    EXPECT_EQ(+m->reals[0].bids[0].price, 4049);
    EXPECT_EQ(+m->reals[0].bids[0].volume, 12u);
    EXPECT_EQ(+m->reals[0].asks[0].price, 4051);
    EXPECT_EQ(+m->reals[1].settleShown, 4021);
    EXPECT_EQ(+m->reals[2].last, 0);  // the file held two

    // Saving writes the held instruments' records as they are.
    delete m;
    // The destructor writes the files but the table entry still points at the freed object, so it
    // is cleared before anything else can use it.
    MarketTable[0] = nullptr;
    // The destructor writes one record for each of the three instruments held, not for all five
    // places: the two that were read, unchanged, and a zero one.
    EXPECT_EQ(Hex(ReadBytes(tree.Path("data/SHFE/real.vm"))), Hex(quotes + std::string(254, '\0')));

    // Clearing a futures market keeps the open interest and writes the room.
    MarketTable[0] = m = new TMarketData(0, MarketInfoTable[0]);
    m->Load(true, false);
    // Planted so that the check after clearing proves the snapshots are reset along with the
    // quotes.
    m->snapshots[1].last[0] = 99;
    fs::create_directories(tree.Path("data/SHFE/tick"));
    m->ClearRealData(false);
    std::string kept(254, '\0');
    // The expected record is all zeros but for the open interest at offset 58, which is 777 plus
    // the seed 1.
    Put32(kept, 58, 778);
    EXPECT_EQ(+m->reals[1].openInterest, 778u);
    EXPECT_EQ(+m->reals[1].last, 0);
    EXPECT_EQ(+m->snapshots[1].last[0], 0);
    std::string afterClear = ReadBytes(tree.Path("data/SHFE/real.vm"));
    // Clearing writes the full room of five records, 1270 bytes, where the destructor wrote only
    // three.
    EXPECT_EQ(afterClear.size(), 5u * 254);
    EXPECT_EQ(Hex(afterClear.substr(254, 254)), Hex(kept));
    EXPECT_FALSE(Exists(tree.Path("data/SHFE/tick")));
    EXPECT_TRUE(Exists(tree.Path("data/SHFE/trend")));
    // ClearRealData left the trend directory in place; this call removes it as well.
    m->ClearRealDataAndTrend();
    EXPECT_FALSE(Exists(tree.Path("data/SHFE/trend")));
}

TEST_F(MarketData, ClearingKeepsOpenInterestOnlyInFuturesAndOptionsMarkets)
{
    // One market of each kind; futures (1) and options (5) keep it.
    std::vector<MarketSpec> markets;
    for (uint8_t kind = 0; kind <= 6; ++kind) {
        std::string code = "M" + std::to_string(kind);
        // The kind doubles as the seed of the quote record, so each market has its own open
        // interest, 777 to 783, and a mix-up between markets would show.
        MarketSpec spec{uint16_t(1000 + kind), kind, code, code, 10, 930, 1500};
        spec.types = {{1, "A", {}}};
        markets.push_back(spec);
        WriteBytes(DataFile(code, "nametbl.vm"), StockRecord(0, "X1", "a"));
        WriteBytes(DataFile(code, "real.vm"), QuoteRecord(kind));
    }
    BuildMarkets(markets);
    for (uint8_t i = 0; i < MarketCount; ++i) {
        TMarketData* m = MarketTable[i];
        // Read from the table itself, so the expectation does not rest on the markets keeping the
        // order in which they were listed.
        const int kind = m->info.kind;
        SCOPED_TRACE(kind);
        ASSERT_TRUE(m->Load(true, false));
        // Checks that the value really arrived; otherwise a zero after clearing would prove
        // nothing.
        ASSERT_EQ(+m->reals[0].openInterest, 777u + kind);
        m->ClearRealData(false);
        // The conditional binds weaker than ||, so kinds 1 and 5 both expect the kept value and
        // the others expect 0.
        EXPECT_EQ(+m->reals[0].openInterest, kind == 1 || kind == 5 ? 777u + kind : 0u);
        EXPECT_EQ(+m->reals[0].last, 0);
    }
}

TEST_F(MarketData, FilesOfBrokenLengthAreNotRead)
{
    WriteBytes(DataFile("SH", "nametbl.vm"), StockRecord(1, "600000", "a") + StockRecord(1, "600001", "b"));
    // 255 bytes is no multiple of 254, so the file is refused whole: even its complete first
    // record is not used, and prevClose stays 0.
    WriteBytes(DataFile("SH", "real.vm"), QuoteRecord(0) + "x");
    // Finance records are 36 bytes long. Three of them for two instruments is still a whole number
    // of records, so this file is read. The value goes into record 1 at offset 4, byte 40 of the
    // file.
    std::string finance(36 * 3, '\0');
    float eps = 0.25f;
    std::memcpy(&finance[36 + 4], &eps, 4);
    WriteBytes(DataFile("SH", "Finance.vm"), finance);
    BuildMarkets({Stocks()});
    TMarketData* m = MarketTable[0];
    ASSERT_NE(m->finance, nullptr);
    ASSERT_TRUE(m->Load(true, false));
    EXPECT_EQ(+m->reals[0].prevClose, 0);
    EXPECT_EQ(+m->finance[1].earningsPerShare, 0.25f);

    delete m;  // saves the finance records
    // Must come after the delete, because the destructor saves the finance records and would
    // replace the broken file with a good one. The new table below starts empty, so 0.25 cannot be
    // left over from the first load.
    WriteBytes(DataFile("SH", "Finance.vm"), finance + "y");
    MarketTable[0] = m = new TMarketData(0, MarketInfoTable[0]);
    ASSERT_TRUE(m->Load(true, false));
    EXPECT_EQ(+m->finance[1].earningsPerShare, 0.0f);
}

TEST_F(MarketData, UnsafeInstrumentCodesHoldNoInstrument)
{
    std::string table;
    // Entries 1 to 5 hold a path separator, a colon, a leading dot or two dots in a row. A single
    // dot inside, as in "ok.code", is allowed.
    const char* codes[] = {"GOOD1", "../up", "a\\b", "C:", ".hidden", "x..y", "ok.code", "GOOD2"};
    for (const char* code : codes) table += StockRecord(0, code, "n");
    // Both texts fill their 21-byte fields completely. Loading has to end them itself, which
    // leaves 20 characters.
    table += StockRecord(0, std::string(21, 'Z'), std::string(21, 'N'));  // texts without terminators
    WriteBytes(DataFile("SHFE", "nametbl.vm"), table);
    BuildMarkets({Futures()});
    TMarketData* m = MarketTable[0];
    ASSERT_TRUE(m->Load(true, false));
    ASSERT_EQ(+m->stockCount, 9);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_STREQ(m->stocks[i].code, "") << codes[i];
        // Type 255 marks a place without an instrument, and a STKPTR to that place reports it too.
        // The record is blanked and not removed, so the instruments after it keep their indexes:
        // "ok.code" is still number 6.
        EXPECT_EQ(+m->stocks[i].type, 255);
        EXPECT_EQ(+m->stocks[i].index, i);  // the position stays
        EXPECT_EQ(m->FindStockIndexByCode(codes[i]), -1);
        EXPECT_EQ(STKPTR(0, 0, uint16_t(i)).type, 255);
    }
    EXPECT_EQ(m->FindStockIndexByCode("ok.code"), 6);
    EXPECT_EQ(m->FindStockIndexByCode("good2"), 7);
    EXPECT_EQ(std::string(m->stocks[8].code), std::string(20, 'Z'));
    EXPECT_EQ(std::string(m->stocks[8].name), std::string(20, 'N'));
    EXPECT_EQ(m->FindStockIndexByCode(std::string(20, 'z').c_str()), 8);
    // The code asked for is not cut to 20 characters first, so 21 letters match nothing.
    EXPECT_EQ(m->FindStockIndexByCode(std::string(21, 'Z').c_str()), -1);
}

TEST_F(MarketData, LookupByCodeKeepsTheFirstMatch)
{
    // Case is ignored in lookups, so records 0 and 2 carry the same code and the lower index must
    // win.
    std::string table = StockRecord(0, "IF2409", "a") + StockRecord(0, "if2410", "b") + StockRecord(0, "If2409", "c") +
                        StockRecord(0, "IF2412", "d");
    WriteBytes(DataFile("SHFE", "nametbl.vm"), table);
    BuildMarkets({Futures()});
    TMarketData* m = MarketTable[0];
    EXPECT_EQ(m->FindStockIndexByCode("IF2409"), -1);  // nothing loaded yet
    ASSERT_TRUE(m->Load(true, false));
    EXPECT_EQ(m->FindStockIndexByCode("if2409"), 0);
    EXPECT_EQ(m->FindStockIndexByCode("IF2410"), 1);
    EXPECT_EQ(m->FindStockIndexByCode("IF2411"), -1);
    // A prefix is not a match: the whole code has to agree.
    EXPECT_EQ(m->FindStockIndexByCode("IF241"), -1);
    EXPECT_EQ(m->FindStockIndexByCode(""), -1);
    EXPECT_EQ(m->FindStockIndexByCode(nullptr), -1);

    // Records written in place are found once the writer says so...
    std::strcpy(m->stocks[0].code, "IH2409");
    m->NameTableChanged();
    // Record 0 no longer bears this code, so the duplicate at index 2 becomes the first match.
    EXPECT_EQ(m->FindStockIndexByCode("IF2409"), 2);
    EXPECT_EQ(m->FindStockIndexByCode("ih2409"), 0);
    // ...and a changed count alone is enough.
    m->stockCount = 2;
    EXPECT_EQ(m->FindStockIndexByCode("IF2409"), -1);
    EXPECT_EQ(m->FindStockIndexByCode("IF2412"), -1);

    // A table of the same length read again: the lookups see the new codes.
    ASSERT_TRUE(m->Load(true, false));
    // This lookup comes before the file is replaced on purpose. The new table also has four
    // records, so the count cannot give the change away, and LoadNameTable has to make the lookups
    // follow the new codes itself.
    ASSERT_EQ(m->FindStockIndexByCode("IF2412"), 3);
    WriteBytes(DataFile("SHFE", "nametbl.vm"), StockRecord(0, "IC2409", "a") + StockRecord(0, "IC2410", "b") +
                                                   StockRecord(0, "IC2411", "c") + StockRecord(0, "IC2412", "d"));
    m->LoadNameTable();
    ASSERT_EQ(+m->stockCount, 4);
    EXPECT_EQ(m->FindStockIndexByCode("IF2412"), -1);
    EXPECT_EQ(m->FindStockIndexByCode("IC2412"), 3);
    EXPECT_EQ(m->FindStockIndexByCode("ic2409"), 0);
}

TEST_F(MarketData, AliasesOfContractMapMarkets)
{
    WriteBytes(DataFile("SHFE", "nametbl.vm"), StockRecord(0, "cu2409", "a") + StockRecord(0, "cu2410", "b"));
    // Two aliases of 21 bytes each, in the order of the instruments. The second has no terminator
    // and must come out as 20 characters. Their file is nametble.vm, one letter longer than the
    // name table's nametbl.vm.
    std::string aliases(42, '\0');
    PutText(aliases, 0, "CU409", 21);
    PutText(aliases, 21, std::string(21, 'Q'), 21);
    WriteBytes(DataFile("SHFE", "nametble.vm"), aliases);
    BuildMarkets({Futures()});
    TMarketData* m = MarketTable[0];
    ASSERT_TRUE(m->Load(true, false));
    ASSERT_NE(m->aliases, nullptr);
    EXPECT_STREQ(m->aliases[0], "CU409");
    EXPECT_EQ(std::string(m->aliases[1]), std::string(20, 'Q'));
}

TEST_F(MarketData, ConstructionWithoutMemorySetsTheErrorCode)
{
    // Only the market information is loaded here, so the test can run the constructor itself while
    // memory is being refused.
    WriteMkInfo({Futures(1000)});
    ASSERT_TRUE(LoadMarketInfoFile());
    // Refuses just requests of 254000 bytes, the quote records of 1000 instruments; other sizes
    // still succeed. The size follows from the capacity above, so the two must change together.
    SetHeapRefusal([](int32_t n) { return n == 1000 * 254; });
    TMarketData* m = new TMarketData(0, MarketInfoTable[0]);
    SetHeapRefusal(nullptr);
    EXPECT_EQ(+m->errorCode, MARKET_ERROR_NO_MEMORY);
    EXPECT_EQ(+m->reals, nullptr);
    // The session lengths are not worked out once memory has failed. The half-built table must
    // still be deletable, which the delete below exercises.
    EXPECT_EQ(+m->info.types[0].minutesPerDay, 0);
    delete m;

    TMarketData ok(200, MarketInfoTable[0]);  // an index beyond the room becomes 0
    EXPECT_EQ(+ok.errorCode, 0);
    EXPECT_EQ(+ok.marketIndex, 0);
    EXPECT_EQ(+ok.info.types[0].minutesPerDay, 75 + 60 + 90);
    // The other two types have no sessions, so the longest day is that of the first type.
    EXPECT_EQ(+ok.longestDay, 225);
    EXPECT_EQ(+ok.finance, nullptr);  // only the stock exchanges have finance records
}

TEST_F(MarketData, TypePredicatesAndBasePrice)
{
    // The key is in lower case while the market code is SHFE: the setting must be found regardless
    // of case.
    WriteBytes(tree.Path("cfg/mktcfgEx.ini"), "[AVGSET]\r\nshfe=2\r\n");
    WriteBytes(DataFile("SHFE", "nametbl.vm"),
               StockRecord(0, "CU2409", "a") + StockRecord(1, "AU", "b") + StockRecord(2, "X", "c"));
    BuildMarkets({Futures()});
    TMarketData* m = MarketTable[0];
    ASSERT_TRUE(m->Load(true, false));
    EXPECT_EQ(m->GetAvgSet(), 2u);
    EXPECT_TRUE(m->IsTradableType(0));
    EXPECT_FALSE(m->IsTradableType(1));  // kind 204 trades only in markets of kind 5
    // There are only three types; an index past them answers false.
    EXPECT_FALSE(m->IsTradableType(9));
    EXPECT_FALSE(m->IsStockExchange());
    EXPECT_FALSE(m->HasBondTypes());
    EXPECT_TRUE(m->IsInitial() && m->IsOpenOrInitial() && !m->IsOpen());

    // The base price depends on the kind of the type. Kind 204 falls back to the previous close
    // when there is no settlement, kind 100 takes the settlement although a close is there, and
    // kind 1 takes the close first and the settlement only when the close is 0.
    m->reals[1].prevSettle = 0;
    m->reals[1].prevClose = 3150;
    EXPECT_EQ(GetBasePrice(&m->stocks[1]), 3150);  // kind 204 without a settlement
    m->reals[0].prevSettle = 4000;
    m->reals[0].prevClose = 3900;
    EXPECT_EQ(GetBasePrice(&m->stocks[0]), 4000);
    EXPECT_EQ(GetBasePriceOfStock(STKPTR(0, 0, 0)), 4000);
    m->reals[2].prevSettle = 4000;
    m->reals[2].prevClose = 3900;
    EXPECT_EQ(GetBasePrice(&m->stocks[2]), 3900);
    m->reals[2].prevClose = 0;
    EXPECT_EQ(GetBasePrice(&m->stocks[2]), 4000);
    EXPECT_EQ(GetBasePrice(nullptr), 0);
    EXPECT_EQ(GetBasePriceOfStock(STKPTR()), 0);
    // Three instruments are loaded, so index 3 is the first one past the end; it gives 0, as the
    // null and the empty pointer do.
    EXPECT_EQ(GetBasePriceOfStock(STKPTR(0, 0, 3)), 0);

    MKTINFO other{};
    other.typeCount = 6;
    const uint8_t kinds[] = {10, 111, 211, 131, 202, 205};
    // The predicates below take the index in this list, not the kind: IsBondType(4) asks about 202
    // and IsBondType(5) about 205.
    for (int t = 0; t < 6; ++t) other.types[t].kind = kinds[t];
    other.key = 1001;
    other.kind = 5;
    std::strcpy(other.code, "SZ");
    TMarketData s(1, other);
    EXPECT_TRUE(s.IsStockExchange());
    EXPECT_TRUE(s.IsIndexType(0) && s.IsPriceTickType(0));
    EXPECT_TRUE(s.IsOptionType(1) && !s.IsOptionType(0));
    EXPECT_TRUE(s.IsType211(2));
    EXPECT_TRUE(s.IsPriceTickType(3));
    EXPECT_TRUE(s.IsBondType(4) && !s.IsBondType(5));
    EXPECT_TRUE(s.HasBondTypes());
}

namespace {
// The information client as the market tables see it: answers by the test.
struct StandIn {
    // A positive number is both the count of records to deliver and the answer; zero or a negative
    // number is returned with the table untouched.
    int32_t codeTableResult = 0;
    bool financeResult = true;
    int codeTableCalls = 0, financeCalls = 0, bondCalls = 0, drops = 0;
    uint16_t bondKey = 0;
};
// The link consists of plain function pointers that carry no state, so the answers and counters
// live in a global. A test assigns a fresh StandIn first, or it would see counts from an earlier
// one.
StandIn standIn;

// Writes into the market's own table as a download does, records first and then the count. Nothing
// here checks the room, so codeTableResult must not exceed the market's capacity.
int32_t DownloadCodeTable(uint8_t marketIndex)
{
    // Counted before the early return, so failed downloads count as well.
    ++standIn.codeTableCalls;
    if (standIn.codeTableResult <= 0) return standIn.codeTableResult;
    TMarketData* m = MarketTable[marketIndex];
    for (int i = 0; i < standIn.codeTableResult; ++i) {
        // Record 1 gets an unsafe code and the others trailing blanks, so the test sees that
        // downloaded records are cleaned up as those from a file are.
        std::string r = StockRecord(0, i == 1 ? "..\\evil" : "NEW" + std::to_string(i) + "  ", "n");
        std::memcpy(&m->stocks[i], r.data(), r.size());
    }
    m->stockCount = uint16_t(standIn.codeTableResult);
    return standIn.codeTableResult;
}
// The comma operator counts the call first and then gives the prepared answer.
bool DownloadFinance(uint8_t) { return ++standIn.financeCalls, standIn.financeResult; }
bool DownloadBonds(uint16_t key)
{
    ++standIn.bondCalls;
    standIn.bondKey = key;
    return true;
}
void Drop() { ++standIn.drops; }
// The order must match the members of InfoClientLink. Code table, finance, bonds and drop are
// filled in; the other six entries stay null.
const InfoClientLink kLink = {DownloadCodeTable, DownloadFinance, DownloadBonds, Drop, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}  // namespace

TEST_F(MarketData, OnlineLoadDownloadsTheNameTable)
{
    standIn = StandIn{};
    standIn.codeTableResult = 3;
    MarketSpec bonds = Stocks();
    // The code LOCAL tells the file's table apart from the downloaded NEW0, NEW1 and so on.
    WriteBytes(DataFile("SH", "nametbl.vm"), StockRecord(1, "LOCAL", "a"));
    WriteBytes(DataFile("SH", "real.vm"), QuoteRecord(0));
    BuildMarkets({bonds, Futures()});
    SetInfoClientLink(&kLink);

    // Download each time: the server's table, never the saved quotes.
    TMarketData* sh = MarketTable[0];
    ASSERT_TRUE(sh->Load(true, true));
    EXPECT_EQ(+standIn.codeTableCalls, 1);
    EXPECT_EQ(+standIn.financeCalls, 1);  // the stock exchanges also fetch finance records
    EXPECT_EQ(+sh->stockCount, 3);
    EXPECT_STREQ(sh->stocks[0].code, "NEW0");
    EXPECT_STREQ(sh->stocks[1].code, "");  // an unsafe code from the wire holds no instrument
    EXPECT_EQ(sh->FindStockIndexByCode("new2"), 2);
    // The saved file holds 3900 for the first instrument; 0 shows that it was not read onto a
    // downloaded table.
    EXPECT_EQ(+sh->reals[0].prevClose, 0);
    EXPECT_EQ(+standIn.bondCalls, 1);  // a bond type (202) in this market
    EXPECT_EQ(+standIn.bondKey, 1000);

    // A local table and no need to download: the file.
    sh->nameTableStale = 1;
    ASSERT_TRUE(sh->Load(true, false));
    EXPECT_EQ(+standIn.codeTableCalls, 1);
    EXPECT_STREQ(sh->stocks[0].code, "LOCAL");

    // Without a local file the table is downloaded whatever the flags say.
    TMarketData* shfe = MarketTable[1];
    ASSERT_TRUE(shfe->Load(true, false));
    EXPECT_EQ(+standIn.codeTableCalls, 2);
    EXPECT_EQ(+standIn.financeCalls, 1);
    EXPECT_EQ(+standIn.bondCalls, 2);  // the second load of SH; none here (no bond types)

    // A failed finance download makes the whole Load fail, but it does not drop the client: the
    // code table download after it still goes through the link.
    standIn.financeResult = false;
    sh->nameTableStale = 1;
    EXPECT_FALSE(sh->Load(true, true));

    // A failed download drops the client: the tables go on offline.
    standIn.codeTableResult = -1;
    EXPECT_FALSE(shfe->Load(true, true));
    EXPECT_EQ(+standIn.drops, 1);
    EXPECT_FALSE(HasInfoClient());
    EXPECT_TRUE(shfe->Load(true, true));
    // The four calls are the first load of SH, SHFE without a file, SH with the failing finance
    // and the failed SHFE download. The last Load had no client and added none.
    EXPECT_EQ(+standIn.codeTableCalls, 4);
}
