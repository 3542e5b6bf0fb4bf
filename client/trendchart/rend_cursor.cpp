// What the trend chart draws over its finished picture: the two text
// buttons of the title strip, the overlay legend with each overlay's spread,
// the XOR cross-hair with its labels, and the pane-split drag line. Only
// 3-pixel strips and label-sized areas reach the window while the mouse
// moves; the back buffer keeps the chart.
#include "rend_form.h"

#include "formula/formula_helpers.h"
#include "foundation/display_settings.h"
#include "marketdata/market_data.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"
#include "platform/canvas/gdi.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Theme colours are numbered from 1, so Colour(1) reads ThemeColors[0]; a number of 0 would read
// before the array.
COLORREF Colour(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])); }

// Weighs the channels of theme colour 1 in thousandths, since the three weights add up to 1000. A
// grey of 127 sums to 127000 and counts as dark, while 128 sums to 128000 and counts as light.
bool DarkBackground()
{
    const COLORREF c = Colour(1);
    return GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114 < 127001;
}

// Measures with the font selected in dc at that moment, so the caller selects its font first. The
// size stays 0 by 0 if the call fails.
SIZE Extent(HDC dc, const char* text)
{
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &s);
    return s;
}

// The window's own device context when none is given.
class TargetDC {
public:
    // The stored window doubles as the release flag: it stays null for a given context, which
    // remains the caller's to release. The inner names are the parameters, so GetDC gets the
    // window passed in and not the member.
    TargetDC(HDC given, HWND window) : window(given ? nullptr : window), dc(given ? given : ::GetDC(window)) {}
    ~TargetDC()
    {
        if (window) ::ReleaseDC(window, dc);
    }
    // A copy would release the same device context a second time.
    TargetDC(const TargetDC&) = delete;
    TargetDC& operator=(const TargetDC&) = delete;
    operator HDC() const { return dc; }

private:
    HWND window;
    HDC dc;
};

// The price an instrument shows: its last, or its reference before the
// first trade.
double ShownPrice(const STKPTR& stock)
{
    const STKINFO* info = GetStockInfo(stock);
    TMarketData* market = StockMarket(stock);
    // 0 doubles as "no price", both for an unknown instrument and for one with neither a trade nor
    // a reference.
    if (!info || !market) return 0;
    // Prices are stored as integers: a last of 12345 with a divisor of 100 shows as 123.45. A
    // divisor of 0 is taken as 1 to keep the division defined.
    const double divisor = info->priceDivisor ? info->priceDivisor : 1;
    const int32_t last = market->reals[stock.index].last;
    if (last != 0) return last / divisor;
    const int32_t base = GetBasePrice(info);
    return base != 0 ? base / divisor : 0;
}

// Source and target use the same x and y, so the back buffer has to match the window pixel for
// pixel. Empty or negative sizes copy nothing.
void CopyFromBuffer(HDC window, HDC memory, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (w > 0 && h > 0) BitBlt(window, x, y, w, h, memory, x, y, SRCCOPY);
}

}  // namespace

bool TRendForm::HasListedOptions() const
{
    const OptionsDataCenter* options = OptionsDataCenter::GetCenter();
    return options && options->HasOptions(attr.stock);
}

// The rectangle is both input and output: the hover test reads where the previous draw put the
// button, then the new place is stored. An emptied rectangle contains no point, so it can't be
// hovered.
void TRendForm::DrawTitleButton(HDC dc, int32_t x, const char* text, RECT& rect)
{
    HFONT base = CreateStyleFont(16);
    // The style font is made just to read its description. Once that is copied and the underline
    // set, the base font can be deleted, because the new font is built from the copy.
    LOGFONTA underlined{};
    if (base) GetObjectA(base, sizeof underlined, &underlined);
    underlined.lfUnderline = 1;
    HFONT font = CreateFontIndirectA(&underlined);
    if (base) DeleteObject(base);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    const POINT mouse{LastMouseX, LastMouseY};
    const bool hover = mouse.x >= rect.left && mouse.x < rect.right && mouse.y >= rect.top && mouse.y < rect.bottom;
    SetTextColor(dc, hover ? RGB(255, 150, 63) : DarkBackground() ? RGB(127, 191, 255) : RGB(11, 95, 135));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, x, 3, text, int(std::strlen(text)));
    // Measured while the underlined font is still selected. Text 64 by 16 drawn at x 500 gives the
    // rectangle 500, 3, 564, 19.
    const SIZE s = Extent(dc, text);
    rect = RECT{x, 3, x + s.cx, s.cy + 3};
    // The old font goes back first, as a font must not be deleted while a device context still
    // holds it.
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);
}

// Where there are no options or no room, the rectangle is emptied so that no invisible button is
// left to react to the mouse.
void TRendForm::DrawOptionsButton(HDC given)
{
    if (!HasListedOptions()) {
        OptionsButtonRect = RECT{};
        return;
    }
    const bool rightPanel = Panel1->Visible && !(attr.property & 4);
    const int32_t x = ChartRect.right - (rightPanel ? 120 : 140);
    // The button needs 143 pixels between the end of the title text and its own start. With
    // ChartRect.left at 0 and TitleTextEnd at 300, x must be at least 443, which with the right
    // panel means a chart reaching to 563 or further.
    if (x < ChartRect.left + TitleTextEnd + 143) {
        OptionsButtonRect = RECT{};
        return;
    }
    if (!given && !HandleAllocated()) return;
    TargetDC dc(given, given ? nullptr : GetHandle());
    DrawTitleButton(dc, x, "查看期权", OptionsButtonRect);
}

// Places this button 60 pixels left of the options button, using the same panel test and the same
// room rule. Lightning mode has no overlay button.
void TRendForm::DrawOverlayButton(HDC given)
{
    if (attr.viewFlags & TREND_LIGHTNING_MODE) {
        OverlayButtonRect = RECT{};
        return;
    }
    const bool rightPanel = Panel1->Visible && !(attr.property & 4);
    int32_t x = ChartRect.right - (rightPanel ? 180 : 200);
    if (x < ChartRect.left + TitleTextEnd + 143) {
        OverlayButtonRect = RECT{};
        return;
    }
    // Without listed options the options button is absent, so this one moves into its place: 180 -
    // 60 = 120 with the right panel, 200 - 60 = 140 without. The room test above has already been
    // made on the position further left.
    if (!HasListedOptions()) x += 60;
    if (!given && !HandleAllocated()) return;
    TargetDC dc(given, given ? nullptr : GetHandle());
    DrawTitleButton(dc, x, "商品叠加", OverlayButtonRect);
}

void TRendForm::DrawOverlayLegend(HDC given)
{
    if (!OverlaysShown()) return;
    if (!given && !HandleAllocated()) return;
    TargetDC dc(given, given ? nullptr : GetHandle());
    const int32_t x = LegendX, y = LegendY;
    // The legend may run up to the overlay button, so DrawOverlayButton must have set its
    // rectangle before this is called.
    const int32_t limit = OverlayButtonRect.left;
    RECT strip{x, 3, limit, 18};
    HBRUSH background = CreateSolidBrush(Colour(1));
    // The strip is cleared first because the texts are drawn transparently; a shorter spread would
    // otherwise leave digits of the longer one behind it.
    if (strip.right > strip.left) FillRect(dc, &strip, background);
    DeleteObject(background);
    HFONT font = CreateStyleFont(16);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    const int32_t clipRight = ClientWidth - (Panel1->Visible ? int32_t(Panel1->Width) : 0) - 1;
    RECT clip{x, y, clipRight, y + 18};
    SetTextColor(dc, Colour(30));
    // The length 4 counts bytes: two characters of two bytes each in the GBK code page.
    ExtTextOutA(dc, x, y + 1, ETO_CLIPPED, &clip, "叠加", 4, nullptr);
    int32_t at = x + Extent(dc, "叠加").cx;

    const STKINFO* info = GetStockInfo(attr.stock);
    // The main instrument's serverByte sets the decimals for all the spreads; a value of 3 builds
    // the format "%.3f". Without instrument info two decimals are used.
    const int decimals = info ? int(info->serverByte) : 2;
    char spreadFormat[16];
    std::snprintf(spreadFormat, sizeof spreadFormat, "%%.%df", decimals);
    const double P = ShownPrice(attr.stock);
    int32_t slot = 0;
    // The slot advances in step with the chain, so it picks both the overlay's colour and its
    // points in MultiTrend. The chain order must therefore stay the order in which the slots were
    // filled.
    for (COverlappedStock* o = Overlays; o && slot < TREND_OVERLAY_SLOTS; o = o->next, ++slot) {
        const COLORREF colour = Colour(6 + slot);
        const int32_t start = at + 6;
        // Six dashes stand in for the spread when testing the room. An entry that doesn't fit is
        // left out whole, and the ones after it with it.
        char widest[64];
        std::snprintf(widest, sizeof widest, "[%s 价差:------]", o->code);
        if (start + Extent(dc, widest).cx > limit) break;
        char head[48];
        std::snprintf(head, sizeof head, "[%s 价差:", o->code);
        SetTextColor(dc, colour);
        TextOutA(dc, start, y + 1, head, int(std::strlen(head)));
        at = start + Extent(dc, head).cx + 1;

        bool have = true;
        double spread = 0;
        const double Q = ShownPrice(o->stock);
        // With the cross-hair on, the spread is taken from the points under the mouse; otherwise
        // from the prices the two instruments show now.
        if (CrossHairOn) {
            bool history = false;
            const TRENDPOINT* mine = MultiTrend.FindPointAt(LastMouseX, &history);
            const TRENDPOINT* theirs = MultiTrend.FindOverlayPointAt(LastMouseX, slot, &history);
            // Both points must lie on the same x, or the spread would compare prices of different
            // moments. If they don't, dashes are shown.
            have = mine && theirs && mine->x == theirs->x;
            if (have) spread = double(mine->value) - double(theirs->value);
        } else {
            have = P != 0 || Q != 0;
            spread = P - Q;
        }
        char text[48];
        if (have)
            std::snprintf(text, sizeof text, spreadFormat, spread);
        else
            std::snprintf(text, sizeof text, "---");
        // A positive spread takes colour 21; zero, negative and missing ones share colour 19.
        SetTextColor(dc, have && spread > 0 ? Colour(21) : Colour(19));
        TextOutA(dc, at, y + 1, text, int(std::strlen(text)));
        at += Extent(dc, text).cx;
        SetTextColor(dc, colour);
        TextOutA(dc, at, y + 1, "]", 1);
        at += Extent(dc, "]").cx;
    }
    if (oldFont) SelectObject(dc, oldFont);
    if (font) DeleteObject(font);
}

// Asks whichever chart the view flags put on screen. The cross lines and the strips copied to the
// window both take their bounds from here, so they agree.
RECT TRendForm::PlotRect() const
{
    RECT r{};
    if (attr.viewFlags & (TREND_LIGHTNING_MODE | TREND_TICK_DETAIL_PAGE | TREND_PRICE_VOLUME_PAGE))
        TickChart.GetPlotRect(&r);
    else
        MultiTrend.GetPlotRect(&r);
    return r;
}

// Draws with the pen and raster mode the caller has selected. Under R2_XORPEN a second call with
// the same point restores the pixels, provided that the plot rectangle and the pen colour haven't
// changed in between.
void TRendForm::XorCross(HDC memory, int32_t x, int32_t y)
{
    const RECT plot = PlotRect();
    MoveToEx(memory, plot.left, y, nullptr);
    LineTo(memory, plot.right, y);
    MoveToEx(memory, x, plot.top, nullptr);
    LineTo(memory, x, plot.bottom);
}

// Draws both labels into small bitmaps of their own and returns their sizes, which
// CopyCursorLabels needs to place them. Nothing reaches the window here.
void TRendForm::RenderCursorLabels(const char* value, const char* time, SIZE* valueSize, SIZE* timeSize)
{
    HDC screen = ::GetDC(nullptr);
    // The bitmaps are created on first use and kept for later calls. They are made from the
    // screen's context because a fresh memory context holds a monochrome bitmap and would yield
    // monochrome ones.
    for (HBITMAP* b : {&ValueLabelSave, &TimeLabelSave})
        if (!*b) *b = CreateCompatibleBitmap(screen, 80, 30);
    ::ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateStyleFont(10);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    const bool dark = DarkBackground();
    const COLORREF fill = dark ? RGB(0, 97, 255) : RGB(255, 255, 255);
    const COLORREF ink = dark ? RGB(255, 255, 255) : RGB(0, 97, 255);
    HPEN pen = CreatePen(PS_SOLID, 1, ink);
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    struct Label {
        HBITMAP bitmap;
        const char* text;
        SIZE* size;
        int grow;
    } labels[] = {{ValueLabelSave, value, valueSize, 4}, {TimeLabelSave, time, timeSize, 3}};
    for (const Label& l : labels) {
        *l.size = SIZE{0, 0};
        // A missing or empty text leaves its size at 0 by 0, and its bitmap keeps the old picture.
        if (!l.bitmap || !l.text || !l.text[0]) continue;
        HGDIOBJ old = SelectObject(dc, l.bitmap);
        // The box adds room for the frame and is capped at the 80 by 30 bitmap. Text of 50 by 12
        // gives a value label of 54 by 16 and a time label of 54 by 15.
        const SIZE s = Extent(dc, l.text);
        *l.size = SIZE{std::min<LONG>(s.cx + 4, 80), std::min<LONG>(s.cy + l.grow, 30)};
        Rectangle(dc, 0, 0, l.size->cx, l.size->cy);
        TextOutA(dc, 2, 2, l.text, int(std::strlen(l.text)));
        // A bitmap can be selected into one device context at a time, so it is freed here for
        // CopyCursorLabels to select.
        SelectObject(dc, old);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
    if (oldFont) SelectObject(dc, oldFont);
    if (font) DeleteObject(font);
    DeleteDC(dc);
}

// Restores the chart under the previous labels, then puts the new ones straight on the window.
// Because the labels never enter the back buffer, copying from it is enough to remove them.
void TRendForm::CopyCursorLabels(int32_t x, int32_t y, const char* value, const char* time, int32_t R, int32_t B,
                                 SIZE valueSize, SIZE timeSize)
{
    if (!HandleAllocated() || !BackBuffer) return;
    HDC window = ::GetDC(Handle);
    HDC memory = CreateCompatibleDC(window);
    HGDIOBJ old = SelectObject(memory, BackBuffer);
    // CrossX and CrossY still hold the previous position here; zero means that no cross is shown.
    if (CrossX && CrossY) {
        // The strip to restore is 80 pixels wide, the widest a label can be, or wider when the
        // right-hand labels are: a RightLabelWidth of 90 gives 95.
        const int32_t w = RightLabelWidth >= 81 && R >= RightLabelWidth ? RightLabelWidth + 5 : 80;
        CopyFromBuffer(window, memory, R - w, CrossY - 30, w, 30);
        // The old time label may have been pulled left of its cross at the right edge, so the copy
        // starts well before it. With CrossX 400 and a label 60 wide it covers x 290 to 590.
        CopyFromBuffer(window, memory, CrossX - timeSize.cx - 50, B + 1, 300, 30);
    }
    HDC labels = CreateCompatibleDC(window);
    if (value && value[0] && ValueLabelSave) {
        HGDIOBJ o = SelectObject(labels, ValueLabelSave);
        BitBlt(window, R - MultiTrend.rightMargin, y - valueSize.cy, valueSize.cx, valueSize.cy, labels, 0, 0, SRCCOPY);
        SelectObject(labels, o);
    }
    if (time && time[0] && TimeLabelSave) {
        // A label that would run past R is moved back inside: with x 580, width 60 and R 600, it
        // starts at 536.
        const int32_t at = x + timeSize.cx + 4 >= R ? R - timeSize.cx - 4 : x;
        HGDIOBJ o = SelectObject(labels, TimeLabelSave);
        BitBlt(window, at, B + 1, timeSize.cx, timeSize.cy, labels, 0, 0, SRCCOPY);
        SelectObject(labels, o);
    }
    DeleteDC(labels);
    SelectObject(memory, old);
    DeleteDC(memory);
    ::ReleaseDC(Handle, window);
    // Stored last, since the restoring above needs the old position. The next DrawCrossHair or
    // EraseCrossHair uses these values to remove this cross.
    CrossY = y;
    CrossX = x;
}

// Moves the cross inside the back buffer, removing the old one by drawing it again in XOR mode,
// and then copies just the touched strips to the window. CrossX and CrossY must match the cross
// held in the buffer, or the second XOR would add lines instead of removing them.
void TRendForm::DrawCrossHair(int32_t x, int32_t y, const char* value, const char* time, int32_t R, int32_t B)
{
    if (!BackBuffer || !HandleAllocated()) return;
    const int32_t oldX = CrossX, oldY = CrossY;
    HDC window = ::GetDC(Handle);
    HDC memory = CreateCompatibleDC(window);
    HGDIOBJ oldBitmap = SelectObject(memory, BackBuffer);
    HPEN pen = CreatePen(PS_SOLID, 1, Colour(16));
    HGDIOBJ oldPen = SelectObject(memory, pen);
    const int oldRop = SetROP2(memory, R2_XORPEN);
    if (oldX && oldY) XorCross(memory, oldX, oldY);
    XorCross(memory, x, y);
    SetROP2(memory, oldRop);
    SelectObject(memory, oldPen);
    DeleteObject(pen);
    const RECT plot = PlotRect();
    const int32_t width = plot.right - plot.left + 1, height = plot.bottom - plot.top + 1;
    // Each strip holds the line and one pixel on either side of it.
    CopyFromBuffer(window, memory, plot.left, y - 1, width, 3);
    CopyFromBuffer(window, memory, x - 1, plot.top, 3, height);
    if (oldX && oldY) {
        CopyFromBuffer(window, memory, plot.left, oldY - 1, width, 3);
        CopyFromBuffer(window, memory, oldX - 1, plot.top, 3, height);
    }
    SelectObject(memory, oldBitmap);
    DeleteDC(memory);
    ::ReleaseDC(Handle, window);
    // Called after the back buffer has been deselected, because CopyCursorLabels selects it into a
    // context of its own. That call also records x and y as the current cross.
    ShowCursorLabels(x, y, value, time, R, B);
}

void TRendForm::ShowCursorLabels(int32_t x, int32_t y, const char* value, const char* time, int32_t R, int32_t B)
{
    SIZE valueSize{}, timeSize{};
    RenderCursorLabels(value, time, &valueSize, &timeSize);
    CopyCursorLabels(x, y, value, time, R, B, valueSize, timeSize);
}

// Takes the cross out of the back buffer and copies the whole chart area, which also wipes labels
// lying inside that area.
void TRendForm::EraseCrossHair()
{
    if (BackBuffer && HandleAllocated()) {
        HDC window = ::GetDC(Handle);
        HDC memory = CreateCompatibleDC(window);
        HGDIOBJ oldBitmap = SelectObject(memory, BackBuffer);
        if (CrossX || CrossY) {
            HPEN pen = CreatePen(PS_SOLID, 1, Colour(16));
            HGDIOBJ oldPen = SelectObject(memory, pen);
            const int oldRop = SetROP2(memory, R2_XORPEN);
            XorCross(memory, CrossX, CrossY);
            SetROP2(memory, oldRop);
            SelectObject(memory, oldPen);
            DeleteObject(pen);
        }
        const RECT& r = ChartRect;
        CopyFromBuffer(window, memory, r.left, r.top, r.right - r.left, r.bottom - r.top);
        SelectObject(memory, oldBitmap);
        DeleteDC(memory);
        ::ReleaseDC(Handle, window);
    }
    // Cleared even without a buffer or window, so the next DrawCrossHair doesn't XOR a cross that
    // is no longer there.
    CrossX = CrossY = 0;
}

// Works like the cross-hair: the previous line is drawn again in XOR mode to remove it, then the
// new one is added and both strips are copied. The caller must pass back the line it passed last
// time; a previous line with a zero top or bottom isn't redrawn.
void TRendForm::DrawSplitDragLine(const RECT& line, const RECT& previous)
{
    if (!BackBuffer || !HandleAllocated()) return;
    HDC window = ::GetDC(Handle);
    HDC memory = CreateCompatibleDC(window);
    HGDIOBJ oldBitmap = SelectObject(memory, BackBuffer);
    HPEN pen = CreatePen(PS_SOLID, 1, Colour(16));
    HGDIOBJ oldPen = SelectObject(memory, pen);
    const int oldRop = SetROP2(memory, R2_XORPEN);
    // A line is (left, top) to (right, bottom): x1, y1, x2, y2.
    if (previous.top && previous.bottom) {
        MoveToEx(memory, previous.left, previous.top, nullptr);
        LineTo(memory, previous.right, previous.bottom);
    }
    MoveToEx(memory, line.left, line.top, nullptr);
    LineTo(memory, line.right, line.bottom);
    SetROP2(memory, oldRop);
    SelectObject(memory, oldPen);
    DeleteObject(pen);
    // The ends may come in either order, so they are sorted first. A line from 10 to 500 at y 200
    // copies 491 by 3 pixels starting at 10, 199.
    auto strip = [&](const RECT& l) {
        const int32_t left = std::min(l.left, l.right), right = std::max(l.left, l.right);
        const int32_t top = std::min(l.top, l.bottom), bottom = std::max(l.top, l.bottom);
        CopyFromBuffer(window, memory, left, top - 1, right - left + 1, bottom - top + 3);
    };
    if (previous.top) strip(previous);
    strip(line);
    SelectObject(memory, oldBitmap);
    DeleteDC(memory);
    ::ReleaseDC(Handle, window);
}
