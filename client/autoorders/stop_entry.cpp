/*
 * Opens the stop dialog for a position picked in the position list, and writes the automatic-stop
 * settings to the trade log. A click in the list and the button both test the service right, then
 * go through OpenStopOrderDialog, which runs the dialog modally between two log records and
 * refreshes the position's row afterwards. A list row's index is used directly as the index into
 * the position array, so both must stay in the same order. The settings listing does not depend on
 * the dialog: it reads the account's ini file and logs through LogAutoStopSetting.
 */
#include "autoorders/stop_entry.h"

#include "autoorders/stop_order_dialog.h"
#include "foundation/modal_flags.h"
#include "marketdata/market_info.h"
#include "network/service_rights.h"
#include "platform/files/profile.h"
#include "platform/windows/listview.h"
#include "platform/windows/msgbox.h"
#include "trading/contract_table.h"
#include "trading/trade_book.h"
#include "trading/trade_event_log.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"
#include "uitoolkit/xplists.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace {

int32_t PositionTotal() { return Positions ? Positions->GetCount() : 0; }

void NoRight(TTradePanel& panel)
{
    MessageBoxA(panel.EventWindow, "您没有使用止损止盈的权限。  ", "警告", MB_OK | MB_ICONWARNING | MB_TOPMOST);
    panel.ClickTradeFocusControl();
}

}  // namespace

TStopOrderEntry::TStopOrderEntry(TTradePanel& p) : panel(p)
{
    panel.XPListView3->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        XPListView3MouseDown(s, b, sh, x, y);
    };
}

TStopOrderEntry::~TStopOrderEntry() { panel.XPListView3->OnMouseDown = nullptr; }

// The service right is not tested here; both handlers below test it before they call. A record
// without lots, or with a direction other than '2' or '3', is ignored without a message.
void TStopOrderEntry::OpenStopOrderDialog(InvestorPosition_Lite* p)
{
    if (!p || p->volume <= 0 || (p->direction != '2' && p->direction != '3')) return;
    if (p->stock.market >= MarketCount) {
        MessageBoxA(panel.EventWindow, "该商品不存在或不可交易。  ", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }
    auto* dialog = new TSetStopOrderDlg(Application);
    ::OpenStopOrderDialog = dialog;
    dialog->SetPosition(p);
    // When no contract is found the dialog still opens, with the tick and default lots it was
    // created with.
    if (const CContractInfo* c = Contracts.FindByHandle(p->stock)) {
        dialog->tick = c->tick;
        dialog->defaultLots = c->defCloseVol;
    }
    // Copied before the dialog runs, because p points into the position array and may not be this
    // record afterwards. The closing log record and the row search use only these copies.
    char code[33] = {};
    std::memcpy(code, p->code, sizeof p->code);
    const char direction = p->direction, hedge = p->hedge;
    const StockHandle stock = p->stock;
    char text[96];
    std::snprintf(text, sizeof text, "3|手动修改|%s|%c|%c", code, direction, hedge);
    WriteAccountTradeLog(3009, text);
    {
        ModalDialogScope open;
        // The earlier value is put back instead of false, so an outer modal dialog stays marked as
        // showing.
        const bool showing = ModalDialogShowing;
        ModalDialogShowing = true;
        dialog->ShowModal();
        ModalDialogShowing = showing;
    }
    delete dialog;
    ::OpenStopOrderDialog = nullptr;
    std::snprintf(text, sizeof text, "4|手动修改|%s|%c|%c", code, direction, hedge);
    WriteAccountTradeLog(3009, text);
    // The record may have moved while the dialog was open: found again.
    for (int32_t i = 0; i < PositionTotal(); ++i) {
        const InvestorPosition_Lite& q = std::as_const(*Positions).GetItems()[i];
        if (q.stock.market == stock.market && q.stock.index == stock.index && q.direction == direction &&
            q.hedge == hedge) {
            if (updateStopColumns) updateStopColumns(i);
            break;
        }
    }
    panel.ClickOrderEntry();
}

void TStopOrderEntry::XPListView3MouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    TXPListView* list = panel.XPListView3;
    if (button != mbLeft || list->Items->GetCount() == 0 || !list->HandleAllocated()) return;
    HWND header = reinterpret_cast<HWND>(SendMessageA(list->GetHandle(), LVM_GETHEADER, 0, 0));
    if (!header) return;
    // The header's item rectangles follow the list's sideways scrolling.
    bool inside = false;
    // The right edge is exclusive: for a column from 300 to 360, x = 359 is inside and 360 belongs
    // to its neighbour.
    for (int column : {9, 10}) {
        RECT r{};
        if (SendMessageA(header, HDM_GETITEMRECT, WPARAM(column), reinterpret_cast<LPARAM>(&r)) && x >= r.left &&
            x < r.right)
            inside = true;
    }
    TListItem* item = inside ? list->GetItemAt(x, y) : nullptr;
    // A row past the end of the position array has no record to open.
    if (!item || item->GetIndex() >= PositionTotal()) return;
    if (!HasServiceRight(kRightStopOrders)) {
        NoRight(panel);
        return;
    }
    OpenStopOrderDialog(&Positions->GetItems()[item->GetIndex()]);
}

void TStopOrderEntry::XPButton31Click(TObject*)
{
    if (!HasServiceRight(kRightStopOrders)) {
        NoRight(panel);
        return;
    }
    TXPListView* list = panel.XPListView3;
    TListItem* selected = list->GetSelected();
    if (selected) {
        if (selected->GetIndex() < PositionTotal()) OpenStopOrderDialog(&Positions->GetItems()[selected->GetIndex()]);
        return;
    }
    if (list->Items->GetCount() == 0) return;
    MessageBoxA(panel.EventWindow, "请先选中需要修改止损止盈价的商品。  ", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
    panel.ClickTradeFocusControl();
}

void LogAutoStopSetting(const char* key, bool buy, uint32_t stop, uint32_t profit, uint32_t floating)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s|%c|%u|%u|%u", key, buy ? '2' : '3', stop, profit, floating);
    WriteAccountTradeLog(3018, text);
}

void LogAutoStopSettings()
{
    const std::string folder = CurrentAccountFolder();
    if (folder.empty()) return;
    const std::string file = folder + "Consign.ini";
    std::set<std::string> keys;  // byte order, each once
    for (int32_t i = 0; i < Contracts.Count(); ++i) keys.insert(ContractProductKey(&Contracts.Items()[i]));
    for (const std::string& key : keys) {
        for (const bool buy : {true, false}) {
            char value[65] = {};
            GetPrivateProfileStringA(buy ? "AutoBuyStop" : "AutoSellStop", key.c_str(), "0,0,0", value, sizeof value,
                                     file.c_str());
            unsigned v[3] = {0, 0, 0};
            // Missing numbers stay 0, so a lone "10" is logged as 10|0|0; text that does not begin
            // with a number skips this side.
            if (std::sscanf(value, "%u,%u,%u", &v[0], &v[1], &v[2]) < 1) continue;
            // Floating ticks only move a stop, so they are cleared when there is none: "0,20,5" is
            // logged as 0|20|0, and "0,0,5" not at all.
            if (v[0] == 0) v[2] = 0;
            if (v[0] || v[1] || v[2]) LogAutoStopSetting(key.c_str(), buy, v[0], v[1], v[2]);
        }
    }
    WriteAccountTradeLog(3018, "");
}
