// The tick list below a chart's quote page: the day's ticks with time,
// price, volume and, in the futures markets, the change of open interest and
// the nature of each tick. It follows the newest tick unless the user
// browses; a big-order filter keeps only the ticks of a given volume.
#include "chart_dialogs.h"
#include "draw_view.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/market_files.h"
#include "marketdata/market_info.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/stock_lookup.h"
#include "view_helpers.h"
#include "view_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// LineTo leaves out the end pixel, so a line drawn to rect.right ends at rect.right - 1, still
// inside the cell.
void PenLine(HDC dc, int x1, int y1, int x2, int y2)
{
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

}  // namespace

// Compares the change of open interest with the tick's volume, both in the same unit. A tick of 10
// with a change of 10 is TRADE_BOTH_OPEN and with -10 TRADE_BOTH_CLOSE. A change of 4 with
// direction 1 gives TRADE_LONG_OPEN, while -4 with direction 1 gives TRADE_SHORT_CLOSE, because
// the buyer is then covering a short. Zero is tested first, so a tick with no volume and no change
// counts as an exchange.
TRADENATURE TradeNatureOf(int64_t change, int64_t hands, uint8_t direction)
{
    const bool buy = direction == 1;
    if (change == 0) return buy ? TRADE_LONG_EXCHANGE : TRADE_SHORT_EXCHANGE;
    if (change == hands) return TRADE_BOTH_OPEN;
    if (change + hands == 0) return TRADE_BOTH_CLOSE;
    if (change < 0) return buy ? TRADE_SHORT_CLOSE : TRADE_LONG_CLOSE;
    return buy ? TRADE_LONG_OPEN : TRADE_SHORT_OPEN;
}

// The nature less one picks the column, so the names must stay in the numeric order of the
// TRADENATURE values. Market kind 5 has its own wording in the second row. A nature outside 1 to 8
// gives an empty string, not null, so the result can go straight to DrawCellText.
const char* TradeNatureName(int32_t nature, uint8_t marketKind)
{
    static const char* const names[2][8] = {{"多换", "空换", "双开", "双平", "多开", "空开", "空平", "多平"},
                                            {"多换", "空换", "双订", "双转", "多订", "空订", "空转", "多转"}};
    if (nature < 1 || nature > 8) return "";
    return names[marketKind == 5 ? 1 : 0][nature - 1];
}

const char* TickNature(int32_t change, int32_t hands, uint8_t direction, uint8_t marketKind)
{
    return TradeNatureName(TradeNatureOf(change, hands, direction), marketKind);
}

// Alignment 0 centres, 2 sets the text 2 pixels from the right edge, and other values set it 5
// pixels from the left.
void TDrawView::DrawCellText(TDrawView*, HDC dc, const RECT& rect, const char* text, int alignment)
{
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
    const int y = rect.top + (rect.bottom - rect.top - size.cy) / 2;
    int x;
    if (alignment == 0)
        x = rect.left + (rect.right - rect.left - size.cx) / 2;
    else if (alignment == 2)
        x = rect.right - 2 - size.cx;
    else
        x = rect.left + 5;
    // A centred or right-aligned text that is too wide becomes "***", since a number with its
    // first digits cut off would read as a different number. With a cell 40 wide and a text 50
    // wide, right alignment gives x = left - 12 and so the stars. Left-aligned text is not tested.
    if ((alignment == 0 || alignment == 2) && x < rect.left) {
        TextOutA(dc, rect.left, y, "***", 3);
        return;
    }
    TextOutA(dc, x, y, text, int(std::strlen(text)));
}

// The view's own agent goes before RecentTickAgent, and -1 stands for no agent. The count is 0 on
// each path without usable records, so a loop bounded by it needs no null check. The methods here
// fetch the pointer anew for each layout or cell and do not keep it.
const TICKREC* TDrawView::TickRecords(int32_t* count) const
{
    *count = 0;
    const int32_t index = TickAgent != -1 ? TickAgent : RecentTickAgent;
    const CDataAgent* agent = index >= 0 ? GetDataAgent(index) : nullptr;
    if (!agent) return nullptr;
    const void* records = nullptr;
    agent->GetRecords(&records, count);
    if (!records || *count < 0) *count = 0;
    return static_cast<const TICKREC*>(records);
}

// Turns a grid row into an index into the tick records, or -1 for the header and for rows without
// a tick. It counts with the RowCount that LayoutTickGrid last set, so ticks that arrived since
// then do not shift the rows on screen.
int32_t TDrawView::TickOfRow(int32_t row, int32_t count) const
{
    const int32_t rows = StringGrid1->RowCount;
    if (row < 1 || row >= rows) return -1;
    // Bit 0 of the property word puts the newest tick on top. With 101 rows, row 1 is then
    // position 99 and row 100 is position 0; without the bit, row 1 is position 0.
    const int32_t position = (attr.property & 1) ? rows - row - 1 : row - 1;
    if (position < 0) return -1;
    // Under the big-order filter the position counts passing ticks, and TickIndex leads from there
    // to the record. The index dates from the last layout, so its entry is checked against the
    // present count.
    if (BigVolThreshold >= 2) {
        if (!TickIndex || uint32_t(position) >= TickIndexCapacity) return -1;
        const int32_t tick = TickIndex[position];
        return tick < count ? tick : -1;
    }
    return position < count ? position : -1;
}

// Moves the view and the selected row to the newest tick, which is at the top or at the bottom
// depending on the property bit.
void TDrawView::ScrollTickGridHome()
{
    const int32_t rows = StringGrid1->RowCount;
    const int fixed = StringGrid1->FixedRows;
    const int rowHeight = std::max(int(StringGrid1->DefaultRowHeight), 1);
    // Setting TopRow would call StringGrid1TopLeftChanged, which moves Row while browsing and
    // would fight the position set here. The handler is therefore taken off and put back at the
    // end.
    auto handler = StringGrid1->OnTopLeftChanged;
    StringGrid1->OnTopLeftChanged = nullptr;
    if (attr.property & 1) {
        if (rows > fixed) {
            StringGrid1->TopRow = fixed;
            StringGrid1->Row = fixed;
        }
    } else if (rows > 0) {
        const int visible = std::max(StringGrid1->Height / rowHeight, 1);
        // V is the number of tick rows that fit below the header. With 101 rows of 20 pixels in a
        // grid 440 high, 22 rows are visible and V is 21, so TopRow becomes 80 and rows 80 to 100
        // fill the grid.
        const int V = std::min<int>(rows, visible) - (rows > 1 ? 1 : 0);
        StringGrid1->TopRow = std::max(rows - V, fixed);
        StringGrid1->Row = rows - 1;
    }
    StringGrid1->OnTopLeftChanged = handler;
}

// Fits the row height and columns to the fonts and the market, rebuilds the filter index and then
// sets the row count. DrawCell reads its ticks through that index and row count, so a change of
// instrument, threshold or records needs a new layout before the rows are right.
void TDrawView::LayoutTickGrid(bool scrollToEnd)
{
    const TMarketData* m = StockMarket(attr.stock);
    const STKINFO* info = GetStockInfo(attr.stock);
    // Without a window handle a memory DC serves for measuring. The two kinds are given back
    // differently, ReleaseDC for a window's DC and DeleteDC for a created one.
    HDC dc = HandleAllocated() ? ::GetDC(Handle) : CreateCompatibleDC(nullptr);
    const SIZE zero = FontTextSize(dc, ViewFont05, "0");
    const SIZE wide = FontTextSize(dc, ViewFont04, "芝");
    if (HandleAllocated())
        ::ReleaseDC(Handle, dc);
    else
        DeleteDC(dc);
    const int D = zero.cx, C = wide.cx;
    const int rowHeight = std::max(zero.cy, wide.cy) + 6;
    if (rowHeight != StringGrid1->DefaultRowHeight) {
        StringGrid1->DefaultRowHeight = rowHeight;
        Panel1Resize(nullptr);
    }
    TGridOptions options = StringGrid1->Options;
    StringGrid1->Options = options << goRowSelect;

    // Without a market the kind is 0 and the three-column layout applies. DrawCell uses the same
    // test for futures, and the two must agree or cells would be drawn into columns that do not
    // exist.
    const uint8_t kind = m ? m->info.kind : 0;
    const bool index = m && info && m->IsIndexType(info->type);
    const bool futures = !index && (kind == 1 || kind == 5);
    // Room for five digits or three wide characters, whichever is more, plus a gap of one digit.
    // With D = 8 and C = 16 this is max(40, 48) + 8 = 56; a side panel of 200 then leaves (200 -
    // 56 - 2) / 2 = 71 for each of the other two columns.
    const int w0 = std::max(5 * D, 3 * C) + D;
    if (!futures) {
        StringGrid1->ColCount = 3;
        StringGrid1->ColWidths[0] = w0;
        const int rest = std::max((sidePanelWidth - w0 - 2) / 2, 0);
        StringGrid1->ColWidths[1] = rest;
        StringGrid1->ColWidths[2] = rest;
    } else {
        StringGrid1->ColCount = 5;
        StringGrid1->ColWidths[0] = w0;
        StringGrid1->ColWidths[1] = std::max(6 * D, 2 * C) + D + 1;
        const int w2 = std::max(5 * D, 2 * C) + D;
        StringGrid1->ColWidths[2] = w2;
        // Kind 5 hides the column by a width of 0 instead of dropping it, so the nature stays in
        // column 4 for DrawCell.
        StringGrid1->ColWidths[3] = kind == 5 ? 0 : w2;
        StringGrid1->ColWidths[4] = 2 * C + D;
    }

    int32_t count = 0;
    const TICKREC* ticks = TickRecords(&count);
    int32_t rows = count + 1;
    // Thresholds 0 and 1 mean no filter. The threshold counts display units while the records hold
    // raw volume: with a volumeUnit of 100, a threshold of 50 keeps ticks of 5000 and more.
    if (BigVolThreshold >= 2) {
        const double unit = info && info->volumeUnit ? double(info->volumeUnit) : 1.0;
        const double least = unit * double(BigVolThreshold);
        int32_t passing = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (!(ticks[i].volume >= least)) continue;
            if (uint32_t(passing) >= TickIndexCapacity) {
                // Twice the room; when that cannot be had the list stops here.
                const uint32_t wanted = std::max<uint32_t>(TickIndexCapacity * 2, 1024);
                // The limit keeps the byte size within int32_t, as 0x1FFFFFFF entries of 4 bytes
                // make 0x7FFFFFFC. The old array is freed only after its entries are copied, so a
                // failed allocation leaves the index found so far usable.
                void* grown = wanted <= 0x1FFFFFFFu ? MemAlloc(int32_t(wanted * sizeof(int32_t))) : nullptr;
                if (!grown) break;
                if (TickIndex) {
                    std::memcpy(grown, TickIndex, TickIndexCapacity * sizeof(int32_t));
                    MemFree(TickIndex);
                }
                TickIndex = static_cast<int32_t*>(grown);
                TickIndexCapacity = wanted;
            }
            TickIndex[passing++] = i;
        }
        // Entries beyond this count may remain from an earlier pass. TickOfRow does not reach
        // them, because its positions end at RowCount - 2.
        rows = passing + 1;
    }

    StringGrid1->RowCount = rows;
    // The grid needs at least one row that is not fixed, so a header standing alone is not fixed.
    StringGrid1->FixedRows = rows > 1 ? 1 : 0;
    if (!TickBrowse || scrollToEnd) ScrollTickGridHome();
    // With the newest tick on top, each new tick moves the others down a row, so the whole grid
    // has to be repainted.
    if (attr.property & 1) StringGrid1->Invalidate();
    StringGrid1->Update();
}

// Added ticks only put a request to TickListCycle. A reload is laid out at once and scrolls to the
// newest tick even while browsing, since the old rows may no longer match the records.
void TDrawView::TickSeriesChanged(bool reloaded)
{
    if (!reloaded) {
        TickListCycle->Request();
        return;
    }
    StringGrid1->Invalidate();
    LayoutTickGrid(true);
    StringGrid1->Update();
}

// Keys 38 and 40 are the up and down arrows. The selection stays between the header and the last
// row, and with a single tick there is nowhere to move.
void TDrawView::MoveTickRow(int32_t key)
{
    const int rows = StringGrid1->RowCount;
    if (rows <= 2) return;
    const int row = StringGrid1->Row;
    if (key == 38 && row > StringGrid1->FixedRows)
        StringGrid1->Row = row - 1;
    else if (key == 40 && row < rows - 1)
        StringGrid1->Row = row + 1;
}

// Paints one cell: background, then the heading or the tick's value, then this cell's share of the
// selection frame. The DC belongs to the grid's canvas, so each way out after the font is selected
// puts the old one back.
void TDrawView::StringGrid1DrawCell(TObject*, int col, int row, const TRect& cell, TGridDrawState)
{
    HDC dc = StringGrid1->Canvas->Handle;
    if (!dc) return;
    RECT rect{cell.left, cell.top, cell.right, cell.bottom};
    RECT wider{rect.left, rect.top, rect.right + 1, rect.bottom};
    HBRUSH back = CreateSolidBrush(ThemeColour(0));
    FillRect(dc, &wider, back);
    DeleteObject(back);
    HGDIOBJ oldFont = SelectObject(dc, ViewFont05);
    SetBkMode(dc, TRANSPARENT);
    const TMarketData* m = StockMarket(attr.stock);
    const STKINFO* info = GetStockInfo(attr.stock);
    if (Panel1->Height <= MsgPageHeight || !m || !info) {
        SelectObject(dc, oldFont);
        return;
    }
    const uint8_t kind = m->info.kind;
    const bool index = m->IsIndexType(info->type);
    const bool futures = !index && (kind == 1 || kind == 5);
    char text[64] = {};
    if (row == 0) {
        SelectObject(dc, ViewFont04);
        SetTextColor(dc, ThemeColour(54));
        int align = 2;
        if (col == 0) {
            align = 1;
            if (ReferMgr) {
                const char* name = ReferMgr->GetReferName(ReferMgr->GetCurrentRefer());
                std::snprintf(text, sizeof text, "%s", name ? name : "");
                // When the current time reference is the exchange itself, the heading shows the
                // name of this instrument's market instead of the general word.
                if (std::strcmp(text, "交易所") == 0) ReferMgr->GetMarketName(attr.stock.market, text, 64);
            }
        } else if (col == 1) {
            std::snprintf(text, sizeof text, "价格");
        } else if (col == 2 && !index) {
            std::snprintf(text, sizeof text, "%s", BigVolThreshold >= 2 ? "√大单" : (kind == 5 ? "现量" : "现手"));
        } else if (col == 3 && futures) {
            std::snprintf(text, sizeof text, "%s", kind == 5 ? "订差" : "仓差");
        } else if (col == 4 && futures) {
            std::snprintf(text, sizeof text, "性质");
        }
        if (text[0]) DrawCellText(this, dc, rect, text, align);
    } else {
        int32_t count = 0;
        const TICKREC* ticks = TickRecords(&count);
        const int32_t t = ticks ? TickOfRow(row, count) : -1;
        if (t >= 0) {
            const TICKREC& tick = ticks[t];
            const double unit = info->volumeUnit ? double(info->volumeUnit) : 1.0;
            const int sideColour = tick.side == 1 ? 20 : (tick.side == 2 ? 18 : 19);
            const STKREAL* q = m->reals ? &m->reals[info->index] : nullptr;
            // The change is taken against the tick before in the full series, not the row before,
            // so the filter does not distort it. The first tick is compared with the previous open
            // interest of the quote record, or with 0 when there is none. The 64-bit subtraction
            // lets a fall come out negative: 99990 after 100000 gives -10.
            const int64_t before = t > 0 ? int64_t(ticks[t - 1].openInterest) : (q ? int64_t(uint32_t(q->prevOpenInterest)) : 0);
            const double change = double(int64_t(tick.openInterest) - before);
            switch (col) {
            case 0: {
                int32_t hour = int32_t(PackSecHour(tick.time));
                if (ReferMgr) hour = ReferMgr->MarketHourValueToRefer(attr.stock.market, hour);
                std::snprintf(text, sizeof text, "%02d:%02d", hour, int(PackSecMinute(tick.time)));
                SetTextColor(dc, ThemeColour(30));
                DrawCellText(this, dc, rect, text, 1);
                break;
            }
            case 1: {
                const bool converted = ShowConverted != 0;
                char format[16];
                // The format is built first: two decimals give "%.2f". Prices are integers scaled
                // by the divisor, so 35420 with a divisor of 10 prints as 3542.0.
                std::snprintf(format, sizeof format, "%%.%df",
                              converted ? int(ConvertedDecimals) : int(PriceDecimals(info->priceDivisor)));
                const double div = double(info->priceDivisor ? info->priceDivisor : 1);
                std::snprintf(text, sizeof text, format, double(tick.price) * (converted ? CurrencyFactor : 1.0) / div);
                // The colour compares the unconverted price with the base price, so switching the
                // currency does not change it.
                SetTextColor(dc, GetPriceColor(tick.price, GetBasePrice(info)));
                DrawCellText(this, dc, rect, text, 2);
                break;
            }
            case 2:
                if (index) break;
                std::snprintf(text, sizeof text, "%.0f", tick.volume / unit);
                SetTextColor(dc, ThemeColour(sideColour));
                DrawCellText(this, dc, rect, text, 2);
                break;
            case 3:
                if (!futures) break;
                std::snprintf(text, sizeof text, "%+.0f", change);
                SetTextColor(dc, ThemeColour(32));
                DrawCellText(this, dc, rect, text, 2);
                break;
            case 4: {
                if (!futures) break;
                const int32_t K = int32_t(change);
                // TradeNatureOf tests for equality with the open interest change, so the volume is
                // first brought from raw to display units.
                const int32_t M = int32_t(tick.volume / unit);
                SelectObject(dc, ViewFont04);
                SetTextColor(dc, ThemeColour(sideColour));
                DrawCellText(this, dc, rect, TickNature(K, M, tick.side, kind), 2);
                break;
            }
            default: break;
            }
        }
    }
    // The frame is put together cell by cell: each cell of the row draws the top and bottom edges,
    // column 0 adds the left edge and the last column the right one. The edges are two pixels
    // thick.
    if (TickBrowse && StringGrid1->RowCount > 1 && row == StringGrid1->Row) {
        HPEN pen = CreatePen(PS_SOLID, 1, ThemeColour(32));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        const int start = col == 0 ? rect.left + 1 : rect.left;
        if (col == 0) {
            PenLine(dc, rect.left + 1, rect.top, rect.left + 1, rect.bottom);
            PenLine(dc, rect.left + 2, rect.top, rect.left + 2, rect.bottom);
        }
        PenLine(dc, start, rect.top, rect.right, rect.top);
        PenLine(dc, start, rect.top + 1, rect.right, rect.top + 1);
        PenLine(dc, start, rect.bottom - 1, rect.right, rect.bottom - 1);
        PenLine(dc, start, rect.bottom - 2, rect.right, rect.bottom - 2);
        if (col == StringGrid1->ColCount - 1) {
            PenLine(dc, rect.right - 1, rect.top, rect.right - 1, rect.bottom);
            PenLine(dc, rect.right - 2, rect.top, rect.right - 2, rect.bottom);
        }
        // A pen must not be deleted while a DC still holds it, so the old one is selected first.
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    SelectObject(dc, oldFont);
}

// Switches between browsing and following the newest tick. Browsing needs the view's own
// subscription; when there is none yet it is made here, and the list is laid out again because
// TickRecords may now read from another agent.
void TDrawView::StringGrid1DblClick(TObject*)
{
    TickBrowse = TickBrowse ? 0 : 1;
    if (!TickBrowse) {
        ScrollTickGridHome();
    } else if (TickAgent == -1) {
        TickAgent = CDataAgent::Subscribe(attr.stock, AGENT_TICKS, 0, reinterpret_cast<intptr_t>(GetHandle()),
                                          AGENT_BY_WINDOW);
        StringGrid1->Invalidate();
        LayoutTickGrid(true);
        StringGrid1->Update();
    }
    StringGrid1->Invalidate();
}

// Keeps in the grid's Tag how far the selected row lies below the top row, for
// StringGrid1TopLeftChanged to use. With 21 visible tick rows and TopRow 80, row 90 stores 10, and
// a row beyond 100 stores 20, the last visible place.
void TDrawView::StringGrid1SelectCell(TObject*, int, int row, bool& canSelect)
{
    const int rowHeight = std::max(int(StringGrid1->DefaultRowHeight), 1);
    const int V = std::clamp(StringGrid1->Height / rowHeight, 1, std::max(int(StringGrid1->RowCount), 1)) -
                  StringGrid1->FixedRows;
    const int top = StringGrid1->TopRow;
    int distance = row > top + V - 1 ? V - 1 : row - top;
    StringGrid1->SetTag(std::max(distance, 0));
    canSelect = true;
}

// While browsing, the selection keeps its place on the screen as the grid scrolls. With a Tag of
// 10, scrolling to TopRow 60 selects row 70, or the last row if that comes first.
void TDrawView::StringGrid1TopLeftChanged(TObject*)
{
    if (!TickBrowse) return;
    StringGrid1->Row = std::min<int>(StringGrid1->TopRow + int(StringGrid1->GetTag()), StringGrid1->RowCount - 1);
}

// A left click on the heading of the volume column opens the big-order dialog. Index instruments
// leave that column empty, so they are passed over.
void TDrawView::StringGrid1MouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    Activate();
    if (button == mbRight) {
        const TPoint screen = StringGrid1->ClientToScreen(TPoint(x, y));
        ShowContextMenu(screen.x, screen.y);
        return;
    }
    if (button != mbLeft) return;
    const TMarketData* m = StockMarket(attr.stock);
    const STKINFO* info = GetStockInfo(attr.stock);
    if (!m || !info || m->IsIndexType(info->type)) return;
    int col = 0, row = 0;
    StringGrid1->MouseToCell(x, y, col, row);
    if (row == 0 && col == 2) dadantiquClick(nullptr);
}

// Asks for the big-order threshold, stores it and rebuilds the list. An installed BigOrderDialog
// takes the place of AskBigOrderThreshold.
void TDrawView::dadantiquClick(TObject*)
{
    if (!Panel1->Visible) return;
    int32_t threshold = BigVolThreshold;
    bool alwaysOn = ConfigureMgr::Instance()->GetInt(3, "UI", "BVEnabled", 0) != 0;
    ViewHost* host = GetViewHost();
    if (host) host->SetModalDialogFlags(true);
    const bool ok = (BigOrderDialog ? BigOrderDialog : AskBigOrderThreshold)(this, threshold, alwaysOn);
    // The modal flag is cleared before the answer is looked at, so a cancelled dialog does not
    // leave it set.
    if (host) host->SetModalDialogFlags(false);
    if (!ok) return;
    BigVolThreshold = std::clamp(threshold, 0, 32767);
    ConfigureMgr::Instance()->SetInt(3, "UI", "BigVol", BigVolThreshold);
    ConfigureMgr::Instance()->SetInt(3, "UI", "BVEnabled", alwaysOn ? 1 : 0);
    // An active filter works on the view's own tick subscription, so one is made if it does not
    // exist. It has to come before LayoutTickGrid, which builds the index from whatever
    // TickRecords returns.
    if (BigVolThreshold > 1 && TickAgent == -1)
        TickAgent = CDataAgent::Subscribe(attr.stock, AGENT_TICKS, 0, reinterpret_cast<intptr_t>(GetHandle()),
                                          AGENT_BY_WINDOW);
    StringGrid1->Invalidate();
    LayoutTickGrid(true);
    StringGrid1->Update();
}
