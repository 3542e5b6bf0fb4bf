// The stop lists: merging and dropping entries, their order and their fit to
// the position, the per-contract files against hand-made bytes (both
// versions, day entries, unknown files, orphans, the older settings file),
// the listing into the trade event log, and the file names a position code
// may give.
#include "../trading/book_fixture.h"
#include "autoorders/stop_lists.h"
#include "platform/files/profile.h"
#include "platform/windows/msgbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace book_fixture;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// 2014-03-10 09:30:00 as a packed 32-bit time: year-2000 14, month 3, day 10.
constexpr uint32_t kNow = (14u << 26) | (3u << 22) | (10u << 17) | (9u << 12) | (30u << 6);

// Shifts the value out low byte first, so the bytes are little-endian whatever the host. 0x0102
// gives 02 01 00 00.
void PutU32(std::string& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
}
// Goes through the bit pattern of the double, so that a NaN or an infinity reaches the file
// unchanged and the comparisons are of exact bytes.
void PutF64(std::string& b, double d)
{
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
}

// The braces in the tests fill these in order: volume, stop, step, profit, base, valid date, time,
// link. The file order differs, and Record() does the reordering.
struct Entry {
    int32_t volume;
    double stop, floatStep, profit, floatBase;
    int32_t validDate;
    uint32_t time;
    uint32_t link;
};

// One entry as the files hold it, written out byte by byte.
std::string Record(const Entry& e, bool version2 = true)
{
    std::string b;
    // Four 32-bit words and four doubles make 48 bytes, which is a whole version 1 record. Version
    // 2 adds the valid date and a zero word, 56 bytes in all. A change to the layout of the saved
    // entry has to be repeated here by hand, which is what makes these tests notice it.
    PutU32(b, 0);
    PutU32(b, e.time);
    PutU32(b, uint32_t(e.volume));
    PutU32(b, e.link);
    PutF64(b, e.stop);
    PutF64(b, e.floatStep);
    PutF64(b, e.profit);
    PutF64(b, e.floatBase);
    if (version2) {
        PutU32(b, uint32_t(e.validDate));
        PutU32(b, 0);
    }
    return b;
}

// The explicit length of 8 keeps the closing zero byte, which is part of the magic; built from the
// bare literal, the string would stop at 7 characters.
const std::string kMagic2("vmstop2\0", 8);
const std::string kMagic1("vmstop1\0", 8);

// Volumes come out in list order, so a comparison with the result checks the order of the entries
// as well as their lots.
std::vector<int32_t> Volumes(const StopOrderPointer& s)
{
    std::vector<int32_t> v;
    for (const StopOrder& e : s.entries) v.push_back(e.Volume);
    return v;
}

// Gives one price per entry: its stop if it has one, otherwise its take-profit. The profit of an
// entry that has both is not seen here.
std::vector<double> Prices(const StopOrderPointer& s)
{
    std::vector<double> v;
    for (const StopOrder& e : s.entries) v.push_back(PriceSet(e.StopPrice) ? e.StopPrice : e.ProfitPrice);
    return v;
}

class StopListTest : public Account {
protected:
    void SetUp() override
    {
        Account::SetUp();
        InstallStopLists();
    }
    void TearDown() override
    {
        Account::TearDown();
        InstallStopListPort(nullptr);
    }
};

}  // namespace

// Two adds are made to a fresh list for each case. One resulting volume means they merged, two
// mean the second became an entry of its own.
TEST_F(StopListTest, AddStopMergesEqualPricesOfOneKindUpTo100Lots)
{
    const STKPTR none;
    struct Case {
        const char* what;
        double firstStop, secondStop;
        int32_t firstVolume, secondVolume;
        int32_t firstDay, secondDay;
        std::vector<int32_t> volumes;
    } cases[] = {
        {"50 then 60 passes 100", 3000, 3000, 50, 60, 0, 0, {50, 60}},
        {"50 then 50 makes 100", 3000, 3000, 50, 50, 0, 0, {100}},
        {"keys of thousandths agree", 3000.0004, 3000.0001, 1, 1, 0, 0, {2}},
        {"a thousandth apart", 3000.001, 3000.0, 1, 1, 0, 0, {1, 1}},
        {"permanent and day", 3000, 3000, 1, 1, 0, 1, {1, 1}},
        {"two day entries", 3000, 3000, 1, 2, 1, 1, {3}},
    };
    // The limit is on the sum: 50 + 50 = 100 still merges, 50 + 60 = 110 does not. Prices are
    // compared as whole thousandths, so 3000.0004 and 3000.0001 both count as 3000000, while
    // 3000.001 is 3000001 and stays apart.
    for (const Case& c : cases) {
        StopOrderPointer s;
        ASSERT_TRUE(s.AddStop(none, c.firstVolume, c.firstStop, 0, 0, 0, c.firstDay));
        ASSERT_TRUE(s.AddStop(none, c.secondVolume, c.secondStop, 0, 0, 0, c.secondDay));
        EXPECT_EQ(Volumes(s), c.volumes) << c.what;
        EXPECT_EQ(s.entries[0].SetTime, kNow) << c.what;
    }
    // A day entry is valid for the library's trading day.
    StopOrderPointer day;
    // The last argument is a flag and not a date: 1 asks for a day entry, and the list fills in
    // the trading day itself.
    day.AddStop(none, 1, 0, 0, 3100, 0, 1);
    EXPECT_EQ(day.entries.at(0).ValidDate, 20140310);
}

TEST_F(StopListTest, FloatingStepNeedsAStopPriceAndABase)
{
    const STKPTR none;  // no live quote: no last price to start from
    struct Case {
        double stop, floatStep, floatBase;
        double keptStep, keptBase;
    } cases[] = {
        {0, 2, 3000, 0, 3000},      // no stop price
        {2990, 2, 0, 0, 0},         // no base and no last price
        {2990, 2, 3000, 2, 3000},   // both given
    };
    // The take-profit of 3050 keeps the entry live in all three cases, so the first one, without a
    // stop price, is still added. What is dropped there is the step alone; the base of 3000 stays.
    for (const Case& c : cases) {
        StopOrderPointer s;
        s.AddStop(none, 1, c.stop, c.floatStep, 3050, c.floatBase, 0);
        ASSERT_EQ(s.entries.size(), 1u);
        EXPECT_EQ(s.entries[0].FloatStop, c.keptStep) << c.stop << " " << c.floatBase;
        EXPECT_EQ(s.entries[0].FloatBase, c.keptBase);
    }
}

TEST_F(StopListTest, SortPutsWhatTheMarketReachesFirstAtTheHead)
{
    const STKPTR none;
    struct Case {
        char direction;
        std::vector<double> stops, profits, sorted;
    } cases[] = {
        {'2', {95, 98}, {110, 105}, {98, 95, 105, 110}},
        {'3', {105, 102}, {90, 95}, {102, 105, 95, 90}},
    };
    // A long's stops lie below the market, so the highest is reached first (98 before 95), and its
    // profits lie above, so the lowest is (105 before 110). For a short both orders are reversed:
    // 102 before 105, then 95 before 90.
    for (const Case& c : cases) {
        StopOrderPointer s;
        // Profit-only entries first, so the sort has to move the stops ahead.
        for (double p : c.profits) s.AddStop(none, 1, 0, 0, p, 0, 0);
        for (double p : c.stops) s.AddStop(none, 1, p, 0, 0, 0, 0);
        s.Sort(c.direction);
        EXPECT_EQ(Prices(s), c.sorted) << c.direction;
    }
}

TEST_F(StopListTest, FitCutsStopsThenProfitOnlyEntriesFromTheHead)
{
    Add(Position("m1501", '2', 2, 1, Handle(0, 1)));
    Add(Position("m1501", '2', 1, 2, Handle(0, 1)));  // today's part: 3 lots in all
    Add(Position("m1501", '3', 9, 0, Handle(0, 1)));  // the other direction does not count
    StopOrderPointer s;
    // The stops add up to 6 lots against a position of 3, so 3 must go. The head entry gives its 2
    // and disappears, the next gives 1 and keeps 3.
    s.AddStop(STKPTR(), 2, 3000, 0, 0, 0, 0);
    s.AddStop(STKPTR(), 4, 2990, 0, 0, 0, 0);
    EXPECT_TRUE(s.FitToPosition(HandleOf(Handle(0, 1)), '2', '1'));
    ASSERT_EQ(s.entries.size(), 1u);
    EXPECT_EQ(s.entries[0].StopPrice, 2990);
    EXPECT_EQ(s.entries[0].Volume, 3);
    // The result tells whether anything was cut. A second fit of a list that already fits changes
    // nothing and returns false.
    EXPECT_FALSE(s.FitToPosition(HandleOf(Handle(0, 1)), '2', '1'));

    // Profits count entries with a stop too, but only profit-only entries give.
    StopOrderPointer t;
    // Stops come to 2 lots and fit. Profits come to 2 + 3 = 5, two too many, and both are taken
    // from the profit-only entry, 3 down to 1. Cutting the first entry instead would take away
    // stop-loss cover that the position still needs.
    t.AddStop(STKPTR(), 2, 3000, 0, 3100, 0, 0);
    t.AddStop(STKPTR(), 3, 0, 0, 3200, 0, 0);
    EXPECT_TRUE(t.FitToPosition(HandleOf(Handle(0, 1)), '2', '1'));
    EXPECT_EQ(Volumes(t), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(t.GetStopVolume(), 2);
    EXPECT_EQ(t.GetProfitVolume(), 3);
    EXPECT_EQ(t.GetActiveVolume(), 3);

    // An empty list has nothing to cut, so the fit reports no change even though the position has
    // lots.
    StopOrderPointer empty;
    EXPECT_FALSE(empty.FitToPosition(HandleOf(Handle(0, 1)), '2', '1'));
}

// The two parts of a split position point to one list, counted by refCount. The match is on
// contract, ignoring letter case, and on direction, so the short position gets no share of it.
TEST_F(StopListTest, SharedHolderCopiesAndRelease)
{
    Add(Position("m1501", '2', 4, 1));
    Add(Position("M1501", '2', 2, 2));  // the same contract in other letters
    Add(Position("m1501", '3', 1, 0));
    ASSERT_TRUE(AddPositionStop(At(0), 2, 2990, 0, 0, 0, 0));
    EXPECT_EQ(At(0).stops, At(1).stops);
    EXPECT_EQ(At(2).stops, nullptr);
    EXPECT_EQ(At(0).stops->refCount, 2);
    // Nothing to add: no volume, or neither price.
    EXPECT_TRUE(AddPositionStop(At(2), 0, 2990, 0, 0, 0, 0));
    EXPECT_TRUE(AddPositionStop(At(2), 1, 0, 0, 0, 0, 0));
    EXPECT_EQ(At(2).stops, nullptr);

    // Put on the list directly, as AddPositionStop() turns such an entry away. The copy made below
    // leaves it out and takes just the 2 lots.
    At(0).stops->AddStop(STKPTR(), 1, 0, 0, 0, 0, 0);  // not live
    StopOrderPointer copy(At(0).stops);
    EXPECT_EQ(Volumes(copy), std::vector<int32_t>{2});
    copy.entries.push_back(StopOrder{});
    copy.entries.push_back(StopOrder{});
    // The copy now has one live entry and two blank ones. Two entries are left after the call, so
    // at least one blank survives: the argument limits what is removed.
    copy.RemoveEmpty(2);
    EXPECT_EQ(copy.entries.size(), 2u);

    StopOrderPointer* shared = At(0).stops;
    // Release() drops one reference and returns true when the last one is gone. By then the
    // entries are cleared, but the holder itself is still there and the caller deletes it.
    EXPECT_FALSE(shared->Release());
    EXPECT_TRUE(shared->Release());
    EXPECT_TRUE(shared->entries.empty());
    delete shared;
    // Both positions still point to the deleted holder. Without this the teardown of the account
    // could reach it again.
    At(0).stops = At(1).stops = nullptr;
}

// Nearest depends on the direction. A long takes the highest stop, 98 with 1 + 2 = 3 lots, and the
// lowest profit, 105 with 2 + 4 = 6. A short takes the lowest stop, 95 with 5 lots, and the
// highest profit, 110 with 6.
TEST_F(StopListTest, SummaryTakesTheNearestPriceOfEachSide)
{
    struct Case {
        char direction;
        double stop, profit;
        int32_t stopVolume, profitVolume;
    } cases[] = {{'2', 98, 105, 3, 6}, {'3', 95, 110, 5, 6}};
    for (const Case& c : cases) {
        TradeBook::Instance().Clear();
        Add(Position("m1501", c.direction, 20));
        // The outputs start at -1 so that one left unwritten shows up: a position without a list
        // must set all four to zero.
        double stop = -1, profit = -1;
        int32_t stopVolume = -1, profitVolume = -1;
        GetPositionStopSummary(At(0), stop, stopVolume, profit, profitVolume);
        EXPECT_EQ(stop + profit + stopVolume + profitVolume, 0);
        AddPositionStop(At(0), 1, 98, 0, 0, 0, 0);
        AddPositionStop(At(0), 5, 95, 0, 0, 0, 0);
        AddPositionStop(At(0), 2, 98, 0, 105, 0, 0);
        // A day entry counts together with the permanent one at the same profit price, although
        // the two would not merge in the list.
        AddPositionStop(At(0), 4, 0, 0, 105, 0, 1);
        AddPositionStop(At(0), 6, 0, 0, 110, 0, 0);
        GetPositionStopSummary(At(0), stop, stopVolume, profit, profitVolume);
        EXPECT_EQ(stop, c.stop) << c.direction;
        EXPECT_EQ(stopVolume, c.stopVolume) << c.direction;
        EXPECT_EQ(profit, c.profit) << c.direction;
        EXPECT_EQ(profitVolume, c.profitVolume) << c.direction;
    }
}

TEST_F(StopListTest, SaveWritesTheMagicAndEveryLiveEntryWhole)
{
    // The file name is the code, the direction and the hedge flag: m1501, 2 and 1 give
    // m150121.sto, and cu1503, 3 and 3 give cu150333.sto. Volumes stay within the position so that
    // no fit changes the expected bytes.
    Add(Position("m1501", '2', 10, 0));
    Add(Position("cu1503", '3', 2, 0, StockHandle(), '3'));
    AddPositionStop(At(0), 3, 2990, 2, 3100, 3000, 0);
    AddPositionStop(At(0), 2, 0, 0, 3150, 0, 1);
    At(0).stops->AddStop(STKPTR(), 1, 0, 0, 0, 0, 0);  // not live: not written

    // The result is true on failure, here and in LoadPositionStops(). A null position saves the
    // stops of all positions.
    EXPECT_FALSE(SavePositionStops(nullptr, false));  // the folder is made
    const std::string expected = kMagic2 + Record({3, 2990, 2, 3100, 3000, 0, kNow, 0}) +
                                 Record({2, 0, 0, 3150, 0, 20140310, kNow, 0});
    EXPECT_EQ(Hex(ReadBytes(StopFile("m150121.sto"))), Hex(expected));
    EXPECT_EQ(ReadBytes(StopFile("cu150333.sto")), kMagic2);  // no list: the magic alone

    // A file that cannot be written keeps the old one, and the result and
    // the user say so: the program's own saves (the engine's, at every move
    // of a floating stop) once until that file saves again.
    std::vector<std::string> boxes;
    SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
        boxes.push_back(c.caption + "|" + c.text);
        return IDOK;
    });
    const std::string path = StopFile("m150121.sto");
    for (const char* fault : kSaveFaults) {
        SCOPED_TRACE(fault);
        boxes.clear();
        {
            // The fault lasts to the end of this block. Both saves inside it fail, but just the
            // first shows a box.
            SaveFault met(fault, path);
            if (!met.Met()) continue;
            EXPECT_TRUE(SavePositionStops(&At(0), false));
            EXPECT_TRUE(SavePositionStops(&At(0), false));
        }
        EXPECT_EQ(boxes, std::vector<std::string>{"错误|保存文件失败：" + path});
        EXPECT_EQ(Hex(ReadBytes(path)), Hex(expected));
        // This save has to succeed: it ends the silence about the file, so the next fault in the
        // loop is reported again.
        EXPECT_FALSE(SavePositionStops(&At(0), false));
    }
    boxes.clear();
    fs::remove_all(tree.Path("user/880001"));
    // A plain file now stands where the account's folder should be, so the stop folder cannot be
    // made. That counts as a failed save like the others.
    WriteBytes(tree.Path("user/880001"), "not a folder");
    EXPECT_TRUE(SavePositionStops(&At(0), false));
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|保存文件失败：" + path});
    // The recording answerer refers to the local boxes, so it must not stay installed after the
    // test returns.
    FailOnMessageBox();
}

TEST_F(StopListTest, OnlyTradeableCodesFreeOfPathPartsNameAFile)
{
    // These two are put into the contract table so that it is their path parts alone that rule
    // them out. zz9999 has a harmless name but is not added as a contract.
    contracts.push_back(Contract("../x", "DCE", 1, 1));
    contracts.push_back(Contract("a\\b", "DCE", 1, 1));
    SetContracts();
    for (const char* code : {"../x", "a\\b", "zz9999"}) {
        TradeBook::Instance().Clear();
        Add(Position(code, '2', 1));
        // The position does get a list. What is refused is the file name, which comes back empty,
        // and the save then reports failure.
        AddPositionStop(At(0), 1, 10, 0, 0, 0, 0);
        EXPECT_EQ(PositionStopFile(At(0)), "") << code;
        EXPECT_TRUE(SavePositionStops(&At(0), false)) << code;
    }
    // These are the places one and two levels above the stop folder where "../x" with 21.sto
    // appended could have ended up.
    EXPECT_FALSE(Exists(tree.Path("user/x21.sto")));
    EXPECT_FALSE(Exists(tree.Path("user/880001/x21.sto")));
    TradeBook::Instance().Clear();
    // Direction 5 is written as 1 in the name, so the direction character is not copied into it as
    // it stands.
    Add(Position("m1501", '5', 1));
    EXPECT_EQ(PositionStopFile(At(0)), std::string(UserFolder) + "880001\\stoporder\\m150111.sto");
}

TEST_F(StopListTest, LoadReadsBothVersionsDropsOldDayEntriesAndRewrites)
{
    fs::create_directories(tree.Path("user/880001/stoporder"));
    // Version 2: an expired day entry, one of the day, a permanent one with a
    // link word that is not read, a dead entry and half a record.
    WriteBytes(StopFile("m150121.sto"),
               kMagic2 + Record({1, 2980, 0, 0, 0, 20140307, 1, 0}) + Record({2, 2985, 0, 0, 0, 20140310, 2, 0}) +
                   Record({3, 2990, 0, 0, 0, 0, 3, 0x12345678}) + Record({0, 2970, 0, 0, 0, 0, 4, 0}) +
                   std::string(20, '\x01'));
    // Version 1: all live entries stay, valid for good.
    WriteBytes(StopFile("cu150331.sto"), kMagic1 + Record({1, 0, 0, 70000, 0, 0, 5, 0}, false) +
                                             Record({2, 71000, 0, 0, 0, 0, 6, 0}, false));
    // Unknown magic: no list, and the file keeps only the magic afterwards.
    WriteBytes(StopFile("IF150321.sto"), std::string("vmstop3\0", 8) + Record({1, 2000, 0, 0, 0, 0, 7, 0}));
    // The positions are larger than their stored volumes, 10 against 5 and 5 against 3, so what
    // disappears below is dropped by the reading and not by the fit.
    Add(Position("m1501", '2', 10, 0));
    Add(Position("cu1503", '3', 5, 0));
    Add(Position("IF1503", '2', 1, 0));

    EXPECT_FALSE(LoadPositionStops(20140310));
    ASSERT_NE(At(0).stops, nullptr);
    EXPECT_EQ(Volumes(*At(0).stops), (std::vector<int32_t>{3, 2}));  // sorted: 2990 before 2985
    EXPECT_EQ(At(0).stops->entries[0].Link, 0u);
    ASSERT_NE(At(1).stops, nullptr);
    EXPECT_EQ(Volumes(*At(1).stops), (std::vector<int32_t>{2, 1}));
    // Version 1 records have no date. They are read with 0, the value of a permanent entry, and do
    // not expire.
    EXPECT_EQ(At(1).stops->entries[1].ValidDate, 0);
    EXPECT_EQ(At(2).stops, nullptr);

    // Loading writes the files back at once: sorted, in version 2, with the link word zeroed. The
    // set times 3 and 2 are those of the old file, not the time of loading.
    EXPECT_EQ(Hex(ReadBytes(StopFile("m150121.sto"))),
              Hex(kMagic2 + Record({3, 2990, 0, 0, 0, 0, 3, 0}) + Record({2, 2985, 0, 0, 0, 20140310, 2, 0})));
    EXPECT_EQ(Hex(ReadBytes(StopFile("cu150331.sto"))),
              Hex(kMagic2 + Record({2, 71000, 0, 0, 0, 0, 6, 0}) + Record({1, 0, 0, 70000, 0, 0, 5, 0})));
    EXPECT_EQ(ReadBytes(StopFile("IF150321.sto")), kMagic2);
}

TEST_F(StopListTest, LoadDeletesOrphanFilesWithAWarningAndLeavesShortNames)
{
    // A folder whose name looks like a stop file. The clean-up must pass over it.
    fs::create_directories(tree.Path("user/880001/stoporder/dir12345678.sto"));
    WriteBytes(StopFile("m150121.sto"), kMagic2 + Record({1, 2980, 0, 0, 0, 0, 1, 0}));
    WriteBytes(StopFile("m150133.sto"), kMagic2);
    WriteBytes(StopFile("ab21.sto"), kMagic2);
    Add(Position("m1501", '2', 1, 0, StockHandle(), '3'));  // long, but hedging: the speculation file goes
    // Reading the log also empties it, so the later call returns just what the load wrote.
    Records();

    LoadPositionStops(20140310);
    EXPECT_FALSE(Exists(StopFile("m150121.sto")));
    EXPECT_FALSE(Exists(StopFile("m150133.sto")));
    EXPECT_TRUE(Exists(StopFile("ab21.sto")));
    EXPECT_TRUE(fs::is_directory(StopFile("dir12345678.sto")));
    EXPECT_TRUE(Exists(StopFile("m150123.sto")));  // the position's own, rewritten
    std::vector<std::string> records = Records();
    // The order in which a folder is listed is not fixed, so the deletion warnings are sorted. The
    // last record is left out of the sort because it closes the listing and its place is part of
    // the test.
    std::sort(records.begin(), records.end() - 1);  // the folder's order
    EXPECT_EQ(records, (std::vector<std::string>{"0|1|由于没有持仓，删除m1501买投机止损设置",
                                                 "0|1|由于没有持仓，删除m1501卖保值止损设置", "3006|"}))
        << Readable(records.empty() ? "" : records[0]);
}

TEST_F(StopListTest, OlderSettingsFileIsConvertedOnceAndGone)
{
    fs::create_directories(tree.Path("user/880001/stoporder"));
    const std::string ini = tree.Path("user/880001/stopordr.ini");
    // The fields are stop, step, profit and base, each followed by a comma; what comes after the
    // fourth is ignored. The cu1503 line has two commas and is rejected, the IF1503 line has four
    // but no price.
    WriteBytes(ini, "[Stop]\nm150121=2990,3,3100,3000,anything\ncu150331=71000,2,0\nIF150321=0,5,0,0,\n");
    WriteBytes(StopFile("m150121.sto"), kMagic2 + Record({1, 1000, 0, 0, 0, 0, 1, 0}));  // not read
    Add(Position("m1501", '2', 4, 1));
    Add(Position("m1501", '2', 2, 2));
    Add(Position("cu1503", '3', 5, 0));
    Add(Position("IF1503", '2', 1, 0));

    LoadPositionStops(20140310);
    EXPECT_FALSE(Exists(ini));
    ASSERT_NE(At(0).stops, nullptr);
    EXPECT_EQ(At(0).stops, At(1).stops);
    // The older file holds no volume, so the entry gets the 4 lots of the first part, not the 6 of
    // the whole position. It is a permanent entry with the current time as its set time.
    EXPECT_EQ(Hex(ReadBytes(StopFile("m150121.sto"))), Hex(kMagic2 + Record({4, 2990, 3, 3100, 3000, 0, kNow, 0})));
    EXPECT_EQ(At(2).stops, nullptr);  // fewer than four commas
    EXPECT_EQ(At(3).stops, nullptr);  // neither price
    EXPECT_EQ(ReadBytes(StopFile("cu150331.sto")), kMagic2);

    // Without the older file the .sto files count again.
    WriteBytes(StopFile("m150121.sto"), kMagic2 + Record({1, 1000, 0, 0, 0, 0, 1, 0}));
    // The second load replaces the list in memory. Had the converted entry stayed, 2990 would
    // stand at the head of a long's list, ahead of 1000.
    LoadPositionStops(20140310);
    EXPECT_EQ(At(0).stops->entries.at(0).StopPrice, 1000);
}

TEST_F(StopListTest, ListingNamesASplitPositionOnceThenAnEmptyRecord)
{
    Add(Position("m1501", '2', 4, 1));
    Add(Position("m1501", '2', 2, 2));
    Add(Position("cu1503", '3', 5, 0, StockHandle(), '3'));
    // Both parts of the split position lead to this one list, yet it must be logged once. After
    // the contract the record gives direction, hedge flag, volume, stop, step, profit, base and
    // valid date.
    AddPositionStop(At(0), 2, 2990.5, 2, 3100, 3000, 1);
    AddPositionStop(At(2), 1, 0, 0, 70000, 0, 0);
    Records();
    LogStopOrders();
    EXPECT_EQ(Records(), (std::vector<std::string>{
                             "3006|m1501|2|1|2|2990.500|2.000|3100.000|3000.000|20140310",
                             "3006|cu1503|3|3|1|0.000|0.000|70000.000|0.000|0",
                             "3006|",
                         }));
}

TEST_F(StopListTest, VolumesAddUpIn64BitsAndRecordsNoEntryCouldBeAreLeftOut)
{
    // Two entries whose sum passes 2^31 on a 50-lot position: the fit cuts
    // them to the position (a 32-bit sum wrapped negative and kept both).
    Add(Position("m1501", '2', 50, 0, Handle(0, 1)));
    StopOrderPointer s;
    // The entries are pushed in directly, past the checks of AddStop(). Together they hold
    // 2358021260 lots, above the 32-bit limit of 2147483647. The fit must remove 2358021210: the
    // whole first entry and 1179010580 of the second, which leaves 50.
    for (double stop : {2990.0, 2980.0}) {
        StopOrder e{};
        e.Volume = 1179010630;
        e.StopPrice = stop;
        s.entries.push_back(e);
    }
    EXPECT_EQ(s.GetStopVolume(), 2358021260);
    EXPECT_EQ(s.GetTotalVolume(), 2358021260);
    EXPECT_TRUE(s.FitToPosition(HandleOf(Handle(0, 1)), '2', '1'));
    EXPECT_EQ(Volumes(s), std::vector<int32_t>{50});
    EXPECT_EQ(Prices(s), std::vector<double>{2980});

    // Read from a file, a record no entry could be is left out whole,
    // between two good ones that stay as they were.
    TradeBook::Instance().Clear();
    Add(Position("m1501", '2', 10, 0, Handle(0, 1)));
    fs::create_directories(tree.Path("user/880001/stoporder"));
    // Together these are 5 lots on a position of 10, so the fit leaves them alone and a bad record
    // that slipped through would show in the volumes.
    const Entry first{3, 2990, 0, 0, 0, 0, 1, 0}, second{2, 2985, 0, 0, 0, 0, 2, 0};
    const double nan = std::nan(""), inf = HUGE_VAL;
    // Every case breaks a single field and keeps the others plausible. The one with a NaN stop has
    // a take-profit of 2000, so it cannot be dropped merely for having no price.
    const struct {
        const char* what;
        Entry bad;
    } cases[] = {
        {"the fuzzed volume", {1179010630, 2970, 0, 0, 0, 0, 3, 0}},
        {"one lot past the most", {kMostStopVolume + 1, 2970, 0, 0, 0, 0, 3, 0}},
        {"a stop price that is no number", {1, nan, 0, 2000, 0, 0, 3, 0}},
        {"an endless take-profit", {1, 0, 0, inf, 0, 0, 3, 0}},
        {"a negative floating step", {1, 2970, -10, 0, 0, 0, 3, 0}},
        {"a floating base that is no number", {1, 2970, 10, 0, nan, 0, 3, 0}},
        {"a price past any market", {1, 2e9, 0, 0, 0, 0, 3, 0}},
        {"a validity that is no date", {1, 2970, 0, 0, 0, 2000000000, 3, 0}},
    };
    for (const auto& c : cases) {
        // The bad record stands in the middle to show that reading goes on behind it at the right
        // offset, where stopping at it would lose the second good entry.
        WriteBytes(StopFile("m150121.sto"), kMagic2 + Record(first) + Record(c.bad) + Record(second));
        // A record left out is not a failed load: the result is still false, and the file is
        // rewritten without the record.
        EXPECT_FALSE(LoadPositionStops(20140310)) << c.what;
        ASSERT_NE(At(0).stops, nullptr) << c.what;
        EXPECT_EQ(Volumes(*At(0).stops), (std::vector<int32_t>{3, 2})) << c.what;
        EXPECT_EQ(Prices(*At(0).stops), (std::vector<double>{2990, 2985})) << c.what;
        EXPECT_EQ(Hex(ReadBytes(StopFile("m150121.sto"))), Hex(kMagic2 + Record(first) + Record(second))) << c.what;
    }
    // The largest volume an entry may have is read.
    WriteBytes(StopFile("m150121.sto"), kMagic2 + Record({kMostStopVolume, 2970, 0, 0, 0, 0, 3, 0}));
    EXPECT_FALSE(LoadPositionStops(20140310));
    ASSERT_NE(At(0).stops, nullptr);
    EXPECT_EQ(Volumes(*At(0).stops), std::vector<int32_t>{10}) << "read, then fitted to the position";
}
