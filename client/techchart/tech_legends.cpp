// What the K-line chart reads out at the cursor besides the panes: the
// legend line at the top of every pane (indicator titles and output values,
// the overlays' spreads or the spread chart's value in pane 0), the quote
// strip of the title row, and the entry of the time-cycle table.
#include "tech_form.h"
#include "tech_paint.h"

#include "formula/formula_helpers.h"
#include "formula/vm_index.h"
#include "foundation/display_settings.h"
#include "foundation/packtime.h"
#include "marketdata/data_agent.h"
#include "marketdata/date_time.h"
#include "marketdata/market_data.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/stock_lookup.h"
#include "platform/base/gbk.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using namespace tech_paint;

namespace {

// Reads a fixed-width character field that may be full and carry no NUL: strnlen stops at the
// given size, so nothing beyond the field is touched.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Without an instrument two decimals are used. The stored byte is held to 0..9, so it can go
// straight into a "%.*f" precision.
int DisplayDecimals(const STKINFO* info) { return info ? std::clamp<int>(info->serverByte, 0, 9) : 2; }

// A missing instrument or a divisor of 0 counts as 1, so callers can divide without a test. A
// stored price of 12345 with divisor 100 reads as 123.45.
double Divisor(const STKINFO* info) { return info && info->priceDivisor ? double(info->priceDivisor) : 1.0; }

// An output is read out when it is an output line, drawn, and of a kind
// that has one value a bar (not the record kinds 4 to 7).
bool ShownOutput(const CVmIndexVariable* v)
{
    return (v->flags & VMVAR_OUTPUT) && !v->IsInvisible() && !(v->kind >= VMKIND_KSTICK && v->kind <= VMKIND_POINTFIGURE) &&
           v->kind < 12;
}

COLORREF OutputColour(const CVmIndexVariable* v)
{
    // These three kinds are read out in their own drawing colour, so the text matches the line.
    // The mask clears the top byte, which a COLORREF uses for palette flags and not for colour.
    // The remaining kinds take the theme's colour 13.
    if (v->kind == VMKIND_LINE || v->kind == VMKIND_CIRCLEDOT || v->kind == VMKIND_SSL_INTERNAL)
        return COLORREF(v->EffectiveColor()) & 0xFFFFFF;
    return Theme(13);
}

// The output's value at data bar j; 0 without a bar or a value there.
double OutputValue(const CVmIndex* index, const CVmIndexVariable* v, int32_t j)
{
    // Both limits are needed: valueRoom bounds the array and computedBars bounds the part that has
    // been computed. The test for a negative j comes before the casts, where -1 would turn into a
    // huge index.
    if (!v || j < 0 || !v->values || uint32_t(j) >= v->valueRoom || uint32_t(j) >= index->computedBars) return 0;
    return v->GetValue(uint32_t(j));
}

// The shown name of an output: a parameter's name between underscores
// (MA_N_) stands for that parameter's value (MA10). True when it did.
bool DisplayName(const CVmIndex* index, const CVmIndexVariable* v, std::string* shown)
{
    // The plain name is stored first, so the caller has something to show on both false returns.
    const std::string name = Field(v->name, sizeof v->name);
    *shown = name;
    if (name.find('_') == std::string::npos) return false;
    // Both sides of the search are folded, so the case of the parameter's name inside the output
    // name does not matter.
    const std::string folded = GbkFoldCase(name);
    // Runs from the last parameter down and stops at the first match, so a name holding two
    // parameters shows the later one. With no parameters k starts at -1 and the loop is skipped.
    for (int32_t k = int32_t(std::min<uint32_t>(index->paramCount, VMINDEX_MAX_PARAMS)) - 1; k >= 0; --k) {
        const std::string param = Field(index->params[k].name, sizeof index->params[k].name);
        if (param.empty()) continue;
        if (folded.find(GbkFoldCase("_" + param + "_")) == std::string::npos) continue;
        char value[32];
        // The 0.1 tips a value ending in .5 upwards: 2.5 becomes 2.6 and prints "3", while a plain
        // "%.0f" would round it to the even "2". Whole numbers are unchanged, 10.1 printing "10".
        std::snprintf(value, sizeof value, "%.0f", index->params[k].value + 0.1);
        *shown = name.substr(0, name.find('_')) + value;
        return true;
    }
    return false;
}

// "NAME(5,10)", or the name alone without parameters.
std::string TitleWithParams(const CVmIndex* index)
{
    // Each parameter is written with a comma after it, and the last comma is then overwritten by
    // the bracket: "MA(5,10," ends as "MA(5,10)". That needs at least one parameter, which is why
    // n == 0 returns early.
    std::string title = Field(index->name, sizeof index->name);
    const uint32_t n = std::min<uint32_t>(index->paramCount, VMINDEX_MAX_PARAMS);
    if (n == 0) return title;
    title += "(";
    for (uint32_t k = 0; k < n; ++k) {
        char value[40];
        std::snprintf(value, sizeof value, "%.0f,", index->params[k].value);
        title += value;
    }
    title.back() = ')';
    return title;
}

std::string FormatValue(double value, int decimals)
{
    char text[64];
    // The precision is clamped here, so callers may pass a decimal count as they have it. A number
    // too long for the buffer is cut at 63 characters, still terminated.
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 9), value);
    return text;
}

// The bars of an overlay's series (none: null and 0).
const BARDATA* OverlayBars(const COverlappedStock* o, uint32_t* count)
{
    // The count is 0 exactly when the returned pointer is null, so a caller may test either. The
    // cast holds only while barAgent serves BARDATA records.
    const void* records = nullptr;
    int32_t n = 0;
    if (const CDataAgent* a = GetDataAgent(o->barAgent)) a->GetRecords(&records, &n);
    *count = records && n > 0 ? uint32_t(n) : 0;
    return *count ? static_cast<const BARDATA*>(records) : nullptr;
}

// An all-zero rectangle marks a title that is not on screen, so that an old position does not stay
// behind as something to click.
void ClearRect(int32_t r[4]) { r[0] = r[1] = r[2] = r[3] = 0; }

// Puts text clipped to the strip and returns its whole size; only a text
// that crosses the strip's end needs the clipping.
SIZE PutClipped(HDC dc, const RECT& strip, int x, int y, const char* text, COLORREF colour)
{
    // The colour is left set on the DC, so the callers save and restore it around their run of
    // texts. The font must already be selected, as the size is measured with it.
    SetTextColor(dc, colour);
    const SIZE size = TextSize(dc, text);
    const auto length = int(std::strlen(text));
    if (x + size.cx <= strip.right && y + size.cy <= strip.bottom)
        TextOutA(dc, x, y, text, length);
    else
        ExtTextOutA(dc, x, y, ETO_CLIPPED, &strip, text, UINT(length), nullptr);
    // The full width is returned even for a clipped text. The caller's x then passes strip.right,
    // which is how the drawing loops notice that the strip is full.
    return size;
}

}  // namespace

// The axis slot whose values are read out: the cursor's bar while it lies on the axis, otherwise
// the last bar. It is -1 without an axis, and the callers must test for that before they index
// timeAxis.
int32_t TTechForm::LegendSlot() const
{
    if (!timeAxis || timeAxisCount == 0) return -1;
    if (cursorBar >= 0 && uint32_t(cursorBar) < timeAxisCount) return cursorBar;
    return int32_t(timeAxisCount - 1);
}

// Draws into the given DC, or into the window when there is none. A live call paints over a
// finished picture, so the cross hair and its labels come off before the strips are filled and go
// back on at the end.
void TTechForm::DrawLegends(HDC given, bool live)
{
    if (!given && !HandleAllocated()) return;
    // One context and one font for all of it: a live redraw follows every
    // step of the cursor across the bars.
    TargetDC dc(Handle, given);
    if (live) {
        DrawCrossHairLabels(true, dc);
        if (crossHair) DrawCrossHair(dc);
    }
    ThemeFontIn font(dc, 10);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = GetTextColor(dc);
    const int32_t slot = LegendSlot();
    // The axis slot is turned into an index of the chart's own bars by its time. If that gives -1,
    // OutputValue reads out 0 for each output.
    const int32_t mainBar = slot >= 0 && bars ? FindBarByTime(bars, barCount, timeAxis[slot]) : -1;
    const STKINFO* info = stockInfo ? stockInfo : GetStockInfo(attr.stock);
    const uint32_t count = std::min<uint32_t>(attr.paneCount, KLINE_MAX_PANES);
    for (uint32_t p = 0; p < count; ++p) {
        const RECT& pane = paneRects[p];
        const RECT strip{InnerLeft() + 2, pane.top + 3, InnerRight() - 1, pane.top + KLINE_LEGEND_HEIGHT};
        // A pane folded away (a maximised neighbour) has no room for its
        // legend: drawing it would cover the pane or the time labels below.
        if (pane.bottom - pane.top < KLINE_LEGEND_HEIGHT || strip.right <= strip.left) {
            for (CVmIndex* i = panes[p]; i; i = i->next) ClearRect(i->titleRect);
            continue;
        }
        // The strip is painted over with theme colour 1 first, because the texts are drawn
        // transparently and would otherwise pile up on the previous bar's values.
        Fill(dc, strip, Theme(1));
        int x = strip.left;
        const int top = strip.top;

        // Pane 0's own legend gives way to the overlays' and keeps no
        // rectangles to click.
        if (p == 0 && overlays)
            for (CVmIndex* i = panes[0]; i; i = i->next) ClearRect(i->titleRect);
        // An overlay without an index of its own marks the spread chart. Overlays that have one
        // are instruments drawn together and take the next branch.
        if (p == 0 && overlays && !overlays->index) {
            // The spread chart: its title, the spread and, for both kinds,
            // the ratio in its own range.
            COverlappedStock* o = overlays;
            CVmIndex* head = panes[0];
            // Emptied before anything is drawn, so no old rectangle survives when pane 0 has no
            // indicator or the title finds no room.
            spreadLegendRect = RECT{};
            if (head) {
                static const char* const fields[4] = {"开盘价", "最高价", "最低价", "收盘价"};
                // Values 0 to 2 pick open, high and low. Anything else, negative values included,
                // falls back to the close at index 3, which keeps the array index in range.
                const int32_t field = spreadPriceField >= 0 && spreadPriceField <= 2 ? spreadPriceField : 3;
                const std::string mainName = info ? Field(info->name, sizeof info->name) : std::string();
                const std::string otherName = o->stockInfo ? Field(o->stockInfo->name, sizeof o->stockInfo->name) : std::string();
                char title[160];
                // Mode 0 is the ratio and joins the names with "/"; the other modes show a
                // difference and use "-". Mode 2 shows both and adds its ratio further on.
                std::snprintf(title, sizeof title, "%s(%s) %s%s%s", Field(head->name, sizeof head->name).c_str(),
                              fields[field], mainName.c_str(), o->mode == 0 ? "/" : "-", otherName.c_str());
                const SIZE size = TextSize(dc, title);
                if (x < strip.right) {
                    PutClipped(dc, strip, x, top, title, Theme(13));
                    spreadLegendRect = RECT{x, top, x + size.cx, top + size.cy};
                }
                x += size.cx + 10;
                uint32_t n = 0;
                const BARDATA* other = OverlayBars(o, &n);
                const int32_t j = slot >= 0 && other ? FindBarByTime(other, n, timeAxis[slot]) : -1;
                const int otherDecimals = DisplayDecimals(o->stockInfo);
                // A difference gets no more decimals than the coarser of the two instruments: 3
                // places, with instruments of 2 and 1, come out as 1. A ratio belongs to neither
                // price scale and may keep up to 4.
                auto decimalsOf = [&](double v, bool difference) {
                    int d = std::clamp(DecimalPlaces(v), 0, 4);
                    return difference ? std::min(d, std::min(DisplayDecimals(info), otherDecimals)) : std::min(d, 4);
                };
                // Writes one value, moves x on and stretches the clickable rectangle to its end. A
                // rectangle left empty because the title was not drawn stays empty.
                auto putValue = [&](const CVmIndexVariable* v, double value, bool difference) {
                    const std::string text = FormatValue(value, decimalsOf(value, difference));
                    const SIZE s = PutClipped(dc, strip, x, top, text.c_str(), v ? OutputColour(v) : Theme(13));
                    if (spreadLegendRect.right > spreadLegendRect.left) {
                        spreadLegendRect.right = x + s.cx;
                        spreadLegendRect.bottom = std::max<int>(spreadLegendRect.bottom, top + s.cy);
                    }
                    x += s.cx + 10;
                };
                const CVmIndexVariable* first = head->GetVariable(0);
                putValue(first, OutputValue(head, first, j), o->mode != 0);
                if (o->mode == 2) {
                    char names[96];
                    std::snprintf(names, sizeof names, "%s/%s", mainName.c_str(), otherName.c_str());
                    x += PutClipped(dc, strip, x, top, names, Theme(13)).cx + 10;
                    const CVmIndexVariable* second = head->GetVariable(1);
                    const double v = OutputValue(head, second, j);
                    // The second output is the ratio scaled into the
                    // difference's range; read out in its own.
                    const double span = spreadDiffHigh - spreadDiffLow;
                    // Undoes the scaling linearly. With differences from -10 to 30 and ratios from
                    // 1.0 to 1.4, a stored 10 lies halfway and reads 1.2. A flat difference range
                    // cannot be divided by, so the lowest ratio is shown.
                    const double ratio =
                        span != 0 ? spreadRatioLow + (v - spreadDiffLow) / span * (spreadRatioHigh - spreadRatioLow)
                                  : spreadRatioLow;
                    putValue(second, ratio, false);
                }
            }
        } else if (p == 0 && overlays) {
            // Instruments overlaid: each one's spread against the chart's.
            if (CVmIndex* head = panes[0]) {
                const std::string title = TitleWithParams(head) + "  叠加 ";
                x += PutClipped(dc, strip, x, top, title.c_str(), Theme(13)).cx;
            }
            // The spreads follow the cursor only while the cross hair is on; otherwise they are
            // those of the last bar. An empty axis gives -1, and the spreads then read "---".
            const int32_t at = crossHair ? slot : int32_t(timeAxisCount) - 1;
            const int32_t j = at >= 0 && bars ? FindBarByTime(bars, barCount, timeAxis[at]) : -1;
            for (COverlappedStock* o = overlays; o; o = o->next) {
                // Cleared before the room test, so an overlay that no longer fits has no rectangle
                // left over from a wider strip.
                if (o->index) ClearRect(o->index->titleRect);
                if (x >= strip.right) continue;
                const int left = x;
                const std::string name = o->stockInfo ? Field(o->stockInfo->name, sizeof o->stockInfo->name) : std::string();
                const CVmIndexVariable* first = o->index ? o->index->GetVariable(0) : nullptr;
                x += PutClipped(dc, strip, x, top, name.c_str(), first ? COLORREF(first->EffectiveColor()) & 0xFFFFFF : Theme(13)).cx + 2;
                x += PutClipped(dc, strip, x, top, "价差:", Theme(13)).cx + 2;
                uint32_t n = 0;
                const BARDATA* other = OverlayBars(o, &n);
                const int32_t k = at >= 0 && other ? FindBarByTime(other, n, timeAxis[at]) : -1;
                std::string text = "---";
                double spread = 0;
                if (j >= 0 && k >= 0) {
                    // Each close is divided by its own instrument's divisor before subtracting, as
                    // the raw numbers may be on different scales: 5230 / 10 - 41250 / 100 gives
                    // 523 - 412.5 = 110.5.
                    spread = bars[j].close / Divisor(info) - other[k].close / Divisor(o->stockInfo);
                    text = FormatValue(spread, DisplayDecimals(info));
                }
                // Colour 21 is for a positive spread. Zero, negative and missing ones share colour
                // 19.
                const SIZE s = PutClipped(dc, strip, x, top, text.c_str(), Theme(j >= 0 && k >= 0 && spread > 0 ? 21 : 19));
                if (o->index) {
                    int32_t* r = o->index->titleRect;
                    r[0] = left;
                    r[1] = top;
                    r[2] = x + s.cx;
                    r[3] = top + s.cy;
                }
                x += s.cx + 6;
            }
        } else {
            // The converted currency applies to pane 0 alone; the indicators in the other panes
            // keep a factor of 1 and their own precision.
            const bool converted = p == 0 && ShowConverted;
            const double factor = converted ? CurrencyFactor : 1.0;
            for (CVmIndex* index = panes[p]; index; index = index->next) {
                int32_t* r = index->titleRect;
                if (x >= strip.right) {
                    ClearRect(r);
                    continue;
                }
                // If any shown output's name already carries a parameter value (MA10), the title
                // with its parameter list is left out, since the outputs say the same. This has to
                // be known before the first text is placed.
                bool placeholder = false;
                std::string shown;
                for (int32_t k = 0; k < index->GetVariableCount(); ++k) {
                    const CVmIndexVariable* v = index->GetVariable(k);
                    if (v && ShownOutput(v) && DisplayName(index, v, &shown)) placeholder = true;
                }
                // The rectangle starts empty at x and grows with each text put out, so it covers
                // the title and the outputs as one clickable area.
                r[0] = r[2] = x;
                r[1] = r[3] = top;
                if (!placeholder) {
                    const std::string title = TitleWithParams(index);
                    const SIZE s = PutClipped(dc, strip, x, top, title.c_str(), Theme(13));
                    r[2] = x + s.cx;
                    r[3] = top + s.cy;
                    x += s.cx + 5;
                }
                // Stops as soon as x passes the strip's end. The output that crosses the end is
                // still drawn, clipped, and counted in the rectangle.
                for (int32_t k = 0; k < index->GetVariableCount() && x < strip.right; ++k) {
                    const CVmIndexVariable* v = index->GetVariable(k);
                    if (!v || !ShownOutput(v)) continue;
                    const double value = OutputValue(index, v, mainBar) * factor;
                    const int decimals = converted ? int(ConvertedDecimals) : int(std::min<uint32_t>(v->precision, 9));
                    DisplayName(index, v, &shown);
                    const std::string number = FormatValue(value, decimals);
                    const std::string text = shown.empty() ? number + " " : shown + ":" + number + " ";
                    const SIZE s = PutClipped(dc, strip, x, top, text.c_str(), OutputColour(v));
                    x += s.cx;
                    r[2] = x;
                    r[3] = std::max<int32_t>(r[3], top + s.cy);
                }
                x += 4;
            }
        }
    }
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    if (live) {
        DrawCrossHairLabels(false, dc);
        if (crossHair) DrawCrossHair(dc);
    }
}

void TTechForm::DrawQuoteStrip(HDC given)
{
    // The strip is left alone while Panel1 is shown or loading has not reached 100.
    if (Panel1->Visible || loadProgress != 100) return;
    if (!given && !HandleAllocated()) return;
    const STKINFO* info = stockInfo ? stockInfo : GetStockInfo(attr.stock);
    if (!info) return;
    TargetDC dc(Handle, given);
    const int left = chartRect.left + 180;
    Fill(dc, RECT{left, 3, ClientWidth - 1, 18}, Theme(1));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = GetTextColor(dc);
    int x = left;
    {
        // The block limits the font to the quote texts, so it is gone before the colours are put
        // back and the links are drawn.
        ThemeFontIn font(dc, 16);
        // Starts zeroed, so an instrument without a row in its market's table runs through the
        // same code and shows "---" for its prices.
        STKREAL quote{};
        const TMarketData* market = StockMarket(attr.stock);
        if (market && market->reals && info->index < market->stockCount) quote = market->reals[info->index];
        const int n = DisplayDecimals(info);
        const double divisor = Divisor(info);
        const int32_t reference = GetBasePrice(info);
        // The time is stored as three bytes, lowest first, and is put together before the hour is
        // shifted to the reference market's.
        PACKSECTIME t = PACKSECTIME(uint32_t(quote.time[0]) | uint32_t(quote.time[1]) << 8 | uint32_t(quote.time[2]) << 16);
        if (ReferMgr) t = ReferMgr->MarketHourToRefer(info->market, t);
        char text[96];
        std::snprintf(text, sizeof text, "[%02d:%02d:%02d] 最新:", int(PackSecHour(t)), int(PackSecMinute(t)),
                      int(PackSecSecond(t)));
        x += PutText(dc, x, 3, text, Theme(30)).cx;
        // A last price of 0 means there has been no trade. The percentage works on the raw prices,
        // as the divisor would cancel out: last 1050, reference 1000 and divisor 100 give "10.50
        // +5.00%". Without a reference the percentage is dropped, which avoids dividing by 0.
        if (quote.last == 0)
            std::snprintf(text, sizeof text, "---");
        else if (reference != 0)
            std::snprintf(text, sizeof text, "%.*f %+.2f%%", n, quote.last / divisor,
                          double(quote.last - reference) * 100.0 / reference);
        else
            std::snprintf(text, sizeof text, "%.*f", n, quote.last / divisor);
        x += PutText(dc, x, 3, text, Theme(PriceColorIndex(quote.last, reference) + 1)).cx;
        const uint8_t kind = market ? market->info.kind : 0;
        // This changes the caption alone, previous settlement or previous close; the number after
        // it is the same reference price in both cases.
        const bool settles = (market && market->TypeKind(info->type) == 131) || kind == 1;
        struct Item {
            const char* caption;
            int32_t price;
        };
        for (const Item& item : {Item{"今开:", quote.open}, Item{"最高:", quote.high}, Item{"最低:", quote.low},
                                 Item{settles ? "昨结:" : "昨收:", reference}}) {
            x += 8;
            x += PutText(dc, x, 3, item.caption, Theme(30)).cx;
            // A price of 0 is shown as "---", so an instrument that has not opened does not read
            // as trading at zero.
            const std::string value = item.price ? FormatValue(item.price / divisor, n) : std::string("---");
            x += PutText(dc, x, 3, value.c_str(), Theme(PriceColorIndex(item.price, reference) + 1)).cx;
        }
    }
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    // The width is measured from the same left edge the strip began at. It is set before the two
    // links are drawn, because they place themselves by it.
    titleWidth = x - chartRect.left - 180;
    // The links give way to the strip as its end passes their left edge.
    DrawOverlayLink(dc);
    DrawOptionLink(dc);
}

