/*
 * Carries out the buttons, selections and double clicks of the trade panel's lists. Cancels go to
 * the trade library or, for orders in status 'p', through a request mark that the purge hook acts
 * on. Closing, reversing and locking become script tasks in a queue, which a runner hook then
 * starts. Modifying an order or picking a row fills the entry controls of the order panel mode in
 * use and calls their handlers directly. Orders are found by the array index in the row's data,
 * positions by the row's own index; both are checked against the arrays first.
 */
#include "autoorders/order_list_actions.h"

#include "autoorders/script_queue.h"
#include "foundation/startup_env.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "trading/contract_table.h"
#include "trading/price_text.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_event_log.h"
#include "trading/trade_library.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "vcl/comctrls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Box(const char* text, const char* caption, UINT icon) { MessageBoxA(nullptr, text, caption, MB_OK | icon | MB_TOPMOST); }

bool Ask(const char* text, UINT icon) { return MessageBoxA(nullptr, text, " 确认", MB_YESNO | icon | MB_TOPMOST) == IDYES; }

// The selected rows of a list, top to bottom.
std::vector<TListItem*> SelectedRows(TListView* list)
{
    std::vector<TListItem*> rows;
    for (int i = 0; list && i < list->Items->Count; ++i)
        if (TListItem* item = list->Items->Item(i); item && item->Selected) rows.push_back(item);
    return rows;
}

// The order of an orders-list row; null for an index outside the array.
CVemoOrderField* OrderOfRow(TListItem* item)
{
    // The index comes from the row's data, not from its place in the list. The returned pointer is
    // good only until the array changes, so callers that go through the library or the panel's
    // handlers keep an index or a copy.
    EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    const intptr_t i = reinterpret_cast<intptr_t>(item->GetData());
    return i >= 0 && i < orders.GetCount() ? &orders.GetItems()[i] : nullptr;
}

// Either number will do, and a first byte of 0 means that number is empty.
bool HasNumber(const CVemoOrderField& o) { return o.sysId[0] || o.ref[0]; }

// Builds one task and its caption. The format must take the code, the side and the hedge tag in
// that order. buySide is the side of the position or order being acted on, not of the task:
// closing a long position is captioned 买 although its direction is sell.
OrderScript QuickTask(const char* format, const char* code, bool buySide, char hedge, char direction, char offset,
                      int32_t volume, bool chained)
{
    OrderScript t;
    std::memset(&t, 0, sizeof t);
    std::snprintf(t.Code, sizeof t.Code, "%.31s", code);
    std::snprintf(t.Caption, sizeof t.Caption, format, t.Code, buySide ? "买" : "卖", HedgeFlagTag(hedge));
    t.Direction = direction;
    t.Offset = offset;
    t.Hedge = hedge;
    t.Volume = volume;
    t.Kind = 0;
    // A chained task is tied to the one queued just before it, so the two must be queued back to
    // back.
    t.AfterPrevious = chained ? 1 : 0;
    return t;
}

// The close (and, reversing, the chained opening) or the lock of one
// position or filled order; a task that cannot be queued is left out.
void QueueQuick(int action, const char* code, bool buySide, char hedge, char closeDirection, char closeOffset,
                int32_t volume)
{
    // Action 2 locks, 1 reverses and 0 closes. A lock is an opening (offset '0') in the closing
    // direction, so the held position stays and an opposite one is added beside it.
    if (action == 2) {
        QueueScript(QuickTask("对 %s(%s,%s) 快捷锁仓", code, buySide, hedge, closeDirection, '0', volume, false));
        return;
    }
    // Both halves of a reversal have the same direction. For a long position of 6 the first task
    // sells 6 to close and the second sells 6 to open, which ends 6 short.
    const bool reverse = action == 1;
    const bool closeQueued = QueueScript(QuickTask(reverse ? "对 %s(%s,%s) 快捷反手（转让）" : "对 %s(%s,%s) 快捷转让",
                                                   code, buySide, hedge, closeDirection, closeOffset, volume, false));
    // Without its close the chained opening would hang on an unrelated
    // task and double the position instead of reversing it.
    if (reverse && closeQueued)
        QueueScript(QuickTask("对 %s(%s,%s) 快捷反手（反向订立）", code, buySide, hedge, closeDirection, '0', volume, true));
}

void StartRunner()
{
    // The hook may be unset; the tasks then simply stay in the queue.
    if (AutoOrderQueue().start) AutoOrderQueue().start();
}

void MoveCursorTo(TControl* control)
{
    // A missing or hidden control leaves the pointer where it is, so callers need not check which
    // buttons are showing.
    if (!control || !control->Visible) return;
    const TPoint centre = control->ClientToScreen(TPoint(control->Width / 2, control->Height / 2));
    SetCursorPos(centre.x, centre.y);
}

void ChoosePriceType(TXPComboBox* box)
{
    if (!box) return;
    // Looked up by its text, so the entry's position in the box does not matter; if it is missing,
    // the choice stays as it was.
    const int i = box->Items->IndexOf("1.限价");
    if (i >= 0) box->ItemIndex = i;
}

}  // namespace

void OrderListActions::Purge()
{
    // Callers mark 'p' orders with request '1' first and purge once afterwards, so the array
    // indexes held by the list rows stay good while they loop.
    if (purgeCancelledPending) purgeCancelledPending();
}

// Sends one numbered order's cancel to the library and returns whether it was accepted for
// sending. A refusal is purged, logged and shown here, so callers just stop on false. The index
// must lie inside the orders array.
bool OrderListActions::Cancel(int32_t index, const char* logText)
{
    CVemoOrderField& o = TradeBook::Instance().orders.GetItems()[index];
    char text[64];
    std::snprintf(text, sizeof text, "%.12s|%s", o.ref, logText);
    WriteAccountTradeLog(3013, text);
    // A library without this function counts as error -1 and takes the same path as a refused
    // call.
    const int e = TraderDll.OrderAction ? TraderDll.OrderAction(&o, "手工撤单") : -1;
    if (e == 0) return true;
    Purge();
    std::snprintf(text, sizeof text, "1|%i", e);
    WriteAccountTradeLog(3014, text);
    // Shown on every page: a refusal the user never sees passes for a cancel.
    std::snprintf(text, sizeof text, "撤单出错 (%i) ", e);
    Box(text, "提示", MB_ICONERROR);
    panel.ClickOrderEntry();
    return false;
}

void OrderListActions::OnOrderCancelClick()
{
    const std::vector<TListItem*> rows = SelectedRows(panel.XPListView1);
    if (rows.empty()) {
        // Cancels the selected orders in one pass: 'p' orders are marked, working orders with a
        // number go to the library, and the rest are counted as refused and reported together at
        // the end.
        Box("请先选择需要撤单的委托。  ", "提示", MB_ICONINFORMATION);
        panel.ClickTradeFocusControl();
        return;
    }
    int handled = 0, refused = 0;
    for (TListItem* row : rows) {
        CVemoOrderField* o = OrderOfRow(row);
        // A row whose index no longer fits the array is skipped and counted neither as handled nor
        // as refused.
        if (!o) continue;
        if (o->status == 'p') {
            o->request = '1';
            ++handled;
        } else if (HasNumber(*o) && IsOrderWorking(*o)) {
            ++handled;
            // The first library refusal ends the whole run. Cancel has already purged the orders
            // marked so far and told the user, so nothing more is done here.
            if (!Cancel(int32_t(o - TradeBook::Instance().orders.GetItems()), "手动")) return;
        } else {
            ++refused;
        }
    }
    Purge();
    if (refused == 0) return;
    // With 3 rows selected and 1 refused the text speaks of a partial failure; with none handled
    // it speaks of a complete one.
    Box(handled ? "部分委托撤单失败，委托号为空或处于不可撤状态。  " : "撤单失败，委托号为空或处于不可撤状态。  ", "失败",
        MB_ICONERROR);
    panel.ClickTradeFocusControl();
}

// Goes over the whole array instead of the selection. Orders that cannot be cancelled are passed
// over silently, since the user did not pick them one by one.
void OrderListActions::OnOrderCancelAllClick()
{
    EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    // The count is read again on each turn because the library call inside the loop may change the
    // array.
    for (int32_t i = 0; i < orders.GetCount(); ++i) {
        CVemoOrderField& o = orders.GetItems()[i];
        if (o.status == 'p') o.request = '1';
        else if (HasNumber(o) && IsOrderWorking(o) && !Cancel(i, "手动")) return;
    }
    Purge();
}

// Modifying means cancelling the old order and filling the order panel with its data, so that the
// user enters a new price and sends it. No new order is sent from here.
void OrderListActions::XPButton30Click()
{
    const std::vector<TListItem*> rows = SelectedRows(panel.XPListView1);
    if (rows.empty()) {
        Box("请先选择需要修改的委托。  ", "提示", MB_ICONINFORMATION);
        panel.ClickTradeFocusControl();
        return;
    }
    // Only the topmost selected row is modified.
    CVemoOrderField* found = OrderOfRow(rows.front());
    if (!found) return;
    // Kept as an index because a pointer would not survive a move of the array during the library
    // call or the message boxes.
    const int32_t index = int32_t(found - TradeBook::Instance().orders.GetItems());
    // Once the old order's cancel has gone out, a modification that cannot
    // put the order back for sending says so: the trader must not believe
    // the old order still stands, nor that a new one is on its way.
    bool cancelSent = false;
    const auto cancelledButNotPut = [&cancelSent](const std::string& why) {
        if (!cancelSent) return;
        const std::string text = "原委托已发出撤单，但无法改单：" + why + "。请另行下单。  ";
        Box(text.c_str(), "改单", MB_ICONWARNING);
    };
    if (found->status == 'p') {
        // Only marked here: the order stays in the array until the purge at the end, so its data
        // can still be read below.
        found->request = '1';
    } else if (found->status != '0' && found->status != '5') {
        const bool numbered = HasNumber(*found), working = IsOrderWorking(*found);
        // Without a number or in a state that cannot be cancelled, no cancel goes out. Answering
        // yes still fills the panel, and cancelSent stays false, so the later warnings keep
        // silent.
        if (!numbered && !Ask("需要修改的委托编号为空，无法撤单。是否继续修改？  ", MB_ICONWARNING)) return;
        if (!working && !Ask("需要修改的委托处于不可撤状态。是否继续修改？  ", MB_ICONWARNING)) return;
        if (numbered && working) {
            CVemoOrderField& o = TradeBook::Instance().orders.GetItems()[index];
            char text[64];
            std::snprintf(text, sizeof text, "%.12s|手动改单", o.ref);
            WriteAccountTradeLog(3013, text);
            // Not done through Cancel(), which would report the refusal and click order entry;
            // here the user may choose to go on in spite of it.
            const int e = TraderDll.OrderAction ? TraderDll.OrderAction(&o, "手工撤单") : -1;
            if (e != 0) {
                std::snprintf(text, sizeof text, "1|%i", e);
                WriteAccountTradeLog(3014, text);
                if (MessageBoxA(nullptr, "需要修改的委托撤单失败。是否继续修改？  ", " 确认",
                                MB_YESNO | MB_ICONERROR | MB_TOPMOST) != IDYES)
                    return;
            } else {
                cancelSent = true;
            }
        }
    }
    // The library's answers may have moved the array: read the order again.
    if (index >= TradeBook::Instance().orders.GetCount()) {
        cancelledButNotPut("该委托已不在委托列表中");
        return;
    }
    // A copy, because the control handlers called below could change the array while the order's
    // fields are still needed.
    const CVemoOrderField o = TradeBook::Instance().orders.GetItems()[index];
    // The zeroed buffer supplies the terminator that a code filling its whole field would lack.
    char code[33] = {};
    std::memcpy(code, o.code, sizeof o.code);
    // A nonzero tag on this button means the order panel is folded away; focus and pointer then go
    // to the quick bar further down.
    const bool quickDeal = panel.XPButton48 && panel.XPButton48->Tag != 0;
    if (TradeSettings.OrderPanelMode == omNormal) {
        // The box lists opening, closing and closing today as 0, 2 and 1, so offset '3' picks 1
        // and other closing offsets pick 2.
        panel.ComboBox1002->ItemIndex = o.offset == '3' ? 1 : o.offset == '0' ? 0 : 2;
        // The handlers run as the program's own steps (no sender), not as a
        // user's exit, which would reset the panel.
        panel.ComboBox1002YYChange(nullptr);
        panel.ComboBox1001->Text = code;
        panel.ComboBox1001Exit(nullptr);
        // The price is left empty on purpose: with limit price chosen, the user has to type the
        // new one.
        panel.XPEdit1002->Text = "";
        ChoosePriceType(panel.ComboBox1005);
        panel.ComboBox1005Change(nullptr);
        if (!quickDeal) {
            if (panel.XPEdit1002->CanFocus()) panel.XPEdit1002->SetFocus();
            MoveCursorTo(o.direction == '0' ? panel.XPButton1032 : panel.XPButton1033);
        }
    } else if (TradeSettings.OrderPanelMode == omKeyboard) {
        panel.ComboBox1->Text = code;
        panel.ComboBox1Exit(nullptr);
        // Only the open remainder is offered again: an order for 10 with 3 traded gives 7. If
        // nothing is left, the contract's default volume is used, held within the spin control's
        // range, or 1 for an unknown contract.
        int32_t volume = o.volume - o.traded;
        if (volume < 1) {
            volume = 1;
            if (const CContractInfo* c = FindContractInfo(code))
                volume = std::clamp(c->defVol, int32_t(panel.UpDown1->Min), int32_t(panel.UpDown1->Max));
        }
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(volume));
        panel.XPEdit1->Text = text;
        panel.UpDown1->Position = volume;
        panel.XPEdit2->Text = "";
        ChoosePriceType(panel.ComboBox5);
        panel.ComboBox5Change(nullptr);
        if (!quickDeal) {
            if (panel.XPEdit2->CanFocus()) panel.XPEdit2->SetFocus();
            // 买订立, 买转今, 买转让, 卖订立, 卖转今, 卖转让.
            TXPButton* const buttons[2][3] = {{panel.XPButton32, panel.XPButton34, panel.XPButton37},
                                              {panel.XPButton33, panel.XPButton2, panel.XPButton35}};
            const int column = o.offset == '0' ? 0 : o.offset == '3' ? 1 : 2;
            MoveCursorTo(buttons[o.direction == '0' ? 0 : 1][column]);
        }
    }
    // These warnings come after the panel was filled because the trade book's contract is tested
    // as the handlers left it. They show only if the old order's cancel really went out.
    if (TradeSettings.OrderPanelMode != omNormal && TradeSettings.OrderPanelMode != omKeyboard)
        cancelledButNotPut("当前的下单面板不能填入委托");
    else if (TradeBook::Instance().contract.IsNone())
        cancelledButNotPut(std::string(code) + " 不存在或不可交易");
    panel.CopyOrderToQuickDeal(true, true, true);
    // With the order panel folded away the bar is where the order is sent
    // from: its price edit takes the focus and the pointer rests on its
    // button of the order's side and offset.
    const int32_t mode = TradeSettings.OrderPanelMode;
    // The bar serves only the normal and keyboard modes, and only while it is visible and the
    // order panel is folded.
    if (quickDeal && (mode == omNormal || mode == omKeyboard) && panel.PanelQuickDeal->Visible) {
        // 买订立, 买转今, 买转让; 卖订立, 卖转今, 卖转让.
        TXPButton* const bar[2][3] = {{panel.XPButton42, panel.XPButton44, panel.XPButton46},
                                      {panel.XPButton43, panel.XPButton45, panel.XPButton47}};
        const int column = o.offset == '0' ? 0 : o.offset == '3' ? 1 : 2;
        if (panel.XPPriceEdit2->HandleAllocated() && panel.XPPriceEdit2->CanFocus()) panel.XPPriceEdit2->SetFocus();
        MoveCursorTo(bar[o.direction == '0' ? 0 : 1][column]);
    }
    // Takes out the 'p' order marked at the start, now that its data has been copied.
    Purge();
}

// Queues a close, reversal or lock for each selected position and starts the runner. A long
// position of 10 with 4 frozen closes 6, or reverses with two tasks of 6, but locks the full 10.
void OrderListActions::PositionAction(Quick action)
{
    TListView* list = panel.XPListView3;
    // Closing from the list works only while this radio button is checked; reversing and locking
    // do not depend on it.
    if (action == Quick::Close && !(panel.XPPushRadioButton1 && panel.XPPushRadioButton1->Checked)) return;
    const std::vector<TListItem*> rows = SelectedRows(list);
    if (rows.empty()) {
        // With no positions at all there is nothing to select, so no hint is shown.
        if (list->Items->Count == 0) return;
        Box(action == Quick::Close     ? "请先选中需要转让的商品。按住 Ctrl 键可进行多选。  "
            : action == Quick::Reverse ? "请先选中需要反手的商品。按住 Ctrl 键可进行多选。  "
                                       : "请先选中需要锁仓的商品。按住 Ctrl 键可进行多选。  ",
            "提示", MB_ICONINFORMATION);
        panel.ClickTradeFocusControl();
        return;
    }
    int32_t frozen = 0;
    for (TListItem* row : rows) {
        // The row number is used directly as the index into Positions, so list and array must be
        // in the same order.
        const int32_t i = row->GetIndex();
        if (!Positions || i < 0 || i >= Positions->GetCount()) continue;
        const InvestorPosition_Lite& p = Positions->GetItems()[i];
        if (p.direction != '2' && p.direction != '3') continue;
        const bool isLong = p.direction == '2';
        const char closeDirection = isLong ? '1' : '0';
        if (action == Quick::Lock) {
            // A lock opens new volume and closes nothing, so frozen volume does not reduce it.
            if (p.volume > 0) QueueQuick(2, p.code, isLong, p.hedge, closeDirection, '0', p.volume);
            continue;
        }
        frozen += p.frozen;
        // Volume already tied up in closing orders cannot be closed a second time. Part 2 closes
        // with offset '3' (today), other parts with '1'.
        const int32_t closable = p.volume - p.frozen;
        if (closable > 0)
            QueueQuick(action == Quick::Reverse ? 1 : 0, p.code, isLong, p.hedge, closeDirection, p.part == 2 ? '3' : '1',
                       closable);
    }
    // The test looks at the whole queue, so tasks waiting from earlier also start the runner and
    // suppress the message about frozen positions.
    if (!ScriptQueueEmpty()) StartRunner();
    else if (action != Quick::Lock && frozen > 0)
        Box("现有的转让委托还未成交，持仓被冻结，不可转让。", "提示", MB_ICONINFORMATION);
}

// The same three actions taken from filled opening orders. The traded volume counts, not the
// ordered one: an order for 5 that ended in status '5' with 2 traded gives tasks for 2.
void OrderListActions::OrderAction(Quick action)
{
    for (TListItem* row : SelectedRows(panel.XPListView1)) {
        const CVemoOrderField* o = OrderOfRow(row);
        // Closing orders, orders still working and '5' orders without a trade are skipped; if
        // nothing is queued, the user gets the same hint as for an empty selection.
        if (!o || o->offset != '0' || !(o->status == '0' || (o->status == '5' && o->traded > 0))) continue;
        char code[33] = {};
        std::memcpy(code, o->code, sizeof o->code);
        const bool buy = o->direction == '0';
        const char closeDirection = buy ? '1' : '0';
        const CContractInfo* c = FindContractInfo(code);
        // sizeof does not evaluate c, so this line holds for an unknown contract too. The extra
        // byte keeps the exchange name terminated.
        char exchange[sizeof c->exchange + 1] = {};
        if (c) std::memcpy(exchange, c->exchange, sizeof c->exchange);
        // Where the exchange closes today's positions apart, the fill is closed as today's with
        // '3'; elsewhere, and for an unknown contract, '1' is used.
        const char offset = c && ExchangeHasCloseToday(exchange) ? '3' : '1';
        QueueQuick(action == Quick::Close ? 0 : action == Quick::Reverse ? 1 : 2, code, buy, o->hedge, closeDirection,
                   offset, o->traded);
    }
    if (!ScriptQueueEmpty()) {
        StartRunner();
        return;
    }
    Box(action == Quick::Close     ? "请先选中需要转让的“已成交订立委托”。按住 Ctrl 键可进行多选。  "
        : action == Quick::Reverse ? "请先选中需要反手的“已成交订立委托”。按住 Ctrl 键可进行多选。  "
                                   : "请先选中需要锁仓的“已成交订立委托”。按住 Ctrl 键可进行多选。  ",
        "提示", MB_ICONINFORMATION);
    panel.ClickTradeFocusControl();
}

void OrderListActions::OnPositionCloseClick() { PositionAction(Quick::Close); }
void OrderListActions::OnPositionReverseClick() { PositionAction(Quick::Reverse); }
void OrderListActions::OnPositionLockClick() { PositionAction(Quick::Lock); }
void OrderListActions::XPButton40Click() { OrderAction(Quick::Close); }
void OrderListActions::XPButton26Click() { OrderAction(Quick::Reverse); }
void OrderListActions::XPButton41Click() { OrderAction(Quick::Lock); }

// ---- order entry from the lists ----

namespace {

// Turns the hedge flag into the index in the hedge boxes; flags other than '1' and '3' share the
// last entry.
int HedgeIndexOf(char hedge) { return hedge == '1' ? 0 : hedge == '3' ? 1 : 2; }

// Stops at the field's size, so a code without a terminator is read no further than its array.
std::string CodeOf(const char* code, size_t size) { return std::string(code, strnlen(code, size)); }

// Whether the exchange of a code's contract closes today's positions apart;
// an unknown contract counts as not.
bool ClosesTodayApart(const char* code)
{
    const CContractInfo* c = FindContractInfo(code);
    if (!c) return false;
    char exchange[sizeof c->exchange + 1] = {};
    std::memcpy(exchange, c->exchange, sizeof c->exchange);
    return ExchangeHasCloseToday(exchange);
}

}  // namespace

// Puts a picked row's contract into the order panel in use. position is null for rows that are not
// positions, and then side, offset and volume stay as they are. Arbitrage mode takes a contract
// only from the positions list.
void OrderListActions::SelectRowContract(const char* code, const InvestorPosition_Lite* position, bool positionsList)
{
    TTradePanel& p = panel;
    const int32_t mode = TradeSettings.OrderPanelMode;
    if (mode == omNormal || (mode == omArbitrage && positionsList)) {
        // Picking a row of the contract already entered does not run the exit handler again, so
        // what that handler does is not repeated.
        if (AnsiString(p.ComboBox1001->Text) != code) {
            p.ComboBox1001->Text = code;
            p.ComboBox1001Exit(nullptr);
        }
    } else if (mode == omKeyboard) {
        if (AnsiString(p.ComboBox1->Text) != code) {
            p.ComboBox1->Text = code;
            p.ComboBox1Exit(nullptr);
        }
    } else if (mode == omQuickHand) {
        const CContractInfo* c = FindContractInfo(code);
        if (c) {
            // The contract's place in the table serves as the index in the box, so both must have
            // the same order. The check covers a box that holds fewer entries.
            const int index = int(c - Contracts.Items());
            if (index < p.XPComboBoxF1->Items->Count) p.XPComboBoxF1->ItemIndex = index;
        }
        p.XPComboBoxF1->Text = code;
        if (position) {
            // Chooses the closing side for the position: entry 1 for a long one, 0 for a short
            // one. The offset entry is 1 for part 2 and 2 otherwise.
            p.XPComboBoxF9->ItemIndex = position->direction == '2' ? 1 : 0;
            p.XPComboBoxF10->ItemIndex = position->part == 2 ? 1 : 2;
        }
        p.XPComboBoxF1Exit(nullptr);
        // A contract outside the table has no default volume: the volume
        // stays as it was.
        if (position && c) p.XPEditF19->Text = AnsiString(std::to_string(c->defVol).c_str());
    }
}

void OrderListActions::XPListView3SelectItem(TListItem* item, bool selected)
{
    // Events for rows losing their selection come here as well and are ignored.
    if (!selected || !item || !(panel.XPPushRadioButton1 && panel.XPPushRadioButton1->Checked)) return;
    const int32_t i = item->GetIndex();
    if (!Positions || i < 0 || i >= Positions->GetCount()) return;
    // Copied because the handlers run by SelectRowContract might change the positions while the
    // pointer passed to it is in use.
    const InvestorPosition_Lite position = Positions->GetItems()[i];
    SelectRowContract(CodeOf(position.code, sizeof position.code).c_str(), &position, true);
}

void OrderListActions::XPListView1SelectItem(TListItem* item, bool selected)
{
    if (!selected || !item || TradeSettings.OrderPanelMode == omArbitrage) return;
    const CVemoOrderField* o = OrderOfRow(item);
    if (!o) return;
    SelectRowContract(CodeOf(o->code, sizeof o->code).c_str(), nullptr, false);
}

void OrderListActions::XPListView2SelectItem(TListItem* item, bool selected)
{
    if (!selected || !item || TradeSettings.OrderPanelMode == omArbitrage) return;
    if (item->SubItems->Count < 1) return;
    // These rows are not looked up in an array; the code is read from the text of the first
    // sub-column.
    const std::string code = item->SubItems->Get(0).c_str();
    if (!code.empty()) SelectRowContract(code.c_str(), nullptr, false);
}

// Fills the order panel for closing but sends nothing. reason is 3 for a position and 4 for a
// filled order, and it is also passed on to the volume default. A position sets the hedge flag and
// leaves only its closing button enabled; an order just moves the pointer to that button.
void OrderListActions::PrepareClose(const char* code, char hedge, bool closeBySell, bool today, int reason)
{
    TTradePanel& p = panel;
    const int32_t mode = TradeSettings.OrderPanelMode;
    const bool fromPosition = reason == 3;
    const bool panelShown = !(p.XPButton48 && p.XPButton48->Tag != 0);
    // The keyboard panel's closing button: 卖转今 / 卖转让 or 买转今 / 买转让.
    TXPButton* const keyboardClose =
        closeBySell ? (today ? p.XPButton2 : p.XPButton35) : (today ? p.XPButton34 : p.XPButton37);
    // The position's hedge becomes the current setting, and both hedge boxes follow so that they
    // show the same choice.
    if (fromPosition && mode != omQuickHand) {
        TradeSettings.OrderHedgeFlag = hedge;
        const int index = HedgeIndexOf(hedge);
        for (TXPComboBox* b : {p.ComboBoxHedge, p.ComboBoxHedge2})
            if (index < b->Items->Count) b->ItemIndex = index;
    }
    if (mode == omNormal || (fromPosition && mode == omArbitrage)) {
        // Entry 1 closes today's position, entry 2 closes otherwise.
        p.ComboBox1002->ItemIndex = today ? 1 : 2;
        p.UpdateSimpleOrderOffset();
        p.ComboBox1001->Text = code;
        p.PresetOrderHedge(hedge, code);
        p.ComboBox1001Exit(nullptr);
        p.XPEdit1002->Text = "";
        ChoosePriceType(p.ComboBox1005);
        p.ComboBox1005Change(nullptr);
        if (panelShown) {
            if (p.XPEdit1002->CanFocus()) p.XPEdit1002->SetFocus();
            if (fromPosition) {
                // A long position is closed by selling, so the buy button is disabled and the sell
                // button enabled; a short one is the other way round.
                p.XPButton1032->Enabled = !closeBySell;
                p.XPButton1033->Enabled = closeBySell;
            } else {
                MoveCursorTo(closeBySell ? p.XPButton1033 : p.XPButton1032);
            }
        }
    } else if (mode == omKeyboard) {
        p.ComboBox1->Text = code;
        p.XPEdit2->Text = "";
        ChoosePriceType(p.ComboBox5);
        p.ComboBox5Change(nullptr);
        p.PresetOrderHedge(hedge, code);
        // The confirmation enables all six buttons for a new contract: the
        // closing one alone is chosen after it.
        p.ComboBox1Exit(nullptr);
        if (panelShown) {
            if (p.XPEdit2->CanFocus()) p.XPEdit2->SetFocus();
            if (fromPosition) {
                for (TXPButton* b : {p.XPButton32, p.XPButton2, p.XPButton35, p.XPButton33, p.XPButton34, p.XPButton37})
                    b->Enabled = b == keyboardClose;
            } else {
                MoveCursorTo(keyboardClose);
            }
        }
    }
    // Runs after the contract has been entered, and before the copy, so the quick bar receives the
    // volume as well.
    p.FillDefaultOrderVolume(reason);
    p.CopyOrderToQuickDeal(true, true, true);
    // With the order panel folded away, focus and pointer go to the quick bar instead.
    if ((mode == omNormal || mode == omKeyboard) && !panelShown && p.PanelQuickDeal->Visible) {
        // The bar's closing button: 卖转今 (45), 卖转让 (47), 买转今 (44), 买转让 (46).
        TXPButton* const barClose =
            closeBySell ? (today ? p.XPButton45 : p.XPButton47) : (today ? p.XPButton44 : p.XPButton46);
        if (p.XPPriceEdit2->CanFocus()) p.XPPriceEdit2->SetFocus();
        MoveCursorTo(barClose);
    }
}

// Double click on a position: closes it at once through the queue when fast closing is set,
// otherwise only prepares the order panel.
void OrderListActions::XPListView3LButtonDblClk(int x, int y)
{
    TListItem* item = panel.XPListView3->GetItemAt(x, y);
    if (!item) return;
    const int32_t i = item->GetIndex();
    if (!Positions || i < 0 || i >= Positions->GetCount()) return;
    const InvestorPosition_Lite position = Positions->GetItems()[i];
    const int32_t closable = position.volume - position.frozen;
    // A position of 5 with 5 frozen has nothing left to close, so the user is told and neither way
    // is taken.
    if (closable <= 0) {
        Box("现有的转让委托还未成交，持仓被冻结，不可转让。", "提示", MB_ICONINFORMATION);
        panel.ClickTradeFocusControl();
        return;
    }
    if (position.direction != '2' && position.direction != '3') return;
    const bool isLong = position.direction == '2';
    const bool today = position.part == 2;
    const std::string code = CodeOf(position.code, sizeof position.code);
    if (TradeSettings.FastClosePosition) {
        // Only the unfrozen volume is queued. Closing a long position sells ('1') and closing a
        // short one buys ('0').
        QueueQuick(0, code.c_str(), isLong, position.hedge, isLong ? '1' : '0', today ? '3' : '1', closable);
        if (!ScriptQueueEmpty()) StartRunner();
        return;
    }
    PrepareClose(code.c_str(), position.hedge, isLong, today, 3);
    // Picking prices by a single click, the pointer waits on the active
    // chart's price the close takes: bid 1 for a long position, ask 1 for a
    // short one.
    POINT cell{};
    if (GrapPriceMode == 1 && chartPriceCell && chartPriceCell(position.stock, isLong, &cell))
        SetCursorPos(cell.x, cell.y);
}

// Double click on an order: either prepares the close of a filled opening order or cancels a
// working one, depending on the settings and the order's state.
void OrderListActions::XPListView1LButtonDblClk(int x, int y)
{
    TListItem* item = panel.XPListView1->GetItemAt(x, y);
    CVemoOrderField* found = item ? OrderOfRow(item) : nullptr;
    if (!found) return;
    // Orders in status 'p' are let through without a number because cancelling them needs no
    // library call.
    if (found->status != 'p' && !HasNumber(*found)) {
        Box("由于委托号为空，撤单失败。  ", "失败", MB_ICONERROR);
        panel.ClickTradeFocusControl();
        return;
    }
    const CVemoOrderField o = *found;
    const std::string code = CodeOf(o.code, sizeof o.code);
    // With this setting a filled opening order never reaches the cancel part. In panel modes other
    // than normal and keyboard the double click then does nothing.
    if (TradeSettings.ClickOrderToClose && o.offset == '0' && (o.status == '0' || (o.status == '5' && o.traded > 0))) {
        if (TradeSettings.OrderPanelMode == omNormal || TradeSettings.OrderPanelMode == omKeyboard)
            PrepareClose(code.c_str(), o.hedge, o.direction == '0', ClosesTodayApart(code.c_str()), 4);
        return;
    }
    if (!IsOrderWorking(o)) {
        Box("撤单失败，委托处于不可撤状态。  ", "失败", MB_ICONERROR);
        panel.ClickTradeFocusControl();
        return;
    }
    if (!TradeSettings.DirectCancelOrder &&
        MessageBoxA(nullptr, "撤销选中的委托吗？  ", "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES) {
        panel.ClickTradeFocusControl();
        return;
    }
    if (o.status == 'p') {
        // Kept by the program only: removed here, no library call.
        found->request = '1';
        Purge();
    } else {
        Cancel(int32_t(found - TradeBook::Instance().orders.GetItems()), "手动");
    }
    panel.ClickTradeFocusControl();
}

// Closes the unfrozen part of all positions after one confirmation, with one task for each
// position.
void OrderListActions::XPButton60Click()
{
    if (!Positions || Positions->GetCount() == 0) return;
    if (MessageBoxA(nullptr, "对所有持仓执行转让操作，是否确认？  ", "提示", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) !=
        IDYES)
        return;
    int32_t frozen = 0;
    bool queued = false;
    for (int32_t i = 0; i < Positions->GetCount(); ++i) {
        // Each position is copied, so its values hold while its task is being queued.
        const InvestorPosition_Lite p = Positions->GetItems()[i];
        if (p.direction != '2' && p.direction != '3') continue;
        frozen += p.frozen;
        const int32_t closable = p.volume - p.frozen;
        if (closable <= 0) continue;
        const bool isLong = p.direction == '2';
        // The operator |= evaluates its right side even when queued is already true, so later
        // positions are queued too; a || would stop after the first success.
        queued |= QueueScript(QuickTask("对 %s(%s,%s) 执行全部转让", CodeOf(p.code, sizeof p.code).c_str(), isLong,
                                        p.hedge, isLong ? '1' : '0', p.part == 2 ? '3' : '1', closable, false));
    }
    // Goes by what this run queued, not by the whole queue as PositionAction does, so older tasks
    // alone do not start the runner here.
    if (queued) StartRunner();
    else if (frozen > 0) Box("现有的转让委托还未成交，持仓被冻结，不可转让。", "提示", MB_ICONINFORMATION);
}

// The handlers capture this, so this object must outlive their use; the destructor takes them off
// again.
void OrderListActions::InstallListEntry()
{
    TTradePanel& t = panel;
    t.XPListView3->OnSelectItem = [this](TObject*, TListItem* item, bool on) { XPListView3SelectItem(item, on); };
    t.XPListView1->OnSelectItem = [this](TObject*, TListItem* item, bool on) { XPListView1SelectItem(item, on); };
    t.XPListView2->OnSelectItem = [this](TObject*, TListItem* item, bool on) { XPListView2SelectItem(item, on); };
    t.XPListView3->OnLButtonDblClk = [this](int x, int y) { XPListView3LButtonDblClk(x, y); };
    t.XPListView1->OnLButtonDblClk = [this](int x, int y) { XPListView1LButtonDblClk(x, y); };
    t.XPButton60->OnClick = [this](TObject*) { XPButton60Click(); };
    listEntryInstalled = true;
}

// Touches the panel's controls only if the handlers were installed, and the panel must still exist
// at that point. Without the reset the lists and the button would call into a destroyed object.
OrderListActions::~OrderListActions()
{
    if (!listEntryInstalled) return;
    for (TXPListView* list : {panel.XPListView1, panel.XPListView2, panel.XPListView3}) list->OnSelectItem = nullptr;
    panel.XPListView3->OnLButtonDblClk = nullptr;
    panel.XPListView1->OnLButtonDblClk = nullptr;
    panel.XPButton60->OnClick = nullptr;
}
