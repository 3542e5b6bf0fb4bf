// The main window of the terminal: the one form of the program. It logs in,
// builds its menus, tool bar, page bar, quote strip and status bar from the
// settings and the skin, and holds the page window in its work area.
#pragma once
#include "order_keys.h"

#include "marketdata/stkptr.h"
#include "uitoolkit/menubar.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "vcl/vcl.h"
#include "autoorders/check_list.h"
#include "autoorders/stop_entry.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"
#include "views/view_host.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TMultiViewMain;
class OrderListActions;
class TConditionOrderPage;
class OrderScriptRunner;
class KLineChartPort;
class TLineToolBox;
class LineToolHost;
class TReconnection;
class TDataIO;
class TClientRight;
class TBlockGroup;
class CommonCalculator;
class TOwnerDrawPanel;
class TXPListView;
class TXPComboBox;
class TXPEdit;
class TXPButton;
class TXPTreeView;
class TXPRichEdit;
class TAlarmWin;
class TSysMsgDlg;
class TQQMsgDlg;
class TSmartKB;
class Thotkeydlg;
class TTreeNode;
class TMultiViewChild;
class EToolTip;
struct BLOCKINFO;
struct VIEW_ATTR_15;
struct STKREAL;
struct STKINFO;

// The page window's host area and what the views ask of the main window.
class TMFrame : public TForm, public ViewHost {
public:
    explicit TMFrame(TComponent* owner);
    ~TMFrame() override;

    // ---- events of the form ----
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);

    // ---- shut-down (shutdown.cpp) ----
    // Whether the window may close: asks to leave, or to save the default
    // page under a name of its own.
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    // Stops the timers and links, writes the window's settings, layout and
    // last page, and frees what hangs off the main window, in order.
    void FormClose(TObject* Sender, TCloseAction& Action);
    // Asks this user's running customer-service client to end.
    void CloseServiceClient();
    // The trading library as the main window sees it: the account
    // (investor) id, empty when none is logged in or no library is bound,
    // and its finalise call (nothing without a bound library).
    virtual std::string TradingInvestor();
    virtual void FinalizeTrading();
    // Whether the trading library is bound (its entry points were found).
    virtual bool TradingBound();
    // Writes the trading panel's layout into the account's Consign.ini
    // (and the docked height into the user's); nothing for an id that is
    // not a plain folder name.
    void WriteTradePanelLayout(const char* account);
    // The trade panel on Panel7: its controls, settings reads and event log.
    std::unique_ptr<TTradePanel> TradePanel;
    // The order-script runner every automatic order goes through, and what
    // the trade panel's login and close reach of the automatic orders.
    std::unique_ptr<OrderScriptRunner> OrderScripts;
    std::unique_ptr<TradeAutoOrders> AutoOrders;
    // The pre-trading check list on the trade panel's page, and the ways
    // from the position list into the stop-order dialog.
    std::unique_ptr<TAutoOrderCheckList> CheckList;
    std::unique_ptr<TStopOrderEntry> StopEntry;
    // Set once FormClose has run.
    bool ClosedDown = false;
    // Frees the keyboard wizard the main window made.
    static void FreeKeyboardWizard();
    // Full-screen mode and what it keeps to come back (menu and tool-bar
    // handlers).
    bool FullScreen = false;
    TWindowState FullScreenState = wsNormal;
    RECT FullScreenBounds{0, 0, 0, 0};

    // ---- menu and tool-bar handlers (menu_handlers.cpp, menu_controls.cpp) ----
    // The items and buttons of these handlers and their events.
    void BuildHandlerControls();
    // Gives the tool buttons room for a glyph beside the widest caption.
    void FitToolButtonsToGlyphs();
    TImageList* ToolBarImages = nullptr;
    void N1Click(TObject* Sender);
    void MenuItem94Click(TObject* Sender);
    void T1Click(TObject* Sender);
    void N51Click(TObject* Sender);
    void MenuItem100Click(TObject* Sender);
    void MenuItem103Click(TObject* Sender);
    void N24Click(TObject* Sender);
    void N54Click(TObject* Sender);
    void N11Click(TObject* Sender);
    void MenuItem90Click(TObject* Sender);
    void ContentMessage(UINT msg);
    void MenuItem117Click(TObject* Sender);
    void MenuItem119Click(TObject* Sender);
    void N81Click(TObject* Sender);
    void BuildIndexMenu(TMenuItem* menu);
    void RefreshIndex(TObject* Sender);
    void MenuItem143Click(TObject* Sender);
    void MenuItem145Click(TObject* Sender);
    void ColorClick(TObject* Sender);
    void N67Click(TObject* Sender);
    void N30Click(TObject* Sender);
    void N22Click(TObject* Sender);
    void MenuItemNetDetectClick(TObject* Sender);
    void N21Click(TObject* Sender);
    void N64Click(TObject* Sender);
    void ToolButton1Click(TObject* Sender);
    void CycleTrendClick(TObject* Sender);
    void ToolButton3Click(TObject* Sender);
    // Zoom by one step in (+1) or out (-1): the two zoom buttons.
    void ZoomCurrentView(int step);
    void ToolButton15Click(TObject* Sender);
    void CycleReportClick(TObject* Sender);
    void CycleClick(TObject* Sender);
    void O1Click(TObject* Sender);
    void MenuItem144Click(TObject* Sender);
    // The special-features items: a K-line chart first when the current
    // view is not one (or, for the overlay, not a chart either).
    void N76Click(TObject* Sender);
    void N77Click(TObject* Sender);
    void N78Click(TObject* Sender);
    void L1Click(TObject* Sender);
    // Asks to switch the alerts on while they are off; true when they are on.
    bool AskAlertsOn();
    void ReferZoneClick(TObject* Sender);
    void N161Click(TObject* Sender);
    // The quote-cycling dialog: its answer (mrOk start, mrNo stop, anything
    // else no change) and entry; replaceable for tests.
    virtual TModalResult AskCyclePeriod(char (&entry)[16]);
    void ToolBar1AdvancedCustomDraw(TToolBar* Sender, const TRect& rect, TCustomDrawStage stage, bool& defaultDraw);
    void ToolBar1AdvancedCustomDrawButton(TToolBar* Sender, TToolButton* button, TCustomDrawState state,
                                          TCustomDrawStage stage, bool& defaultDraw);
    // The screen the window goes full-screen over (replaceable for tests).
    virtual RECT ScreenRect();
    // Starts a companion program of the program folder by its absolute
    // path; false (after the message box) when it did not start.
    bool StartProgramOfFolder(const char* fileName, const std::vector<std::string>& args, const char* failure);
    // Companion program files in the program folder.
    static constexpr const char* kUpdaterProgram = "vmupdate.exe";
    static constexpr const char* kNetDetectProgram = "netdetect.exe";
    static constexpr const char* kForumProgram = "vmforum.exe";
    static constexpr const char* kOnlineSupportProgram = "netservice.exe";

    TToolButton *ToolButton8 = nullptr, *ToolButton16 = nullptr;
    TToolButton *CycleReport = nullptr, *CycleTrend = nullptr, *CycleTick = nullptr;
    TToolButton* CycleButtons[14] = {};  // Cycle1 ... Cycle14
    TMenuItem *N24 = nullptr, *N54 = nullptr, *N11 = nullptr, *MenuItem90 = nullptr, *MenuItem109 = nullptr;
    TMenuItem* MenuItem117 = nullptr;  // "分析"
    TMenuItem* PeriodItems[14] = {};   // MenuItem119 ... (by the order of CycleButtons)
    TMenuItem *N81 = nullptr, *IndexMenu = nullptr;
    TMenuItem *MenuItem145 = nullptr, *N67 = nullptr, *N30 = nullptr, *N22 = nullptr, *MenuItemNetDetect = nullptr,
              *N21 = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem *N4 = nullptr, *N5 = nullptr, *N6 = nullptr, *C3 = nullptr;
    TMenuItem *N70 = nullptr, *N70IndexMenu = nullptr, *NewsMenu = nullptr;
    TMenuItem *N55 = nullptr, *L1 = nullptr, *S1 = nullptr, *N161 = nullptr;
    // The page menu's content and sub-window items: split, show a view
    // kind, close (messages to the page window for the current view).
    TMenuItem *N58 = nullptr, *N59 = nullptr, *N14 = nullptr, *T5 = nullptr, *TICK1 = nullptr, *N15 = nullptr,
              *N16 = nullptr, *N57 = nullptr;
    // The analysis menu's chart items: ex-rights state (N40 ... by mode
    // 0 none, 1 forward, 2 backward), overlay axis (0 relative, 1
    // absolute), interval statistics, price scale (by tag 0 numeric, 1
    // percent, 2 logarithmic), axis inversion, indicator parameters and
    // reference lines.
    TMenuItem *W1 = nullptr, *ExRightsItems[3] = {}, *D3 = nullptr, *OverlayAxisItems[2] = {}, *Q2 = nullptr;
    TMenuItem *ScaleItems[3] = {}, *G1 = nullptr, *CtrlR1 = nullptr, *S2 = nullptr, *MenuItem127 = nullptr,
              *R3 = nullptr;
    void N40Click(TObject* Sender);
    void R1Click(TObject* Sender);
    void V1Click(TObject* Sender);
    void G1Click(TObject* Sender);
    // The analysis items that act on a K-line chart only.
    void OnKLine(void (KLineChartPort::*command)());
    // The news menu's system messages, the special features' history
    // recall (Tag 0 today ... 9 the last 10 days, 10 a chosen date) and the
    // price-volume page.
    TMenuItem *N52 = nullptr, *HistoryItems[11] = {}, *N75 = nullptr;
    void HistoryRecall(TObject* Sender);
    void N75Click(TObject* Sender);
    // The tools items: O2 the display options, OptionFilt the option filter,
    // N71 the screen capture, Y1 the period order and N35 the hot-key editor.
    TMenuItem *N71 = nullptr, *O2 = nullptr, *Y1 = nullptr, *N35 = nullptr, *OptionFilt = nullptr;
    // "快捷键(&K)": shows the list of built-in keys, or closes and frees it
    // when it shows.
    void N47Click(TObject* Sender);
    // "热键定义(&H)": the hot-key editor; after its OK the menu captions
    // show the new keys.
    virtual void N35Click(TObject* Sender);
    // The list of built-in keys while it exists.
    Thotkeydlg* HotKeyListDlg = nullptr;
    // The calculators tried in order, the first found on the search path.
    static constexpr const char* kCalculatorPrograms[] = {"gnome-calculator", "kcalc", "galculator", "xcalc"};

    // ---- test tools (test_tools.cpp) ----
    void BuildTestTools();
    void O3Click(TObject* Sender);
    void N84Click(TObject* Sender);
    void OnAvgCalcModeClick(TObject* Sender);
    void E1Click(TObject* Sender);
    void KH1Click(TObject* Sender);
    void T2Click(TObject* Sender);
    void N111Click(TObject* Sender);
    void S3Click(TObject* Sender);
    void T4Click(TObject* Sender);
    void V2Click(TObject* Sender);
    void R4Click(TObject* Sender);
    void V3Click(TObject* Sender);
    // The average-price mode the trend charts use: -1 the server's price and
    // the market's own mode, else 1, 2 or 0 by the checked item.
    int AveragePriceMode() const;
    // The market selection of the simulation items: the chosen market index,
    // or -1 when cancelled (replaceable: the dialog comes with the alerts
    // and messages round).
    virtual int ChooseMarket();
    TMenuItem *O3 = nullptr, *N83 = nullptr, *N84 = nullptr, *AvgModes[3] = {}, *E1 = nullptr, *KH1 = nullptr,
              *T2 = nullptr, *N111 = nullptr, *T3 = nullptr, *S3 = nullptr, *T4 = nullptr, *V2 = nullptr, *D2 = nullptr,
              *R4 = nullptr, *V3 = nullptr;

    // ---- skin and tool-bar layout (skin.cpp) ----
    void LoadSkin();
    void StatusBarResize(TObject* Sender);
    void ApplyToolBarLayout();

    // ---- menus built at start-up (startup_menus.cpp) ----
    void BuildBlockMenu();
    void BuildUserBlockMenu() override;
    void BuildTradeMenu();
    void BuildColourSchemeMenu();
    void BuildTimeZoneMenu();
    void BuildWebMenus();
    void BuildWebMenu(const char* prefix, TMenuItem* menu, bool top);
    void ApplyHelpMenuSettings();
    void ApplyBrandingTexts();
    void NClick(TObject* Sender);
    void OnBlockTreeClick(TObject* Sender);
    // A block chosen from the menu: shown in a quote list of the page.
    void ShowBlock(int blockId);

    // ---- web links (web_links.cpp) ----
    void StartBrowser(const char* address);
    void WebClick(TObject* Sender);
    // The web menus themselves (their Wap address).
    void WebMenuClick(int menuNumber);
    void N92Click(TObject*) { WebMenuClick(1); }
    void N91Click(TObject*) { WebMenuClick(2); }
    void N90Click(TObject*) { WebMenuClick(3); }
    void N50Click(TObject*) { WebMenuClick(4); }
    void N93Click(TObject*) { WebMenuClick(5); }
    void N25Click(TObject*) { WebMenuClick(6); }
    void MenuItem167Click(TObject* Sender);
    void N66Click(TObject* Sender);
    void F1Click(TObject* Sender);
    // The web menu (1-6) that holds the item, 0 for none.
    int WebMenuNumberOf(TMenuItem* item) const;

    // ---- window hooks (window_hooks.cpp) ----
    void InstallWindowHooks();

    // ---- the login (login_setup.cpp) ----
    // Runs the login window (mode 0 at start-up, 1 when connecting again);
    // 1 when the program goes on (logged in or offline), 0 otherwise.
    int ShowLogin(int mode);
    // The program's start: the start-up login window goes on screen first
    // and the main window is made behind it, before the login window takes
    // any input; the start-up then goes on as FormCreate would after its
    // login. Null when making the main window failed (the failure is thrown).
    static TMFrame* CreateBehindLogin();
    // What follows the login window's result (mode as ShowLogin): 1 when
    // the program goes on, 0 otherwise.
    int TakeLoginResult(int mode, int result);
    // The start-up after a login that lets the program go on.
    void FinishStartUp();
    // The two steps of the login thread: the information client with its
    // downloads (0 or the failure code it reported), then the market tables
    // and the quote client (non-zero on success).
    int StartNormalClient(HWND dialog, int mode);
    int CreateDataClients(TClientRight* dialog);
    // Logs the quote client the login made in with the kept user name; on
    // failure tells the user and drops that client.
    void ConnectRealTime();
    // Connecting again by hand while a client is missing: drops what is
    // left, runs the login window in mode 1 and logs the new quote client in.
    void ConnectByHand();

    // ---- ViewHost ----
    HWND MainWindowHandle() override { return HandleAllocated() ? GetHandle() : nullptr; }
    bool SetOrderContract(const STKPTR& stock, int flag) override;
    // A chart's price: the instrument becomes the order panel's contract and
    // the price its order price (no longer a price word).
    void SetOrderFromChart(const STKPTR& stock, double price, int flag) override;
    void ShowViewControls(int group, bool show) override;
    void ShowDrawingTools(bool klineView) override;
    void ReleasePeriodButtons() override;
    // The period buttons and items follow the chart's period; the scale
    // items its price scale; the trend and tick buttons the trend chart.
    void PressPeriodButton(int32_t code) override;
    void CheckPriceScaleItem(int32_t tag) override;
    void PressTrendButtons(bool tick) override;
    void PressQuoteListButton() override;
    bool TrendChartFirst() override;
    void UncheckLinkage() override;
    void CommandHotKeyText(int command, char* out, size_t size) override;
    int PickInstrument(HWND owner, uint16_t blockId, const STKPTR& current, STKPTR& chosen) override;
    bool AlertEngineExists() override;
    TMultiViewMain* ViewArea() override;
    bool TickChartFirst() override;
    void OpenAlertSettings() override;
    bool EditOptionColumns(HWND owner) override;
    bool QuoteGridLines() override;
    bool OpenDisplayOptions(HWND owner, int page, int viewKind, const STKPTR& stock) override;
    void RestyleQuoteViews() override;
    void RepaintChartPanels() override;
    int EditAlert(HWND owner, uint8_t* record, const char* label) override;
    // The trend chart's average-price mode: the test-tool menu's state.
    int32_t AveragePriceMenu() override;
    int32_t AddAlert(const uint8_t* record) override;
    void ClearDialogOpenFlag() override;
    void PopupMenu(ViewMenuItem& menu, int x, int y) override;
    std::string SkinFolder() override;
    bool AutoSavePage() override;
    // The drawing-tool palette shows.
    bool DrawingToolsShown() override;
    // The drawing-tool button: makes the palette on first use (a child of
    // this window at its top right), then shows it while the button is down
    // on a K-line chart and hides it otherwise.
    void LineBtnClick(TObject* sender);
    // The palette's place: 83 wide, 204 from the right, 52 from the top.
    void PlaceLineToolBox();
    void InstallLineTools();
    // The menu "画线工具": the tools by code (Tag), checked as the palette's
    // buttons when it opens; a tool shows the palette as the button does and
    // selects it, "全部删除" asks, "螺历" switches the chart's table.
    void BuildLineToolMenu(TMenuItem* menu);
    void MenuItem128Click(TObject* sender);
    void LineClick(TObject* sender);
    void Line28Click(TObject* sender);
    void RemoveLineTools();
    void SetModalDialogFlags(bool on) override;
    // Notify (code, key, a, b) on every initialised sub-window with a view,
    // last to first; code 10 for the quote strip's block rebuilds the strip.
    void BroadcastToViews(int code, const STKPTR& stock, int32_t a, int32_t b) override;
    void GetChartTradeMarks(const char* account, const char* code, const char* convertedCode, POSITIONMARK* positions,
                            int positionRoom, ORDERMARK* orders, int orderRoom, const STKPTR& stock) override;
    // The K-line chart's overlay (mode 1) and spread (mode 2) picker: the
    // commodity picker with the row of that use (chart_host.cpp).
    int PickChartInstrument(HWND owner, int mode, uint16_t blockId, const STKPTR& current, ChartPick& pick) override;
    // A chart's order request: the simple order panel's buy or sell button,
    // by its offset box.
    void PlaceOrderFromChart() override;

    // ---- message hub (message_hub.cpp) ----
    void FormResize(TObject* Sender);
    // The real-time subscription is built again from every source, at most
    // 256 keys (incremental: only the changes are sent; subscription.cpp).
    // Every call is counted, whether or not it could send, and its kind kept.
    void RebuildSubscription(bool incremental);
    int32_t SubscriptionRebuilds = 0;
    bool LastRebuildIncremental = false;
    // Bit 0 the information client exists, bit 1 the quote client.
    static int GetConnectionState();
    // The connection light: Panel5's Tag 1 and hint of the connection, or
    // 0 and "未联机".
    void SetConnectionLight(bool on);

    // ---- data events (data_events.cpp) ----
    void OnDataEvent(WPARAM wParam, LPARAM lParam);
    // The stages of a pushed quote after the views, in their order; each
    // may be replaced (the trace of a test, a feature's own handling).
    virtual void CheckStopOrders(const STKPTR& stock, const STKREAL& quote, const STKINFO& info);
    virtual void FillOrderPrice(const STKPTR& stock, const STKREAL& quote);
    virtual void CheckAlertQuote(const STKPTR& stock, const STKREAL& quote);
    virtual void NotifySeriesOfQuote(const STKPTR& stock, const STKREAL& quote, uint32_t flags);
    virtual void InvalidateIndexPanel();
    virtual void UpdateQuoteStrip(const STKPTR& stock);
    // The previous server clock (minutes since midnight, UTC).
    int32_t LastClockMinute = 0;
    // Markets whose code table the one-second timer reloads after a random
    // delay (set when such a market opens).
    bool MarketReloadPending[128] = {};
    // The status bar's index instruments (the first entries of the index
    // store; none: STKPTR()).
    static constexpr int kIndexStoreRoom = 8;
    STKPTR IndexStore[kIndexStoreRoom];
    int32_t IndexStoreLoads = 0;
    void LoadIndexStore();

    // ---- market refresh (market_refresh.cpp) ----
    void RefreshMarket(int marketIndex);
    void ReloadIndexStoreForMarket(int marketIndex);
    void ReinitMarket(int marketIndex);
    // The trading panel's contract table after a re-initialised market.
    void BuildContractTable(int marketIndex);

    // ---- timers, connect command and password change (timers.cpp,
    // connect_command.cpp, password_change.cpp; the subscription above is
    // in subscription.cpp) ----
    // One second: keep-alives, the connection light and reconnection, view
    // ticks, code-table reloads, the trading panel's idle work.
    void Timer1Timer(TObject* Sender);
    // 30 ms: the settling of a wheel scroll and the news ticker; it stops
    // itself while there is neither.
    void Timer2Timer(TObject* Sender);
    // Starts that timer again (a headline or a wheel step), unless the
    // program is closing down.
    void WakeTimer2();
    // Setting.ini [Parameter] SortTime, PageTime and RefreshTime.
    void LoadTimerPeriods();
    // The menu item "连接主站(&C)": connects while a client is missing,
    // else asks and disconnects.
    void C1Click(TObject* Sender);
    // An automatic re-login finished (WM_USER+1709).
    void OnReloginDone();
    // The views' part of a connection up: server rankings asked again,
    // chart history blocks mapped back, else the subscription rebuilt.
    void RefreshViewsAfterConnect();
    // The menu item "修改密码(&P)".
    void N73Click(TObject* Sender);
    TMenuItem* C1 = nullptr;   // "连接主站(&C)"
    TMenuItem* N73 = nullptr;  // "修改密码(&P)"
    // The tick count of the last wheel step on a quote list (0: none).
    uint32_t WheelSettleTick = 0;
    // The trading panel's idle work of a tick: the automatic lock and the
    // return of the keyboard focus to the order buttons.
    void TradeIdleWork();
    // Locks the trading panel (its lock button's action).
    virtual void OnTradeLockClick(TObject* Sender);

    // The trading panel's per-second work.
    virtual void TradeTimerTick();

    // ---- named controls ----
    TPanel* Panel9;  // host of the menu bar
    TToolBar* ToolBar1;
    TToolButton *ToolButton1, *ToolButton2, *ToolButton3, *ToolButton4, *ToolButton5, *ToolButton14,
        *ToolButton9, *ToolButton6, *ToolButton7, *ToolButton15, *ToolButton23, *LineBtn, *ToolButton19,
        *ToolButton18, *ToolButton17;
    TPanel* PagePanel;
    TPanel* PageLeftPanel;
    TToolBar* PageBar;
    TToolButton* PageButtons[13];  // Page1 ... Page13
    TToolButton* PageOther;
    TDrawGrid* DrawGrid1;  // the quote strip
    TSplitter* Splitter1;
    TPanel* StatusBar;
    TOwnerDrawPanel *Panel2, *Panel1, *Panel3, *Panel5, *Panel6;
    TOwnerDrawPanel* Panel7;  // the trading panel (hidden)
    TSplitter* Splitter2;
    TPanel* PanelQuickDeal;
    TXPListView *XPListView1, *XPListView2, *XPListView3, *XPListViewConditionOrder, *XPListView5;
    TXPComboBox *ComboBox1001, *ComboBox1;
    TXPComboBox *ComboBoxHedge, *ComboBoxHedge2;
    TPanel* Panel13;
    TXPRichEdit* XPRichEdit1;
    TXPEdit *XPEditF19, *XPEditF20, *XPEditF21;
    TXPEdit* XPEdit1002;  // the simple panel's order price
    TXPEdit* XPEdit5;     // the trade password
    TPanel* PanelSoftKey;  // the soft keyboard of the trade password
    TXPButton* SoftKeys[11];  // XPButton7 ... XPButton17
    TXPButton* XPButton39;  // "查可开"
    TOwnerDrawPanel* OwnerDrawPanel1;  // the order buttons
    TXPTreeView* XPTreeView1;
    TLabel *Label32, *Label34, *Label35, *Label38, *Label41;
    TPanel* WorkArea;  // the page window's area
    TMainMenu* MainMenu1;
    TMenuItem* N1;  // "系统"
    TMenuItem *MenuItem94, *T1, *N51, *MenuItem100, *MenuItem103, *Q1;
    TMenuItem* O1;  // "预警开关(&O)"
    TMenuItem* PageMenu;  // "页面"
    TMenuItem* N17;
    TMenuItem* N2;  // "板块"
    TMenuItem *N92, *N91, *N90, *N50, *N93, *N25;
    TMenuItem *MenuItem142, *N37, *N61;
    TMenuItem *MenuItem143, *N33, *N49, *TestTool;
    TMenuItem* HelpMenu;
    TMenuItem *MenuItem167, *N66, *N47, *N62, *N63, *MenuItem170, *N68, *N64, *F1, *N72;
    TTimer *Timer1, *Timer2, *Timer3;

    // ---- members shared by the main window's parts ----
    bool QuoteCycling = false;
    bool QuitWithoutAsking = false;
    AnsiString AppTitle;
    COLORREF ToolBarTop = 0xFFFFFF, ToolBarBottom = 0xFFFFFF, ToolBarMask = 0xFFFFFF;
    COLORREF PageBarTop = 0xFFFFFF, PageBarBottom = 0xFFFFFF, PageBarSelectedTop = 0xFFFFFF,
             PageBarSelectedBottom = 0xFFFFFF, PageBarNormalTop = 0xFFFFFF, PageBarNormalBottom = 0xFFFFFF;
    COLORREF PageBarText = 0, PageBarHotText = 0;
    COLORREF StatusCol = 0, StatusText = 0, StatusTextRed = 0, StatusTextGreen = 0, StatusTextYellow = 0;
    COLORREF Splitter = 0xFFFFFF, HotBackground = 0xC6FDD7, CtrlBorder = 0;
    COLORREF FrameColorOuter = 0, FrameColorMiddle = 0xFFFFFF, FrameColorInner = 0xFFFFFF;
    HBITMAP ToolBarBitmap = nullptr;
    HBITMAP StatusBackground = nullptr;
    int32_t ToolBarImageWidth = 16, ToolBarImageHeight = 16;
    int32_t QuoteRowBlockId = -1;
    BLOCKINFO* QuoteRowBlock = nullptr;
    TDataIO* DataIO = nullptr;
    EMenuBar* MenuBar = nullptr;
    // One record of the daily trade log (the trade panel's).
    void WriteTradeLog(int code, const char* text);
    STKPTR TradeInstrument;
    TMultiViewMain* PageWindow = nullptr;
    int32_t SelectedLineTool = -1;
    TLineToolBox* LineToolBox = nullptr;
    // What the palette reaches of this window.
    LineToolHost* LineTools = nullptr;
    char QuoteUser[16] = {};
    char QuotePassword[16] = {};
    int32_t ServerMinute = 0;
    TBlockGroup* BlockGroup = nullptr;
    CommonCalculator* Calculator = nullptr;
    bool RestartRequested = false;
    // Lost connections and their automatic re-login (made after the
    // login; Timer1 drives it).
    TReconnection* reconnection = nullptr;
    // The alert pop-up while it exists.
    // The news ticker of the status bar: nodes of the process allocator,
    // {next, width, text} (freed with the main window).
    struct NewsNode {
        NewsNode* next;
        int32_t width;
        char text[1];
    };
    NewsNode* NewsTicker = nullptr;
    // Set once the restored placement was centred, and once the user
    // restored the window through the system menu.
    bool PlacementSet = false;
    bool RestoredOnce = false;
    // The restored rectangle of a maximised window (the platform keeps no
    // placement of its own).
    RECT RestoredBounds{0, 0, 0, 0};
    // The quote list's selected-row parameter and the stored row zoom.
    int32_t SelectedRowParam = 1;
    int32_t BSZoom2 = 0;

    // ---- status bar, quote strip and page bar (status_bar.cpp, quote_strip.cpp, page_bar.cpp) ----
    // Hooks the panels, the strip and the page bar to their handlers and
    // makes the page menus and the strip's menu.
    void WireBarsAndStrip();
    void WireQuoteStrip();
    void WirePageBar();
    void Panel2Draw(TObject* Sender, HDC dc, RECT* rect);
    void DrawStatusIndex(int index, HDC dc);
    void Panel2DblClick(TObject* Sender);
    // The index entry under x of Panel2 (0, 1 or 2).
    static int IndexEntryAt(int x);
    void OpenIndexEntry(int entry);
    void Panel1Draw(TObject* Sender, HDC dc, RECT* rect);
    void Panel1DblClick(TObject* Sender);
    // The headline under x of Panel1, null when none.
    NewsNode* TickerNodeAt(int x) const;
    void TickerDblClickAt(int x);
    // One step of the ticker (the 30 ms timer).
    void AdvanceTicker();
    void Panel5Draw(TObject* Sender, HDC dc, RECT* rect);
    // One step of the connection light (the one-second timer) while both
    // clients exist; slow: the quote server reports a congested network.
    void AdvanceConnectionLight(bool slow);
    void Panel6Draw(TObject* Sender, HDC dc, RECT* rect);
    void Panel3Draw(TObject* Sender, HDC dc, RECT* rect);
    void Panel3Click(TObject* Sender);
    // A numbered command the status bar falls back to (44: the news
    // button); the command dispatcher's.
    virtual void RunStatusCommand(int command);
    // The ticker's scroll position in pixels.
    int32_t TickerOffset = 0;
    char CurrentPageName[29] = {};

    void MeasureQuoteStripCell();
    void LayoutQuoteStrip(bool fitWidth);
    // A quote changed an instrument of the strip: its card is drawn with the
    // next paint cycle (QuoteStripCycle), once however many quotes reach it.
    void RedrawQuoteStripStock(const STKPTR& key);
    void PaintChangedQuoteCards();
    void DrawGrid1DrawCell(TObject* Sender, int col, int row, const TRect& rect, TGridDrawState state);
    // One card: item index of the block into rect.
    void DrawQuoteCard(HDC dc, int index, int col, int row, const RECT& rect);
    void DrawGrid1MouseDown(TObject* Sender, TMouseButton button, TShiftState shift, int x, int y);
    void DrawGrid1Click(TObject* Sender);
    void DrawGrid1DblClick(TObject* Sender);
    void PopupMenu3Popup(TObject* Sender);
    void N34Click(TObject* Sender);
    void N110Click(TObject* Sender);
    void N41Click(TObject* Sender);
    void Q1Click(TObject* Sender);
    void Splitter1Moved(TObject* Sender);
    int32_t QuoteStripColumns() const;
    TPaintCycle* QuoteStripCycle = nullptr;
    // The index panel of the status bar, repainted once a cycle for the
    // quotes of its indices.
    TPaintCycle* IndexPanelCycle = nullptr;
    // The block items whose cards wait for the cycle, each once.
    std::vector<int32_t> ChangedQuoteCards;
    int32_t QuoteCardsDrawn = 0;  // cards painted (all ways), for the count of redraws
    TPopupMenu* PopupMenu3 = nullptr;
    TMenuItem *N34 = nullptr, *N41 = nullptr;
    TMenuItem* ColumnItems[3] = {};  // "1列(&1)" ... "3列(&3)"

    void BuildPageMenu(int32_t current) override;
    void OpenPageClick(TObject* Sender);
    void SysPageClick(TObject* Sender);
    void PageBarAdvancedCustomDraw(TToolBar* Sender, const TRect& rect, TCustomDrawStage stage, bool& defaultDraw);
    void DrawPageTab(HDC dc, TToolButton* button, bool hot);
    void PageLeftPanelDraw(TObject* Sender, HDC dc, RECT* rect);
    void N10Click(TObject* Sender);
    void N12Click(TObject* Sender);
    void N19Click(TObject* Sender);
    void N53Click(TObject* Sender);
    void N17Click(TObject* Sender);
    void ToolButton4Click(TObject* Sender);
    void ToolButton23Click(TObject* Sender);
    // Cycles to the previous (back) or next page of the list.
    void CyclePage(bool back);
    // The page chosen by the keyboard wizard (0-based), read by
    // OpenPageClick without a sender.
    int32_t WizardPageIndex = -1;
    TPopupMenu* PopupMenu2 = nullptr;
    TMenuItem* ImportPageMenu = nullptr;  // "导入页面(&I)"
    TMenuItem *N10 = nullptr, *N12 = nullptr, *N19 = nullptr, *N53 = nullptr;

    // ---- commands, keys and hints (command_dispatch.cpp, input_routing.cpp) ----
    // Carries out one command id (1-83, as an 8-bit signed id) on the current
    // page; any other id does nothing.
    void ExecuteCommand(int commandId);
    // Shows the current instrument in a K-line chart of the period code
    // (0: the tick chart).
    void SwitchPeriod(int32_t periodCode);
    // Shows the block (-1: none) in a quote list of the page; the list, or
    // null when none could be shown.
    TMultiViewChild* ShowBlockInQuoteList(int32_t blockId);
    // Writes the current hot keys into the menu captions and tool-button
    // hints, then lets every view do the same.
    void UpdateHotKeyCaptions();
    // The application's message filter and hint handler, installed at the
    // end of start-up and withdrawn with the main window.
    void AppMessage(MSG& msg, bool& handled);
    void AppHint(TObject* Sender);
    void InstallInputHandlers();
    void RemoveInputHandlers();
    // The keyboard wizard the main window made.
    static TSmartKB* KeyboardWizardForm();
    // The trading panel's order controls and handlers, registered by it.
    OrderPanelSet OrderPanels;
    // The orders and positions lists' cancel, modify and quick actions.
    std::unique_ptr<OrderListActions> ListActions;
    std::unique_ptr<TConditionOrderPage> ConditionPage;
    // The menu actions that commands and keys run; the menu and tool-bar
    // handlers give them their bodies.
    virtual void N37Click(TObject* Sender);        // "澄岚智析交易": the trading panel
    virtual void N55Click(TObject* Sender);        // quote cycling
    virtual void MenuItem95Click(TObject* Sender); // full screen
    virtual void ToolButton9Click(TObject* Sender);  // data refresh
    virtual void MenuItem109Click(TObject* Sender);  // exit
    virtual void S1Click(TObject* Sender);         // alert settings
    virtual void Y1Click(TObject* Sender);         // the period-order dialog
    void OptionFiltClick(TObject* Sender);         // the option filter, made once and shown again
    // The display options: "选项(&O)" full, "自定义(&C)" of the bars' menu on
    // the status-bar page; after OK the status-bar instruments are reloaded.
    void O2Click(TObject* Sender);
    void C3Click(TObject* Sender);
    void ReloadStatusBarStocks();
    virtual void MenuItem142Click(TObject* Sender);  // the outside order program (item Tag 1 or 2)
    virtual void OnTradeHideClick(TObject* Sender);  // hides the floating trading panel
    // The trading panel's navigation tree: may the selection change, and it
    // changed.
    virtual void XPTreeView1Changing(TObject* Sender, TTreeNode* node, bool& allow);
    virtual void XPTreeView1Change(TObject* Sender, TTreeNode* node);
    // Adds the instrument to a user block chosen in the block picker of the
    // "加入自选" command (false when nothing was added).
    bool AddStockToUserBlock(uint16_t blockId, const STKPTR& stock);
    TMenuItem* MenuItem95 = nullptr;  // "全屏显示"
    // The hint handler's tip, made on first use.
    EToolTip* ToolTip = nullptr;

    // The windows the server's system messages open: the real-time message
    // pop-up (kind 2 or 3), the system messages window, and the window that
    // shows update.txt after an upgrade (upgraded) or on the first run. Each
    // replaces the window of its kind shown before.
    virtual void ShowRealtimeMessages(int kind);
    virtual void ShowSystemMessages();
    virtual void ShowUpdateNotice(bool upgraded);
    // The message window of a kind ('a', 'c', 'u', 'd') with its caption,
    // shown without waiting; the one shown before goes.
    void ShowMessageWindow(char kind, const char* caption);
    TSysMsgDlg* SysMsgDlg = nullptr;
    TQQMsgDlg* QQMsgDlg = nullptr;
    // The help menu's boxes and the screen capture, each modal.
    void MenuItem170Click(TObject* Sender);  // "用户信息(&U)"
    void N72Click(TObject* Sender);          // "关于(&A)"
    void N71Click(TObject* Sender);          // "屏幕截图(&B)"
    // The margin-centre query for the key record the trading library hands
    // over (thirteen 32-bit words).
    void ShowMarginCentreQuery(const uint32_t* keyRecord);
    // Gives the trade panel's event handling its operations of the main
    // window, the automatic orders and the alerts' windows.
    void InstallTradeHooks();
    // The trade panel's push buttons' captions, one character a line.
    void XPPushRadioButton1DrawCaption(TObject* Sender, HDC dc, RECT* rect);
    // The version note: the system messages when this version was seen
    // before, else the stored version and update.txt written and shown.
    void OnVersionNote();

protected:
    void WndProc(TMessage& message) override;
    // The WM_USER messages and the frame's own messages; true when handled.
    bool HandleHubMessage(TMessage& message);

private:
    void OnDisplaySettings(LPARAM what);
    void OnConnectionLost(WPARAM wParam, LPARAM lParam);
    void OnHeadline(LPARAM record);
    void OnTradeSync(WPARAM wParam, LPARAM lParam);
    void ShowContractInActiveView(const STKPTR& stock);
    void OnTradeFocusLost(LPARAM control);
    void OnServerData(WPARAM wParam, LPARAM lParam);
    void OnInfoRequest(WPARAM wParam, LPARAM lParam);
    void OnBlockChanged(WPARAM wParam);
    void OnChartLinkage(LPARAM sender);
    void OnMinMaxInfo(TMessage& message);
    LRESULT HitTest(LPARAM lParam);
    void PaintFrame();
    void PostToCurrentView(UINT msg);
    void FreeNewsTicker();
    void OpenView(const VIEW_ATTR_15* attr);
    void OnClock(int32_t minute);
    void OnMarketState(LPARAM lParam);
    void OnQuote(WPARAM sub, const void* entry);
    void OnRestartOrder();

    void BuildControls();
    void BuildMainMenu();
    void WorkAreaResize(TObject* Sender);
    void ApplyViewOptions();
    void ApplyTradeMenuState();
    void ApplyQuoteStrip();
    void RestoreWindowPosition();
    void StartMessageClient();
    void OpenUserWebPage();
    // The web menus in their order (menu 1 first).
    TMenuItem* WebMenu(int number) const;
};

// Fills the rectangle row by row from first at the top to second at the
// bottom (each channel first - (first - second) x t, truncated).
void PaintStripGradient(HDC dc, const RECT& r, COLORREF first, COLORREF second);

// Hands a synthetic fatal error to the crash handling (the test tools).
void RaiseFatalError();

// A strip card's price text split into the leading digits and the last
// ones drawn in their own font (3 characters with one decimal, else 2; a
// text of 2 characters or fewer is all tail).
void SplitStripPrice(const char* text, int decimals, std::string& head, std::string& tail);
// Writes text top to bottom inside rect, a new column of characters when
// the next one does not fit in the width; stops after the last whole line.
void DrawVerticalText(HDC dc, const char* text, int length, const RECT& rect);

// The main window while it exists.
extern TMFrame* MFrame;
// The temporary folder (with its trailing separator), set at start-up; the
// quote lists and the information client keep their reply files there.
extern char TempFolder[241];

// The main window's own messages (the clients', the page window's and the
// views' numbers are declared with them).
constexpr UINT UM_FORMULA_CHANGED = WM_USER + 1101;
constexpr UINT UM_FORMULA_PARAMS_CHANGED = WM_USER + 1102;
constexpr UINT UM_OPEN_TRADE_PANEL = WM_USER + 1105;
constexpr UINT UM_REQUEST_WEB_MESSAGES = WM_USER + 1502;
constexpr UINT UM_NEWS_HEADLINE = WM_USER + 1524;
constexpr UINT UM_CHART_LINKAGE = WM_USER + 1527;
constexpr UINT UM_OVERLAY_REFUSED = WM_USER + 1532;
constexpr UINT UM_TRADE_SYNC = WM_USER + 1541;
constexpr UINT UM_TRADE_EVENT = WM_USER + 1542;
constexpr UINT UM_TRADE_FOCUS_LOST = WM_USER + 1543;
constexpr UINT UM_BLOCK_CHANGED = WM_USER + 1603;
constexpr UINT UM_INIT_CURRENT_CHART = WM_USER + 1605;
// Data-event kinds and sub-kinds (wParam = kind << 16 | sub-kind).
constexpr uint32_t kEventOpenView = 0, kEventClock = 2, kEventMarketState = 3;
constexpr uint32_t kEventQuote = 5, kEventInstrument = 6, kEventRestart = 12230;
