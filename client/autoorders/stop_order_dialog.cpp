#include "autoorders/stop_order_dialog.h"

#include "trading/trade_book.h"
#include "trading/trade_event_log.h"

TSetStopOrderDlg* OpenStopOrderDialog = nullptr;

void TSetStopOrderDlg::Fill(InvestorPosition_Lite* p)
{
    position = p;
    copy.Assign(p ? p->stops : nullptr);
}

void TSetStopOrderDlg::SyncWithPosition(TSetStopOrderDlg* dialog, InvestorPosition_Lite* p, const StopOrder* entry)
{
    if (!dialog || !p) return;
    dialog->position = p;
    const STKPTR stock = HandleOf(p->stock);
    if (entry && entry->Volume > 0)
        dialog->copy.AddStop(stock, entry->Volume, entry->StopPrice, entry->FloatStop, entry->ProfitPrice,
                             entry->FloatBase, entry->ValidDate);
    dialog->copy.Sort(p->direction);
    dialog->copy.FitToPosition(stock, p->direction, p->hedge);
}

void TSetStopOrderDlg::Save()
{
    if (!position) return;
    if (!position->stops) AddPositionStop(*position, 1, 1.0, 0, 0, 0, 0);
    if (!position->stops) return;
    position->stops->Assign(&copy);
    WriteAccountTradeLog(3009, "1|");
    SortPositionStops(*position);
    FitPositionStops(*position);
    SavePositionStops(position, true);
}
