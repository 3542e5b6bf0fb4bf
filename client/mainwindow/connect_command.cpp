// The connect command and the work after a connection came up: connecting
// by hand through the login window, disconnecting on the user's word, and
// the views' part of a new connection (server-ranked lists ask again, charts
// map their history blocks back, the subscription is sent in full).
#include "mframe.h"
#include "reconnect.h"

#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "platform/windows/msgbox.h"
#include "quotelists/report.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "views/draw_view.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"

namespace {

// Sort columns the list orders itself; every other column is ranked by
// the server.
bool RankedLocally(int32_t column) { return column == 0 || column == 1 || column == 9 || column == 30 || column == 31; }

}  // namespace

void TMFrame::C1Click(TObject*)
{
    if (!CurrentNormalClnt || !CurrentRealDataClnt) {
        ConnectByHand();
        return;
    }
    if (MessageBoxA(GetHandle(), "断开与服务器的连接？  ", "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
        return;
    if (reconnection) reconnection->ReconnectCountdown = -1;
    // The trade log notes the quote session's end before the clients go.
    if (CurrentRealDataClnt && TradePanel->TradeLogOpen()) WriteTradeLog(3072, "1|0|");
    TReconnection::DropClients();
    SetConnectionLight(false);
    Panel5->Repaint();
}

void TMFrame::OnReloginDone()
{
    if (reconnection) reconnection->OnReloginDone();
}

void TMFrame::RefreshViewsAfterConnect()
{
    bool rankingAsked = false;
    if (PageWindow)
        for (int i = PageWindow->subWindows.GetCount() - 1; i >= 0; --i) {
            TMultiViewChild* child = PageWindow->subWindows.GetItems()[i];
            if (!child) continue;
            const int16_t kind = child->attr.viewKind;
            if (kind == VIEW_KIND_QUOTELIST) {
                auto* list = dynamic_cast<TReport*>(child);
                if (list && !RankedLocally(int32_t(list->attr.sortColumn))) {
                    ++list->FRequestSeq;
                    list->SortRows(false);
                    rankingAsked = true;
                }
            } else if (kind == VIEW_KIND_TREND || kind == VIEW_KIND_KLINE) {
                if (auto* chart = dynamic_cast<TDrawView*>(child)) chart->RestoreHistoryBlockIds();
            }
        }
    // A ranking reply rebuilds the subscription itself.
    if (!rankingAsked) RebuildSubscription(false);
}
