// The option filter over real market tables in a temporary program tree:
// index options of two classes on two underlyings, chained by the option
// data centre. The screening steps, the storing into user blocks, the
// reply files, and the dialog on offscreen windows through the window
// input path (runs that need no server, or find none).
#include "../marketdata/market_fixture.h"
#include "foundation/user_folder.h"
#include "marketdata/blocks.h"
#include "marketdata/options_data_center.h"
#include "marketdata/user_market.h"
#include "network/info_replies.h"
#include "network/normal_clnt.h"
#include "network/request_ring.h"
#include "options/calc_center.h"
#include "options/data_center.h"
#include "options/option_filter_form.h"
#include "options/progress_form.h"
#include "platform/system/clock.h"
#include "platform/testing.h"
#include "platform/testing_frames.h"
#include "platform/windows/msgbox.h"
#include "views/view_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace market_fixture;
using testing_support::Readable;
using testing_support::WriteBytes;

// Instruments of the option market, by index; the strike is in the alias.
enum : uint16_t { kC90, kC95, kC100, kP100, kC105, kC110, kNextC100, kNextP100, kHoC100, kHoP100, kOptionCount };
// The entries stand in the order of the enum above, because SetUp writes them as consecutive
// records and an option's index in the market is its place here. A new option needs its name at
// the same place in both lists.
const char* const kAliases[kOptionCount] = {"IO2602-C-90",  "IO2602-C-95",  "IO2602-C-100", "IO2602-P-100",
                                            "IO2602-C-105", "IO2602-C-110", "IO2603-C-100", "IO2603-P-100",
                                            "HO2602-C-100", "HO2602-P-100"};

class Host : public ViewHost {
public:
    HWND MainWindowHandle() override { return nullptr; }
    bool SetOrderContract(const STKPTR&, int) override { return false; }
    void ShowViewControls(int, bool) override {}
    void ShowDrawingTools(bool) override {}
    void ReleasePeriodButtons() override {}
    void ClearDialogOpenFlag() override {}
    void PopupMenu(ViewMenuItem&, int, int) override {}
    void BuildUserBlockMenu() override { ++menuBuilds; }
    void BroadcastToViews(int code, const STKPTR& s, int32_t a, int32_t b) override
    {
        // One line of text per broadcast, as "code market:index a b", so that a test can compare
        // the whole list at once. Code 10 for market 0, index 0 with the arguments 7 and 0 reads
        // "10 0:0 7 0".
        broadcasts.push_back(std::to_string(code) + " " + std::to_string(s.market) + ":" + std::to_string(s.index) + " " +
                             std::to_string(a) + " " + std::to_string(b));
    }
    int menuBuilds = 0;
    std::vector<std::string> broadcasts;
};

// Runs the steps one at a time on the turns of the modal loop that is
// running when they are due; a step that returns false is tried again on
// the next turn (it waits for a state, not for a time).
class Later {
public:
    // The timer's handler holds this object's address, so a Later has to stay where it was made
    // and live until the loop it serves has ended. It must exist before the call that enters the
    // modal loop, since that call returns only after the loop.
    explicit Later(std::vector<std::function<bool()>> steps) : timer_(nullptr), steps_(std::move(steps))
    {
        timer_.Interval = 10;
        timer_.OnTimer = [this](TObject*) {
            // At most one step runs per tick, and the index moves on only when the step returns
            // true. The bounds test comes first, so an empty list or a late tick calls nothing.
            if (next_ < steps_.size() && steps_[next_]()) ++next_;
            if (next_ >= steps_.size()) timer_.Enabled = false;
        };
    }

private:
    TTimer timer_;
    std::vector<std::function<bool()>> steps_;
    size_t next_ = 0;
};

// The time source is a plain function without a context of its own, so the moment it reports has
// to sit at namespace scope. A test sets it before the code under test asks for the time.
SYSTEMTIME g_now{};
void FixedNow(SYSTEMTIME* out) { *out = g_now; }

void ClickControl(TControl* c) { wintest::Click(c->GetHandle(), c->Width / 2, c->Height / 2); }

// Builds two markets, one with two indices and one with ten options on them, then loads the option
// centre and the user blocks over them. The helpers below address these instruments by index, and
// message boxes are answered with OK and kept in boxes and captions for the tests to compare.
class OptionFilter : public MarketTree {
protected:
    // The order matters: the folders and name tables are written first, then the markets are built
    // and loaded, then the option centre and the blocks, which work on the loaded markets.
    void SetUp() override
    {
        Application->Initialize();
        // The user folder is global to the process, so the former one is kept here and put back in
        // TearDown; otherwise later tests would point into a deleted tree.
        savedUser = UserFolder;
        std::filesystem::create_directories(tree.Path("user"));
        std::filesystem::create_directories(tree.Path("cfg/Block"));
        SetUserFolder(tree.Path("user/").c_str());
        // The first number, 1000, is the market's key, by which reply records name the market. Its
        // place in MarketTable is 0, from the order given to BuildMarkets below, and STKPTR uses
        // that place and not the key.
        MarketSpec sh{1000, 0, "上证", "SH", 10, 930, 1500};
        sh.types = {{10, "IDX", {{930, 1130}, {1300, 1500}}}};
        MarketSpec options{2301, 1, "期权", "OPT", 20, 930, 1500};
        options.types = {{112, "IO", {{930, 1130}, {1300, 1500}}}};
        // Index 0 becomes the underlying of the IO options and index 1 that of the HO options; the
        // candidate tests rely on this order.
        WriteBytes(DataFile("SH", "nametbl.vm"), StockRecord(0, "000300", "沪深300", 1) + StockRecord(0, "000016", "上证50", 1));
        std::string names, aliases;
        for (const char* a : kAliases) {
            const std::string code(a);
            names += StockRecord(0, code, code, 1);
            // Aliases are fixed fields of 21 bytes filled up with zeros: "IO2602-C-100" has 12
            // characters and gets 9. A name longer than 21 would wrap the unsigned subtraction
            // round to a huge count.
            aliases += code + std::string(21 - code.size(), '\0');
        }
        WriteBytes(DataFile("OPT", "nametbl.vm"), names);
        WriteBytes(DataFile("OPT", "nametble.vm"), aliases);
        BuildMarkets({sh, options});
        for (uint8_t m = 0; m < 2; ++m) ASSERT_TRUE(MarketTable[m]->Load(true, false));
        center = OptionsDataCenter::GetCenter();
        center->Load(nullptr);
        // Every option must be known to the centre before a test starts. A name it could not chain
        // would otherwise show up later as an option missing from some screening result.
        for (uint16_t i = 0; i < kOptionCount; ++i) ASSERT_NE(center->GetOptionsData(Option(i)), nullptr) << kAliases[i];
        LoadAllBlocks();
        // Storing results needs the group of user blocks; without it StoreResultBlock fails, which
        // two tests bring about on purpose by resetting the tables.
        ASSERT_NE(FindUserBlockGroup(), nullptr);
        SetViewHost(&host);
        // The handler captures the fixture, so it may not outlive it; TearDown replaces it before
        // anything else. Both strings pass through Readable, and the expected texts in the tests
        // have to do the same.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(Readable(c.text));
            captions.push_back(Readable(c.caption));
            return IDOK;
        });
    }
    // Undoes SetUp roughly in reverse. The dialog goes while the markets, blocks and centre it
    // works on are still there, and the base class takes the tree away last.
    void TearDown() override
    {
        testing_support::FailOnMessageBox();
        delete OptionFilterForm;
        SetViewHost(nullptr);
        SetLocalTimeSource(nullptr);
        // The time-out test points this at a client on its own stack, which no longer exists here.
        // The request it queued is dropped by the next line, so neither reaches the following
        // test.
        CurrentNormalClnt = nullptr;
        ResetRequestRing();
        ResetBlockTables(true);
        CUserMarketMgr::FreeInstance();
        center->Clear();
        CalcCenter::FreeInstance();
        DataCenter::FreeInstance();
        SetUserFolder(savedUser.c_str());
        MarketTree::TearDown();
    }
    static STKPTR Option(uint16_t i) { return STKPTR(1, 0, i); }
    static STKPTR Underlying(uint16_t i) { return STKPTR(0, 0, i); }
    // A reference straight into the market's quote records, so assigning to it changes what the
    // screening reads. There is no range check: the index must belong to one of the instruments
    // built in SetUp.
    static STKREAL& Quote(const STKPTR& s) { return MarketTable[s.market]->reals[s.index]; }
    // The assertion inside returns from this helper only. The test that called it is marked as
    // failed but goes on to its next line.
    void Expiry(uint16_t option, PACKTIME date)
    {
        ASSERT_TRUE(center->SetOptionsField(Option(option), &date, 61, 4));
    }
    // Reduces handles to plain numbers that print well in a failure: an option gives its own
    // index, an instrument of another market 1000 plus its index. Underlying(1) becomes 1001,
    // which cannot be mistaken for one of the ten options.
    static std::vector<uint16_t> Indexes(const std::vector<STKPTR>& list)
    {
        std::vector<uint16_t> out;
        for (const STKPTR& s : list) out.push_back(s.market == 1 ? s.index : uint16_t(1000 + s.index));
        return out;
    }
    // Takes its list by value, so the caller's order stays as it was. It is used where only the
    // membership counts; tests about order compare the unsorted list.
    static std::vector<uint16_t> Sorted(std::vector<uint16_t> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }
    // Criteria with every test off.
    static OptionFilterCriteria AllOff()
    {
        // Zero switches off the modes, but not these three numbers: a ratio of 0 is a live test
        // that asks for more than nothing. Their off value is therefore -2.
        OptionFilterCriteria k{};
        k.volumeRatio = k.openInterestRatio = -2;
        k.atmLevels = -2;
        return k;
    }
    TOptionFilterForm* Dialog()
    {
        // The form is made once per test and shown again on later calls, so ticks and texts set
        // earlier remain. A successful run hides it, which is why tests call this again before the
        // next run.
        if (!OptionFilterForm) OptionFilterForm = NewForm<TOptionFilterForm>(nullptr);
        OptionFilterForm->Show();
        return OptionFilterForm;
    }

    std::string savedUser;
    OptionsDataCenter* center = nullptr;
    Host host;
    // The two lists grow together, one entry in each per message box. Tests clear boxes before a
    // step whose messages they compare as a whole.
    std::vector<std::string> boxes, captions;
};

// Runs one series through ScreenSeries with a single criterion on at a time, or none. At 100 with
// one level the window is 95, 100 and 105, with both the call and the put at 100; at 102, between
// two strikes, it is 100 and 105.
TEST_F(OptionFilter, SeriesScreeningByStrikeWindowSideAndValue)
{
    const std::vector<STKPTR> seriesA = {Option(kC90), Option(kC95), Option(kC100), Option(kP100), Option(kC105), Option(kC110)};
    // Deliberately out of strike order and without the 90 call and the put. The window has to find
    // the neighbours of 102 by strike and not by place in the list.
    const std::vector<STKPTR> upper = {Option(kC110), Option(kC95), Option(kC105), Option(kC100)};
    struct Case {
        const char* what;
        int32_t last, settle;
        int32_t levels, sideMode, valueMode;
        bool upperOnly;
        std::vector<uint16_t> kept;
    } cases[] = {
        {"one level at 100", 100, 0, 1, 0, 0, false, {kC95, kC100, kP100, kC105}},
        {"two levels at 100", 100, 0, 2, 0, 0, false, {kC90, kC95, kC100, kP100, kC105, kC110}},
        {"between strikes", 102, 0, 1, 0, 0, true, {kC100, kC105}},
        {"settlement when untraded", 0, 100, 1, 0, 0, false, {kC95, kC100, kP100, kC105}},
        {"no price, window", 0, 0, 1, 0, 0, false, {}},
        {"no price, in the money", 0, 0, -2, 0, 1, false, {}},
        {"no price, no window", 0, 0, -2, 0, 0, false, {kC90, kC95, kC100, kP100, kC105, kC110}},
        {"calls", 100, 0, -2, 1, 0, false, {kC90, kC95, kC100, kC105, kC110}},
        {"puts", 100, 0, -2, 2, 0, false, {kP100}},
        {"neither side", 100, 0, -2, 3, 0, false, {}},
        {"in the money", 100, 0, -2, 0, 1, false, {kC90, kC95}},
        {"in the money above", 107, 0, -2, 0, 1, false, {kC90, kC95, kC100, kC105}},
    };
    for (const Case& c : cases) {
        Quote(Underlying(0)).last = c.last;
        Quote(Underlying(0)).prevSettle = c.settle;
        // The previous close follows the last price, or the settlement if there is none. In the
        // "no price" cases all three are therefore 0 and nothing is left to fall back on.
        Quote(Underlying(0)).prevClose = c.last ? c.last : c.settle;
        OptionScreening s;
        s.criteria = AllOff();
        s.criteria.atmLevels = c.levels;
        s.criteria.sideMode = c.sideMode;
        s.criteria.valueMode = c.valueMode;
        // Being in the money is strict: at 100 the calls at 90 and 95 pass and the call at 100
        // does not. At 107 the calls up to 105 pass, while the put at 100 is out of the money.
        s.ScreenSeries(c.upperOnly ? upper : seriesA, Underlying(0));
        // When nothing of the series is kept, the map has no entry for the underlying at all, so
        // begin() may be read only after the test for empty.
        const std::vector<uint16_t> kept = s.candidates.empty() ? std::vector<uint16_t>{} : Indexes(s.candidates.begin()->second);
        EXPECT_EQ(Sorted(kept), Sorted(c.kept)) << c.what;
        EXPECT_LE(s.candidates.size(), 1u);
        if (c.levels >= 0 && !kept.empty()) {
            // The window leaves the options in ascending strike order.
            EXPECT_TRUE(std::is_sorted(s.candidates.begin()->second.begin(), s.candidates.begin()->second.end(), CompareStrike))
                << c.what;
        }
    }
}

// The strike window around the underlying's price in price units, each
// figure over its own instrument's divisor: an index quoted in hundredths
// with options struck in tenths (at 3600 the window is 3500-3700, never the
// top strikes), and a commodity chain whose future and options share theirs.
TEST_F(OptionFilter, TheStrikeWindowComparesPricesAcrossDivisors)
{
    const std::vector<STKPTR> series = {Option(kC90), Option(kC95), Option(kC100), Option(kP100), Option(kC105), Option(kC110)};
    // Strikes in price units, in the same order as the series above, since the loop below pairs
    // the two by position.
    const int32_t strikes[] = {90, 95, 100, 100, 105, 110};
    struct Case {
        const char* what;
        uint32_t underlyingDivisor, optionDivisor;
        int32_t last;  // the underlying's, raw
        std::vector<uint16_t> kept;
    } cases[] = {
        {"index in hundredths, options in tenths", 100, 10, 10000, {kC95, kC100, kP100, kC105}},
        {"index between strikes", 100, 10, 10240, {kC100, kP100, kC105}},
        {"index options in hundredths of the index's tenths", 10, 100, 1060, {kC105, kC110}},
        {"commodity chain, one divisor", 10, 10, 1000, {kC95, kC100, kP100, kC105}},
        {"commodity chain in units", 1, 1, 95, {kC90, kC95, kC100, kP100}},
    };
    for (const Case& c : cases) {
        MarketTable[0]->stocks[0].priceDivisor = c.underlyingDivisor;
        for (size_t i = 0; i < series.size(); ++i) {
            MarketTable[1]->stocks[series[i].index].priceDivisor = c.optionDivisor;
            // The strike as the centre holds it, scaled by the option's divisor: 95 with a divisor
            // of 10 is stored as 950. The underlying's 10000 over 100 is 100, so the window must
            // come out as 95 to 105, although the raw figures are far apart.
            const int32_t raw = strikes[i] * int32_t(c.optionDivisor);
            ASSERT_TRUE(center->SetOptionsField(series[i], &raw, 80, 4));
        }
        // Raw as well: 10240 over 100 is 102.4, which lies between 100 and 105, and 1060 over 10
        // is 106, between 105 and 110. In such cases one level means one strike on either side.
        Quote(Underlying(0)).last = c.last;
        OptionScreening s;
        s.criteria = AllOff();
        s.criteria.atmLevels = 1;
        s.ScreenSeries(series, Underlying(0));
        const std::vector<uint16_t> kept = s.candidates.empty() ? std::vector<uint16_t>{} : Indexes(s.candidates.begin()->second);
        EXPECT_EQ(Sorted(kept), Sorted(c.kept)) << c.what;
    }
    // The whole run takes the series' underlying, the index, for the price.
    MarketTable[0]->stocks[0].priceDivisor = 100;
    // 9500 over 100 is 95. The options of the first series still have the divisor 1 and the
    // unscaled strikes of the last case, so 90, 95 and 100 stay.
    Quote(Underlying(0)).last = 9500;
    OptionScreening s;
    s.criteria = AllOff();
    s.criteria.atmLevels = 1;
    // Here the screening finds the underlying itself from the class name. The window is laid over
    // each series separately: the next month has only the strike 100, the first level above 95, so
    // both its call and its put stay.
    s.BuildCandidates({"IO"});
    // Checked before the subscript below, which would add an empty entry for a missing underlying.
    ASSERT_EQ(s.candidates.count(Underlying(0)), 1u);
    EXPECT_EQ(Sorted(Indexes(s.candidates[Underlying(0)])), Sorted({kC90, kC95, kC100, kP100, kNextC100, kNextP100}));
}

// Three orders are held apart here: the class list goes by name, the candidates by the
// underlying's handle, and the options within an entry by series. The request batches and the
// stored results depend on the second and third.
TEST_F(OptionFilter, CandidatesAndResultsFollowTheUnderlyingsHandleThenTheSeries)
{
    Quote(Underlying(0)).last = 100;
    Quote(Underlying(1)).last = 100;
    OptionScreening s;
    s.FillClassList(true, true);
    EXPECT_EQ(s.classList, (std::vector<std::string>{"HO", "IO"}));
    s.criteria = AllOff();
    s.BuildCandidates(s.classList);
    // "HO" is screened first, but its underlying's handle is the greater.
    ASSERT_EQ(s.candidates.size(), 2u);
    EXPECT_EQ(s.candidates.begin()->first, Underlying(0));
    EXPECT_EQ(Indexes(s.candidates.begin()->second),
              (std::vector<uint16_t>{kC90, kC95, kC100, kP100, kC105, kC110, kNextC100, kNextP100}));
    // Each entry counts its underlying as well as its options, because the underlying's quote has
    // to be asked for too: 1 and 8 for IO, 1 and 2 for HO, 12 in all.
    EXPECT_EQ(s.candidateCount, 1 + 8 + 1 + 2);
    // The map laid out flat, each underlying directly before its options. The first argument is
    // the starting position and the second the largest number of items.
    EXPECT_EQ(Indexes(s.CandidateItems(0, 500)),
              (std::vector<uint16_t>{1000, kC90, kC95, kC100, kP100, kC105, kC110, kNextC100, kNextP100, 1001, kHoC100, kHoP100}));
    // Positions count across entries: 0 is the first underlying, 1 to 8 its options, 9 the second
    // underlying. Three items from 8 therefore run over the boundary.
    EXPECT_EQ(Indexes(s.CandidateItems(8, 3)), (std::vector<uint16_t>{kNextP100, 1001, kHoC100}));
    // Starting at the count gives an empty list and not an error; 12 is one past the last
    // position.
    EXPECT_TRUE(s.CandidateItems(12, 500).empty());
    s.BuildUnderlyingList(s.classList);
    // This list follows the classes as given, HO before IO, and so has the opposite order to the
    // candidates.
    EXPECT_EQ(Indexes(s.underlyingList), (std::vector<uint16_t>{1001, 1000}));

    s.TestAllCandidates();
    // With every test off all ten options pass. The underlyings, which are among the candidate
    // items, never become results.
    EXPECT_EQ(Indexes(s.results),
              (std::vector<uint16_t>{kC90, kC95, kC100, kP100, kC105, kC110, kNextC100, kNextP100, kHoC100, kHoP100}));
    // Only the classes asked for.
    s.FillClassList(false, true);
    // The list is emptied before it is filled, so the two classes from the first call do not
    // linger. Both came from the kind that the first argument switches.
    EXPECT_TRUE(s.classList.empty());
}

// The clock stands at 31 January, 10:00:59. One month on is the last day of February at 10:00,
// with the seconds dropped, and the three-month limit goes by way of 28 February and 28 March.
TEST_F(OptionFilter, OneMonthFromTheLastDayOfJanuaryKeepsTheEndOfFebruary)
{
    SetLocalTimeSource(FixedNow);
    struct Case {
        int year;
        int32_t mode;
        PACKTIME limit;
        std::vector<uint16_t> kept;
    } cases[] = {
        {2025, 1, MakePackTime(2025, 2, 28, 10, 0), {kC90}},
        {2024, 1, MakePackTime(2024, 2, 29, 10, 0), {kC90, kC95}},
        // Three single months on: each clamps the day, so 28 April.
        {2025, 2, MakePackTime(2025, 4, 28, 10, 0), {kC90, kC95, kC100, kP100}},
    };
    TOptionFilterForm* dialog = Dialog();
    for (const Case& c : cases) {
        g_now = SYSTEMTIME{WORD(c.year), 1, 5, 31, 10, 0, 59, 0};
        Expiry(kC90, MakePackTime(c.year, 2, 28));
        // In the leap year this expiry is 29 February and just within the limit; in 2025 it is 1
        // March and just outside. The same option thus tells the two years apart.
        Expiry(kC95, c.year == 2024 ? MakePackTime(2024, 2, 29) : MakePackTime(c.year, 3, 1));
        Expiry(kC100, MakePackTime(c.year, 3, 1));
        // Exactly on the three-month limit of 2025, while the next option expires one minute
        // later. The first is kept and the second not, so the limit itself is included.
        Expiry(kP100, MakePackTime(c.year, 4, 28, 10, 0));
        Expiry(kC105, MakePackTime(c.year, 4, 28, 10, 1));
        (c.mode == 1 ? dialog->XPRadioButton2 : dialog->XPRadioButton3)->Checked = true;
        // Called directly, so the limit can be checked without starting a run. The radio button
        // has to be set first, as the mode is read from it.
        dialog->ReadCriteria();
        EXPECT_EQ(dialog->screening.criteria.monthMode, c.mode);
        EXPECT_EQ(dialog->screening.criteria.expiryLimit, c.limit) << c.year;
        // Removes the candidates of the case before. The criteria just read have to survive this,
        // since the screening in the next line uses their month limit.
        dialog->screening.Clear();
        dialog->screening.ScreenSeries({Option(kC90), Option(kC95), Option(kC100), Option(kP100), Option(kC105)}, Underlying(0));
        // The subscript adds an empty entry if nothing was kept, so a failing case compares with
        // an empty list instead of reading past the map's end.
        const auto& kept = dialog->screening.candidates[Underlying(0)];
        EXPECT_EQ(Indexes(kept), c.kept) << c.year << " mode " << c.mode;
    }
    // An option whose expiry is not known never passes a month limit; an
    // unknown mode passes nothing.
    OptionScreening s;
    s.criteria = AllOff();
    s.criteria.monthMode = 1;
    // The greatest possible limit, so that no expiry date could fail it. The instrument screened
    // next is an index, which has no expiry, and only that can keep it out.
    s.criteria.expiryLimit = 0xFFFFFFFF;
    s.ScreenSeries({STKPTR(0, 0, 1)}, Underlying(0));
    s.criteria.monthMode = 4;
    s.ScreenSeries({Option(kC90)}, Underlying(0));
    EXPECT_TRUE(s.candidates.empty());
}

// Each case sets the quotes of one call and its underlying and runs TestActivity alone. A value
// equal to its bar fails: with a ratio of 0.5 on a volume of 100, 50 is refused and 51 passes.
TEST_F(OptionFilter, ActivityAndPremiumTestsAreStrict)
{
    // Call at 100 on an underlying at 100 with a ratio of 1: its premium rate
    // is its own price in percent.
    const STKPTR call = Option(kC100), u = Underlying(0);
    Quote(u).last = 100;
    struct Case {
        const char* what;
        float volumeRatio, interestRatio;
        int32_t valueMode;
        float premiumLimit;
        double uVolume, oVolume;
        uint32_t uInterest, oInterest;
        int32_t oLast;
        bool passes;
    } cases[] = {
        {"ratio 0, no underlying volume, none", 0, -2, 0, 0, 0, 0, 0, 0, 25, false},
        {"ratio 0, no underlying volume, some", 0, -2, 0, 0, 0, 1, 0, 0, 25, true},
        {"volume at the bar", 0.5f, -2, 0, 0, 100, 50, 0, 0, 25, false},
        {"volume above the bar", 0.5f, -2, 0, 0, 100, 51, 0, 0, 25, true},
        {"interest at the bar", -2, 0.25f, 0, 0, 0, 0, 400, 100, 25, false},
        {"interest above the bar", -2, 0.25f, 0, 0, 0, 0, 400, 101, 25, true},
        {"premium at the limit", -2, -2, 2, 25, 0, 0, 0, 0, 25, false},
        {"premium below the limit", -2, -2, 2, 26, 0, 0, 0, 0, 25, true},
        {"premium without a price", -2, -2, 2, 26, 0, 0, 0, 0, 0, false},
        {"every test passed", 0.5f, 0.25f, 2, 26, 100, 51, 400, 101, 25, true},
        {"one test failed", 0.5f, 0.25f, 2, 26, 100, 51, 400, 100, 25, false},
    };
    for (const Case& c : cases) {
        Quote(u).volume = c.uVolume;
        Quote(u).openInterest = c.uInterest;
        Quote(call).volume = c.oVolume;
        Quote(call).openInterest = c.oInterest;
        Quote(call).last = c.oLast;
        // Without these the case with no last price could still find a price to fall back on, and
        // its premium would be reckoned from that.
        Quote(call).prevClose = Quote(call).prevSettle = 0;
        OptionScreening s;
        s.criteria = AllOff();
        s.criteria.volumeRatio = c.volumeRatio;
        s.criteria.openInterestRatio = c.interestRatio;
        s.criteria.valueMode = c.valueMode;
        s.criteria.premiumLimit = c.premiumLimit;
        // The second handle lies beyond the ten options and has no quote record. It must be passed
        // over without a result, so the count below speaks for the call alone.
        s.TestActivity({call, STKPTR(1, 0, 99)}, u);
        EXPECT_EQ(s.results.size(), c.passes ? 1u : 0u) << c.what;
    }
    // An underlying without a quote record skips its entry.
    OptionScreening s;
    s.criteria = AllOff();
    // With every test off the call itself would pass. It is the missing record of the underlying
    // that keeps the result empty.
    s.TestActivity({call}, STKPTR(0, 0, 99));
    EXPECT_TRUE(s.results.empty());
}

TEST_F(OptionFilter, StoringMakesABlockOrAddsTheMissingMembers)
{
    OptionScreening s;
    s.results = {Option(kC90), Option(kC95), Option(kC100)};
    ASSERT_TRUE(s.StoreResultBlock("期权甲", -1));
    BLOCKINFO* made = FindBlockByName("期权甲");
    ASSERT_NE(made, nullptr);
    BLKGROUP* group = FindUserBlockGroup();
    EXPECT_EQ(made->kind, BLOCK_USER);
    EXPECT_EQ(made->groupId, group->groupId);
    // A new block is added at the end of the group, and its own position must name that same
    // place; the next line checks the other direction.
    EXPECT_EQ(group->blockIds[group->blockCount - 1], made->blockId);
    EXPECT_EQ(made->position, group->blockCount - 1);
    EXPECT_EQ(made->memberCount, 3);
    EXPECT_EQ(made->market, 1);
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(made->members[i].ToStkPtr(), s.results[i]);
        EXPECT_EQ(made->members[i].position, i);
    }
    EXPECT_EQ(host.menuBuilds, 2);  // once for the new block, once after storing
    // One broadcast for the whole storing, not one per member, carrying the block's id as its
    // first argument.
    EXPECT_EQ(host.broadcasts, std::vector<std::string>{"10 0:0 " + std::to_string(made->blockId) + " 0"});
    const std::string file = testing_support::ReadBytes(tree.Path("user/blocks.ini"));
    EXPECT_NE(file.find("IO2602-C-95"), std::string::npos) << Readable(file);

    // Named in another letter case from the dialog's list: the same block,
    // only the missing members, numbered on.
    const uint16_t id = made->blockId;
    // Renamed in place, so the pointer still refers to the same block. The name typed below
    // differs from this one only in letter case.
    CopyGbkCut(made->name, sizeof made->name, "Opts");
    TOptionFilterForm* dialog = Dialog();
    dialog->XPComboBox1->Text = "OPTS";
    // Two of these four are already members. The block grows from 3 to 5, and the new ones take
    // positions 3 and 4 in the order of the results.
    dialog->screening.results = {Option(kC100), Option(kHoC100), Option(kC90), Option(kHoP100)};
    ASSERT_TRUE(dialog->StoreResultBlock());
    EXPECT_EQ(made->memberCount, 5);
    EXPECT_EQ(made->members[3].ToStkPtr(), Option(kHoC100));
    EXPECT_EQ(made->members[4].ToStkPtr(), Option(kHoP100));
    EXPECT_EQ(made->members[4].position, 4);
    EXPECT_EQ(made->blockId, id);

    // Nothing found: nothing stored.
    s.results.clear();
    // An empty result is refused before any block is made, so no empty block with this name is
    // left behind.
    EXPECT_FALSE(s.StoreResultBlock("期权乙", -1));
    EXPECT_EQ(FindBlockByName("期权乙"), nullptr);
}

// A record is a market key and an index, two bytes each, followed by a payload that depends on the
// sub-kind: two prices for 10, a double for 7, four bytes for 59 and 6. A file whose length is not
// a whole number of records is refused entirely.
TEST_F(OptionFilter, ReplyFilesWriteTheQuotesTheyHoldAndAreDeleted)
{
    const std::string folder = RankingFolder();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "77.tmp";
    // The same file as path, named through the test's own tree. The test writes and looks for it
    // here, while the code under test receives the other form.
    const std::string native = tree.Path("user/Ranking/77.tmp");
    auto record = [](uint16_t key, uint16_t index, const std::string& rest) {
        std::string r(4, '\0');
        Put16(r, 0, key);
        Put16(r, 2, index);
        return r + rest;
    };
    // The last price first, then the settlement. A zero in either means there is no value and
    // leaves the quote's figure as it was.
    auto i32s = [](int32_t a, int32_t b) {
        std::string r(8, '\0');
        Put32(r, 0, uint32_t(a));
        Put32(r, 4, uint32_t(b));
        return r;
    };
    auto f64 = [](double v) {
        std::string r(8, '\0');
        PutF64(r, 0, v);
        return r;
    };
    auto u32 = [](uint32_t v) {
        std::string r(4, '\0');
        Put32(r, 0, v);
        return r;
    };
    // References into the quote records themselves, so the checks after each case see what the
    // reply wrote without looking it up again.
    STKREAL& u = Quote(Underlying(0));
    STKREAL& h = Quote(Underlying(1));
    struct Case {
        const char* what;
        int subKind;
        std::string bytes;
        bool applied;
        int32_t last, settle, hLast;
        double volume;
        uint32_t interest;
    } cases[] = {
        // Each record writes only its own non-zero prices.
        {"prices", 10, record(1000, 0, i32s(0, 95)) + record(1000, 1, i32s(120, 0)), true, 50, 95, 120, 7, 9},
        {"both zero", 10, record(1000, 0, i32s(0, 0)), true, 50, 40, 60, 7, 9},
        {"unknown market and index", 10, record(1234, 0, i32s(1, 1)) + record(1000, 2, i32s(1, 1)), true, 50, 40, 60, 7, 9},
        {"volume", 7, record(1000, 0, f64(12345.5)), true, 50, 40, 60, 12345.5, 9},
        {"open interest", 59, record(1000, 0, u32(4321)), true, 50, 40, 60, 7, 4321},
        {"last price", 6, record(1000, 0, u32(77)), true, 77, 40, 60, 7, 9},
        {"short by a byte", 10, record(1000, 0, i32s(88, 88)).substr(0, 11), false, 50, 40, 60, 7, 9},
        {"a record and a half", 59, record(1000, 0, u32(5)) + record(1000, 1, u32(5)).substr(0, 4), false, 50, 40, 60, 7, 9},
    };
    for (const Case& c : cases) {
        // Put back before each case, because a reply changes only the fields it carries. The
        // expected columns repeat these figures wherever a case should leave them alone.
        u.last = 50;
        u.prevSettle = 40;
        u.volume = 7;
        u.openInterest = 9;
        h.last = 60;
        WriteBytes(native, c.bytes);
        // True means the file had a valid length, not that a quote changed: records for an unknown
        // key or index are skipped and the answer is still true. In the case of a record and a
        // half the complete first record is not applied either.
        EXPECT_EQ(ApplySortReplyFile(path, c.subKind), c.applied) << c.what;
        // The file goes whether it was applied or refused, so a malformed reply does not stay in
        // the folder.
        EXPECT_FALSE(testing_support::Exists(native)) << c.what;
        EXPECT_EQ(u.last, c.last) << c.what;
        EXPECT_EQ(u.prevSettle, c.settle) << c.what;
        EXPECT_EQ(h.last, c.hLast) << c.what;
        EXPECT_EQ(u.volume, c.volume) << c.what;
        EXPECT_EQ(u.openInterest, c.interest) << c.what;
    }
    EXPECT_FALSE(ApplySortReplyFile(path, 10));  // missing
}

// ---- The dialog ----

TEST_F(OptionFilter, EachNumberBoxIsEnabledExactlyWithItsTest)
{
    TOptionFilterForm* d = Dialog();
    EXPECT_EQ(Readable(AnsiString(d->Caption).c_str()), Readable("期权筛选"));
    EXPECT_EQ(int(d->ClientWidth), 505);
    EXPECT_EQ(int(d->ClientHeight), 487);
    struct Row {
        TButtonControl* box;
        TXPEdit* edit;
        TXPUpDown* spin;
    } rows[] = {{d->XPCheckBox5, d->XPEdit1, d->XPUpDown1},
                {d->XPCheckBox6, d->XPEdit2, d->XPUpDown2},
                {d->XPCheckBox7, d->XPEdit3, d->XPUpDown3}};
    for (const Row& r : rows) {
        EXPECT_FALSE(r.edit->Enabled);
        EXPECT_FALSE(r.spin->Enabled);
        // A first click ticks the box and frees its edit and spin control; the second, below, must
        // lock both again.
        ClickControl(r.box);
        EXPECT_TRUE(r.edit->Enabled);
        EXPECT_TRUE(r.spin->Enabled);
        ClickControl(r.box);
        EXPECT_FALSE(r.edit->Enabled);
        EXPECT_FALSE(r.spin->Enabled);
    }
    EXPECT_FALSE(d->XPEdit4->Enabled);
    // The fourth number box hangs on a choice between radio buttons. It is locked again by
    // choosing another button, not by a second click on the same one.
    ClickControl(d->XPRadioButton6);
    EXPECT_TRUE(d->XPEdit4->Enabled && d->XPUpDown4->Enabled);
    ClickControl(d->XPRadioButton5);
    EXPECT_FALSE(d->XPEdit4->Enabled || d->XPUpDown4->Enabled);
    EXPECT_EQ(int(d->XPUpDown1->Max), 30000);
    EXPECT_EQ(int(d->XPUpDown3->Max), 1000);
    EXPECT_EQ(int(d->XPUpDown4->Min), -100);
}

TEST_F(OptionFilter, ClickingAClassKindBringsClearedClassesBackTicked)
{
    TOptionFilterForm* d = Dialog();
    TXPCheckListBox* list = d->XPCheckListBox1;
    EXPECT_EQ(int(list->Columns), 4);
    ASSERT_EQ(list->Items->Count, 2);
    // Clears HO, the first of the two in name order, so that a click which brings the tick back
    // can be told from one that leaves the list alone.
    list->Checked(0, false);
    EXPECT_EQ(d->TickedClasses(), std::vector<std::string>{"IO"});
    // A click on a kind builds the list anew with every class ticked. This one takes no class
    // away, yet the tick removed above returns.
    ClickControl(d->XPCheckBox2);  // "期货" off: no futures classes here
    EXPECT_FALSE(d->XPCheckBox2->Checked);
    EXPECT_EQ(d->TickedClasses(), (std::vector<std::string>{"HO", "IO"}));
    ClickControl(d->XPCheckBox1);  // "指数" off: nothing offered
    EXPECT_EQ(list->Items->Count, 0);
    ClickControl(d->XPCheckBox1);
    EXPECT_EQ(d->TickedClasses(), (std::vector<std::string>{"HO", "IO"}));
}

// The cases build on one another, each starting from the ticks and texts the one before left, so
// their order cannot be changed. From "volume off" on the name is empty, yet the next two cases
// report the number: numbers are checked before the name, and one click gives one message.
TEST_F(OptionFilter, InputIsCheckedBeforeARunStarts)
{
    TOptionFilterForm* d = Dialog();
    struct Case {
        const char* what;
        std::function<void()> set;
        std::string message;
    } cases[] = {
        {"volume -1", [&] { ClickControl(d->XPCheckBox5); d->XPEdit1->Text = "-1"; }, "成交量比较值输入错误！"},
        {"volume not a number", [&] { d->XPEdit1->Text = "abc"; }, "成交量比较值输入错误！"},
        // Not ticked: its box is not looked at; the empty name is.
        {"volume off", [&] { ClickControl(d->XPCheckBox5); d->XPComboBox1->Text = ""; }, "板块名称过长或为空！"},
        {"interest -1", [&] { ClickControl(d->XPCheckBox6); d->XPEdit2->Text = "-1"; }, "持仓量比较值输入错误！"},
        {"levels 0", [&] { ClickControl(d->XPCheckBox6); ClickControl(d->XPCheckBox7); d->XPEdit3->Text = "0"; },
         "平直期权上下档位数输入错误！"},
        {"16 bytes", [&] { ClickControl(d->XPCheckBox7); d->XPComboBox1->Text = "ABCDEFGHIJKLMNOP"; }, "板块名称过长或为空！"},
    };
    for (const Case& c : cases) {
        c.set();
        boxes.clear();
        ClickControl(d->XPButton1);
        EXPECT_EQ(boxes, std::vector<std::string>{Readable(c.message)}) << c.what;
        // The progress form is made when a run starts, so a null pointer shows that none of the
        // clicks so far got past the checks.
        EXPECT_EQ(d->progress, nullptr) << c.what;  // no run
        EXPECT_TRUE(d->Visible);
    }
    EXPECT_EQ(captions.back(), Readable("提示"));
    // 15 bytes: the run goes; without a test that needs data it reports at once.
    d->XPComboBox1->Text = "ABCDEFGHIJKLMNO";
    boxes.clear();
    ClickControl(d->XPButton1);
    // A name may have up to 15 bytes, where the 16 of the last case were refused. No narrowing
    // test is ticked, so all ten options are found.
    EXPECT_EQ(boxes, std::vector<std::string>{Readable("筛选到10个期权品种\r\n并成功存储到ABCDEFGHIJKLMNO板块")});
    EXPECT_FALSE(d->Visible);
    ASSERT_NE(FindBlockByName("ABCDEFGHIJKLMNO"), nullptr);
    EXPECT_EQ(FindBlockByName("ABCDEFGHIJKLMNO")->memberCount, 10);
}

TEST_F(OptionFilter, NothingFoundAndAStoringFailureAreReported)
{
    TOptionFilterForm* d = Dialog();
    d->XPComboBox1->Text = "空";
    ClickControl(d->XPCheckBox3);
    ClickControl(d->XPCheckBox4);  // neither side
    ClickControl(d->XPButton1);
    // With calls and puts both switched off no option can pass. The dialog stays open with its
    // settings, and no block is made.
    EXPECT_EQ(boxes, std::vector<std::string>{Readable("筛选到的期权个数为0！")});
    EXPECT_TRUE(d->Visible);
    EXPECT_EQ(FindBlockByName("空"), nullptr);

    // A full block: the results beyond its room are dropped, the message
    // counts them all.
    ClickControl(d->XPCheckBox3);
    ClickControl(d->XPCheckBox4);
    BLOCKINFO* full = NewUserBlock();
    ASSERT_NE(full, nullptr);
    CopyGbkCut(full->name, sizeof full->name, "满");
    full->groupId = FindUserBlockGroup()->groupId;
    // Fills all places but one with index handles from 100 upwards. None equals an option, so no
    // result counts as already present and exactly one finds room.
    for (uint16_t i = 0; i < BLOCK_MEMBER_ROOM - 1; ++i) full->members[i] = BLKSTKPTR{0, 0, uint16_t(100 + i), i, 0, 0};
    full->memberCount = BLOCK_MEMBER_ROOM - 1;
    // Hidden first, so that the next call really shows it again and the new block gets into the
    // list of names.
    d->Hide();
    d = Dialog();  // the list of blocks is read again when it shows
    d->XPComboBox1->Text = "满";
    boxes.clear();
    ClickControl(d->XPButton1);
    // The message gives the number of options found, 10, although only the first, the call at 90,
    // fits into the block.
    EXPECT_EQ(boxes, std::vector<std::string>{Readable("筛选到10个期权品种\r\n并成功存储到满板块")});
    EXPECT_EQ(full->memberCount, BLOCK_MEMBER_ROOM);
    EXPECT_EQ(full->members[BLOCK_MEMBER_ROOM - 1].ToStkPtr(), Option(kC90));

    // No user-block group: storing fails, the dialog stays.
    d = Dialog();
    // Done while the dialog is already showing. The run still finds its ten options, and only the
    // storing at its end fails for want of a group.
    ResetBlockTables(true);
    d->XPComboBox1->Text = "新";
    boxes.clear();
    ClickControl(d->XPButton1);
    EXPECT_EQ(boxes, std::vector<std::string>{Readable("筛选到10个期权品种\r\n添加到新板块失败！")});
    EXPECT_TRUE(d->Visible);
    // The failed run must not leave the dialog waiting for a reply, or the next one would not
    // start cleanly.
    EXPECT_EQ(d->WaitState(), 0);
}

// The word for block is added to the message only when the name does not already end in it. The
// third row is the bare word, which must not be doubled either.
TEST_F(OptionFilter, TheFirstUserBlockIsTheTargetAndItsNameIsToldOnce)
{
    // Shown, the dialog offers the user blocks in table order and names the
    // first; the message after storing says "板块" once, whether the name
    // carries the word or not.
    for (const char* name : {"我的板块", "自选"}) {
        BLOCKINFO* b = NewUserBlock();
        ASSERT_NE(b, nullptr);
        CopyGbkCut(b->name, sizeof b->name, name);
        b->groupId = FindUserBlockGroup()->groupId;
    }
    TOptionFilterForm* d = Dialog();
    ASSERT_EQ(d->XPComboBox1->Items->Count, 2);
    EXPECT_EQ(Readable(d->XPComboBox1->Text.c_str()), Readable("我的板块"));
    const struct {
        const char* name;
        const char* message;
    } rows[] = {
        {"我的板块", "筛选到10个期权品种\r\n并成功存储到我的板块"},
        {"自选", "筛选到10个期权品种\r\n并成功存储到自选板块"},
        {"板块", "筛选到10个期权品种\r\n并成功存储到板块"},
    };
    for (const auto& r : rows) {
        // Each successful run hides the dialog, so it has to be shown again before its controls
        // can be clicked.
        d = Dialog();
        d->XPComboBox1->Text = r.name;
        boxes.clear();
        ClickControl(d->XPButton1);
        EXPECT_EQ(boxes, std::vector<std::string>{Readable(r.message)}) << Readable(r.name);
        EXPECT_FALSE(d->Visible);
    }
    // A storing failure names it once too.
    d = Dialog();
    ResetBlockTables(true);
    d->XPComboBox1->Text = "新板块";
    boxes.clear();
    ClickControl(d->XPButton1);
    EXPECT_EQ(boxes, std::vector<std::string>{Readable("筛选到10个期权品种\r\n添加到新板块失败！")});
}

TEST_F(OptionFilter, WithoutAnInformationClientTheRunWaitsForCancelAndTheNextStartsAfresh)
{
    TOptionFilterForm* d = Dialog();
    d->XPComboBox1->Text = "活跃";
    ClickControl(d->XPCheckBox5);  // volume test, 0 %
    // An hour, so that no real tick falls into the test and the number of ticks is exactly the
    // number given by hand.
    d->Timer1->Interval = 3600000;  // its ticks are given below
    int phase = -1;
    size_t candidates = 0;
    bool stillRunning = false;
    // Prepared before the click below, which enters the progress form's modal loop and returns
    // only when the run has ended. The step runs inside that loop and hands its findings out
    // through the captured variables.
    Later act({[&] {
        // Waits until the progress form is up and the run has reached phase 3, where the volume
        // test needs its data. Before that the step does nothing and is tried again.
        if (!d->progress || !d->progress->Modal() || d->phase != 3) return false;
        phase = d->phase;
        candidates = d->screening.candidates.size();
        // No request went out, so no time-out runs either.
        for (int i = 0; i < 1500; ++i) d->Timer1Timer(nullptr);
        // The 1500 ticks are well beyond the 1000 that end a run with a request pending; here
        // nothing is pending, so the form must still be open.
        stillRunning = d->progress->Modal();
        ClickControl(d->progress->XPButton1);  // "取消"
        return true;
    }});
    ClickControl(d->XPButton1);
    EXPECT_EQ(phase, 3);
    // One entry for each of the two underlyings: the screening is complete and only the data for
    // the activity test is lacking.
    EXPECT_EQ(candidates, 2u);
    EXPECT_TRUE(stillRunning);
    // Cancelling is silent: no message and nothing stored, and the dialog stays open for another
    // try.
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(d->Visible);
    EXPECT_FALSE(d->progress->completed);

    // The next run starts from phase 0 with emptied lists.
    ClickControl(d->XPCheckBox5);
    // The volume test is now off, so this run needs no data and ends by itself. Ten results, and
    // not more, show that nothing of the cancelled run was carried over.
    ClickControl(d->XPButton1);
    EXPECT_EQ(boxes, std::vector<std::string>{Readable("筛选到10个期权品种\r\n并成功存储到活跃板块")});
    EXPECT_EQ(d->screening.results.size(), 10u);
    EXPECT_EQ(d->phase, 4);
}

// Counts ticks one by one up to the limit: after 999 the run is still waiting, and the thousandth
// ends it with a message. Then a reply to the abandoned request is played in.
TEST_F(OptionFilter, NoReplyInAThousandTicksFailsAndTheLateReplyIsDeletedUnread)
{
    // A client that never connected: the request is queued and nothing
    // answers it.
    TNormalClnt silent;
    CurrentNormalClnt = &silent;
    TOptionFilterForm* d = Dialog();
    d->XPComboBox1->Text = "超时";
    ClickControl(d->XPCheckBox7);
    // The strike window needs the underlying's price, so the run asks for it in phase 1, before
    // any series is screened.
    d->XPEdit3->Text = "1";
    d->Timer1->Interval = 3600000;
    Quote(Underlying(0)).last = 100;
    int phase = -1;
    int32_t seq = -1;
    bool before = false;
    Later act({[&] {
        // State 1 means a request is out and its reply awaited. Ticks given earlier would not
        // count towards the time-out.
        if (!d->progress || !d->progress->Modal() || d->WaitState() != 1) return false;
        phase = d->phase;
        // Kept for later: the late reply below must carry the number of this very request to be
        // taken for its answer.
        seq = d->requestSeq;
        for (int i = 0; i < 999; ++i) d->Timer1Timer(nullptr);
        before = d->progress->Modal();
        d->Timer1Timer(nullptr);
        return true;
    }});
    ClickControl(d->XPButton1);
    EXPECT_EQ(phase, 1);
    EXPECT_TRUE(before);
    EXPECT_EQ(boxes, std::vector<std::string>{Readable("行情数据请求失败，筛选失败")});
    EXPECT_EQ(FindBlockByName("超时"), nullptr);

    // The reply of that request comes late: deleted, its prices unused.
    const std::string native = tree.Path("user/Ranking/321.tmp");
    std::string r(12, '\0');
    // A price record for key 1000. The index bytes stay 0 and so name the first index, with 555 as
    // its last price and no settlement. Were it applied, the quote would change from 100 to 555.
    Put16(r, 0, 1000);
    Put32(r, 4, 555);
    WriteBytes(native, r);
    // The message carries the file's number, which makes 321.tmp, and the sequence number of the
    // request that timed out.
    PostMessageA(d->GetHandle(), WM_RANKING_READY, 321, LPARAM(seq));
    // The posted message is handled only while messages are pumped, so the loop runs until the
    // file is gone. The limit keeps a failure from hanging the test.
    wintest::RunUntil([](void* p) { return !testing_support::Exists(*static_cast<std::string*>(p)); },
                      const_cast<std::string*>(&native), 5000);
    EXPECT_FALSE(testing_support::Exists(native));
    EXPECT_EQ(Quote(Underlying(0)).last, 100);
}

}  // namespace

TEST(ProgressForm, HasNoCaptionButtons)
{
    // Only 取消 (or Esc) ends a run: no close box, no minimise or maximise box.
    std::unique_ptr<TVMProgressForm> form(NewForm<TVMProgressForm>(nullptr));
    const DWORD style = DWORD(GetWindowLongA(form->Handle, GWL_STYLE));
    // WS_CAPTION consists of two bits, the border and the dialog frame, so the comparison is with
    // the whole mask; a mere non-zero test would also accept a window with a border and no title.
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    wintest::CaptionButtons b;
    // Checks the result as the window reports it, besides the style bits: a title is there, but no
    // button in it.
    ASSERT_TRUE(wintest::GetCaptionButtons(form->Handle, &b));
    EXPECT_TRUE(b.titled);
    EXPECT_FALSE(b.close || b.minimise || b.maximise);
}
