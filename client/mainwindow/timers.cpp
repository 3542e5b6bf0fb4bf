// The main window's periodic work. The one-second timer keeps both server
// connections alive, shows and restores the connection, ticks the views,
// spreads the code-table reloads of newly opened markets over five minutes
// (so that not every client asks at the same second) and runs the trading
// panel's per-second and idle work; the 30 ms timer settles wheel scrolls
// and moves the news ticker. All of it runs on the user-interface thread.
#include "timers.h"

#include "mframe.h"
#include "reconnect.h"

#include "alerts/alarm.h"
#include "foundation/configure_mgr.h"
#include "foundation/mem_heap.h"
#include "foundation/string_helpers.h"
#include "trading/trade_panel.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "platform/system/clock.h"
#include "platform/windows/window.h"
#include "quotelists/report.h"
#include "trading/trade_book.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

int32_t CodeTableCountdown[128] = {};
uint32_t LastSortTick = 0, LastCycleTick = 0, LastRefreshTick = 0;
uint32_t SortPeriod = 30, CyclePeriod = 15, RefreshPeriod = 30;
bool ReloadSoon = false;

namespace {

bool IsChartKind(int16_t kind) { return kind == VIEW_KIND_TREND || kind == VIEW_KIND_KLINE; }

// An active window left disabled (its modal child gone without enabling it)
// takes no input and hides the program behind it: a property sheet is
// enabled again, anything else hands the activation to the window below.
void RescueDisabledActiveWindow()
{
    HWND active = GetActiveWindow();
    if (!active || IsWindowEnabled(active)) return;
    char caption[9] = {}, kind[17] = {};
    GetWindowTextA(active, caption, sizeof caption);
    GetClassNameA(active, kind, sizeof kind);
    if (std::strcmp(caption, "属性") == 0 && std::strcmp(kind, "#32770") == 0) {
        EnableWindow(active, TRUE);
        return;
    }
    if (HWND below = GetWindow(active, GW_HWNDNEXT)) SetActiveWindow(below);
}

}  // namespace

void TMFrame::LoadTimerPeriods()
{
    ConfigureMgr* s = ConfigureMgr::Instance();
    SortPeriod = uint32_t(s->GetInt(4, "Parameter", "SortTime", 30));
    CyclePeriod = uint32_t(s->GetInt(4, "Parameter", "PageTime", 15));
    RefreshPeriod = uint32_t(s->GetInt(4, "Parameter", "RefreshTime", 30));
}

void TMFrame::Timer1Timer(TObject*)
{
    const DWORD now = GetTickCount();
    Panel6->Invalidate();
    RescueDisabledActiveWindow();
    ++SecondCounter;

    // Keep-alives: the quote client's after 10 s of silence, both every 57 s
    // (the quote client's only when it did not just send one).
    bool realSent = false;
    if (TRealDataClnt* quote = CurrentRealDataClnt)
        if (IsTickElapsed(quote->LastActivity(), now, kRealHeartbeatIdleMs)) {
            quote->SendHeartbeat();
            realSent = true;
        }
    if (SecondCounter % 57 == 0) {
        if (TNormalClnt* info = CurrentNormalClnt) info->SendHeartbeat();
        if (TRealDataClnt* quote = CurrentRealDataClnt)
            if (!realSent) quote->SendHeartbeat();
    }

    if (reconnection) reconnection->WatchSilentServers();

    // Code tables whose delay ran out.
    for (int i = 0; i < 128; ++i) {
        if (CodeTableCountdown[i] == 0) continue;
        if (--CodeTableCountdown[i] == 0 && CurrentNormalClnt) TNormalClnt::RequestCodeTableUpdate(uint8_t(i), nullptr);
    }

    // The connection light, or the reconnection while a client is missing.
    if (CurrentNormalClnt && CurrentRealDataClnt) {
        AdvanceConnectionLight(CurrentRealDataClnt->NetworkSlow());
    } else {
        std::time_t t = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&t, &utc);
        ServerMinute = utc.tm_hour * 60 + utc.tm_min;
        Panel6->Invalidate();
        if (reconnection) reconnection->ReconnectStep();
    }

    // The views' periodic ticks.
    const STKPTR key(0, 0, 0);
    if (SecondCounter - LastSortTick >= SortPeriod) {
        LastSortTick = SecondCounter;
        BroadcastToViews(NOTIFY_REFRESH, key, 1, 0);
    }
    if (QuoteCycling && SecondCounter - LastCycleTick >= CyclePeriod) {
        LastCycleTick = SecondCounter;
        BroadcastToViews(NOTIFY_REFRESH, key, 0, 0);
    }
    if (SecondCounter - LastRefreshTick >= RefreshPeriod) {
        LastRefreshTick = SecondCounter;
        BroadcastToViews(NOTIFY_REFRESH, key, 2, 0);
    }
    if (PageWindow)
        for (int i = PageWindow->subWindows.GetCount() - 1; i >= 0; --i) {
            if (i >= PageWindow->subWindows.GetCount()) continue;
            TMultiViewChild* child = PageWindow->subWindows.GetItems()[i];
            if (child && IsChartKind(child->attr.viewKind)) child->Notify(NOTIFY_REFRESH, key, 3, 0);
        }

    // Markets that opened get their code table after a random delay; the
    // test tools' "soon" gives the first of them 3 s.
    if (SecondCounter % 60 == 0 || ReloadSoon) {
        std::srand(unsigned(now));
        for (int i = 0; i < MarketCount && i < 128; ++i) {
            if (!MarketReloadPending[i]) continue;
            CodeTableCountdown[i] = ReloadSoon ? 3 : std::rand() % 300 + 1;
            ReloadSoon = false;
            MarketReloadPending[i] = false;
        }
    }

    if (Alarm) Alarm->Tick();
    TradeTimerTick();
    TradeIdleWork();
}

void TMFrame::Timer2Timer(TObject*)
{
    if (WheelSettleTick != 0 && IsTickElapsed(WheelSettleTick, GetTickCount(), kWheelSettleMs)) {
        WheelSettleTick = 0;
        if (PageWindow)
            for (int i = 0; i < PageWindow->subWindows.GetCount(); ++i) {
                TMultiViewChild* child = PageWindow->subWindows.GetItems()[i];
                if (child && child->attr.viewKind == VIEW_KIND_QUOTELIST) ListScrolling = 0;
            }
        SendMessageA(GetHandle(), WM_REBUILD_SUBSCRIPTION, 0, 0);
    }
    AdvanceTicker();
    // Nothing scrolls and no wheel settles: the timer rests until a headline
    // or a wheel step wakes it, rather than waking the program 33 times a
    // second for nothing.
    if (!NewsTicker && WheelSettleTick == 0) Timer2->Enabled = false;
}

void TMFrame::WakeTimer2()
{
    if (!ClosedDown) Timer2->Enabled = true;
}

void TMFrame::TradeTimerTick() { TradePanel->TradeTimerTick(); }

void TMFrame::OnTradeLockClick(TObject* Sender) { TradePanel->OnTradeLockClick(Sender); }

void TMFrame::TradeIdleWork()
{
    TradeBook& book = TradeBook::Instance();
    if (book.locked || book.loginStage < 12) return;
    LASTINPUTINFO input{sizeof(LASTINPUTINFO), 0};
    GetLastInputInfo(&input);
    const DWORD now = GetTickCount();
    const uint32_t idle = uint32_t(now - input.dwTime);
    if (TradeSettings.AutoLockSystem > 0 && idle >= uint32_t(TradeSettings.AutoLockSystem) * 60000u) {
        OnTradeLockClick(this);
        return;
    }
    // The keyboard goes back to the order buttons after a pause, unless the
    // user works in the order panel or in another window. The focus moves
    // directly: no pointer is moved and no click is made for it.
    if (TradeSettings.OrderPanelMode != omKeyboard || !TradeSettings.KeyboardOrder || book.keyboardOrderTag != 0) return;
    if (!Panel7->Visible || !OwnerDrawPanel1->Visible || !OwnerDrawPanel1->HandleAllocated()) return;
    if (!HandleAllocated() || GetActiveWindow() != GetHandle()) return;
    HWND focus = GetFocus();
    HWND panel = OwnerDrawPanel1->GetHandle();
    if (focus == panel || IsChild(panel, focus)) return;
    if (idle < uint32_t(TradeSettings.FocusInputOrder) * 1000u) return;
    OwnerDrawPanel1->SetFocus();
}
