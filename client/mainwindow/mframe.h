// The main window of the terminal: the one form of the program. It logs in,
// builds its menus, tool bar, page bar, quote strip and status bar from the
// settings and the skin, and holds the page window in its work area.
#pragma once
#include "marketdata/stkptr.h"
#include "uitoolkit/menubar.h"
#include "vcl/vcl.h"
#include "views/view_host.h"

#include <cstdint>

class TMultiViewMain;
class TReconnection;
class TDataIO;
class TClientRight;
class TBlockGroup;
class CommonCalculator;
class TOwnerDrawPanel;
class TXPListView;
class TXPComboBox;
class TXPEdit;
class TXPTreeView;
class TXPRichEdit;
struct BLOCKINFO;

// The page window's host area and what the views ask of the main window.
class TMFrame : public TForm, public ViewHost {
public:
    explicit TMFrame(TComponent* owner);
    ~TMFrame() override;

    // ---- events of the form ----
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);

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
    bool SetOrderContract(const STKPTR&, int) override { return false; }
    void ShowViewControls(int group, bool show) override;
    void ShowDrawingTools(bool) override {}
    void ReleasePeriodButtons() override {}
    void ClearDialogOpenFlag() override;
    void PopupMenu(ViewMenuItem& menu, int x, int y) override;
    std::string SkinFolder() override;
    bool AutoSavePage() override;
    void SetModalDialogFlags(bool on) override;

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
    TPanel* Panel7;  // the trading panel (hidden)
    TSplitter* Splitter2;
    TPanel* PanelQuickDeal;
    TXPListView *XPListView1, *XPListView2, *XPListView3, *XPListViewConditionOrder, *XPListView5;
    TXPComboBox *ComboBox1001, *ComboBox1;
    TXPComboBox *ComboBoxHedge, *ComboBoxHedge2;
    TPanel* Panel13;
    TXPRichEdit* XPRichEdit1;
    TXPEdit *XPEditF19, *XPEditF20, *XPEditF21;
    TXPTreeView* XPTreeView1;
    TLabel *Label32, *Label34, *Label35, *Label38, *Label41;
    TPanel* WorkArea;  // the page window's area
    TMainMenu* MainMenu1;
    TMenuItem* N1;  // "系统"
    TMenuItem *MenuItem94, *T1, *N51, *MenuItem100, *MenuItem103, *Q1;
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
    int32_t TradeLogOpen = 0;
    STKPTR TradeInstrument;
    TMultiViewMain* PageWindow = nullptr;
    int32_t SelectedLineTool = -1;
    char QuoteUser[16] = {};
    char QuotePassword[16] = {};
    int32_t ServerMinute = 0;
    TBlockGroup* BlockGroup = nullptr;
    CommonCalculator* Calculator = nullptr;
    bool RestartRequested = false;
    // Lost connections and their automatic re-login (made after the
    // login; Timer1 drives it).
    TReconnection* reconnection = nullptr;
    // The quote list's selected-row parameter and the stored row zoom.
    int32_t SelectedRowParam = 1;
    int32_t BSZoom2 = 0;

protected:
    void WndProc(TMessage& message) override;

private:
    void BuildControls();
    void BuildMainMenu();
    void Timer1Timer(TObject* Sender);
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

// The main window while it exists.
extern TMFrame* MFrame;
// The temporary folder (with its trailing separator), set at start-up; the
// quote lists and the information client keep their reply files there.
extern char TempFolder[241];

// The main window's messages of this round.
constexpr UINT UM_OPEN_TRADE_PANEL = WM_USER + 1105;
constexpr UINT UM_REQUEST_WEB_MESSAGES = WM_USER + 1502;
