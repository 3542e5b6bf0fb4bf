#include "mframe.h"

#include "autoorders/order_scripts.h"
#include "login_setup.h"
#include "view_kinds.h"

#include "autoorders/condition_orders.h"
#include "autoorders/condition_page.h"
#include "autoorders/order_list_actions.h"
#include "autoorders/script_queue.h"

#include "reconnect.h"

#include "alerts/alarm.h"
#include "alerts/alarm_win.h"
#include "alerts/alert_list.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "foundation/modal_flags.h"
#include "foundation/startup_env.h"
#include "foundation/user_folder.h"
#include "formula/vm_index_manager.h"
#include "marketdata/blocks.h"
#include "marketdata/data_io.h"
#include "network/net_messages.h"
#include "network/normal_clnt.h"
#include "network/socket_window.h"
#include "options/calc_center.h"
#include "platform/canvas/gdi.h"
#include "platform/files/path.h"
#include "platform/files/profile.h"
#include "platform/system/process.h"
#include "platform/system/shell.h"
#include "platform/windows/menu.h"
#include "platform/windows/screen.h"
#include "platform/windows/window.h"
#include "quotelists/smart_kb.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/tooltip.h"
#include "uitoolkit/xpflat.h"
#include "views/multi_view_main.h"
#include "views/page_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

TMFrame* MFrame = nullptr;
char TempFolder[241] = {};

namespace {

// The keyboard wizard the main window made (one per process).
TSmartKB* KeyboardWizard = nullptr;

ConfigureMgr* Settings() { return ConfigureMgr::Instance(); }

}  // namespace

TMFrame::TMFrame(TComponent* owner) : TForm(owner)
{
    MFrame = this;
    // The view makers, before any page opens.
    InstallViewKinds();
    BuildControls();
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnResize = [this](TObject* s) { FormResize(s); };
    OnCloseQuery = [this](TObject* s, bool& can) { FormCloseQuery(s, can); };
    OnClose = [this](TObject* s, TCloseAction& action) {
        FormClose(s, action);
        // The program ends with its main window.
        action = caHide;
        PostQuitMessage(0);
    };

    AppTitle = "";
    // The menu bar picks the skin folder.
    MenuBar = new EMenuBar(MainMenu1);
    Calculator = nullptr;
    RestartRequested = false;
    ApplyToolBarLayout();
    LoadSkin();
    WireBarsAndStrip();
    ServerMinute = 0;
    TradeInstrument = STKPTR();
    QuitWithoutAsking = false;
    SelectedLineTool = -1;
    InstallLineTools();
    UpdateHotKeyCaptions();
}

TSmartKB* TMFrame::KeyboardWizardForm() { return KeyboardWizard; }

void TMFrame::FreeKeyboardWizard()
{
    delete KeyboardWizard;
    KeyboardWizard = nullptr;
}

TMFrame::~TMFrame()
{
    // The controls go after this body: their events must not reach it.
    RemoveInputHandlers();
    InstallTradeAutoOrders(nullptr);
    UseOrderScriptRunner(nullptr);
    ConditionHooks() = ConditionOrderHooks();
    delete ToolTip;
    ToolTip = nullptr;
    OnResize = nullptr;
    StatusBar->OnResize = nullptr;
    WorkArea->OnResize = nullptr;
    Panel9->OnResize = nullptr;
    Timer1->OnTimer = nullptr;
    Timer2->OnTimer = nullptr;
    if (GetViewHost() == this) SetViewHost(nullptr);
    RemoveLineTools();
    delete PageWindow;
    PageWindow = nullptr;
    delete reconnection;
    reconnection = nullptr;
    delete AlartForm;
    AlartForm = nullptr;
    delete AlarmWindow;
    AlarmWindow = nullptr;
    delete Alarm;
    Alarm = nullptr;
    FreeNewsTicker();
    delete BlockGroup;
    BlockGroup = nullptr;
    delete DataIO;
    DataIO = nullptr;
    // The menu bar's pictures are the skin's, loaded by the main window.
    for (HBITMAP b : {MenuBar->background, MenuBar->rightPicture, MenuBar->minButton, MenuBar->maxButton,
                      MenuBar->restoreButton, MenuBar->closeButton})
        if (b) DeleteObject(b);
    delete MenuBar;
    MenuBar = nullptr;
    KeyboardWizard = nullptr;  // the form frees what it owns
    if (ToolBarBitmap) DeleteObject(ToolBarBitmap);
    if (StatusBackground) DeleteObject(StatusBackground);
    if (MFrame == this) MFrame = nullptr;
    if (NetNotifyWindow && HandleAllocated() && NetNotifyWindow == GetHandle()) NetNotifyWindow = nullptr;
}

void TMFrame::FormCreate(TObject*)
{
    ConfigureMgr* settings = Settings();
    // 1-2. Hooks on the trading panel's controls; digits-only edits.
    InstallWindowHooks();
    for (TXPEdit* e : {XPEditF19, XPEditF20, XPEditF21}) e->NumbersOnly = true;

    // 3. Calculator, indicator library, page list.
    Calculator = CalcCenter::GetInstance()->GetCalculator(0);
    CVmIndexManager::GetInstance()->Load();
    LoadPageList();

    // 4. The trading panel's height.
    const std::string consign = std::string(UserFolder) + "Consign.ini";
    const int minHeight = Splitter2->MinSize;
    const int height = int(GetPrivateProfileIntA("UI", "WndHeight", minHeight, consign.c_str()));
    Panel7->Height = std::max(height, minHeight);

    // 5. Trading settings before the login (binds the trading library); the
    // library posts its events to this window.
    TradePanel->EventWindow = GetHandle();
    TradePanel->LoadTradeSettings(0);
    // 6. The positions' words of the trading system just bound.
    TradePanel->ShowTradeSystemWords();

    // 7. The temporary folder; a path that does not fit stays empty.
    std::error_code ec;
    std::string temp = std::filesystem::temp_directory_path(ec).string();
    if (!ec && !temp.empty() && temp.back() != '/') temp += '/';
    TempFolder[0] = 0;
    if (!ec && temp.size() < sizeof TempFolder) std::memcpy(TempFolder, temp.c_str(), temp.size() + 1);

    // 8. The short title and the width of its panel.
    AppTitle = settings->GetString(7, "AppTitle", "Title1", "vemo");
    {
        HDC dc = ::GetDC(GetHandle());
        HFONT font = CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{0, 0};
        GetTextExtentPoint32A(dc, AppTitle.c_str(), int(AppTitle.Length()), &size);
        SelectObject(dc, old);
        DeleteObject(font);
        ::ReleaseDC(GetHandle(), dc);
        Panel5->Width = size.cx + 51;
    }

    // 9. Cycling off, trend charts first, maximised.
    QuoteCycling = false;
    MenuItem94->Checked = true;
    WindowState = wsMaximized;

    // 10-11. The keyboard wizard; no page window yet.
    if (!KeyboardWizard) KeyboardWizard = new TSmartKB(this);
    PageWindow = nullptr;

    // 12. The service item.
    if (OnlineSrvMode == 3)
        N64->Visible = false;
    else if (OnlineSrvMode == 1)
        N64->Caption = "在线支持(&Q)";
    else if (OnlineSrvMode == 2)
        N64->Caption = "沃墨论坛(&Q)";
    else
        N64->Caption = "知音桥服务(&Q)";

    // 13-14. Help menu and branding; the socket window.
    ApplyHelpMenuSettings();
    CreateSocketWindow();
    NetNotifyWindow = GetHandle();

    // 15. The login; a failure ends the start-up here. Made behind the
    // start-up login window, the frame leaves the rest to that window's end.
    if (MadeBehindLogin) return;
    if (!ShowLogin(0)) return;
    FinishStartUp();
}

void TMFrame::FinishStartUp()
{
    ConfigureMgr* settings = Settings();

    // 16. The block tables; the views may reach the main window from now on.
    BlockGroup = new TBlockGroup();
    SetViewHost(this);

    // 17-19. Trading menu, block menu, view-dependent controls.
    BuildTradeMenu();
    BuildBlockMenu();
    ShowViewControls(0, false);
    ShowViewControls(2, false);
    ShowViewControls(3, false);

    // 20. The one-second timer and the reconnection it drives.
    reconnection = new TReconnection(GetHandle());
    reconnection->connectByHand = [this] { ConnectByHand(); };
    reconnection->lightOff = [this] { SetConnectionLight(false); };
    reconnection->takeoverLog = [this] {
        if (TradePanel->TradeLogOpen()) WriteTradeLog(3072, "1|0|");
    };
    reconnection->connectedLog = [this] {
        if (TradePanel->TradeLogOpen()) WriteTradeLog(3072, "1|1|");
    };
    reconnection->refreshViews = [this] { RefreshViewsAfterConnect(); };
    LoadTimerPeriods();
    Timer1->Enabled = true;

    // 21. The real-time login.
    ConnectRealTime();

    // 22-23. Colour schemes, time zones, view options.
    BuildColourSchemeMenu();
    BuildTimeZoneMenu();
    ApplyViewOptions();

    // 24. Trading entries.
    ApplyTradeMenuState();
    PostMessageA(GetHandle(), UM_OPEN_TRADE_PANEL, 0, 0);

    // 25-27. Bars and the quote strip.
    ToolBar1->Visible = MenuItem100->Checked;
    StatusBar->Visible = MenuItem103->Checked;
    ApplyQuoteStrip();
    LoadIndexStore();
    MeasureQuoteStripCell();
    LayoutQuoteStrip(true);

    // 28-30. Menu-bar title, web menus, the menu-bar window.
    const AnsiString title = settings->GetString(7, "Parameter", "Caption", "");
    if (!title.IsEmpty()) MenuBar->SetTitle(title.c_str());
    BuildWebMenus();
    MenuBar->Create(0, WS_CHILD | WS_VISIBLE, 0, 0, Panel9->Width, Panel9->Height, Panel9->GetHandle());
    MenuBar->CalculateItemRects();
    MenuBar->OnSize(MenuBar->clientWidth, MenuBar->clientHeight);
    Panel9->OnResize = [this](TObject*) {
        if (MenuBar && MenuBar->window)
            SetWindowPos(MenuBar->window, nullptr, 0, 0, Panel9->Width, Panel9->Height, SWP_NOZORDER | SWP_NOACTIVATE);
    };

    // 31-33. Alerts, the message client, the user's web page.
    if (!Alarm) Alarm = new TAlarm();
    StartMessageClient();
    OpenUserWebPage();

    // 34. The window's last position.
    RestoreWindowPosition();

    // 35. Quote-list display values.
    SelectedRowParam = settings->GetInt(6, "UI", "SelectedRowParam", 1);
    BSZoom2 = settings->GetInt(6, "UI", "BSZoom2", 0);

    // 36-37. Test tools; the customer-service page.
    TestTool->Visible = settings->GetInt(4, "Debug", "EnableTestTools", 0) != 0;
    if (OnlineSrvMode == 0) PostMessageA(GetHandle(), UM_MENUBAR_BUTTON, 0, 0);

    // 38. The message filter and the hint handler.
    InstallInputHandlers();
}

void TMFrame::FormShow(TObject*)
{
    if (QuitWithoutAsking || PageWindow) return;
    PageWindow = new TMultiViewMain(nullptr, 0, nullptr);
    PageWindow->EmbedIn(WorkArea->GetHandle());
    PageWindow->SetBounds(0, 0, WorkArea->ClientWidth, WorkArea->ClientHeight);
    PageWindow->Show();
    BuildPageMenu(-1);
    PostMessageA(GetHandle(), UM_REQUEST_WEB_MESSAGES, 0, 0);
}

void TMFrame::WorkAreaResize(TObject*)
{
    if (PageWindow) PageWindow->SetBounds(0, 0, WorkArea->ClientWidth, WorkArea->ClientHeight);
}

void TMFrame::ApplyViewOptions()
{
    ConfigureMgr* s = Settings();
    T1->Checked = s->GetInt(4, "Parameter", "TickFirst", 1) != 0;
    MenuItem94->Checked = s->GetInt(4, "Parameter", "TrendFirst", 1) != 0;
    N51->Checked = s->GetInt(4, "Parameter", "ReportGridding", 0) != 0;
    MenuItem100->Checked = s->GetInt(4, "Parameter", "ToolBar", 1) != 0;
    MenuItem103->Checked = s->GetInt(4, "Parameter", "StatusBar", 1) != 0;
    N17->Checked = s->GetInt(4, "Parameter", "AutoSavePage", 1) != 0;
}

void TMFrame::ApplyTradeMenuState()
{
    const bool bound = TradingLibraryBound();
    N37->Visible = bound;
    N61->Visible = bound;
    if (MenuItem142->Count <= 2 && !N37->Visible) MenuItem142->Visible = false;
    N37->Checked = bound && Settings()->GetInt(4, "Parameter", "Directbysell", 1) == 0;
    ToolButton17->Down = N37->Checked;
}

void TMFrame::ApplyQuoteStrip()
{
    ConfigureMgr* s = Settings();
    Q1->Checked = s->GetInt(4, "Parameter", "QuoteBoard", 0) != 0;
    DrawGrid1->ColCount = std::max(1, int(s->GetInt(4, "Parameter", "QuoteCol", 2)));
    DrawGrid1->Color = TColor(ThemeColors[16]);  // COLOR17
    DrawGrid1->Visible = Q1->Checked;
    PanelQuickDeal->Color = TColor(ToolBarBottom);
    Splitter1->Color = TColor(Splitter);
    Splitter1->Visible = Q1->Checked;

    AnsiString name = s->GetString(4, "Parameter", "QuoteBlock", "");
    if (name.Length() > 511) name = name.SubString(1, 511);
    QuoteRowBlock = FindBlockByName(name.c_str());
    QuoteRowBlockId = QuoteRowBlock ? QuoteRowBlock->blockId : -1;
    Splitter2->Color = TColor(Splitter);
}

void TMFrame::RestoreWindowPosition()
{
    AnsiString pos = Settings()->GetString(4, "Parameter", "WndPos", "");
    if (pos.Length() > 511) pos = pos.SubString(1, 511);
    if (pos.IsEmpty() || pos[0] == '1' || pos[0] == '2') return;
    int state = 0, left = 0, top = 0, width = 0, height = 0;
    if (std::sscanf(pos.c_str(), "%d,%d,%d,%d,%d", &state, &left, &top, &width, &height) != 5) return;
    RECT r{left, top, left + width, top + height};
    if (width <= 249 || height <= 274 || !MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) return;
    SendMessageA(GetHandle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    WindowState = wsNormal;
    SetWindowPos(GetHandle(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TMFrame::StartMessageClient()
{
    // By its full path in the program folder, the window handle its only
    // argument; a missing client is not reported.
    const std::string self = GetModuleFileNameA();
    const size_t cut = LastSeparator(self);
    if (self.empty() || cut == std::string::npos) return;
    const std::string path = self.substr(0, cut) + "\\VemoMsgr.dll";
    char handle[24];
    std::snprintf(handle, sizeof handle, "%u", unsigned(reinterpret_cast<uintptr_t>(GetHandle())));
    StartCompanionProgram(path, {handle});
}

void TMFrame::OpenUserWebPage()
{
    char address[512] = {};
    GetPrivateProfileStringA("UserInfo", "UserWeb", "", address, sizeof address, "..\\cfg\\usersetting.ini");
    if (address[0]) StartBrowser(address);
}

void TMFrame::WndProc(TMessage& message)
{
    LRESULT handled;
    if (reconnection && reconnection->HandleMessage(message.Msg, message.WParam, message.LParam, &handled)) {
        message.Result = handled;
        return;
    }
    if (HandleHubMessage(message)) return;
    if (message.Msg == WM_DESTROY) {
        Timer1->Enabled = false;
        delete reconnection;
        reconnection = nullptr;
        delete PageWindow;
        PageWindow = nullptr;
    }
    TForm::WndProc(message);
    if (!RestoredOnce && message.Msg == WM_SYSCOMMAND && (message.WParam & 0xFFF0) == SC_RESTORE) RestoredOnce = true;
}

void TMFrame::WriteTradeLog(int code, const char* text)
{
    TradePanel->WriteTradeLog(code, text);
}

// ---- ViewHost ----

void TMFrame::ClearDialogOpenFlag() { ModalDialogOpen = false; }

void TMFrame::SetModalDialogFlags(bool on)
{
    ModalDialogOpen = on;
    ModalDialogShowing = on;
}

std::string TMFrame::SkinFolder()
{
    char folder[48];
    std::snprintf(folder, sizeof folder, ".\\skin\\%i\\%i\\", SkinLayout, SkinIndex);
    return folder;
}

bool TMFrame::AutoSavePage() { return N17->Checked; }

namespace {

// Fills a pop-up menu from a view's description, numbering the entries
// from id; the entries by id in chosen.
UINT FillViewMenu(HMENU menu, ViewMenuItem& item, UINT id, std::vector<ViewMenuItem*>& byId)
{
    for (ViewMenuItem& child : item.items) {
        if (!child.visible) continue;
        if (child.caption == "-") {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const UINT state = child.enabled ? MF_ENABLED : MF_GRAYED;
        if (!child.items.empty()) {
            HMENU sub = CreatePopupMenu();
            id = FillViewMenu(sub, child, id, byId);
            AppendMenuA(menu, MF_POPUP | state, UINT_PTR(sub), child.caption.c_str());
            continue;
        }
        byId.push_back(&child);
        AppendMenuA(menu, MF_STRING | state, id++, child.caption.c_str());
    }
    return id;
}

}  // namespace

void TMFrame::PopupMenu(ViewMenuItem& menu, int x, int y)
{
    HMENU popup = CreatePopupMenu();
    std::vector<ViewMenuItem*> byId;
    FillViewMenu(popup, menu, 1, byId);
    const UINT chosen = UINT(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, x, y, 0,
                                            GetHandle(), nullptr));
    DestroyMenu(popup);
    if (chosen >= 1 && chosen <= byId.size()) byId[chosen - 1]->Click();
}
