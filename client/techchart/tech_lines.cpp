// The K-line chart's drawn objects: their geometry from the panes, their
// place in the composed picture, placing, moving and erasing them with the
// mouse, their menu, and keeping them (and the main chart's reference
// lines) in the record files of the user folder.
#include "line_dialogs.h"
#include "tech_form.h"
#include "formula/vm_index.h"
#include "foundation/stkinfo.h"
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "vcl/menus.h"
#include "views/view_helpers.h"
#include "views/view_host.h"
#include "line_files.h"
#include "line_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// The palette's number for the eraser. Like tools 19 and 28 it creates no object, so the mouse
// methods keep it apart from the drawing tools.
constexpr int32_t kEraser = 18;

bool PaletteExists()
{
    // The palette is reached through hooks that may be unset, so each one is tested before it is
    // called.
    const auto& p = TTechForm::ToolPalette;
    return p.exists && p.exists();
}
// -1 stands for no tool in hand and is also the answer when the hook is unset.
int32_t PaletteTool() { return TTechForm::ToolPalette.tool ? TTechForm::ToolPalette.tool() : -1; }
void ReleaseTool()
{
    if (TTechForm::ToolPalette.release) TTechForm::ToolPalette.release();
}
// Snapping is on while the palette was never opened.
bool PaletteSnap() { return !PaletteExists() || !TTechForm::ToolPalette.snap || TTechForm::ToolPalette.snap(); }

// The chart whose text object is being placed: its text dialog edits it.
TTechForm* g_placing = nullptr;
// The object asks for its text by pointer, while the form edits by index, so the chart's list is
// searched for it. LinePress sets g_placing just around Click; at other times the answer is false.
bool EditPlacedText(TLine* line)
{
    if (!g_placing) return false;
    for (uint32_t i = 0; i < g_placing->lineCount; ++i)
        if (g_placing->lines[i] == line) return g_placing->EditLineText(int(i));
    return false;
}
const LineObjectHost kLineHost{&PaletteSnap, &EditPlacedText};

// These two kinds are limited to the main chart by LinePress.
bool IsRegression(int kind) { return kind == LK_LRZONE || kind == LK_LRCHANNEL; }
// A range test: it relies on the mark kinds staying consecutive in the enumeration.
bool IsMarkKind(int kind) { return kind >= LK_TEXT && kind <= LK_BOTTOMRIGHTARROW; }
// LineMove limits the dragging of these kinds by their first anchor alone.
bool OneAnchor(int kind) { return kind == LK_FABCYCLELINE || (kind >= 15 && kind <= 17) || (kind >= 20 && kind <= 27); }
// Kinds whose anchors may lie beyond the bars.
bool AnchorAnywhere(int kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 9 || kind == 12; }

// The file name is appended directly, so UserFolder has to end with its separator.
std::string LineFilePath() { return std::string(UserFolder) + "linerec.dat"; }
std::string RefLineFilePath() { return std::string(UserFolder) + "RefLine.dat"; }

// A fixed text field from a C string: the rest of the field is zeros.
template <size_t N>
void PutField(char (&field)[N], const char* text, size_t room = N - 1)
{
    // At most N - 1 characters are copied into a zeroed field, so it ends in a NUL whatever room
    // is asked for. A field of 10 with room 8 keeps 8 characters and two zeros.
    std::memset(field, 0, N);
    if (text) std::memcpy(field, text, strnlen(text, std::min(room, N - 1)));
}

// Ignores case and compares at most size bytes, so a full 16-byte name without a NUL is not read
// past its end.
bool SameName(const char* a, const char* b, size_t size) { return strncasecmp(a, b, size) == 0; }

// The window's DC for the XOR drawing of the objects, released at the end.
struct WindowDC {
    // Without a window handle the DC is null and nothing is released. Keep it a local that is not
    // copied, as a copy would release the same DC twice.
    explicit WindowDC(TTechForm* f) : form(f), dc(f->HandleAllocated() ? ::GetDC(f->Handle) : nullptr) {}
    ~WindowDC()
    {
        if (dc) ::ReleaseDC(form->Handle, dc);
    }
    TTechForm* form;
    HDC dc;
};

}  // namespace

// ---- geometry and drawing ----

void TTechForm::SetLineContext(TLine* line, int32_t pane)
{
    if (!line) return;
    // The host has to be in place before an object is used, since its snapping and text editing go
    // through it.
    SetLineObjectHost(&kLineHost);
    // The pane count is taken as at least 1, so last cannot go below 0 and the clamp on the next
    // line has a valid range.
    const int32_t last = int32_t(std::clamp<uint32_t>(attr.paneCount, 1, KLINE_MAX_PANES)) - 1;
    pane = std::clamp(pane, 0, last);
    const RECT r = LinePaneRect(pane);
    const uint32_t z = std::min<uint32_t>(zoomLevel, KLINE_ZOOM_LEVELS - 1);
    // Gives the object the view it converts with: axis, bars, visible range, pane rectangle, price
    // range and bar spacing. These are the values of this moment, so after scrolling, zooming or a
    // new range the context has to be set again.
    line->context.Set(pane, attr.stock, timeAxis, int32_t(timeAxisCount), bars, barCount, GetFirstVisibleBar(),
                      GetVisibleBarCount(), &r, paneRanges[pane].low, paneRanges[pane].high, ZoomBarWidth[z],
                      ZoomBarGap[z]);
}

// Sets the contexts again for the current view. Each object stays in the pane it already belongs
// to.
void TTechForm::UpdateLineContexts()
{
    for (uint32_t i = 0; i < lineCount; ++i)
        if (lines[i]) SetLineContext(lines[i], lines[i]->context.pane);
}

// States: 0 is being placed, 1 is placed and 2 is being moved. Handles are drawn for a placed
// object under the pointer, and only if the caller wants them.
void TTechForm::DrawLines(HDC dc, bool handles)
{
    for (uint32_t i = 0; i < lineCount; ++i) {
        TLine* l = lines[i];
        if (!l) continue;
        if (l->state == 1) {
            l->Relayout(dc, handles && l->hot);
        } else if (l->state == 2 || (l->current >= 1 && l->current < l->anchorCount &&
                                     l->anchors[l->current].motion == 2)) {
            // Being moved, or a rubber band that follows the pointer.
            l->Draw(dc, false);
        }
    }
}

void TTechForm::DeletePaneLines(uint32_t pane)
{
    // Closes the list up in place. With objects in panes 0, 2, 1, 2, 3, deleting pane 2 keeps
    // three, now in panes 0, 1 and 2.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < lineCount; ++i) {
        if (lines[i] && uint32_t(lines[i]->context.pane) == pane) {
            delete lines[i];
        } else {
            // The panes below move up one place; their objects go with them.
            if (lines[i] && uint32_t(lines[i]->context.pane) > pane) --lines[i]->context.pane;
            lines[kept++] = lines[i];
        }
    }
    // The tail still holds copies of pointers that moved down. They must be cleared, because
    // DeleteAllLines and LoadLines delete through all KLINE_MAX_LINES slots and would free those
    // objects twice.
    for (uint32_t i = kept; i < lineCount; ++i) lines[i] = nullptr;
    // currentLine equal to lineCount is the mark for no current object.
    lineCount = currentLine = kept;
    lineMode = 0;
}

// Saving the emptied list replaces this chart's records with none, so the objects are gone from
// the file as well and do not return with the next load.
void TTechForm::DeleteAllLines()
{
    for (uint32_t i = 0; i < KLINE_MAX_LINES; ++i) {
        delete lines[i];
        lines[i] = nullptr;
    }
    lineCount = currentLine = 0;
    lineMode = 0;
    SaveLines();
    PresentChart(true);
}

// ---- the files ----

namespace {

struct KeyTexts {
    char market[10] = {};
    char code[22] = {};
    // The key refers to the two arrays above, so ChartKey can fill them after the key is made. Do
    // not copy a KeyTexts: the copy's key would still point into the original.
    LineRecordKey key{market, code, 0};
};

}  // namespace

// Fills the market, code and period that identify the chart in the record files. It returns false
// for an unknown instrument or market, and the callers then leave the files as they are.
static bool ChartKey(const TTechForm& f, KeyTexts& k)
{
    const STKINFO* info = GetStockInfo(f.attr.stock);
    const TMarketData* market = StockMarket(f.attr.stock);
    if (!info || !market) return false;
    PutField(k.market, market->info.code, 8);
    PutField(k.code, info->code, 20);
    k.key.period = int32_t(f.attr.period);
    return true;
}

// Writes the chart's whole set anew instead of changing single records, so it can be called after
// any change to the list. An object in the middle of a move is included.
void TTechForm::SaveLines()
{
    KeyTexts k;
    if (!ChartKey(*this, k)) return;
    std::vector<LKEEPER> records;
    records.reserve(lineCount);
    for (uint32_t i = 0; i < lineCount; ++i) {
        const TLine* l = lines[i];
        // An object still being placed has no anchors to keep.
        if (!l || l->state == 0 || !l->anchors) continue;
        LKEEPER r;
        // Clears the padding as well and leaves zeros in the second time and price of an object
        // with one anchor.
        std::memset(&r, 0, sizeof r);
        const int32_t pane = l->context.pane;
        // The name field is the indicator's own 16 bytes (a name of 16
        // characters has no NUL).
        if (pane >= 0 && pane < KLINE_MAX_PANES && panes[pane])
            std::memcpy(r.paneIndicator, panes[pane]->name, strnlen(panes[pane]->name, sizeof r.paneIndicator));
        r.period = k.key.period;
        PutField(r.marketCode, k.market);
        PutField(r.stockCode, k.code);
        r.kind = l->kind;
        // A record has room for two anchors, which are kept as time and price and not as pixels,
        // so they hold for any zoom or window size.
        for (uint16_t a = 0; a < l->anchorCount && a < 2; ++a) {
            r.times[a] = l->anchors[a].time;
            r.prices[a] = l->anchors[a].price;
        }
        PutField(r.text, l->text);
        r.fontHeight = l->fontHeight;
        r.color = uint32_t(l->color);
        r.fontStyle = l->fontStyle;
        PutField(r.fontFace, l->fontFace);
        records.push_back(r);
    }
    ReplaceLineRecords(LineFilePath().c_str(), k.key, records.data(), uint32_t(records.size()));
}

// Replaces the chart's records with an empty set. The objects on the chart itself are not touched.
void TTechForm::RemoveSavedLines()
{
    KeyTexts k;
    if (ChartKey(*this, k)) ReplaceLineRecords(LineFilePath().c_str(), k.key, nullptr, 0);
}

void TTechForm::LoadLines()
{
    // The whole slot array is deleted, not just the first lineCount entries; this is harmless as
    // long as unused slots are null.
    for (uint32_t i = 0; i < KLINE_MAX_LINES; ++i) {
        delete lines[i];
        lines[i] = nullptr;
    }
    lineCount = currentLine = 0;
    lineMode = 0;
    KeyTexts k;
    if (!ChartKey(*this, k)) return;
    const uint32_t paneTotal = std::min<uint32_t>(attr.paneCount, KLINE_MAX_PANES);
    // Beyond the 128 slots a damaged or foreign file's further records are
    // not loaded; the chart's next save leaves them out.
    ReadLineRecords(LineFilePath().c_str(), k.key, [&](const LKEEPER& r) {
        // The pane is found by its indicator's name, since panes may have been reordered since the
        // save. If two panes show the same indicator, the first one gets the object. Returning
        // true goes on to the next record.
        int32_t pane = -1;
        for (uint32_t p = 0; p < paneTotal && pane < 0; ++p)
            if (panes[p] && SameName(panes[p]->name, r.paneIndicator, sizeof r.paneIndicator)) pane = int32_t(p);
        if (pane < 0) return true;
        TLine* l = CreateLineObject(r.kind);
        if (!l) return true;
        // The context is set before the text is measured and the anchors are filled in.
        SetLineContext(l, pane);
        l->color = COLORREF(r.color);
        l->state = 1;
        if (l->kind == LK_TEXT) {
            // The copy takes the full field, so the terminator is forced on the next line for a
            // record whose text has none.
            std::memcpy(l->text, r.text, sizeof l->text);
            l->text[sizeof l->text - 1] = 0;
            l->fontHeight = r.fontHeight;
            l->fontStyle = r.fontStyle;
            PutField(l->fontFace, r.fontFace, sizeof r.fontFace - 1);
            l->MeasureText();
        }
        if ((l->kind == LK_DDLINE || l->kind == LK_DOT_DOT) && l->points && l->pointCount >= 3)
            l->points[2].x = l->points[2].y = -1;
        for (uint16_t a = 0; a < l->anchorCount && a < 2; ++a) {
            l->anchors[a].time = r.times[a];
            l->anchors[a].price = r.prices[a];
            // The anchor is at rest; 2 would make it one that follows the pointer.
            l->anchors[a].motion = 1;
        }
        lines[lineCount++] = l;
        // False ends the reading once the last slot is taken, so the store above cannot run past
        // the array.
        return lineCount < KLINE_MAX_LINES;
    });
    currentLine = lineCount;
}

void TTechForm::SaveRefLines()
{
    CVmIndex* head = panes[0];
    if (!head) return;
    KeyTexts k;
    if (!ChartKey(*this, k)) return;
    REFLINEREC r;
    std::memset(&r, 0, sizeof r);
    PutField(r.marketCode, k.market);
    PutField(r.stockCode, k.code);
    // The record holds 16 lines; further ones are not saved.
    const uint32_t n = std::min<uint32_t>(head->refLineCount, 16);
    for (uint32_t i = 0; i < n; ++i) {
        // The low byte of the line's decimals goes into the styles field, and LoadRefLines hands
        // it back as the second argument of AddRefLine.
        r.styles[i] = uint8_t(head->refLines[i].decimals & 0xFF);
        r.values[i] = head->refLines[i].value;
    }
    // Fewer than 16: a NaN of all ones ends the list.
    if (n < 16) std::memset(&r.values[n], 0xFF, sizeof(double));
    // With no lines left a null record is passed, the same call RemoveSavedRefLines makes.
    ReplaceRefLineRecord(RefLineFilePath().c_str(), k.key, n ? &r : nullptr);
}

void TTechForm::RemoveSavedRefLines()
{
    KeyTexts k;
    if (ChartKey(*this, k)) ReplaceRefLineRecord(RefLineFilePath().c_str(), k.key, nullptr);
}

void TTechForm::LoadRefLines()
{
    CVmIndex* head = panes[0];
    if (!head) return;
    // Cleared before the file is looked up, so a chart without a record ends with no lines and not
    // with those of the previous instrument.
    head->refLineCount = 0;
    KeyTexts k;
    if (!ChartKey(*this, k)) return;
    REFLINEREC r;
    if (!ReadRefLineRecord(RefLineFilePath().c_str(), k.key, &r)) return;
    for (int i = 0; i < 16; ++i) {
        double value;
        std::memcpy(&value, &r.values[i], sizeof value);
        // The end mark is a NaN because 0 is a valid line value. A full record has no mark and
        // ends with the loop's limit of 16.
        if (std::isnan(value)) break;
        head->AddRefLine(value, int32_t(r.styles[i]));
    }
}

// ---- the mouse ----

bool TTechForm::LinePress(int32_t c, int x, int y)
{
    // A press is tried in turn as placing an object, ending a move, and picking up or erasing an
    // object. True means it was used here. lineMode follows this: 0 idle, 1 placing, 2 moving.
    const int32_t tool = PaletteExists() ? PaletteTool() : -1;
    pressTool = tool == kEraser || tool == 19 || tool == 28 ? -1 : tool;
    TLine* placing = lineMode == 1 && currentLine < lineCount ? lines[currentLine] : nullptr;
    // An object being placed takes its further anchors even when the slots
    // are full with it.
    if (placing || (pressTool != -1 && lineCount < uint32_t(KLINE_MAX_LINES))) {
        // An object under way keeps its own kind, whatever tool the palette shows by now.
        const int kind = placing ? placing->kind : pressTool;
        if (IsRegression(kind)) {
            if (c > 0) {
                MessageBoxA(Handle, "线性回归带和回归通道只能在主图上绘制。  ", "提示",
                            MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
                return true;
            }
            const char* head = attr.paneIndicators[0];
            // The regression kinds need pane 0, one of these three bar styles and no overlays. The
            // press counts as used after the message, so it does not start anything else.
            const bool barKind = SameName(head, "K", 16) || SameName(head, "BAR", 16) || SameName(head, "TWR", 16);
            if (overlays || !barKind) {
                MessageBoxA(Handle, "线性回归带和回归通道只能在非商品叠加状态下的 K 线、BAR 线和宝塔线上绘制。  ", "提示",
                            MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
                return true;
            }
        }
        // Remembers whether this press made the object. An invalid press may remove a new object,
        // but must leave one that already has its first anchor.
        bool created = false;
        if (currentLine >= lineCount || !lines[currentLine]) {
            TLine* made = CreateLineObject(pressTool);
            if (!made) return false;
            currentLine = lineCount;
            lines[lineCount++] = made;
            created = true;
        }
        TLine* l = lines[currentLine];
        SetLineContext(l, c);
        if ((l->kind == LK_DDLINE || l->kind == LK_DOT_DOT) && l->points && l->pointCount >= 3)
            l->points[2].x = l->points[2].y = -1;
        LinePoint at{};
        at.x = x;
        at.y = y;
        // A copy of the point is tested, so Click below still gets the position as pressed. The
        // kinds in AnchorAnywhere may go on from outside the plot.
        if (l->ClampToPlot(&at, false) && !AnchorAnywhere(l->kind)) {
            // An object made by this press has nothing placed yet: it goes.
            if (created) {
                delete l;
                lines[--lineCount] = nullptr;
                currentLine = lineCount;
            }
            return true;
        }
        WindowDC window(this);
        // Set just around Click, so that a text object can find its chart through EditPlacedText
        // while it is being placed.
        g_placing = this;
        const int placed = l->Click(x, y, window.dc);
        g_placing = nullptr;
        // Click returned 0, so the object is given up: it is deleted, the gap in the list is
        // closed, and the tool is put back. Nothing is saved, as an unfinished object is not in
        // the file.
        if (!placed) {
            delete l;
            std::copy(lines + currentLine + 1, lines + lineCount, lines + currentLine);
            lines[--lineCount] = nullptr;
            currentLine = lineCount;
            lineMode = 0;
            cursorIndex = 0;
            ReleaseTool();
            if (CanFocus()) SetFocus();
            PresentChart(true);
            return true;
        }
        lineMode = 1;
        // The first anchor of a two-anchor object: a drag from here ends it
        // at the release.
        linePressAt = l->state == 0 && l->anchorCount >= 2 ? POINT{x, y} : POINT{-1, -1};
        // State 1 means the last anchor is set. The object is then saved and the chart goes idle;
        // otherwise lineMode stays 1 and the next press continues with the same object.
        if (l->state == 1) {
            ReleaseTool();
            cursorIndex = 0;
            SaveLines();
            currentLine = lineCount;
            lineMode = 0;
            PresentChart(true);
        } else {
            cursorIndex = 1;
        }
        if (HandleAllocated()) ::SetCursor(cursors[cursorIndex]);
        return true;
    }
    // The second press of a move sets the object down. It is saved once Click has brought it back
    // to state 1; until then the move goes on.
    if (lineMode == 2) {
        TLine* l = currentLine < lineCount ? lines[currentLine] : nullptr;
        if (!l) {
            lineMode = 0;
            return false;
        }
        {
            // The block releases the DC before the chart is presented again.
            WindowDC window(this);
            l->Click(x, y, window.dc);
        }
        if (l->state == 1) {
            SaveLines();
            currentLine = lineCount;
            lineMode = 0;
        }
        cursorIndex = 2;
        if (HandleAllocated()) ::SetCursor(cursors[cursorIndex]);
        PresentChart(true);
        return true;
    }
    if (lineMode != 0 || lineCount == 0) return false;
    const POINT p{x, y};
    uint32_t hit = lineCount;
    int part = -1;
    // The lowest slot wins where objects overlap, and part keeps that object's answer because the
    // loop ends on the first hit.
    for (uint32_t i = 0; i < lineCount && hit == lineCount; ++i)
        if (lines[i] && (part = lines[i]->HitTest(p)) != -1) hit = i;
    if (hit == lineCount) return false;
    currentLine = hit;
    TLine* l = lines[hit];
    if (PaletteExists() && tool == kEraser) {
        delete l;
        std::copy(lines + hit + 1, lines + lineCount, lines + hit);
        lines[--lineCount] = nullptr;
        currentLine = lineCount;
        SaveLines();
        ReleaseTool();
        PresentChart(true);
        cursorIndex = 0;
        if (HandleAllocated()) ::SetCursor(cursors[cursorIndex]);
        return true;
    }
    if (Panel2->Visible) {
        // The cross hair is taken off with its old position still in place; crossX, crossY and
        // cursorBar are reset after that, not before.
        if (crossHair) {
            DrawCrossHairLabels(true, nullptr);
            if (crossX != -1 && crossY != -1) DrawCrossHair(nullptr);
            crossHair = 0;
            cursorBar = -1;
            crossX = crossY = -1;
            RenderChart();
        }
        Panel2->Visible = false;
    }
    // Part 256 is the object as a whole, other values are an anchor's index. They get different
    // cursors, for moving and for reshaping.
    cursorIndex = part == 256 ? 3 : 6;
    // The grabbed part is set before Click, as it tells which anchor the drag is about; LineMove
    // reads it again for the anchor to shift.
    l->current = uint32_t(part);
    {
        WindowDC window(this);
        l->Click(x, y, window.dc);
    }
    lineMode = 2;
    if (HandleAllocated()) ::SetCursor(cursors[cursorIndex]);
    PresentChart(true);
    return true;
}

void TTechForm::LineRelease(int x, int y)
{
    // The start point is taken and reset first, because LinePress below may store a new one.
    const POINT at = linePressAt;
    linePressAt = POINT{-1, -1};
    // A release where the press was (a click) leaves the object to the next
    // press; one dragged beyond an anchor's grip places the second anchor
    // there, as a press would, so that a line drawn by dragging is whole and
    // kept like one drawn by two presses.
    if (std::abs(x - at.x) <= 3 && std::abs(y - at.y) <= 3) return;
    // Only an object still being placed is finished by a drag; a release after any other press
    // changes nothing.
    if (lineMode != 1 || currentLine >= lineCount || !lines[currentLine] || lines[currentLine]->state != 0) return;
    // The object's own pane is passed, not the one under the pointer, so a drag that ends over a
    // neighbouring pane still belongs to where it began.
    LinePress(lines[currentLine]->context.pane, x, y);
}

void TTechForm::LineMove(int x, int y)
{
    if (currentLine >= lineCount || !lines[currentLine]) return;
    TLine* l = lines[currentLine];
    RECT area = l->context.plot;
    // When the whole object is dragged, the pointer's area shrinks so that the anchors stay inside
    // the plot. With a plot from 0 to 400, anchors at x 100 and 200 and a grab at 150, the pointer
    // is held between 50 and 350: at 350 the right anchor is at 400.
    if (l->state == 2 && l->dragMode == 2 && l->anchors) {
        const LinePoint& a0 = l->anchors[0];
        if (OneAnchor(l->kind) || l->anchorCount < 2) {
            area.left += l->dragX - a0.x;
            if (a0.y < l->dragY)
                area.top += l->dragY - a0.y;
            else
                area.bottom -= a0.y - l->dragY;
        } else {
            const LinePoint& a1 = l->anchors[1];
            const int32_t minX = std::min(a0.x, a1.x), maxX = std::max(a0.x, a1.x);
            const int32_t minY = std::min(a0.y, a1.y), maxY = std::max(a0.y, a1.y);
            if (l->dragX < maxX) area.right -= maxX - l->dragX;
            if (l->dragX > minX) area.left += l->dragX - minX;
            if (l->dragY < maxY) area.bottom -= maxY - l->dragY;
            if (l->dragY > minY) area.top += l->dragY - minY;
        }
    }
    // The pointer is held inside the area (the system pulls it back; the
    // object follows the held pointer).
    ClipCursorToClient(this, area.left, area.top, area.right, area.bottom);
    // right and bottom are exclusive, hence the - 1. The max keeps the upper limit from falling
    // below the lower one in a collapsed area, which std::clamp does not allow.
    x = std::clamp<int>(x, area.left, std::max<int>(area.left, area.right - 1));
    y = std::clamp<int>(y, area.top, std::max<int>(area.top, area.bottom - 1));
    mouseX = x;
    mouseY = y;
    const int kind = l->kind;
    // These kinds consist of several derived lines, so they are laid out again from their anchors
    // and the whole chart is presented at each step.
    if (kind == LK_GOLDLINE || kind == LK_PERLINE || kind == LK_FABCYCLELINE || kind == LK_COMPLEXPERLINE) {
        if (l->state == 0) {
            WindowDC window(this);
            l->Track(x, y, window.dc);
        } else if (l->dragMode == 2) {
            // dragMode 2 shifts the whole object, dragMode 1 just the grabbed anchor. The test
            // against anchorCount keeps part 256 from being used as an index.
            l->MoveBy(x, y);
        } else if (l->dragMode == 1 && l->current < l->anchorCount) {
            l->anchors[l->current].x = x;
            l->anchors[l->current].y = y;
            l->anchors[l->current].motion = 2;
        }
        if (l->anchorCount >= 2) {
            if (kind == LK_PERLINE) l->LayoutPercent();
            if (kind == LK_COMPLEXPERLINE) l->LayoutComplexPercent();
            if (kind == LK_GOLDLINE) l->LayoutGolden();
        }
        // Each way out of the method after the pointer was confined makes this call, so a new
        // branch needs it too.
        ClipCursorToClientRect(this, nullptr);
        PresentChart(true);
        return;
    }
    // Marks have no second anchor to stretch to, so a move shifts the whole object.
    if (IsMarkKind(kind)) {
        l->MoveBy(x, y);
        ClipCursorToClientRect(this, nullptr);
        PresentChart(true);
        return;
    }
    {
        // The remaining kinds are tracked directly on the window's DC, without presenting the
        // chart at each step.
        WindowDC window(this);
        l->Track(x, y, window.dc);
    }
    ClipCursorToClientRect(this, nullptr);
}

// Picks the cursor for the pointer's place and marks the object under it as hot. True means
// cursorIndex was set here.
bool TTechForm::LineHover(int x, int y)
{
    const int32_t tool = PaletteExists() ? PaletteTool() : -1;
    // With a drawing tool in hand the next press places an object, so nothing is tested for a hit.
    if (tool != -1 && tool != kEraser && tool != 19 && tool != 28) {
        cursorIndex = 1;
        return true;
    }
    const bool eraser = tool == kEraser;
    bool changed = false, set = false;
    for (uint32_t i = 0; i < lineCount; ++i) {
        TLine* l = lines[i];
        if (!l) continue;
        const int part = l->HitTest(POINT{x, y});
        if (part == -1) {
            if (l->hot) {
                l->hot = 0;
                changed = true;
            }
            continue;
        }
        if (!l->hot) {
            l->hot = 1;
            changed = true;
        }
        // The eraser shows its cursor over any part of an object. Without it, the body and the
        // anchors get different cursors, to tell moving from reshaping.
        if (part == 256)
            cursorIndex = eraser ? 5 : (l->state == 2 ? 3 : 2);
        else
            cursorIndex = eraser ? 5 : 6;
        set = true;
        break;
    }
    // The chart is presented again only if a hot flag changed, since this runs with the pointer's
    // movement.
    if (changed) PresentChart(true);
    return set;
}

// ---- the drawn-line menu ----

void TTechForm::BuildLineMenu()
{
    // Creates an item owned by the form and appends it, so the order of the calls below is the
    // order in the menu.
    auto item = [this](const char* name, const char* caption) {
        auto* m = new TMenuItem(this);
        m->Name = name;
        m->Caption = caption;
        DelPopMenu->Items->Add(m);
        return m;
    };
    DelLine = item("DelLine", "删除画线(&E)");
    A1 = item("A1", "全部删除(&A)");
    N34 = item("N34", "-");
    N35 = item("N35", "画线属性(&P)");
    DelLine->OnClick = [this](TObject* s) { DelLineClick(s); };
    A1->OnClick = [this](TObject* s) { A1Click(s); };
    N35->OnClick = [this](TObject* s) { N35Click(s); };
}

void TTechForm::DelLineClick(TObject*)
{
    // The menu item's Tag carries the index of the object the menu is for. It is tested against
    // the present list, and -1 covers a menu that was not built.
    const int tag = DelLine ? int(DelLine->Tag) : -1;
    if (tag < 0 || uint32_t(tag) >= lineCount) return;
    delete lines[tag];
    // Closes the gap: with four objects and tag 1, slots 2 and 3 move to 1 and 2, and slot 3 is
    // cleared so that it does not hold a second pointer to the last object.
    std::copy(lines + tag + 1, lines + lineCount, lines + tag);
    lines[--lineCount] = nullptr;
    currentLine = lineCount;
    lineMode = 0;
    SaveLines();
    PresentChart(true);
    cursorIndex = 0;
}

void TTechForm::A1Click(TObject*)
{
    // Deleting cannot be taken back, as the file is rewritten too, so any answer but Yes leaves
    // the objects alone.
    if (MessageBoxA(Handle, "删除该品种当前周期上的所有自画线吗？  ", "确认",
                    MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
        return;
    DeleteAllLines();
    cursorIndex = 0;
}

void TTechForm::N35Click(TObject*)
{
    // An empty axis is refused as well, because the time lookup further down falls back to slot
    // timeAxisCount - 1, which would wrap round at 0.
    const int tag = DelLine ? int(DelLine->Tag) : -1;
    if (tag < 0 || uint32_t(tag) >= lineCount || !lines[tag] || timeAxisCount == 0) return;
    ViewHost* host = GetViewHost();
    if (!LinePropertyStandIn) {
        // The property dialog sets the object itself.
        if (host) host->SetModalDialogFlags(true);
        // The flag is cleared before the result is looked at, so a cancelled dialog does not leave
        // the host in its modal state.
        const bool set = RunLinePropertyDlg(lines[tag], GetStockInfo(attr.stock), attr.period);
        if (host) host->SetModalDialogFlags(false);
        if (set) {
            SaveLines();
            PresentChart(true);
        }
        cursorIndex = 0;
        return;
    }
    if (host) host->SetModalDialogFlags(true);
    const bool ok = EditLineProperties(tag);
    if (host) host->SetModalDialogFlags(false);
    if (!ok) return;
    TLine* l = lines[tag];
    const LinePropertyAnswer& a = linePropertyAnswer;
    l->color = a.color;
    // Takes no more anchors than the object has, and at most the two that an answer holds.
    const int shown = std::clamp<int>(a.anchorsShown, 1, std::min<int>(l->anchorCount, 2));
    for (int k = 0; k < shown; ++k) {
        PACKTIME t = a.times[k];
        // Day-based periods keep no time of day.
        if (attr.period >= 8 && attr.period <= 12) t &= ~PACKTIME(0x7FF);
        // An anchor must stand on a bar of the axis, so the entered time is replaced by that of
        // the slot found; a time past the end takes the last bar.
        uint32_t at = FindInsertIndex(timeAxis, timeAxisCount, t);
        if (at >= timeAxisCount) at = timeAxisCount - 1;
        l->anchors[k].time = timeAxis[at];
        l->anchors[k].price = a.prices[k];
        // The pixel position follows from time and price, so it is worked out after both are set.
        CLineContext::ToPixel(l->anchors[k], l->context);
    }
    SaveLines();
    PresentChart(true);
    cursorIndex = 0;
}

bool TTechForm::EditLineProperties(int index)
{
    if (index < 0 || uint32_t(index) >= lineCount || !lines[index]) return false;
    TLine* l = lines[index];
    // The answer starts from the object's present values, so whatever is not changed goes back as
    // it was.
    linePropertyAnswer = LinePropertyAnswer();
    linePropertyAnswer.color = l->color;
    linePropertyAnswer.anchorsShown = l->anchorCount >= 2 ? 2 : 1;
    for (uint16_t k = 0; k < l->anchorCount && k < 2; ++k) {
        linePropertyAnswer.times[k] = l->anchors[k].time;
        linePropertyAnswer.prices[k] = l->anchors[k].price;
    }
    return LinePropertyStandIn ? LinePropertyStandIn(*this, index, linePropertyAnswer) : false;
}

bool TTechForm::EditLineText(int index)
{
    // Also reached while a text object is being placed, from Click through EditPlacedText, when
    // the object is in the list but not yet finished.
    if (index < 0 || uint32_t(index) >= lineCount || !lines[index]) return false;
    return LineTextStandIn ? LineTextStandIn(*this, index, *lines[index]) : RunTextLineDlg(lines[index]);
}
