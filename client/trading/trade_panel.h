// The trade panel: the controls of the trading side that the main window
// shows on its panel Panel7, the reset of its login page and order panels
// from the settings files (before a login and once a login's investor is
// known), and the account's daily trade event log.
#pragma once
#include "trading/secret_text.h"
#include "trading/trade_event_log.h"
#include "trading/trade_hooks.h"

#include "platform/base/winhandles.h"
#include "trading/trade_records.h"

#include "vcl/vcl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TradeCodeIndex;
class TXPButton;
class TXPCheckBox;
class TXPComboBox;
class TXPEdit;
class TXPListBox;
class TXPListView;
class TXPMemo;
class TXPPriceEdit;
class TXPPushRadioButton;
class TXPRadioButton;
class TXPRichEdit;
class TXPTabControl;
class TXPTreeView;
class TXPUpDown;
class TOwnerDrawPanel;
struct STKREAL;
struct STKPTR;
struct TICKSNAPSHOT;
struct CContractInfo;

// The automatic-order side the login and the close reach: the order-script
// queue and the condition orders; installed by that side, absent before.
class TradeAutoOrders {
public:
    virtual ~TradeAutoOrders() = default;
    virtual bool ScriptQueueEmpty() = 0;
    virtual void ClearScriptQueue() = 0;
    virtual void ClearConditionOrders() = 0;
    // Whether any automatic order exists (the check list is then shown).
    virtual bool AnyAutoOrder() = 0;
};
void InstallTradeAutoOrders(TradeAutoOrders* orders);
TradeAutoOrders* InstalledTradeAutoOrders();

// The trade states (the login page's Tag).
enum TTradeState : int32_t {
    tsLogin = 0,
    tsSettlement = 1,
    tsInvestorInfo = 2,
    tsQueryOrders = 3,
    tsQueryTrades = 4,
    tsQueryPositions = 5,
    tsBrokerNote = 7,
    tsBrokerNotice = 8,
    tsCheckList = 9,
    tsPageTrade = 12,
    tsPageOrders = 13,
    tsPageTrades = 14,
    tsPagePositions = 15,
    tsPageQuery = 16,
    tsPageBank = 17,
    tsPageHelp = 19,
    tsScriptProgress = 20,
    tsPageConditionOrders = 22,
};

// Hit-test code of a point (client coordinates) of the floating panel with
// the client rectangle: a 3-pixel border band, a caption down to 24.
int FloatingPanelHitTest(const RECT& client, int x, int y);
// The connection text of a negative connection state ("" for 0 or more).
const char* ConnectionStateText(intptr_t state);
// Opens an address with the desktop's opener: only http, https and mailto;
// false when refused or not opened.
bool ShellOpen(const char* address);
// The login's text of an Initialize result other than 0.
const char* InitializeFailureText(int result);

class TTradePanel {
public:
    // Builds the controls on host (hidden until used); owner frees them.
    // quickDealBar is the strip the window gives the quick-deal bar, outside
    // host, so that the bar stays usable while the panel is hidden; the
    // panel fills it and shows or hides it by its own rules.
    TTradePanel(TComponent* owner, TWinControl* host, TPanel* quickDealBar);
    ~TTradePanel();
    TTradePanel(const TTradePanel&) = delete;
    TTradePanel& operator=(const TTradePanel&) = delete;

    // The settings reads: 0 before a login (binds the log and trading
    // libraries, resets the login page), 1 when a login's investor is known
    // (the account's settings, emptied order panels, lists and book). Any
    // other mode does nothing.
    void LoadTradeSettings(int mode);

    // The daily event log of an account (folder user\<account>\tradelog\).
    // False, after the box "无法创建日志，…", when it cannot be opened; an
    // account that is no plain folder name opens nothing and gets the box.
    bool OpenTradeLog(const char* account, int32_t date);
    void CloseTradeLog();
    // Deletes the account's day files more than 30 days before date.
    void PurgeOldTradeLogs(int32_t date);
    void WriteTradeLog(int code, const char* text);
    void WriteTradeLogTexts(int code, const char* text1, const char* text2);
    bool TradeLogOpen() const { return TradeLog.IsOpen(); }
    // Record 3001: the free space of the user folder's file system.
    void LogDiskFree();
    // Record 3002: the program's version number.
    void LogProgramVersion();
    // Record 3003: a contract's quote and its five recent ticks; buffer
    // receives the text (at least 512 bytes).
    void LogQuoteSnapshot(const char* code, const STKREAL& quote, const TICKSNAPSHOT& recentTicks, char* buffer);
    // Record 3004: the trade settings that automatic orders act on.
    void LogTradeSettings();
    // The trade-record page: the day's trade record text of the chosen tab.
    void XPTabControl5Change(TObject* Sender = nullptr);
    void XPTabControl5Resize(TObject* Sender = nullptr);

    // Handlers the reset runs; the login page and the bank page fill them.
    void XPRadioButtonUI1Click(TObject* Sender = nullptr);
    void PanelVerifyClick(TObject* Sender = nullptr);
    void XPComboBoxSecurityTypeChange(TObject* Sender = nullptr);
    void XPTabControl3Change(TObject* Sender = nullptr);
    void OnTradeCloseClick(TObject* Sender = nullptr);

    // ---- layout and window states (trade_panel_layout.cpp) ----
    // The panel itself (Panel7).
    TWinControl* PanelHost() const { return Panel7Host; }
    // Shows and places every part by state, mode and docking, selects the
    // page's navigation item (without navigating) and posts a subscription
    // rebuild.
    void Panel7Resize(TObject* Sender = nullptr);
    void Panel4Resize(TObject* Sender = nullptr);
    void SetPositionLeftOrNot();
    void Splitter3Moved(TObject* Sender = nullptr);
    void Panel13Resize(TObject* Sender = nullptr);
    void Panel21Resize(TObject* Sender = nullptr);
    void XPListView2Resize(TObject* Sender = nullptr);
    // Float or dock (sender: the float button; none: dock only).
    void OnTradeFloatClick(TObject* Sender = nullptr);
    void OnTradeLockClick(TObject* Sender = nullptr);
    // Hides the panel as the trade menu item does.
    void OnTradeHideClick(TObject* Sender = nullptr);
    void Panel7Draw(TObject* Sender, HDC dc, RECT* rect);
    void Panel7NcHittest(TObject* Sender, int x, int y, int* result);
    void Panel7SetCursor(TObject* Sender, int hitTest, bool* handled);
    void Panel7GetMinMaxInfo(TObject* Sender, MINMAXINFO* info);
    void XPButtonCmdCloseDrawCaption(TObject* Sender, HDC dc, RECT* r);
    // Keyboard focus back to the order panel, or to the navigation part.
    void ClickOrderEntry();
    void ClickTradeFocusControl();
    void CopyOrderToQuickDeal(bool instrument, bool volume, bool price);
    void CopyQuickDealToOrder(bool instrument, bool volume, bool price);
    void OwnerDrawPanel1Enter(TObject* Sender = nullptr);
    void OwnerDrawPanel1Exit(TObject* Sender = nullptr);
    void OwnerDrawPanel1Click(TObject* Sender = nullptr);
    // Sets the trade state (and the book's copy of it).
    void SetTradeState(int32_t state);
    // The panel is docked at the bottom of its window.
    bool Docked() const;
    int SplitterMinSize() const;
    // The posts of WM_USER+1602 the layouts made (one per layout).
    int32_t LayoutPosts = 0;

    // ---- the trading-system login (trade_login.cpp) ----
    void XPButton5Click(TObject* Sender = nullptr);
    void XPButton19Click(TObject* Sender = nullptr);
    void XPButton7Click(TObject* Sender);
    void ImageSoftKeyClick(TObject* Sender = nullptr);
    void Panel11Resize(TObject* Sender = nullptr);
    // The connection text on the splitter above the docked panel.
    void Splitter2Paint(TObject* Sender, HDC dc);
    void Label38Click(TObject* Sender = nullptr);
    void Label41Click(TObject* Sender = nullptr);
    // Whether the password matches the login's (constant time).
    bool PasswordMatches(const char* typed) const;
    // The login's password is held (for the unlock and companion programs).
    bool HoldsLoginPassword() const;
    // Sets the status line: text, red (size 11) or blue (size 9).
    void SetStatus(const char* text, bool red);
    // The login's server, account and password; an automatic re-login is
    // under way.
    int32_t LoginServerIndex = -1;
    std::string LoginAccount;
    bool AutoRelogin = false;
    // The four digits of the verification code.
    char VerifyCode[5] = {};
    // The picture of the code (the size of PanelVerify).
    HBITMAP VerifyBitmap = nullptr;
    void PanelVerifyDraw(TObject* Sender, HDC dc, RECT* rect);
    // A keypad key or the password field lost the focus: the main window
    // hides the keypad unless the focus went to one of them.
    void XPButton7Exit(TObject* Sender = nullptr);
    // The order buttons' panel lost the focus to a control outside it.
    void XPButton39Exit(TObject* Sender = nullptr);
    // ---- the trading library's events ----
    // Every trading event message (wParam: code in the low 16 bits, status
    // word in the high 16; lParam: the event's data or value). The data goes
    // back to the library once on every path.
    void OnTradeEvent(uintptr_t wParam, intptr_t lParam);
    // An event that came after the program's shut-down: only its data goes
    // back to the library (what it would update is gone).
    void DropTradeEvent(uintptr_t wParam, intptr_t lParam);
    // Posts a trading event to EventWindow (the program's own steps).
    void PostTradeEvent(int code, int status, intptr_t lParam = 0);
    // The investor id of the library's login ("" when none).
    std::string Investor() const;
    // Closes the trading library's connection (when bound).
    void FinalizeTrading();
    // Rebuilds the contract table after market's instrument table was
    // reloaded, and maps every kept instrument handle again.
    void BuildContractTable(int market);
    // The login call with the given account and password (the login page's
    // server and extra code); its result (0 accepted).
    int LogIn(const char* account, const char* password);
    // The window the library and the panel post trading events to.
    HWND EventWindow = nullptr;
    TradeEventHooks Hooks;
    // Automatic orders may be sent (set by the check list's confirmation).
    bool AutoOrdersArmed = false;
    // The tick of the last user-started request of the account queries,
    // the list refreshes and the bank records (0: none yet); they share
    // QueryInterval.
    uint32_t LastQueryTick = 0;
    // The last connection state of the library (also the Tag of Splitter2).
    int32_t ConnectionState = 0;
    // The book's lists as they arrive: a list replaces the book only once
    // it is complete, so a refresh whose answer never comes (or fails)
    // leaves the previous book on screen.
    std::vector<CVemoOrderField> ReceivingOrders;
    std::vector<Trade_Lite> ReceivingTrades;
    std::vector<TradeLibraryPositionRecord> ReceivingPositions;
    // The tick the running refresh chain began (the Tag of XPButton4 is 1);
    // a chain older than kRefreshChainWaitMs no longer holds off a new one.
    uint32_t RefreshChainTick = 0;
    static constexpr uint32_t kRefreshChainWaitMs = 30000;

    // ---- navigation (trade_navigation.cpp) ----
    // The tree (docked) and the tab strip (floating): a change is first
    // checked (CanLeaveTradePage may refuse it), then shown.
    void XPTreeView1Changing(TObject* Sender, TTreeNode* node, bool& AllowChange);
    void XPTreeView1Change(TObject* Sender, TTreeNode* node);
    void XPTabControl1Changing(TObject* Sender, bool& AllowChange);
    void XPTabControl1Change(TObject* Sender = nullptr);
    // Only top-level items (no parent) have rules.
    void CanLeaveTradePage(TObject* Sender, TTreeNode* parent, int index, bool& AllowChange);
    void ShowTradePage(TTreeNode* parent, int index);
    // The trade settings dialog with the panel's updates after it.
    void RunTradeSettingsDialog();
    // The statistics dialog, modal.
    void RunStatementReport();
    // The companion program of custom item i (1, 2, ...); false when it
    // could not be started.
    bool StartNavigationProgram(int item);

    // ---- account queries and password change (account_queries.cpp) ----
    void XPTabControl2Change(TObject* Sender = nullptr);
    void XPButton27Click(TObject* Sender = nullptr);
    void XPButtonCFMMCClick(TObject* Sender = nullptr);
    void XPRadioButton6Click(TObject* Sender = nullptr);
    void XPButton36Click(TObject* Sender = nullptr);
    void XPButton25Click(TObject* Sender = nullptr);
    void Label27Click(TObject* Sender = nullptr);
    void Label1Click(TObject* Sender = nullptr);
    void XPButton28Click(TObject* Sender = nullptr);
    void Panel17Resize(TObject* Sender = nullptr);
    void XPTabControl2Resize(TObject* Sender = nullptr);
    // Prints the lines of the result memo (the printer is set up); false
    // when the document could not be made.
    bool PrintQueryMemo();
    // Opens an http(s) address with the desktop; otherwise, or when that
    // fails, the box "无法启动浏览器。  ". True when opened.
    bool OpenWebPage(const char* address);

    // ---- bank-futures transfers (bank_transfers.cpp) ----
    void XPComboBoxBankChange(TObject* Sender = nullptr);
    void XPButtonBank1Click(TObject* Sender = nullptr);  // 入金
    void XPButtonBank2Click(TObject* Sender = nullptr);  // 出金
    void XPButtonBank3Click(TObject* Sender = nullptr);  // bank balance
    void XPButtonBank4Click(TObject* Sender = nullptr);  // futures funds
    void XPButton53QueryClick(TObject* Sender = nullptr);
    void XPTabControl6Change(TObject* Sender = nullptr);
    void XPButton54Click(TObject* Sender = nullptr);  // 出金 (money page)
    void XPButton55Click(TObject* Sender = nullptr);  // funds (money page)
    void XPButton56Click(TObject* Sender = nullptr);  // 入金 (money page)
    void XPButton53Click(TObject* Sender = nullptr);  // records (money page)
    void XPTabControl3Resize(TObject* Sender = nullptr);
    void PanelBankResize(TObject* Sender = nullptr);
    void XPTabControl6Resize(TObject* Sender = nullptr);
    void Panel18Resize(TObject* Sender = nullptr);

    // ---- the book's refresh (book_refresh.cpp) ----
    // Refresh all: empties the orders and asks for today's orders; their end
    // asks for the trades, theirs for the positions (the refresh chain,
    // marked in the Tag of XPButton4). Without a sender these are the
    // login's and the events' requests; a failure in the login step that
    // asked ends the login with its text in Label10.
    void XPButton4Click(TObject* Sender = nullptr);
    void XPButton20Click(TObject* Sender = nullptr);        // today's trades
    void OnPositionRefreshClick(TObject* Sender = nullptr); // the positions

    // ---- the book's events (book_events.cpp) ----
    // Events 6, 7, 11, 12, 13, 15, 16, 21 and 22; data is the event's (0:
    // none), handed back to the library here on every path (not for a trade
    // return of status 1, which the program built itself).
    void OnBookEvent(int code, int status, intptr_t data);
    // Posts WM_USER+1541 wParam 0 (the book changed: charts reload their
    // trade marks).
    void PostBookChanged();
    // The order panels' volume hints, cleared by a new trade.
    void ResetVolumeHints();

    // ---- single rows and order-panel steps the book's events run ----
    // The row of the order at index (item data: the index): rewritten, or
    // deleted when the list shows working orders only and it no longer
    // works; added true: a new order, inserted at the top and scrolled to.
    void ShowOrderRow(int32_t index, bool added);
    // The trades list after the trade at index was appended.
    void ShowTradeRow(int32_t index);
    // The trading system's word for position volume.
    std::string VolumeCaption() const;
    std::string AvailableCaption() const;
    std::string AveragePriceCaption() const;
    void ShowTradeSystemWords();

    // ---- the order, trade and position lists (trade_lists.cpp) ----
    // Refills the orders list (可撤: working orders only) and keeps the
    // filter of the page in the list's Tag.
    void OnOrderRadioClick(TObject* Sender = nullptr);
    // Refills the trades list: each trade, summed by order, or summed by
    // contract, direction, offset and hedge flag.
    void OnTradeRadioClick(TObject* Sender = nullptr);
    // Refills the positions list (empty while 套利 is chosen).
    void XPPushRadioButton1Click(TObject* Sender = nullptr);
    // The stop and take-profit summaries (columns 9 and 10) of the rows of
    // the position's contract, direction and hedge flag; row: only that one.
    void UpdatePositionStopColumns(const InvestorPosition_Lite& position, bool replace, TListItem* row = nullptr);
    // The trades view chosen: 0 each trade, 1 by order, 2 by contract.
    int TradesView() const;
    // The rows drawn by the panel (all three lists).
    void XPListViewCustomDrawItem(TCustomListView* Sender, TListItem* Item, TCustomDrawState State,
                                  bool& DefaultDraw);
    void OwnerDrawPanel2Draw(TObject* Sender, HDC dc, RECT* rect);
    void OwnerDrawPanel2Resize(TObject* Sender = nullptr);
    void OwnerDrawPanel3Resize(TObject* Sender = nullptr);
    void Panel14Resize(TObject* Sender = nullptr);
    // The orders content: the button row and the list below it.
    void Panel8Resize(TObject* Sender = nullptr);
    // The positions content: the button row and the list below it.
    void Panel16Resize(TObject* Sender = nullptr);
    // A click into the orders strip: its upper half checks 全部, the lower 可撤.
    void OwnerDrawPanel2Click(int y);
    // The menus of the orders strip and of the orders and positions lists
    // at a screen point.
    void OwnerDrawPanel2ContextPopup(int x, int y);
    void XPListView1ContextPopup(int x, int y);
    void XPListView3ContextPopup(int x, int y);
    // The menu each of them shows, built afresh (0 orders strip, 1 orders
    // list, 2 positions list).
    TPopupMenu* ListMenu(int which);
    // What the lists' menus run (the blocks' buttons); each empty does
    // nothing.
    struct TListCommands {
        std::function<void()> refreshOrders, cancelOrder, cancelAllOrders, modifyOrder;
        std::function<void()> closeQuick, reverseQuick, lockQuick;  // from the orders list
        std::function<void()> refreshPositions, closePosition, reversePosition, lockPosition, stopSettings;
    } ListCommands;

    // Puts the digits 0-9 on the soft keypad's ten keys in a random order.
    void ShuffleSoftKeys();

    // Least time between two queries the user starts (ms); the layout's
    // share of its first area, top-bottom and left-right (millionths).
    int32_t QueryInterval = 10000;
    int32_t PositionSplitRatio = 500000;
    int32_t PositionSplitRatioWidth = 500000;
    // The trade panel's state (kept in the login page's Tag; 12 and above:
    // logged in).
    int32_t TradeState() const;
    bool TradeLocked = false;
    // Not 0 while the day's log is open.
    CTradeEventLog TradeLog;
    // The main window's splitter above the panel.
    TSplitter* Splitter2 = nullptr;

    // Controls, by the names the rest of the terminal knows them.
    TPanel* PanelQuickDeal;
    TXPTreeView* XPTreeView1;
    TXPListView* XPListView1;  // orders
    TXPListView* XPListView2;  // trades
    TXPListView* XPListView3;  // positions
    TXPListView* XPListView5;  // pre-trading check list
    TXPListView* XPListViewConditionOrder;
    TXPListView* XPListViewInOut;
    TXPComboBox* ComboBox1001;  // normal panel's contract
    TXPComboBox* ComboBox1;     // keyboard panel's contract
    TXPComboBox* XPComboBoxF1;  // quick-hand panel's contract
    TXPComboBox* XPComboBox8;   // quick-deal bar's contract
    TXPComboBox* ComboBox1002;  // offset
    TXPComboBox* ComboBox5;
    TXPComboBox* ComboBox1005;  // price types
    TXPComboBox* ComboBoxHedge;
    TXPComboBox* ComboBoxHedge2;
    TXPEdit* XPEditF19;
    TXPEdit* XPEditF20;
    TXPEdit* XPEditF21;
    TPanel* Panel13;
    TXPRichEdit* XPRichEdit1;  // messages of the trading system
    TLabel* Label32;
    TLabel* Label34;
    TLabel* Label35;
    TLabel* Label38;
    TLabel* Label41;
    TXPEdit* XPEdit1002;  // normal panel's price
    TXPEdit* XPEdit2;     // keyboard panel's price
    TXPPriceEdit* XPPriceEdit2;
    TXPEdit* XPEdit1;
    TXPEdit* XPEdit1001;
    TXPEdit* XPEdit12;  // volumes
    TXPUpDown* UpDown1;
    TXPUpDown* UpDown1001;
    TXPUpDown* XPUpDown1;
    TXPEdit* XPEdit5;  // trade password
    TXPEdit* XPEdit6;
    TXPEdit* XPEditSK1;
    TLabel* LabelSK1;
    TXPComboBox* XPComboBoxSecurityType;
    TXPComboBox* XPComboBox1;  // accounts
    TXPComboBox* XPComboBox2;  // password kinds
    TXPListBox* XPListBox1;    // servers
    TXPRadioButton* XPRadioButtonUI[4];  // XPRadioButtonUI1..4
    TXPCheckBox* XPCheckBox1;            // 保存客户号
    TLabel* Label1;                      // 清空
    TXPButton* XPButton5;                // 登录
    TXPButton* XPButton28;               // 网上开户
    TLabel* Label27;
    TLabel* Label18;
    TLabel* Label9;
    TLabel* Label15;
    TLabel* Label1005;
    TLabel* LabelF65;
    TLabel* LabelF66;
    TPanel* PanelSoftKey;
    TXPButton* SoftKeys[11];  // XPButton7..17: the ten digits, then 退格
    TOwnerDrawPanel* OwnerDrawPanel1;
    TXPButton* XPButton39;    // 查可开
    TXPButton* XPButton1026;  // 查可开数量
    TXPButton* XPButton1032;
    TXPButton* XPButton1033;
    TXPButton* XPButton53;
    TXPButton* XPButtonCFMMC;
    // The orders block's first row: 撤单, 全部撤单, 改单 and 刷新 (its Tag:
    // a refresh of the book in progress).
    TXPButton* XPButton1;
    TXPButton* XPButton3;
    TXPButton* XPButton30;
    TXPButton* XPButton4;
    TXPButton* XPButton18;
    TXPButton* XPButton19;
    TXPButton* XPButton48;  // Tag: the panel starts hidden
    TPanel* PanelCmdBtn;
    // The orders content right of its strip: the button row on top, the
    // list below; Tag: the orders-incomplete mark.
    TPanel* Panel8;
    TPanel* PanelQueryPage;
    TPanel* Panel11;  // login page; Tag: the trade state
    TPanel* Panel12;
    TPanel* Panel1012;
    TPanel* Panel14;
    TPanel* Panel16;
    TPanel* PanelF24;
    TPanel* PanelF25;
    TPanel* PanelF29;
    TXPTabControl* XPTabControl2;  // queries
    TXPTabControl* XPTabControl3;  // bank
    TXPTabControl* XPTabControl5;  // trade records
    TXPMemo* XPMemo2;
    TXPPushRadioButton* XPPushRadioButton2;  // 套利 positions
    TXPPushRadioButton* XPPushRadioButton3;  // 可撤
    TXPPushRadioButton* XPPushRadioButton4;  // 全部
    TXPRadioButton* XPRadioButton3;          // 成交明细
    TXPRadioButton* XPRadioButtonByOrder;    // 按委托汇总
    TXPRadioButton* XPRadioButtonByContract; // 按商品汇总
    TXPPushRadioButton* XPPushRadioButton1;  // 持仓
    TXPButton* XPButton60;                   // 全部转让
    // The positions block's first row beside 全部转让: 快捷转让, 快捷反手,
    // 快捷锁仓, 止损止盈 and 刷新 (the middle three only while 持仓 is down).
    TXPButton* XPButton22;
    TXPButton* XPButton23;
    TXPButton* XPButton24;
    TXPButton* XPButton31;
    TXPButton* XPButton21;
    TXPCheckBox* XPCheckBoxF5;               // 一键下单
    TLabel* Label10;   // login page's status line
    TLabel* Label14;   // investor's name
    TLabel* Label28;   // account
    TLabel* Label22;   // account page's hint
    TXPComboBox* XPComboBoxF9;   // quick-hand direction
    TXPComboBox* XPComboBoxF10;  // quick-hand offset
    TPanel* PanelBank;  // Tag: the withdrawal limit
    TPanel* PanelBank2;
    TPanel* PanelBank3;
    TPanel* Panel20;
    TPanel* Panel23;
    TLabel* LabelBankNotice;
    TLabel* Label30;
    TXPComboBox* XPComboBoxBank;
    TXPMemo* XPMemoBank;
    TXPPriceEdit* XPPriceEditBank2;
    TXPEdit* XPEdit7;
    TXPPriceEdit* XPPriceEdit1;
    // The query page (PanelQueryPage): the tab strip holds the query controls
    // (Panel17) and the password change (Panel15).
    TPanel* Panel17;
    TPanel* Panel15;
    TLabel* Label6;
    TLabel* Label16;
    TXPEdit* XPEdit3;
    TXPEdit* XPEdit11;
    TXPRadioButton* XPRadioButton6;  // 日结单
    TXPRadioButton* XPRadioButton7;  // 月结单
    TXPButton* XPButton27;           // 查询
    TXPButton* XPButton36;           // 打印
    TXPMemo* XPMemo3;
    TXPEdit* XPEdit8;   // current password
    TXPEdit* XPEdit9;   // new password
    TXPEdit* XPEdit10;  // new password again
    TXPButton* XPButton25;  // 修改
    // The transfer page (XPTabControl3): PanelBank with the transfer
    // controls, PanelBank1 with the notice of trading systems without it.
    TPanel* PanelBank1;
    TXPEdit* XPEditBank1;  // fund password
    TXPEdit* XPEditBank2;  // bank password
    TLabel* LabelBankFund;
    TLabel* LabelBankPassword;
    TLabel* LabelBankAmount;
    TLabel* LabelBankFutures;
    TLabel* LabelBankBalance;
    TXPButton* XPButtonBank1;  // 入金
    TXPButton* XPButtonBank2;  // 出金
    TXPButton* XPButtonBank3;  // bank balance 查询
    TXPButton* XPButtonBank4;  // futures funds 查询
    TXPButton* XPButtonBankQuery;  // records 查询
    TXPButton* XPButtonBankCancel; // 撤销
    // The money page (XPTabControl6) of "SSEFC": Panel18, and Panel10 with
    // the notice of trading systems without transfers.
    TPanel* Panel18;
    TPanel* Panel10;
    TLabel* Label21;  // 转帐金额
    TLabel* Label44;  // 可取资金
    TLabel* Label43;  // 银行密码
    TLabel* Label33;  // 资金密码
    TLabel* Label45;  // 银行资金
    TLabel* LabelTransCancel;
    TXPEdit* XPEdit4;        // fund password (hidden)
    TXPButton* XPButton49;   // bank balance 查询
    TXPButton* XPButton54;   // 出金
    TXPButton* XPButton55;   // funds 查询
    TXPButton* XPButton56;   // 入金
    TXPListBox* XPListBox3;

    // The panel's pages and frame parts.
    TOwnerDrawPanel* Panel7 = nullptr;  // the host, when it draws itself
    TPanel* Panel4;                     // list area
    TOwnerDrawPanel* OwnerDrawPanel3;   // positions block
    TOwnerDrawPanel* OwnerDrawPanel2;   // orders block
    TXPTabControl* XPTabControl4;       // condition-orders block
    TSplitter* Splitter3;
    TXPTabControl* XPTabControl1;  // navigation strip of the floating panel
    TXPTabControl* XPTabControl6;  // bank page of "SSEFC"
    TPanel* Panel25;               // help page
    TPanel* Panel21;               // pre-trading check list
    TLabel* Label47;
    TXPButton* XPButton50;  // check list 确认
    TXPButton* XPButton51;  // check list 全部删除
    TXPButton* XPButton52;  // check list 退出
    TPanel* PanelF22;       // quick-hand strip
    TXPButton* XPButtonCmdClose;
    TXPButton* XPButtonCmdFloat;
    TXPButton* XPButtonCmdMinimize;
    TXPButton* XPButtonCmdLock;
    TLabel* Label26;
    TLabel* Label7;
    TLabel* Label8;
    TLabel* LabelTradeUI;
    TOwnerDrawPanel* ImageSoftKey;
    TOwnerDrawPanel* PanelVerify;
    TXPButton* XPButton6;  // 退出 of the login page

    // The current price word of the normal and of the keyboard panel.
    int32_t NormalPriceWord = 0;
    int32_t KeyboardPriceWord = 0;

    // ---- the quick-hand panel, the quick-deal bar, the hide button and the
    // command strip (quick_hand.cpp) ----
    // The key displays and the direction and offset items from the key
    // table (OptionShortcut.dat); both combos stand at item 0 afterwards.
    void LoadQuickHandKeys();
    void XPComboBoxF1Change(TObject* Sender = nullptr);
    // The contract confirmation (Sender: the user left the combo).
    void XPComboBoxF1Exit(TObject* Sender = nullptr);
    void XPComboBoxF9Change(TObject* Sender = nullptr);
    // Spins that never move: one tick of the price; one unit of the volume
    // (at least 1) or of the over-price points (XPUpDownF13/F14/F15).
    void XPUpDownF12ChangingEx(TObject* Sender, int32_t direction);
    void XPUpDownF14ChangingEx(TObject* Sender, int32_t direction);
    // Typed over-price points go into the key table at once.
    void XPEditF20Change(TObject* Sender);
    // A double-click on a "超价点数" label zeroes its row's points.
    void LabelF83DblClick(TObject* Sender = nullptr);
    void LabelF84DblClick(TObject* Sender = nullptr);
    void XPCheckBoxF4Click(TObject* Sender = nullptr);
    void XPCheckBoxF5Click(TObject* Sender = nullptr);
    // 下单 (sent straight to the library, no confirmation) and 查询.
    void XPButtonF53Click(TObject* Sender = nullptr);
    void XPButtonF54Click(TObject* Sender = nullptr);
    void XPButtonF53MouseDown(TObject* Sender);
    void XPButtonF53MouseUp(TObject* Sender);
    void XPButtonF54DrawCaption(TObject* Sender, HDC dc, RECT* rect);
    // The quick-deal bar: its edits mirror the visible order panel; its six
    // buttons (Tag 0-5) send the manual order.
    void XPComboBox8Change(TObject* Sender = nullptr);
    void XPComboBox8Exit(TObject* Sender = nullptr);
    void XPEdit12Change(TObject* Sender = nullptr);
    void XPPriceEdit2Change(TObject* Sender = nullptr);
    void XPPriceEdit2Exit(TObject* Sender = nullptr);
    void XPUpDown2ChangingEx(TObject* Sender, int32_t direction);
    void XPButton42Click(TObject* Sender);
    void XPButton42DrawCaption(TObject* Sender, HDC dc, RECT* rect);
    // The hide button of the order panel and its chevron.
    void XPButton48Click(TObject* Sender = nullptr);
    void XPButton48DrawCaption(TObject* Sender, HDC dc, RECT* rect);
    // The command strip: white, the investor's name down its left edge.
    void PanelCmdBtnDraw(TObject* Sender, HDC dc, RECT* rect);
    // Copies length bytes of text from byte position on into destination
    // (length + 1 bytes), zero-padded and terminated; nothing past the text.
    static void strncopy(char* destination, const char* text, int length, int position);
    // The quick-hand controls.
    TXPPriceEdit* XPPriceEditF7;
    TXPUpDown* XPUpDownF12;  // price
    TXPUpDown* XPUpDownF13;  // volume
    TXPUpDown* XPUpDownF14;  // points of the counter-price row
    TXPUpDown* XPUpDownF15;  // points of the queue-price row
    TXPButton* XPButtonF53;  // 下单
    TXPButton* XPButtonF54;  // 查询
    TXPCheckBox* XPCheckBoxF4;  // 屏蔽行情快捷键
    TLabel* LabelF57;  // keys of slots 5, 6, 8, 7
    TLabel* LabelF58;
    TLabel* LabelF59;
    TLabel* LabelF60;
    TLabel* LabelF83;  // "超价点数" of row 1 and row 2
    TLabel* LabelF84;
    TLabel* LabelFPrice;   // "价格:"
    TLabel* LabelFVolume;  // "数量:"
    // The quick-deal bar's price spin and its six buttons, left to right
    // 买订立 (42), 卖转今 (45), 卖转让 (47), 卖订立 (43), 买转今 (44), 买转让 (46).
    TXPUpDown* XPUpDown2;
    TXPButton* XPButton42;
    TXPButton* XPButton43;
    TXPButton* XPButton44;
    TXPButton* XPButton45;
    TXPButton* XPButton46;
    TXPButton* XPButton47;

    // ---- manual orders (order_entry.cpp) ----
    // Sends one order from the current order panel: buy 1 or 0, offset '0'
    // open, '1' close, '3' close today, volume 0 for the panel's. True when
    // the library accepted it or it was kept for the opening.
    bool SendManualOrder(int buy, char offset, int32_t volume);
    // The normal panel's closable volumes of its contract for the chosen
    // close offset (Label1005).
    void ShowClosableHint();
    // The closable volume of the first position of code with the hedge flag
    // (and the direction when matchDirection); kind 2 matches today's parts,
    // any other kind the rest. -1 when none matches.
    int32_t GetClosableVolume(const char* code, char direction, char hedge, int kind, bool matchDirection);
    // Refreshes the current panel's prices when stock is its contract;
    // quote null: the market table's. Compares first: only changed texts are
    // set and repainted.
    void FillOrderPrice(const STKPTR& stock, const STKREAL* quote);
    // Once a second: the order scripts' time-outs, the estimated positions
    // and the time-of-day condition orders.
    void TradeTimerTick();

    // ---- contracts picked in the market views (chart_links.cpp) ----
    // Makes the instrument the order panel's contract (tellLink: the linked
    // terminal hears of it first); false when it is not in the contract
    // table or the table is empty. The current contract again only shows
    // its positions.
    bool SetOrderContract(const STKPTR& stock, bool tellLink);
    // A price picked in a chart (side: the character the linked terminal
    // is told, 0 none): contract and price into the order panel.
    bool SetOrderFromChart(const STKPTR& stock, double price, char side);

    // ---- the normal and keyboard order panels (order_panels.cpp) ----
    // The openable-volume query for side '0' or '1' (offset '0'); Sender:
    // the button pressed (none: an automatic query, no interval check).
    void QueryOpenableVolume(TObject* Sender, char side);
    // reason 1 offset changed, 2 contract, hedge or reset, 3 a position row,
    // 4 an order row.
    void FillDefaultOrderVolume(int reason);
    void UpdateSimpleOrderOffset();
    // Both hedge combos from a list row's hedge flag ('2' arbitrage, '3'
    // hedging, else speculation); the arbitrage item comes or goes with the
    // row's code; the next contract confirmation keeps this hedge.
    void PresetOrderHedge(char hedge, const char* code);
    void ComboBox1001DropDown(TObject* Sender = nullptr);
    void ComboBox1001Change(TObject* Sender = nullptr);
    // The contract confirmation; userExit: the user left the combo.
    void ComboBox1001Exit(TObject* Sender = nullptr);
    void ComboBox1DropDown(TObject* Sender = nullptr);
    void ComboBox1Change(TObject* Sender = nullptr);
    void ComboBox1Exit(TObject* Sender = nullptr);
    void ComboBoxHedge2Change(TObject* Sender = nullptr);
    void ComboBoxHedgeChange(TObject* Sender = nullptr);
    void ComboBox1002YYChange(TObject* Sender = nullptr);
    void ComboBox1005Change(TObject* Sender = nullptr);
    void ComboBox5Change(TObject* Sender = nullptr);
    void XPEdit1002Change(TObject* Sender = nullptr);
    void XPEdit1002Exit(TObject* Sender = nullptr);
    void XPEdit1002Click(TObject* Sender = nullptr);
    void XPEdit2Change(TObject* Sender = nullptr);
    void XPEdit2Exit(TObject* Sender = nullptr);
    void XPEdit2Click(TObject* Sender = nullptr);
    // One tick up (direction > 0) or down on the normal or keyboard panel.
    void XPUpDown1003ChangingEx(TObject* Sender, int32_t direction);
    void XPUpDown3ChangingEx(TObject* Sender, int32_t direction);
    void XPListBox1012Click(TObject* Sender = nullptr);
    void XPListBox2Click(TObject* Sender = nullptr);
    void XPEdit1001Change(TObject* Sender = nullptr);
    void XPEdit1001Click(TObject* Sender = nullptr);
    void XPEdit1Change(TObject* Sender = nullptr);
    void XPEdit1Click(TObject* Sender = nullptr);
    void XPButton80Click(TObject* Sender);
    void XPButton118Click(TObject* Sender);
    void XPButton1026Click(TObject* Sender = nullptr);
    void XPButton39Click(TObject* Sender = nullptr);
    void XPButton1032Click(TObject* Sender);
    void XPButton32Click(TObject* Sender);
    void XPButton1002Click(TObject* Sender = nullptr);
    void XPButton127Click(TObject* Sender = nullptr);
    void Label20Click(TObject* Sender);
    void Panel1012Click(TObject* Sender = nullptr);
    void Panel12Click(TObject* Sender = nullptr);
    void Panel1012MouseMove(TObject* Sender = nullptr);
    void XPButton1032DrawCaption(TObject* Sender, HDC dc, RECT* rect);
    void XPButton32DrawCaption(TObject* Sender, HDC dc, RECT* rect);
    void XPButton38DrawCaption(TObject* Sender, HDC dc, RECT* rect);
    // The cancel-all and condition-order buttons (their own issues fill
    // them).
    std::function<void(TObject*)> OnOrderCancelAllClick, XPButton128Click;
    uint32_t LastVolumeQueryTick = 0;
    char LastVolumeQueryCode[32] = {};
    // The order panels' further controls.
    TXPUpDown* XPUpDown1003;
    TXPUpDown* XPUpDown3;
    TXPListBox* XPListBox1012;
    TXPListBox* XPListBox2;
    TXPButton* XPButton32;  // 买订立 (the six order buttons: Tag is the key)
    TXPButton* XPButton2;   // 卖转今
    TXPButton* XPButton35;  // 卖转让
    TXPButton* XPButton33;  // 卖订立
    TXPButton* XPButton34;  // 买转今
    TXPButton* XPButton37;  // 买转让
    TXPButton* XPButton38;  // 全部撤单
    TXPButton* XPButton58;  // 条件单 (keyboard)
    TXPButton* XPButton128; // 条件单 (normal)
    TXPButton* XPButton1002;  // 复位
    TXPButton* XPButton127;   // 价格
    TPanel* Panel22;  // quick volumes of the normal panel
    TPanel* Panel24;  // of the keyboard panel
    TLabel* Label20;  // bid
    TLabel* Label36;  // ask

private:
    TPopupMenu* ListPopup = nullptr;
    // The controls a manual order reads in the current mode.
    struct OrderControls {
        TXPComboBox* contract;
        TXPComboBox* priceType;  // none in the quick-hand mode
        TXPEdit* volume;
        TXPUpDown* volumeUpDown;
        TXPEdit* price;
        TWinControl* panel;
    };
    OrderControls ControlsOfMode() const;
    bool PanelShown() const;
    void FocusPriceEdit(TWinControl* edit);
    bool KeepForOpening(const CContractInfo& contract, char direction, char offset, char hedge, char priceType,
                        double price, int32_t volume);
    void ShowHint(const char* text, bool red);
    void BuildOrderPanels();
    // Puts each order panel's controls on its panel, in rows that fit the
    // panel's width; the keyboard panel's nine buttons fill its lower part.
    void ArrangeNormalPanel();
    void ArrangeKeyboardPanel();
    void BuildQuickHand();
    // The quick-hand price edit receives ask 1 or bid 1 of the contract.
    void ResetQuickHandPrice(const CContractInfo& contract, bool buy);
    // Stores the points of a row (0: slots 5 and 7, 1: slots 6 and 8).
    void StorePoints(int row, int32_t points);
    void ContractChange(bool keyboard);
    void ContractExit(bool keyboard, bool userExit);
    void StepPrice(bool keyboard, int32_t direction);
    void AfterSend(bool keyboard);
    void RefreshPriceHints();
    void SetHedgeIndex(int index);
    // The handlers the panel gives its controls reach it through this cell,
    // emptied when the panel goes: a control that outlives the panel (a
    // focus change while its window is torn down) then calls nothing.
    std::shared_ptr<TTradePanel*> Self = std::make_shared<TTradePanel*>(this);
    template <class... A>
    std::function<void(A...)> Bind(void (TTradePanel::*handler)(A...))
    {
        return [self = Self, handler](A... a) {
            if (*self) ((*self)->*handler)(a...);
        };
    }
    // The trade password of the current login, wiped when freed.
    std::unique_ptr<TSecretText> LoginPassword;
    TWinControl* Panel7Host = nullptr;
    void BuildPages(TWinControl* host);
    // The strips, handlers and menus of the three list blocks.
    void BuildListBlocks();
    void PlaceOrderArea(int state);
    void SelectNavigationItem(int item);
    void EnableLoginControls(bool on);
    void SaveAccountList(const char* account);
    void ConfirmScripts();
    void OpenHelpLink(TLabel* label);
    void PostToHost(UINT msg, WPARAM wParam);
    bool ExtraNavigationAdded = false;
    // The event handlers (one per code or group).
    void OnConnectionState(intptr_t state);
    void OnStatement(int status, const char* text);
    void OnSettlementConfirmed(int status, const char* text);
    void OnInstrument(int status, const CVemoInstrumentField* record);
    bool OnInvestor(int status, const char* record);
    void OnFunds(int status, const char* record);
    void OnBank(int status, const CVemoTransferBankField* record);
    void OnBankAccount(int status, const CVemoTransferBankField* record);
    void OnBankChanged(const CVemoTransferBankField* record);
    void OnTransfers(int status, const char* record, intptr_t lParam);
    void OnExchange(intptr_t value);
    void OnWithdrawLimit(int status, const char* record);
    void EndLogin(const char* text);
    // The book's events, one per code (book_events.cpp).
    void OnOrdersEvent(int status, intptr_t data);
    void OnTradesEvent(int status, intptr_t data);
    void OnPositionsEvent(int status, intptr_t data);
    void OnMaxVolumeEvent(int status, intptr_t data);
    void OnOrderRefusedEvent(int status, intptr_t data);
    void OnCancelRefusedEvent(int status, intptr_t data);
    void OnOrderReturnEvent(intptr_t data);
    void OnTradeReturnEvent(int status, intptr_t data);
    // A failed book request: the login step that asked ends the login with
    // the text, elsewhere a box unless the list's own page is shown.
    bool EndLoginStep(int32_t step, const char* text);
    // Whether the orders list shows the order (all, or the working ones).
    bool OrderRowShown(const CVemoOrderField& order) const;
    void AskNextBank();
    void AskWithdrawLimit();
    int BankPageLayout() const;
    // The temporary file of the instrument list (Contract.dat).
    int ContractFile = -1;
    int32_t ContractCount = 0;
    bool ContractWriteFailed = false;
    std::string ContractFilePath;
    // The instrument list's code lookups; renewed for each record, it keeps
    // its tables while the market tables stay as they were.
    std::unique_ptr<TradeCodeIndex> ContractCodes;
    std::string ContractFailure(const char* text);
    void FinishContractList();
    void BuildControls(TComponent* owner, TWinControl* host, TPanel* quickDealBar);
    void BuildQueryPage();
    void BuildBankPages();
    // The bank record chosen in XPComboBoxBank, or null when none (or it is
    // out of the bank array).
    CVemoTransferBankField* ChosenBank() const;
    // The account argument of a bank call for the record.
    std::string BankAccountArgument(const CVemoTransferBankField& bank) const;
    // The user-started request's interval: true (and LastQueryTick set)
    // when it may go now.
    bool QueryIntervalElapsed();
    void ResetLoginPage();
    void ReadAccountSettings();
    void AddExtraNavigation();
    std::string AccountFolder(const char* account) const;
};
