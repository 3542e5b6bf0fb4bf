// The numbered command set: what a hot key, a keyboard-wizard result, a tool
// button or a menu item does on the current page.
#include "mframe.h"
#include "view_access.h"

#include "foundation/display_settings.h"
#include "foundation/hotkeys.h"
#include "foundation/modal_flags.h"
#include "marketdata/blocks.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "platform/windows/msgbox.h"
#include "quotelists/block_editors.h"
#include "quotelists/hotkey_menu_text.h"
#include "quotelists/inte_sort.h"
#include "quotelists/msg_form.h"
#include "quotelists/report.h"
#include "trading/trade_library.h"
#include "trading/trade_book.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "views/cmd_box.h"
#include "views/draw_view.h"
#include "views/kline_chart_port.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/trend_chart_port.h"
#include "views/view_defaults.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using namespace frame_views;

namespace {

// The sort column "幅度%".
constexpr WPARAM kChangeColumn = 11;

// Period codes of commands 2-15, in command order.
constexpr int32_t kPeriodOfCommand[14] = {1, 2, 4, 5, 6, 7, 13, 14, 8, 9, 10, 11, 3, 12};

// The block ids are not fixed numbers: a row keeps the market key and the type code, and
// SubMarketBlock looks the id up at each call.
struct SubMarket {
    int marketKey;
    const char* typeCode;
};
// The six sub-market blocks, in command order.
constexpr SubMarket kSubMarkets[6] = {{1000, "SHSE2"}, {1000, "SHSE3"}, {1000, "SHSE8"},
                                      {1001, "SZSE2"}, {1001, "SZSE3"}, {1001, "SZSE10"}};

// position must lie in 0 to 5, since the table is indexed without a test. A negative result means
// there is no such block, and both users of this function then drop the command.
int SubMarketBlock(int position)
{
    const SubMarket& m = kSubMarkets[position];
    return GetTypeBlockId(m.marketKey, m.typeCode);
}

}  // namespace

// Runs one numbered command on the current page. Runs of neighbouring numbers are handled first by
// arithmetic on the number, the rest in the switch. Page and current view can each be missing, so
// a branch tests the one it needs; a command that does not fit the current view does nothing.
void TMFrame::ExecuteCommand(int commandId)
{
    // The number is cut to eight signed bits before the range test: 200 becomes -56 and is turned
    // away. Callers have to pass numbers that survive the cut unchanged.
    const int8_t id = int8_t(commandId);
    if (id < 1 || id > 83) return;
    TMultiViewMain* page = PageWindow;
    TMultiViewChild* current = CurrentView(page);
    // -1 stands for no current view. Several branches test only current before they use page, so a
    // current view has to imply a page.
    const int16_t kind = current ? current->attr.viewKind : int16_t(-1);

    // Code 0 asks SwitchPeriod for the tick chart, not for a K-line period.
    if (id == 1) {
        SwitchPeriod(0);
        return;
    }
    // The table turns a command into a period code: command 10 reads entry 8 and gives code 8,
    // while command 14 reads entry 12 and gives code 3. The order of the table therefore must
    // follow the command numbers.
    if (id >= 2 && id <= 15) {
        SwitchPeriod(kPeriodOfCommand[id - 2]);
        return;
    }
    // Two runs of six over the same blocks: 16-21 only show the block, 22-27 also sort it by the
    // change column. Command 24 gives (24 - 16) % 6 = 2, the third block, and is sorted because it
    // is at least 22.
    if (id >= 16 && id <= 27) {
        const int block = SubMarketBlock((id - 16) % 6);
        if (block < 0) return;
        TMultiViewChild* list = ShowBlockInQuoteList(block);
        // The sort is posted, so the list handles it after this call has returned. The handle is
        // tested first because GetHandle would create a window that does not exist yet.
        if (id >= 22 && list && list->HandleAllocated())
            PostMessageA(list->GetHandle(), WM_REPORT_SORT, kChangeColumn, 0);
        return;
    }
    if ((id >= 28 && id <= 31) || (id >= 77 && id <= 80)) {
        // Side pages: the tick list and price-volume pages on both charts,
        // the indicator pages on a K-line chart only.
        TDrawView* chart = Chart(current);
        // The command number itself is passed on as the page to show, so SwitchSidePage depends on
        // this numbering.
        if (chart && (id <= 31 || kind == VIEW_KIND_KLINE)) chart->SwitchSidePage(id);
        return;
    }
    switch (id) {
    case 32:
    case 33:
    case 34:
    // 32 and 33 open the Shanghai index, 34 and 35 the Shenzhen one. Linked views are moved to the
    // index first; then a trend view on the page is activated, or, when there is none, the current
    // view is replaced by one.
    case 35: {
        if (!page) return;
        const bool shanghai = id <= 33;
        const uint8_t market = FindMarketIndex(int16_t(shanghai ? 1000 : 1001));
        const STKINFO* index = FindStockInMarket(shanghai ? "000001" : "399001", market);
        if (!index) return;
        VIEW_ATTR_15 attr;
        InitViewAttr(VIEW_KIND_TREND, &attr);
        attr.stock = STKPTR(index);
        attr.blockId = GetBlockIdOfStock(attr.stock);
        page->ShowStockInLinkedViews(&attr, page->maximised != nullptr);
        if (TMultiViewChild* view = page->FindView(VIEW_KIND_TREND, false)) {
            // N16Click flips between tick and minute mode, so the present mode is compared with T1
            // first; an unconditional click would undo a mode that already agrees.
            ActivateView(page, view);
            if (TrendChartPort* trend = Trend(view); trend && trend->IsTickMode() != bool(T1->Checked))
                trend->N16Click(nullptr);
        } else if (TMultiViewChild* fresh = ReplaceCurrent(page, attr)) {
            // A newly made chart is only taken out of tick mode here, when T1 is unchecked. With
            // T1 checked its mode stays as it was created.
            if (TrendChartPort* trend = Trend(fresh); trend && !T1->Checked && trend->IsTickMode())
                trend->N16Click(nullptr);
        }
        return;
    }
    case 36:
    // Switches between trend and K-line chart for the same instrument; from a text view or a quote
    // list it goes to the trend chart. Other kinds leave target at 0 and end the command.
    case 37: {
        if (!current) return;
        int16_t target = 0;
        if (kind == VIEW_KIND_KLINE || kind == VIEW_KIND_TEXT || kind == VIEW_KIND_QUOTELIST)
            target = VIEW_KIND_TREND;
        else if (kind == VIEW_KIND_TREND)
            target = VIEW_KIND_KLINE;
        if (!target) return;
        VIEW_ATTR_15 attr;
        bool fromHistory = false;
        // The history is searched from its last entry back, so the latest view of the wanted kind
        // lends its settings. Its instrument and block are then overwritten with the current ones;
        // otherwise the switch would jump back to an old instrument.
        if (ViewHistory* history = current->history)
            for (int32_t i = history->GetCount() - 1; i >= 0 && !fromHistory; --i)
                if (history->GetItems()[i].viewKind == target) {
                    attr = history->GetItems()[i];
                    fromHistory = true;
                }
        if (!fromHistory) InitViewAttr(target, &attr);
        attr.stock = current->attr.stock;
        attr.blockId = current->attr.blockId;
        bool found = false;
        // The view is shown inside this condition, whatever the mode test then says. For a view
        // that was already there (found) the mode is matched to T1 both ways; for a new one tick
        // mode is only switched off. When the target was a K-line chart there is no trend port and
        // the mode is left alone.
        if (TrendChartPort* trend = Trend(ShowWithSteppingList(page, current, attr, true, &found));
            trend && (found ? trend->IsTickMode() != bool(T1->Checked) : !T1->Checked && trend->IsTickMode()))
            trend->N16Click(nullptr);
        return;
    }
    case 38:
    case 39: {
        // Shows the first user block in use. When there is none, one is created with a default
        // name, provided that both the block table and the user group have room.
        int32_t blockId = -1;
        for (int32_t i = 0; i < BlockCount && blockId < 0; ++i)
            if (BlockTable[i].inUse && BlockTable[i].kind == BLOCK_USER) blockId = BlockTable[i].blockId;
        if (blockId < 0 && BlockCount < BLOCK_ROOM) {
            if (BLKGROUP* group = FindUserBlockGroup(); group && group->blockCount < BLOCK_ROOM) {
                if (BLOCKINFO* block = NewUserBlock()) {
                    std::memset(block->name, 0, sizeof block->name);
                    std::snprintf(block->name, sizeof block->name, "%s", "我的板块");
                    block->kind = BLOCK_USER;
                    block->memberCount = 0;
                    // Block and group refer to each other, so both sides are filled in before
                    // saving. In a group of 3 blocks the new one gets position 3, its id goes into
                    // blockIds[3] and the count becomes 4.
                    block->groupId = group->groupId;
                    block->position = group->blockCount;
                    group->blockIds[group->blockCount++] = block->blockId;
                    SaveUserBlocks();
                    BuildUserBlockMenu();
                    blockId = block->blockId;
                }
            }
        }
        // If no block was found or made, blockId is still -1, and the quote list is shown without
        // choosing a tab.
        ShowBlockInQuoteList(blockId);
        return;
    }
    case 40:
    case 41:
        // The command box's first glyph: zoom or restore the sub-window.
        if (current && current->cmdBox && current->cmdBox->window)
            PostMessageA(current->cmdBox->window, WM_LBUTTONDOWN, 0, 0);
        return;
    case 42:
    case 43:
    // Steps through the user's period order: 42 and 43 forward, 74 backward.
    case 74: {
        if (!current || !IsChartKind(kind)) return;
        int first = -1;
        for (int i = 0; i < CYCLE_PERIOD_COUNT && first < 0; ++i)
            if (CycleOrder.visible[i]) first = i;
        // This test also protects the stepping loop below, which ends only on a visible period and
        // would run forever if there were none.
        if (first < 0) {
            MessageBoxA(GetHandle(), "请先设定周期循环次序。  ", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
            Y1Click(nullptr);
            return;
        }
        TrendChartPort* trend = Trend(current);
        int32_t target = 0;
        // A trend chart in minute mode has no place in the cycle, so either direction enters at
        // the first visible period. In tick mode it counts as code 0 and is looked up like a
        // K-line period.
        if (kind == VIEW_KIND_TREND && trend && !trend->IsTickMode()) {
            target = CycleOrder.code[first];
        } else {
            const int32_t code = kind == VIEW_KIND_TREND ? 0 : current->attr.period;
            int position = CYCLE_PERIOD_COUNT;
            for (int i = 0; i < CYCLE_PERIOD_COUNT; ++i)
                if (CycleOrder.code[i] == code) {
                    position = i;
                    break;
                }
            // Going back is done by adding count - 1 and taking the remainder, which avoids a
            // negative index. With a count of 12, position 0 would give (0 + 11) % 12 = 11.
            const int step = id == 74 ? CYCLE_PERIOD_COUNT - 1 : 1;
            // Hidden periods are passed over. If only one is visible, the loop comes round to it
            // again.
            do
                position = (position + step) % CYCLE_PERIOD_COUNT;
            while (!CycleOrder.visible[position]);
            target = CycleOrder.code[position];
        }
        SwitchPeriod(target);
        return;
    }
    case 44:
    case 45: {
        if (!page) return;
        // Unless a news view is already current, an existing one is activated, or the current view
        // is replaced by a new one. The view is looked up once more afterwards, so that all these
        // ways lead to the headline index; if none came up, nothing is clicked.
        if (kind != VIEW_KIND_NEWS) {
            if (TMultiViewChild* news = page->FindView(VIEW_KIND_NEWS, true)) {
                ActivateView(page, news);
            } else if (current) {
                VIEW_ATTR_15 attr;
                InitViewAttr(VIEW_KIND_NEWS, &attr);
                attr.blockId = current->attr.blockId;
                ReplaceCurrent(page, attr);
            }
        }
        // The headline index.
        if (auto* news = dynamic_cast<TMsgForm*>(page->FindView(VIEW_KIND_NEWS, true))) news->N8Click(nullptr);
        return;
    }
    case 46:
    case 47: {
        if (!current || !(IsChartKind(kind) || kind == VIEW_KIND_QUOTELIST || kind == VIEW_KIND_RANKING ||
                          kind == VIEW_KIND_OPTIONBOARD))
            return;
        VIEW_ATTR_15 attr;
        InitViewAttr(VIEW_KIND_TEXT, &attr);
        // The ranking view gives the instrument of its selected item, when
        // that row has one.
        if (kind == VIEW_KIND_RANKING) {
            // If the cast fails or the row has no instrument, the stock is none and the command
            // stops before it opens a text view with nothing to show.
            auto* ranking = dynamic_cast<TInteSort*>(current);
            attr.stock = ranking ? ranking->SelectedStock() : STKPTR();
            if (attr.stock.IsNone()) return;
        } else {
            attr.stock = current->attr.stock;
        }
        ShowWithSteppingList(page, current, attr, false);
        return;
    }
    case 48: {
        // N37Click shows or hides the panel, and N37->Checked is read only after it. The focus
        // therefore moves only when this call has shown the panel, not when it has hidden it.
        N37Click(N37);
        // The keyboard goes to the order buttons of the panel just shown:
        // the focus is given directly, never by a synthesised click that
        // could press an order button or reach another program.
        TradeBook& book = TradeBook::Instance();
        if (!N37->Checked || TradeSettings.OrderPanelMode != omKeyboard || book.keyboardOrderTag != 0) return;
        // The handles are tested before GetHandle, which would otherwise create the windows, and
        // visibility before SetFocus, since the VCL raises an exception when a control cannot take
        // the focus.
        if (!HandleAllocated() || !OwnerDrawPanel1->HandleAllocated() || !OwnerDrawPanel1->Visible) return;
        RECT panel{}, main{};
        GetWindowRect(OwnerDrawPanel1->GetHandle(), &panel);
        GetWindowRect(GetHandle(), &main);
        // Both rectangles are in screen coordinates. The panel has to lie wholly inside the main
        // window; a panel partly outside it does not get the focus.
        if (panel.left >= main.left && panel.top >= main.top && panel.right <= main.right &&
            panel.bottom <= main.bottom)
            OwnerDrawPanel1->SetFocus();
        return;
    }
    case 49:
        if (current) current->Notify(NOTIFY_INFO_MARKERS, STKPTR(0, 0, 0), 0, 0);
        return;
    case 50:
    case 51: {
        if (!page) return;
        // The page number, 0 or 2, travels in two ways: as blockId in the attributes of a new
        // view, and as an argument of the notification to a view that exists.
        const int32_t sub = id == 50 ? 0 : 2;
        VIEW_ATTR_15 attr;
        InitViewAttr(VIEW_KIND_EXCHANGEINFO, &attr);
        attr.blockId = uint32_t(sub);
        if (TMultiViewChild* view = page->FindView(VIEW_KIND_EXCHANGEINFO, true)) {
            view->Activate();
            view->Notify(NOTIFY_SHOW_STOCK, attr.stock, sub, 0);
            // If another view is maximised, activating this one is not enough; the page is asked
            // to maximise it instead.
            if (page->maximised && page->maximised != view)
                PostMessageA(page->GetHandle(), WM_VIEW_MAXIMISE, 0, reinterpret_cast<LPARAM>(view));
        } else {
            ReplaceCurrent(page, attr);
        }
        return;
    }
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57: {
        if (!page) return;
        // The same six blocks as in commands 16-27, here for the ranking view: 52 is position 0
        // and 57 is position 5. A new view gets the block as its one-entry list, an existing one
        // gets it through the notification.
        const int block = SubMarketBlock(id - 52);
        if (block < 0) return;
        VIEW_ATTR_15 attr;
        InitViewAttr(VIEW_KIND_RANKING, &attr);
        attr.blockCount = 1;
        attr.blocks[0] = uint16_t(block);
        if (TMultiViewChild* view = page->FindView(VIEW_KIND_RANKING, false)) {
            view->Activate();
            view->Notify(NOTIFY_SHOW_STOCK, attr.stock, block, 0);
            if (page->maximised && page->maximised != view)
                PostMessageA(page->GetHandle(), WM_VIEW_MAXIMISE, 0, reinterpret_cast<LPARAM>(view));
        } else {
            ReplaceCurrent(page, attr);
        }
        return;
    }
    case 58: N55Click(nullptr); return;
    case 59: MenuItem95Click(MenuItem95); return;
    case 60:
        // The close is posted, so the page carries it out after this call has returned and the
        // view is not destroyed while the command still runs on it.
        if (current) PostMessageA(page->GetHandle(), WM_VIEW_CLOSE, 0, reinterpret_cast<LPARAM>(current));
        return;
    case 61:
    case 75:
        // Both run the forward cycle, whatever keys are held.
        CyclePage(false);
        return;
    case 62: ToolButton9Click(ToolButton9); return;
    case 63:
    case 64:
        if (auto* list = dynamic_cast<TReport*>(current); list && kind == VIEW_KIND_QUOTELIST)
            if (ViewMenuItem* item = list->PopupMenu1.Find(id == 63 ? "N1" : "N3")) item->Click();
        return;
    case 65: {
        if (!current || !(IsChartKind(kind) || kind == VIEW_KIND_QUOTELIST)) return;
        auto* picker = NewForm<TEdtBlk>(this, 0, int(BLOCK_USER), int(BLOCK_USER));
        picker->Caption = "加入自选板块";
        // The flags must surround the modal call exactly; left set, they would tell the rest of
        // the program that a dialog is still open.
        SetModalDialogFlags(true);
        picker->ShowModal();
        SetModalDialogFlags(false);
        // The choice is copied out because the picker is deleted before it is used.
        const bool chosen = picker->chosen;
        const uint16_t blockId = picker->chosenId;
        delete picker;
        // Messages keep running while the picker is open, so the page or the view can have
        // changed. The pointers are compared before anything is read through current, and the page
        // comes first because page->current would otherwise go through an old pointer.
        if (!chosen || PageWindow != page || page->current != current) return;
        STKPTR stock = current->attr.stock;
        if (auto* list = dynamic_cast<TReport*>(current)) {
            // currentRow counts from 1, the rows from 0: currentRow 1 is row 0, while 0 gives -1
            // and ends the command. A chart needs no row and uses its own instrument.
            const int32_t row = list->currentRow - 1;
            if (row < 0 || row >= list->rows.size()) return;
            stock = list->RowStock(row);
        }
        // The result is not needed: a duplicate is ignored quietly, and a full block is reported
        // by the function itself.
        AddStockToUserBlock(blockId, stock);
        return;
    }
    case 66:
        if (TDrawView* chart = Chart(current)) chart->N5Click(nullptr);
        return;
    case 67:
        // The K-line chart is tried first, then the trend chart, each with its own handler for the
        // same action; on other views nothing happens.
        if (KLineChartPort* kline = KLine(current))
            kline->N29Click(nullptr);
        else if (TrendChartPort* trend = Trend(current))
            trend->N13Click(nullptr);
        return;
    case 68:
        if (KLineChartPort* kline = KLine(current)) kline->N20Click(nullptr);
        return;
    case 69:
        if (KLineChartPort* kline = KLine(current)) kline->NLineClick(nullptr);
        return;
    case 70:
    case 71:
        if (KLineChartPort* kline = KLine(current)) {
            // A toggle: the checked mode goes back to "不除权".
            TMenuItem* item = kline->ExRightsItem(id == 70 ? 1 : 2);
            if (!item) return;
            kline->N25Click(item->Checked ? kline->ExRightsItem(0) : item);
        }
        return;
    case 72:
        if (KLineChartPort* kline = KLine(current)) kline->N30Click(nullptr);
        return;
    case 73:
        if (KLineChartPort* kline = KLine(current)) kline->N37Click(nullptr);
        return;
    case 76: MenuItem109Click(nullptr); return;
    case 81: S1Click(nullptr); return;
    case 82: {
        if (!current) return;
        // A trend chart is only taken out of tick mode; a chart already in minute mode stays as it
        // is.
        if (kind == VIEW_KIND_TREND) {
            if (TrendChartPort* trend = Trend(current); trend && trend->IsTickMode()) trend->N16Click(nullptr);
            return;
        }
        // The latest trend entry of the history loses its flags before the message is posted, so
        // they are already cleared when the page handles it.
        if (ViewHistory* history = current->history)
            for (int32_t i = history->GetCount() - 1; i >= 0; --i)
                if (history->GetItems()[i].viewKind == VIEW_KIND_TREND) {
                    history->GetItems()[i].viewFlags = 0;
                    break;
                }
        PostMessageA(page->GetHandle(), WM_VIEW_SHOW_MINUTE, 0, reinterpret_cast<LPARAM>(current));
        return;
    }
    case 83: {
        // A passing item tells the handler whether the trading library is
        // bound (Tag 1) or not (2).
        auto* item = new TMenuItem(this);
        // The item exists only for this call and is deleted right after it, so the handler must
        // not keep the pointer.
        item->Tag = TradingLibraryBound() ? 1 : 2;
        MenuItem142Click(item);
        delete item;
        return;
    }
    default: return;
    }
}

// Brings the current view to a period: code 0 is the tick chart, any other code a K-line period. A
// K-line chart changes in place; another view leads to a K-line chart for the same instrument and
// block.
void TMFrame::SwitchPeriod(int32_t code)
{
    TMultiViewMain* page = PageWindow;
    TMultiViewChild* current = CurrentView(page);
    if (!current) return;
    const int16_t kind = current->attr.viewKind;
    if (code == 0) {
        if (kind == VIEW_KIND_TREND) {
            // The mode is tested because N16Click is a toggle: asking for ticks twice must not
            // switch them off again.
            if (TrendChartPort* trend = Trend(current); trend && !trend->IsTickMode()) trend->N16Click(nullptr);
        } else {
            PostMessageA(page->GetHandle(), WM_VIEW_SHOW_TICK, 0, reinterpret_cast<LPARAM>(current));
        }
        return;
    }
    if (kind == VIEW_KIND_KLINE) {
        if (KLineChartPort* kline = KLine(current)) kline->SetPeriod(code);
        return;
    }
    VIEW_ATTR_15 attr;
    InitViewAttr(VIEW_KIND_KLINE, &attr);
    attr.stock = current->attr.stock;
    attr.blockId = current->attr.blockId;
    // The counted periods keep the default until the chart has asked.
    if (code != 3 && code != 12) attr.period = uint8_t(code);
    TMultiViewChild* view = ShowWithSteppingList(page, current, attr, false);
    // Codes 3 and 12, from commands 14 and 15, reach the chart only now, because SetPeriod needs
    // the view to exist. For code 8 the period went in with the attributes and nothing is left to
    // do.
    if (code == 3 || code == 12)
        if (KLineChartPort* kline = KLine(view)) kline->SetPeriod(code);
}

// Finds a quote list and turns it to the block: the current view if it is one, else another list
// on the page, else a new one in place of the current view. With -1 the list is shown with its tab
// unchanged. Returns null without a page or when no view could be made.
TMultiViewChild* TMFrame::ShowBlockInQuoteList(int32_t blockId)
{
    TMultiViewMain* page = PageWindow;
    if (!page) return nullptr;
    TMultiViewChild* current = page->current;
    TMultiViewChild* list = current && current->attr.viewKind == VIEW_KIND_QUOTELIST ? current : nullptr;
    if (!list) {
        list = page->FindView(VIEW_KIND_QUOTELIST, true);
        if (list) ActivateView(page, list);
    }
    if (!list) {
        VIEW_ATTR_15 attr;
        InitViewAttr(VIEW_KIND_QUOTELIST, &attr);
        TMultiViewChild* fresh = ReplaceCurrent(page, attr);
        if (!fresh || blockId == -1) return fresh;
        VIEW_ATTR_15& a = fresh->attr;
        // The list holds 64 blocks, and the stored count is limited to that before the loop uses
        // it.
        const uint32_t count = std::min<uint32_t>(a.blockCount, 64);
        bool held = false;
        for (uint32_t i = 0; i < count && !held; ++i) held = a.blocks[i] == uint16_t(blockId);
        if (!held) {
            // A block not yet in the list is appended: with 3 entries it goes to index 3 and the
            // count becomes 4. With all 64 places taken it replaces the last one, index 63, and
            // the count stays 64.
            const uint32_t at = count >= 64 ? 63 : count;
            a.blocks[at] = uint16_t(blockId);
            a.blockCount = at + 1;
        }
        a.blockId = uint32_t(blockId);
        // The list shows the block as its current tab.
        if (auto* report = dynamic_cast<TReport*>(fresh)) report->SelectBlockTab(uint16_t(blockId));
        return fresh;
    }
    // A list that already exists keeps its blocks; only the tab is chosen.
    if (blockId != -1)
        if (auto* report = dynamic_cast<TReport*>(list)) report->SelectBlockTab(uint16_t(blockId));
    return list;
}

// Adds an instrument at the end of a user block and returns true only if it was added. An unknown
// block, one of another kind, one without member storage or an empty instrument is refused without
// a message.
bool TMFrame::AddStockToUserBlock(uint16_t blockId, const STKPTR& stock)
{
    BLOCKINFO* block = FindBlockById(int16_t(blockId));
    if (!block || block->kind != BLOCK_USER || !block->members || stock.IsNone()) return false;
    // Duplicates are looked for before the room is tested, so an instrument already in a full
    // block does not bring up the "full" message.
    for (uint16_t i = 0; i < block->memberCount; ++i)
        if (block->members[i].ToStkPtr() == stock) return false;
    if (block->memberCount >= BLOCK_MEMBER_ROOM) {
        MessageBoxA(GetHandle(), "板块已满，无法加入。  ", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return false;
    }
    BLKSTKPTR& m = block->members[block->memberCount++];
    // The record is cleared first, so the fields not set below are zero and not left over from an
    // earlier member.
    std::memset(&m, 0, sizeof m);
    m.market = stock.market;
    m.type = stock.type;
    m.index = stock.index;
    SaveUserBlocks();
    // Sent after the member is stored and saved. The broadcast also lays out the quote strip anew
    // and rebuilds the subscription when the strip is showing this block.
    BroadcastToViews(NOTIFY_BLOCK_CHANGED, STKPTR(), int32_t(blockId), 0);
    return true;
}

void TMFrame::RunStatusCommand(int command) { ExecuteCommand(command); }

namespace {

// The format serves twice: its text before the first blank identifies the menu item, and the whole
// of it, with the key in place of %s, becomes the new caption. A label changed here or in the menu
// alone no longer matches.
struct CaptionFormat {
    int command;
    const char* format;
};

// Menu items found by the text before their key: "日线      %s" is the item
// "日线" or "日线      F5".
const CaptionFormat kMenuFormats[] = {
    {59, "全屏显示      %s"}, {76, "退出系统      %s"}, {60, "关闭窗口      %s"}, {67, "商品叠加      %s"},
    {68, "套利分析      %s"}, {73, "启用          %s"}, {10, "日线      %s"},     {11, "周线      %s"},
    {12, "月线      %s"},     {13, "季线      %s"},     {15, "任意天    %s"},     {2, "1分钟     %s"},
    {3, "3分钟     %s"},      {4, "5分钟     %s"},      {5, "15分钟    %s"},     {6, "30分钟    %s"},
    {7, "60分钟    %s"},      {8, "120分钟   %s"},     {9, "240分钟   %s"},     {14, "任意分    %s"},
    {70, "前复权      %s"},   {71, "后复权      %s"},   {69, "画线工具      %s"}, {72, "指标管理      %s"},
    {44, "即时新闻      %s"}, {46, "背景资料      %s"}, {49, "信息地雷      %s"}, {50, "上证信息      %s"},
    {51, "深证信息      %s"}, {48, "澄岚智析交易  %s"}, {58, "循环报价      %s"}, {62, "数据刷新      %s"},
    {81, "预警设置    %s"},
};

// The text of a caption before its key or accelerator: up to the first
// blank or "(".
std::string CaptionLabel(const char* caption)
{
    // A null caption counts as empty. "日线      F5" gives "日线", and a caption without blank, tab or
    // "(" is returned whole.
    std::string s = caption ? caption : "";
    const size_t cut = s.find_first_of(" (\t");
    return cut == std::string::npos ? s : s.substr(0, cut);
}

std::string Render(int command, const char* format)
{
    // The buffer starts as an empty string, so a command without a key yields just the label and
    // its padding.
    char keys[HOTKEY_MENU_TEXT_SIZE] = {};
    HotKeyToText(HotKeyOfCommand(command), keys);
    char text[128];
    std::snprintf(text, sizeof text, format, keys);
    return text;
}

void RenderMenu(TMenuItem* item)
{
    for (int i = 0; i < item->Count; ++i) {
        TMenuItem* child = item->Items[i];
        // An item with a submenu is only descended into; its own caption is not rewritten.
        if (child->Count > 0) {
            RenderMenu(child);
            continue;
        }
        const std::string label = CaptionLabel(AnsiString(child->Caption).c_str());
        if (label.empty() || label == "-") continue;
        for (const CaptionFormat& f : kMenuFormats)
            if (CaptionLabel(f.format) == label) {
                // The new caption begins with the same label, so it is found again the next time
                // and the menus can be rendered as often as the keys change.
                child->Caption = Render(f.command, f.format).c_str();
                break;
            }
    }
}

}  // namespace

// Has to run after the hot keys change, since captions and hints hold the key as plain text. It
// covers the main menu, the popup menu, the tool button hints and then each view on the page,
// which renews its own captions.
void TMFrame::UpdateHotKeyCaptions()
{
    RenderMenu(MainMenu1->Items);
    if (PopupMenu3) RenderMenu(PopupMenu3->Items);
    struct HintFormat {
        TToolButton* button;
        int command;
        const char* format;
    };
    // Built anew at each call, so it takes the buttons as they are now; a missing button is
    // skipped.
    const HintFormat hints[] = {{ToolButton5, 44, "新闻 %s"},     {ToolButton14, 46, "背景资料 %s"},
                                {ToolButton9, 62, "数据刷新 %s"}, {ToolButton23, 61, "页面循环 %s"},
                                {LineBtn, 69, "画线工具 %s"},     {ToolButton17, 48, "交易 %s"},
                                {ToolButton19, 81, "预警设置 %s"}};
    for (const HintFormat& h : hints)
        if (h.button) h.button->Hint = Render(h.command, h.format).c_str();
    if (PageWindow)
        for (int32_t i = 0; i < PageWindow->subWindows.GetCount(); ++i)
            if (TMultiViewChild* child = PageWindow->subWindows.GetItems()[i]) child->UpdateHotKeyCaptions();
}

// ---- the menu actions the commands run ----

void TMFrame::OnTradeHideClick(TObject*) { N37Click(N37); }
// The navigation keys reach the trade panel's own tree handlers.
void TMFrame::XPTreeView1Changing(TObject* Sender, TTreeNode* node, bool& allow)
{
    TradePanel->XPTreeView1Changing(Sender, node, allow);
}
void TMFrame::XPTreeView1Change(TObject* Sender, TTreeNode* node) { TradePanel->XPTreeView1Change(Sender, node); }
