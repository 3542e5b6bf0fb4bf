// The texts of the trend chart outside the chart proper: the live quote in
// the title strip, the loading bar that stands in its place while the data
// download, and the read-out box of the point under the cross-hair.
#include "rend_form.h"

#include "chart_math.h"
#include "foundation/display_settings.h"
#include "foundation/string_helpers.h"
#include "marketdata/market_data.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/stock_lookup.h"
#include "platform/canvas/gdi.h"
#include "vcl/stdctrls.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Numbers count from 1 while ThemeColors counts from 0, so Colour(1) reads ThemeColors[0]. A
// number below 1 would index before the table.
COLORREF Colour(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])); }

SIZE Extent(HDC dc, const char* text)
{
    // Starts at zero so that a failed measurement yields an empty extent and not stray values.
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &s);
    return s;
}

// The window's own device context when none is given.
class TargetDC {
public:
    // Keeps the window only when the context had to be fetched here. The destructor takes a null
    // window to mean that the context belongs to the caller and must not be released.
    TargetDC(HDC given, HWND window) : window(given ? nullptr : window), dc(given ? given : ::GetDC(window)) {}
    ~TargetDC()
    {
        if (window) ::ReleaseDC(window, dc);
    }
    // A copy would release the same context a second time.
    TargetDC(const TargetDC&) = delete;
    TargetDC& operator=(const TargetDC&) = delete;
    operator HDC() const { return dc; }

private:
    HWND window;
    HDC dc;
};

void SetLabel(TLabel* label, const char* text, COLORREF colour)
{
    label->Caption = text;
    label->Font->Color = TColor(colour);
}

// Zero falls through both comparisons to Colour(20), the neutral case.
COLORREF SignColour(double change) { return change > 0 ? Colour(21) : change < 0 ? Colour(19) : Colour(20); }

}  // namespace

// ---- title strip ----

void TRendForm::DrawQuoteSummary(int32_t x, HDC given)
{
    // While LoadProgress is not 100 the strip belongs to the loading bar, so the two never paint
    // over each other.
    if (LoadProgress != 100 || Panel1->Visible) return;
    if (!given && !HandleAllocated()) return;
    const STKINFO* info = GetStockInfo(attr.stock);
    TMarketData* market = StockMarket(attr.stock);
    // The index is checked against stockCount here because reals is indexed with it below.
    if (!info || !market || attr.stock.index >= market->stockCount) return;
    TargetDC dc(given, given ? nullptr : GetHandle());
    RECT strip{x, 3, ClientWidth - 1, 18};
    HBRUSH background = CreateSolidBrush(Colour(1));
    if (strip.right > strip.left) FillRect(dc, &strip, background);
    DeleteObject(background);

    const STKREAL& quote = market->reals[attr.stock.index];
    const uint8_t typeKind = market->TypeKind(info->type);
    HFONT font = CreateStyleFont(16);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = GetTextColor(dc);

    // The time is stored as three bytes, lowest first. Hours of 24 and more stand for the time
    // after midnight, so 25 becomes 1. The value is then rebuilt from the low 12 bits, which hold
    // what lies below the hour, and the hour from bit 12 up; anything higher is dropped.
    const uint32_t packed = uint32_t(quote.time[0]) | uint32_t(quote.time[1]) << 8 | uint32_t(quote.time[2]) << 16;
    uint32_t hour = PackSecHour(packed);
    if (hour > 23) hour -= 24;
    PACKSECTIME time = (packed & 0xFFF) | hour << 12;
    if (ReferMgr) time = ReferMgr->MarketHourToRefer(attr.stock.market, time);
    const int decimals = int(info->serverByte);
    // A divisor of 0 in the record counts as 1. A raw price of 12340 with divisor 1000 and two
    // decimals prints as 12.34.
    const double divisor = info->priceDivisor ? double(info->priceDivisor) : 1.0;
    const int32_t reference = ValidQuoteValue(GetBasePrice(info));
    char caption[48], value[64];
    // Draws a caption and its value side by side and moves x past both plus 8 pixels. With x at
    // 200, a caption of 40 and a value of 50 pixels, the next pair starts at 298. Since x is
    // captured by reference, it marks the end of the text once the last pair is drawn.
    auto pair = [&](const char* text, const char* shown, COLORREF colour) {
        SetTextColor(dc, Colour(30));
        TextOutA(dc, x, 3, text, int(std::strlen(text)));
        const int32_t w = Extent(dc, text).cx;
        SetTextColor(dc, colour);
        TextOutA(dc, x + w, 3, shown, int(std::strlen(shown)));
        x += w + Extent(dc, shown).cx + 8;
    };
    // A raw value of 0 means no price and prints as dashes.
    auto price = [&](const char* text, int32_t raw, COLORREF colour) {
        if (raw != 0)
            std::snprintf(value, sizeof value, "%.*f", decimals, raw / divisor);
        else
            std::snprintf(value, sizeof value, "---");
        pair(text, value, colour);
    };

    std::snprintf(caption, sizeof caption, "[%02u:%02u:%02u] 最新:", unsigned(PackSecHour(time)),
                  unsigned(PackSecMinute(time)), unsigned(PackSecSecond(time)));
    const int32_t last = ValidQuoteValue(quote.last);
    // The percentage needs both prices: a last of 10500 against a reference of 10000 gives +5.00%.
    // Without a reference the price stands alone, which also avoids dividing by zero. The
    // subtraction is done in double so that it cannot overflow.
    if (last != 0 && reference != 0)
        std::snprintf(value, sizeof value, "%.*f %+.2f%%", decimals, last / divisor,
                      (double(last) - reference) * 100.0 / reference);
    else if (last != 0)
        std::snprintf(value, sizeof value, "%.*f", decimals, last / divisor);
    else
        std::snprintf(value, sizeof value, "---");
    pair(caption, value, GetPriceColor(last, reference));
    // Packed record: its fields are read by value.
    const int32_t open = quote.open, high = quote.high, low = quote.low;
    const std::pair<const char*, int32_t> prices[] = {{"今开:", open}, {"最高:", high}, {"最低:", low}};
    for (const auto& [text, raw] : prices) {
        // Filtered once, so that the text and the colour are chosen from the same value.
        const int32_t v = ValidQuoteValue(raw);
        price(text, v, GetPriceColor(v, reference));
    }
    // This choice changes the caption alone; the number shown is the same reference in both cases.
    const bool settled = typeKind >= 100 && typeKind <= 199 && typeKind != 130;
    price(settled ? "昨结:" : "昨收:", reference, Colour(20));

    // The context may be the caller's, so its colour, mode and font go back as they were. The font
    // has to be deselected before it is deleted.
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    if (oldFont) SelectObject(dc, oldFont);
    if (font) DeleteObject(font);
    if (OverlaysShown()) {
        // The legend follows the summary; where the cursor routines redraw
        // the summary from stays as it was.
        const int32_t savedX = LegendX, savedY = LegendY;
        LegendX = x;
        LegendY = 3;
        DrawOverlayLegend(dc);
        LegendX = savedX;
        LegendY = savedY;
    }
    // Here x is the end of the last price pair; the legend does not count, as it was drawn from
    // LegendX. The result is relative to a point 143 pixels right of the chart's left edge.
    TitleTextEnd = x - (ChartRect.left + 143);
    DrawOverlayButton(dc);
    DrawOptionsButton(dc);
}

// ---- loading bar ----

void TRendForm::SetLoadProgress(int32_t percent)
{
    // The new value is stored before drawing because DrawLoadProgress reads the member. At 100 no
    // bar is drawn, but the visible side pages still get their title, so they see the end of the
    // download too. Repeating the same percentage does nothing.
    if (percent == LoadProgress) return;
    LoadProgress = percent;
    if (percent != 100) DrawLoadProgress(nullptr);
    if (Panel2->Visible) SetTickPageTitle(percent);
    if (Panel3->Visible) SetPriceVolumePageTitle(percent);
}

void TRendForm::DrawLoadProgress(HDC given)
{
    if (LoadProgress == 100) return;
    const int32_t width = ChartRect.right - ChartRect.left;
    if (width < 4) return;
    if (!given && !HandleAllocated()) return;
    TargetDC dc(given, given ? nullptr : GetHandle());
    // Clamped so that the bar stays within the chart's left and right edges. At 37 percent, a
    // chart 400 pixels wide gets a bar of 148.
    const int32_t shown = std::clamp(LoadProgress, 0, 100);
    RECT bar{ChartRect.left, ChartRect.top, ChartRect.left + width * shown / 100, ChartRect.top + 18};
    HBRUSH brush = CreateSolidBrush(Colour(33));
    FillRect(dc, &bar, brush);
    DeleteObject(brush);
    HFONT font = CreateStyleFont(16);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    // SetTextColor returns the colour it replaces, which is kept for the restore below.
    const COLORREF oldColour = SetTextColor(dc, Colour(1));
    char text[16];
    std::snprintf(text, sizeof text, "%u%%", unsigned(LoadProgress));
    TextOutA(dc, ChartRect.left + 2, ChartRect.top + 3, text, int(std::strlen(text)));
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    if (oldFont) SelectObject(dc, oldFont);
    if (font) DeleteObject(font);
}

// ---- read-out box ----

namespace {

// One label with its Top in each of the two layouts of the box, so that a single loop can switch
// between them.
struct ReadoutPlace {
    TLabel* label;
    int full;
    int compact;  // -1 hidden
};

// Captions, places (compact without the change rows), the box's height and
// the value colours reset.
void PrepareReadout(TRendForm& v, uint8_t marketKind, bool hideChange)
{
    v.Label5->Caption = "均价";
    v.Label11->Caption = marketKind == 0 || marketKind == 6 ? "金额" : "持仓";
    // The compact layout drops the four labels of the change and its percentage and moves the six
    // labels below them up by 58 pixels, for example Label4 from 132 to 74. A change to one column
    // of numbers has to keep this shift uniform.
    const ReadoutPlace places[] = {{v.Label1, 4, 4},     {v.Label6, 17, 17},    {v.Label13, 29, 29},
                                   {v.Label2, 45, 45},   {v.Label7, 58, 58},    {v.Label3, 74, -1},
                                   {v.Label8, 87, -1},   {v.Label16, 103, -1},  {v.Label17, 116, -1},
                                   {v.Label4, 132, 74},  {v.Label9, 145, 87},   {v.Label5, 161, 103},
                                   {v.Label10, 174, 116}, {v.Label11, 190, 132}, {v.Label12, 203, 145}};
    for (const ReadoutPlace& p : places) {
        const int top = hideChange ? p.compact : p.full;
        p.label->Visible = top >= 0;
        p.label->Left = 2;
        if (top >= 0) p.label->Top = top;
    }
    // Label12 is the lowest label in both layouts, so its bottom edge sets the height. This must
    // follow the loop that places it.
    v.WatchPage->Height = v.Label12->Top + v.Label12->Height + 2;
    // SetLabel leaves the colours of the last point behind. Without this reset, the dashes of an
    // empty read-out would keep them.
    for (TLabel* l : {v.Label6, v.Label13, v.Label7, v.Label8, v.Label17, v.Label10})
        l->Font->Color = TColor(Colour(31));
    for (TLabel* l : {v.Label9, v.Label12}) l->Font->Color = TColor(Colour(33));
}

}  // namespace

// Fills the box for a minute point; x serves to look up the average price at that position. With
// hideChange the compact layout is used, and price and average take the neutral colour. The layout
// is prepared before the data are checked, so the empty read-out has valid places too.
void TRendForm::FillReadout(int32_t x, const TRENDPOINT* point, bool hideChange)
{
    const STKINFO* info = GetStockInfo(attr.stock);
    TMarketData* market = StockMarket(attr.stock);
    const uint8_t kind = market ? market->info.kind : 0;
    PrepareReadout(*this, kind, hideChange);
    if (!point || !info || !market) {
        // A missing point is noted in requests; missing stock data are not.
        if (!point) requests.push_back("readout -");
        Label6->Caption = "------";
        Label13->Caption = "";
        for (TLabel* l : {Label7, Label8, Label17, Label9, Label10, Label12}) l->Caption = "------";
        return;
    }

    const int decimals = ShowConverted ? int(ConvertedDecimals) : int(info->serverByte);
    const double f = ShowConverted ? CurrencyFactor : 1.0;
    const double divisor = info->priceDivisor ? double(info->priceDivisor) : 1.0;
    const double unit = info->volumeUnit ? double(info->volumeUnit) : 1.0;
    const int32_t reference = ValidQuoteValue(GetBasePrice(info));
    char format[16], text[64];
    // Builds the price format at run time: two decimals give "%-8.2f", left-aligned and padded to
    // eight characters.
    std::snprintf(format, sizeof format, "%%-8.%df", decimals);

    // A negative cursorDay means no day is picked, and the last day is used. If GetDay finds none,
    // the market's trade date stands in below.
    const int32_t dayIndex = MultiTrend.cursorDay >= 0 ? MultiTrend.cursorDay : MultiTrend.GetDayCount() - 1;
    const _TickData* day = MultiTrend.GetDay(dayIndex);
    DATETIME when = ToCalendarDate(attr.stock.market, day ? day->tradeDate : market->GetTradeDate());
    int32_t hour = point->hour;
    // A day market on a night axis has its hours moved past midnight.
    if (hour >= 24 && !market->HasNightSession()) hour -= 24;
    when.hour = hour;
    when.minute = point->minute;
    when.second = 0;
    // The whole date is taken back from this step and the next, not just the hour, so Label6 and
    // Label13 print a date and time that belong together.
    when = DATETIME::FoldNightHour(when, market->GetFridayNightLimit());
    if (ReferMgr) when = ReferMgr->MarketDateTimeToRefer(attr.stock.market, when);
    std::snprintf(text, sizeof text, "%d%02d%02d", int(when.year), int(when.month), int(when.day));
    Label6->Caption = text;
    std::snprintf(text, sizeof text, "%02d:%02d", int(when.hour), int(when.minute));
    Label13->Caption = text;

    const int32_t price = ValidQuoteValue(point->price);
    std::snprintf(text, sizeof text, format, price * f / divisor);
    SetLabel(Label7, text, hideChange ? Colour(20) : GetPriceColor(price, reference));
    // The change is converted and cut to whole raw units. With price 10500, reference 10000 and a
    // factor of 0.9 it is 450; dividing by the converted reference of 9000 gives +5.00%, so the
    // percentage does not depend on the currency.
    const int32_t change = trend_math::Trunc((double(price) - reference) * f);
    std::snprintf(text, sizeof text, format, change / divisor);
    SetLabel(Label8, text, SignColour(change));
    if (reference != 0)
        std::snprintf(text, sizeof text, "%+.2f%%", change * 100.0 / (reference * f));
    else
        std::snprintf(text, sizeof text, "------");
    SetLabel(Label17, text, SignColour(change));
    std::snprintf(text, sizeof text, "%-.0f", point->volume / unit);
    Label9->Caption = text;
    const double average = MultiTrend.AveragePriceAt(x);
    std::snprintf(text, sizeof text, format, average / divisor * f);
    SetLabel(Label10, text,
             hideChange ? Colour(20) : GetPriceColor(trend_math::Trunc(average * f), reference));
    // The last row depends on the market kind: turnover for 0, 2 and 6, a fixed 0 for 3, and open
    // interest for the others.
    if (kind == 0 || kind == 2 || kind == 6)
        std::snprintf(text, sizeof text, "%-.0f", point->amount);
    else if (kind == 3)
        std::snprintf(text, sizeof text, "%-.0f", 0.0);
    else
        std::snprintf(text, sizeof text, "%u", point->openInterest);
    Label12->Caption = text;
}

// Chooses between the two fillers. In tick mode a valid cursorTick shows that trade; an index out
// of range falls through to the minute point.
void TRendForm::FillReadout(const TRENDPOINT* point)
{
    if (point && IsTickMode()) {
        const int32_t k = TickChart.cursorTick;
        if (k >= 0 && k < TickChart.GetCount()) {
            FillReadout(point->x, &TickChart.GetTicks()[k]);
            return;
        }
    }
    const int32_t dayIndex = MultiTrend.cursorDay >= 0 ? MultiTrend.cursorDay : MultiTrend.GetDayCount() - 1;
    const _TickData* day = MultiTrend.GetDay(dayIndex);
    // The change rows are hidden on a history day: the reference is taken from the stock's record,
    // without regard to the day under the cursor.
    FillReadout(point ? point->x : 0, point, point && day && day->isHistory);
}

void TRendForm::FillReadout(int32_t x, const TICKREC* tick)
{
    const STKINFO* info = GetStockInfo(attr.stock);
    TMarketData* market = StockMarket(attr.stock);
    if (!tick || !info || !market) {
        // The overload for minute points draws the dashes, so both kinds of read-out look alike
        // when empty.
        FillReadout(x, static_cast<const TRENDPOINT*>(nullptr), false);
        return;
    }
    const uint8_t kind = market->info.kind;
    PrepareReadout(*this, kind, false);
    const int decimals = ShowConverted ? int(ConvertedDecimals) : int(info->serverByte);
    // The chart's prices are shown converted; so are the tick's.
    const double f = ShowConverted ? CurrencyFactor : 1.0;
    const double divisor = info->priceDivisor ? double(info->priceDivisor) : 1.0;
    const double unit = info->volumeUnit ? double(info->volumeUnit) : 1.0;
    const int32_t reference = ValidQuoteValue(GetBasePrice(info));
    char format[16], text[64];
    std::snprintf(format, sizeof format, "%%-8.%df", decimals);

    // The tick's time holds month, day, hour and minute but no year, which is borrowed from the
    // trade date. Label6 therefore shows month and day alone.
    const PACKSECTIME time = tick->time;
    PACKTIME when = MakePackTime(uint32_t(market->GetTradeDate().year), PackSecMonth(time), PackSecDay(time),
                                 PackSecHour(time), PackSecMinute(time));
    if (ReferMgr) when = ReferMgr->MarketTimeToRefer(attr.stock.market, when);
    std::snprintf(text, sizeof text, "%02u-%02u", unsigned(PackTimeMonth(when)), unsigned(PackTimeDay(when)));
    Label6->Caption = text;
    std::snprintf(text, sizeof text, "%02u:%02u", unsigned(PackTimeHour(when)), unsigned(PackTimeMinute(when)));
    Label13->Caption = text;

    const int32_t price = tick->price;  // packed record: read by value
    const COLORREF priceColour = GetPriceColor(price, reference);
    std::snprintf(text, sizeof text, format, price * f / divisor);
    SetLabel(Label7, text, priceColour);
    // Kept in unconverted units here. The factor is applied when the change is printed, and the
    // percentage needs none because it would cancel out.
    const int32_t change = ValidQuoteValue(price) - reference;
    std::snprintf(text, sizeof text, format, change * f / divisor);
    SetLabel(Label8, text, SignColour(change));
    if (reference != 0)
        std::snprintf(text, sizeof text, "%+.2f%%", change * 100.0 / reference);
    else
        std::snprintf(text, sizeof text, "------");
    SetLabel(Label17, text, priceColour);
    const double volume = tick->volume;
    std::snprintf(text, sizeof text, "%-.0f", volume / unit);
    Label9->Caption = text;
    const int32_t average = TickChart.AveragePriceAt(x);
    std::snprintf(text, sizeof text, format, average * f / divisor);
    SetLabel(Label10, text, GetPriceColor(average, reference));
    // For these kinds the row shows dashes, as the tick read-out puts nothing but open interest
    // here.
    if (kind == 0 || kind == 2 || kind == 3 || kind == 6)
        std::snprintf(text, sizeof text, "------");
    else
        std::snprintf(text, sizeof text, "%u", uint32_t(tick->openInterest));
    Label12->Caption = text;
}
