#include "autoorders/order_list_actions.h"

#include "autoorders/script_queue.h"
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
    EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    const intptr_t i = reinterpret_cast<intptr_t>(item->GetData());
    return i >= 0 && i < orders.GetCount() ? &orders.GetItems()[i] : nullptr;
}

bool HasNumber(const CVemoOrderField& o) { return o.sysId[0] || o.ref[0]; }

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
    t.AfterPrevious = chained ? 1 : 0;
    return t;
}

// The close (and, reversing, the chained opening) or the lock of one
// position or filled order; a task that cannot be queued is left out.
void QueueQuick(int action, const char* code, bool buySide, char hedge, char closeDirection, char closeOffset,
                int32_t volume)
{
    if (action == 2) {
        QueueScript(QuickTask("对 %s(%s,%s) 快捷锁仓", code, buySide, hedge, closeDirection, '0', volume, false));
        return;
    }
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
    if (AutoOrderQueue().start) AutoOrderQueue().start();
}

void MoveCursorTo(TControl* control)
{
    if (!control || !control->Visible) return;
    const TPoint centre = control->ClientToScreen(TPoint(control->Width / 2, control->Height / 2));
    SetCursorPos(centre.x, centre.y);
}

void RunChange(TXPComboBox* box)
{
    if (box && box->OnChange) box->OnChange(box);
}

void RunExit(TWinControl* control)
{
    if (control && control->OnExit) control->OnExit(control);
}

void ChoosePriceType(TXPComboBox* box)
{
    if (!box) return;
    const int i = box->Items->IndexOf("1.限价");
    if (i >= 0) box->ItemIndex = i;
    RunChange(box);
}

}  // namespace

void OrderListActions::Purge()
{
    if (purgeCancelledPending) purgeCancelledPending();
}

bool OrderListActions::Cancel(int32_t index, const char* logText)
{
    CVemoOrderField& o = TradeBook::Instance().orders.GetItems()[index];
    char text[64];
    std::snprintf(text, sizeof text, "%.12s|%s", o.ref, logText);
    WriteAccountTradeLog(3013, text);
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
        Box("请先选择需要撤单的委托。  ", "提示", MB_ICONINFORMATION);
        panel.ClickTradeFocusControl();
        return;
    }
    int handled = 0, refused = 0;
    for (TListItem* row : rows) {
        CVemoOrderField* o = OrderOfRow(row);
        if (!o) continue;
        if (o->status == 'p') {
            o->request = '1';
            ++handled;
        } else if (HasNumber(*o) && IsOrderWorking(*o)) {
            ++handled;
            if (!Cancel(int32_t(o - TradeBook::Instance().orders.GetItems()), "手动")) return;
        } else {
            ++refused;
        }
    }
    Purge();
    if (refused == 0) return;
    Box(handled ? "部分委托撤单失败，委托号为空或处于不可撤状态。  " : "撤单失败，委托号为空或处于不可撤状态。  ", "失败",
        MB_ICONERROR);
    panel.ClickTradeFocusControl();
}

void OrderListActions::OnOrderCancelAllClick()
{
    EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    for (int32_t i = 0; i < orders.GetCount(); ++i) {
        CVemoOrderField& o = orders.GetItems()[i];
        if (o.status == 'p') o.request = '1';
        else if (HasNumber(o) && IsOrderWorking(o) && !Cancel(i, "手动")) return;
    }
    Purge();
}

void OrderListActions::XPButton30Click()
{
    const std::vector<TListItem*> rows = SelectedRows(panel.XPListView1);
    if (rows.empty()) {
        Box("请先选择需要修改的委托。  ", "提示", MB_ICONINFORMATION);
        panel.ClickTradeFocusControl();
        return;
    }
    CVemoOrderField* found = OrderOfRow(rows.front());
    if (!found) return;
    const int32_t index = int32_t(found - TradeBook::Instance().orders.GetItems());
    if (found->status == 'p') {
        found->request = '1';
    } else if (found->status != '0' && found->status != '5') {
        const bool numbered = HasNumber(*found), working = IsOrderWorking(*found);
        if (!numbered && !Ask("需要修改的委托编号为空，无法撤单。是否继续修改？  ", MB_ICONWARNING)) return;
        if (!working && !Ask("需要修改的委托处于不可撤状态。是否继续修改？  ", MB_ICONWARNING)) return;
        if (numbered && working) {
            CVemoOrderField& o = TradeBook::Instance().orders.GetItems()[index];
            char text[64];
            std::snprintf(text, sizeof text, "%.12s|手动改单", o.ref);
            WriteAccountTradeLog(3013, text);
            const int e = TraderDll.OrderAction ? TraderDll.OrderAction(&o, "手工撤单") : -1;
            if (e != 0) {
                std::snprintf(text, sizeof text, "1|%i", e);
                WriteAccountTradeLog(3014, text);
                if (MessageBoxA(nullptr, "需要修改的委托撤单失败。是否继续修改？  ", " 确认",
                                MB_YESNO | MB_ICONERROR | MB_TOPMOST) != IDYES)
                    return;
            }
        }
    }
    // The library's answers may have moved the array: read the order again.
    if (index >= TradeBook::Instance().orders.GetCount()) return;
    const CVemoOrderField o = TradeBook::Instance().orders.GetItems()[index];
    char code[33] = {};
    std::memcpy(code, o.code, sizeof o.code);
    const bool quickDeal = panel.XPButton48 && panel.XPButton48->Tag != 0;
    if (TradeSettings.OrderPanelMode == omNormal) {
        panel.ComboBox1002->ItemIndex = o.offset == '3' ? 1 : o.offset == '0' ? 0 : 2;
        RunChange(panel.ComboBox1002);
        panel.ComboBox1001->Text = code;
        RunExit(panel.ComboBox1001);
        panel.XPEdit1002->Text = "";
        ChoosePriceType(panel.ComboBox1005);
        if (!quickDeal) {
            if (panel.XPEdit1002->CanFocus()) panel.XPEdit1002->SetFocus();
            MoveCursorTo(o.direction == '0' ? panel.XPButton1032 : panel.XPButton1033);
        }
    } else if (TradeSettings.OrderPanelMode == omKeyboard) {
        panel.ComboBox1->Text = code;
        RunExit(panel.ComboBox1);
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
        if (!quickDeal) {
            if (panel.XPEdit2->CanFocus()) panel.XPEdit2->SetFocus();
            // 买订立, 买转今, 买转让, 卖订立, 卖转今, 卖转让.
            TXPButton* const buttons[2][3] = {{panel.XPButton32, panel.XPButton34, panel.XPButton37},
                                              {panel.XPButton33, panel.XPButton2, panel.XPButton35}};
            const int column = o.offset == '0' ? 0 : o.offset == '3' ? 1 : 2;
            MoveCursorTo(buttons[o.direction == '0' ? 0 : 1][column]);
        }
    }
    panel.CopyOrderToQuickDeal(true, true, true);
    Purge();
}

void OrderListActions::PositionAction(Quick action)
{
    TListView* list = panel.XPListView3;
    if (action == Quick::Close && !(panel.XPPushRadioButton1 && panel.XPPushRadioButton1->Checked)) return;
    const std::vector<TListItem*> rows = SelectedRows(list);
    if (rows.empty()) {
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
        const int32_t i = row->GetIndex();
        if (!Positions || i < 0 || i >= Positions->GetCount()) continue;
        const InvestorPosition_Lite& p = Positions->GetItems()[i];
        if (p.direction != '2' && p.direction != '3') continue;
        const bool isLong = p.direction == '2';
        const char closeDirection = isLong ? '1' : '0';
        if (action == Quick::Lock) {
            if (p.volume > 0) QueueQuick(2, p.code, isLong, p.hedge, closeDirection, '0', p.volume);
            continue;
        }
        frozen += p.frozen;
        const int32_t closable = p.volume - p.frozen;
        if (closable > 0)
            QueueQuick(action == Quick::Reverse ? 1 : 0, p.code, isLong, p.hedge, closeDirection, p.part == 2 ? '3' : '1',
                       closable);
    }
    if (!ScriptQueueEmpty()) StartRunner();
    else if (action != Quick::Lock && frozen > 0)
        Box("现有的转让委托还未成交，持仓被冻结，不可转让。", "提示", MB_ICONINFORMATION);
}

void OrderListActions::OrderAction(Quick action)
{
    for (TListItem* row : SelectedRows(panel.XPListView1)) {
        const CVemoOrderField* o = OrderOfRow(row);
        if (!o || o->offset != '0' || !(o->status == '0' || (o->status == '5' && o->traded > 0))) continue;
        char code[33] = {};
        std::memcpy(code, o->code, sizeof o->code);
        const bool buy = o->direction == '0';
        const char closeDirection = buy ? '1' : '0';
        const CContractInfo* c = FindContractInfo(code);
        char exchange[sizeof c->exchange + 1] = {};
        if (c) std::memcpy(exchange, c->exchange, sizeof c->exchange);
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
