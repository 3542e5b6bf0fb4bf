// The main window's controls and main menu, as the form holds them before
// its start-up runs.
#include "mframe.h"

#include "autoorders/order_scripts.h"
#include "autoorders/stop_lists.h"

#include "platform/windows/richedit.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "vcl/make_control.h"
#include "view_access.h"

#include <string>

namespace {

// Makes a control at 0, 0 and docks it afterwards. Docking then overrides part of the size: alTop
// and alBottom keep h, alLeft and alRight keep w, and alClient keeps neither, so the unused number
// is just a starting value.
template <class T>
T* Aligned(TWinControl* parent, const char* name, TAlign align, int w, int h)
{
    T* c = MakeControl<T>(parent, name, 0, 0, w, h);
    c->Align = align;
    return c;
}

// The bar owns the button as well as showing it, so the button is freed with the bar. Parent is
// set last, when name, caption, hint and visibility are already in place. A null hint leaves the
// Hint property untouched.
TToolButton* Button(TToolBar* bar, const char* name, const char* caption, const char* hint, bool visible = true)
{
    auto* b = new TToolButton(bar);
    b->Name = name;
    b->Caption = caption;
    if (hint) b->Hint = hint;
    b->Visible = visible;
    b->Parent = bar;
    return b;
}

// Appends at the end of parent, so the order of the calls is the order in the menu. The new item
// takes the owner of its parent, not the parent itself, so a whole branch shares the owner of its
// top item. A caption of "-" inside a menu makes a separator.
TMenuItem* Item(TMenuItem* parent, const char* name, const char* caption)
{
    auto* item = new TMenuItem(parent->GetOwner());
    item->Name = name;
    item->Caption = caption;
    parent->Add(item);
    return item;
}

// A panel that shows only what is drawn on it.
void Flat(TPanel* p)
{
    p->BevelOuter = bvNone;
    p->BevelInner = bvNone;
}

}  // namespace

// Builds the window from the outer strips inwards, then the timers, then the menus. The order
// matters: the trade panel needs Panel7 and the quick-deal bar, the scripts and the key-chain
// table need the trade panel, and the two menu builders at the end need the tool bars and timers'
// window to be set up. It makes everything anew, so it is meant to run once per window.
void TMFrame::BuildControls()
{
    Name = "MFrame";
    Caption = "澄岚智析";
    BorderStyle = bsNone;
    // The top and bottom strips below are made 1440 wide to match this client width, so their
    // first docking does not change them.
    ClientWidth = 1440;
    ClientHeight = 854;
    Font->Name = "宋体";
    Font->Height = -12;

    Panel9 = Aligned<TPanel>(this, "Panel9", alTop, 1440, 42);
    Flat(Panel9);

    ToolBar1 = Aligned<TToolBar>(this, "ToolBar1", alTop, 1440, 26);
    ToolBar1->ShowCaptions = true;
    ToolBar1->Flat = true;
    ToolBar1->List = true;
    // The order of these calls is the order on the bar, and the image numbers given at the end of
    // BuildHandlerControls follow the same order. A button moved here has to be moved there too.
    ToolButton1 = Button(ToolBar1, "ToolButton1", "后退", "后退 ESC");
    ToolButton2 = Button(ToolBar1, "ToolButton2", "走势图", nullptr);
    ToolButton3 = Button(ToolBar1, "ToolButton3", "K线图", nullptr);
    ToolButton4 = Button(ToolBar1, "ToolButton4", "起始页", nullptr);
    ToolButton5 = Button(ToolBar1, "ToolButton5", "新闻", "新闻 F9");
    ToolButton14 = Button(ToolBar1, "ToolButton14", "背景资料", "背景资料 F10");
    ToolButton9 = Button(ToolBar1, "ToolButton9", "数据刷新", nullptr);
    ToolButton6 = Button(ToolBar1, "ToolButton6", "放大", nullptr);
    ToolButton7 = Button(ToolBar1, "ToolButton7", "缩小", nullptr);
    ToolButton15 = Button(ToolBar1, "ToolButton15", "显示风格", nullptr);
    // Hidden from the start, but it still takes its place in the image numbering, so the buttons
    // after it keep their glyphs.
    ToolButton23 = Button(ToolBar1, "ToolButton23", "", "页面循环 Ctrl+S", false);
    LineBtn = Button(ToolBar1, "LineBtn", "画线工具", "画线工具 Alt+F12");
    ToolButton19 = Button(ToolBar1, "ToolButton19", "", "预警设置");
    ToolButton18 = Button(ToolBar1, "ToolButton18", "", "知音桥服务", false);
    ToolButton17 = Button(ToolBar1, "ToolButton17", "交易", "交易 F12", false);
    // A check button stays pressed after a click, so it can show a state as well as start an
    // action.
    ToolButton17->Style = tbsCheck;

    PagePanel = Aligned<TPanel>(this, "PagePanel", alTop, 1440, 26);
    Flat(PagePanel);
    PageLeftPanel = Aligned<TPanel>(PagePanel, "PageLeftPanel", alLeft, 60, 26);
    Flat(PageLeftPanel);
    // The left panel takes 60 of the 1440 pixels and the bar, as the client, takes the remaining
    // 1380.
    PageBar = Aligned<TToolBar>(PagePanel, "PageBar", alClient, 1380, 26);
    PageBar->ShowCaptions = true;
    PageBar->Flat = true;
    // Slots count from 0 and names from 1: PageButtons[0] is "Page1" and PageButtons[12] is
    // "Page13". The captions are left empty here.
    for (int i = 0; i < 13; ++i) {
        const std::string name = "Page" + std::to_string(i + 1);
        PageButtons[i] = Button(PageBar, name.c_str(), "", nullptr);
    }
    PageOther = Button(PageBar, "PageOther", "我的页面", nullptr);

    StatusBar = Aligned<TPanel>(this, "StatusBar", alBottom, 1440, 30);
    Flat(StatusBar);
    StatusBar->Font->Name = "Arial";
    // A positive height includes the font's internal leading, while the form's -12 measures the
    // characters alone, so the two numbers are not directly comparable.
    StatusBar->Font->Height = 13;
    StatusBar->Font->Color = clBlue;
    // One panel docks left, three dock right and Panel1 takes the rest. With Panel3 hidden, the
    // rest at the made width is 1440 - 686 - 36 - 83 = 635; showing Panel3 takes another 82 from
    // it. The 500 given for Panel1 has no lasting effect.
    Panel2 = Aligned<TOwnerDrawPanel>(StatusBar, "Panel2", alLeft, 686, 30);
    Panel6 = Aligned<TOwnerDrawPanel>(StatusBar, "Panel6", alRight, 36, 30);
    Panel5 = Aligned<TOwnerDrawPanel>(StatusBar, "Panel5", alRight, 83, 30);
    Panel5->Hint = "未联机";
    Panel3 = Aligned<TOwnerDrawPanel>(StatusBar, "Panel3", alRight, 82, 30);
    Panel3->Visible = false;
    Panel1 = Aligned<TOwnerDrawPanel>(StatusBar, "Panel1", alClient, 500, 30);
    // Set after the five panels exist, so a resize while they are being made does not reach the
    // handler.
    StatusBar->OnResize = [this](TObject* s) { StatusBarResize(s); };

    // The trading panel: its lists, contract boxes, message page and numeric
    // edits are here for the window hooks; the trading round fills it.
    Panel7 = Aligned<TOwnerDrawPanel>(this, "Panel7", alBottom, 1440, 218);
    // Panel7 and Splitter2 both start hidden. They belong together: a visible splitter without the
    // panel would have nothing of its own to resize.
    Panel7->Visible = false;
    Splitter2 = Aligned<TSplitter>(this, "Splitter2", alBottom, 1440, 3);
    // The same number as the height Panel7 is made with, so dragging the splitter cannot make the
    // panel lower than its first height.
    Splitter2->MinSize = 218;
    Splitter2->Visible = false;
    // The quick-deal bar is a strip of the window itself, under the menu and
    // tool strips and above the views, not a part of Panel7: it keeps taking
    // orders while the trade panel is hidden. Made below the strips made so
    // far, it stays below the menu strip whatever the tool-bar layout.
    PanelQuickDeal = MakeControl<TPanel>(this, "PanelQuickDeal", 0, PagePanel->Top + PagePanel->Height, 1440, 28);
    // Docked strips on one side are ordered by their positions, so the bar is first placed at the
    // lower edge of PagePanel and docked only now. Aligned would have started it at 0, 0.
    PanelQuickDeal->Align = alTop;
    PanelQuickDeal->Visible = false;
    // The trade panel makes its controls on Panel7 and fills the bar; the
    // window keeps its named pointers at them for the window hooks and the
    // key chains.
    TradePanel = std::make_unique<TTradePanel>(this, Panel7, PanelQuickDeal);
    // The book's positions carry the automatic orders' stop lists.
    InstallStopLists();
    // The window makes the splitter, but its painting is done by the trade panel, so the panel
    // gets the pointer as well.
    TradePanel->Splitter2 = Splitter2;
    // These three objects get the trade panel by reference, so it has to exist by now. Replacing
    // TradePanel later would leave a reference kept by one of them dangling.
    OrderScripts = std::make_unique<OrderScriptRunner>(*TradePanel);
    CheckList = std::make_unique<TAutoOrderCheckList>(*TradePanel);
    StopEntry = std::make_unique<TStopOrderEntry>(*TradePanel);
    InstallTradeHooks();
    // The lambda looks up TradePanel when the splitter paints, not when the handler is set, so the
    // panel has to live as long as the splitter can paint.
    Splitter2->OnPaint = [this](TObject* s, HDC dc) { TradePanel->Splitter2Paint(s, dc); };
    // From here to XPButton39 the window copies pointers out of the trade panel. They are taken
    // once and own nothing: a control the panel made later, or made again, would not be seen
    // through them.
    TTradePanel& t = *TradePanel;
    XPTreeView1 = t.XPTreeView1;
    XPListView1 = t.XPListView1;
    XPListView2 = t.XPListView2;
    XPListView3 = t.XPListView3;
    XPListViewConditionOrder = t.XPListViewConditionOrder;
    XPListView5 = t.XPListView5;
    ComboBox1001 = t.ComboBox1001;
    ComboBox1 = t.ComboBox1;
    ComboBoxHedge = t.ComboBoxHedge;
    ComboBoxHedge2 = t.ComboBoxHedge2;
    XPEditF19 = t.XPEditF19;
    XPEditF20 = t.XPEditF20;
    XPEditF21 = t.XPEditF21;
    Panel13 = t.Panel13;
    XPRichEdit1 = t.XPRichEdit1;
    Label32 = t.Label32;
    Label34 = t.Label34;
    Label35 = t.Label35;
    Label38 = t.Label38;
    Label41 = t.Label41;
    XPEdit1002 = t.XPEdit1002;
    XPEdit5 = t.XPEdit5;
    PanelSoftKey = t.PanelSoftKey;
    // Both arrays need at least 11 entries, since the loop copies by index without a check.
    for (int i = 0; i < 11; ++i) SoftKeys[i] = t.SoftKeys[i];
    OwnerDrawPanel1 = t.OwnerDrawPanel1;
    XPButton39 = t.XPButton39;
    // The order controls the key chains know by name, and the panels'
    // handlers the keys run.
    for (TWinControl* c : std::initializer_list<TWinControl*>{
             PanelQuickDeal, ComboBox1001, ComboBox1, XPEditF19, XPEdit1002, XPEdit5, OwnerDrawPanel1, XPButton39,
             t.Panel12, t.ComboBox5, t.XPEdit6, t.XPEdit1, t.XPEdit2, t.XPButton33, t.XPButton34, t.XPButton37,
             t.XPButton32, t.XPButton2, t.XPButton35, t.XPButton38, t.XPButton58, t.Panel1012, t.ComboBox1002,
             t.ComboBox1005, t.XPEdit1001, t.XPButton1032, t.XPButton1033, t.XPComboBox8, t.XPEdit12,
             t.XPPriceEdit2, t.Panel11, t.XPComboBox1, t.XPEditSK1, t.PanelF22, t.PanelF24, t.XPComboBoxF1,
             t.XPComboBoxF9, t.XPComboBoxF10, t.XPCheckBoxF4, t.XPPriceEditF7, t.XPButtonF53, t.XPButtonF54,
             t.XPButton42, t.XPButton43, t.XPButton44, t.XPButton45, t.XPButton46, t.XPButton47})
        OrderPanels.Register(AnsiString(c->Name).c_str(), c);
    // The up-downs are stored by index instead of by name. The key chains read the step size,
    // limits and position of the volume up-downs, and pass the price up-downs as senders, so a
    // wrong pairing here would step with another panel's limits.
    OrderPanels.upDowns[OU_UpDown1] = t.UpDown1;
    OrderPanels.upDowns[OU_UpDown1001] = t.UpDown1001;
    OrderPanels.upDowns[OU_XPUpDown1] = t.XPUpDown1;
    OrderPanels.upDowns[OU_XPUpDown3] = t.XPUpDown3;
    OrderPanels.upDowns[OU_XPUpDown1003] = t.XPUpDown1003;
    OrderPanels.upDowns[OU_XPUpDownF13] = t.XPUpDownF13;
    // The key chains call these wrappers instead of the trade panel itself. The direction argument
    // is dropped, because the panel's handlers take only the sender and the signed step.
    OrderPanels.XPUpDownF12ChangingEx = [this](TObject* s, int32_t step, OrderStepDirection) {
        TradePanel->XPUpDownF12ChangingEx(s, step);
    };
    OrderPanels.XPUpDown3ChangingEx = [this](TObject* s, int32_t step, OrderStepDirection) {
        TradePanel->XPUpDown3ChangingEx(s, step);
    };
    OrderPanels.XPUpDown1003ChangingEx = [this](TObject* s, int32_t step, OrderStepDirection) {
        TradePanel->XPUpDown1003ChangingEx(s, step);
    };
    OrderPanels.XPButton32Click = [this](TObject* s) { TradePanel->XPButton32Click(s); };
    OrderPanels.XPButton39Click = [this](TObject* s) { TradePanel->XPButton39Click(s); };
    OrderPanels.ComboBox5Change = [this](TObject* s) { TradePanel->ComboBox5Change(s); };
    OrderPanels.ComboBox1005Change = [this](TObject* s) { TradePanel->ComboBox1005Change(s); };
    OrderPanels.UpdateSimpleOrderOffset = [this] { TradePanel->UpdateSimpleOrderOffset(); };
    // The panel's handler is itself a value that may be empty, so it is tested when the key
    // arrives. One that is assigned after this line is therefore still found. XPButton128Click
    // works the same way.
    OrderPanels.OnOrderCancelAllClick = [this](TObject* s) {
        if (TradePanel->OnOrderCancelAllClick) TradePanel->OnOrderCancelAllClick(s);
    };
    OrderPanels.XPButton128Click = [this](TObject* s) {
        if (TradePanel->XPButton128Click) TradePanel->XPButton128Click(s);
    };

    // The grid and its splitter dock on the right side by side, 160 and 3 pixels wide, and both
    // start hidden. While they are hidden, they take no room from the work area.
    DrawGrid1 = Aligned<TDrawGrid>(this, "DrawGrid1", alRight, 160, 600);
    DrawGrid1->Visible = false;
    Splitter1 = Aligned<TSplitter>(this, "Splitter1", alRight, 3, 600);
    Splitter1->Visible = false;

    // As the client, the work area gets whatever the docked strips leave, so showing or hiding one
    // of them changes its size and runs WorkAreaResize. The 1440 by 700 is just the size it is
    // made with.
    WorkArea = Aligned<TPanel>(this, "WorkArea", alClient, 1440, 700);
    Flat(WorkArea);
    WorkArea->Color = TColor(0);
    WorkArea->OnResize = [this](TObject* s) { WorkAreaResize(s); };

    Timer1 = new TTimer(this);
    Timer1->Name = "Timer1";
    Timer1->Interval = 1000;
    // Timer1 ticks once a second, but not before something enables it.
    Timer1->Enabled = false;
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
    Timer2 = new TTimer(this);
    Timer2->Name = "Timer2";
    // Timer2 is not disabled here and a timer is enabled by default, so its handler can run every
    // 30 ms as soon as the window handles messages, even before later start-up steps have
    // finished.
    Timer2->Interval = 30;
    Timer2->OnTimer = [this](TObject* s) { Timer2Timer(s); };
    Timer3 = new TTimer(this);
    Timer3->Name = "Timer3";
    // Timer3 gets neither an interval nor a handler here; it is just made and kept off.
    Timer3->Enabled = false;

    // The main menu has to come first: BuildHandlerControls looks up N2 in it to place more menus
    // and appends items to the menus made here.
    BuildMainMenu();
    BuildHandlerControls();
}

// Makes the menu bar with its first items. Some get their handlers here and others in
// BuildHandlerControls, which also adds further items below these, so the final order in a menu is
// the order of both methods together.
void TMFrame::BuildMainMenu()
{
    MainMenu1 = new TMainMenu(this);
    MainMenu1->Name = "MainMenu1";
    TMenuItem* root = MainMenu1->Items;

    N1 = Item(root, "N1", "系统");
    MenuItem94 = Item(N1, "MenuItem94", "走势图优先(&M)");
    T1 = Item(N1, "T1", "闪电图优先(&T)");
    N51 = Item(N1, "N51", "报价网格(&G)");
    MenuItem100 = Item(N1, "MenuItem100", "工具栏(&O)");
    MenuItem103 = Item(N1, "MenuItem103", "状态栏(&S)");
    Q1 = Item(N1, "Q1", "报价排(&Q)");
    O1 = Item(N1, "O1", "预警开关(&O)");
    // The item starts ticked. This sets the tick alone and runs no handler; O1Click is connected
    // later.
    O1->Checked = true;
    C1 = Item(N1, "C1", "连接主站(&C)");
    C1->OnClick = [this](TObject* s) { C1Click(s); };

    PageMenu = Item(root, "PageMenu", "页面");
    N17 = Item(PageMenu, "N17", "自动保存页面(&A)");

    // N2 is also the anchor for the menus inserted later: the analysis, news and special-feature
    // menus go directly after it and push the web menus to the right.
    N2 = Item(root, "N2", "板块");

    // The six web menus, in menu-bar order.
    N92 = Item(root, "N92", "-");
    N91 = Item(root, "N91", "-");
    N90 = Item(root, "N90", "-");
    N50 = Item(root, "N50", "-");
    N93 = Item(root, "N93", "-");
    N25 = Item(root, "N25", "-");
    // While the item is disabled it cannot be chosen, so the N25Click handler set below does not
    // run until something enables it.
    N25->Enabled = false;
    N92->OnClick = [this](TObject* s) { N92Click(s); };
    N91->OnClick = [this](TObject* s) { N91Click(s); };
    N90->OnClick = [this](TObject* s) { N90Click(s); };
    N50->OnClick = [this](TObject* s) { N50Click(s); };
    N93->OnClick = [this](TObject* s) { N93Click(s); };
    N25->OnClick = [this](TObject* s) { N25Click(s); };

    MenuItem142 = Item(root, "MenuItem142", "交易");
    N37 = Item(MenuItem142, "N37", "澄岚智析交易  F12");
    N61 = Item(MenuItem142, "N61", "-");

    MenuItem143 = Item(root, "MenuItem143", "工具");
    N33 = Item(MenuItem143, "N33", "显示风格(&S)");
    N49 = Item(MenuItem143, "N49", "时区设定(&Z)");
    TestTool = Item(MenuItem143, "TestTool", "测试工具");
    N73 = Item(MenuItem143, "N73", "修改密码(&P)");
    N73->OnClick = [this](TObject* s) { N73Click(s); };

    HelpMenu = Item(root, "HelpMenu", "帮助");
    MenuItem167 = Item(HelpMenu, "MenuItem167", "使用说明(&H)");
    N66 = Item(HelpMenu, "N66", "常见问题(&F)");
    N47 = Item(HelpMenu, "N47", "快捷键(&K)");
    N62 = Item(HelpMenu, "N62", "-");
    N63 = Item(HelpMenu, "N63", "免责条款(&N)");
    MenuItem170 = Item(HelpMenu, "MenuItem170", "用户信息(&U)");
    N68 = Item(HelpMenu, "N68", "-");
    N64 = Item(HelpMenu, "N64", "知音桥服务(&Q)");
    F1 = Item(HelpMenu, "F1", "意见反馈(&S)");
    N72 = Item(HelpMenu, "N72", "关于(&A)");
    // Just three help items are connected here. The shortcut, disclaimer, user, service and about
    // items get their handlers in BuildHandlerControls.
    MenuItem167->OnClick = [this](TObject* s) { MenuItem167Click(s); };
    N66->OnClick = [this](TObject* s) { N66Click(s); };
    F1->OnClick = [this](TObject* s) { F1Click(s); };
}

// Adds the controls and items that come with handlers and connects the ones made earlier. It needs
// ToolBar1, MainMenu1 and the menus from BuildMainMenu, and tests none of them for null. A second
// run would add the same items and buttons again.
void TMFrame::BuildHandlerControls()
{
    // Tool buttons after the trading button: the option filter, the
    // separator, then the period buttons (shown by the tool-bar layout).
    ToolButton8 = Button(ToolBar1, "ToolButton8", "期权筛选", nullptr);
    ToolButton16 = Button(ToolBar1, "ToolButton16", "", nullptr, false);
    // As a separator it draws a gap, not a button. It starts hidden, like the period buttons that
    // follow it.
    ToolButton16->Style = tbsSeparator;
    CycleReport = Button(ToolBar1, "CycleReport", "报价", nullptr, false);
    CycleTrend = Button(ToolBar1, "CycleTrend", "走势图", nullptr, false);
    CycleTick = Button(ToolBar1, "CycleTick", "闪电图", "闪电图", false);
    // CycleTick shares CycleClick with the period buttons, whose tags run from 1 to 14. The 0
    // tells it apart from them.
    CycleTick->Tag = 0;
    // One row makes both a tool button and a menu item. The button shows the hint and has no
    // caption; the item shows the caption.
    struct Period {
        // Gives the button its name and both arrays their slot, number - 1.
        int number;
        const char* hint;
        // The value put into the Tag of both controls, which is how the shared click handlers tell
        // the periods apart. It differs from number: the day line is number 1 with code 8, and the
        // 1 minute line is number 6 with code 1.
        int code;
        const char* item;
        const char* caption;
    };
    // In form order: Cycle12 (any minutes) comes after the 120 and 240
    // minute buttons.
    const Period periods[14] = {
        {1, "日线", 8, "MenuItem119", "日线"},       {2, "周线", 9, "MenuItem120", "周线"},
        {3, "月线", 10, "MenuItem121", "月线"},      {4, "季线", 11, "N23", "季线"},
        {5, "任意天", 12, "N27", "任意天"},          {6, "1分钟", 1, "N28", "1分钟"},
        {7, "3分钟", 2, "N31", "3分钟"},             {8, "5分钟", 4, "MenuItem122", "5分钟"},
        {9, "15分钟", 5, "MenuItem123", "15分钟"},   {10, "30分钟", 6, "MenuItem124", "30分钟"},
        {11, "60分钟", 7, "MenuItem125", "60分钟"},  {13, "120分钟", 13, "N1201", "120分钟"},
        {14, "240分钟", 14, "N241", "240分钟"},      {12, "任意分钟", 3, "N29", "任意分"},
    };

    // Made by hand instead of through Item, because Item can only append and this menu belongs in
    // the middle of the bar.
    MenuItem117 = new TMenuItem(this);
    MenuItem117->Name = "MenuItem117";
    MenuItem117->Caption = "分析";
    // At this point N2 has index 2, after N1 and PageMenu, so the menu goes in at 3, before N92.
    // N2 has to be in the bar: IndexOf gives -1 for an item it does not find, and the menu would
    // land in front.
    MainMenu1->Items->Insert(MainMenu1->Items->IndexOf(N2) + 1, MenuItem117);
    // For an item with a submenu, the click comes when the menu opens, so this handler runs before
    // the user sees the items.
    MenuItem117->OnClick = [this](TObject* s) { MenuItem117Click(s); };
    TMenuItem* n65 = Item(MenuItem117, "N65", "商品叠加      Ctrl+O");
    n65->OnClick = [this](TObject*) { ExecuteCommand(67); };
    D3 = Item(MenuItem117, "D3", "叠加坐标(&D)");
    OverlayAxisItems[0] = Item(D3, "R1", "相对坐标(&R)");
    OverlayAxisItems[1] = Item(D3, "A3", "绝对坐标(&A)");
    // Both items share R1Click, and the Tag is what tells it which axis was chosen: 0 for
    // relative, 1 for absolute.
    for (int tag = 0; tag < 2; ++tag) {
        OverlayAxisItems[tag]->Tag = tag;
        OverlayAxisItems[tag]->RadioItem = true;
        OverlayAxisItems[tag]->OnClick = [this](TObject* s) { R1Click(s); };
    }
    D3->Visible = false;
    TMenuItem* a1 = Item(MenuItem117, "A1", "套利分析      Ctrl+A");
    a1->OnClick = [this](TObject*) { ExecuteCommand(68); };
    Q2 = Item(MenuItem117, "Q2", "区间统计(&Q)");
    // The chart commands are handed over as member pointers, so OnKLine is the one place that has
    // to find the chart to run them on.
    Q2->OnClick = [this](TObject*) { OnKLine(&KLineChartPort::ShowIntervalStatistics); };
    Item(MenuItem117, "N80", "-");
    ScaleItems[0] = Item(MenuItem117, "V1", "数值坐标(&V)");
    ScaleItems[1] = Item(MenuItem117, "P3", "百分比坐标(&P)");
    ScaleItems[2] = Item(MenuItem117, "L2", "对数坐标(&L)");
    // The tags 0, 1 and 2 name the scale to V1Click. The items sit among others in the same menu,
    // and the group number 3 makes them one radio set: ticking one clears the other two.
    for (int tag = 0; tag < 3; ++tag) {
        ScaleItems[tag]->Tag = tag;
        ScaleItems[tag]->RadioItem = true;
        ScaleItems[tag]->GroupIndex = 3;
        ScaleItems[tag]->OnClick = [this](TObject* s) { V1Click(s); };
    }
    ScaleItems[0]->Checked = true;
    // The logarithmic scale is hidden but still made and connected, so code that indexes
    // ScaleItems by tag finds three valid items.
    ScaleItems[2]->Visible = false;
    G1 = Item(MenuItem117, "G1", "坐标反转(&E)");
    G1->OnClick = [this](TObject* s) { G1Click(s); };
    CtrlR1 = Item(G1, "CtrlR1", "启用          Ctrl+R");
    // This is the chart's own N37Click, not the window's method of the same name, which
    // ToolButton17 runs. If the current view yields no K-line chart, the pointer is null and
    // nothing happens.
    CtrlR1->OnClick = [this](TObject*) {
        if (KLineChartPort* kline = frame_views::KLine(frame_views::CurrentView(PageWindow))) kline->N37Click(nullptr);
    };
    S2 = Item(G1, "S2", "反转副图(&S)");
    S2->OnClick = [this](TObject*) { OnKLine(&KLineChartPort::ToggleSubChartInversion); };
    MenuItem127 = Item(MenuItem117, "MenuItem127", "指标参数(&P)");
    MenuItem127->OnClick = [this](TObject*) { OnKLine(&KLineChartPort::EditIndicatorParameters); };
    R3 = Item(MenuItem117, "R3", "参考线(&R)");
    R3->OnClick = [this](TObject*) { OnKLine(&KLineChartPort::EditReferenceLines); };
    Item(MenuItem117, "N82", "-");
    // Controls are made in table order but stored by number. The first row gives "Cycle1" with tag
    // 8 in slot 0; the twelfth gives "Cycle13" in slot 12; the last gives "Cycle12" with tag 3 in
    // slot 11. The 14 numbers are distinct, so no slot stays empty. Button and item carry the same
    // tag but run different handlers.
    for (int i = 0; i < 14; ++i) {
        const Period& p = periods[i];
        const std::string name = "Cycle" + std::to_string(p.number);
        TToolButton* b = Button(ToolBar1, name.c_str(), "", p.hint, false);
        b->Tag = p.code;
        b->OnClick = [this](TObject* s) { CycleClick(s); };
        CycleButtons[p.number - 1] = b;
        PeriodItems[p.number - 1] = Item(MenuItem117, p.item, p.caption);
        PeriodItems[p.number - 1]->Tag = p.code;
        PeriodItems[p.number - 1]->OnClick = [this](TObject* s) { MenuItem119Click(s); };
    }
    W1 = Item(MenuItem117, "W1", "除权状态(&W)");
    ExRightsItems[0] = Item(W1, "N40", "不除权(&R)");
    ExRightsItems[1] = Item(W1, "N42", "前复权      Ctrl+V");
    ExRightsItems[2] = Item(W1, "N43", "后复权      Ctrl+B");
    // The tag is the mode: 0 for none, 1 for forward and 2 for backward adjustment. N40Click
    // serves the three items and can read the choice from the sender.
    for (int mode = 0; mode < 3; ++mode) {
        ExRightsItems[mode]->Tag = mode;
        ExRightsItems[mode]->RadioItem = true;
        ExRightsItems[mode]->GroupIndex = 4;
        ExRightsItems[mode]->OnClick = [this](TObject* s) { N40Click(s); };
    }
    W1->Visible = false;
    Item(MenuItem117, "N85", "-");
    TMenuItem* lines = Item(MenuItem117, "MenuItem128", "画线工具      Alt+F12");
    BuildLineToolMenu(lines);
    N81 = Item(MenuItem117, "N81", "指标管理      Ctrl+F");
    N81->OnClick = [this](TObject* s) { N81Click(s); };
    // Made without content here, as is N70IndexMenu below. Note that the component name is "I1",
    // so a lookup by name does not find it as "IndexMenu".
    IndexMenu = Item(MenuItem117, "I1", "选择指标(&I)");
    // The menu starts hidden but keeps its place in the bar, so the positions worked out from its
    // index stay right when it is shown.
    MenuItem117->Visible = false;

    ToolButton1->OnClick = [this](TObject* s) { ToolButton1Click(s); };
    ToolButton2->OnClick = [this](TObject* s) { CycleTrendClick(s); };
    CycleTrend->OnClick = [this](TObject* s) { CycleTrendClick(s); };
    ToolButton3->OnClick = [this](TObject* s) { ToolButton3Click(s); };
    // Commands 44 and 46 are the same ones that the news menu's first two items run, so button and
    // menu cannot drift apart.
    ToolButton5->OnClick = [this](TObject*) { ExecuteCommand(44); };
    ToolButton14->OnClick = [this](TObject*) { ExecuteCommand(46); };
    ToolButton9->OnClick = [this](TObject* s) { ToolButton9Click(s); };
    // The sign is the direction: 1 zooms in and -1 zooms out.
    ToolButton6->OnClick = [this](TObject*) { ZoomCurrentView(1); };
    ToolButton7->OnClick = [this](TObject*) { ZoomCurrentView(-1); };
    ToolButton15->OnClick = [this](TObject* s) { ToolButton15Click(s); };
    ToolButton19->OnClick = [this](TObject* s) { S1Click(s); };
    ToolButton18->OnClick = [this](TObject* s) { N64Click(s); };
    ToolButton17->OnClick = [this](TObject* s) { N37Click(s); };
    CycleReport->OnClick = [this](TObject* s) { CycleReportClick(s); };
    CycleTick->OnClick = [this](TObject* s) { CycleClick(s); };
    LineBtn->OnClick = [this](TObject* s) { LineBtnClick(s); };
    // The last parameter is a reference passed straight through, so the handler can switch off the
    // default drawing for the bar. The button version below also does so, and leaves the flags
    // argument as it came.
    ToolBar1->OnAdvancedCustomDraw = [this](TToolBar* s, const TRect& r, TCustomDrawStage st, bool& d) {
        ToolBar1AdvancedCustomDraw(s, r, st, d);
    };
    ToolBar1->OnAdvancedCustomDrawButton = [this](TToolBar* s, TToolButton* b, TCustomDrawState state,
                                                  TCustomDrawStage st, TTBCustomDrawFlags&, bool& d) {
        ToolBar1AdvancedCustomDrawButton(s, b, state, st, d);
    };

    // The system menu.
    N1->OnClick = [this](TObject* s) { N1Click(s); };
    MenuItem94->OnClick = [this](TObject* s) { MenuItem94Click(s); };
    T1->OnClick = [this](TObject* s) { T1Click(s); };
    N51->OnClick = [this](TObject* s) { N51Click(s); };
    MenuItem100->OnClick = [this](TObject* s) { MenuItem100Click(s); };
    MenuItem103->OnClick = [this](TObject* s) { MenuItem103Click(s); };
    // Appended to the system menu after the items from BuildMainMenu, so it follows C1.
    N24 = Item(N1, "N24", "自动升级(&U)");
    N24->OnClick = [this](TObject* s) { N24Click(s); };
    N54 = Item(N1, "N54", "窗口放大      F7");
    N54->OnClick = [this](TObject* s) { N54Click(s); };
    N11 = Item(N1, "N11", "联动(&S)");
    N11->OnClick = [this](TObject* s) { N11Click(s); };
    MenuItem95 = Item(N1, "MenuItem95", "全屏显示      Ctrl+P");
    MenuItem95->OnClick = [this](TObject* s) { MenuItem95Click(s); };
    MenuItem90 = Item(N1, "MenuItem90", "打印(&P)");
    MenuItem90->OnClick = [this](TObject* s) { MenuItem90Click(s); };
    MenuItem109 = Item(N1, "MenuItem109", "退出系统      Alt+F4");
    MenuItem109->OnClick = [this](TObject* s) { MenuItem109Click(s); };

    // The tools menu.
    MenuItem143->OnClick = [this](TObject* s) { MenuItem143Click(s); };
    MenuItem145 = Item(MenuItem143, "MenuItem145", "报价栏目(&E)");
    MenuItem145->OnClick = [this](TObject* s) { MenuItem145Click(s); };
    MenuItem145->Visible = false;
    N67 = Item(MenuItem143, "N67", "颜色字体(&T)");
    N67->OnClick = [this](TObject* s) { N67Click(s); };
    N30 = Item(MenuItem143, "N30", "我的目录(&D)");
    N30->OnClick = [this](TObject* s) { N30Click(s); };
    N22 = Item(MenuItem143, "N22", "数据刷新(&R)");
    N22->OnClick = [this](TObject* s) { N22Click(s); };
    MenuItemNetDetect = Item(MenuItem143, "MenuItemNetDetect", "网络诊断(&N)");
    MenuItemNetDetect->OnClick = [this](TObject* s) { MenuItemNetDetectClick(s); };
    N21 = Item(MenuItem143, "N21", "计算器  (&C)");
    N21->OnClick = [this](TObject* s) { N21Click(s); };
    N64->OnClick = [this](TObject* s) { N64Click(s); };
    O1->OnClick = [this](TObject* s) { O1Click(s); };
    S1 = Item(MenuItem143, "S1", "预警设置(&S)");
    S1->OnClick = [this](TObject* s) { S1Click(s); };
    L1 = Item(MenuItem143, "L1", "预警列表(&L)");
    L1->OnClick = [this](TObject* s) { L1Click(s); };
    N55 = Item(MenuItem143, "N55", "循环报价      -");
    N55->OnClick = [this](TObject* s) { N55Click(s); };
    TMenuItem* blocks = Item(MenuItem143, "MenuItem144", "板块设置(&B)");
    blocks->OnClick = [this](TObject* s) { MenuItem144Click(s); };
    // The option filter comes with the options round; until then its item
    // shows and cannot be chosen.
    O2 = Item(MenuItem143, "O2", "选项(&O)");
    Y1 = Item(MenuItem143, "Y1", "周期设置(&Y)");
    N35 = Item(MenuItem143, "N35", "热键定义(&H)");
    OptionFilt = Item(MenuItem143, "OptionFilt", "期权筛选(&O)");
    // Appended after the exit item, so it ends up as the last entry of the system menu although it
    // is made among the tools.
    N71 = Item(N1, "N71", "屏幕截图(&B)");
    Y1->OnClick = [this](TObject* s) { Y1Click(s); };
    N35->OnClick = [this](TObject* s) { N35Click(s); };
    N47->OnClick = [this](TObject* s) { N47Click(s); };
    OptionFilt->OnClick = [this](TObject* s) { OptionFiltClick(s); };
    O2->OnClick = [this](TObject* s) { O2Click(s); };
    N71->OnClick = [this](TObject* s) { N71Click(s); };
    N63->OnClick = [this](TObject*) { ShowMessageWindow('c', "免责公告"); };
    MenuItem170->OnClick = [this](TObject* s) { MenuItem170Click(s); };
    N72->OnClick = [this](TObject* s) { N72Click(s); };
    ToolButton8->OnClick = [this](TObject* s) { OptionFiltClick(s); };

    // The news menu and the special features, after "分析".
    NewsMenu = new TMenuItem(this);
    // The component name is "N3", unlike the member's name; code that finds components by name has
    // to use "N3".
    NewsMenu->Name = "N3";
    NewsMenu->Caption = "新闻";
    // With the analysis menu at index 3, the news menu goes to 4 and the special features to 5.
    // Hidden menus count as well, so this holds while the analysis menu is not shown.
    MainMenu1->Items->Insert(MainMenu1->Items->IndexOf(MenuItem117) + 1, NewsMenu);
    Item(NewsMenu, "N26", "即时新闻      F9")->OnClick = [this](TObject*) { ExecuteCommand(44); };
    Item(NewsMenu, "F101", "背景资料      F10")->OnClick = [this](TObject*) { ExecuteCommand(46); };
    N161 = Item(NewsMenu, "N161", "信息地雷      16");
    // Hidden, yet connected like the others: showing the item is enough to make it work. The two
    // exchange items below follow the same pattern.
    N161->Visible = false;
    N161->OnClick = [this](TObject* s) { N161Click(s); };
    TMenuItem* n44 = Item(NewsMenu, "N44", "上证信息      71");
    n44->Visible = false;
    n44->OnClick = [this](TObject*) { ExecuteCommand(50); };
    TMenuItem* n45 = Item(NewsMenu, "N45", "深证信息      72");
    n45->Visible = false;
    n45->OnClick = [this](TObject*) { ExecuteCommand(51); };
    N52 = Item(NewsMenu, "N52", "系统消息(&S)");
    N52->OnClick = [this](TObject*) { ShowSystemMessages(); };
    N70 = new TMenuItem(this);
    N70->Name = "N70";
    N70->Caption = "特色功能";
    MainMenu1->Items->Insert(MainMenu1->Items->IndexOf(NewsMenu) + 1, N70);
    // Opening the menu fires this click, and the index submenu is filled at that moment, so it
    // does not need to be built during start-up.
    N70->OnClick = [this](TObject*) { BuildIndexMenu(N70IndexMenu); };
    Item(N70, "N76", "商品叠加      Ctrl+O")->OnClick = [this](TObject* s) { N76Click(s); };
    Item(N70, "N77", "套利分析      Ctrl+A")->OnClick = [this](TObject* s) { N77Click(s); };
    Item(N70, "N78", "指标管理      Ctrl+F")->OnClick = [this](TObject* s) { N78Click(s); };
    N70IndexMenu = Item(N70, "I2", "选择指标(&I)");
    TMenuItem* recall = Item(N70, "H1", "历史回忆(&H)");
    const char* const recallCaptions[11] = {"当日走势(&1)", "最近2日(&2)", "最近3日(&3)", "最近4日(&4)",
                                            "最近5日(&5)",  "最近6日(&6)", "最近7日(&7)", "最近8日(&8)",
                                            "最近9日(&9)",  "最近10日(&0)", "选择日期(&D)"};
    // For tags 0 to 9 the span in the caption is tag + 1 days: tag 0 is the current day, tag 4 the
    // last 5 days and tag 9 the last 10. Tag 10 asks for a date instead.
    for (int tag = 0; tag < 11; ++tag) {
        const std::string name = "HistoryRecall" + std::to_string(tag);
        HistoryItems[tag] = Item(recall, name.c_str(), recallCaptions[tag]);
        HistoryItems[tag]->Tag = tag;
        HistoryItems[tag]->OnClick = [this](TObject* s) { HistoryRecall(s); };
    }
    N75 = Item(N70, "N75", "价量分布(&V)");
    N75->OnClick = [this](TObject* s) { N75Click(s); };

    // The page menu's content and sub-window items, after its own.
    Item(PageMenu, "N56", "-");
    struct Content {
        // Address of the window's member that is to hold the item, or null for a separator, which
        // needs no member and no handler.
        TMenuItem** item;
        const char* name;
        const char* caption;
        // The message the item hands to ContentMessage; 0 in the separator rows, where it is not
        // read.
        UINT message;
    };
    const Content contents[] = {
        {&N58, "N58", "横切(&H)", WM_VIEW_SPLIT_HORIZONTAL},
        {&N59, "N59", "竖切(&V)", WM_VIEW_SPLIT_VERTICAL},
        {nullptr, "N60", "-", 0},
        {&N14, "N14", "报价画面(&P)", WM_VIEW_SHOW_QUOTELIST},
        {&T5, "T5", "期权报价(&O)", WM_VIEW_SHOW_OPTIONBOARD},
        {&TICK1, "TICK1", "闪电图(&T)", WM_VIEW_SHOW_TICK},
        {&N15, "N15", "分时图(&M)", WM_VIEW_SHOW_MINUTE},
        {&N16, "N16", "K 线图(&K)", WM_VIEW_SHOW_KLINE},
        {nullptr, "N69", "-", 0},
        {&N57, "N57", "关闭窗口      Ctrl+F4", WM_VIEW_CLOSE},
    };
    for (const Content& c : contents) {
        TMenuItem* item = Item(PageMenu, c.name, c.caption);
        if (!c.item) continue;
        *c.item = item;
        // Copied into a local so that the lambda holds the value. The table is a local array and
        // is gone when the item is clicked, so capturing the row by reference would dangle.
        const UINT message = c.message;
        item->OnClick = [this, message](TObject*) { ContentMessage(message); };
    }

    // The tool bar's and status bar's menu.
    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->Name = "PopupMenu1";
    // These items run the handlers of their counterparts in the main menu, so a change to one of
    // those handlers affects both places.
    N4 = Item(PopupMenu1->Items, "N4", "全屏显示    Ctrl+P");
    N4->OnClick = [this](TObject* s) { MenuItem95Click(s); };
    N5 = Item(PopupMenu1->Items, "N5", "工具栏(&T)");
    N5->OnClick = [this](TObject* s) { MenuItem100Click(s); };
    N6 = Item(PopupMenu1->Items, "N6", "状态栏(&S)");
    N6->OnClick = [this](TObject* s) { MenuItem103Click(s); };
    C3 = Item(PopupMenu1->Items, "C3", "自定义(&C)");
    C3->OnClick = [this](TObject* s) { C3Click(s); };

    // The skin's glyph strip holds the main buttons' images in form order.
    int image = 0;
    // Numbers the buttons from 0: ToolButton1 gets 0, the hidden ToolButton23 gets 10, LineBtn 11
    // and ToolButton8 15. Leaving out a hidden button would shift the glyphs of those after it.
    for (TToolButton* b : {ToolButton1, ToolButton2, ToolButton3, ToolButton4, ToolButton5, ToolButton14, ToolButton9,
                           ToolButton6, ToolButton7, ToolButton15, ToolButton23, LineBtn, ToolButton19, ToolButton18,
                           ToolButton17, ToolButton8})
        b->ImageIndex = image++;

    BuildTestTools();
}

// Can be called again when the glyph size changes: the list is made on the first call, owned by
// the window, and just resized afterwards.
void TMFrame::FitToolButtonsToGlyphs()
{
    // An image list of the glyphs' size (the glyphs themselves are painted
    // from the skin's strip) gives every captioned button room for its
    // glyph beside the caption.
    if (!ToolBarImages) ToolBarImages = new TImageList(this);
    ToolBarImages->SetWidth(ToolBarImageWidth);
    ToolBarImages->SetHeight(ToolBarImageHeight);
    // Taken off first, so that putting the same list back is a real change of the property and the
    // bar lays out its buttons with the new size.
    ToolBar1->Images = nullptr;
    ToolBar1->Images = ToolBarImages;
}
