// The handlers of the main menu, the tool bar and its pop-up menu: checks
// that other parts read, the view-dependent controls, opening charts from
// the current view, zoom, colour schemes, full screen, companion programs
// and the tool bar's painting.
#include "mframe.h"
#include "view_access.h"
#include "techchart/line_toolbox.h"

#include "alerts/alarm.h"
#include "alerts/alarm_win.h"
#include "alerts/alert_list.h"
#include "alerts/modify_alert.h"
#include "alerts/quote_option_dialog.h"
#include "marketdata/market_data.h"
#include "marketdata/refer_mgr.h"
#include "timers.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/modal_flags.h"
#include "foundation/startup_env.h"
#include "foundation/user_folder.h"
#include "formula/index_dialogs.h"
#include "formula/index_manager_dlg.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "platform/base/gbk.h"
#include "platform/canvas/gdi.h"
#include "platform/files/path.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/system/shell.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "quotelists/adj_title.h"
#include "quotelists/block_editors.h"
#include "quotelists/commodity_picker.h"
#include "quotelists/hotkey_menu_text.h"
#include "quotelists/report.h"
#include "views/cmd_box.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace frame_views;

namespace {

// A missing page and a page without a current view both give null, so the handlers need only one
// test.
TMultiViewChild* CurrentOf(TMultiViewMain* page) { return page ? page->current : nullptr; }

// Lets the message loop run for a while (a view just switched settles).
void RunMessagesFor(DWORD ms)
{
    // Counted in steps of the sleep, not by the tick counter: the loop ends
    // even where the counter stands still.
    MSG m;
    // Only the sleeps are counted: 500 ms is 100 rounds of 5 ms, and the time spent in dispatched
    // handlers comes on top. Those handlers can change the current view, so callers fetch it again
    // afterwards instead of keeping a pointer across the wait.
    for (DWORD waited = 0; waited < ms; waited += 5) {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // PeekMessageA has taken WM_QUIT off the queue. It is posted again with its exit code,
            // or the program's own message loop would not see it and would run on.
            if (m.message == WM_QUIT) {
                PostQuitMessage(int(m.wParam));
                return;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        // Gives the processor away between two rounds; without it the loop would spin at full load
        // for the whole wait.
        Sleep(5);
    }
}

}  // namespace

// ---- view-dependent controls ----

void TMFrame::ShowViewControls(int group, bool show)
{
    // Groups 0 and 3 go on to the menu bar update at the end; group 2 and unknown groups return
    // before it.
    switch (group) {
    case 0:
        // In layout 1 the button stays visible whatever the view; in other layouts it comes and
        // goes with the view, as the menu item below does in each layout.
        LineBtn->Visible = SkinLayout == 1 || show;
        if (MenuItem117) MenuItem117->Visible = show;
        break;
    case 2: {
        // Only tool buttons: the menu bar stays as it is.
        const bool layout = SkinLayout == 1;
        // This one depends on the layout alone. The period buttons below also need a view that
        // asks for them.
        ToolButton16->Visible = layout;
        for (TToolButton* b : {CycleReport, CycleTrend, CycleTick}) b->Visible = layout && show;
        for (TToolButton* b : CycleButtons) b->Visible = layout && show;
        return;
    }
    case 3:
        N2->Visible = show;
        break;
    default:
        return;
    }
    // The visibility of menu items has changed, so the bar's item rectangles are computed again
    // before it is repainted; with the old ones, items would be drawn and hit at stale places.
    if (MenuBar && MenuBar->window) {
        MenuBar->CalculateItemRects();
        MenuBar->Invalidate();
    }
}

// Clears the view buttons, the period buttons and the ticks of the period menu together. The Press
// methods each set only their own part, so a button outside that part stays down until it is
// released here.
void TMFrame::ReleasePeriodButtons()
{
    for (TToolButton* b : {CycleReport, CycleTrend, CycleTick}) b->Down = false;
    for (TToolButton* b : CycleButtons) b->Down = false;
    for (TMenuItem* item : PeriodItems) item->Checked = false;
}

// Touches the three view buttons only; period buttons and their menu ticks are left to
// ReleasePeriodButtons.
void TMFrame::PressQuoteListButton()
{
    CycleTrend->Down = false;
    CycleTick->Down = false;
    CycleReport->Down = true;
}

void TMFrame::ShowDrawingTools(bool klineView)
{
    // The palette shows on a K-line chart while the button is down, and on
    // no other view.
    if (!LineToolBox) return;
    // The button is read at the time of the call, so a later press shows or hides the palette only
    // when this is called again.
    LineToolBox->Visible = klineView && LineBtn->Down;
}

// ---- the system menu ----

void TMFrame::N1Click(TObject*)
{
    // The captions are made anew from the current state on each call. State 3 offers to
    // disconnect, any other state to connect.
    C1->Caption = GetConnectionState() == 3 ? "断开连接(&D)" : "连接主站(&C)";
    char keys[HOTKEY_MENU_TEXT_SIZE] = {};
    HotKeyToText(HotKeyOfCommand(40), keys);
    char caption[64];
    // The maximised state chooses the wording and the key now assigned to command 40 fills the %s,
    // so a reassigned key shows up at the next call. Without a page the text is that for
    // enlarging.
    std::snprintf(caption, sizeof caption, PageWindow && PageWindow->maximised ? "窗口还原      %s" : "窗口放大      %s",
                  keys);
    N54->Caption = caption;
}

// The tick itself is the state: TrendChartFirst reads it from the menu item, and nothing is
// written to the settings here.
void TMFrame::MenuItem94Click(TObject*) { MenuItem94->Checked = !MenuItem94->Checked; }

// Charts already open keep their mode. CycleTrendClick compares a newly shown trend chart with
// this tick, and TickChartFirst reports it to the views.
void TMFrame::T1Click(TObject*) { T1->Checked = !T1->Checked; }

void TMFrame::N51Click(TObject*)
{
    N51->Checked = !N51->Checked;
    // Saved before the test for a page, so the choice is kept even when there are no lists to
    // update.
    ConfigureMgr::Instance()->SetInt(4, "Parameter", "ReportGridding", N51->Checked ? 1 : 0);
    if (!PageWindow) return;
    // The cast passes over sub-windows that are not quote lists.
    for (int32_t i = 0; i < PageWindow->subWindows.GetCount(); ++i)
        if (auto* list = dynamic_cast<TReport*>(PageWindow->subWindows.GetItems()[i])) {
            list->FGridLines = N51->Checked ? 1 : 0;
            // A list may not have its grid; the flag set above is stored on the list either way.
            if (list->DrawGrid1) list->DrawGrid1->Invalidate();
        }
}

void TMFrame::MenuItem100Click(TObject*)
{
    // The new state comes from this item alone and is then written to its twin N5, so the two
    // agree after each click, whichever of them was out of step.
    const bool on = !MenuItem100->Checked;
    MenuItem100->Checked = on;
    N5->Checked = on;
    ToolBar1->Visible = on;
    ConfigureMgr::Instance()->SetInt(4, "Parameter", "ToolBar", on ? 1 : 0);
}

void TMFrame::MenuItem103Click(TObject*)
{
    // Same pattern as for the tool bar: MenuItem103 decides and N6 follows.
    const bool on = !MenuItem103->Checked;
    MenuItem103->Checked = on;
    N6->Checked = on;
    StatusBar->Visible = on;
    if (on) StatusBar->Align = alBottom;
    ConfigureMgr::Instance()->SetInt(4, "Parameter", "StatusBar", on ? 1 : 0);
}

void TMFrame::N24Click(TObject*)
{
    const std::string path = ProgramFolder() + kUpdaterProgram;
    if (!StartCompanionProgram(path, {"-runbyvemo"}))
        MessageBoxA(GetHandle(), "无法启动更新程序，升级失败。  ", "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
}

void TMFrame::N54Click(TObject*)
{
    TMultiViewChild* view = CurrentOf(PageWindow);
    // Imitates a left click at client point (0, 0) of the view's command box, so enlarging and
    // restoring take the same path as a click with the mouse. Posted, so it is handled after this
    // handler has returned. A box without a window is passed over.
    if (view && view->cmdBox && view->cmdBox->window) PostMessageA(view->cmdBox->window, WM_LBUTTONDOWN, 0, 0);
}

void TMFrame::N11Click(TObject*)
{
    N11->Checked = !N11->Checked;
    if (!PageWindow) return;
    // Sets the flag on each sub-window to the new tick, overwriting what single views had.
    // UncheckLinkage goes the other way: it clears the tick and leaves the flags of the views
    // alone.
    for (int32_t i = 0; i < PageWindow->subWindows.GetCount(); ++i)
        PageWindow->subWindows.GetItems()[i]->linked = N11->Checked ? 1 : 0;
}

void TMFrame::MenuItem90Click(TObject*)
{
    if (TMultiViewChild* view = CurrentOf(PageWindow)) view->PrintView();
}

void TMFrame::MenuItem109Click(TObject*) { Close(); }

// SM_CXSCREEN and SM_CYSCREEN give the size of the primary monitor, whose origin is (0, 0); other
// monitors do not count.
RECT TMFrame::ScreenRect() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

void TMFrame::MenuItem95Click(TObject*)
{
    FullScreen = !FullScreen;
    MenuItem95->Checked = FullScreen;
    N4->Checked = FullScreen;
    if (FullScreen) {
        // The order matters: the state is saved first, then the window is made normal, and only
        // then are its bounds read. Read earlier, the bounds of a maximised window would be stored
        // as its normal size.
        FullScreenState = WindowState;
        WindowState = wsNormal;
        // Stored as edges, not as a size: Left 100 with Width 800 gives right 900, and leaving
        // full screen computes 900 - 100 = 800 again.
        FullScreenBounds = RECT{Left, Top, Left + Width, Top + Height};
        const RECT screen = ScreenRect();
        SetBounds(screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top);
        SetForegroundWindow(GetHandle());
        return;
    }
    const RECT& b = FullScreenBounds;
    // Bounds first, state second: a window that was maximised gets its normal size back before it
    // is maximised again, so a later restore finds that size.
    SetBounds(b.left, b.top, b.right - b.left, b.bottom - b.top);
    WindowState = FullScreenState;
    SetForegroundWindow(GetHandle());
    // Posted, so that the activation is handled after the change of size; wParam 1 is WA_ACTIVE.
    PostMessageA(GetHandle(), WM_ACTIVATE, 1, 0);
}

// ---- content of the current sub-window ----

void TMFrame::ContentMessage(UINT msg)
{
    // Posted to the page with the view in lParam, so the page acts on it after the click handler
    // has returned.
    if (TMultiViewChild* view = CurrentOf(PageWindow))
        PostMessageA(PageWindow->GetHandle(), msg, 0, reinterpret_cast<LPARAM>(view));
}

void TMFrame::CycleReportClick(TObject*) { ContentMessage(WM_USER + 1515); }

void TMFrame::CycleClick(TObject* Sender)
{
    // The button's Tag is its period code, the same value PressPeriodButton compares when it shows
    // which button is down.
    if (auto* b = dynamic_cast<TToolButton*>(Sender)) SwitchPeriod(int32_t(b->Tag));
}

void TMFrame::ToolButton1Click(TObject*)
{
    TMultiViewChild* view = CurrentOf(PageWindow);
    if (!view) return;
    // The target is narrowed in steps: the view's own window, then its active control if that has
    // a window, then the window inside it that really has the focus.
    HWND target = view->GetHandle();
    if (TWinControl* active = view->ActiveControl; active && active->HandleAllocated()) target = active->GetHandle();
    // The window that holds the keyboard inside the view when the class
    // library does not know it (a control's inner window, as the news
    // view's browser): a key for one of its parents would not reach it.
    if (HWND focus = GetFocus(); focus && IsChild(view->GetHandle(), focus) && IsChild(target, focus)) target = focus;
    // The lParam of 1 is the repeat count of a single key press.
    PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 1);
}

void TMFrame::ToolButton3Click(TObject*)
{
    TMultiViewMain* page = PageWindow;
    TMultiViewChild* current = CurrentOf(page);
    if (!current) return;
    const int16_t kind = current->attr.viewKind;
    // Only these four kinds can lead to a K-line chart. A K-line view is not among them, so
    // pressing the button there changes nothing.
    if (kind != VIEW_KIND_TREND && kind != VIEW_KIND_QUOTELIST && kind != VIEW_KIND_TEXT &&
        kind != VIEW_KIND_OPTIONBOARD)
        return;
    // The new view starts from the defaults of its kind; only the instrument and the block are
    // carried over from the current view.
    VIEW_ATTR_15 attr;
    InitViewAttr(VIEW_KIND_KLINE, &attr);
    attr.stock = current->attr.stock;
    attr.blockId = current->attr.blockId;
    ShowWithSteppingList(page, current, attr, true);
}

void TMFrame::CycleTrendClick(TObject*)
{
    TMultiViewMain* page = PageWindow;
    TMultiViewChild* current = CurrentOf(page);
    if (!current) return;
    const int16_t kind = current->attr.viewKind;
    if (kind == VIEW_KIND_TREND) {
        // N16Click switches between the two modes, so it is called only from tick mode; on a plain
        // trend chart it would turn tick mode on.
        if (TrendChartPort* trend = Trend(current); trend && trend->IsTickMode()) trend->N16Click(nullptr);
        return;
    }
    if (kind != VIEW_KIND_KLINE && kind != VIEW_KIND_QUOTELIST && kind != VIEW_KIND_TEXT &&
        kind != VIEW_KIND_OPTIONBOARD)
        return;
    VIEW_ATTR_15 attr;
    InitViewAttr(VIEW_KIND_TREND, &attr);
    attr.stock = current->attr.stock;
    attr.blockId = current->attr.blockId;
    TMultiViewChild* view = ShowWithSteppingList(page, current, attr, true);
    // The shown view may come up in either mode. N16Click runs only when mode and tick differ:
    // plain chart and ticked item switches, tick mode and ticked item stays. The view returned by
    // the call is used here, not the earlier current one.
    if (TrendChartPort* trend = Trend(view); trend && trend->IsTickMode() != bool(T1->Checked)) trend->N16Click(nullptr);
}

void TMFrame::ZoomCurrentView(int step)
{
    TMultiViewChild* view = CurrentOf(PageWindow);
    if (!view) return;
    // A trend chart zooms through its key handling; the other kinds get the step as a
    // notification, with its sign and size.
    if (view->attr.viewKind == VIEW_KIND_TREND) {
        // As the arrow key would: an extended key, repeat count 1.
        PostMessageA(view->GetHandle(), WM_KEYDOWN, step > 0 ? VK_UP : VK_DOWN, LPARAM(1 | 1 << 24));
        return;
    }
    view->Notify(15, STKPTR(), step, 0);
}

void TMFrame::ToolButton9Click(TObject* Sender) { N22Click(Sender); }

void TMFrame::N22Click(TObject*)
{
    // Views that are not charts are left alone.
    if (TDrawView* chart = Chart(CurrentOf(PageWindow))) chart->ReloadData();
}

// ---- the analysis menu ----

void TMFrame::MenuItem117Click(TObject*)
{
    // First the state for a view that is no K-line chart; the branch below then adjusts it.
    // Without this reset the items would keep what the last chart had set.
    W1->Visible = false;
    D3->Visible = false;
    ScaleItems[1]->Visible = true;
    TMultiViewChild* view = CurrentOf(PageWindow);
    if (KLineChartPort* kline = KLine(view)) {
        // The ex-rights state only for the shares of a stock market.
        const TMarketData* market = StockMarket(view->attr.stock);
        W1->Visible = market && market->info.kind == 0;
        for (int mode = 0; mode < 3; ++mode) {
            // The chart's own menu item is the source of the tick. If the chart has none for this
            // mode, the item here is unticked.
            TMenuItem* own = kline->ExRightsItem(mode);
            ExRightsItems[mode]->Checked = own && own->Checked;
        }
        const KLineChartPort::AnalysisState state = kline->GetAnalysisState();
        D3->Visible = state.overlaid;
        // Two items for one flag, so exactly one of them is ticked.
        OverlayAxisItems[0]->Checked = state.overlayRelative;
        OverlayAxisItems[1]->Checked = !state.overlayRelative;
        // A spread chart does not offer the middle one of the three scales.
        ScaleItems[1]->Visible = !state.spread;
        CheckPriceScaleItem(state.priceScale);
    }
    // Built again whatever the current view is, because an indicator can also be chosen from
    // another view; RefreshIndex then opens a K-line chart first.
    BuildIndexMenu(IndexMenu);
}

void TMFrame::OnKLine(void (KLineChartPort::*command)())
{
    // The command is a pointer to a member of the chart port; with no K-line chart current,
    // nothing is called.
    if (KLineChartPort* kline = KLine(CurrentOf(PageWindow))) (kline->*command)();
}

void TMFrame::N40Click(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    KLineChartPort* kline = KLine(CurrentOf(PageWindow));
    if (!item || !kline) return;
    // Tag is the mode number, as in MenuItem117Click. The chart gets its own item as sender, not
    // the one of the main menu, so its handler runs as if its own menu had been used.
    if (TMenuItem* own = kline->ExRightsItem(int32_t(item->Tag))) kline->N25Click(own);
}

void TMFrame::R1Click(TObject* Sender)
{
    // No tick is changed here: MenuItem117Click reads the axis back from the chart when it next
    // runs.
    if (auto* item = dynamic_cast<TMenuItem*>(Sender))
        if (KLineChartPort* kline = KLine(CurrentOf(PageWindow))) kline->SetOverlayAxis(int32_t(item->Tag));
}

void TMFrame::V1Click(TObject* Sender)
{
    if (auto* item = dynamic_cast<TMenuItem*>(Sender))
        if (KLineChartPort* kline = KLine(CurrentOf(PageWindow))) kline->SetPriceScale(int32_t(item->Tag));
}

void TMFrame::G1Click(TObject*)
{
    KLineChartPort* kline = KLine(CurrentOf(PageWindow));
    if (!kline) return;
    // The ticks are taken from the chart; without a K-line chart they stay as they were.
    const KLineChartPort::AnalysisState state = kline->GetAnalysisState();
    CtrlR1->Checked = state.inverted;
    S2->Checked = state.subChartsInverted;
}

void TMFrame::PressPeriodButton(int32_t code)
{
    // CycleButtons and PeriodItems run in parallel, so one index means one period in both. A code
    // that matches no Tag releases all fourteen.
    for (int i = 0; i < 14; ++i) {
        const bool on = CycleButtons[i]->Tag == code;
        CycleButtons[i]->Down = on;
        PeriodItems[i]->Checked = on;
    }
    ToolBar1->Invalidate();
}

void TMFrame::CheckPriceScaleItem(int32_t tag)
{
    // A tag outside 0 to 2 unticks all three items.
    for (int i = 0; i < 3; ++i) ScaleItems[i]->Checked = i == tag;
}

// Exactly one of the two trend buttons ends up down. Period buttons are not touched.
void TMFrame::PressTrendButtons(bool tick)
{
    CycleReport->Down = false;
    CycleTrend->Down = !tick;
    CycleTick->Down = tick;
    ToolBar1->Invalidate();
}

void TMFrame::MenuItem119Click(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    // Acts only on a K-line chart that is already current; unlike the indicator commands it does
    // not open one.
    if (KLineChartPort* kline = KLine(CurrentOf(PageWindow)); kline && item) kline->SetPeriod(int32_t(item->Tag));
}

void TMFrame::N81Click(TObject*)
{
    // The manager holds the indicator library's lock for its whole run.
    SetModalDialogFlags(true);
    RunIndexManager(this, GetHandle());
    SetModalDialogFlags(false);
}

void TMFrame::BuildIndexMenu(TMenuItem* menu)
{
    if (!menu) return;
    // The old entries go first, otherwise each rebuild would add the groups a second time.
    menu->Clear();
    CVmIndexManager* library = CVmIndexManager::GetInstance();
    for (CVmIndexGroup* group = library->GetFirstGroup(); group; group = group->next) {
        auto* sub = new TMenuItem(this);
        sub->Caption = group->name;
        menu->Add(sub);
        for (CVmIndex* index = group->firstIndex; index; index = index->next) {
            // The name is padded or cut to 16 bytes and the title to 111; with the closing zero
            // that makes 128, the size of the buffer. RefreshIndex gets the name back from these
            // leading columns, so the two must change together.
            char caption[16 + 112];
            std::snprintf(caption, sizeof caption, "%-16.16s%.111s", index->name, index->title);
            auto* item = new TMenuItem(this);
            item->Caption = caption;
            item->OnClick = [this](TObject* s) { RefreshIndex(s); };
            sub->Add(item);
        }
    }
}

void TMFrame::RefreshIndex(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item) return;
    // The caption is read before the menu can be rebuilt.
    std::string name = AnsiString(item->Caption).c_str();
    // Only the name column is used. "MACD" padded with 12 blanks becomes "MACD" and 11 blanks
    // here, and cutting from the first to the last non-blank leaves "MACD".
    name = name.substr(0, 15);
    const size_t first = name.find_first_not_of(' ');
    const size_t last = name.find_last_not_of(' ');
    // A column of blanks gives an empty name, for which nothing is applied below.
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    // The indicator needs a K-line chart, so one is opened and given half a second of messages to
    // settle. From a view that cannot lead to one, the test below still fails and the click has no
    // effect.
    if (!KLine(CurrentOf(PageWindow))) {
        ToolButton3Click(nullptr);
        RunMessagesFor(500);
    }
    if (KLineChartPort* kline = KLine(CurrentOf(PageWindow)); kline && !name.empty()) kline->ApplyIndex(name.c_str(), 1);
}

void TMFrame::N76Click(TObject*)
{
    // Either kind of chart will do here. No current view counts as kind 0, and ToolButton3Click
    // returns at once in that case; the command is sent in each case.
    if (!IsChartKind(CurrentOf(PageWindow) ? CurrentOf(PageWindow)->attr.viewKind : 0)) ToolButton3Click(nullptr);
    ExecuteCommand(67);
}

void TMFrame::N77Click(TObject*)
{
    // Stricter than N76Click: a trend chart is not enough, so it is replaced by a K-line chart
    // first.
    if (!KLine(CurrentOf(PageWindow))) ToolButton3Click(nullptr);
    ExecuteCommand(68);
}

void TMFrame::HistoryRecall(TObject* Sender)
{
    if (!Trend(CurrentOf(PageWindow))) {
        CycleTrendClick(nullptr);
        RunMessagesFor(500);
    }
    // The view is looked up again, since it may have changed during the wait. The sender is passed
    // on for the chart to tell which item was clicked.
    if (TrendChartPort* trend = Trend(CurrentOf(PageWindow))) trend->HistoryRecall(Sender);
}

void TMFrame::N75Click(TObject*)
{
    if (!Trend(CurrentOf(PageWindow))) CycleTrendClick(nullptr);
    TMultiViewChild* view = CurrentOf(PageWindow);
    // The trend port only answers whether this is a trend chart; BarfmClick belongs to the chart
    // class, so the same view is then taken as one.
    if (TDrawView* chart = Trend(view) ? Chart(view) : nullptr) chart->BarfmClick(nullptr);
}

void TMFrame::N78Click(TObject* Sender)
{
    if (!KLine(CurrentOf(PageWindow))) ToolButton3Click(nullptr);
    N81Click(Sender);
}

// ---- the tools menu ----

void TMFrame::MenuItem144Click(TObject*)
{
    auto* editor = NewForm<TEdtBlk>(this, 1, int(BLOCK_USER), int(BLOCK_USER));
    SetModalDialogFlags(true);
    editor->ShowModal();
    SetModalDialogFlags(false);
    delete editor;
    // The editor may have changed the user's blocks, so the menu that lists them is built again
    // after it closes.
    BuildUserBlockMenu();
}

void TMFrame::MenuItem143Click(TObject*)
{
    TMultiViewChild* view = CurrentOf(PageWindow);
    MenuItem145->Visible = view && view->attr.viewKind == VIEW_KIND_QUOTELIST;
}

void TMFrame::MenuItem145Click(TObject*)
{
    TMultiViewChild* view = CurrentOf(PageWindow);
    if (!view || view->attr.viewKind != VIEW_KIND_QUOTELIST) return;
    // Clicks the item of the list's own pop-up menu, so both menus run the same code; an item that
    // is not found is passed over.
    if (auto* list = dynamic_cast<TReport*>(view))
        if (ViewMenuItem* item = list->PopupMenu1.Find("N10")) item->Click();
}

void TMFrame::ColorClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    // Choosing the theme already in use does nothing, which saves reloading and restyling each
    // view.
    if (!item || int32_t(item->Tag) == LastTheme) return;
    LastTheme = int32_t(item->Tag);
    for (int i = 0; i < N33->Count; ++i) N33->Items[i]->Checked = N33->Items[i] == item;
    // Colours and fonts are loaded before anything is restyled or laid out; the other way round,
    // views would take on the old theme.
    LoadThemeColors(LastTheme);
    LoadThemeFonts(LastTheme);
    RebuildViewFonts();
    if (PageWindow) {
        for (int32_t i = 0; i < PageWindow->subWindows.GetCount(); ++i)
            PageWindow->subWindows.GetItems()[i]->ApplyStyle();
        PageWindow->Invalidate();
    }
    PageLeftPanel->Invalidate();
    // The grid keeps a copy of its background colour, so loading the theme does not change it by
    // itself.
    DrawGrid1->Color = TColor(ThemeColors[16]);
    // The fonts may have changed the size of a cell, so it is measured before the strip is laid
    // out with it.
    MeasureQuoteStripCell();
    LayoutQuoteStrip(true);
    RebuildSubscription(false);
    DrawGrid1->Invalidate();
}

void TMFrame::ToolButton15Click(TObject*)
{
    const int count = N33->Count;
    if (count < 2) return;
    int at = -1;
    for (int i = 0; i < count && at < 0; ++i)
        if (int32_t(N33->Items[i]->Tag) == LastTheme) at = i;
    // Steps to the next theme and wraps round: with three themes, position 2 leads to 0. If the
    // current theme is not in the menu, at is -1 and the first one is taken.
    ColorClick(N33->Items[at + 1 < count ? at + 1 : 0]);
}

bool TMFrame::StartProgramOfFolder(const char* fileName, const std::vector<std::string>& args, const char* failure)
{
    // The file name is relative to the program folder. False means that the failure text has
    // already been shown, so callers need no message of their own.
    if (StartCompanionProgram(ProgramFolder() + fileName, args)) return true;
    MessageBoxA(GetHandle(), failure, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
}

void TMFrame::N67Click(TObject*) { StartColourTool(GetHandle(), GetHandle()); }

void TMFrame::N30Click(TObject*)
{
    if (!ShellSucceeded(ShellExecuteA(GetHandle(), "open", UserFolder, nullptr, nullptr, SW_SHOWNORMAL)))
        MessageBoxA(GetHandle(), "无法打开用户配置文件所在的目录。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
}

void TMFrame::MenuItemNetDetectClick(TObject*)
{
    StartProgramOfFolder(kNetDetectProgram, {}, "无法启动网络诊断工具。   ");
}

void TMFrame::N21Click(TObject*)
{
    // The desktop's own calculator: the first of the known ones installed.
    for (const char* name : kCalculatorPrograms) {
        // The search gives a UTF-8 path while the start function is handed GBK, hence the
        // conversion below.
        const std::string path = FindOnSearchPath(name);
        if (path.empty()) continue;
        if (StartCompanionProgram(Utf8ToGbk(path), {})) return;
        // Only the first calculator found is tried; if it does not start, the message follows
        // instead of a try with the next name.
        break;
    }
    MessageBoxA(GetHandle(), "无法启动计算器。   ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
}

void TMFrame::N64Click(TObject*)
{
    switch (OnlineSrvMode) {
    case 0: {
        // Mode 0 needs a connection. Without one, or when the program path cannot be resolved, the
        // click passes without a message.
        if (GetConnectionState() == 0) return;
        // The user name is one argument whatever it holds.
        const std::string path = ResolveProgramPath("..\\qmrclient\\qmrclient.exe");
        if (!path.empty()) StartCompanionProgramIn(path, {"-HIDE-" + std::string(QuoteUser), "1"}, "..\\qmrclient\\");
        return;
    }
    case 1: {
        const AnsiString app =
            ConfigureMgr::Instance()->GetString(7, "Parameter", "OnlineSrvApp", kOnlineSupportProgram);
        if (app.IsEmpty()) {
            MessageBoxA(GetHandle(), "未提供在线支持程序。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
            return;
        }
        // The setting can come down from the server, so only a program of
        // this program's own folder runs (a name without a folder is one);
        // anything else is refused as a program that does not start.
        const std::string path = ResolveProgramInside(app.c_str(), ProgramFolder());
        if (path.empty() || !StartCompanionProgram(path, {}))
            MessageBoxA(GetHandle(), "启动在线支持程序失败。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return;
    }
    case 2: {
        char text[64];
        std::snprintf(text, sizeof text, "%s文件未找到或损坏  ", kForumProgram);
        StartProgramOfFolder(kForumProgram, {}, text);
        return;
    }
    default: return;
    }
}

// ---- the trading menu ----

void TMFrame::MenuItem142Click(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    // Tags count from 1 and the keys in the file from 0: Tag 3 reads Exe2 and Name2. A call
    // without a sender, as from N37Click, reads Exe0 and Name0.
    const int a = item ? int(item->Tag) - 1 : 0;
    char key[16], exe[260] = {}, name[64] = {};
    std::snprintf(key, sizeof key, "Exe%d", a);
    GetPrivateProfileStringA("CONSIGN", key, "", exe, sizeof exe, "..\\CFG\\TRADING.INI");
    std::snprintf(key, sizeof key, "Name%d", a);
    GetPrivateProfileStringA("CONSIGN", key, "", name, sizeof name, "..\\CFG\\TRADING.INI");
    // No program is configured under this number: nothing to start and nothing to report.
    if (!exe[0]) return;
    const std::string full = ResolveProgramPath(exe);
    char text[400];
    // The limit of 260 counts the closing zero, so the longest path that passes has 259 bytes.
    if (full.empty() || full.size() >= 260) {
        std::snprintf(text, sizeof text, "无法运行下单程序 %s ，安装路径太深。  ", name);
        MessageBoxA(GetHandle(), text, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return;
    }
    // Trading.ini can come down from the login server, so only a program of
    // this program's own folder runs; anything else is refused as a program
    // that does not start.
    const std::string inside = ResolveProgramInside(exe, ProgramFolder());
    // The order program starts in its own folder.
    const std::string folder = inside.substr(0, LastSeparator(inside) + 1);
    // The empty path is tested first, so the start function is not called for a refused program.
    if (inside.empty() || !StartCompanionProgramIn(inside, {}, folder)) {
        std::snprintf(text, sizeof text, "无法运行下单程序 %s 。  ", name);
        MessageBoxA(GetHandle(), text, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    }
}

void TMFrame::N37Click(TObject* Sender)
{
    // Without the trading library there is no panel to show; the first configured order program is
    // started instead.
    if (!TradingLibraryBound()) {
        MenuItem142Click(nullptr);
        ToolBar1->Invalidate();
        return;
    }
    N37->Checked = !N37->Checked;
    ToolButton17->Down = N37->Checked;
    if (N37->Checked) {
        Panel7->Visible = true;
        // Docked at the bottom, the panel shares the height with the views and needs its splitter;
        // placed otherwise it lies over them and must come to the front.
        if (Panel7->Align == alBottom) Splitter2->Visible = true;
        else Panel7->BringToFront();
        TradePanel->Panel7Resize(nullptr);
        return;
    }
    // The layout is stored while the panel is still visible, and only under the name of an
    // account; with none logged in it is not kept.
    const std::string account = TradingInvestor();
    if (!account.empty() && Panel7->Visible) WriteTradePanelLayout(account.c_str());
    Splitter2->Visible = false;
    Panel7->Visible = false;
    // The keyboard focus may have been in the panel just hidden, so it is given to the page, where
    // keys have an effect again.
    if (PageWindow && PageWindow->HandleAllocated()) ::SetFocus(PageWindow->GetHandle());
    RebuildSubscription(true);
}

// ---- alerts, time zones, information markers, quote cycling ----

void TMFrame::O1Click(TObject*) { O1->Checked = !O1->Checked; }

// Asks only while alerts are off and returns the state after the answer. The callers that open the
// alert list and the alarm window ignore the result, so those open after a No as well.
bool TMFrame::AskAlertsOn()
{
    if (!O1->Checked &&
        MessageBoxA(GetHandle(), "预警功能已禁用。要启用吗?  ", "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES)
        O1->Checked = true;
    return O1->Checked;
}

void TMFrame::S1Click(TObject*)
{
    AskAlertsOn();
    ShowAlertListDialog();
}

void TMFrame::L1Click(TObject*)
{
    AskAlertsOn();
    ShowAlarmWindow();
}

void TMFrame::ReferZoneClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item || !ReferMgr) return;
    ReferMgr->SetCurrentRefer(int32_t(item->Tag));
    // Exactly the clicked zone keeps its tick.
    for (int i = 0; i < N49->Count; ++i) N49->Items[i]->Checked = N49->Items[i] == item;
    if (!PageWindow) return;
    for (int32_t i = 0; i < PageWindow->subWindows.GetCount(); ++i) {
        TMultiViewChild* view = PageWindow->subWindows.GetItems()[i];
        // Charts are initialised again for the new zone; for a quote list it is enough to draw its
        // grid again.
        if (IsChartKind(view->attr.viewKind))
            view->InitView();
        else if (auto* list = dynamic_cast<TReport*>(view); list && list->DrawGrid1)
            list->DrawGrid1->Invalidate();
    }
}

void TMFrame::N161Click(TObject*)
{
    if (TMultiViewChild* view = CurrentOf(PageWindow)) view->Notify(19, STKPTR(), 0, 0);
}

TModalResult TMFrame::AskCyclePeriod(char (&entry)[16])
{
    TInputTextDlg dialog(this);
    dialog.Setup("循环报价时间设定", "请输入秒数:", nullptr, 0, 10);
    const int width = dialog.ClientWidth, button = dialog.Button1->Width;
    dialog.Button1->Caption = "开始循环";
    // The buttons stand either side of the middle, 4 pixels apart: width 300 and buttons of 80
    // give left edges 68 and 152, so the first one ends at 148.
    dialog.Button1->Left = width / 2 - button - 2;
    dialog.Button2->Caption = "停止循环";
    dialog.Button2->Left = width / 2 + 2;
    dialog.Button2->Cancel = false;  // Esc does not stop the cycling
    // A result of its own lets N55Click tell stopping from merely closing the dialog.
    dialog.Button2->ModalResult = mrNo;
    dialog.Edit1->Text = std::to_string(CyclePeriod).c_str();
    SetModalDialogFlags(true);
    const TModalResult result = dialog.ShowModal();
    SetModalDialogFlags(false);
    // Longer input is cut to 15 characters. The text is handed back whatever the result, so the
    // caller must look at the result first.
    std::snprintf(entry, sizeof entry, "%s", AnsiString(dialog.Edit1->Text).c_str());
    return result;
}

void TMFrame::N55Click(TObject*)
{
    char entry[16] = {};
    const TModalResult result = AskCyclePeriod(entry);
    if (result == mrOk) {
        // An empty entry keeps the old period. Text without a leading number gives 0 and negative
        // numbers are raised to 0; a period of 0 switches the cycling off below.
        if (entry[0]) CyclePeriod = uint32_t(std::max(0L, std::atol(entry)));
        ConfigureMgr::Instance()->SetInt(4, "Parameter", "PageTime", int32_t(CyclePeriod));
        QuoteCycling = CyclePeriod != 0;
    } else if (result == mrNo) {
        // Stopping keeps CyclePeriod, so the dialog offers it again next time. Any other result
        // changes neither the period nor the cycling.
        QuoteCycling = false;
    }
    // Set from the flag in each case, so the tick is also right after the dialog was just closed.
    N55->Checked = QuoteCycling;
}

// ---- tool-bar painting ----

void TMFrame::ToolBar1AdvancedCustomDraw(TToolBar*, const TRect& rect, TCustomDrawStage stage, bool&)
{
    // The background is painted once, before the buttons; painting at a later stage would cover
    // them.
    if (stage != cdPrePaint) return;
    PaintStripGradient(ToolBar1->GetCanvas()->GetHandle(), RECT{rect.left, rect.top, rect.right, rect.bottom},
                       ToolBarTop, ToolBarBottom);
}

void TMFrame::ToolBar1AdvancedCustomDrawButton(TToolBar*, TToolButton* button, TCustomDrawState state,
                                               TCustomDrawStage stage, bool& defaultDraw)
{
    if (stage != cdPrePaint) return;
    const int left = button->Left, top = button->Top, right = left + button->Width, bottom = top + button->Height;
    // A button that reaches past the bar's right edge is left to the default drawing, since
    // defaultDraw is not yet cleared here.
    if (right > ToolBar1->Width) return;
    defaultDraw = false;
    HDC dc = ToolBar1->GetCanvas()->GetHandle();
    const bool selected = state.Contains(cdsSelected);
    const bool highlighted = selected || state.Contains(cdsChecked) || state.Contains(cdsHot) ||
                             ToolBar1->HotButton() == button || button->Down;
    if (highlighted) {
        HBRUSH brush = CreateSolidBrush(HotBackground);
        HPEN pen = CreatePen(PS_SOLID, 1, CtrlBorder);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        RoundRect(dc, left, top, right, bottom, 5, 5);
        // Brush and pen must be out of the device context before they are deleted.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(brush);
        DeleteObject(pen);
    }
    // The shipped glyphs carry no text: a button with a caption shows its
    // glyph at its left and the caption beside it, one without a caption
    // its glyph in the middle.
    const bool captioned = ToolBar1->ShowCaptions && !AnsiString(button->Caption).IsEmpty();
    const int image = button->ImageIndex;
    const int w = ToolBarImageWidth, h = ToolBarImageHeight;
    int textLeft = left + 3;
    if (ToolBarBitmap && image >= 0) {
        // Centred in the button: left 10, right 50 and a 16 pixel image give x 22. The added 1
        // rounds up, so an odd spare pixel goes above the image.
        int x = captioned ? left + 3 : (left + right - w) / 2, y = (top + bottom - h + 1) / 2;
        if (selected) {
            ++x;
            ++y;
        }
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, ToolBarBitmap);
        // The images lie side by side in one bitmap: number 3 at a width of 16 starts at x 48.
        // Pixels of the colour ToolBarMask are left out, so the gradient or the highlight shows
        // through.
        TransparentBlt(dc, x, y, w, h, source, image * w, 0, w, h, ToolBarMask);
        SelectObject(source, old);
        DeleteDC(source);
        textLeft = left + 3 + w + 3;
    }
    if (!captioned) return;
    const AnsiString caption = button->Caption;
    // A pressed button moves its caption by one pixel right and down, in step with the image.
    RECT text{textLeft + (selected ? 1 : 0), top + (selected ? 1 : 0), right - 2, bottom};
    HGDIOBJ oldFont = SelectObject(dc, ToolBar1->Font->GetHandle());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    // COLORREF holds blue, green, red from the high byte down, so the disabled colour is red A1,
    // green A1, blue 92.
    const COLORREF oldColour = SetTextColor(dc, button->Enabled ? COLORREF(0) : COLORREF(0x92A1A1));
    DrawTextA(dc, caption.c_str(), int(caption.Length()), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The tool bar goes on painting with this device context, so text colour, background mode and
    // font are put back.
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

// ---- what the views ask of the main window ----

bool TMFrame::TrendChartFirst() { return MenuItem94->Checked; }

void TMFrame::UncheckLinkage() { N11->Checked = false; }

void TMFrame::CommandHotKeyText(int command, char* out, size_t size)
{
    // With no room not even the closing zero could be written; otherwise the text is cut to fit
    // and closed.
    if (!size) return;
    char keys[HOTKEY_MENU_TEXT_SIZE] = {};
    HotKeyToText(HotKeyOfCommand(command), keys);
    std::snprintf(out, size, "%s", keys);
}

// Returns 1 when an instrument was chosen, 0 when not and -1 when a picker is already open. Only a
// result of 1 writes to chosen.
int TMFrame::PickInstrument(HWND owner, uint16_t blockId, const STKPTR& current, STKPTR& chosen)
{
    // One picker at a time: the keyboard wizard hands its choice to it.
    if (OpenStockPicker) return -1;
    auto* picker = new TSelStockDlg(this, blockId, 0);
    // Owned by the window it was asked from, so that it opens in front of
    // it even when that one stays on top (the alert list).
    for (HWND w = owner; w && IsWindow(w); w = ::GetParent(w))
        if (!(GetWindowLongA(w, GWL_STYLE) & WS_CHILD)) {
            // The walk up from owner ends at the first window that is not a child. The main window
            // needs no change of owner, any other one is set as the owner.
            if (w != Handle) SetWindowLongPtrA(picker->Handle, GWL_HWNDPARENT, LONG_PTR(w));
            break;
        }
    if (!current.IsNone()) picker->SelectStock(current);
    const TModalResult result = ShowPublishedPicker(picker);
    // OK with nothing selected counts as no choice.
    const bool ok = result == mrOk && !picker->chosen.IsNone();
    // Copied out before the picker that holds it is deleted.
    if (ok) chosen = picker->chosen;
    delete picker;
    return ok ? 1 : 0;
}

bool TMFrame::AlertEngineExists() { return Alarm != nullptr; }

TMultiViewMain* TMFrame::ViewArea() { return PageWindow; }

bool TMFrame::TickChartFirst() { return T1->Checked; }

void TMFrame::OpenAlertSettings() { S1Click(nullptr); }

bool TMFrame::EditOptionColumns(HWND)
{
    auto* editor = new TAdjTitle(this);
    editor->Setup(0, 1);
    // The earlier value is put back instead of false: when another modal dialog is already
    // showing, the flag must stay set after this one closes.
    const bool was = ModalDialogShowing;
    ModalDialogShowing = true;
    const TModalResult result = editor->ShowModal();
    ModalDialogShowing = was;
    delete editor;
    return result == mrOk;
}

bool TMFrame::QuoteGridLines() { return N51->Checked; }

int TMFrame::EditAlert(HWND owner, uint8_t* record, const char* label)
{
    return record ? EditAlertRecord(owner, record, label) : -1;
}

int32_t TMFrame::AddAlert(const uint8_t* record)
{
    // Through the engine's own add: its room and a cleared trigger state.
    if (!Alarm || !record) return -1;
    // A negative result means the engine did not take the record; nothing is saved then and the
    // subscription stays as it is.
    const int32_t at = AddAlertRecord(record);
    if (at < 0) return -1;
    // Written to the file at once, before the subscription is rebuilt with the new alert in place.
    Alarm->SaveFile();
    RebuildSubscription(true);
    return at;
}
