// The K-line chart's picture and what goes over it: the off-screen picture
// rebuilt from data and settings (frame, title and links, period label,
// pane backgrounds, interval tint, time labels, value scales and indicator
// outputs), and the live layers put over a copy of it on the way to the
// window (selected-pane frame, cross-hair and its read-outs, rubber band,
// loading bar), most of them drawn with exclusive-or so that a second
// drawing removes them without a new render.
#include "tech_form.h"

#include "formula/chart_paint.h"
#include "formula/formula_helpers.h"
#include "formula/vm_index.h"
#include "foundation/display_settings.h"
#include "foundation/packtime.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/options_data_center.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/stock_lookup.h"
#include "uitoolkit/chart_surface.h"
#include "vcl/grids.h"
#include "vcl/stdctrls.h"
#include "views/cmd_box.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The four flags here are bits: the first three are tested in attr.property, the last is set in
// attr.viewFlags.
constexpr uint32_t kPropertyNoAxis = 0x20;
constexpr uint32_t kPropertyAxisRight = 0x40;
constexpr uint32_t kPropertyNoPositionLines = 0x4000;
constexpr uint32_t kViewFlagDataTable = 2;
constexpr double kEmptyRangeHigh = 0.0001;

// Theme numbers start at 1, so 0 would read before the array. The mask clears the top byte, which
// leaves the plain 0x00BBGGRR form that GDI expects.
COLORREF Theme(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])) & 0xFFFFFF; }

// Weighted brightness times 1000, as the three weights add up to 1000. Grey 127 gives 127000 and
// counts as dark, grey 128 gives 128000 and counts as light.
bool IsDark(COLORREF c) { return GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114 < 127001; }

// A font of the theme (FONTnn, 1-based) selected for the life of the object.
class ThemeFontIn {
public:
    // The context has to outlive the object, and text must be measured and drawn while it lives,
    // because both use the font selected at that moment.
    ThemeFontIn(HDC dc, int number, bool underline = false) : dc(dc)
    {
        const ThemeFont& f = ThemeFonts[number - 1];
        // A negative height asks GDI for the character height, not the taller cell height that
        // includes internal leading.
        font = CreateFontA(-f.size, 0, 0, 0, f.Weight(), f.Italic(), underline || f.Underline(), f.StrikeOut(),
                           DEFAULT_CHARSET, 0, 0, 0, 0, f.faceName);
        old = SelectObject(dc, font);
    }
    ~ThemeFontIn()
    {
        // The earlier font goes back first, since a GDI object must not be deleted while it is
        // still selected in a context.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    ThemeFontIn(const ThemeFontIn&) = delete;
    ThemeFontIn& operator=(const ThemeFontIn&) = delete;

private:
    HDC dc;
    HFONT font;
    HGDIOBJ old;
};

// A one-pixel pen selected for the life of the object, with an optional drawing mode. With
// R2_XORPEN the same line drawn twice restores the pixels under it.
class PenIn {
public:
    PenIn(HDC dc, int style, COLORREF colour, int mix = 0) : dc(dc), pen(CreatePen(style, 1, colour))
    {
        old = SelectObject(dc, pen);
        // The raster operation codes start at 1, so 0 is free to mean that the context's mode
        // stays as it is. A nonzero oldMix then tells the destructor that there is a mode to put
        // back.
        if (mix) oldMix = SetROP2(dc, mix);
    }
    ~PenIn()
    {
        if (oldMix) SetROP2(dc, oldMix);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    PenIn(const PenIn&) = delete;
    PenIn& operator=(const PenIn&) = delete;

private:
    HDC dc;
    HPEN pen;
    HGDIOBJ old;
    int oldMix = 0;
};

// From the first point up to, not including, the second.
void Line(HDC dc, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// Measures with the font selected at the moment, so the caller must hold the font it will draw
// with.
SIZE TextSize(HDC dc, const char* text)
{
    SIZE size{};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
    return size;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void PutText(HDC dc, int x, int y, const char* text) { TextOutA(dc, x, y, text, int(std::strlen(text))); }

void Fill(HDC dc, const RECT& r, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Periods 8 to 12 are dated by year and month on the time axis; the others, 13 and 14 included, by
// month and day.
bool IntradayPeriod(uint8_t period) { return period < 8 || period > 12; }

// Periods 3 and 12 put the count into their text, so their table entries stay blank and are not
// read. A period of 15 or more gives an empty string.
void PeriodText(uint8_t period, int32_t count, char* out, size_t room)
{
    static const char* const names[15] = {"即时", "1分",  "3分",  "",     "5分",  "15分", "30分", "60分",
                                          "日线", "周线", "月线", "季线", "",     "120分", "240分"};
    if (period == 3)
        std::snprintf(out, room, "%d分", count);
    else if (period == 12)
        std::snprintf(out, room, "%d天", count);
    else
        std::snprintf(out, room, "%s", period < 15 ? names[period] : "");
}

// The window's own drawing context for a null one.
class TargetDC {
public:
    // The member window stays null when a context was given, and that is how the destructor knows
    // to release just the context it fetched itself.
    TargetDC(HWND window, HDC given) : window(given ? nullptr : window), dc(given ? given : ::GetDC(window)) {}
    ~TargetDC()
    {
        if (window) ::ReleaseDC(window, dc);
    }
    TargetDC(const TargetDC&) = delete;
    TargetDC& operator=(const TargetDC&) = delete;
    operator HDC() const { return dc; }

private:
    HWND window;
    HDC dc;
};

}  // namespace

// Widens the range so that the data keeps clear of the pane's edges. At height 200, a is 7/200 =
// 0.035 and b is 14/200 = 0.07; a range of 0 to 89.5 gets span 89.5 / 0.895 = 100 and becomes -7
// to 93.
void ApplyRangeMargins(double& low, double& high, int height, bool flipped)
{
    double a = 0.02, b = 0.03;
    // The margins are at least 7 and 14 pixels, which the plain ratios no longer reach in a low
    // pane. A height of zero or less keeps the ratios and avoids the division.
    if (height > 0) {
        if (height * 0.02 < 7) a = 7.0 / height;
        if (height * 0.03 < 14) b = 14.0 / height;
    }
    // In a pane of about 21 pixels or less the two margins would take the whole height and turn
    // the divisor below to zero or negative, so both are dropped.
    if (a + b >= 1) a = b = 0;
    // The wider margin belongs at the bottom of the screen, which is the low side normally and the
    // high side when the axis is flipped.
    const double highSide = flipped ? b : a, lowSide = flipped ? a : b;
    const double span = (high - low) / (1 - a - b);
    high += highSide * span;
    low -= lowSide * span;
}

// ---- geometry ----

bool TTechForm::AxisShown() const { return !(attr.property & kPropertyNoAxis); }
// False as well when the axis is hidden, so at most one of InnerLeft and InnerRight gives up
// axisWidth.
bool TTechForm::AxisAtRight() const { return AxisShown() && (attr.property & kPropertyAxisRight); }
int32_t TTechForm::InnerLeft() const { return chartRect.left + (AxisShown() && !AxisAtRight() ? axisWidth : 0); }
int32_t TTechForm::InnerRight() const { return chartRect.right - (AxisAtRight() ? axisWidth : 0); }
bool TTechForm::IsDarkBackground() const { return IsDark(Theme(1)); }

// ---- the picture ----

void TTechForm::RenderChart()
{
    // Both branches keep the fixed rows below the row count at each step: the grid grows before it
    // gets its header row, and loses that row before it shrinks to one.
    if (DrawGrid1->Visible) {
        // The data table shows the bars instead of the picture.
        const int rows = int(barCount) + 1;
        const int before = DrawGrid1->RowCount;
        if (rows > 1) {
            DrawGrid1->RowCount = rows;
            DrawGrid1->FixedRows = 1;
        } else {
            DrawGrid1->FixedRows = 0;
            DrawGrid1->RowCount = rows;
        }
        // The selection jumps to the newest bar when rows were added; a refresh with the same
        // count leaves the user's row alone.
        if (before < rows) DrawGrid1->SetRow(rows - 1);
        DrawGrid1->Invalidate();
        if (Panel1->Visible) Panel1->Invalidate();
        return;
    }
    titleWidth = 0;
    if (!offscreen.Handle() || !HandleAllocated()) return;
    HDC window = ::GetDC(Handle);
    // The memory context needs the window's one just for its format, so that one can be released
    // at once.
    HDC dc = CreateCompatibleDC(window);
    ::ReleaseDC(Handle, window);
    HGDIOBJ previous = offscreen.SelectInto(dc);
    // The background is filled before the stock is looked up, so an unknown stock leaves an empty
    // chart and not the picture of the one before. The picture uses window coordinates, which lets
    // Compose copy it without an offset.
    Fill(dc, chartRect, Theme(1));
    // Kept in the member because the steps below, among them the labels and the panes, read it
    // there. Without a stock the picture is given back and nothing more is drawn.
    stockInfo = GetStockInfo(attr.stock);
    if (!stockInfo) {
        cursorBar = -1;
        offscreen.Deselect(previous);
        DeleteDC(dc);
        return;
    }
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = GetTextColor(dc);
    const RECT& c = chartRect;
    const bool sideLeft = Panel1->Visible && Panel1->Align == alLeft;
    const bool sideRight = Panel1->Visible && !sideLeft;
    {
        PenIn pen(dc, PS_SOLID, Theme(14));
        if (sideLeft) Line(dc, c.left, c.top, c.left, c.bottom);
        Line(dc, c.left, c.top + KLINE_TITLE_HEIGHT, c.right, c.top + KLINE_TITLE_HEIGHT);
        Line(dc, c.left, c.bottom - KLINE_TIME_AXIS_HEIGHT, c.right, c.bottom - KLINE_TIME_AXIS_HEIGHT);
        if (AxisShown()) {
            const int x = AxisAtRight() ? c.right - axisWidth : c.left + axisWidth;
            Line(dc, x, c.top + KLINE_TITLE_HEIGHT, x, c.bottom);
        }
        // RECT edges on the right and bottom are exclusive, so the last visible column is right -
        // 1.
        if (sideRight) Line(dc, c.right - 1, c.top, c.right - 1, c.bottom - 2);
        // A separator goes under each pane but the last: three panes get lines under panes 0 and
        // 1.
        for (uint32_t i = 0; i + 1 < attr.paneCount && i + 1 < uint32_t(KLINE_MAX_PANES); ++i)
            Line(dc, c.left, paneRects[i].bottom, c.right, paneRects[i].bottom);
    }

    char period[32];
    PeriodText(attr.period, attr.periodParam, period, sizeof period);
    {
        // The fields have a fixed size and may be filled to the last byte with no terminator, so
        // the length is bounded by the field.
        const std::string code(stockInfo->code, strnlen(stockInfo->code, sizeof stockInfo->code));
        const std::string name(stockInfo->name, strnlen(stockInfo->name, sizeof stockInfo->name));
        const TMarketData* market = StockMarket(attr.stock);
        char instrument[80];
        if (market && (market->IsOptionType(stockInfo->type) || market->IsType211(stockInfo->type)))
            std::snprintf(instrument, sizeof instrument, "%s", code.c_str());
        else
            std::snprintf(instrument, sizeof instrument, "%s(%s)", name.c_str(), code.c_str());
        char title[160];
        // If both items are checked, N27 decides the text.
        if (N27->Checked || N28->Checked)
            std::snprintf(title, sizeof title, "%s<%s %s>", instrument, period, N27->Checked ? "前复权" : "后复权");
        else
            std::snprintf(title, sizeof title, "%s<%s>", instrument, period);
        ThemeFontIn font(dc, 16);
        SetTextColor(dc, Theme(30));
        PutText(dc, c.left + 2, 3, title);
    }
    DrawOverlayLink(dc);
    DrawOptionLink(dc);

    {
        ThemeFontIn font(dc, 7);
        SetTextColor(dc, Theme(30));
        const SIZE size = TextSize(dc, period);
        const int width = AxisShown() ? axisWidth : 0;
        // In a right-hand axis strip the text starts 4 pixels in; in a left-hand one it is
        // right-aligned and ends 4 pixels before the plot.
        const int x = AxisAtRight() ? c.right - width + 4 : c.left + width - 4 - size.cx;
        PutText(dc, x, c.bottom - KLINE_TIME_AXIS_HEIGHT + 2, period);

        if (timeAxisCount > 0) {
            const int32_t first = GetFirstVisibleBar();
            // Whole bars that fit into the plot: 500 pixels at a pitch of 8 give 62. The lower
            // bound of 0 covers a window narrower than its axis, whose width would come out
            // negative.
            const auto count = int32_t(std::max(0.0, double(PlotWidth()) / Pitch()));
            uint8_t kind = 0;
            uint32_t param = 0;
            PeriodToAgentKind(attr.period, attr.periodParam, &kind, &param);
            IndexPaneWindow w;
            w.first = uint32_t(first);
            w.count = uint32_t(count);
            w.times = timeAxis;
            w.timeCount = timeAxisCount;
            w.bars = bars;
            w.barCount = barCount;
            const bool spread = IsSpread();
            for (uint32_t p = 0; p < attr.paneCount && p < uint32_t(KLINE_MAX_PANES); ++p) {
                CVmIndex* head = panes[p];
                if (!head) continue;
                // The main pane is skipped for a spread, the others as long as their indicator has
                // computed no bars.
                if (p == 0 ? spread : head->computedBars == 0) continue;
                const RECT& r = paneRects[p];
                w.pane[0] = InnerLeft();
                w.pane[1] = r.top;
                w.pane[2] = InnerRight();
                w.pane[3] = r.bottom;
                // The main pane follows invertAxis alone; a sub-pane turns over when g_ReverseSub
                // is set too. RenderPanes and the cross-hair read-out repeat this rule and must
                // agree with it.
                const bool flip = invertAxis && (p == 0 || g_ReverseSub);
                head->DrawBackground(dc, codeText, kind, param, stockInfo, w, flip, p == 0 ? !overlays : true);
            }
            // Later steps paint over earlier ones, so the tint has to come before the indicator
            // outputs or it would discolour them.
            DrawIntervalTint(dc, first);
            DrawExRightsMarks(dc, first, count);
            DrawTimeLabels(dc, first, count);
            if (panes[0]) RenderPanes(dc, first, count);
        }
    }

    cursorBar = -1;
    // Finds the bar under the mouse again, as the scroll position or the zoom may have changed.
    // With first bar 100, pitch 8 and the mouse 45 pixels into the plot, 45 / 8 cuts to 5 and
    // gives bar 105. A place past the last time gives -1.
    if (crossHair && timeAxisCount > 0 && mouseX >= InnerLeft() && mouseX < InnerRight() &&
        mouseY >= c.top + KLINE_TITLE_HEIGHT && mouseY < c.bottom - KLINE_TIME_AXIS_HEIGHT) {
        const int64_t bar = int64_t(GetFirstVisibleBar()) + int64_t(double(mouseX - InnerLeft()) / Pitch());
        cursorBar = bar < int64_t(timeAxisCount) ? int32_t(bar) : -1;
    }
    DrawQuoteStrip(dc);
    DrawLegends(dc, false);
    // During a drag the picture itself carries the track, so once it is on the window the next
    // exclusive-or drawing at that height takes the line out.
    if (dragBorder) DrawSplitTrack(dc);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    // A bitmap can be selected into one context at a time, so the picture must be let go here or
    // Compose could not select it.
    offscreen.Deselect(previous);
    DeleteDC(dc);
    UpdateLineContexts();
}

// Tints the main pane between the bars at zoneStart and zoneEnd and dots a line through the centre
// of each bar that is in view.
void TTechForm::DrawIntervalTint(HDC dc, int32_t first)
{
    const RECT& p0 = paneRects[0];
    // The 41 pixels are the 26 left free at the top and the 15 at the bottom; a lower pane has no
    // room for a tint.
    if (!zoneStart || !zoneEnd || p0.bottom - p0.top <= 41) return;
    // The search returns an insert position, so the time found there is compared as well. A time
    // that is not on the axis gives -1, and then nothing is drawn.
    auto slotOf = [this](PACKTIME t) {
        const uint32_t i = FindInsertIndex(timeAxis, timeAxisCount, t);
        return i < timeAxisCount && timeAxis[i] == t ? int32_t(i) : -1;
    };
    const int32_t s = slotOf(*zoneStart), e = slotOf(*zoneEnd);
    if (s < 0 || e < 0) return;
    const uint32_t z = std::min<uint32_t>(zoomLevel, KLINE_ZOOM_LEVELS - 1);
    // Centre of a bar's body, not of its slot. With pitch 8, gap 2 and width 6, the tenth bar
    // after the first lies at 80 + 2 + 3 = 85 pixels into the plot.
    auto centre = [&](int32_t i) {
        return InnerLeft() + int32_t((i - first) * Pitch() + ZoomBarGap[z] + ZoomBarWidth[z] * 0.5);
    };
    const int xs = centre(s), xe = centre(e);
    const int limit = AxisAtRight() ? p0.right - axisWidth : p0.right - 1;
    {
        PenIn pen(dc, PS_DOT, Theme(33));
        // A boundary scrolled out of view gets no line, while the tint below is cut at the edge
        // and still covers the visible part.
        if (xs >= InnerLeft()) Line(dc, xs, p0.top + 26, xs, p0.bottom - 15);
        if (xe < limit) Line(dc, xe, p0.top + 26, xe, p0.bottom - 15);
    }
    const int left = std::max(xs, InnerLeft());
    // Leaves both dotted lines uncovered: 100 and 150 give a width of 49, columns 101 to 149. An
    // end before its start gives a negative width and stops at the test below.
    const int width = std::min(xe, limit) - left - 1;
    const int height = p0.bottom - p0.top - 41;
    if (width <= 0 || height <= 0) return;
    HDC tint = CreateCompatibleDC(dc);
    // One pixel is enough, since AlphaBlend stretches it. It is made for dc because a new memory
    // context holds a monochrome bitmap and would yield no colour.
    HBITMAP pixel = CreateCompatibleBitmap(dc, 1, 1);
    HGDIOBJ old = SelectObject(tint, pixel);
    const RECT one{0, 0, 1, 1};
    Fill(tint, one, IsDarkBackground() ? RGB(0, 0, 255) : RGB(255, 255, 0));
    // A constant opacity of 85 out of 255, one third, with no alpha per pixel.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 85, 0};
    AlphaBlend(dc, left + 1, p0.top + 26, width, height, tint, 0, 0, 1, 1, blend);
    SelectObject(tint, old);
    DeleteObject(pixel);
    DeleteDC(tint);
}

// Puts a label at bars where the day changes, or the month for periods 8 to 12, as far as the
// spacing allows.
void TTechForm::DrawTimeLabels(HDC dc, int32_t first, int32_t count)
{
    const uint8_t market = stockInfo ? stockInfo->market : 0;
    const bool intraday = IntradayPeriod(attr.period);
    // The sum is taken in 64 bits, so it cannot wrap before it is held to the number of times.
    const uint32_t end = uint32_t(std::min<int64_t>(int64_t(timeAxisCount), int64_t(first) + count));
    const uint32_t z = std::min<uint32_t>(zoomLevel, KLINE_ZOOM_LEVELS - 1);
    const CReferMgr& refer = GetReferMgr();
    // Joins both parts into one number to compare: March 2024 gives 202403, and 15 March on an
    // intraday period gives 315.
    auto keyOf = [&](PACKTIME t, uint32_t* upper, uint32_t* lower) {
        if (intraday) {
            *upper = PackTimeMonth(t);
            *lower = PackTimeDay(t);
        } else {
            *upper = PackTimeYear(t);
            *lower = PackTimeMonth(t);
        }
        return *upper * 100 + *lower;
    };
    // A negative first turns into a huge unsigned number and leaves here too, before timeAxis is
    // indexed with it.
    if (uint32_t(first) >= end) return;
    uint32_t upper = 0, lower = 0;
    // The first visible bar just sets the key to compare with. It gets no label, as it need not be
    // where its day or month begins.
    uint32_t key = keyOf(refer.MarketTimeToRefer(market, timeAxis[first]), &upper, &lower);
    // Far enough left for the first label to pass the spacing test. lastUpper starts at 0, which
    // no month or year equals, so that label shows its upper part as well.
    int lastLeft = -65535, lastWidth = 0;
    uint32_t lastUpper = 0;
    SetTextColor(dc, Theme(30));
    const int y = chartRect.bottom - KLINE_TIME_AXIS_HEIGHT + 2;
    for (uint32_t i = uint32_t(first) + 1; i < end; ++i) {
        const PACKTIME t = refer.MarketTimeToRefer(market, timeAxis[i]);
        const uint32_t k = keyOf(t, &upper, &lower);
        if (k == key) continue;
        // Taken over before the spacing test, so a change without room is dropped and its label
        // does not slip to a later bar of the same day or month.
        key = k;
        const int x = InnerLeft() + int32_t((i - uint32_t(first)) * Pitch() + ZoomBarGap[z] + ZoomBarWidth[z] * 0.5);
        // Measured from the left edge of the last label to the centre of this bar. With the last
        // label at 200 and 50 wide, the bar has to lie beyond 270.
        if (x - lastLeft <= std::max(lastWidth + 10, 70)) continue;
        char text[16];
        // Compared with the last label drawn, not the last bar seen. If January finds no room
        // after 202412, February still shows the new year as 202502.
        if (upper == lastUpper)
            std::snprintf(text, sizeof text, "%02u", lower);
        else if (intraday)
            std::snprintf(text, sizeof text, "%02u%02u", upper, lower);
        else
            std::snprintf(text, sizeof text, "%u%02u", upper, lower);
        const SIZE size = TextSize(dc, text);
        // A label near the left edge is pushed inside the plot. One that would reach the right
        // edge is dropped and leaves the spacing state unchanged.
        const int left = std::max(x - size.cx / 2, InnerLeft() + 2);
        if (left + size.cx >= InnerRight()) continue;
        PutText(dc, left, y, text);
        lastLeft = left;
        lastWidth = size.cx;
        lastUpper = upper;
    }
}

// Finds each pane's value range, stores it in paneRanges for the cross-hair read-out, then draws
// scale and outputs with that same range. The caller must have checked that panes[0] is set.
void TTechForm::RenderPanes(HDC dc, int32_t first, int32_t count)
{
    ChartSurface surface = ChartSurfaceOf(&offscreen);
    // The caller's context already has the picture selected, so the surface has to draw through
    // that one.
    surface.dc = dc;
    KLineMode = g_KLineMode != 0;
    AntiAlias = g_AntiAlias != 0;
    const uint32_t z = std::min<uint32_t>(zoomLevel, KLINE_ZOOM_LEVELS - 1);
    const double body = ZoomBarWidth[z], gap = ZoomBarGap[z];
    // Smoothing is off while a mouse button is held and in print state 3.
    const int32_t smooth = !buttonHeld && PrintState != 3;
    const bool atLeft = AxisShown() && !AxisAtRight();
    // The plot ends 3 pixels above the pane's bottom. axisRect uses the same top and bottom, which
    // keeps the scale's values level with the outputs.
    auto engineRect = [this](uint32_t p, int32_t out[4]) {
        out[0] = InnerLeft();
        out[1] = paneRects[p].top;
        out[2] = InnerRight();
        out[3] = paneRects[p].bottom - 3;
    };
    auto axisRect = [this](uint32_t p, int32_t out[4]) {
        if (!AxisShown()) {
            out[0] = out[2] = 0;
        } else if (AxisAtRight()) {
            out[0] = chartRect.right - axisWidth;
            out[2] = chartRect.right;
        } else {
            out[0] = chartRect.left;
            out[2] = chartRect.left + axisWidth;
        }
        out[1] = paneRects[p].top;
        out[3] = paneRects[p].bottom - 3;
    };
    IndexPaneWindow main;
    main.first = uint32_t(first);
    main.count = uint32_t(count);
    main.times = timeAxis;
    main.timeCount = timeAxisCount;
    main.bars = bars;
    main.barCount = barCount;
    // Copies the main window, so main.pane must be filled before a call, and swaps in the
    // overlay's own bars. The times stay those of the chart, so overlay bars are matched to slots
    // by time. No agent or no records gives null bars and a count of 0.
    auto overlayWindow = [&](const COverlappedStock* o) {
        IndexPaneWindow w = main;
        const void* records = nullptr;
        int32_t n = 0;
        if (const CDataAgent* a = GetDataAgent(o->barAgent)) a->GetRecords(&records, &n);
        w.bars = records && n > 0 ? static_cast<const BARDATA*>(records) : nullptr;
        w.barCount = w.bars ? uint32_t(n) : 0;
        return w;
    };

    // The main pane.
    CVmIndex* head = panes[0];
    const bool flip0 = invertAxis != 0;
    // Currency conversion is passed on to the scale and the drawing; the ranges stay in the
    // unconverted unit, and the cross-hair read-out multiplies by the factor itself.
    const double factor0 = ShowConverted ? CurrencyFactor : 1.0;
    engineRect(0, main.pane);
    const int h0 = main.pane[3] - main.pane[1];
    int32_t axis[4];
    axisRect(0, axis);
    double low = 0, high = 0;
    if (IsSpread()) {
        // A spread is computed over the bars of the first overlay, so IsSpread may hold only while
        // there is one.
        IndexPaneWindow w = overlayWindow(overlays);
        if (head->GetValueRange(w, &low, &high, flip0, false))
            ApplyRangeMargins(low, high, h0, flip0);
        else
            low = 0, high = kEmptyRangeHigh;
        double base = 0;
        if (percentAxis) {
            base = low;
            // The percentage base is the indicator's first output at the first visible time that
            // has a bar. The search ends at that bar even if it holds no usable value, and base
            // then stays at low.
            for (uint32_t i = w.first; i < w.End(); ++i) {
                const int32_t j = FindBarByTime(w.bars, w.barCount, timeAxis[i]);
                if (j < 0) continue;
                const CVmIndexVariable* line = head->GetVariable(0);
                if (line && line->values && uint32_t(j) < line->valueRoom && uint32_t(j) < head->computedBars)
                    base = line->GetValue(uint32_t(j));
                break;
            }
        }
        paneRanges[0] = {low, high};
        head->DrawValueScale(&surface, w.pane, axis, low, high, base, percentAxis ? 1 : 0, atLeft, flip0, factor0);
        head->Draw(&surface, w, body, gap, low, high, flip0, factor0, false, smooth, nullptr, 0, nullptr, 0, 0, false);
    } else {
        bool any = head->GetValueRange(main, &low, &high, flip0, !overlays);
        // The first overlay's mode decides for all. In mode 1 each overlay is scaled to a range of
        // its own and fills the pane; otherwise all share one range.
        const bool relative = overlays && overlays->mode == 1;
        for (COverlappedStock* o = overlays; o; o = o->next) {
            if (!o->index || o->index->computedBars == 0) continue;
            IndexPaneWindow w = overlayWindow(o);
            double ol = 0, oh = 0;
            const bool found = o->index->GetValueRange(w, &ol, &oh, flip0, false);
            if (relative) {
                if (found)
                    ApplyRangeMargins(ol, oh, h0, flip0);
                else
                    ol = 0, oh = kEmptyRangeHigh;
                o->low = ol;
                o->high = oh;
            } else if (found) {
                // Shared range: the main indicator at 10 to 20 and an overlay at 15 to 30 give 10
                // to 30. If nothing had a range before, the overlay's is taken whole, so the
                // initial zeros do not pull it down.
                low = any ? std::min(low, ol) : ol;
                high = any ? std::max(high, oh) : oh;
                any = true;
            }
        }
        // Margins go on once, after the merge; added per overlay they would pile up in the shared
        // range.
        if (any)
            ApplyRangeMargins(low, high, h0, flip0);
        else
            low = 0, high = kEmptyRangeHigh;
        if (!relative)
            for (COverlappedStock* o = overlays; o; o = o->next) o->low = low, o->high = high;
        paneRanges[0] = {low, high};
        double base = 0;
        if (percentAxis) {
            base = low;
            // The percentage base is the opening price of the first visible bar with a record: an
            // open of 345600 with divisor 100 gives 3456. A divisor of 0 counts as 1.
            for (uint32_t i = main.first; i < main.End(); ++i) {
                const int32_t j = FindBarByTime(bars, barCount, timeAxis[i]);
                if (j < 0) continue;
                const double divisor = stockInfo->priceDivisor ? double(stockInfo->priceDivisor) : 1.0;
                base = bars[j].open / divisor;
                break;
            }
        }
        head->DrawValueScale(&surface, main.pane, axis, low, high, base, percentAxis ? 1 : 0, atLeft, flip0, factor0);
        // The overlays are drawn first, so the main indicator ends up on top of them. They get a
        // factor of 1.0 and are not converted.
        for (COverlappedStock* o = overlays; o; o = o->next) {
            if (!o->index || o->index->computedBars == 0 || !o->index->name[0]) continue;
            IndexPaneWindow w = overlayWindow(o);
            o->index->Draw(&surface, w, body, gap, o->low, o->high, flip0, 1.0, false, smooth, nullptr, 0, nullptr, 0,
                           0, false);
        }
        const bool marks = !(attr.property & kPropertyNoPositionLines);
        // Stays 0 if there is no market, no live quotes, an index beyond the table or a zero
        // divisor.
        double last = 0;
        if (const TMarketData* m = StockMarket(attr.stock))
            if (m->reals && stockInfo->index < m->stockCount && stockInfo->priceDivisor)
                last = double(m->reals[stockInfo->index].last) / double(stockInfo->priceDivisor);
        head->Draw(&surface, main, body, gap, low, high, flip0, factor0, !overlays, smooth,
                   marks ? PositionMarks : nullptr, marks ? 4 : 0, marks ? OrderMarks : nullptr, marks ? 4 : 0, last,
                   false);
    }

    // The sub-panes.
    const bool flipSub = invertAxis && g_ReverseSub;
    for (uint32_t p = 1; p < attr.paneCount && p < uint32_t(KLINE_MAX_PANES); ++p) {
        CVmIndex* index = panes[p];
        // Reset before the tests, so a pane that draws nothing does not keep the range of an
        // earlier render for the cross-hair to read.
        paneRanges[p] = {0, kEmptyRangeHigh};
        if (!index || index->computedBars == 0) continue;
        IndexPaneWindow w = main;
        engineRect(p, w.pane);
        axisRect(p, axis);
        if (!index->GetValueRange(w, &low, &high, flipSub, true)) continue;
        paneRanges[p] = {low, high};
        index->DrawValueScale(&surface, w.pane, axis, low, high, 0, 0, atLeft, flipSub, 1.0);
        index->Draw(&surface, w, body, gap, low, high, flipSub, 1.0, true, smooth, nullptr, 0, nullptr, 0, 0, false);
    }
}

// ---- title links and the loading bar ----

void TTechForm::DrawOverlayLink(HDC dc) { DrawLink(dc, true); }
void TTechForm::DrawOptionLink(HDC dc) { DrawLink(dc, false); }

// Draws one of the two title links and records where it stands. A null context means straight onto
// the window, as when just the link's colour changes.
void TTechForm::DrawLink(HDC given, bool overlayLink)
{
    RECT& rect = overlayLink ? overlayLinkRect : optionLinkRect;
    const RECT previous = rect;
    // Cleared before the early returns, so a link that is not drawn leaves no area behind. The old
    // rectangle is kept for the mouse test below.
    rect = RECT{};
    const bool sideRight = Panel1->Visible && Panel1->Align != alLeft;
    const bool options = OptionsDataCenter::GetCenter()->HasOptions(attr.stock);
    int x = 0;
    if (overlayLink) {
        if (IsSpread()) return;
        // With chartRect.right at 1000 and no panel on the right, the overlay link starts at 735
        // and the option link at 815. Without options the overlay link moves 60 pixels over to
        // 795.
        x = chartRect.right - (sideRight ? 225 : 265);
        if (!options) x += 60;
    } else {
        if (!options) return;
        x = chartRect.right - (sideRight ? 165 : 185);
    }
    // The links give way to the title: short of 180 pixels beyond titleWidth, the link is left
    // out.
    if (x < chartRect.left + titleWidth + 180) return;
    if (!given && !HandleAllocated()) return;
    TargetDC dc(Handle, given);
    ThemeFontIn font(dc, 16, true);
    // Judged by where the link was last drawn, so a link that was absent before is not highlighted
    // on its first drawing.
    const bool hot = mouseX >= previous.left && mouseX < previous.right && mouseY >= previous.top &&
                     mouseY < previous.bottom;
    const COLORREF colour =
        hot ? RGB(255, 150, 63) : IsDarkBackground() ? RGB(127, 190, 255) : RGB(11, 95, 135);
    const COLORREF oldColour = SetTextColor(dc, colour);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const char* text = overlayLink ? "商品叠加" : "查看期权";
    PutText(dc, x, 3, text);
    const SIZE size = TextSize(dc, text);
    rect = RECT{x, 3, x + size.cx, 3 + size.cy};
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColour);
}

void TTechForm::SetLoadProgress(uint32_t percent)
{
    // 0 is taken as finished, the same as 100.
    if (percent == 0) percent = 100;
    if (percent == loadProgress) return;
    loadProgress = percent;
    // Reaching 100 draws nothing; the bar goes with the next present, whose copy of the picture
    // covers it and where DrawLoadProgress returns at once.
    if (percent != 100) DrawLoadProgress(nullptr);
}

void TTechForm::DrawLoadProgress(HDC given)
{
    if (loadProgress == 100 || chartRect.right - chartRect.left < 4) return;
    if (!given && !HandleAllocated()) return;
    TargetDC dc(Handle, given);
    const RECT& c = chartRect;
    // Multiplied before the division, since percent / 100 would be 0 in whole numbers. A chart 800
    // wide at 45 percent gets a bar of 360.
    const RECT bar{c.left, c.top, c.left + (c.right - c.left) * int(loadProgress) / 100, c.top + KLINE_TITLE_HEIGHT};
    Fill(dc, bar, Theme(33));
    char text[16];
    std::snprintf(text, sizeof text, "%u%%", loadProgress);
    ThemeFontIn font(dc, 16);
    const COLORREF oldColour = SetTextColor(dc, Theme(1));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    PutText(dc, c.left + 2, c.top + 3, text);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColour);
}

// ---- cross-hair ----

void TTechForm::DrawCrossHair(HDC given)
{
    const RECT& c = chartRect;
    // The lines are confined to the plot between title and time axis. With crossHair at 0 nothing
    // is drawn, so lines have to be removed before the flag is cleared.
    if (!crossHair || crossX < InnerLeft() || crossX >= InnerRight() || crossY < c.top + KLINE_TITLE_HEIGHT ||
        crossY >= c.bottom - KLINE_TIME_AXIS_HEIGHT)
        return;
    if (!given && !HandleAllocated()) return;
    TargetDC dc(Handle, given);
    // Exclusive-or, so removal means drawing again at the same crossX and crossY. The old lines
    // must be taken off before either changes.
    PenIn pen(dc, PS_SOLID, Theme(16), R2_XORPEN);
    Line(dc, InnerLeft(), crossY, InnerRight(), crossY);
    Line(dc, crossX, c.top + KLINE_TITLE_HEIGHT, crossX, c.bottom - KLINE_TIME_AXIS_HEIGHT);
}

// The boxes are opaque and cannot be removed by a second drawing, so erase copies the picture back
// over them. labelRects remembers one pair of boxes; when drawing on the window, erase the old
// pair before adding a new one.
void TTechForm::DrawCrossHairLabels(bool erase, HDC given)
{
    RECT& valueBox = labelRects[0];
    RECT& timeBox = labelRects[1];
    if (!given && !HandleAllocated()) return;
    if (erase) {
        if (Empty(valueBox) && Empty(timeBox)) return;
        if (!offscreen.Handle()) return;
        TargetDC dc(Handle, given);
        // The boxes' pixels of the picture; drawn lines over the value box
        // come back with the lines' own layer.
        HDC picture = CreateCompatibleDC(dc);
        HGDIOBJ previous = offscreen.SelectInto(picture);
        for (const RECT* r : {&valueBox, &timeBox})
            if (!Empty(*r)) BitBlt(dc, r->left, r->top, r->right - r->left, r->bottom - r->top, picture, r->left,
                                        r->top, SRCCOPY);
        offscreen.Deselect(previous);
        DeleteDC(picture);
        // Emptied so that a second erase does not paste the picture over whatever has been drawn
        // there since.
        valueBox = timeBox = RECT{};
        return;
    }
    const RECT& c = chartRect;
    if (timeAxisCount == 0 || crossX < InnerLeft() || crossX >= InnerRight() || crossY < c.top + KLINE_TITLE_HEIGHT ||
        crossY >= c.bottom - KLINE_TIME_AXIS_HEIGHT)
        return;
    const STKINFO* info = GetStockInfo(attr.stock);
    if (!info) return;
    TargetDC dc(Handle, given);
    ThemeFontIn font(dc, 10);
    const bool dark = IsDarkBackground();
    const COLORREF fill = dark ? RGB(0, 97, 255) : RGB(255, 255, 255);
    const COLORREF ink = dark ? RGB(255, 255, 255) : RGB(0, 97, 255);
    const COLORREF oldColour = SetTextColor(dc, ink);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    HBRUSH fillBrush = CreateSolidBrush(fill), frameBrush = CreateSolidBrush(ink);
    auto box = [&](const RECT& r, const char* text) {
        FillRect(dc, &r, fillBrush);
        FrameRect(dc, &r, frameBrush);
        PutText(dc, r.left + 2, r.top + 2, text);
    };

    for (uint32_t p = 0; p < attr.paneCount && p < uint32_t(KLINE_MAX_PANES); ++p) {
        const RECT& r = paneRects[p];
        // The legend strip at the top of a pane has no value, so no box appears there.
        if (crossY < r.top + KLINE_LEGEND_HEIGHT || crossY >= r.bottom) continue;
        const double low = paneRanges[p].low, high = paneRanges[p].high;
        const double span = double(r.bottom - r.top - KLINE_LEGEND_HEIGHT);
        const bool flipped = invertAxis && (p == 0 || g_ReverseSub);
        // With 200 pixels below the legend, a range of 10 to 20 and the cross-hair 50 above the
        // bottom, the value is 10 + 50 / 200 * 10 = 12.5. Flipped, it is counted from the top: 10
        // + 150 / 200 * 10 = 17.5.
        double v = flipped ? low + (crossY - r.top - KLINE_LEGEND_HEIGHT) / span * (high - low)
                           : low + (r.bottom - crossY) / span * (high - low);
        int decimals = PriceDecimals(info->priceDivisor);
        // Just the main pane is converted, in line with the factors RenderPanes gives to the
        // scales.
        if (p == 0 && ShowConverted) {
            v *= CurrencyFactor;
            decimals = ConvertedDecimals;
        }
        char text[48];
        std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 10), v);
        const SIZE size = TextSize(dc, text);
        RECT b{InnerRight() - size.cx - 4, crossY - size.cy - 4, InnerRight(), crossY};
        // The box sits on the horizontal line at the right edge and changes to the left when the
        // vertical line would run into it. With the edge at 900 and text 50 wide, that happens
        // from 846 on.
        if (crossX >= b.left) b = RECT{InnerLeft(), b.top, InnerLeft() + size.cx + 4, b.bottom};
        box(b, text);
        valueBox = b;
        break;
    }

    int32_t slot = cursorBar;
    // cursorBar may be -1 although the mouse is over a bar, so the bar is worked out from the
    // mouse here. The bounds test below catches a slot past the last time.
    if (slot < 0 && mouseX >= InnerLeft() && mouseX < InnerRight() && mouseY >= c.top + KLINE_TITLE_HEIGHT &&
        mouseY < c.bottom - KLINE_TIME_AXIS_HEIGHT)
        slot = int32_t(GetFirstVisibleBar() + int64_t(double(mouseX - InnerLeft()) / Pitch()));
    if (slot >= 0 && uint32_t(slot) < timeAxisCount) {
        const PACKTIME t = GetReferMgr().MarketTimeToRefer(info->market, timeAxis[slot]);
        char text[48];
        const uint8_t period = attr.period;
        // Minute periods show month, day and clock time. Period 0 and the periods from 8 to 12
        // show the full date with its weekday.
        if ((period >= 1 && period <= 7) || period == 13 || period == 14) {
            std::snprintf(text, sizeof text, "%02u-%02u %02u:%02u", PackTimeMonth(t), PackTimeDay(t), PackTimeHour(t),
                          PackTimeMinute(t));
        } else {
            static const char* const days[7] = {"日", "一", "二", "三", "四", "五", "六"};
            const int32_t weekday = PackTimeDayOfWeek(t);
            std::snprintf(text, sizeof text, "%u-%02u-%02u(%s)", PackTimeYear(t), PackTimeMonth(t), PackTimeDay(t),
                          weekday >= 0 && weekday < 7 ? days[weekday] : "");
        }
        const SIZE size = TextSize(dc, text);
        const int top = c.bottom - KLINE_TIME_AXIS_HEIGHT;
        RECT b{crossX, top, crossX + size.cx + 4, top + size.cy + 4};
        // A box that would stick out past the plot is moved left until it ends at the edge.
        if (b.right > InnerRight()) b = RECT{InnerRight() - size.cx - 4, top, InnerRight(), b.bottom};
        box(b, text);
        timeBox = b;
    }
    // FillRect and FrameRect take the brush as an argument, so neither was selected into the
    // context and both can be deleted directly.
    DeleteObject(fillBrush);
    DeleteObject(frameBrush);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColour);
}

// ---- presenting ----

void TTechForm::Compose(HDC target, bool handles)
{
    // handles: a present (drawn lines show their handles only then).
    if (!offscreen.Handle()) return;
    // State 2 asks for one fresh render and is cleared before it, state 3 renders anew at each
    // composing. RenderPanes looks at the state too and leaves out smoothing in 3.
    if (PrintState == 2) {
        PrintState = 0;
        RenderChart();
    } else if (PrintState == 3) {
        RenderChart();
    }
    const RECT& c = chartRect;
    // The live layers over the picture on the context.
    auto drawLayers = [&](HDC memory) {
        // Under the live layers, which XOR over it.
        DrawCycleTableAtCursor(memory);

        // The frame marks the selected sub-pane on its value scale strip. Pane 0 gets none, and
        // without an axis the rectangle stays empty.
        if (activePane != 0 && activePane < attr.paneCount && activePane < uint32_t(KLINE_MAX_PANES)) {
            const RECT& p = paneRects[activePane];
            RECT frame{};
            if (AxisAtRight())
                frame = RECT{p.right - axisWidth + 1, p.top + 1, p.right - 1, p.bottom};
            else if (AxisShown())
                frame = RECT{p.left, p.top + 1, p.left + axisWidth, p.bottom};
            if (!Empty(frame)) {
                HBRUSH brush = CreateSolidBrush(Theme(15));
                FrameRect(memory, &frame, brush);
                DeleteObject(brush);
            }
        }
        DrawLines(memory, handles);
        // The boxes go on before the cross-hair because they are opaque. Painted over its lines
        // they would swallow part of them, and a second exclusive-or drawing would then bring that
        // part back instead of removing it.
        DrawCrossHairLabels(false, memory);
        DrawCrossHair(memory);
        DrawSelectionRect(memory);
        DrawLoadProgress(memory);
    };
    if (handles) {
        // A present draws on a context of its own, fresh from GetDC: the
        // picture goes onto the window once and the layers straight over it,
        // clipped to the chart as the composing bitmap's copy would cut them.
        // (A paint's context is the canvas's, whose selections the layers
        // must not meet: it composes in a bitmap of its own below.)
        HDC picture = CreateCompatibleDC(target);
        HGDIOBJ previous = offscreen.SelectInto(picture);
        BitBlt(target, c.left, c.top, c.right - c.left, c.bottom - c.top, picture, c.left, c.top, SRCCOPY);
        offscreen.Deselect(previous);
        DeleteDC(picture);
        // Saves the state so that the clipping set next is undone before the context goes back to
        // the caller.
        const int saved = SaveDC(target);
        IntersectClipRect(target, c.left, c.top, c.right, c.bottom);
        drawLayers(target);
        RestoreDC(target, saved);
        return;
    }
    // The bitmap reaches from the window's origin to the chart's right and bottom, so all layers
    // can keep window coordinates. At least one pixel each way avoids asking for a bitmap without
    // size.
    const int width = std::max<int>(c.right, 1), height = std::max<int>(c.bottom, 1);
    HDC memory = CreateCompatibleDC(target);
    // The composing bitmap lives on between presents while the size holds.
    if (!composeBitmap || composeWidth != width || composeHeight != height) {
        if (composeBitmap) DeleteObject(composeBitmap);
        composeBitmap = CreateCompatibleBitmap(target, width, height);
        composeWidth = width;
        composeHeight = height;
    }
    HGDIOBJ oldBitmap = SelectObject(memory, composeBitmap);
    HDC picture = CreateCompatibleDC(target);
    HGDIOBJ previous = offscreen.SelectInto(picture);
    BitBlt(memory, c.left, c.top, c.right - c.left, c.bottom - c.top, picture, c.left, c.top, SRCCOPY);
    offscreen.Deselect(previous);
    DeleteDC(picture);
    drawLayers(memory);
    // The finished image goes over in one copy, so half-drawn layers do not show on the target.
    BitBlt(target, c.left, c.top, c.right - c.left, c.bottom - c.top, memory, c.left, c.top, SRCCOPY);
    // The bitmap must leave the context before that is deleted, and so that the next call can
    // select it again or delete it after a change of size.
    SelectObject(memory, oldBitmap);
    DeleteDC(memory);
}

// With compose the window is brought up to date before the call returns, drawn-line handles
// included. Without it the chart is marked for repainting and FormPaint composes it later, without
// handles.
void TTechForm::PresentChart(bool compose)
{
    if (DrawGrid1->Visible) {
        DrawGrid1->Invalidate();
        return;
    }
    if (!HandleAllocated() || !offscreen.Handle()) return;
    if (!compose) {
        ::InvalidateRect(Handle, &chartRect, FALSE);
        return;
    }
    HDC dc = ::GetDC(Handle);
    Compose(dc, true);
    ::ReleaseDC(Handle, dc);
}

void TTechForm::FormPaint(TObject*)
{
    if (DrawGrid1->Visible) return;
    Compose(Canvas->Handle, false);
}

void TTechForm::DrawSplitTrack(HDC given)
{
    // -1 in either coordinate means there is no position yet. Like the cross-hair, the track is
    // removed by a second drawing at the same crossY.
    if (!dragBorder || crossX == -1 || crossY == -1) return;
    if (!given && !HandleAllocated()) return;
    TargetDC dc(Handle, given);
    PenIn pen(dc, PS_SOLID, Theme(16), R2_XORPEN);
    Line(dc, InnerLeft(), crossY, InnerRight(), crossY);
}

void TTechForm::DrawSelectionRect(HDC given)
{
    const RECT& r = selectionRect;
    if (!selecting || r.right == r.left || r.bottom == r.top) return;
    if (!given && !HandleAllocated()) return;
    TargetDC dc(Handle, given);
    PenIn pen(dc, PS_SOLID, RGB(255, 255, 255), R2_XORPEN);
    // One chain around the four sides. LineTo leaves out its end point, so each corner is drawn
    // once; drawn twice, exclusive-or would leave it blank.
    MoveToEx(dc, r.left, r.top, nullptr);
    LineTo(dc, r.right, r.top);
    LineTo(dc, r.right, r.bottom);
    LineTo(dc, r.left, r.bottom);
    LineTo(dc, r.left, r.top);
    // Set on a memory context as well, since that drawing reaches the window with the copy.
    selectionShown = 1;
}

// ---- the data table ----

void TTechForm::SwitchSidePage(int32_t command)
{
    if (command == 28 || command == 29) EnterDataTable();
    // 77 to 80 step through the sub-chart indicators with the keyboard's
    // indicator commands.
    if (command == 77 || command == 78) PrevSubChartIndicator();
    if (command == 79 || command == 80) NextSubChartIndicator();
}

void TTechForm::EnterDataTable()
{
    if (Panel2->Visible) {
        if (crossHair) {
            // Boxes and lines come off while crossHair is still set, as DrawCrossHair does nothing
            // once it is 0.
            DrawCrossHairLabels(true, nullptr);
            DrawCrossHair(nullptr);
            crossHair = 0;
            cursorBar = -1;
        }
        Panel2->Visible = false;
    }
    attr.viewFlags |= kViewFlagDataTable;
    const int rows = int(barCount) + 1;
    // The row count comes before the fixed row, which needs at least one more row beneath it. With
    // no bars there is a single row and no header.
    DrawGrid1->RowCount = rows;
    DrawGrid1->FixedRows = rows > 1 ? 1 : 0;
    // This is the switch the chart side looks at: while the grid is visible, RenderChart and
    // PresentChart refresh the table and FormPaint draws nothing.
    DrawGrid1->Visible = true;
    // Opens on the newest bar, the last row; an empty table selects row 0.
    DrawGrid1->SetRow(rows - 1);
    DrawGrid1->Invalidate();
    if (DrawGrid1->HandleAllocated()) ::SetFocus(DrawGrid1->Handle);
    if (CmdBox && CmdBox->window) ::ShowWindow(CmdBox->window, SW_HIDE);
}
