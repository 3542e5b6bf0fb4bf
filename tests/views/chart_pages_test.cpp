// The chart base's price-volume statistics and page, its related-option
// grid and its context-menu commands, on charts made by the factory on Qt's
// offscreen platform, with ticks in a real tick series and a real PDF
// printer.
#include "later.h"
#include "page_harness.h"
#include "view_fixture.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "marketdata/blocks.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_files.h"
#include "marketdata/options_data_center.h"
#include "network/realdata_clnt.h"
#include "network/service_rights.h"
#include "options/option_lookup.h"
#include "platform/canvas/print.h"
#include "platform/windows/dialogs.h"
#include "platform/windows/msgbox.h"
#include "uitoolkit/vemotabset.h"
#include "views/draw_view.h"
#include "views/option_measures.h"
#include "views/price_volume_dialog.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"
#include "views/view_print.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace view_fixture;
using namespace page_harness;

namespace {

// Writes a colour the way the recordings do. A COLORREF keeps red in its lowest byte, so 0x010203
// comes out as "#030201".
std::string Hex(int32_t colour)
{
    // Unsigned, so that shifting a negative value down brings in zeros.
    const uint32_t c = uint32_t(colour);
    char b[16];
    std::snprintf(b, sizeof b, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return b;
}

// The quoted texts a recording drew.
std::vector<std::string> Texts(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        if (l.rfind("DrawText ", 0) != 0 && l.rfind("TextOut", 0) != 0) continue;
        // Takes the span from the first quote to the last, so quotes inside the text stay part of
        // it.
        const size_t open = l.find('"'), close = l.rfind('"');
        out.push_back(l.substr(open + 1, close - open - 1));
    }
    return out;
}

// Compares whole texts, not parts. This matters where a single character is expected to be absent
// while longer texts containing it may be drawn.
bool Has(const std::vector<std::string>& texts, const std::string& t)
{
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}

// Packs a moment without its year: seconds in bits 0 to 5, minutes from 6, hours from 12, days
// from 18 and months from 23. Larger units sit higher, so packed times of one year compare in time
// order. 14 December 9:30 becomes 104372096.
PACKSECTIME Packed(int month, int day, int hour, int minute, int second = 0)
{
    return uint32_t(second) | uint32_t(minute) << 6 | uint32_t(hour) << 12 | uint32_t(day) << 18 |
           uint32_t(month) << 23;
}

struct Tick {
    PACKSECTIME time;
    // 1 counts for the buyers; the statistics give 0 and 2 to the sellers.
    uint8_t side;
    // The raw integer price, a hundred times the shown one: 1000 stands for 10.00.
    int32_t price;
    double volume;
    // Open interest after the tick. The change from the tick before it decides the nature of a
    // futures trade.
    uint32_t interest;
};

// Two small markets are written to files, loaded, and shown in charts that the page harness
// creates. Prices, rights, theme colours, blocks, option data and the sort settings are
// program-wide, so SetUp saves or fills them and TearDown puts them back for the next test.
class ChartPages : public ViewTree {
protected:
    // 0 "SHF" key 2000 kind 1 with a night session from 21:00 to 02:30:
    // cu2409 and four options on it. 1 "SH" key 1000 kind 0: an index and a
    // share.
    void SetUp() override
    {
        // The base class comes first: it provides the file tree that the next lines write to.
        ViewTree::SetUp();
        std::filesystem::create_directories(tree.Path("user"));
        Names("SHF", {{0, "cu2409"}, {1, "cuC70"}, {1, "cuP70"}, {1, "cuC80"}, {1, "cuP80"}});
        Names("SH", {{0, "000001"}, {1, "600000"}});
        // Session times past midnight run on beyond 24: 2630 is 02:30 of the following day.
        market_fixture::MarketSpec shf{2000, 1, "shf", "SHF", 50, 2100, 1500};
        shf.types = {{100, "F", {{2100, 2630}, {900, 1500}}}, {110, "O", {{2100, 2630}, {900, 1500}}}};
        market_fixture::MarketSpec sh{1000, 0, "sh", "SH", 50, 930, 1500};
        sh.types = {{10, "I", {{930, 1130}, {1300, 1500}}}, {1, "A", {{930, 1130}, {1300, 1500}}}};
        BuildMarkets({shf, sh});
        for (uint8_t i = 0; i < MarketCount; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
        // The same end in minutes: 26 * 60 + 30 = 1590.
        MarketTable[0]->info.close = 1590;
        MarketTable[0]->marketClock.Set(2026, 12, 14, 23, 0, 0);
        MarketTable[1]->marketClock.Set(2026, 12, 14, 10, 0, 0);
        std::copy(std::begin(ThemeColors), std::end(ThemeColors), savedColours);
        // Gives each theme entry its own colour, so a colour in a recording tells which entry was
        // used. Entry 20 is 21 * 0x010203 = 0x152A3F, which Hex writes as "#3F2A15".
        for (int i = 0; i < THEME_COLOR_COUNT; ++i) ThemeColors[i] = 0x010203 * (i + 1);
        RebuildViewFonts();
        std::copy(std::begin(MarketRights), std::end(MarketRights), savedRights);
        // A full mask lets the user see all instrument types of the market; one test clears it to
        // check what happens without rights.
        MarketRights[0] = {2000, 0xFFFFFFFFu};
        MarketRights[1] = {1000, 0xFFFFFFFFu};
        InstallOptionMeasures();  // as the login does: the related list names its options
        harness = new page_harness::Page();
    }
    void TearDown() override
    {
        // The page and its charts go first, while the option, block and rights tables they read
        // are still filled.
        delete harness;
        harness = nullptr;
        SetOptionMeasureLookup(OptionMeasureLookup{});
        OptionsDataCenter::GetCenter()->Clear();
        ResetBlockTables(true);
        std::copy(std::begin(savedRights), std::end(savedRights), MarketRights);
        std::copy(std::begin(savedColours), std::end(savedColours), ThemeColors);
        // The sort settings belong to the class and not to a chart, so a test's choice would carry
        // over into the next one.
        TDrawView::RelatedSortColumn = 0;
        TDrawView::RelatedSortAscending = 1;
        ViewTree::TearDown();
    }
    TMultiViewChild* Top() { return harness->page->root->first->window; }
    // Has the page's factory put a trend chart for the stock into the top view, gives it a fixed
    // size and lets its messages run. The result is null if the factory made another kind of
    // window, so callers check it. After a further call the tests go on with the newest chart
    // alone.
    TDrawView* Chart(const STKPTR& stock)
    {
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_TREND, &a);
        a.stock = stock;
        auto* view = dynamic_cast<TDrawView*>(harness->page->ChangeView(Top()->pageNode, &a, false, 1, true));
        if (!view) return nullptr;
        view->SetBounds(0, 0, 700, 500);
        view->record->infoVisible = 1;
        if (!view->N5->Checked) view->N5Click(nullptr);
        wintest::RunFor(20);
        return view;
    }
    // Refers straight into the market's live records, so a value written here is what the charts
    // read next. The market has to be loaded.
    STKREAL& Quote(const STKPTR& s) { return MarketTable[s.market]->reals[s.index]; }
    // The ticks into the view's day series.
    void Ticks(TDrawView* v, const std::vector<Tick>& ticks)
    {
        // Subscribes only if the chart has not done so. The window handle and the window mode
        // identify the subscriber, and a later Unsubscribe has to give the same two.
        if (v->TickAgent == -1)
            v->TickAgent = CDataAgent::Subscribe(v->attr.stock, AGENT_TICKS, 0, intptr_t(v->GetHandle()), AGENT_BY_WINDOW);
        CDataAgent* agent = GetDataAgent(v->TickAgent);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_NE(agent, nullptr);
        // The records are written through a raw pointer below, so the room is checked first.
        ASSERT_GE(agent->Capacity(), int32_t(ticks.size()));
        auto* records = static_cast<TICKREC*>(agent->records);
        for (size_t i = 0; i < ticks.size(); ++i) {
            // Clears the fields that the tick does not set, as the slot may hold an older record.
            records[i] = TICKREC{};
            records[i].time = ticks[i].time;
            records[i].side = ticks[i].side;
            records[i].price = ticks[i].price;
            records[i].volume = ticks[i].volume;
            records[i].openInterest = ticks[i].interest;
        }
        // The ticks were written from the first slot, so the new count makes them the whole series
        // and drops what was there.
        agent->count = int32_t(ticks.size());
    }
    // Selects a tab by its exact caption and lets the chart react. A caption that is not there
    // leaves the selection as it was.
    void SelectTab(TDrawView* v, const char* caption)
    {
        for (int i = 0; i < v->TabChooser->Tabs->Count; ++i)
            if (std::strcmp(v->TabChooser->Tabs->Get(i).c_str(), caption) == 0) v->TabChooser->TabIndex = i;
        wintest::RunFor(10);
    }
    // The options on cu2409: a call and a put at 70 and at 80.
    void ListOptions(const std::vector<int32_t>& lasts)
    {
        OptionsDataCenter* centre = OptionsDataCenter::GetCenter();
        // Entries 1 to 4 of the market are C70, P70, C80 and P80, entry 0 being the future. Even
        // turns are calls with sign -1, odd ones puts with sign 1; the strike is 7000 for the
        // first two and 8000 after that. Needs four prices, in this order.
        for (uint16_t i = 0; i < 4; ++i) {
            const STKPTR option(0, 0, uint16_t(i + 1));
            centre->AddRecord(option, 2000, 110);
            const int32_t sign = i % 2 ? 1 : -1, kind = 110, strike = i < 2 ? 7000 : 8000;
            centre->SetOptionsField(option, &sign, OPTION_SIGN_AT, 4);
            centre->SetOptionsField(option, &kind, OPTION_KIND_AT, 4);
            centre->SetOptionsField(option, &strike, OPTION_STRIKE_AT, 4);
            centre->SetUnderlying(option, copper);
            Quote(option).last = lasts[i];
            // With the same previous price for all four, the change follows from the last price
            // alone: 600 gives +100 and 450 gives -50. A last price of 0 stands for no trade.
            Quote(option).prevClose = 500;
            Quote(option).prevSettle = 500;
        }
    }
    // The names in the order the chart lists them, which is how the sort tests see the result.
    std::vector<std::string> RelatedNames(TDrawView* v)
    {
        std::vector<std::string> names;
        for (const STKPTR& s : v->RelatedList) {
            char n[32];
            OptionShortName(s, n, sizeof n);
            names.push_back(n);
        }
        return names;
    }

    page_harness::Page* harness = nullptr;
    int32_t savedColours[THEME_COLOR_COUNT];
    // Receives a copy of the whole MarketRights table, so it has to be at least as long.
    MARKETRIGHT savedRights[96];
    const STKPTR copper{0, 0, 0}, index{1, 0, 0}, share{1, 0, 1};
};

// ---- statistics ----

TEST_F(ChartPages, StatisticsSplitBySideAndFilterByVolumeAndTime)
{
    TDrawView* v = Chart(share);
    ASSERT_NE(v, nullptr);
    // Direction 0 and 2 both count for the sellers.
    Ticks(v, {{Packed(12, 14, 9, 30), 1, 1000, 3, 0},
              {Packed(12, 14, 9, 31), 0, 1000, 4, 0},
              {Packed(12, 14, 10, 0, 10), 2, 1010, 1, 0},
              {Packed(12, 14, 10, 1), 1, 1010, 2, 0}});
    // A limit of 0 turns each filter off, so the first run counts all four ticks.
    v->VolLimit = 0;
    v->TimeLimit = 0;
    v->PriceVolumeStatistics();
    EXPECT_EQ(v->BuyVolumes, (std::map<int32_t, int64_t>{{1000, 3}, {1010, 2}}));
    EXPECT_EQ(v->SellVolumes, (std::map<int32_t, int64_t>{{1000, 4}, {1010, 1}}));
    EXPECT_EQ(v->AllVolumes, (std::map<int32_t, int64_t>{{1000, 7}, {1010, 3}}));
    // The largest volume of one side at one price, out of 3, 2, 4 and 1. The page scales its
    // two-sided bars by it, and the total bars by the 7 below.
    EXPECT_EQ(v->MaxSideVolume, 4);
    EXPECT_EQ(v->MaxAllVolume, 7);
    EXPECT_DOUBLE_EQ(v->BuyVolumeSum, 5);
    EXPECT_DOUBLE_EQ(v->SellVolumeSum, 5);
    // Raw prices over the divisor (100), never converted.
    v->ShowConverted = 1;
    v->CurrencyFactor = 7;
    v->PriceVolumeStatistics();
    EXPECT_DOUBLE_EQ(v->AvgBuyPrice, (1000.0 * 3 + 1010.0 * 2) / 5 / 100);
    EXPECT_DOUBLE_EQ(v->AvgSellPrice, (1000.0 * 4 + 1010.0) / 5 / 100);
    for (float share : v->NatureShares) EXPECT_EQ(share, 0.0f) << "no natures outside futures";

    // The limit itself still counts: the ticks of 2, 3 and 4 stay.
    v->VolLimit = 2;
    v->PriceVolumeStatistics();
    EXPECT_EQ(v->AllVolumes, (std::map<int32_t, int64_t>{{1000, 7}, {1010, 2}})) << "the tick of 1 left out";

    // The last 0 minutes: the ticks at or after the last tick's time.
    v->VolLimit = 0;
    // Mode 1 counts back from the last tick, here 10:01:00. With 0 minutes only that tick is left;
    // with 1 minute the one at 10:00:10 joins it, and 2 + 1 = 3.
    v->TimeLimit = 1;
    v->TimeParam1 = 0;
    v->PriceVolumeStatistics();
    EXPECT_EQ(v->AllVolumes, (std::map<int32_t, int64_t>{{1010, 2}}));
    v->TimeParam1 = 1;
    v->PriceVolumeStatistics();
    EXPECT_EQ(v->AllVolumes, (std::map<int32_t, int64_t>{{1010, 3}})) << "from 10:00:00 on";

    // No series: emptied maps, the rest kept.
    v->TimeLimit = 0;
    // Noted while the series still exists: losing it empties the maps but must leave the sums as
    // they were.
    const double kept = v->BuyVolumeSum;
    CDataAgent::Unsubscribe(v->TickAgent, intptr_t(v->GetHandle()), AGENT_BY_WINDOW);
    v->TickAgent = -1;
    v->PriceVolumeStatistics();
    EXPECT_TRUE(v->AllVolumes.empty());
    EXPECT_DOUBLE_EQ(v->BuyVolumeSum, kept);
}

TEST_F(ChartPages, StatisticsSumADayOfBillionsOfSharesExactly)
{
    TDrawView* v = Chart(share);
    ASSERT_NE(v, nullptr);
    // The sums pass the 32-bit range: the buyers reach 3,000,000,000 where a signed 32-bit number
    // ends at 2,147,483,647, and the total of 5.5 billion is too large for an unsigned one as
    // well. The last tick is too large for a signed one by itself.
    Ticks(v, {{Packed(12, 14, 9, 30), 1, 1000, 1e9, 0},
              {Packed(12, 14, 9, 31), 1, 1000, 1e9, 0},
              {Packed(12, 14, 9, 32), 1, 1000, 1e9, 0},
              {Packed(12, 14, 9, 33), 2, 1000, 2.5e9, 0}});
    v->PriceVolumeStatistics();
    EXPECT_EQ(v->BuyVolumes[1000], 3000000000LL);
    EXPECT_EQ(v->AllVolumes[1000], 5500000000LL);
    EXPECT_EQ(v->MaxSideVolume, 3000000000LL);
    EXPECT_EQ(v->MaxAllVolume, 5500000000LL);
    EXPECT_DOUBLE_EQ(v->BuyVolumeSum, 3e9);
    EXPECT_DOUBLE_EQ(v->AvgBuyPrice, 10.0);
}

TEST_F(ChartPages, StatisticsNaturesAndTheNightWindow)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    // The base for the first tick: its interest is also 1000, so the change is 0 and the trade
    // counts as an exchange.
    Quote(copper).prevOpenInterest = 1000;
    // Evening of Monday 14 December, the night running into the 15th.
    Ticks(v, {{Packed(12, 14, 21, 10), 1, 7000, 5, 1000},   // 多换
              {Packed(12, 14, 22, 0), 2, 7010, 5, 1000},    // 空换
              {Packed(12, 15, 1, 0), 1, 7020, 4, 1004},     // 双开
              {Packed(12, 15, 1, 30), 2, 7020, 4, 1000},    // 双平
              {Packed(12, 15, 2, 0), 1, 7030, 5, 1003},     // 多开, 2 of it more
              {Packed(12, 15, 2, 45), 2, 7030, 5, 1001}});  // 多平, 3 of it more
    v->PriceVolumeStatistics();
    // The sum of the six volumes, 5 + 5 + 4 + 4 + 5 + 5. The first eight shares add up to 100
    // percent.
    const float total = 28;
    // A change equal to the volume opens or closes on both sides; a smaller one falls to one side.
    // The fifth tick raises the interest by 3, so 5 - 3 = 2 goes into slot 8; the sixth lowers it
    // by 2, so 5 - 2 = 3 goes into slot 9. Slots 8 and up count parts of volume already in the
    // first eight.
    const float expected[12] = {5 / total * 100, 5 / total * 100, 4 / total * 100, 4 / total * 100,
                                5 / total * 100, 0,               5 / total * 100, 0,
                                2 / total * 100, 3 / total * 100, 0,               0};
    for (int k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(v->NatureShares[k], expected[k]) << "share " << k;

    // 21:30 to 02:30 on the night clock: the ticks from 22:00 to 02:00.
    v->TakePriceVolumeRange(0, 2, 0, 21 * 60 + 30, 2 * 60 + 30);
    EXPECT_EQ(v->TimeParam1, 1290);
    EXPECT_EQ(v->TimeParam2, 1590);
    v->PriceVolumeStatistics();
    EXPECT_EQ(v->AllVolumes, (std::map<int32_t, int64_t>{{7010, 5}, {7020, 8}, {7030, 5}}));
}

// ---- page ----

TEST_F(ChartPages, RangeTakesNightTimesPastMidnight)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    struct Case {
        int32_t start, end, param1, param2;
    };
    // In a night market a time before the evening opening belongs to the next day and gains 1440:
    // 9:00 becomes 540 + 1440 = 1980. In the last case 21:30 is after the opening but before the
    // start at 22:00, so the end is moved a day on: 1290 + 1440 = 2730.
    for (const Case& c : {Case{21 * 60, 2 * 60 + 30, 1260, 1590}, Case{9 * 60, 15 * 60, 1980, 2340},
                          Case{22 * 60, 21 * 60 + 30, 1320, 2730}}) {
        v->TakePriceVolumeRange(3, 2, 0, c.start, c.end);
        EXPECT_EQ(v->TimeLimit, 2);
        EXPECT_EQ(v->TimeParam1, c.param1) << c.start;
        EXPECT_EQ(v->TimeParam2, c.param2) << c.end;
        EXPECT_EQ(v->VolLimit, 3);
    }
    // A market without a night session keeps the minutes as they are.
    TDrawView* day = Chart(share);
    ASSERT_NE(day, nullptr);
    // The end lies before the start and is taken as it is; refusing such a range is left to the
    // dialog.
    day->TakePriceVolumeRange(0, 2, 0, 10 * 60, 9 * 60 + 45);
    EXPECT_EQ(day->TimeParam1, 600);
    EXPECT_EQ(day->TimeParam2, 585);
    // Mode 1 stores the minutes in the first parameter and 0 in the second; start and end are not
    // used.
    day->TakePriceVolumeRange(0, 1, 45, 0, 0);
    EXPECT_EQ(day->TimeLimit, 1);
    EXPECT_EQ(day->TimeParam1, 45);
    EXPECT_EQ(day->TimeParam2, 0);
}

TEST_F(ChartPages, RangeDialogAnsweredAndSavedAsDefault)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    SelectTab(v, "价");
    const int w = v->PriceVolume->Width;
    ASSERT_GT(w, 100);
    bool filled = false;
    // The mouse click further down does not return while the dialog is open, so the answer is
    // arranged beforehand and runs from inside the dialog's own message loop.
    Later act([&] {
        auto* dialog = dynamic_cast<TPriceVolumeSettingDialog*>(v->FindComponent("PriceVolumeSettingDialog"));
        // Without a dialog the flag stays false, and the check after the click reports it.
        if (!dialog) return;
        // Read before the answer below changes the choice.
        filled = dialog->All->Checked;
        dialog->VolumeLimit->Text = "2";
        dialog->StartTime->Time = EncodeTime(21, 0, 0, 0);
        dialog->EndTime->Time = EncodeTime(2, 30, 0, 0);
        dialog->Range->Checked = true;
        dialog->Default->Checked = true;
        dialog->OKClick(nullptr);
    });
    // A click in the right half of the top strip opens the settings; the comparison box is at the
    // left.
    v->PriceVolumeMouseDown(nullptr, mbLeft, TShiftState(), w / 2 + 5, 5);
    EXPECT_TRUE(filled) << "the whole day as the chart had it";
    EXPECT_EQ(v->VolLimit, 2);
    EXPECT_EQ(v->TimeLimit, 2);
    EXPECT_EQ(v->TimeParam1, 1260);
    EXPECT_EQ(v->TimeParam2, 1590);
    ConfigureMgr* settings = ConfigureMgr::Instance();
    // The fallback 0 differs from each expected value, so a setting that was not saved cannot
    // pass.
    EXPECT_EQ(settings->GetInt(3, "PVStatistic", "TimeLimit", 0), 2);
    EXPECT_EQ(settings->GetInt(3, "PVStatistic", "TimeParam1", 0), 1260);
    EXPECT_EQ(settings->GetInt(3, "PVStatistic", "TimeParam2", 0), 1590);
    EXPECT_EQ(settings->GetInt(3, "PVStatistic", "VolLimit", 0), 2);
}

TEST_F(ChartPages, RangeDialogRefusesWhatCannotBeCounted)
{
    std::vector<std::string> boxes;
    // Takes the place of the real boxes: it notes the text and answers OK, so nothing waits for a
    // user. It refers to the local list and is removed at the end.
    SetMessageBoxAnswerer([&](const MessageBoxCall& call) {
        boxes.push_back(call.text);
        return IDOK;
    });
    // A day market: an end before the start, too many lots and more
    // minutes than the day has, each told, and the dialog stays open.
    auto* dialog = new TPriceVolumeSettingDialog(nullptr, share);
    dialog->Fill(0, 2, 14 * 60, 10 * 60);
    dialog->VolumeLimit->Text = "40000";
    // Each press tells all that is wrong. The first names the reversed times and the 40000 lots,
    // the second the lots again and the 241 minutes, which makes four boxes.
    dialog->OKClick(nullptr);
    dialog->Near->Checked = true;
    dialog->TimeLimit->Text = "241";
    dialog->OKClick(nullptr);
    EXPECT_EQ(dialog->ModalResult, mrNone);
    EXPECT_EQ(boxes, (std::vector<std::string>{"起始时间应早于结束时间。  ", "数量限制不能超过 32767。  ",
                                               "数量限制不能超过 32767。  ", "分钟数不能超过 240。  "}));
    // The largest accepted values. The day has two sessions of two hours, hence 240 minutes.
    dialog->VolumeLimit->Text = "32767";
    dialog->TimeLimit->Text = "240";
    dialog->OKClick(nullptr);
    EXPECT_EQ(dialog->ModalResult, mrOk);
    int32_t volume = 0, mode = 0, minutes = 0, start = 0, end = 0;
    dialog->Read(volume, mode, minutes, start, end);
    EXPECT_EQ(volume, 32767);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(minutes, 240);
    // The times are still reversed but were no obstacle, since mode 1 does not use them; they come
    // back as entered.
    EXPECT_EQ(start, 14 * 60);
    EXPECT_EQ(end, 10 * 60);
    delete dialog;
    // The night market lets a range run past midnight.
    boxes.clear();
    dialog = new TPriceVolumeSettingDialog(nullptr, copper);
    // 1380 is 23:00 and 1530 is 01:30 of the next day (1530 - 1440 = 90).
    dialog->Fill(0, 2, 1380, 1530);
    dialog->OKClick(nullptr);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dialog->ModalResult, mrOk);
    delete dialog;
    SetMessageBoxAnswerer(nullptr);
}

TEST_F(ChartPages, CompareModeToggledOnlyByALeftClickInItsBox)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->PVCompareMode, 1);
    // Pins the lower edge of the box: row 17 still toggles, row 18 does not. The right click that
    // follows lies well inside, so it is the button that makes it fail.
    v->PriceVolumeMouseDown(nullptr, mbLeft, TShiftState(), 72, 17);
    EXPECT_EQ(v->PVCompareMode, 0);
    v->PriceVolumeMouseDown(nullptr, mbLeft, TShiftState(), 72, 18);
    EXPECT_EQ(v->PVCompareMode, 0);
    v->PriceVolumeMouseDown(nullptr, mbRight, TShiftState(), 20, 10);
    EXPECT_EQ(v->PVCompareMode, 0);
    v->PriceVolumeMouseDown(nullptr, mbLeft, TShiftState(), 15, 2);
    EXPECT_EQ(v->PVCompareMode, 1);
}

TEST_F(ChartPages, PageBarsAndReadOutFollowTheAxis)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    SelectTab(v, "价");
    Quote(copper).prevOpenInterest = 1000;
    Ticks(v, {{Packed(12, 14, 21, 10), 1, 7000, 5, 1000}, {Packed(12, 14, 22, 0), 2, 7100, 10, 1000}});
    v->PriceVolumeStatistics();
    const int w = 160, h = 600;
    // Paints the page into a recording context and returns the drawing calls as lines of text. The
    // mode is set on the chart itself, so it stays for whatever comes next.
    auto draw = [&](bool compare) {
        v->PVCompareMode = compare ? 1 : 0;
        HDC dc = wintest::CreateRecordingDC(w, h);
        v->PaintPriceVolumePage(dc, w, h);
        std::vector<std::string> lines = wintest::RecordedDrawing(dc);
        DeleteDC(dc);
        return lines;
    };
    auto count = [](const std::vector<std::string>& lines, const std::string& what) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    // The colours are what tells the bars apart in a recording: entry 20 for the buyers, 18 for
    // the sellers and 32 for the totals.
    const std::string buyer = "pen=0/1/" + Hex(ThemeColors[20]), seller = "pen=0/1/" + Hex(ThemeColors[18]),
                      total = "pen=0/1/" + Hex(ThemeColors[32]);
    // Gives the axis its scale and forgets a hover position; -1 means that there is none.
    v->ResetPriceVolumeRange(1.0f);
    EXPECT_EQ(v->PVHoverRatio, -1.0f);
    // With equal ends the range is 0 and no price can be placed on the axis.
    v->PVAxisHigh = v->PVAxisLow = 7000;
    std::vector<std::string> flat = draw(true);
    EXPECT_EQ(count(flat, buyer) + count(flat, seller), 0) << "no bars without a price range";
    EXPECT_FALSE(Has(Texts(flat), "价格")) << "no read-out";

    v->PVAxisHigh = 7200;
    v->PVAxisLow = 6900;
    std::vector<std::string> sides = draw(true);
    // Repeats the page's own geometry. The axis runs from 6900 to 7200, so 7000 lies 100/300 above
    // the bottom, and the rows are counted from 36 at the top.
    const int A = int(float(v->Panel1->Height - 52) * 1.0f + 35.0f);
    const int y7000 = int(float(A - 36) * (1.0f - 100.0f / 300.0f) + 36.0f);
    // The middle is at 80 and a full bar is 80 - 4 = 76 long. The buyers' 5 is half of the largest
    // side volume, 10, so the bar is 38 long and starts at 42.
    const std::string buyBar = "LineTo " + std::to_string(w / 2 - (w / 2 - 4) / 2) + "," + std::to_string(y7000) +
                               " " + std::to_string(w / 2) + "," + std::to_string(y7000) + " " + buyer;
    EXPECT_EQ(count(sides, buyBar), 1) << "half the longest side's length to the left";
    EXPECT_EQ(count(sides, seller), 1);
    EXPECT_TRUE(Has(Texts(sides), "对比模式"));
    EXPECT_TRUE(Has(Texts(sides), "多方成交"));
    EXPECT_TRUE(Has(Texts(sides), "多方均价"));
    EXPECT_TRUE(Has(Texts(sides), "多换")) << "futures show the natures";
    std::vector<std::string> all = draw(false);
    EXPECT_EQ(count(all, total), 2) << "one total bar per level";

    // An index: no comparison, sides or natures.
    TDrawView* ix = Chart(index);
    ASSERT_NE(ix, nullptr);
    // The results are filled in by hand, without ticks, since the painting reads these maps and
    // the axis values below. The price of 1000 falls in the middle of 900 to 1100.
    ix->AllVolumes = ix->SellVolumes = {{1000, 5}};
    ix->MaxAllVolume = 5;
    ix->PVAxisScale = 1.0f;
    ix->PVAxisHigh = 1100;
    ix->PVAxisLow = 900;
    HDC dc = wintest::CreateRecordingDC(w, h);
    ix->PaintPriceVolumePage(dc, w, h);
    const std::vector<std::string> texts = Texts(wintest::RecordedDrawing(dc));
    DeleteDC(dc);
    EXPECT_TRUE(Has(texts, "成交"));
    EXPECT_TRUE(Has(texts, "均价"));
    EXPECT_TRUE(Has(texts, "5"));
    // The absent list holds a one-character label too, which works because Has compares whole
    // texts.
    for (const char* absent : {"多方成交", "空方成交", "多方均价", "空方均价", "对比模式", "多换", "多"})
        EXPECT_FALSE(Has(texts, absent)) << absent;
}

TEST_F(ChartPages, NatureBarsOfNoVolumeHaveNoLength)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    std::fill(std::begin(v->NatureShares), std::end(v->NatureShares), 0.0f);
    v->PVAxisScale = 1.0f;
    HDC dc = wintest::CreateRecordingDC(160, 600);
    v->PaintPriceVolumePage(dc, 160, 600);
    const std::vector<std::string> lines = wintest::RecordedDrawing(dc);
    DeleteDC(dc);
    // The shares are still written as text; it is the bars that must be missing.
    EXPECT_TRUE(Has(Texts(lines), "0.0%"));
    for (const std::string& l : lines) {
        // Looks at filled rectangles alone, as the colour of entry 47 may appear in other calls.
        if (l.rfind("FillRect", 0) == 0) {
            EXPECT_EQ(l.find(Hex(ThemeColors[47])), std::string::npos) << l;
        }
    }
}

TEST_F(ChartPages, HoverLineInvertsAndRestoresThePixels)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    SelectTab(v, "价");
    Ticks(v, {{Packed(12, 14, 21, 10), 1, 7000, 5, 0}, {Packed(12, 14, 22, 0), 2, 7100, 10, 0}});
    v->PVAxisHigh = 7200;
    v->PVAxisLow = 6900;
    // Before the chart set its axis a move does nothing (the trend chart sets
    // it when it is built: taken back here).
    v->ResetPriceVolumeRange(0.0f);
    v->PriceVolumeMouseMove(nullptr, TShiftState(), 20, 100);
    EXPECT_EQ(v->PVHoverRatio, -1.0f);
    v->ResetPriceVolumeRange(1.0f);
    // Painting also runs the statistics, and the hover line needs them to find a traded price;
    // hence the check two lines on.
    v->PriceVolume->Repaint();
    wintest::RunFor(20);
    ASSERT_FALSE(v->AllVolumes.empty());
    const int A = v->PriceVolumeAreaHeight() + 35;
    // The pixels are read from the panel, so the offset of the price-volume area in it is added to
    // the row computed as in the page test.
    const int y = int(float(A - 36) * (1.0f - 100.0f / 300.0f) + 36.0f) + v->PriceVolume->Top;
    HDC dc = GetDC(v->Panel1->Handle);
    std::vector<COLORREF> before;
    // Samples every seventh pixel of the row where the line will appear.
    for (int x = 0; x < v->PriceVolume->Width; x += 7) before.push_back(GetPixel(dc, x, y));
    // Pointing near 7000: its line appears, inverted.
    v->PriceVolumeMouseMove(nullptr, TShiftState(), 20, y - v->PriceVolume->Top + 2);
    EXPECT_EQ(v->PVHoverPrice, 7000);
    std::vector<COLORREF> during;
    for (int x = 0; x < v->PriceVolume->Width; x += 7) during.push_back(GetPixel(dc, x, y));
    // Inverting flips the 24 colour bits; the mask drops the top byte that ~ sets as well.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(during[i], ~before[i] & 0xFFFFFF) << i;
    // Away from the area: the old line inverted back.
    v->PVHoverRatio = -1.0f;
    v->DrawPriceVolumeHover(nullptr);
    EXPECT_EQ(v->PVHoverPrice, -1);
    std::vector<COLORREF> after;
    for (int x = 0; x < v->PriceVolume->Width; x += 7) after.push_back(GetPixel(dc, x, y));
    EXPECT_EQ(after, before);
    ReleaseDC(v->Panel1->Handle, dc);
}

TEST_F(ChartPages, OtherTabsPaintNothingAndTheFirstPaintSubscribes)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    SelectTab(v, "笔");
    // A marker: statistics would empty or rebuild the map, so finding it unchanged shows that they
    // did not run.
    v->AllVolumes = {{1, 1}};
    v->PriceVolumePaint(nullptr);
    EXPECT_EQ(v->TickAgent, -1);
    EXPECT_EQ(v->AllVolumes.size(), 1u) << "no statistics either";
    v->TabChooser->TabIndex = -1;
    v->PriceVolumePaint(nullptr);
    EXPECT_EQ(v->TickAgent, -1);
    // On its own tab the first paint subscribes the ticks and stops there.
    SelectTab(v, "价");
    // Choosing the tab has already painted and subscribed, so the subscription is undone to see a
    // first paint again.
    CDataAgent::Unsubscribe(v->TickAgent, intptr_t(v->GetHandle()), AGENT_BY_WINDOW);
    v->TickAgent = -1;
    v->AllVolumes = {{1, 1}};
    v->PriceVolumePaint(nullptr);
    EXPECT_GE(v->TickAgent, 0);
    EXPECT_EQ(v->AllVolumes.size(), 1u);
}

// ---- related options ----

TEST_F(ChartPages, RelatedOptionsSortWithThePricelessLast)
{
    // Listed before the chart is made, which fills its related list while it is being built. P70
    // has no price.
    ListOptions({600, 0, 450, 520});
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    // One header row and four options.
    EXPECT_EQ(v->StringGrid2->RowCount, 5);
    EXPECT_EQ(RelatedNames(v), (std::vector<std::string>{"C70", "C80", "P70", "P80"}));
    struct Case {
        int32_t column;
        uint8_t ascending;
        std::vector<std::string> order;
    };
    // By price the order is 450, 520, 600, and reversed for descending, with P70 last both ways.
    // Its change would be -500, so sorted as a number it would come first in ascending order.
    // Columns 2 and 3 give the same orders, as the previous prices are equal. By name P70 has no
    // special place.
    for (const Case& c : {Case{1, 1, {"C80", "P80", "C70", "P70"}}, Case{1, 0, {"C70", "P80", "C80", "P70"}},
                          Case{2, 1, {"C80", "P80", "C70", "P70"}}, Case{3, 0, {"C70", "P80", "C80", "P70"}},
                          Case{0, 0, {"P80", "P70", "C80", "C70"}}}) {
        TDrawView::RelatedSortColumn = c.column;
        TDrawView::RelatedSortAscending = c.ascending;
        v->FillRelatedList();
        EXPECT_EQ(RelatedNames(v), c.order) << c.column << " " << int(c.ascending);
    }
    // No options: a header row alone and no tab.
    TDrawView* plain = Chart(share);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->RelatedList.empty());
    EXPECT_EQ(plain->StringGrid2->RowCount, 1);
    for (int i = 0; i < plain->TabChooser->Tabs->Count; ++i)
        EXPECT_STRNE(plain->TabChooser->Tabs->Get(i).c_str(), "权");
}

TEST_F(ChartPages, RelatedGridHeaderSortsAndRowsOpenCharts)
{
    ListOptions({600, 0, 450, 520});
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    SelectTab(v, "权");
    ASSERT_TRUE(v->StringGrid2->Visible);
    // The double-click handler gets no coordinates and finds the cell from the mouse pointer, so
    // the pointer is put at the centre of the cell, in screen coordinates.
    auto pointAt = [&](int col, int row) {
        const TRect r = v->StringGrid2->CellRect(col, row);
        const TPoint p = v->StringGrid2->ClientToScreen(TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        SetCursorPos(p.x, p.y);
    };
    // One recording for the grid: each header drawn adds its lines.
    wintest::RecordWindowDrawing(v->StringGrid2->Handle, true);
    size_t seen = 0;
    auto header = [&](int col) {
        v->StringGrid2DrawCell(nullptr, col, 0, TRect(0, 0, 120, 24), TGridDrawState());
        const std::vector<std::string> all = wintest::RecordedDrawing(v->StringGrid2->Handle);
        // Returns the lines added since the last call; the minimum keeps the start inside the list
        // should the recording have become shorter.
        std::vector<std::string> lines(all.begin() + std::ptrdiff_t(std::min(seen, all.size())), all.end());
        seen = all.size();
        return lines;
    };
    pointAt(1, 0);
    // A column newly chosen sorts ascending; the second double click on the same header turns the
    // order round.
    v->StringGrid2DblClick(nullptr);
    EXPECT_EQ(TDrawView::RelatedSortColumn, 1);
    EXPECT_EQ(TDrawView::RelatedSortAscending, 1);
    EXPECT_EQ(RelatedNames(v).front(), "C80");
    std::vector<std::string> drawn = header(1);
    EXPECT_TRUE(Has(Texts(drawn), "价格↑"));
    EXPECT_NE(std::find_if(drawn.begin(), drawn.end(),
                           [](const std::string& l) { return l.find(Hex(ThemeColors[22])) != std::string::npos; }),
              drawn.end())
        << "the sort column in COLOR23";
    v->StringGrid2DblClick(nullptr);
    EXPECT_EQ(TDrawView::RelatedSortAscending, 0);
    EXPECT_EQ(RelatedNames(v).front(), "C70");
    EXPECT_TRUE(Has(Texts(header(1)), "价格↓"));
    EXPECT_TRUE(Has(Texts(header(2)), "涨跌"));
    wintest::RecordWindowDrawing(v->StringGrid2->Handle, false);

    // A row: the first double click frames it, the second opens a chart.
    harness->main.seen.clear();
    // Row 0 is the header, so row 2 is entry 1 of the list. After the descending sort that is P80.
    v->StringGrid2->Row = 2;
    pointAt(1, 2);
    v->StringGrid2DblClick(nullptr);
    EXPECT_EQ(v->TickBrowse, 1);
    wintest::RunFor(10);
    EXPECT_TRUE(harness->main.seen.empty());
    for (bool trendFirst : {true, false}) {
        harness->host.trendFirst = trendFirst;
        harness->main.seen.clear();
        harness->main.lParams.clear();
        v->StringGrid2DblClick(nullptr);
        wintest::RunFor(10);
        ASSERT_EQ(harness->main.seen, (std::vector<UINT>{WM_USER + 1002}));
        // The message carries a pointer to one shared record of the class and not a copy. The next
        // opening overwrites it, so it is read at once.
        auto* opened = reinterpret_cast<VIEW_ATTR_15*>(harness->main.lParams[0]);
        ASSERT_EQ(opened, TDrawView::RelatedOpenAttributes());
        EXPECT_EQ(opened->viewKind, trendFirst ? VIEW_KIND_TREND : VIEW_KIND_KLINE);
        EXPECT_EQ(opened->stock, v->RelatedList[1]);
    }
    // A left click on the header takes the frame away.
    const TRect head = v->StringGrid2->CellRect(0, 0);
    v->StringGrid2MouseDown(nullptr, mbLeft, TShiftState(), head.left + 2, head.top + 2);
    EXPECT_EQ(v->TickBrowse, 0);
}

TEST_F(ChartPages, RelatedSelectionKeepsItsPlaceWhenScrolled)
{
    ListOptions({600, 0, 450, 520});
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    SelectTab(v, "权");
    // More rows than fit, and a height of exactly six, so that the grid can scroll.
    v->StringGrid2->RowCount = 30;
    v->StringGrid2->Height = v->StringGrid2->DefaultRowHeight * 6;
    v->StringGrid2->Row = 3;
    // Starts false, so the handler itself has to allow the selection.
    bool can = false;
    v->StringGrid2SelectCell(nullptr, 0, 3, can);
    EXPECT_TRUE(can);
    // The tag holds the distance of the selected row from the top row. Scrolling uses it to put
    // the selection at the same place on the screen.
    EXPECT_EQ(v->StringGrid2->GetTag(), 3 - v->StringGrid2->TopRow);
    const int distance = int(v->StringGrid2->GetTag());
    v->StringGrid2->TopRow = 10;
    EXPECT_EQ(v->StringGrid2->Row, 10 + distance);
    // A row below the visible ones sits on the last visible row.
    v->StringGrid2SelectCell(nullptr, 0, 25, can);
    // Six rows fit and one is the header, which leaves 5. Row 25 is out of sight and is held to
    // the last of them, distance 4.
    const int visible = std::clamp(int(v->StringGrid2->Height / v->StringGrid2->DefaultRowHeight), 1, 30) - 1;
    EXPECT_EQ(v->StringGrid2->GetTag(), visible - 1);
}

TEST_F(ChartPages, SubscriptionTakesTheOptionsAndTheUnderlying)
{
    ListOptions({600, 0, 450, 520});
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    EArray<STKMS> list;
    // P70 is already in the list and must not be added again: the four options and the future make
    // 5.
    list.Add(STKMS(0, 2));
    v->CollectSubscription(&list);
    EXPECT_EQ(list.GetCount(), 5) << "the options once each and the trend chart's own instrument";
    // The rights are read on each collection, so clearing the mask works at once on a chart
    // already open.
    MarketRights[0].typeMask = 0;
    EArray<STKMS> none;
    v->CollectSubscription(&none);
    EXPECT_EQ(none.GetCount(), 0) << "without rights nothing";
    MarketRights[0].typeMask = 0xFFFFFFFFu;
    TDrawView* option = Chart(STKPTR(0, 0, 1));
    ASSERT_NE(option, nullptr);
    EArray<STKMS> own;
    option->CollectSubscription(&own);
    ASSERT_EQ(own.GetCount(), 2);
    EXPECT_TRUE(own.GetItems()[0].Equals(STKMS(0, 0))) << "an option's underlying";
    EXPECT_TRUE(own.GetItems()[1].Equals(STKMS(0, 1))) << "and the option itself";
}

// ---- commands ----

TEST_F(ChartPages, MenuListsUserBlocksAndHidesTickItemsForAnIndex)
{
    BLOCKINFO* user = NewUserBlock();
    ASSERT_NE(user, nullptr);
    user->kind = BLOCK_USER;
    user->inUse = 1;
    std::snprintf(user->name, sizeof user->name, "%s", "自选一");
    BLOCKINFO* unused = NewUserBlock();
    ASSERT_NE(unused, nullptr);
    unused->kind = BLOCK_USER;
    unused->inUse = 1;
    std::snprintf(unused->name, sizeof unused->name, "%s", "旧的");
    // Filled in like the others but of the system kind, which keeps it out of the menu.
    BLOCKINFO* system = NewUserBlock();
    ASSERT_NE(system, nullptr);
    system->kind = BLOCK_SYSTEM;
    system->inUse = 1;
    std::snprintf(system->name, sizeof system->name, "%s", "银行");
    // Cleared after the third block was requested, so a search for a slot that is not in use could
    // not give this one out again.
    unused->inUse = 0;

    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    v->linked = 1;
    v->PopupMenu1Popup(nullptr);
    ASSERT_EQ(v->AddBk->Count, 1);
    EXPECT_STREQ(v->AddBk->GetItem(0)->Caption.c_str(), "自选一");
    // The tag is the block's index in BlockTable, the number that AddStockToBlock takes.
    EXPECT_EQ(v->AddBk->GetItem(0)->Tag, intptr_t(user - BlockTable));
    EXPECT_TRUE(v->NSync->Checked);
    EXPECT_TRUE(v->Tickfm->Visible);
    EXPECT_TRUE(v->dadantiqu->Visible);
    EXPECT_TRUE(v->prt->Visible) << "the trend chart offers printing";
    v->PopupMenu1Popup(nullptr);
    EXPECT_EQ(v->AddBk->Count, 1) << "built again, not added to";

    TDrawView* ix = Chart(index);
    ASSERT_NE(ix, nullptr);
    ix->PopupMenu1Popup(nullptr);
    EXPECT_FALSE(ix->Tickfm->Visible);
    EXPECT_FALSE(ix->dadantiqu->Visible);
    EXPECT_TRUE(ix->Minfm->Visible);
}

TEST_F(ChartPages, PropertyItemOpensTheChartPageOfTheDisplayOptionsForTheChart)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    // Drops the calls made while the chart was being built, so the list holds this click alone.
    harness->host.calls.clear();
    ASSERT_TRUE(v->NProperty->Enabled);
    v->NProperty->Click();
    EXPECT_EQ(harness->host.calls, (std::vector<std::string>{"display options 2 4097 " + std::to_string(copper.market) +
                                                             ":" + std::to_string(copper.index)}));
}

TEST_F(ChartPages, AddingToABlockChangesItOnceAndAlwaysTellsTheViews)
{
    BLOCKINFO* user = NewUserBlock();
    ASSERT_NE(user, nullptr);
    user->kind = BLOCK_USER;
    user->inUse = 1;
    user->memberCount = 0;
    // Fills the room with 0xFF, so the zeros checked after the first addition must have been
    // written by it.
    std::memset(user->members, 0xFF, BLOCK_MEMBER_ROOM * sizeof(BLKSTKPTR));
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    const int32_t slot = int32_t(user - BlockTable);
    const std::string told = "broadcast 10 0:0 " + std::to_string(user->blockId) + " 0";
    harness->host.calls.clear();
    v->AddStockToBlock(slot);
    ASSERT_EQ(int(user->memberCount), 1);
    EXPECT_EQ(int(user->members[0].market), 0);
    EXPECT_EQ(int(user->members[0].index), 0);
    EXPECT_EQ(int(user->members[0].position), 0);
    v->AddStockToBlock(slot);
    EXPECT_EQ(int(user->memberCount), 1) << "already there";
    user->memberCount = BLOCK_MEMBER_ROOM;
    // Replaces the copper entry with another one, so that the third call is turned down for lack
    // of room and not because the stock is there already.
    user->members[0].index = 3;
    v->AddStockToBlock(slot);
    EXPECT_EQ(int(user->memberCount), BLOCK_MEMBER_ROOM) << "full";
    // Two of the three calls changed nothing, yet each of them told the views.
    EXPECT_EQ(harness->host.calls, (std::vector<std::string>{told, told, told}));
    // Leaves room in the block again, so that only the slot numbers can stop the next calls. -1
    // and BLOCK_ROOM lie just outside the valid range 0 to BLOCK_ROOM - 1.
    user->memberCount = 0;
    v->AddStockToBlock(-1);
    v->AddStockToBlock(BLOCK_ROOM);
    EXPECT_EQ(harness->host.calls.size(), 3u) << "no block, nothing";
}

TEST_F(ChartPages, LinkageOffUnchecksTheMainItemAndOnDoesNot)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    v->linked = 1;
    harness->host.calls.clear();
    v->NSyncClick(nullptr);
    EXPECT_EQ(v->linked, 0);
    EXPECT_EQ(harness->host.calls, (std::vector<std::string>{"uncheck linkage"}));
    v->NSyncClick(nullptr);
    EXPECT_EQ(v->linked, 1);
    // Still the one call from switching off: switching on changes the chart's own flag and tells
    // nobody.
    EXPECT_EQ(harness->host.calls.size(), 1u);
}

TEST_F(ChartPages, HotKeyCaptions)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    // Pairs of a command number and the text of its key.
    harness->host.hotKeys = {{1, "0"}, {36, "F5"}, {65, "CTRL+Z"}};
    v->UpdateHotKeyCaptions();
    EXPECT_STREQ(v->A2->Caption.c_str(), "加入预警(&A)");
    // Name and key are set in columns: with two bytes to a Chinese character each name is padded
    // to 14 bytes, here 5 + 9, in the next caption 8 + 6.
    EXPECT_STREQ(v->Keckfm->Caption.c_str(), "K线图         F5");
    EXPECT_STREQ(v->AddBk->Caption.c_str(), "加入自选      CTRL+Z");
    EXPECT_STREQ(v->Barfm->Caption.c_str(), "价量分布      ");
    harness->host.hotKeys.push_back({81, "F3"});
    v->UpdateHotKeyCaptions();
    // With a key assigned the access letter in brackets gives way to the key.
    EXPECT_STREQ(v->A2->Caption.c_str(), "加入预警      F3");
}

TEST_F(ChartPages, AnAddedAlertRebuildsTheSubscription)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    RecordingHost& host = harness->host;
    std::string label;
    std::vector<uint8_t> given;
    // Stands in for the editor: it copies the record as it was handed over, then changes one byte
    // and accepts with 1. The copy shows what the chart filled in, the changed byte what it passes
    // on.
    host.alertEditor = [&](uint8_t* record, const char* text) {
        label = text;
        given.assign(record, record + ALERT_RECORD_SIZE);
        record[40] = 7;
        return 1;
    };
    v->A2Click(nullptr);
    EXPECT_TRUE(given.empty()) << "no engine, no editor";

    host.alertEngine = true;
    host.calls.clear();
    harness->main.seen.clear();
    v->A2Click(nullptr);
    ASSERT_EQ(given.size(), size_t(ALERT_RECORD_SIZE));
    int32_t handle = 0;
    std::memcpy(&handle, given.data(), 4);
    EXPECT_EQ(handle, STKPTR(copper).Packed());
    // After the four bytes of the packed stock, bytes 8 to 27 are 0xFF and the rest zero.
    for (int i = 4; i < ALERT_RECORD_SIZE; ++i) EXPECT_EQ(given[i], i >= 8 && i < 28 ? 0xFF : 0) << i;
    EXPECT_EQ(label, "n(cu2409)");
    ASSERT_EQ(host.alertsAdded.size(), 1u);
    EXPECT_EQ(host.alertsAdded[0][40], 7) << "the record as edited";
    EXPECT_EQ(host.calls, (std::vector<std::string>{"modal on", "modal off"}));
    // The request to rebuild is posted, so it arrives only when messages run.
    wintest::RunFor(10);
    EXPECT_EQ(harness->main.seen, (std::vector<UINT>{WM_USER + 1602}));

    // Refused by the engine, or cancelled: nothing to rebuild.
    host.alertIndex = -1;
    harness->main.seen.clear();
    v->A2Click(nullptr);
    host.alertIndex = 0;
    host.alertEditor = [](uint8_t*, const char*) { return 0; };
    v->A2Click(nullptr);
    wintest::RunFor(10);
    EXPECT_TRUE(harness->main.seen.empty());
    EXPECT_EQ(host.alertsAdded.size(), 2u);

    // An option is named by its code alone.
    TDrawView* option = Chart(STKPTR(0, 0, 1));
    ASSERT_NE(option, nullptr);
    host.alertEditor = [&](uint8_t*, const char* text) {
        label = text;
        return 0;
    };
    option->A2Click(nullptr);
    EXPECT_EQ(label, "cuC70");
}

TEST_F(ChartPages, OnlyOnePickerAndItsChoiceIsShown)
{
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    int opened = 0;
    // Calls the handler again while the picker is open. Without the StockPickerOpen guard this
    // would open pickers inside pickers without end; with it the count stays 1.
    harness->host.picker = [&](HWND, uint16_t, const STKPTR& current, STKPTR& chosen) {
        ++opened;
        EXPECT_EQ(current, copper);
        v->N2Click(nullptr);
        chosen = STKPTR(0, 0, 3);
        return 1;
    };
    v->N2Click(nullptr);
    EXPECT_EQ(opened, 1) << "a second picker never opens";
    EXPECT_EQ(v->attr.stock, STKPTR(0, 0, 3));
    // The guard has to be released when the picker closes, or the next click would do nothing.
    EXPECT_FALSE(TDrawView::StockPickerOpen);
    harness->host.picker = [&](HWND, uint16_t, const STKPTR&, STKPTR& chosen) {
        ++opened;
        // A choice is filled in although the answer is 0: the answer decides, not the stock left
        // in the variable.
        chosen = copper;
        return 0;
    };
    v->N2Click(nullptr);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(v->attr.stock, STKPTR(0, 0, 3)) << "cancelled";
}

TEST_F(ChartPages, ContentCommandsGoToTheContainer)
{
    ListOptions({600, 0, 450, 520});
    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    // Runs a command and returns the messages that reached the page from this chart, told by the
    // pointer in lParam. It refers to v itself, so after v is set to the option's chart it filters
    // for that one.
    auto posted = [&](std::function<void()> act) {
        harness->page->posted.clear();
        act();
        wintest::RunFor(10);
        std::vector<UINT> out;
        for (const Posted& p : harness->page->posted)
            if (p.lParam == LPARAM(v)) out.push_back(p.msg);
        return out;
    };
    // The trend chart switches between minutes and ticks itself.
    EXPECT_TRUE(posted([&] { v->Tickfm->Click(); }).empty());
    // Bit 8 of the view flags is set for ticks and clear for minutes, so the switch shows here and
    // not as a message.
    EXPECT_EQ(v->attr.viewFlags & 8, 8u);
    EXPECT_TRUE(posted([&] { v->Minfm->Click(); }).empty());
    EXPECT_EQ(v->attr.viewFlags & 8, 0u);
    EXPECT_EQ(posted([&] { v->Keckfm->Click(); }), (std::vector<UINT>{WM_USER + 1518}));
    EXPECT_EQ(posted([&] { v->Newsfm->Click(); }), (std::vector<UINT>{WM_USER + 1520}));
    EXPECT_EQ(posted([&] { v->Repfm->Click(); }), (std::vector<UINT>{WM_USER + 1515}));
    EXPECT_EQ(posted([&] { v->RepfmClick(nullptr); }), (std::vector<UINT>{WM_USER + 1515})) << "not an option";
    TDrawView* option = Chart(STKPTR(0, 0, 2));
    ASSERT_NE(option, nullptr);
    v = option;
    EXPECT_EQ(posted([&] { v->RepfmClick(nullptr); }), (std::vector<UINT>{WM_USER + 1825}));
    // With this bit set in the property, the chart of an option sends the same message as that of
    // a future.
    v->attr.property |= 0x8000;
    EXPECT_EQ(posted([&] { v->RepfmClick(nullptr); }), (std::vector<UINT>{WM_USER + 1515}));
}

// ---- printing ----

TEST_F(ChartPages, PrintTurnsAgainstThePageAndGivesOnePdfPage)
{
    struct Turn {
        // Page size, then picture size; the last two are the size the picture is given on the
        // page.
        int pw, ph, w, h;
        bool turned;
        int width, height;
    };
    // A picture is turned if one of page and picture is upright and the other lies flat; a square
    // one is left alone. The size keeps the proportions and ends one below the page: 400 by 300
    // turned is 300 by 400, the width becomes 599 and the height 599 * 4 / 3, rounded to 799.
    for (const Turn& t : {Turn{600, 1000, 400, 300, true, 599, 799}, Turn{600, 1000, 300, 400, false, 599, 799},
                          Turn{1000, 600, 400, 300, false, 799, 599}, Turn{600, 1000, 300, 300, false, 599, 599},
                          Turn{600, 600, 400, 300, false, 599, 449}}) {
        const PrintFit fit = FitPrintImage(t.pw, t.ph, t.w, t.h);
        EXPECT_EQ(fit.turned, t.turned) << t.pw << "x" << t.ph << " " << t.w << "x" << t.h;
        EXPECT_EQ(fit.width, t.width) << t.w << "x" << t.h;
        EXPECT_EQ(fit.height, t.height) << t.w << "x" << t.h;
    }

    TDrawView* v = Chart(copper);
    ASSERT_NE(v, nullptr);
    v->Show();
    PrinterSetup setup;
    setup.dpi = 96;
    SetPrinterSetup(setup);
    CommonDialogAnswer answer;
    answer.ok = false;
    // Refers to the answer instead of copying it, so changing it below is enough for the second
    // print.
    SetCommonDialogAnswerer([&](const CommonDialogCall&) { return answer; });
    harness->host.calls.clear();
    v->PrintView();
    // The main window is locked and released again although the dialog was cancelled.
    EXPECT_EQ(harness->host.calls, (std::vector<std::string>{"modal on", "modal off"}));
    EXPECT_EQ(v->PrintState, 0u) << "cancelled: nothing rendered";

    answer.ok = true;
    answer.pdfFile = tree.Path("data/chart.pdf");
    v->PrintView();
    // Removed before the checks, because a failing ASSERT would return and leave behind a handler
    // that refers to a local variable.
    SetCommonDialogAnswerer(nullptr);
    ASSERT_TRUE(testing_support::Exists(answer.pdfFile));
    EXPECT_EQ(testing_support::PdfPageCount(testing_support::ReadBytes(answer.pdfFile)), 1);
    EXPECT_EQ(v->PrintState, 2u) << "the chart renders its picture again at its next paint";
}

}  // namespace
