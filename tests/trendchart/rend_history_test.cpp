// The minute chart's past days on Qt's offscreen platform over a real
// program tree: history trend files written byte by byte and read through
// the market-data readers, recall of recent days and of a chosen date over a
// calendar with a weekend and a holiday and a fake market clock, the tick
// zoom levels and the display options read from the settings.
#include "../views/page_harness.h"
#include "trend_fixture.h"

#include "formula/formula_helpers.h"
#include "foundation/configure_mgr.h"
#include "marketdata/market_files.h"
#include "marketdata/market_info.h"
#include "platform/system/clock.h"
#include "trendchart/rend_form.h"
#include "trendchart/trend_dialogs.h"
#include "vcl/comctrls_ext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace trend_fixture;
using time_fixture::D;

namespace {

template <class T>
void Put(std::string& b, size_t at, T v)
{
    std::memcpy(&b[at], &v, sizeof v);
}

// The 49-byte day header of the history trend file.
std::string DayHeader(const DATETIME& d, int32_t prevClose, int32_t prevSettle, uint32_t prevOpenInterest)
{
    std::string b(49, '\0');
    Put(b, 0, d.second);
    Put(b, 4, d.minute);
    Put(b, 8, d.hour);
    Put(b, 12, d.day);
    Put(b, 16, d.month);
    Put(b, 20, d.year);
    b[24] = 2;
    Put(b, 25, prevClose);
    Put(b, 29, prevSettle);
    Put(b, 33, prevOpenInterest);
    return b;
}

struct HistoryMinute {
    int32_t price;
    int32_t average;
    uint32_t openInterest;
    double volume;  // running totals
    double amount;
    int32_t ratio;
    uint16_t up, down;
};

// One 52-byte record as the history reply writes it into the file.
std::string Record(const HistoryMinute& m)
{
    std::string b(52, '\0');
    Put(b, 0, m.price);
    Put(b, 4, m.ratio);
    Put(b, 8, m.average);
    Put(b, 12, m.volume);
    Put(b, 20, m.amount);
    Put(b, 28, m.openInterest);
    Put(b, 32, m.up);
    Put(b, 34, m.down);
    std::memset(&b[36], 0x5A, 16);  // not read
    return b;
}

// A history day in memory: a fixed total of records per day.
struct StoredDay {
    DATETIME date;
    int32_t prevClose, prevSettle;
    uint32_t prevOpenInterest;
    std::vector<HistoryMinute> minutes;
};

class TrendHistory : public TrendTree {
protected:
    void SetUp() override
    {
        TrendTree::SetUp();
        RegisterTrendChartView();
        harness = new page_harness::Page();
        // CFFEX and SHFE trade on 2024-10-07, a Monday after a holiday
        // (1-3 October) and a weekend.
        for (uint8_t m : {1, 2}) MarketTable[m]->marketClock = D(2024, 10, 7, 10, 0);
    }
    void TearDown() override
    {
        SetLocalTimeSource(nullptr);
        delete harness;
        harness = nullptr;
        TrendTree::TearDown();
    }
    TRendForm* Open(const STKPTR& stock)
    {
        TMultiViewChild* top = harness->page->root->first->window;
        VIEW_ATTR_15 a;
        a.viewKind = VIEW_KIND_TREND;
        a.stock = stock;
        auto* view = dynamic_cast<TRendForm*>(harness->page->ChangeView(top->pageNode, &a, false, 1, false));
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        view->SetBounds(0, 0, 600, 300);
        wintest::RunFor(20);
        view->requests.clear();
        return view;
    }
    // The instrument's history trend file with the days in date order.
    void WriteHistory(const STKPTR& given, const std::vector<StoredDay>& days)
    {
        const STKPTR stock(given);  // its type looked up in the tables now built
        TMarketData* market = MarketTable[stock.market];
        const int32_t n = HistoryTrendPointsPerDay(*market, stock.type);
        std::string file(4, '\0');
        Put(file, 0, uint32_t(n));
        for (const StoredDay& d : days) {
            file += DayHeader(d.date, d.prevClose, d.prevSettle, d.prevOpenInterest);
            for (int32_t i = 0; i < n; ++i)
                file += Record(i < int32_t(d.minutes.size()) ? d.minutes[size_t(i)] : HistoryMinute{});
        }
        const STKINFO* info = GetStockInfo(stock);
        const std::string folder = tree.Path("data/" + std::string(MarketInfoTable[stock.market].code) + "/htrend");
        std::filesystem::create_directories(folder);
        testing_support::WriteBytes(folder + "/" + info->code + ".ot4", file);
    }
    static std::vector<std::string> Dates(TRendForm* v)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < v->MultiTrend.GetDayCount(); ++i) {
            const _TickData* d = v->MultiTrend.GetDay(i);
            char b[24];
            std::snprintf(b, sizeof b, "%04d-%02d-%02d%s", d->tradeDate.year, d->tradeDate.month, d->tradeDate.day,
                          d->isHistory ? " h" : "");
            out.emplace_back(b);
        }
        return out;
    }
    static void Recall(TRendForm* v, int tag)
    {
        TMenuItem* items[] = {v->C1, v->N21, v->N31, v->N41, v->N551, v->N661, v->N771, v->N881, v->N991, v->N101};
        items[tag]->Click();
    }

    page_harness::Page* harness = nullptr;
    const STKPTR future{2, 0, 0};  // CFFEX "IF2409", kind 100, 240 minutes a day
    const STKPTR cu{1, 0, 0};      // SHFE, a night session
};

TEST_F(TrendHistory, PastDayReadThroughTheFileReaders)
{
    TRendForm* v = Open(future);
    ASSERT_NE(v, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Minute 0 without trade; minute 2 with a volume below the one before
    // and no amount; minute 3 with no average; minute 4 without trade.
    WriteHistory(future, {{D(2024, 10, 4), 3000, 3050, 777,
                           {{0, 0, 0, 0, 0, 0, 0, 0},
                            {3060, 3055, 800, 10, 30600, 12, 3, 4},
                            {3070, 3058, 810, 8, nan, 13, 5, 6},
                            {3080, 0, 820, 25, 90000, 14, 7, 8},
                            {0, 0, 0, 0, 0, 0, 0, 0}}}});
    v->MultiTrend.Clear();
    v->ShowDay(D(2024, 10, 4).ToPackTime());
    ASSERT_EQ(Dates(v), std::vector<std::string>{"2024-10-04 h"});
    _TickData* day = v->MultiTrend.GetDay(0);
    // Every minute of the day is read; the reference is the settlement.
    EXPECT_EQ(day->GetMinuteCount(), 241);
    EXPECT_EQ(day->historyBasePrice, 3050);
    const TRENDDATA* m = day->GetMinutes();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(+m[0].price, 3050) << "a first minute without trade starts at the previous settlement";
    EXPECT_EQ(+m[0].openInterest, 777u);
    EXPECT_EQ(+m[0].average, 3050) << "an average of 0 takes the price";
    EXPECT_EQ(+m[1].price, 3060);
    EXPECT_EQ(+m[1].average, 3055);
    EXPECT_EQ(+m[1].openInterest, 800u);
    EXPECT_EQ(+m[1].counter44, 3);
    EXPECT_EQ(+m[1].counter46, 4);
    EXPECT_EQ(+m[1].counter48, 12);
    // Stored as each minute's own volume and amount.
    EXPECT_EQ(+m[1].volume, 10);
    EXPECT_EQ(+m[2].volume, 0) << "the running volume never falls";
    EXPECT_EQ(+m[2].amount, 0) << "a missing amount takes the one before";
    EXPECT_NE(+m[3].average, 3058) << "a traded minute without average does not repeat the one before";
    EXPECT_EQ(+m[3].volume, 15);
    EXPECT_EQ(+m[3].amount, 90000 - 30600);
    EXPECT_EQ(+m[4].price, 3080);
    EXPECT_EQ(+m[4].openInterest, 820u);
    EXPECT_EQ(+m[4].volume, 0);
    EXPECT_EQ(+m[240].price, 3080);
    // A day the file does not hold shows no minutes.
    v->ShowDay(D(2024, 9, 30).ToPackTime());
    EXPECT_EQ(v->MultiTrend.GetDay(0)->GetMinuteCount(), 0);
}

// A day stored without averages (the short record form) beside today: the
// earlier day's average line follows its own trades, not one flat value.
TEST_F(TrendHistory, EarlierDayWithoutStoredAverageDrawsItsRunningAverage)
{
    TRendForm* v = Open(future);
    ASSERT_NE(v, nullptr);
    const STKINFO* info = GetStockInfo(future);
    ASSERT_NE(info, nullptr);
    const double unit = info->tradeUnit ? info->tradeUnit : 1, divisor = info->priceDivisor ? info->priceDivisor : 1;
    struct Trade {
        int32_t price;
        double volume;  // this minute's own; 0 for no trade
    };
    // The price falls all day; minute 3 has no trade.
    const Trade trades[] = {{72400, 10}, {72200, 20}, {71900, 30}, {0, 0}, {71600, 40}, {71500, 5}};
    std::vector<HistoryMinute> minutes;
    double volume = 0, amount = 0;
    for (const Trade& t : trades) {
        volume += t.volume;
        amount += unit * t.price * t.volume / divisor;
        minutes.push_back(t.price ? HistoryMinute{t.price, 0, 900, volume, amount, 0, 0, 0} : HistoryMinute{});
    }
    WriteHistory(future, {{D(2024, 10, 4), 72000, 72000, 800, minutes}});
    v->ShowDay(D(2024, 10, 7).ToPackTime());
    Recall(v, 1);
    ASSERT_EQ(Dates(v), (std::vector<std::string>{"2024-10-04 h", "2024-10-07"}));
    const TRENDDATA* m = v->MultiTrend.GetDay(0)->GetMinutes();
    ASSERT_NE(m, nullptr);
    double sumPV = 0, sumV = 0, expected = 0;
    for (size_t k = 0; k < std::size(trades); ++k) {
        sumPV += double(trades[k].price) * trades[k].volume;
        sumV += trades[k].volume;
        if (trades[k].volume > 0) expected = sumPV / sumV;  // a minute without trade keeps the one before
        EXPECT_NEAR(m[k].average, expected, 1.0) << "minute " << k;
    }
    EXPECT_LT(m[5].average, m[0].average - 300) << "the average follows the falling price";
}

TEST_F(TrendHistory, FirstMinuteWithoutTradeStartsAtTheTypesReferencePrice)
{
    TRendForm* v = Open(future);
    ASSERT_NE(v, nullptr);
    struct Case {
        uint8_t kind;
        int32_t prevSettle;
        int32_t expected;
    };
    // Below 100, from 200 on, and 130 start at the close; the others at the
    // settlement, or the close when there is none.
    const Case cases[] = {{100, 3050, 3050}, {100, 0, 3000}, {130, 3050, 3000}, {10, 3050, 3000},
                          {210, 3050, 3000}, {112, 3050, 3050}};
    uint8_t& kind = MarketTable[2]->info.types[0].kind;
    const uint8_t saved = kind;
    for (const Case& c : cases) {
        kind = c.kind;
        TRENDHEAD header{};
        header.prevClose = 3000;
        header.prevSettle = c.prevSettle;
        header.prevOpenInterest = 55;
        TRENDDATA r[3]{};
        r[1].price = 3100;
        r[1].volume = 5;
        r[1].amount = 15500;
        v->FillHistoryGaps(r, 3, header, future);
        EXPECT_EQ(+r[0].price, c.expected) << int(c.kind);
        EXPECT_EQ(+r[0].openInterest, 55u);
        EXPECT_EQ(+r[2].price, 3100);
        EXPECT_EQ(+r[2].volume, 5);
        EXPECT_EQ(+r[2].amount, 15500);
    }
    kind = saved;
}

TEST_F(TrendHistory, RecallOfRecentDaysSkipsClosedDays)
{
    TRendForm* v = Open(future);
    ASSERT_NE(v, nullptr);
    v->ShowDay(D(2024, 10, 7).ToPackTime());
    ASSERT_EQ(Dates(v), std::vector<std::string>{"2024-10-07"});
    v->requests.clear();
    // Today alone already: nothing happens, not even a redraw.
    Recall(v, 0);
    EXPECT_TRUE(v->requests.empty());

    // A chosen history day: "最近3日" makes it today and adds the two
    // trading days before, over the weekend and the holiday.
    v->ShowDay(D(2024, 9, 27).ToPackTime());
    ASSERT_EQ(Dates(v), std::vector<std::string>{"2024-09-27 h"});
    v->requests.clear();
    Recall(v, 2);
    EXPECT_EQ(Dates(v), (std::vector<std::string>{"2024-09-30 h", "2024-10-04 h", "2024-10-07"}));
    EXPECT_EQ(v->requests, std::vector<std::string>{"refresh"});

    Recall(v, 4);
    EXPECT_EQ(Dates(v), (std::vector<std::string>{"2024-09-26 h", "2024-09-27 h", "2024-09-30 h", "2024-10-04 h",
                                                  "2024-10-07"}));
    Recall(v, 1);
    EXPECT_EQ(Dates(v), (std::vector<std::string>{"2024-10-04 h", "2024-10-07"})) << "the three oldest go";
    Recall(v, 0);
    EXPECT_EQ(Dates(v), std::vector<std::string>{"2024-10-07"});
}

TEST_F(TrendHistory, ChosenDateShowsTheTradingDayOnOrBeforeIt)
{
    TRendForm* v = Open(future);
    ASSERT_NE(v, nullptr);
    struct Case {
        DATETIME chosen;
        const char* shown;
    };
    const Case cases[] = {
        {D(2024, 10, 6), "2024-10-04 h"},  // a Sunday: the Friday
        {D(2024, 10, 3), "2024-09-30 h"},  // a holiday: the day before it
        {D(2024, 10, 9), "2024-10-07"},    // after today: today, live
        {D(2024, 10, 4), "2024-10-04 h"},
        {D(2024, 10, 7), "2024-10-07"},  // today's date: live
    };
    for (const Case& c : cases) {
        v->ShowDay(c.chosen.ToPackTime());
        EXPECT_EQ(Dates(v), std::vector<std::string>{c.shown}) << time_fixture::Show(c.chosen);
    }
    // Several days shown: only one remains.
    Recall(v, 3);
    ASSERT_EQ(v->MultiTrend.GetDayCount(), 4);
    v->requests.clear();
    v->ShowDay(D(2024, 10, 7).ToPackTime());
    EXPECT_EQ(Dates(v), std::vector<std::string>{"2024-10-07"});
    EXPECT_EQ(v->requests, std::vector<std::string>{"refresh"});
    v->requests.clear();
    v->ShowDay(D(2024, 10, 7).ToPackTime());
    EXPECT_TRUE(v->requests.empty()) << "the day shown already";
}

TEST_F(TrendHistory, NightMarketDaysSkipTheWeekend)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    // The night session of Tuesday has begun by Monday's evening.
    MarketTable[1]->marketClock = D(2024, 10, 7, 22, 0);
    ASSERT_TRUE(MarketTable[1]->GetTradeDate().SameDate(D(2024, 10, 8)));
    v->ShowDay(D(2024, 10, 8).ToPackTime());
    Recall(v, 3);
    // No holiday for this market: the weekend only.
    EXPECT_EQ(Dates(v), (std::vector<std::string>{"2024-10-03 h", "2024-10-04 h", "2024-10-07 h", "2024-10-08"}));
}

TEST_F(TrendHistory, DatePickerOpensOnTodaySizedAroundItsCalendar)
{
    SetLocalTimeSource([](SYSTEMTIME* st) {
        *st = SYSTEMTIME{};
        st->wYear = 2024;
        st->wMonth = 10;
        st->wDay = 9;
        st->wHour = 11;
    });
    TDatePickerDlg dialog(nullptr);
    const int w = dialog.MonthCalendar1->Width, h = dialog.MonthCalendar1->Height;
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);
    dialog.FitToCalendar();
    const int b = GetSystemMetrics(SM_CXBORDER), c = GetSystemMetrics(SM_CYCAPTION);
    EXPECT_EQ(dialog.Width, w + 2 * b + 4);
    EXPECT_EQ(dialog.Height, h + dialog.Button1->Height + b + c + 18);
    EXPECT_EQ(dialog.Button1->Top, h + 7);
    EXPECT_EQ(dialog.Button2->Top, h + 7);
    EXPECT_EQ(dialog.Button2->Left, dialog.Width - dialog.Button2->Width - 12);
    EXPECT_EQ(dialog.Button1->Left, dialog.Width - dialog.Button2->Width - dialog.Button1->Width - 17);
    unsigned short y = 0, m = 0, d = 0;
    const TDateTime shown = dialog.MonthCalendar1->Date;
    ASSERT_TRUE(shown.DecodeDate(&y, &m, &d));
    EXPECT_EQ(y * 10000 + m * 100 + d, 20241009);
}

TEST_F(TrendHistory, TickZoomLevelsGiveTheirWidths)
{
    TRendForm* v = Open(future);
    ASSERT_NE(v, nullptr);
    const std::pair<int32_t, float> cases[] = {{0, 0.25f}, {1, 0.5f}, {2, 1.0f}, {5, 4.0f}};
    for (const auto& [level, width] : cases) {
        v->requests.clear();
        v->SetTickZoom(level);
        EXPECT_EQ(v->TickChart.zoom, width) << level;
        EXPECT_EQ(v->requests, std::vector<std::string>{"reload"});
    }
}

TEST_F(TrendHistory, DisplayOptionsRedrawWhatTheyTouch)
{
    TRendForm* v = Open(future);
    ASSERT_NE(v, nullptr);
    ConfigureMgr* settings = ConfigureMgr::Instance();
    struct Case {
        uint32_t bit;
        std::vector<std::string> requests;
    };
    // Side panel to the left lays out again (its resize redraws); the chart
    // options redraw, the order lines reload.
    const Case cases[] = {{2, {"refresh"}},  {3, {"refresh"}}, {10, {"refresh"}},
                          {12, {"refresh"}}, {13, {"refresh"}}, {14, {"reload"}}, {0, {}}};
    uint32_t property = v->attr.property;
    for (const Case& c : cases) {
        property ^= 1u << c.bit;
        settings->SetInt(3, "UI", "Property", int32_t(property));
        v->requests.clear();
        v->TickBrowse = 1;
        v->ApplyViewOptions();
        EXPECT_EQ(v->requests, c.requests) << c.bit;
        EXPECT_EQ(v->attr.property, property);
        EXPECT_EQ(v->Panel1->Align == alLeft, (property & 4u) != 0);
        EXPECT_EQ(v->TickChart.showAverage != 0, (property & 0x400u) == 0);
        EXPECT_EQ(v->TickBrowse, c.bit == 0 ? 0 : 1) << "the tick list leaves its frozen mode";
    }
    // Nothing changed: nothing drawn.
    v->requests.clear();
    v->ApplyViewOptions();
    EXPECT_TRUE(v->requests.empty());
    settings->SetInt(3, "UI", "Property", 0);
}

}  // namespace

namespace {

TEST_F(TrendHistory, OverlayItemShowsItsHotKey)
{
    TRendForm* v = Open(future);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v->N13->Caption.c_str()), "商品叠加      CTRL+O") << "the default key";
    harness->host.hotKeys = {{67, "Alt+O"}};
    v->UpdateHotKeyCaptions();
    EXPECT_EQ(std::string(v->N13->Caption.c_str()), "商品叠加      Alt+O");
    harness->host.hotKeys.clear();
}

}  // namespace
