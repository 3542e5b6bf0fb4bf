/*
 * Lists the automatic orders from three sources on the trade panel's page and acts on the row the
 * user picks. FillAutoOrderCheckList reads the pending orders, the stop entries of the positions
 * and the condition orders, and AddRow keeps an Entry with the source index for each row that
 * names one. A single delete, by link or by menu, goes through DeleteRow, which changes the
 * source, saves it and fills the list again, because a removal shifts the indexes behind it.
 * XPButton51Click empties the sources at one stroke, while XPButton50Click logs what is left and
 * then arms the automatic orders.
 */
#include "autoorders/check_list.h"

#include "autoorders/condition_port.h"
#include "autoorders/stop_lists.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/windows/listview.h"
#include "platform/windows/menu.h"
#include "trading/contract_table.h"
#include "trading/trade_book.h"
#include "trading/trade_event_log.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xplists.h"
#include "vcl/comctrls.h"
#include "vcl/stdctrls.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Positions may be null. The count is then 0, so loops bounded by it never index the null array
// that PositionRecords() returns.
int32_t PositionTotal() { return Positions ? Positions->GetCount() : 0; }
InvestorPosition_Lite* PositionRecords() { return Positions ? Positions->GetItems() : nullptr; }

// Records with another status share the same array; they are neither listed nor deleted here.
bool Pending(const CVemoOrderField& o) { return o.status == 'p'; }

// Only '0' and '1' are tested, so any other flag reads as 转今.
const char* OffsetWord(char offset) { return offset == '0' ? "订立" : offset == '1' ? "转让" : "转今"; }

// The same stop list as the record before (a split position's two parts).
bool SharesPrevious(int32_t i)
{
    // Only the record just before is compared, so the two parts must stand next to each other in
    // Positions. Record 0 has none before it and counts as new. The comparison is bounded by the
    // array size, so a code that fills its array needs no closing zero.
    if (i == 0) return false;
    const InvestorPosition_Lite& a = PositionRecords()[i - 1];
    const InvestorPosition_Lite& b = PositionRecords()[i];
    return std::strncmp(a.code, b.code, sizeof a.code) == 0 && a.direction == b.direction && a.hedge == b.hedge;
}

int32_t DecimalsOf(uint8_t market, uint16_t index)
{
    // An unknown market, a market without its stock table and an index past the table's end all
    // fall back to 2 decimals, so a condition order still gets its text when the instrument is not
    // loaded.
    const TMarketData* m = market < MarketCount ? MarketTable[market] : nullptr;
    if (!m || !m->stocks || index >= m->stockCount) return 2;
    return PriceDecimals(m->stocks[index].priceDivisor);
}

std::string StopCondition(const StopOrder& e)
{
    // Each price is worded first and padded afterwards, so the three parts line up from row to row
    // while none outgrows its width. An unset price shows --- and not a zero. The widths count
    // bytes, not characters.
    char a[40], b[40], c[40], text[128];
    if (PriceSet(e.StopPrice)) std::snprintf(a, sizeof a, "止损: %.3f", e.StopPrice);
    else std::snprintf(a, sizeof a, "止损: ---");
    if (PriceSet(e.FloatStop)) std::snprintf(b, sizeof b, "浮动止损: %.3f", e.FloatStop);
    else std::snprintf(b, sizeof b, "浮动止损: ---");
    if (PriceSet(e.ProfitPrice)) std::snprintf(c, sizeof c, "止盈: %.3f", e.ProfitPrice);
    else std::snprintf(c, sizeof c, "止盈: ---");
    std::snprintf(text, sizeof text, "%-16s%-20s%-16s", a, b, c);
    return text;
}

std::string ConditionText(const ConditionView& c)
{
    // The sentence is built from a trigger part and a price part. With kind 1, source 0, trigger
    // 3500, 0 decimals, the default price type without tick adjustment, direction '1' and offset
    // '1' it reads "当 最新价<=3500 时以 对手价 卖转让". A kind outside 0 to 3 leaves the trigger part empty.
    const int32_t d = DecimalsOf(c.market, c.index);
    char trigger[96] = {}, price[64] = {}, text[256];
    if (c.kind == 0 || c.kind == 1) {
        const char* source = c.source == 1 ? "买一价" : c.source == 2 ? "卖一价" : "最新价";
        std::snprintf(trigger, sizeof trigger, "当 %s%s%.*f 时以 ", source, c.kind == 1 ? "<=" : ">=", int(d),
                      c.trigger);
    } else if (c.kind == 2) {
        std::snprintf(trigger, sizeof trigger, "当开盘时以 ");
    } else if (c.kind == 3) {
        std::snprintf(trigger, sizeof trigger, "当时间到达 %02u:%02u:%02u 时以 ", unsigned(c.hour), unsigned(c.minute),
                      unsigned(c.second));
    }
    switch (c.priceType) {
    case 2: std::snprintf(price, sizeof price, "%.*f", int(d), c.orderPrice); break;
    case 3: std::snprintf(price, sizeof price, "挂单价"); break;
    case 5: std::snprintf(price, sizeof price, "涨停价"); break;
    case 6: std::snprintf(price, sizeof price, "跌停价"); break;
    default:
        // Price types without a case of their own read as 对手价. A nonzero tick adjustment is
        // appended with its sign when negative: -2 gives "对手价 调整-2价位".
        if (c.tickAdjust != 0) std::snprintf(price, sizeof price, "%s 调整%i价位", "对手价", int(c.tickAdjust));
        else std::snprintf(price, sizeof price, "对手价");
        break;
    }
    std::snprintf(text, sizeof text, "%s%s %s%s", trigger, price, c.direction == '0' ? "买" : "卖",
                  OffsetWord(c.offset));
    return text;
}

const char* ConditionCaption(int32_t kind)
{
    return kind == 0 || kind == 1 ? "价格触发" : kind == 2 ? "开盘触发" : kind == 3 ? "时间触发" : "未知";
}

}  // namespace

// Stops at the first hit. The tests on pending and condition orders are the ones
// FillAutoOrderCheckList uses to pick its rows, so change both together: otherwise the answer and
// the list would disagree. Split positions need no SharesPrevious here, because one hit is enough.
bool HasAutoOrders()
{
    ConditionOrderPort& port = ConditionPort();
    // The port's functions may be unset, so both are tested before the first call; without them
    // there are no condition orders to look at.
    for (int32_t r = 0; port.count && port.row && r < port.count(); ++r) {
        ConditionView c;
        if (port.row(r, c) && c.kind >= 0 && !c.paused) return true;
    }
    const EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    for (int32_t i = 0; i < orders.GetCount(); ++i)
        if (Pending(orders.GetData()[i])) return true;
    for (int32_t i = 0; i < PositionTotal(); ++i)
        if (CountPositionStops(PositionRecords()[i]) > 0) return true;
    return false;
}

TAutoOrderCheckList::TAutoOrderCheckList(TTradePanel& p) : panel(p)
{
    TXPListView* list = panel.XPListView5;
    list->RowSelect = true;
    list->ReadOnly = true;
    // The columns belong to the panel's control, not to this object. A second check list on the
    // same panel finds them there and must not add them again.
    if (list->Columns->Count == 0) {
        const struct {
            const char* caption;
            int width;
            TAlignment align;
        } columns[] = {{"类型", 70, taLeftJustify},
                       {"商品", 70, taLeftJustify},
                       {"数量", 46, taRightJustify},
                       {"触发条件", 360, taLeftJustify},
                       {"操作", 60, taCenter}};
        for (const auto& c : columns) {
            TListColumn* column = list->Columns->Add();
            column->Caption = c.caption;
            column->Width = c.width;
            column->Alignment = c.align;
        }
    }
    panel.Label47->Caption =
        "为防止误触发，请检查以下各项“止损止盈”及“条件单”。要删除其中某项，点击其右侧的“删除”即可。检查完毕请点击“确认”按钮。";
    list->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        XPListView5MouseDown(s, b, sh, x, y);
    };
    list->OnContextPopup = [this](TObject* s, TPoint pt, bool& handled) { XPListView5ContextPopup(s, pt, handled); };
    list->OnSelectItem = [this](TObject* s, TListItem* item, bool selected) { XPListView5SelectItem(s, item, selected); };
    list->OnCustomDrawItem = [this](TCustomListView* s, TListItem* item, TCustomDrawState state, bool& d) {
        XPListView5CustomDrawItem(s, item, state, d);
    };
    panel.XPButton50->OnClick = [this](TObject* s) { XPButton50Click(s); };
    panel.XPButton51->OnClick = [this](TObject* s) { XPButton51Click(s); };
}

TAutoOrderCheckList::~TAutoOrderCheckList()
{
    TXPListView* list = panel.XPListView5;
    list->OnMouseDown = nullptr;
    list->OnContextPopup = nullptr;
    list->OnSelectItem = nullptr;
    list->OnCustomDrawItem = nullptr;
    panel.XPButton50->OnClick = nullptr;
    panel.XPButton51->OnClick = nullptr;
}

const TAutoOrderCheckList::Entry* TAutoOrderCheckList::EntryOf(const TListItem* item) const
{
    // Item data 0, which a separator row carries, and a number beyond the table both give null, so
    // callers need only one test. The pointer leads into the entries vector and holds only until
    // that vector is changed.
    if (!item) return nullptr;
    const uintptr_t n = reinterpret_cast<uintptr_t>(item->GetData());
    return n >= 1 && n <= entries.size() ? &entries[n - 1] : nullptr;
}

void TAutoOrderCheckList::AddRow(const Entry* entry, const char* caption, const char* code, int32_t volume,
                                 const char* condition)
{
    TListItem* item = panel.XPListView5->Items->Add();
    if (!entry) {
        // A separator gets empty cells and no item data. Its empty caption is also what the
        // drawing code recognises it by.
        for (int k = 0; k < 4; ++k) item->SubItems->Add("");
        return;
    }
    entries.push_back(*entry);
    // The entry is pushed first, so the new size is its index plus 1: the first entry gets 1, and
    // 0 stays free for separators.
    item->SetData(reinterpret_cast<void*>(uintptr_t(entries.size())));
    item->SetCaption(caption);
    item->SubItems->Add(code);
    char text[16];
    std::snprintf(text, sizeof text, "%i", int(volume));
    item->SubItems->Add(text);
    item->SubItems->Add(condition);
    // The "-" is a marker and not shown as such; XPListView5CustomDrawItem draws the delete link
    // in its place.
    item->SubItems->Add("-");
}

void TAutoOrderCheckList::FillAutoOrderCheckList()
{
    TXPListView* list = panel.XPListView5;
    // Painting is held back until EndUpdate, so the user does not see the list emptied and built
    // up row by row.
    list->Items->BeginUpdate();
    list->Items->Clear();
    // Rows and side table are emptied together, since the item data of a row is only meaningful
    // against the table it was made with.
    entries.clear();
    bool anyPending = false, anyStop = false;
    const EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    for (int32_t i = 0; i < orders.GetCount(); ++i) {
        const CVemoOrderField& o = orders.GetData()[i];
        if (!Pending(o)) continue;
        char condition[96];
        std::snprintf(condition, sizeof condition, "开盘后, 以价格 %.3f %s%s", o.price, o.direction == '0' ? "买" : "卖",
                      OffsetWord(o.offset));
        const Entry e{kPending, i, 0};
        // The zero fill leaves a terminator behind the copied bytes, provided the source array is
        // at most 32 bytes long.
        char code[33] = {};
        std::memcpy(code, o.code, sizeof o.code);
        AddRow(&e, "开盘触发", code, o.volume, condition);
        anyPending = true;
    }
    for (int32_t i = 0; i < PositionTotal(); ++i) {
        const InvestorPosition_Lite& p = PositionRecords()[i];
        // The second part of a split position is passed over, otherwise its stop entries would be
        // listed twice. The entry then names the first part's record.
        if (SharesPrevious(i) || !p.stops) continue;
        char code[33] = {};
        std::memcpy(code, p.code, sizeof p.code);
        for (size_t k = 0; k < p.stops->entries.size(); ++k) {
            // The blank row is added only before the first stop entry, and only when pending
            // orders stand above it.
            if (!anyStop && anyPending) AddRow(nullptr, "", "", 0, "");
            anyStop = true;
            const Entry e{kStop, i, int32_t(k)};
            AddRow(&e, "止损止盈", code, p.stops->entries[k].Volume, StopCondition(p.stops->entries[k]).c_str());
        }
    }
    ConditionOrderPort& port = ConditionPort();
    const int32_t conditions = port.count && port.row ? port.count() : 0;
    if (conditions > 0 && anyStop) AddRow(nullptr, "", "", 0, "");
    // Runs from the last condition order to the first. The entry keeps the port's own row number,
    // so neither the reversed order nor the rows left out disturb a later delete.
    for (int32_t r = conditions - 1; r >= 0; --r) {
        ConditionView c;
        if (!port.row(r, c) || c.kind < 0 || c.paused) continue;
        const Entry e{kCondition, r, 0};
        AddRow(&e, ConditionCaption(c.kind), c.code, c.volume, ConditionText(c).c_str());
    }
    list->Items->EndUpdate();
}

bool TAutoOrderCheckList::DeleteRow(TListItem* item)
{
    const Entry* found = EntryOf(item);
    if (!found) return false;
    // Works on a copy, so that the indexes stay readable whatever happens to the side table while
    // the hooks run.
    const Entry e = *found;
    bool deleted = false;
    if (e.kind == kPending) {
        EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
        // The order list may have changed since it was shown, so the index and the status are
        // checked again before anything is removed. An index that now holds an order with another
        // status deletes nothing.
        if (e.index < orders.GetCount() && Pending(orders.GetData()[e.index])) {
            char text[64];
            // The log text is made before RemoveAt, because it takes the reference from the record
            // about to go. At most 13 characters of it are used.
            std::snprintf(text, sizeof text, "2|登录前|%.13s", orders.GetData()[e.index].ref);
            WriteAccountTradeLog(3008, text);
            orders.RemoveAt(e.index, 1);
            if (hooks.savePendingOrders) hooks.savePendingOrders();
            if (hooks.refillOrderList) hooks.refillOrderList();
            deleted = true;
        }
    } else if (e.kind == kStop) {
        InvestorPosition_Lite* p = e.index < PositionTotal() ? &PositionRecords()[e.index] : nullptr;
        if (p && p->stops && size_t(e.sub) < p->stops->entries.size()) {
            p->stops->entries.erase(p->stops->entries.begin() + e.sub);
            WriteAccountTradeLog(3009, "2|登录前");
            // The stop is erased from memory first, so the save that follows writes the list
            // without it.
            SavePositionStops(p, true);
            deleted = true;
        }
    } else if (e.kind == kCondition) {
        ConditionOrderPort& port = ConditionPort();
        if (port.remove && port.count && e.index < port.count()) {
            port.remove(e.index);
            WriteAccountTradeLog(3010, "2|登录前");
            if (port.save) port.save();
            deleted = true;
        }
    }
    if (!deleted) return false;
    TXPListView* list = panel.XPListView5;
    // The scroll position is taken before the refill, which destroys the items. With top row 3 and
    // 10 visible rows, last is 12; if 12 rows remain, row 11 is scrolled into view. The item
    // passed in must not be used after the refill.
    const int top = list->GetTopItem() ? list->GetTopItem()->GetIndex() : 0;
    const int last = std::max(0, top + list->GetVisibleRowCount() - 1);
    FillAutoOrderCheckList();
    const int rows = list->Items->GetCount();
    if (rows > 0) list->Items->Item(std::min(last, rows - 1))->MakeVisible(false);
    return true;
}

void TAutoOrderCheckList::XPListView5MouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    TXPListView* list = panel.XPListView5;
    // HandleAllocated comes before GetHandle because asking a VCL control for its handle can
    // create the window.
    if (button != mbLeft || list->Items->GetCount() == 0 || !list->HandleAllocated()) return;
    HWND header = reinterpret_cast<HWND>(SendMessageA(list->GetHandle(), LVM_GETHEADER, 0, 0));
    RECT column{};
    // The header's item rectangles follow the list's sideways scrolling,
    // so the column stands where the header shows it.
    if (!header || !SendMessageA(header, HDM_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&column))) return;
    // Column 4 holds the delete link, and a click elsewhere in the row only selects. The left edge
    // belongs to the column, the right edge no longer does. Below the last row GetItemAt finds no
    // item, and DeleteRow then returns false.
    if (x < column.left || x >= column.right) return;
    DeleteRow(list->GetItemAt(x, y));
}

void TAutoOrderCheckList::XPListView5ContextPopup(TObject*, TPoint point, bool& handled)
{
    // Marked as handled even when no menu appears, so no default menu opens. The menu comes up
    // only when the click lies on the selected row and that row names an entry.
    handled = true;
    TXPListView* list = panel.XPListView5;
    TListItem* selected = list->GetSelected();
    if (!selected || !EntryOf(selected) || list->GetItemAt(point.x, point.y) != selected) return;
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, "删除    (&D)");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, 2, "全部删除(&A)");
    POINT at{point.x, point.y};
    ClientToScreen(list->GetHandle(), &at);
    const UINT chosen =
        UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, list->GetHandle(), nullptr));
    DestroyMenu(menu);
    // The selection is asked for again, because messages are handled while the menu is open and
    // the item found earlier may be gone.
    if (chosen == 1) DeleteRow(list->GetSelected());
    else if (chosen == 2) XPButton51Click(nullptr);
}

void TAutoOrderCheckList::XPListView5SelectItem(TObject*, TListItem* item, bool selected)
{
    const Entry* e = EntryOf(item);
    // The event also comes for the row losing the selection; only the newly selected one may
    // switch the view.
    if (!selected || !TradeSettings.SyncContract || !e || !hooks.showContract) return;
    STKPTR stock;
    if (e->kind == kPending) {
        const EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
        // Each branch checks the stored index against the present source. If the entry is gone,
        // the stock handle stays none and the view is left alone.
        if (e->index >= orders.GetCount()) return;
        char code[33] = {};
        std::memcpy(code, orders.GetData()[e->index].code, sizeof orders.GetData()[e->index].code);
        const CContractInfo* c = FindContractInfo(code);
        if (c) stock = HandleOf(c->stock);
    } else if (e->kind == kStop) {
        if (e->index < PositionTotal()) stock = HandleOf(PositionRecords()[e->index].stock);
    } else {
        ConditionOrderPort& port = ConditionPort();
        ConditionView c;
        if (port.row && port.row(e->index, c)) stock = STKPTR(c.market, 0, c.index);
    }
    if (!stock.IsNone()) hooks.showContract(stock);
}

void TAutoOrderCheckList::XPListView5CustomDrawItem(TCustomListView* list, TListItem* item, TCustomDrawState,
                                                    bool& defaultDraw)
{
    // Tells the control that the row is painted here in full, background included.
    defaultDraw = false;
    if (!list || !item) return;
    HDC dc = list->Canvas->Handle;
    const bool focused = list->HandleAllocated() && GetFocus() == list->GetHandle();
    const bool separator = item->GetCaption().IsEmpty();
    // A separator is never painted as selected, though the control lets it be picked.
    const bool selected = item->GetSelected() && !separator;
    const TRect row = item->DisplayRect(drBounds);
    RECT whole{row.left, row.top, row.right, row.bottom};
    // A selected row is highlighted while the list has the focus and grey otherwise; the remaining
    // rows alternate by index between white and light grey.
    COLORREF back = selected ? GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE)
                             : item->GetIndex() % 2 ? RGB(245, 245, 245) : RGB(255, 255, 255);
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &whole, brush);
    DeleteObject(brush);
    if (separator) return;
    // The list's font is selected only while the row is drawn: a font left
    // selected into the canvas could not be freed with the list.
    const HGDIOBJ oldFont = SelectObject(dc, list->Font->GetHandle());
    SetBkMode(dc, TRANSPARENT);
    const COLORREF text = selected ? GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT)
                                   : COLORREF(list->Font->Color) & 0xFFFFFF;
    int left = row.left;
    for (int c = 0; c < list->Columns->Count; ++c) {
        TListColumn* column = list->Columns->Items(c);
        // Each cell starts where the column before ended and is inset by 6 pixels on both sides:
        // with widths 70 and 70 the second cell runs from row.left + 76 to row.left + 134.
        RECT cell{left + 6, row.top, left + column->Width - 6, row.bottom};
        left += column->Width;
        const AnsiString value = c == 0 ? item->GetCaption()
                                        : c - 1 < item->SubItems->GetCount() ? item->SubItems->Strings(c - 1) : AnsiString();
        const bool operation = c == 4;
        SetTextColor(dc, operation && !(selected && focused) ? RGB(0, 0, 255) : text);
        if (operation && value == "-") {
            // The link "删除", each character underlined.
            RECT a{cell.left, cell.top + 4, cell.left + 12, cell.bottom};
            RECT b{cell.left + 12, cell.top + 4, cell.left + 24, cell.bottom};
            // DT_NOPREFIX is left out on purpose here, as the & is what underlines the character.
            // The two characters get fixed 12-pixel boxes.
            DrawTextA(dc, "&删", -1, &a, DT_SINGLELINE);
            DrawTextA(dc, "&除", -1, &b, DT_SINGLELINE);
            continue;
        }
        const UINT align = column->Alignment == taRightJustify ? DT_RIGHT : column->Alignment == taCenter ? DT_CENTER : DT_LEFT;
        // DT_NOPREFIX keeps an & in the data visible as a plain character.
        DrawTextA(dc, value.c_str(), -1, &cell, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
    if (item->GetFocused()) DrawFocusRect(dc, &whole);
}

void TAutoOrderCheckList::XPButton51Click(TObject*)
{
    WriteAccountTradeLog(3008, "2|登录前|");
    EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    // Goes backwards, since RemoveAt moves the later orders down and a forward loop would skip the
    // one after each removal.
    for (int32_t i = orders.GetCount() - 1; i >= 0; --i)
        if (Pending(orders.GetData()[i])) orders.RemoveAt(i, 1);
    if (hooks.savePendingOrders) hooks.savePendingOrders();
    if (hooks.refillOrderList) hooks.refillOrderList();
    WriteAccountTradeLog(3009, "2|登录前");
    // Clears the stops of all positions, also the second part of a split one, which the list does
    // not show.
    for (int32_t i = 0; i < PositionTotal(); ++i)
        if (PositionRecords()[i].stops) PositionRecords()[i].stops->entries.clear();
    SavePositionStops(nullptr, true);
    WriteAccountTradeLog(3010, "2|登录前");
    ConditionOrderPort& port = ConditionPort();
    if (port.clear) port.clear();
    if (port.save) port.save();
    panel.XPListView5->Items->Clear();
    entries.clear();
}

void TAutoOrderCheckList::XPButton50Click(TObject*)
{
    panel.AutoRelogin = false;
    panel.SetTradeState(tsPageTrade);
    if (TradeSettings.FloatUI) {
        TradeSettings.FloatUI = false;
        panel.OnTradeFloatClick(panel.XPButtonCmdFloat);
        if (TradeSettings.QuickDeal) panel.PanelQuickDeal->Visible = true;
    }
    // Settings, stops, condition orders and pending orders are logged before arming, so the log
    // shows what the user confirmed ahead of anything that is sent afterwards.
    panel.LogTradeSettings();
    LogStopOrders();
    if (ConditionPort().log) ConditionPort().log();
    if (hooks.logPendingOrders) hooks.logPendingOrders();
    for (int code : {3008, 3009, 3010}) WriteAccountTradeLog(code, "4|");
    for (int32_t i = 0; i < PositionTotal(); ++i)
        if (hooks.updateStopColumns) hooks.updateStopColumns(i);
    // Set after the stop columns are refreshed and before the pending orders go out.
    panel.AutoOrdersArmed = true;
    if (hooks.sendPendingOrders) hooks.sendPendingOrders(nullptr);
    panel.Panel7Resize(nullptr);
    panel.ClickTradeFocusControl();
    if (hooks.bookChanged) hooks.bookChanged();
}
