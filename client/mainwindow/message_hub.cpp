// The main window's numbered messages: every client, worker, view and
// dialog reports here, and each message becomes calls on the views, the
// page window, the clients, the alerts and the trading panel. The same
// window procedure draws the borderless form's frame and answers its sizing
// questions.
#include "mframe.h"

#include "reconnect.h"
#include "subscription.h"

#include "alerts/alarm.h"
#include "alerts/alarm_win.h"
#include "alerts/alert_list.h"
#include "alerts/message_windows.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "foundation/startup_env.h"
#include "marketdata/blocks.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "network/info_replies.h"
#include "network/net_messages.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "options/report_tstl.h"
#include "platform/canvas/gdi.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/screen.h"
#include "platform/windows/window.h"
#include "quotelists/block_settings_request.h"
#include "quotelists/report.h"
#include "techchart/tech_form.h"
#include "trading/trade_binding.h"
#include "trading/chart_links.h"
#include "trading/trade_library.h"
#include "trading/trade_link.h"
#include "trading/trade_book.h"
#include "trading/trade_settings.h"
#include "trendchart/rend_form.h"
#include "uitoolkit/menubar.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "views/draw_view.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The sub-windows of the page, last to first, with their view kind.
template <class F>
void ForEachSubWindow(TMultiViewMain* page, F&& f)
{
    // The count and the item array are read afresh while the index runs down, so a callback that
    // removes the child it was given does not make the walk skip another. A null page is an empty
    // walk, which spares the callers of this function their own test.
    if (!page) return;
    for (int i = page->subWindows.GetCount() - 1; i >= 0; --i) {
        TMultiViewChild* child = page->subWindows.GetItems()[i];
        if (child) f(child, child->attr.viewKind);
    }
}

bool IsChart(int16_t kind) { return kind == VIEW_KIND_TREND || kind == VIEW_KIND_KLINE; }

}  // namespace

// A five-character code is two letters and three digits: the exchange's
// short form of a four-digit month.
STKPTR MapCodeToInstrument(const char* code)
{
    // The length only serves the five-character test below; the scan stops at 31 bytes, so a
    // longer text simply counts as 31.
    const size_t n = strnlen(code, 31);
    // The markets are tried in the order of the contract map and the first hit wins, so a code
    // that two markets know goes to the earlier one.
    for (uint32_t i = 0; i < GetContractMapMarketCount(); ++i) {
        const uint32_t market = GetContractMapMarket(i);
        // Tested before the index is narrowed to uint8_t, which would otherwise turn a large value
        // into some other market.
        if (market >= MarketCount) continue;
        const STKINFO* hit = MapTradeCodeToStock(code, uint8_t(market));
        if (!hit && n == 5) {
            // The inserted '1' makes the six-character form: "SR501" becomes "SR1501". It is tried
            // only after the code as given has missed in this market, so an exact match in the
            // same market is preferred.
            char longer[7] = {code[0], code[1], '1', code[2], code[3], code[4], 0};
            hit = MapTradeCodeToStock(longer, uint8_t(market));
        }
        if (hit) return STKPTR(hit);
    }
    // No market knew the code. The result answers IsNone(), which callers test before they use its
    // market and index.
    return STKPTR();
}

// Two independent bits: 1 for the normal client, 2 for the real-time client, so 3 means both exist
// and 0 neither. It tells that the client objects exist, nothing about their sockets.
int TMFrame::GetConnectionState() { return (CurrentNormalClnt ? 1 : 0) | (CurrentRealDataClnt ? 2 : 0); }

bool TMFrame::TradingBound() { return TradingLibraryBound(); }

std::string TMFrame::TradingInvestor() { return TradePanel->Investor(); }

void TMFrame::FinalizeTrading() { TradePanel->FinalizeTrading(); }

void TMFrame::SetConnectionLight(bool on)
{
    // The state lives in the panel's Tag, so the repaint asked for below must come after it is
    // set. Switching the light on leaves the hint text as it was.
    Panel5->Tag = on ? 1 : 0;
    if (!on) Panel5->Hint = "未联机";
    Panel5->Invalidate();
}

// Posted rather than sent, so the caller does not wait for the view. Both parameters go out as
// zero: the view learns that the event happened, not its details. Without a current view that has
// a window, nothing is posted.
void TMFrame::PostToCurrentView(UINT msg)
{
    if (!PageWindow || !PageWindow->current || !PageWindow->current->HandleAllocated()) return;
    PostMessageA(PageWindow->current->GetHandle(), msg, 0, 0);
}

// Returns true when the message is dealt with here and false when it is left to the caller. The
// result starts at 0, and only the cases that need another answer set it.
bool TMFrame::HandleHubMessage(TMessage& m)
{
    m.Result = 0;
    switch (m.Msg) {
    case WM_NET_DATA_EVENT:
        OnDataEvent(m.WParam, m.LParam);
        return true;
    case UM_TRADE_EVENT:
        // Events the library posted before the shut-down finalised it may
        // still wait in the queue; the tables they would update are freed.
        if (ClosedDown) TradePanel->DropTradeEvent(uintptr_t(m.WParam), intptr_t(m.LParam));
        else TradePanel->OnTradeEvent(uintptr_t(m.WParam), intptr_t(m.LParam));
        return true;
    case UM_FORMULA_CHANGED:
    case UM_FORMULA_PARAMS_CHANGED:
        // Sent rather than posted, so each chart has finished with the parameters before the next
        // one gets them and before this message returns.
        ForEachSubWindow(PageWindow, [&](TMultiViewChild* c, int16_t kind) {
            if (kind == VIEW_KIND_KLINE && c->HandleAllocated()) SendMessageA(c->GetHandle(), m.Msg, m.WParam, m.LParam);
        });
        return true;
    case UM_DISPLAY_SETTINGS:
        OnDisplaySettings(m.LParam);
        return true;
    case WM_EDIT_BLOCKS:
        MenuItem144Click(nullptr);
        return true;
    case UM_OPEN_TRADE_PANEL:
        // The trade button's action, when there is a library to trade with.
        if (TradingBound()) N37Click(ToolButton17);
        return true;
    case UM_REQUEST_WEB_MESSAGES:
        if (CurrentNormalClnt) {
            TNormalClnt::RequestSystemMessages();
            TNormalClnt::RequestRealtimeMessages(true);
        }
        return true;
    case WM_NET_CONNECTION_LOST:
        // Only without the reconnection (before the login made it).
        OnConnectionLost(m.WParam, m.LParam);
        return true;
    case UM_ALERT_FIRED:
        ShowAlarmWindow();
        if (AlartForm) AlartForm->RefreshList();
        return true;
    case UM_MENUBAR_BUTTON:
        // The menu bar's two right-hand buttons: the customer service and
        // the trade button.
        if (m.WParam == 0) N64Click(nullptr);
        else if (m.WParam == 1) N37Click(ToolButton17);
        return true;
    case WM_SERVER_TEXT:
        if (CurrentNormalClnt)
            MessageBoxA(GetHandle(), CurrentNormalClnt->errorText, "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return true;
    case UM_NEWS_HEADLINE:
        if (m.LParam) OnHeadline(m.LParam);
        return true;
    case UM_CHART_LINKAGE:
        OnChartLinkage(m.LParam);
        return true;
    case UM_OVERLAY_REFUSED:
        MessageBoxA(GetHandle(), "叠加品种后时间轴大于1天，无法完成叠加。", "错误", MB_OK | MB_ICONSTOP | MB_TOPMOST);
        return true;
    case UM_TRADE_SYNC:
        OnTradeSync(m.WParam, m.LParam);
        return true;
    case UM_TRADE_FOCUS_LOST:
        OnTradeFocusLost(m.LParam);
        return true;
    case WM_INFO_DATA:
        OnServerData(m.WParam, m.LParam);
        return true;
    case WM_CODE_TABLE_STAGE:
        OnInfoRequest(m.WParam, m.LParam);
        return true;
    case WM_REBUILD_SUBSCRIPTION: {
        // A burst of requests (every layout of the trade panel posts one)
        // becomes one rebuild: the queued ones are taken along, and any of
        // them asking for a full rebuild makes it full.
        bool incremental = m.WParam == 0;
        MSG queued;
        // (A quit comes out of any filter: it is posted again and ends the
        // taking, so the message loop still sees it.)
        if (HandleAllocated())
            while (PeekMessageA(&queued, GetHandle(), WM_REBUILD_SUBSCRIPTION, WM_REBUILD_SUBSCRIPTION, PM_REMOVE)) {
                if (queued.message == WM_QUIT) {
                    PostQuitMessage(int(queued.wParam));
                    break;
                }
                // One full request is enough: with 0 in hand and 0, 1, 0 queued, the flag goes
                // true, true, false, false, and the single rebuild is full.
                incremental = incremental && queued.wParam == 0;
            }
        RebuildSubscription(incremental);
        return true;
    }
    case UM_BLOCK_CHANGED:
        OnBlockChanged(m.WParam);
        return true;
    case UM_INIT_CURRENT_CHART:
        // Asked again when the message arrives, because the current view may have changed since it
        // was posted.
        if (PageWindow && PageWindow->current && IsChart(PageWindow->current->attr.viewKind))
            PageWindow->current->InitView();
        return true;
    case UM_VIEW_OPTIONS_CHANGED:
        ForEachSubWindow(PageWindow, [](TMultiViewChild* c, int16_t kind) {
            // The kind is a number kept in the view's attributes; the cast confirms the class
            // before a method of that class is called.
            if (kind == VIEW_KIND_QUOTELIST)
                if (auto* r = dynamic_cast<TReport*>(c)) r->ReloadPropertyFlags();
            if (kind == VIEW_KIND_OPTIONBOARD)
                if (auto* b = dynamic_cast<TReportTStl*>(c)) b->ReloadPropertyFlags();
        });
        return true;
    case WM_ACTIVATE:
        // The view's message is only queued, so the form's own handler is called without waiting
        // for the view to react.
        if (m.WParam) {
            PostToCurrentView(CM_ACTIVATE);
            if (OnActivate) OnActivate(this);
        } else {
            PostToCurrentView(CM_DEACTIVATE);
            if (OnDeactivate) OnDeactivate(this);
        }
        m.Result = 1;
        return true;
    case WM_NCMOUSEMOVE:
        PostToCurrentView(WM_NCMOUSEMOVE);
        return true;
    case WM_GETMINMAXINFO:
        OnMinMaxInfo(m);
        return true;
    case WM_NCHITTEST: {
        const LRESULT hit = HitTest(m.LParam);
        // Off the frame the message counts as not handled, so that the interior is not claimed as
        // a sizing edge.
        if (hit == HTNOWHERE) return false;
        m.Result = hit;
        return true;
    }
    case WM_NCPAINT:
        PaintFrame();
        return true;
    default:
        return false;
    }
}

// The codes choose how much is redone: 0 and 1 reload the whole theme, 3 and 5 only change a zoom
// level, and any other value restyles the K-line charts.
void TMFrame::OnDisplaySettings(LPARAM what)
{
    switch (what) {
    case 0:
    case 1:
        // Colours and fonts are loaded before the views are restyled; in the reverse order
        // ApplyStyle would run while the old theme was still in the tables.
        LoadThemeColors(LastTheme);
        LoadThemeFonts(LastTheme);
        RebuildViewFonts();
        ForEachSubWindow(PageWindow, [](TMultiViewChild* c, int16_t) { c->ApplyStyle(); });
        Panel3->Invalidate();
        if (PageWindow) PageWindow->Invalidate();
        // The theme numbers its colours from 1 and the array from 0, hence entry 16.
        DrawGrid1->Color = TColor(ThemeColors[16]);  // COLOR17
        RebuildSubscription(true);
        DrawGrid1->Invalidate();
        break;
    case 3: {
        // Read once before the walk, so every K-line chart gets the same level.
        const int level = ConfigureMgr::Instance()->GetInt(2, "Parameter", "ZoomLevel", 16);
        ForEachSubWindow(PageWindow, [&](TMultiViewChild* c, int16_t kind) {
            if (kind != VIEW_KIND_KLINE) return;
            if (auto* chart = dynamic_cast<TTechForm*>(c)) chart->SetZoomLevel(uint32_t(level));
        });
        break;
    }
    case 5: {
        const int level = ConfigureMgr::Instance()->GetInt(2, "Parameter", "TickZoomLevel", 3);
        ForEachSubWindow(PageWindow, [&](TMultiViewChild* c, int16_t kind) {
            if (kind != VIEW_KIND_TREND) return;
            if (auto* chart = dynamic_cast<TRendForm*>(c)) chart->SetTickZoom(level);
        });
        break;
    }
    default:
        ForEachSubWindow(PageWindow, [](TMultiViewChild* c, int16_t kind) {
            if (kind == VIEW_KIND_KLINE) c->ApplyStyle();
        });
        break;
    }
}

void TMFrame::OnConnectionLost(WPARAM wParam, LPARAM lParam)
{
    // Without a reconnection there is nothing to drop but the clients.
    TReconnection::DropClients();
    SetConnectionLight(false);
    // With wParam 2 the message carries a heap block that belongs to the receiver. It must come
    // from MemAlloc, and nothing here reads it before it is freed.
    if (wParam == 2 && lParam) MemFree(reinterpret_cast<void*>(lParam));
}

void TMFrame::OnHeadline(LPARAM record)
{
    // The text starts 12 bytes into the record and is cut at 1024 bytes. The record is only read:
    // the ticker keeps its own copy, and the record is not freed here.
    const auto* r = reinterpret_cast<const uint8_t*>(record);
    const char* text = reinterpret_cast<const char*>(r + 12);
    const size_t length = strnlen(text, 1024);
    // The width is measured once, on a memory device context that needs no window, and stored with
    // the headline. It holds only for text drawn in this same font, so a change of the ticker's
    // font has to be made here too.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "宋体");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text, int(length), &size);
    // The old font goes back first, because a font still selected into a device context cannot be
    // deleted properly.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    // Node and text share one allocation: the fields up to the text, then the bytes and a
    // terminating zero. A headline of 20 bytes takes the offset of the text plus 21. When memory
    // runs out the headline is dropped.
    auto* node = static_cast<NewsNode*>(MemAlloc(offsetof(NewsNode, text) + length + 1));
    if (!node) return;
    node->next = nullptr;
    node->width = size.cx;
    std::memcpy(node->text, text, length);
    node->text[length] = 0;
    // Following the address of each link rather than the node makes an empty list no special case:
    // the new node lands in NewsTicker itself or in the last next. Headlines thus stay in order of
    // arrival.
    NewsNode** tail = &NewsTicker;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    // Only after the node is linked, so the timer finds it in the list.
    WakeTimer2();
}

void TMFrame::FreeNewsTicker()
{
    while (NewsTicker) {
        // Read before the node is freed. The head moves along with each step, so it ends as null
        // and a second call does nothing.
        NewsNode* next = NewsTicker->next;
        MemFree(NewsTicker);
        NewsTicker = next;
    }
}

void TMFrame::OnChartLinkage(LPARAM senderParam)
{
    auto* sender = reinterpret_cast<TMultiViewChild*>(senderParam);
    if (!PageWindow || !sender) return;
    // Only a sub-window of this page: the pointer came from outside.
    bool known = false;
    // The pointer is only compared here, not followed; its fields are read after the walk has
    // found it among the children.
    ForEachSubWindow(PageWindow, [&](TMultiViewChild* c, int16_t) { known = known || c == sender; });
    if (!known || !sender->linked) return;
    // Copied before the walk, so every linked chart is told the same contract and block even if a
    // notification changes the sender.
    const STKPTR stock = sender->attr.stock;
    const int32_t block = int32_t(sender->attr.blockId);
    ForEachSubWindow(PageWindow, [&](TMultiViewChild* c, int16_t kind) {
        // The sender already shows the contract and is left out. The link works between charts
        // that both have it switched on; quote lists do not follow.
        if (c != sender && IsChart(kind) && c->linked) c->Notify(NOTIFY_SHOW_STOCK, stock, block, 0);
    });
}

void TMFrame::OnTradeSync(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0) {
        // The book changed: every chart reads its position marks again and
        // draws them.
        ForEachSubWindow(PageWindow, [](TMultiViewChild* c, int16_t kind) {
            if (!IsChart(kind)) return;
            // The marks are loaded before the chart is drawn, otherwise it would show the old
            // positions until the next refresh. The casts then pick the drawing calls that fit the
            // class, with a plain repaint for any other chart.
            if (auto* chart = dynamic_cast<TDrawView*>(c)) chart->LoadPositionMarks();
            if (auto* trend = dynamic_cast<TRendForm*>(c)) {
                trend->RefreshChart(true);
            } else if (auto* kline = dynamic_cast<TTechForm*>(c)) {
                kline->RenderChart();
                kline->PresentChart(true);
            } else {
                c->Invalidate();
            }
        });
    } else if (wParam == kTradeLinkShowContract) {
        // The link's own copy of the bytes after the tag, ours to free.
        auto* bytes = reinterpret_cast<char*>(lParam);
        if (!bytes) return;
        // One byte more than is copied, and zeroed, so the code is terminated even when it fills
        // all 32 bytes.
        char code[33] = {};
        // The code lies at bytes 12 to 43, so the sender's block must hold at least 44 bytes.
        std::memcpy(code, bytes + 12, 32);
        // Freed as soon as the code is copied, ahead of the return below, so the block is released
        // with or without a current view.
        MemFree(bytes);
        if (!PageWindow || !PageWindow->current) return;
        ShowContractInActiveView(MapCodeToInstrument(code));
    } else if (wParam == kTradeLinkSubscriptions) {
        // Each requested contract's quote goes out at once; the rebuilt
        // subscription takes the contracts first, so their later updates
        // reach the terminal too.
        uint8_t records[kTradeLinkMaxRecords * kTradeLinkRecord];
        int32_t count = 0;
        GetTradeLinkSubscriptions(records, &count);
        for (int32_t i = 0; i < count; ++i) {
            char code[33] = {};
            std::memcpy(code, records + size_t(i) * kTradeLinkRecord + 12, 32);
            const STKPTR stock = MapCodeToInstrument(code);
            // A quote is sent only if the code was mapped, the market exists with its quote array,
            // and the index lies inside it. A record that fails any of these is passed over and
            // the rest still go out.
            TMarketData* market = stock.IsNone() ? nullptr : GetMarket(stock.market);
            if (market && market->reals && stock.index < market->stockCount)
                SendTradeLinkQuote(stock, market->reals[stock.index]);
        }
        RebuildSubscription(true);
    }
}

// An active chart switches to the contract, an active quote list moves its
// cursor to it; other views and no contract change nothing.
void TMFrame::ShowContractInActiveView(const STKPTR& stock)
{
    if (stock.IsNone() || !PageWindow || !PageWindow->current) return;
    TMultiViewChild* view = PageWindow->current;
    if (IsChart(view->attr.viewKind)) {
        // The block is taken from the contract itself and stored before the notification, so the
        // chart does not keep the block of the contract it showed before.
        view->attr.blockId = GetBlockIdOfStock(stock);
        view->Notify(NOTIFY_SHOW_STOCK, stock, int32_t(view->attr.blockId), 0);
    } else if (view->attr.viewKind == VIEW_KIND_QUOTELIST) {
        if (auto* r = dynamic_cast<TReport*>(view)) r->GotoStock(stock);
    }
}

void TMFrame::OnTradeFocusLost(LPARAM control)
{
    HWND focus = GetFocus();
    // The message names the control by its object pointer, not its window handle; the comparison
    // must use the same kind of value as the sender.
    if (control == LPARAM(XPEdit5)) {
        // The soft keys stay while the focus is in the edit or on one of the keys. Clicking a key
        // takes the focus from the edit, and hiding the panel then would remove the key under the
        // mouse.
        if (XPEdit5->HandleAllocated() && focus == XPEdit5->GetHandle()) return;
        for (TXPButton* b : SoftKeys)
            if (b->HandleAllocated() && focus == b->GetHandle()) return;
        PanelSoftKey->Visible = false;
    }
    // The order buttons' panel loses its focus colour once the focus left it.
    if (control == LPARAM(XPButton39)) {
        HWND panel = OwnerDrawPanel1->HandleAllocated() ? OwnerDrawPanel1->GetHandle() : nullptr;
        // Focus on a child window still counts as inside. When no window of this thread has the
        // focus, IsChild is false and the panel is treated as left.
        if (!panel || (focus != panel && !IsChild(panel, focus))) TradePanel->OwnerDrawPanel1Exit(nullptr);
    }
}

void TMFrame::OnServerData(WPARAM wParam, LPARAM lParam)
{
    // The high word of wParam is the kind of data, and the low word carries its arguments, read
    // whole or as two bytes. What lParam holds depends on the kind: a packed contract, a pointer
    // (31) or a market number (51).
    const uint32_t m = uint32_t(wParam) >> 16;
    const uint32_t low = uint32_t(wParam) & 0xFFFF;
    const uint8_t low8 = uint8_t(low & 0xFF), byte1 = uint8_t(low >> 8);
    // Built for every kind, but meaningful only where lParam is a packed contract; kinds 31 and 51
    // read lParam themselves.
    const STKPTR stock{int(lParam)};
    switch (m) {
    case 10: NotifyAgentsOfHistory(stock, 3, 0, low, 0); break;
    case 11: NotifyAgentsOfHistory(stock, 2, 0, low, 0); break;
    // The low byte picks the period: 1, 4 and 7 give kind 6 with 1, 5 and 60, and any other value
    // gives kind 7 with 1. The high byte is passed on unchanged. A wParam of 0x000C0204 has low
    // byte 4 and high byte 2, so the agents get kind 6, parameter 5 and 2.
    case 12: {
        uint8_t kind = 6;
        uint32_t param = 1;
        if (low8 == 4) param = 5;
        else if (low8 == 7) param = 60;
        else if (low8 != 1) kind = 7;
        NotifyAgentsOfHistory(stock, kind, param, byte1, 0);
        break;
    }
    case 18:
        // Every K-line chart is told, whatever it shows; the contract goes along so that the chart
        // can compare.
        ForEachSubWindow(PageWindow, [&](TMultiViewChild* c, int16_t kind) {
            if (kind == VIEW_KIND_KLINE) c->Notify(NOTIFY_RELOAD_BARS, stock, 0, 0);
        });
        break;
    // Here the low byte is the fourth argument and the high byte becomes the last, a yes or no.
    // The other history kinds pass 0 for that one.
    case 20: NotifyAgentsOfHistory(stock, 1, 0, low8, byte1 != 0); break;
    case 31: {
        if (!PageWindow || !lParam) break;
        int32_t packed;
        uint32_t day;
        // The block starts with the packed contract, followed by the day, four bytes each. Copying
        // them avoids any demand on the block's alignment. It is only read here, not freed.
        std::memcpy(&packed, reinterpret_cast<const void*>(lParam), 4);
        std::memcpy(&day, reinterpret_cast<const uint8_t*>(lParam) + 4, 4);
        const STKPTR which(packed);
        ForEachSubWindow(PageWindow, [&](TMultiViewChild* c, int16_t kind) {
            if (kind == VIEW_KIND_TREND) c->Notify(NOTIFY_RELOAD_MINUTES, which, int32_t(day), 0);
        });
        break;
    }
    case 51: {
        const int market = int(lParam & 0xFF);
        // Only the low byte names the market, and an index past the loaded markets is ignored
        // before any table is touched.
        if (market >= MarketCount) break;
        ReloadIndexStoreForMarket(market);
        ReinitMarket(market);
        BuildContractTable(market);
        break;
    }
    case 120:
        // System messages: the low word is the kind.
        if (low == 2 || low == 3)
            ShowRealtimeMessages(int(low));
        else if (low == 1)
            OnVersionNote();
        break;
    default: break;
    }
}

namespace {

// The maker's update log; the version number is appended.
constexpr const char* kUpdateLogAddress = "http://update.chenglanzhixi.cn/log.htm?ver=";

}  // namespace

void TMFrame::OnVersionNote()
{
    // The version the user was last told of, kept in the user folder; an
    // older program kept it in the program folder, still read until then.
    const std::string versionFile = ConfigureMgr::MakeUserPath("Version.ini").c_str();
    // A missing file or entry reads as 0, which stands for no version recorded. Only then is the
    // old place tried, so the user's own record wins.
    uint32_t stored = GetPrivateProfileIntA("General", "AppVersion", 0, versionFile.c_str());
    if (stored == 0) stored = GetPrivateProfileIntA("General", "AppVersion", 0, "..\\cfg\\Version.ini");
    // An equal or newer recorded version means there is nothing new to tell, and the system
    // messages are shown instead of the note.
    if (stored != 0 && stored >= ProgramVersion) {
        ShowSystemMessages();
        return;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%u", unsigned(ProgramVersion));
    // Recorded before the note is written and shown, so the next start takes the branch above.
    // Only the user's file is written; the old one stays as it is.
    WritePrivateProfileStringA("General", "AppVersion", number, versionFile.c_str());

    // The number is packed in decimal: the last four digits are the build, the three before them
    // the minor version, the rest the major. 50120345 gives 5, 12 and 345, shown as 5.12.345.
    const unsigned major = ProgramVersion / 10000000, minor = ProgramVersion % 10000000 / 10000,
                   build = ProgramVersion % 10000;
    // An older record means an upgrade, none at all a first use; this picks the wording and is
    // passed on to the notice.
    const bool upgraded = stored != 0;
    std::string text = std::string("URL:") + kUpdateLogAddress + number + "\r\n";
    char line[256];
    if (upgraded) {
        text += "\t\t\t软件更新提示\r\n\r\n";
        std::snprintf(line, sizeof line, "    本软件已升级到 %u.%u.%u 版。\r\n", major, minor, build);
    } else {
        text += "\t\t\t欢迎使用\r\n\r\n";
        std::snprintf(line, sizeof line, "    欢迎使用澄岚智析 %u.%u.%u 版。\r\n", major, minor, build);
    }
    text += line;
    text += std::string("    更新日志：") + kUpdateLogAddress + number + "\r\n";
    text += "    历次升级的内容可在“关于”对话框中查看。\r\n\r\n";
    SYSTEMTIME today{};
    GetLocalTime(&today);
    std::snprintf(line, sizeof line, "%u-%02u-%02u\r\n", unsigned(today.wYear), unsigned(today.wMonth),
                  unsigned(today.wDay));
    text += line;
    // CREATE_ALWAYS replaces the note of an earlier version. The notice below is asked for even if
    // the file could not be opened.
    const int file = CreateFileA(UpdateNoteFile().c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    if (file > 0) {
        DWORD done = 0;
        WriteFile(file, text.data(), DWORD(text.size()), &done);
        CloseHandle(file);
    }
    ShowUpdateNotice(upgraded);
}

void TMFrame::OnInfoRequest(WPARAM wParam, LPARAM lParam)
{
    // The low word is the request and the high word the market: 0x00030001 asks for the code table
    // update of market 3.
    const uint32_t request = uint32_t(wParam) & 0xFFFF;
    const uint32_t market = (uint32_t(wParam) >> 16) & 0xFFFF;
    auto* buffer = reinterpret_cast<uint8_t*>(lParam);
    // The market index comes with the message: only a known market is asked
    // about.
    const bool known = market < MarketCount;
    switch (request) {
    case 1:
        if (known && CurrentNormalClnt && buffer) TNormalClnt::RequestCodeTableUpdate(uint8_t(market), buffer);
        // The buffer belongs to this message and is freed whether or not the request went out, so
        // the sender must allocate it with new[] and not touch it after posting. The other
        // requests leave lParam alone.
        delete[] buffer;
        break;
    case 2:
        if (known && CurrentNormalClnt) TNormalClnt::RequestNameTable(uint8_t(market));
        break;
    case 3:
        if (known && CurrentNormalClnt) TNormalClnt::RequestBondsInfo(uint8_t(market));
        break;
    default:
        break;
    }
}

void TMFrame::OnBlockChanged(WPARAM wParam)
{
    const int32_t block = int32_t(wParam & 0xFFFF);
    if (DrawGrid1->Visible && QuoteRowBlockId == block) {
        // The remembered number and pointer are dropped before the rebuild, since the block behind
        // the pointer may have been replaced.
        QuoteRowBlockId = -1;
        QuoteRowBlock = nullptr;
        RebuildSubscription(true);
        DrawGrid1->Invalidate();
    }
    // Each quote list checks its tabs against the block tables: a tab of a
    // block that is gone no longer names it.
    ForEachSubWindow(PageWindow, [&](TMultiViewChild* c, int16_t kind) {
        if (kind == VIEW_KIND_QUOTELIST) c->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), block, 0);
    });
}

void TMFrame::OnMinMaxInfo(TMessage& m)
{
    auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
    m.Result = 0;
    if (!info) return;
    RECT w{0, 0, 0, 0};
    GetWindowRect(GetHandle(), &w);
    // The monitor under the window's centre decides. If the centre lies off every monitor the
    // handle is null, and the primary work area below is used.
    const POINT centre{(w.left + w.right) / 2, (w.top + w.bottom) / 2};
    if (HMONITOR monitor = MonitorFromPoint(centre, MONITOR_DEFAULTTONULL)) {
        MONITORINFO mi;
        if (GetMonitorInfoA(monitor, &mi) && !(mi.dwFlags & MONITORINFOF_PRIMARY)) {
            // The maximised window reaches 2 pixels past the work area on each side, which puts
            // the frame's edge off the screen: a work area of 1920 by 1040 gives a size of 1924 by
            // 1044. This branch returns without setting a minimum size or the first placement.
            info->ptMaxPosition = {-2, -2};
            info->ptMaxSize = {mi.rcWork.right - mi.rcWork.left + 4, mi.rcWork.bottom - mi.rcWork.top + 4};
            return;
        }
    }
    RECT work{0, 0, 0, 0};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) return;
    const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
    if (!PlacementSet) {
        // Set before the window is moved, because SetWindowPos can send this same message again
        // and would otherwise come back into this branch.
        PlacementSet = true;
        // Centres a 640 by 460 window in the work area: with 1920 by 1040 at the origin, left is
        // 640 and top 290. The bounds are remembered even when the window is maximised and
        // therefore not moved.
        const int left = work.left + ((workWidth - 640) >> 1);
        const int top = work.top + ((workHeight - 460) >> 1);
        RestoredBounds = {left, top, left + 640, top + 460};
        if (!IsZoomed(GetHandle()))
            SetWindowPos(GetHandle(), nullptr, left, top, 640, 460, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    info->ptMaxPosition = {-2, -2};
    info->ptMaxSize = {workWidth + 4, workHeight + 4};
    // Until the window has been restored once, it cannot be dragged smaller than its first size;
    // afterwards the limit falls to 250 by 275.
    info->ptMinTrackSize = RestoredOnce ? POINT{250, 275} : POINT{640, 460};
}

LRESULT TMFrame::HitTest(LPARAM lParam)
{
    // A maximised window has no sizing edges.
    if (IsZoomed(GetHandle())) return HTNOWHERE;
    // The halves are signed: on a monitor left of or above the primary one the coordinates are
    // negative, and 0xFFF6 must read as -10, not 65526.
    POINT p{int16_t(lParam & 0xFFFF), int16_t((lParam >> 16) & 0xFFFF)};
    ::ScreenToClient(GetHandle(), &p);
    const int W = Width, H = Height;
    // Points are measured from the client corner, so the left and top frame have negative
    // coordinates, while the right and bottom edges start 4 short of the full window size. With a
    // width of 640, x from 636 on is the right edge. The sides are tested first and settle the
    // corners, leaving only plain top and bottom.
    if (p.x < 0) return p.y < 0 ? HTTOPLEFT : p.y < H - 4 ? HTLEFT : HTBOTTOMLEFT;
    if (p.x >= W - 4) return p.y < 0 ? HTTOPRIGHT : p.y < H - 4 ? HTRIGHT : HTBOTTOMRIGHT;
    if (p.y < 0) return HTTOP;
    if (p.y >= H - 4) return HTBOTTOM;
    return HTNOWHERE;
}

void TMFrame::PaintFrame()
{
    // The window's device context covers the frame as well and starts at the window's corner, so
    // the rectangle begins at 0, 0 instead of the screen position.
    HDC dc = GetWindowDC(GetHandle());
    if (!dc) return;
    RECT w{0, 0, 0, 0};
    GetWindowRect(GetHandle(), &w);
    RECT r{0, 0, w.right - w.left, w.bottom - w.top};
    // FrameRect draws a border one pixel wide, so the rectangle shrinks by one on each side per
    // colour and the three rings lie inside one another.
    for (COLORREF c : {FrameColorOuter, FrameColorMiddle, FrameColorInner}) {
        HBRUSH brush = CreateSolidBrush(c);
        FrameRect(dc, &r, brush);
        DeleteObject(brush);
        r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    ReleaseDC(GetHandle(), dc);
}

void TMFrame::FormResize(TObject*)
{
    PlaceLineToolBox();
    if (DrawGrid1->Visible) {
        // 150 pixels of the width are kept free of the quote strip. The column width is held at 1
        // or more because it divides below.
        const int a = Width - 150;
        const int column = std::max(1, int(DrawGrid1->DefaultColWidth));
        if (a < column * DrawGrid1->ColCount) {
            // Narrowing drops the columns that no longer fit: a width of 900 leaves 750, which
            // holds 9 columns of 80 where there were 10. At least one column stays, and widening
            // the window adds none here.
            DrawGrid1->ColCount = std::max(1, a / column);
            LayoutQuoteStrip(true);
        }
        RebuildSubscription(true);
        DrawGrid1->Invalidate();
    } else {
        RebuildSubscription(true);
    }
    for (TControl* c : std::initializer_list<TControl*>{ToolBar1, PageLeftPanel, Panel2, Panel1, Panel3, Panel5,
                                                         Panel6, PageBar})
        c->Invalidate();
    // The menu bar is reached through its window handle rather than as one of the controls above;
    // FALSE leaves its background unerased.
    if (MenuBar && MenuBar->window) InvalidateRect(MenuBar->window, nullptr, FALSE);
}

// ---- the views' host ----

bool TMFrame::SetOrderContract(const STKPTR& stock, int flag)
{
    const bool found = TradePanel->SetOrderContract(stock, flag != 0);
    // Read back from the trade book whether or not the contract was found, so the form's copy
    // agrees with what the book holds after the panel's call.
    TradeInstrument = TradeBook::Instance().contract;
    return found;
}

void TMFrame::SetOrderFromChart(const STKPTR& stock, double price, int side)
{
    TradePanel->SetOrderFromChart(stock, price, char(side));
    TradeInstrument = TradeBook::Instance().contract;
}

void TMFrame::GetChartTradeMarks(const char*, const char* code, const char* convertedCode, POSITIONMARK* positions,
                                 int positionRoom, ORDERMARK* orders, int orderRoom, const STKPTR& stock)
{
    // The marks go into the caller's arrays, each passed with its room. The unnamed first argument
    // plays no part in the lookup.
    FillChartTradeMarks(stock, code, convertedCode, positions, positionRoom, orders, orderRoom);
}
