// The price-volume page of a trend chart's side panel: the day's volume per
// price level by side, drawn against the chart's price axis, with a hover
// line and read-out, the sides' average prices and shares and, for futures,
// the shares of the trade natures.
#include "draw_view.h"
#include "price_volume_dialog.h"

#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "marketdata/data_agent.h"
#include "marketdata/date_time.h"
#include "marketdata/market_data.h"
#include "marketdata/market_files.h"
#include "marketdata/stock_lookup.h"
#include "view_helpers.h"
#include "uitoolkit/vemotabset.h"
#include "view_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Style numbers count from 1, so number 31 reads ThemeColors[30] and 0 would read before the
// table.
COLORREF Style(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])); }

void Line(HDC dc, int x1, int y1, int x2, int y2)
{
    // LineTo leaves out the end point: a line from x1 to x2 covers x1 to x2 - 1, and a line
    // between two equal points draws nothing. Bars of length 0 depend on that.
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

void PenLine(HDC dc, COLORREF colour, int x1, int y1, int x2, int y2)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    Line(dc, x1, y1, x2, y2);
    // The old pen goes back first, because GDI does not delete a pen that is still selected into a
    // dc.
    SelectObject(dc, old);
    DeleteObject(pen);
}

void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    // Bars of width 0 and pieces whose edges cross end here, so callers may pass computed edges
    // unchecked. FillRect leaves out the right and bottom edges, so neighbouring pieces can share
    // a coordinate.
    if (right <= left || bottom <= top) return;
    RECT r{left, top, right, bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void PutText(HDC dc, HFONT font, COLORREF colour, int left, int top, int right, int bottom, const char* text, UINT align)
{
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    RECT r{left, top, right, bottom};
    // DT_VCENTER only works together with DT_SINGLELINE, so both are added for each caller. The
    // background mode is not set here; the painters switch it to TRANSPARENT beforehand.
    DrawTextA(dc, text, -1, &r, align | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
}

// A packed tick time on the market's trading year, night hours after
// midnight counted on from the evening's date.
DATETIME TickTime(PACKSECTIME packed, int32_t year, const TMarketData* market)
{
    // The packed time carries no year, so the caller supplies it. Ticks and range limits must both
    // be in this unfolded form before they are compared.
    DATETIME d;
    d.Set(year, int32_t(PackSecMonth(packed)), int32_t(PackSecDay(packed)), int32_t(PackSecHour(packed)),
          int32_t(PackSecMinute(packed)), int32_t(PackSecSecond(packed)));
    return DATETIME::UnfoldNightHour(d, market->GetFridayNightLimit(), market->HasNightSession(), market->info.close);
}

// Where a raw price lies on the page's price axis.
int LevelY(int32_t price, int32_t high, int32_t low, int areaBottom)
{
    // The high lands on y 36 and the low on areaBottom. With high 200, low 100 and areaBottom 335,
    // price 150 gives f 0.5 and y int(299 * 0.5 + 36) = 185. Callers must rule out high == low,
    // which would divide by zero. Prices outside the axis are not clamped and land outside the
    // area.
    const float f = float(price - low) / float(high - low);
    return int(float(areaBottom - 36) * (1.0f - f) + 36.0f);
}

// The level last added to in one map: trades run at the same price for a
// while, so most ticks skip the search.
struct LevelCursor {
    // Inserting into a std::map leaves its iterators valid, so the remembered position survives
    // new levels. It does not survive clear(), and it belongs to one map, hence a separate cursor
    // per map that lives for a single pass.
    std::map<int32_t, int64_t>::iterator at;
    bool valid = false;
    int64_t Add(std::map<int32_t, int64_t>& levels, int32_t price, int64_t volume)
    {
        if (!valid || at->first != price) {
            at = levels.try_emplace(price, 0).first;
            valid = true;
        }
        // Returning the level's new total lets the caller keep the largest level up to date
        // without a second pass over the map.
        return at->second += volume;
    }
};

}  // namespace

// ---- statistics ----

void TDrawView::PriceVolumeStatistics()
{
    // The maps are emptied before the checks below, so a return without ticks, market or stock
    // leaves no levels to draw or to hover over.
    AllVolumes.clear();
    BuyVolumes.clear();
    SellVolumes.clear();
    if (TickAgent == -1) return;
    const CDataAgent* agent = GetDataAgent(TickAgent);
    if (!agent) return;
    const void* records = nullptr;
    int32_t count = 0;
    agent->GetRecords(&records, &count);
    const TICKREC* ticks = static_cast<const TICKREC*>(records);
    if (!ticks || count <= 0) return;
    const TMarketData* market = StockMarket(attr.stock);
    const STKINFO* info = GetStockInfo(attr.stock);
    if (!market || !info) return;

    MaxSideVolume = 0;
    MaxAllVolume = 0;
    // 64-bit sums: a stock's day in shares passes 2^31.
    int64_t natures[12] = {};
    double buyAmount = 0, buyVolume = 0, sellAmount = 0, sellVolume = 0;
    int64_t total = 0;

    // Taken from the folded clock, that is from the trading date, since the ticks themselves hold
    // no year.
    const int32_t year = DATETIME::FoldNightHour(market->marketClock, market->GetFridayNightLimit()).year;
    DATETIME start, end;
    const int32_t window = TimeLimit;
    if (window == 1) {
        // The last minutes are counted back from the newest tick, not from the clock, so the range
        // still holds trades when the last one is some time ago. This mode has no upper limit.
        start = TickTime(ticks[count - 1].time, year, market);
        for (int32_t i = 0; i < TimeParam1; ++i) start.PrevMinute();
    } else if (window == 2) {
        start = market->marketClock;
        // Minutes of 1440 and above give hours past 23 on purpose: 1560 becomes hour 26, minute 0,
        // which is how TickTime counts the hours after midnight.
        start.hour = TimeParam1 / 60;
        start.minute = TimeParam1 % 60;
        end = market->marketClock;
        end.hour = TimeParam2 / 60;
        end.minute = TimeParam2 % 60;
    }
    // VolLimit is in units of volumeUnit while ticks carry raw volume: a limit of 5 with a unit of
    // 100 drops ticks below 500.
    const double least = double(info->volumeUnit) * double(VolLimit);
    const bool futures = market->info.kind == 1;
    const STKREAL* quote = market->reals ? &market->reals[attr.stock.index] : nullptr;
    LevelCursor buyLevel, sellLevel, allLevel;
    // Gives the first tick something to measure its change in open interest against; without a
    // quote that is 0.
    double previousInterest = quote ? double(quote->prevOpenInterest) : 0.0;

    for (int32_t i = 0; i < count; ++i) {
        const TICKREC& tick = ticks[i];
        const double interest = double(tick.openInterest);
        const double before = previousInterest;
        // Moved on before the filters below, so a kept tick is compared with the tick directly
        // before it, even when that one was filtered out. Updating it after them would book the
        // skipped ticks' changes on the next kept one.
        previousInterest = interest;
        if (tick.volume < least) continue;
        if (window == 1 || window == 2) {
            const DATETIME t = TickTime(tick.time, year, market);
            if (t < start || (window == 2 && t > end)) continue;
        }
        const int32_t p = tick.price;
        // A NaN passes the volume filter, as comparisons with it are false, and converting a
        // non-finite value to an integer is undefined. Such a tick counts as volume 0 but still
        // enters its price level.
        const int64_t v = std::isfinite(tick.volume) ? int64_t(tick.volume) : 0;
        // Any side other than 1 goes to the sell maps and sums. The index page builds on this: it
        // shows SellVolumes and AvgSellPrice as the figures for all trades.
        if (tick.side == 1) {
            MaxSideVolume = std::max(MaxSideVolume, buyLevel.Add(BuyVolumes, p, v));
            buyAmount += double(p) * double(v);
            buyVolume += double(v);
        } else {
            MaxSideVolume = std::max(MaxSideVolume, sellLevel.Add(SellVolumes, p, v));
            sellAmount += double(p) * double(v);
            sellVolume += double(v);
        }
        MaxAllVolume = std::max(MaxAllVolume, allLevel.Add(AllVolumes, p, v));
        total += v;
        if (!futures) continue;
        // The change in open interest against the tick's volume decides the nature. Slots 0 to 7
        // each take a tick's whole volume, one slot per tick. Slots 8 to 11 hold the part of slots
        // 4 to 7 that did not change the interest, so they must not be added to the total again.
        const double d = interest - before;
        const double dv = double(v);
        const bool buyer = tick.side == 1;
        if (d == 0) {
            natures[buyer ? 0 : 1] += v;
        } else if (d == dv) {
            natures[2] += v;
        } else if (d == -dv) {
            natures[3] += v;
        } else if (d < 0) {
            // For a buyer's tick of volume 10 with interest down 6, slot 7 gets 10 and slot 11
            // gets 10 - 6 = 4. If the interest moved by more than the volume, the second part is
            // 0.
            natures[buyer ? 7 : 6] += v;
            natures[buyer ? 11 : 9] += std::fabs(dv) >= std::fabs(d) ? int64_t(dv + d) : 0;
        } else {
            // The mirror case: a seller's tick of volume 10 with interest up 6 adds 10 to slot 5
            // and 4 to slot 10.
            natures[buyer ? 4 : 5] += v;
            natures[buyer ? 8 : 10] += std::fabs(dv) >= std::fabs(d) ? int64_t(dv - d) : 0;
        }
    }
    for (int k = 0; k < 12; ++k)
        NatureShares[k] = futures && total > 0 ? float(double(natures[k]) / double(total) * 100.0) : 0.0f;
    // Tick prices are integers scaled by priceDivisor. Volume 10 at 1000 and 30 at 1010 average
    // 1007.5, which a divisor of 100 turns into 10.075. A divisor of 0 counts as 1, and a side
    // without volume gets 0.
    const double divisor = info->priceDivisor ? double(info->priceDivisor) : 1.0;
    AvgBuyPrice = buyVolume > 0 ? buyAmount / buyVolume / divisor : 0.0;
    AvgSellPrice = sellVolume > 0 ? sellAmount / sellVolume / divisor : 0.0;
    BuyVolumeSum = buyVolume;
    SellVolumeSum = sellVolume;
}

// ---- page ----

int32_t TDrawView::PriceVolumeAreaHeight() const { return int32_t(float(Panel1->Height - 52) * PVAxisScale); }

void TDrawView::ResetPriceVolumeRange(float axisScale)
{
    PVAxisScale = axisScale;
    // -1 means no hover position. The old ratio belonged to the old axis height and would point at
    // another price on the new one.
    PVHoverRatio = -1.0f;
    PriceVolume->Invalidate();
}

namespace {

// The level of the volumes nearest to the price; the first one in
// ascending order wins a tie; -1 when there is none.
int32_t NearestLevel(const std::map<int32_t, int64_t>& levels, int32_t price)
{
    int32_t best = -1;
    // Doubles as a cut-off: a level 100000000 or more away from the price is not taken, and -1
    // comes back if there is no nearer one.
    int64_t difference = 100000000;
    for (const auto& [level, volume] : levels) {
        const int64_t d = std::llabs(int64_t(level) - int64_t(price));
        if (d < difference) {
            difference = d;
            best = level;
        }
    }
    return best;
}

int64_t VolumeAt(const std::map<int32_t, int64_t>& levels, int32_t price)
{
    // A level found in AllVolumes may have traded on one side only; the other side's map then
    // lacks it and the answer is 0.
    const auto it = levels.find(price);
    return it == levels.end() ? 0 : it->second;
}

}  // namespace

void TDrawView::DrawPriceVolumeHover(HDC given)
{
    // Called by the page painter with its memory dc and by the mouse handler with null. Besides
    // the line it redraws the read-out box, so a mouse move needs no repaint of the page.
    const int32_t high = PVAxisHigh, low = PVAxisLow;
    if (high == low) return;
    // Without a dc the page's own pixels, on the side panel.
    HDC dc = given;
    int ox = 0, oy = 0;
    if (!dc) {
        if (!Panel1->HandleAllocated()) return;
        dc = ::GetDC(Panel1->Handle);
        // The dc is the panel's, so everything is shifted by the page's position on it. Drawing
        // into the painter's bitmap starts at 0, 0.
        ox = PriceVolume->Left;
        oy = PriceVolume->Top;
    }
    const int w = PriceVolume->Width;
    const int h = PriceVolumeAreaHeight();
    const int bottom = h + 35;
    // With high 200, low 100 and ratio 0.25 the target is 175. At ratio -1 it lies a full range
    // above the high, so the read-out shows the level nearest to that point while no line is
    // drawn.
    const int32_t target = high - int32_t(float(high - low) * PVHoverRatio);
    const int32_t level = NearestLevel(AllVolumes, target);

    HPEN pen = CreatePen(PS_SOLID, 1, Style(31));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // R2_NOT inverts the pixels under the line whatever the pen's colour, so drawing the same line
    // again restores them. That removes the old line without repainting the bars.
    const int oldMode = SetROP2(dc, R2_NOT);
    // PVHoverPrice is the level whose line is on the page now, -1 for none. It must match the
    // pixels exactly: a wrong value would draw a stray line here instead of removing one.
    if (PVHoverPrice >= 0) {
        const int y = LevelY(PVHoverPrice, high, low, bottom) + oy;
        Line(dc, ox, y, ox + w, y);
        PVHoverPrice = -1;
    }
    if (PVHoverRatio > -1.0f && level >= 0) {
        const int y = LevelY(level, high, low, bottom) + oy;
        Line(dc, ox, y, ox + w, y);
        PVHoverPrice = level;
    }
    // The normal mode has to be back before the box is drawn, or its frame and background would
    // invert the page instead of covering the old read-out.
    SetROP2(dc, oldMode);
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    SIZE measured = FontTextSize(dc, ViewFont04, "测");
    const int t = int(measured.cy);
    HPEN frame = CreatePen(PS_SOLID, 1, Style(14));
    HBRUSH back = CreateSolidBrush(Style(1));
    HGDIOBJ oldFrame = SelectObject(dc, frame);
    HGDIOBJ oldBrush = SelectObject(dc, back);
    // The frame is one pixel wider than the page on either side, so only its top and bottom edges
    // fall within the page. The height holds two text rows of t plus gaps.
    Rectangle(dc, ox - 1, oy + h + 36, ox + w + 1, oy + h + 2 * t + 66);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFrame);
    DeleteObject(back);
    DeleteObject(frame);
    SetBkMode(dc, TRANSPARENT);

    const STKINFO* info = GetStockInfo(attr.stock);
    const TMarketData* market = StockMarket(attr.stock);
    const bool index = market && market->IsIndexType(attr.stock.type);
    if (info && level >= 0) {
        char format[16], value[64];
        const double divisor = info->priceDivisor ? double(info->priceDivisor) : 1.0;
        if (ShowConverted) {
            // The format is itself printed first: 2 decimals give "%.2f", which then formats the
            // price.
            std::snprintf(format, sizeof format, "%%.%df", ConvertedDecimals);
            std::snprintf(value, sizeof value, format, double(level) / divisor * CurrencyFactor);
        } else {
            std::snprintf(format, sizeof format, "%%.%df", PriceDecimals(info->priceDivisor));
            std::snprintf(value, sizeof value, format, double(level) / divisor);
        }
        // Colours compare the level with the middle of the visible axis, not with a previous
        // close. The 64-bit sum cannot overflow.
        const int64_t middle = (int64_t(high) + int64_t(low)) / 2;
        const COLORREF priceColour = level > middle ? Style(21) : level < middle ? Style(19) : Style(33);
        int top = oy + h + 47;
        PutText(dc, ViewFont04, Style(31), ox + 3, top, ox + w / 2 - 3, top + t, "价格", DT_LEFT);
        PutText(dc, ViewFont05, priceColour, ox + 3, top, ox + w / 2 - 3, top + t, value, DT_RIGHT);
        top += t + 10;
        const int64_t unit = info->volumeUnit ? info->volumeUnit : 1;
        // Divides into whole units, dropping the rest: 1250 with a unit of 100 shows 12. It
        // returns the shared value buffer, so each text has to be drawn before the next call
        // overwrites it.
        auto volume = [&](const std::map<int32_t, int64_t>& levels) {
            std::snprintf(value, sizeof value, "%lld", static_cast<long long>(VolumeAt(levels, level) / unit));
            return value;
        };
        if (index) {
            PutText(dc, ViewFont04, Style(31), ox + 3, top, ox + w / 2 - 3, top + t, "成交", DT_LEFT);
            PutText(dc, ViewFont05, Style(33), ox + 3, top, ox + w / 2 - 3, top + t, volume(SellVolumes), DT_RIGHT);
        } else {
            PutText(dc, ViewFont04, Style(31), ox + 3, top, ox + w / 2 - 3, top + t, "多方成交", DT_LEFT);
            PutText(dc, ViewFont05, Style(21), ox + 3, top, ox + w / 2 - 3, top + t, volume(BuyVolumes), DT_RIGHT);
            PutText(dc, ViewFont04, Style(31), ox + w / 2 + 3, top, ox + w - 3, top + t, "空方成交", DT_LEFT);
            PutText(dc, ViewFont05, Style(19), ox + w / 2 + 3, top, ox + w - 3, top + t, volume(SellVolumes), DT_RIGHT);
        }
    }
    // Only the dc fetched here is released; one passed in stays with the caller.
    if (!given) ::ReleaseDC(Panel1->Handle, dc);
}

void TDrawView::PriceVolumePaint(TObject*)
{
    // The page shares its panel with other tabs, so nothing is computed or subscribed unless the
    // selected tab is this one.
    const int selected = TabChooser->TabIndex;
    if (selected < 0 || selected >= TabChooser->Tabs->Count) return;
    const AnsiString caption = TabChooser->Tabs->Get(selected);
    if (std::strcmp(caption.c_str(), "价") != 0) return;
    if (TickAgent == -1) {
        // The first paint only subscribes to the ticks and leaves the drawing to a later paint. If
        // the agent is still -1 then, it subscribes again.
        TickAgent = CDataAgent::Subscribe(attr.stock, AGENT_TICKS, 0, reinterpret_cast<intptr_t>(GetHandle()),
                                          AGENT_BY_WINDOW);
        return;
    }
    // Recomputed on each paint, so code that changes the range only has to invalidate the page.
    PriceVolumeStatistics();
    HDC target = PriceVolume->Canvas->Handle;
    if (!target) return;
    const int w = std::max(int(PriceVolume->Width), 1), boxHeight = std::max(int(PriceVolume->Height), 1);
    HDC dc = CreateCompatibleDC(target);
    // Made from the target dc: a new memory dc holds a monochrome bitmap, and one compatible with
    // that would lose the colours. Drawing off screen avoids flicker.
    HBITMAP bitmap = CreateCompatibleBitmap(target, w, boxHeight);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    PaintPriceVolumePage(dc, w, boxHeight);
    BitBlt(target, 0, 0, w, boxHeight, dc, 0, 0, SRCCOPY);
    // The bitmap must be out of the dc before it can be deleted.
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

void TDrawView::PaintPriceVolumePage(HDC dc, int w, int boxHeight)
{
    const TMarketData* market = StockMarket(attr.stock);
    const STKINFO* info = GetStockInfo(attr.stock);
    const bool index = market && market->IsIndexType(attr.stock.type);
    const bool compare = PVCompareMode && !index;
    Fill(dc, 0, 0, w, boxHeight, Style(1));
    SetBkMode(dc, TRANSPARENT);

    // The price area's lower edge, equal to PriceVolumeAreaHeight() + 35 as used for the hover
    // line. If the two drift apart, the hover line no longer lies on the bars. The blocks further
    // down are placed from it as well.
    const int A = int(float(Panel1->Height - 52) * PVAxisScale + 35.0f);
    if (!index) {
        PutText(dc, ViewFont04, Style(31), 30, 2, 150, 17, "对比模式", DT_LEFT | DT_END_ELLIPSIS);
        HPEN pen = CreatePen(PS_SOLID, 1, Style(31));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, 15, 3, 27, 15);
        SelectObject(dc, oldBrush);
        if (PVCompareMode) {
            // The tick mark: three parallel strokes for the long arm, then three for the short
            // one, each a pixel apart to make it thicker.
            static const int mark[][4] = {{19, 11, 25, 5}, {19, 12, 25, 6}, {19, 10, 25, 4},
                                          {17, 9, 19, 11}, {17, 10, 19, 12}, {17, 8, 19, 10}};
            for (const auto& s : mark) Line(dc, s[0], s[1], s[2], s[3]);
        }
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    {
        PutText(dc, ViewFont04, Style(31), w / 2, 2, w / 2 + 100, 17, "设置统计范围", DT_LEFT);
        const SIZE link = FontTextSize(dc, ViewFont04, "设置统计范围");
        PenLine(dc, Style(31), w / 2, 15, w / 2 + int(link.cx), 15);
    }
    PenLine(dc, Style(14), 0, 18, w, 18);
    if (compare) PenLine(dc, Style(14), w / 2, 18, w / 2, A);
    PenLine(dc, Style(14), 0, A + 1, w, A + 1);
    // A second pane below the price pane: its border line too.
    if (PVAxisScale < 1.0f) PenLine(dc, Style(14), 0, A, w, A);

    const int32_t high = PVAxisHigh, low = PVAxisLow;
    if (high != low) {
        if (compare && MaxSideVolume != 0) {
            // Both sides share the scale of MaxSideVolume, so their bars can be compared. With w
            // 208 the room is 100 pixels, and a volume of 1250 against a maximum of 5000 gives 25.
            // Sells run right from the middle, buys end at it.
            const double room = double(w / 2 - 4);
            for (const auto& [level, volume] : SellVolumes) {
                const int y = LevelY(level, high, low, A);
                PenLine(dc, Style(19), w / 2 + 1, y, w / 2 + 1 + int(room * double(volume) / double(MaxSideVolume)), y);
            }
            for (const auto& [level, volume] : BuyVolumes) {
                const int y = LevelY(level, high, low, A);
                PenLine(dc, Style(21), w / 2 - int(room * double(volume) / double(MaxSideVolume)), y, w / 2, y);
            }
        } else if (MaxAllVolume != 0) {
            const double room = double(w - 4);
            for (const auto& [level, volume] : AllVolumes) {
                const int y = LevelY(level, high, low, A);
                PenLine(dc, Style(33), 0, y, int(room * double(volume) / double(MaxAllVolume)), y);
            }
        }
    }
    // The new bitmap holds no hover line yet. An old value here would make the next call invert a
    // line that was never drawn. The line itself comes back from PVHoverRatio, so it survives
    // repaints.
    PVHoverPrice = -1;
    DrawPriceVolumeHover(dc);

    const int t = int(FontTextSize(dc, ViewFont04, "测").cy);
    // The share bars grow from the centre c by at most k pixels, which keeps them in the middle
    // third between the text columns ending at w / 3 and starting at 2 * w / 3.
    const int k = w / 6 - 1, c = w / 2;
    int y = A + 57;
    char value[64];
    if (market && market->info.kind == 1) {
        float M = 0;
        for (int i = 0; i < 8; ++i) M = std::max(M, NatureShares[i]);
        // With all shares at 0 this huge divisor gives bars of length 0 instead of a division by
        // zero.
        if (M == 0) M = 1e8f;
        struct Row {
            const char *left, *right;
            int leftShare, rightShare, leftRest, rightRest;
        };
        // The numbers index NatureShares. Apart from the second row, the left column holds the
        // trades of side 1 and the right one the others, hence 7 before 6 in the last row. -1
        // marks rows without a second part, which the drawing below must not look up.
        static const Row rows[] = {{"多换", "空换", 0, 1, -1, -1},
                                   {"双开", "双平", 2, 3, -1, -1},
                                   {"多开", "空开", 4, 5, 8, 10},
                                   {"空平", "多平", 7, 6, 11, 9}};
        for (int r = 0; r < 4; ++r) {
            const Row& row = rows[r];
            const int top = y + 10 + r * (t + 10), bottom = top + t;
            PutText(dc, ViewFont04, Style(31), 3, top, w / 3, bottom, row.left, DT_LEFT);
            std::snprintf(value, sizeof value, "%2.1f%%", double(NatureShares[row.leftShare]));
            PutText(dc, ViewFont05, Style(33), 3, top, w / 3, bottom, value, DT_RIGHT);
            PutText(dc, ViewFont04, Style(31), 2 * w / 3, top, w - 3, bottom, row.right, DT_RIGHT);
            std::snprintf(value, sizeof value, "%2.1f%%", double(NatureShares[row.rightShare]));
            PutText(dc, ViewFont05, Style(33), 2 * w / 3, top, w - 3, bottom, value, DT_LEFT);
            // The largest of the eight shares fills k: with k 40 and M 50 a share of 20 is 16
            // pixels long.
            const int left = int(float(k) * NatureShares[row.leftShare] / M);
            const int right = int(float(k) * NatureShares[row.rightShare] / M);
            if (r == 0) {
                Fill(dc, c - left, top, c, bottom, Style(21));
                Fill(dc, c + 1, top, c + 1 + right, bottom, Style(19));
            } else if (r == 1) {
                Fill(dc, c - left, top, c, bottom, Style(48));
                Fill(dc, c + 1, top, c + 1 + right, bottom, Style(48));
            } else {
                // The bar splits in two: next to the centre the part that left the open interest
                // unchanged, outside it the part that changed it. With k 40 and M 50, a share of
                // 50 with a rest of 20 draws 16 inner and 24 outer pixels.
                const int leftRest = int(float(k) * NatureShares[row.leftRest] / M);
                const int rightRest = int(float(k) * NatureShares[row.rightRest] / M);
                if (left >= leftRest) Fill(dc, c - left, top, c - leftRest, bottom, Style(48));
                Fill(dc, c - leftRest, top, c, bottom, Style(21));
                if (right >= rightRest) Fill(dc, c + 1 + rightRest, top, c + 1 + right, bottom, Style(48));
                Fill(dc, c + 1, top, c + 1 + rightRest, bottom, Style(19));
            }
        }
        // Only this block moves y, so for other markets the averages move up into its place.
        y += 4 * (t + 10) + 10 + 10;
        PenLine(dc, Style(12), 0, y, w, y);
    }

    if (info) {
        const double divisor = info->priceDivisor ? double(info->priceDivisor) : 1.0;
        const double middle = (double(high) + double(low)) / 2.0;
        char format[16];
        auto price = [&](double average) {
            if (ShowConverted) {
                std::snprintf(format, sizeof format, "%%.%df", ConvertedDecimals);
                std::snprintf(value, sizeof value, format, average * CurrencyFactor);
            } else {
                std::snprintf(format, sizeof format, "%%.%df", PriceDecimals(info->priceDivisor));
                std::snprintf(value, sizeof value, format, average);
            }
            return value;
        };
        auto colour = [&](double average) {
            // The averages are already divided, while the axis is in raw prices, so the average is
            // scaled back before it is compared with the middle.
            const double raw = average * divisor;
            return raw > middle ? Style(21) : raw < middle ? Style(19) : Style(33);
        };
        int top = y + 10;
        if (index) {
            PutText(dc, ViewFont04, Style(31), 3, top, w / 2 - 3, top + t, "均价", DT_LEFT);
            PutText(dc, ViewFont05, colour(AvgSellPrice), 3, top, w / 2 - 3, top + t, price(AvgSellPrice), DT_RIGHT);
        } else {
            PutText(dc, ViewFont04, Style(31), 3, top, w / 2 - 3, top + t, "多方均价", DT_LEFT);
            PutText(dc, ViewFont05, colour(AvgBuyPrice), 3, top, w / 2 - 3, top + t, price(AvgBuyPrice), DT_RIGHT);
            PutText(dc, ViewFont04, Style(31), w / 2 + 3, top, w - 3, top + t, "空方均价", DT_LEFT);
            PutText(dc, ViewFont05, colour(AvgSellPrice), w / 2 + 3, top, w - 3, top + t, price(AvgSellPrice), DT_RIGHT);
            top += t + 10;
            const double sum = BuyVolumeSum + SellVolumeSum;
            const double B = sum > 0 ? BuyVolumeSum / sum * 100.0 : 0.0;
            const double S = sum > 0 ? SellVolumeSum / sum * 100.0 : 0.0;
            PutText(dc, ViewFont04, Style(31), 3, top, w / 3, top + t, "多", DT_LEFT);
            std::snprintf(value, sizeof value, "%.1f%%", B);
            PutText(dc, ViewFont05, Style(33), 3, top, w / 3, top + t, value, DT_RIGHT);
            PutText(dc, ViewFont04, Style(31), 2 * w / 3, top, w - 3, top + t, "空", DT_RIGHT);
            std::snprintf(value, sizeof value, "%.1f%%", S);
            PutText(dc, ViewFont05, Style(33), 2 * w / 3, top, w - 3, top + t, value, DT_LEFT);
            // The larger side fills k and the other keeps its proportion: 60% and 40% become 1 and
            // 0.667, or 40 and 26 pixels for k 40. Without volume both stay 0.
            double b = B / 100.0, s = S / 100.0;
            const double larger = std::max(b, s);
            if (larger > 0) {
                b /= larger;
                s /= larger;
            }
            Fill(dc, c - int(k * b), top, c, top + t, Style(21));
            Fill(dc, c + 1, top, c + 1 + int(k * s), top + t, Style(19));
        }
    }

}

void TDrawView::PriceVolumeMouseMove(TObject*, TShiftState, int, int y)
{
    if (y < 36) return;
    // Before the trend chart set its axis there is no price area to point
    // into.
    const int32_t h = PriceVolumeAreaHeight();
    if (h <= 0) return;
    // With h 200, y 86 gives 0.25; below the area the ratio stays at 1, the axis low. It is stored
    // before the axis check so that the next paint can use it.
    PVHoverRatio = std::clamp(float(y - 36) / float(h), 0.0f, 1.0f);
    if (PVAxisHigh == PVAxisLow) return;
    const int32_t target = PVAxisHigh - int32_t(float(PVAxisHigh - PVAxisLow) * PVHoverRatio);
    // The target is computed exactly as in DrawPriceVolumeHover, so the page is touched only when
    // the pointer reaches another level. Without levels both sides are -1 and nothing is drawn.
    if (NearestLevel(AllVolumes, target) != PVHoverPrice) DrawPriceVolumeHover(nullptr);
}

void TDrawView::PriceVolumeMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    if (button != mbLeft) return;
    const int w = PriceVolume->Width;
    // Covers the compare box together with its label, so a click on either one switches the mode.
    if (PointInRect(x, y, 15, 2, 72, 17)) {
        PVCompareMode = PVCompareMode ? 0 : 1;
        PriceVolume->Invalidate();
        return;
    }
    if (!PointInRect(x, y, w / 2, 2, w / 2 + 78, 17)) return;

    auto* dialog = new TPriceVolumeSettingDialog(this, attr.stock);
    // The controls are filled before the dialog shows: its handler for the minutes box is attached
    // on show, and would otherwise take this for user input.
    dialog->Fill(VolLimit, TimeLimit, TimeParam1, TimeParam2);
    ViewHost* host = GetViewHost();
    if (host) host->SetModalDialogFlags(true);
    const bool ok = dialog->ShowModal() == TModalResult(1);
    // Must follow ShowModal on OK and Cancel alike, or the host would keep its modal state.
    if (host) host->SetModalDialogFlags(false);
    if (ok) {
        int32_t volume = 0, mode = 0, minutes = 0, start = 0, end = 0;
        dialog->Read(volume, mode, minutes, start, end);
        // Converts the dialog's clock times first, so the members saved below already have the
        // after-midnight form that PriceVolumeStatistics expects and Fill wraps back.
        TakePriceVolumeRange(volume, mode, minutes, start, end);
        if (dialog->Default->Checked) {
            ConfigureMgr* settings = ConfigureMgr::Instance();
            settings->SetInt(3, "PVStatistic", "VolLimit", VolLimit);
            settings->SetInt(3, "PVStatistic", "TimeLimit", TimeLimit);
            settings->SetInt(3, "PVStatistic", "TimeParam1", TimeParam1);
            settings->SetInt(3, "PVStatistic", "TimeParam2", TimeParam2);
        }
    }
    delete dialog;
    PriceVolume->Invalidate();
}

void TDrawView::TakePriceVolumeRange(int32_t volumeLimit, int32_t mode, int32_t minutes, int32_t start, int32_t end)
{
    VolLimit = volumeLimit;
    if (mode == 0) {
        TimeLimit = 0;
        // The parameters mean different things in each mode, so unused ones are zeroed rather than
        // left from the last range.
        TimeParam1 = TimeParam2 = 0;
        return;
    }
    if (mode == 1) {
        TimeLimit = 1;
        TimeParam1 = minutes;
        TimeParam2 = 0;
        return;
    }
    TimeLimit = 2;
    const TMarketData* market = StockMarket(attr.stock);
    if (market && market->HasNightSession()) {
        const int32_t opening = market->info.open;
        // Times before the night opening belong after midnight. With an opening of 1260 (21:00), a
        // span from 21:30 to 02:00 arrives as 1290 and 120 and is kept as 1290 and 1560.
        if (start < opening) start += 1440;
        if (end < opening) end += 1440;
        // Catches an end that was not moved yet lies before the start: 01:00 to 21:30 becomes 1500
        // and 1290, and the end moves on to 2730.
        if (end < start && end < 1440) end += 1440;
    }
    TimeParam1 = start;
    TimeParam2 = end;
}
