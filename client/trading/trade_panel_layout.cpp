// The trade panel's layout: which parts show for the trade state, the order
// panel's mode and docking, the list blocks of the trading pages, float and
// dock, the floating frame's painting and mouse handling, and the focus
// returns.
#include "trading/trade_panel.h"

#include "trading/contract_table.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"

#include "foundation/configure_mgr.h"
#include "platform/canvas/gdi.h"
#include "platform/files/profile.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "uitoolkit/xptabcontrol.h"
#include "vcl/make_control.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Panel7Resize posts this at the end of each layout pass, PostToHost choosing the window. Being
// posted rather than sent, it is handled after the current resize or click handler has returned.
constexpr UINT kRebuildSubscription = WM_USER + 1602;
constexpr UINT kBookChanged = WM_USER + 1541;
constexpr int kOrderPanelMaxWidth = 287;
// The 24 is the three one-pixel frame lines plus the 21-pixel strip that Panel7Draw paints.
// Together with the 3-pixel border at the bottom it makes the 27 taken off the height throughout
// the floating layout, so these numbers must change together.
constexpr int kFloatCaption = 24;  // caption strip and frame above the pages
constexpr int kBorder = 3;

void Flat(TPanel* p)
{
    p->BevelOuter = bvNone;
    p->BevelInner = bvNone;
}

// The alignment is cleared first, because an aligned control would have the new bounds overruled
// by its parent. Negative sizes become 0, which the layout relies on when the host is too narrow
// for its parts. Placing also shows the control, so callers hide everything first and place what
// the state needs.
void Place(TControl* c, int x, int y, int w, int h)
{
    c->Align = alNone;
    c->SetBounds(x, y, std::max(w, 0), std::max(h, 0));
    c->Visible = true;
}

// An empty file name means there is no settings file to write to, and the value is dropped
// silently.
void WriteText(const std::string& file, const char* section, const char* key, const char* value)
{
    if (!file.empty()) WritePrivateProfileStringA(section, key, value, file.c_str());
}

// Gives an empty string when the trade library offers no GetInvestor. The buffer is zeroed and its
// last byte forced to 0, so the text ends inside the 16 bytes whatever the call wrote.
std::string InvestorAccount()
{
    char account[16] = {};
    const TradeLibraryCalls& lib = TradeLibrary();
    if (lib.GetInvestor) lib.GetInvestor(nullptr, account, nullptr);
    account[sizeof account - 1] = 0;
    return account;
}

}  // namespace

// The tests run from the most specific to the least: corners, edges, caption, then client. The top
// 3 rows therefore resize rather than move. In a rectangle 0,0,800,269 the point 1,1 gives
// HTTOPLEFT, 400,10 gives HTCAPTION, 400,30 gives HTCLIENT and 797,100 gives HTRIGHT, since the
// right and bottom bounds are exclusive. Windows does the moving and sizing from these codes.
int FloatingPanelHitTest(const RECT& r, int x, int y)
{
    const bool left = x < r.left + kBorder, right = x >= r.right - kBorder;
    if (y < r.top + kBorder) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (y >= r.bottom - kBorder) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (y < r.top + kFloatCaption) return HTCAPTION;
    return HTCLIENT;
}

// The host's alignment decides, not TradeSettings.FloatUI. The two can differ for a while, for
// example after login with the float flag set, and OnTradeFloatClick depends on telling them
// apart. Having no host counts as docked.
bool TTradePanel::Docked() const { return !Panel7Host || Panel7Host->Align == alBottom; }

// The splitter's minimum doubles as the order panel's normal height; 218 stands in when there is
// no splitter.
int TTradePanel::SplitterMinSize() const { return Splitter2 ? int(Splitter2->MinSize) : 218; }

// The state is kept in two places, so it should be changed through here to keep them equal.
// Nothing is laid out yet: callers follow with Panel7Resize to show the new state.
void TTradePanel::SetTradeState(int32_t state)
{
    Panel11->Tag = state;
    TradeBook::Instance().loginStage = state;
}


// EventWindow is preferred and the host's own window is second choice. The HandleAllocated test
// keeps GetHandle from creating a window just to receive a message; with neither window, the
// message is dropped.
void TTradePanel::PostToHost(UINT msg, WPARAM wParam)
{
    HWND window = EventWindow;
    if (!window && Panel7Host && Panel7Host->HandleAllocated()) window = Panel7Host->GetHandle();
    if (window) PostMessageA(window, msg, wParam, 0);
}

// Builds the pages hidden and moves controls that already exist, such as the lists and Panel14,
// onto them. What shows is left to Panel7Resize. The host's own events are attached last, because
// the resize handler uses nearly all the controls made here.
void TTradePanel::BuildPages(TWinControl* host)
{
    Panel7Host = host;
    // Null when the host is some other kind of window; the float painting and mouse handlers are
    // then not attached.
    Panel7 = dynamic_cast<TOwnerDrawPanel*>(host);
    // The list area and its four blocks: positions, orders, trades and
    // condition orders, with the splitter between the two shown together.
    Panel4 = MakeControl<TPanel>(host, "Panel4", 0, 0, 600, 180);
    Flat(Panel4);
    Panel4->Visible = false;
    OwnerDrawPanel3 = MakeControl<TOwnerDrawPanel>(Panel4, "OwnerDrawPanel3", 0, 0, 300, 90);
    OwnerDrawPanel2 = MakeControl<TOwnerDrawPanel>(Panel4, "OwnerDrawPanel2", 0, 90, 300, 90);
    Panel14->Parent = Panel4;
    XPTabControl4 = MakeControl<TXPTabControl>(Panel4, "XPTabControl4", 300, 0, 300, 90);
    XPTabControl4->Tabs->Add("条件单");
    Splitter3 = MakeControl<TSplitter>(Panel4, "Splitter3", 0, 0, 3, 3);
    Splitter3->MinSize = 64;
    Splitter3->OnMoved = Bind(&TTradePanel::Splitter3Moved);
    struct Fill {
        TXPListView* list;
        TWinControl* block;
    };
    // Each list fills its block, so the layout code below sizes and shows blocks and need not
    // touch the lists.
    for (Fill f : {Fill{XPListView3, OwnerDrawPanel3}, Fill{XPListView1, OwnerDrawPanel2}, Fill{XPListView2, Panel14},
                   Fill{XPListViewConditionOrder, XPTabControl4}}) {
        f.list->Parent = f.block;
        f.list->Align = alClient;
    }
    for (TWinControl* b : std::initializer_list<TWinControl*>{OwnerDrawPanel3, OwnerDrawPanel2, Panel14, XPTabControl4})
        b->Visible = false;
    BuildListBlocks();
    Panel4->OnResize = Bind(&TTradePanel::Panel4Resize);
    XPListView2->OnResize = Bind(&TTradePanel::XPListView2Resize);

    // The nine tabs stand in the same order as the first nine tree items, because
    // SelectNavigationItem uses one index for both. The tree's tenth item, 交易统计, has no tab.
    XPTabControl1 = MakeControl<TXPTabControl>(host, "XPTabControl1", 3, 24, 600, 24);
    for (const char* t : {"F1 交易", "F2 当日委托", "F3 当日成交", "F4 持仓", "F5 条件单", "F6 查询", "F8 参数设置",
                          "F9 帮助及说明", "￥ 银期转帐"})
        XPTabControl1->Tabs->Add(t);
    XPTabControl1->Visible = false;
    XPTabControl1->OnChanging = Bind(&TTradePanel::XPTabControl1Changing);
    XPTabControl1->OnChange = Bind(&TTradePanel::XPTabControl1Change);
    // The fixed navigation items come first; the settings reset adds the
    // custom ones after them.
    if (XPTreeView1->Items->GetCount() == 0)
        for (const char* t : {"交易", "当日委托", "当日成交", "持仓", "条件单", "查询", "参数设置", "帮助及说明",
                              "银期转帐", "交易统计"})
            XPTreeView1->Items->Add(nullptr, t);
    XPTreeView1->Visible = false;
    XPTreeView1->OnChanging = Bind(&TTradePanel::XPTreeView1Changing);
    XPTreeView1->OnChange = Bind(&TTradePanel::XPTreeView1Change);

    XPTabControl6 = MakeControl<TXPTabControl>(host, "XPTabControl6", 0, 0, 600, 180);
    for (const char* s : {"银行转期货", "期货转银行", "查询余额"}) XPTabControl6->Tabs->Add(s);
    XPTabControl6->Visible = false;
    Panel25 = MakeControl<TPanel>(host, "Panel25", 0, 0, 600, 180);
    Flat(Panel25);
    Panel25->Visible = false;
    for (TLabel* l : {Label32, Label34, Label35, Label38, Label41}) l->Parent = Panel25;
    Label32->SetBounds(16, 16, 400, 14);
    Label34->SetBounds(16, 36, 400, 14);
    Label35->SetBounds(16, 56, 400, 14);
    Label38->SetBounds(16, 76, 400, 14);
    Label41->SetBounds(16, 96, 400, 14);
    Label38->OnClick = Bind(&TTradePanel::Label38Click);
    Label41->OnClick = Bind(&TTradePanel::Label41Click);

    Panel21 = MakeControl<TPanel>(host, "Panel21", 0, 0, 600, 180);
    Flat(Panel21);
    Panel21->Visible = false;
    Label47 = MakeControl<TLabel>(Panel21, "Label47", 8, 6, 560, 12);
    Label47->WordWrap = true;
    XPListView5->Parent = Panel21;
    XPButton51 = MakeControl<TXPButton>(Panel21, "XPButton51", 8, 150, 80, 22, "全部删除");
    XPButton50 = MakeControl<TXPButton>(Panel21, "XPButton50", 220, 150, 70, 22, "确认");
    XPButton52 = MakeControl<TXPButton>(Panel21, "XPButton52", 301, 150, 70, 22, "退出");
    XPButton52->OnClick = Bind(&TTradePanel::OnTradeCloseClick);
    Panel21->OnResize = Bind(&TTradePanel::Panel21Resize);

    PanelF22 = MakeControl<TPanel>(host, "PanelF22", 0, 0, 600, 56);
    Flat(PanelF22);
    PanelF22->Visible = false;
    for (TPanel* p : {PanelF24, PanelF25, PanelF29}) p->Parent = PanelF22;

    // The message page's buttons sit on it.
    XPButton19->Parent = Panel13;
    XPButton18->Parent = Panel13;
    XPButton19->Visible = true;
    XPButton18->Visible = true;
    XPRichEdit1->Align = alNone;
    Panel13->Visible = false;
    Panel13->OnResize = Bind(&TTradePanel::Panel13Resize);
    XPButton19->OnClick = Bind(&TTradePanel::XPButton19Click);
    XPButton18->OnClick = Bind(&TTradePanel::OnTradeCloseClick);

    // The column of command buttons, and the order panel's collapse bar
    // beside the order panel.
    PanelCmdBtn->SetBounds(0, 0, 20, 90);
    XPButton48->Parent = host;
    XPButton48->SetBounds(0, 0, 8, 219);
    // This button's Tag holds the collapse state: nonzero means the order panel is folded away.
    XPButton48->Visible = false;
    struct Cmd {
        TXPButton** button;
        const char* name;
        const char* hint;
        int top;
    };
    // The tags count 0 to 3 in the order of the rows below, and XPButtonCmdCloseDrawCaption picks
    // the picture by tag. Reordering the rows means reordering its cases as well.
    int tag = 0;
    for (Cmd c : {Cmd{&XPButtonCmdClose, "XPButtonCmdClose", "关闭", 0},
                  Cmd{&XPButtonCmdFloat, "XPButtonCmdFloat", "浮动", 20},
                  Cmd{&XPButtonCmdMinimize, "XPButtonCmdMinimize", "隐藏", 40},
                  Cmd{&XPButtonCmdLock, "XPButtonCmdLock", "锁定", 66}}) {
        *c.button = MakeControl<TXPButton>(PanelCmdBtn, c.name, 0, c.top, 20, 20);
        (*c.button)->Tag = tag++;
        (*c.button)->Hint = c.hint;
        (*c.button)->ShowHint = true;
    }
    // One drawing handler serves all four buttons. The lambda holds Self and checks what it points
    // to, so a repaint is skipped once the panel pointer is null.
    for (TXPButton* b : {XPButtonCmdClose, XPButtonCmdFloat, XPButtonCmdMinimize, XPButtonCmdLock})
        b->OnDrawCaption = [self = Self](TObject* s, HDC dc, RECT* r) {
            if (*self) (*self)->XPButtonCmdCloseDrawCaption(s, dc, r);
        };
    XPButtonCmdClose->OnClick = Bind(&TTradePanel::OnTradeCloseClick);
    XPButtonCmdFloat->OnClick = Bind(&TTradePanel::OnTradeFloatClick);
    XPButtonCmdMinimize->OnClick = Bind(&TTradePanel::OnTradeHideClick);
    XPButtonCmdLock->OnClick = Bind(&TTradePanel::OnTradeLockClick);
    // The quick-deal bar shows only while the panel floats.
    PanelQuickDeal->Visible = false;

    OwnerDrawPanel1->OnEnter = Bind(&TTradePanel::OwnerDrawPanel1Enter);
    OwnerDrawPanel1->OnExit = Bind(&TTradePanel::OwnerDrawPanel1Exit);
    OwnerDrawPanel1->OnClick = Bind(&TTradePanel::OwnerDrawPanel1Click);

    if (Panel7) {
        Panel7->OnDraw = Bind(&TTradePanel::Panel7Draw);
        Panel7->OnNcHittest = Bind(&TTradePanel::Panel7NcHittest);
        Panel7->OnSetCursor = Bind(&TTradePanel::Panel7SetCursor);
        Panel7->OnGetMinMaxInfo = Bind(&TTradePanel::Panel7GetMinMaxInfo);
        Panel7->OnResize = Bind(&TTradePanel::Panel7Resize);
    }
}

// Moves the tree and the tab strip together, each within its own count: item 9 moves the tree
// alone, and a negative item moves neither. Assigning the selection can raise the change events,
// so Panel7Resize detaches them first.
void TTradePanel::SelectNavigationItem(int item)
{
    if (item < 0) return;
    if (item < XPTreeView1->Items->GetCount()) XPTreeView1->Selected = XPTreeView1->Items->Item(item);
    if (item < XPTabControl1->Tabs->GetCount()) XPTabControl1->TabIndex = item;
}

// The central layout pass, run on a host resize and called directly after a change of state,
// docking or lock. It hides all the parts, places those that belong to the current state, then
// adds the navigation and command column for the trading pages. Controls are placed from the
// host's size on every pass, so it can be repeated freely.
void TTradePanel::Panel7Resize(TObject*)
{
    TWinControl* host = PanelHost();
    if (!host) return;
    // Selecting the page's item below must not navigate.
    const auto treeChanging = XPTreeView1->OnChanging;
    // From here until the handlers are put back at the end there must be no early return, or the
    // navigation would stay dead.
    const auto treeChange = XPTreeView1->OnChange;
    const auto tabChanging = XPTabControl1->OnChanging;
    const auto tabChange = XPTabControl1->OnChange;
    XPTreeView1->OnChanging = nullptr;
    XPTreeView1->OnChange = nullptr;
    XPTabControl1->OnChanging = nullptr;
    XPTabControl1->OnChange = nullptr;

    const bool collapsed = XPButton48->Tag != 0;
    XPButton48->Hint = collapsed ? "显示" : "隐藏";
    const bool docked = Docked();
    const int W = host->Width, H = host->Height;
    const int T = XPTabControl1->Height, V = XPTreeView1->Width, C = PanelCmdBtn->Width;
    // Docked, the pages start right of the tree at the top edge. Floating, they start inside the
    // border, below the caption and the tab strip.
    const int x0 = docked ? V : kBorder, y0 = docked ? 0 : T + kFloatCaption;
    // Floating with H = 269 and a 24-pixel tab strip, the pages get 269 - 24 - 27 = 218. They
    // start at 48 and end at 266, leaving the 3-pixel border free.
    const int Hc = docked ? H : H - T - 27;
    const int state = TradeState();

    // A state without a placement rule leaves the panel as it was.
    const bool placed = (state >= tsLogin && state <= tsQueryPositions) || (state >= tsBrokerNote && state <= tsCheckList) ||
                        (state >= tsPageTrade && state <= tsPageBank) || state == tsPageHelp ||
                        state == tsScriptProgress || state == tsPageConditionOrders;
    // Everything is hidden before the switch, so a part left over from the previous state or
    // docking cannot stay on top of the new page.
    if (placed)
        for (TControl* c : std::initializer_list<TControl*>{XPTreeView1, XPTabControl1, PanelCmdBtn, XPButton48,
                                                            Panel1012, Panel12, PanelF22, Panel4, Panel11, Panel13,
                                                            Panel21, PanelQueryPage, XPTabControl3, XPTabControl6, Panel25,
                                                            XPTabControl5})
            c->Visible = false;

    // The area for the pages that take the whole panel, such as login and settlement, which have
    // no navigation beside them.
    const int wx = docked ? 0 : kBorder, wy = docked ? 0 : kFloatCaption;
    const int ww = docked ? W : W - 6, wh = docked ? H : H - 27;
    const int pageWidth = W - (docked ? V : 6) - C;
    bool page = false;
    switch (state) {
    case tsLogin:
    case tsQueryOrders:
    case tsQueryTrades:
    case tsQueryPositions: Place(Panel11, wx, wy, ww, wh); break;
    case tsSettlement:
    case tsInvestorInfo:
    case tsBrokerNote:
    case tsBrokerNotice:
        Place(Panel13, wx, wy, ww, wh);
        // VCL's SetFocus raises an exception on a control that cannot take the focus, hence
        // CanFocus; the handle test avoids creating the window early.
        if (XPButton19->HandleAllocated() && XPButton19->CanFocus()) XPButton19->SetFocus();
        break;
    case tsCheckList:
        Place(Panel21, wx, wy, ww, wh);
        if (XPButton50->HandleAllocated() && XPButton50->CanFocus()) XPButton50->SetFocus();
        break;
    // Unlike the other message states, this one keeps the command column, so the text page is
    // narrower by C and the column takes its height.
    case tsScriptProgress:
        Place(Panel13, docked ? 1 : kBorder, docked ? 0 : kFloatCaption, W - (docked ? 2 : 6) - C,
              H - (docked ? 0 : 27));
        Place(PanelCmdBtn, W - C - (docked ? 0 : kBorder), Panel13->Top, C, Panel13->Height);
        break;
    case tsPageTrade:
    case tsPageOrders:
    case tsPageTrades:
    case tsPagePositions:
    case tsPageConditionOrders:
        PlaceOrderArea(state);
        page = true;
        break;
    case tsPageQuery:
        Place(PanelQueryPage, x0 + 1, y0, pageWidth, Hc);
        page = true;
        break;
    case tsPageBank: {
        // The trade system's short name picks the bank page: SSEFC gets XPTabControl6, any other
        // name XPTabControl3. If the library lacks the call, the name stays empty and
        // XPTabControl3 is used.
        char shortName[16] = {};
        const TradeLibraryCalls& lib = TradeLibrary();
        if (lib.GetShortNameOfTradeSystem) lib.GetShortNameOfTradeSystem(shortName);
        shortName[sizeof shortName - 1] = 0;
        Place(std::string(shortName) == "SSEFC" ? static_cast<TControl*>(XPTabControl6) : XPTabControl3, x0 + 1, y0,
              pageWidth, Hc);
        page = true;
        break;
    }
    case tsPageHelp:
        Place(Panel25, x0 + 1, y0, pageWidth, Hc);
        page = true;
        break;
    default: break;
    }
    if (page) {
        // The tree is the navigation while docked and the tab strip while floating; they are not
        // shown together.
        if (docked) Place(XPTreeView1, 0, 0, V, H);
        else Place(XPTabControl1, kBorder, kFloatCaption, W - 6, T);
        Place(PanelCmdBtn, W - C - (docked ? 0 : kBorder), y0, C, Hc);
        // Indexed by the trade state and read only when a page was placed. Index 12 gives item 0,
        // the trade page, and index 22 gives item 4, the condition orders. A new page state beyond
        // 22 needs a longer table; -1 is ignored by SelectNavigationItem.
        static const int kItemOfState[23] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                             0,  1,  2,  3,  5,  8,  -1, 7,  -1, -1, 4};
        SelectNavigationItem(kItemOfState[state]);
    }

    XPTreeView1->OnChanging = treeChanging;
    XPTreeView1->OnChange = treeChange;
    XPTabControl1->OnChanging = tabChanging;
    XPTabControl1->OnChange = tabChange;
    ++LayoutPosts;
    PostToHost(kRebuildSubscription, 0);
}

// Divides the page area between the order panel, the collapse bar and the list area according to
// the order panel's mode. Panel7Resize has already hidden all of these, so a part not placed here
// stays hidden.
void TTradePanel::PlaceOrderArea(int state)
{
    TWinControl* host = PanelHost();
    const bool docked = Docked();
    const int W = host->Width, H = host->Height;
    const int T = XPTabControl1->Height, V = XPTreeView1->Width, C = PanelCmdBtn->Width, B = XPButton48->Width;
    const int x0 = docked ? V : kBorder, y0 = docked ? 0 : T + kFloatCaption;
    const int Hc = docked ? H : H - T - 27;
    // Capped at 287 and shrinking when there is no room. Floating at 800 wide it is 287; at the
    // minimum width of 320 it is 320 - 20 - 8 - 6 = 286.
    const int Wo = std::clamp(W - C - B - (docked ? V + 3 : 6), 0, kOrderPanelMaxWidth);
    // The order panel keeps the splitter's minimum height while the lists beside it use the full
    // page height; a shorter page cuts the panel down to fit.
    const int Ho = std::max(std::min(SplitterMinSize(), Hc), 0);
    const bool collapsed = XPButton48->Tag != 0;
    // The width really taken up. Collapsed it is 0, so the bar moves to the edge and the lists
    // gain the room.
    const int Wo2 = collapsed ? 0 : Wo;
    // The rest goes to the lists, less two pixels of gaps. Floating at 800 it is 800 - 6 - 287 - 8
    // - 20 - 2 = 477; in normal mode the lists then run from 299 to 776, just short of the command
    // column at 777. At 320 the result is -2, which Place turns into 0.
    const int listWidth = W - (docked ? V : 6) - Wo2 - B - C - 2;
    switch (TradeSettings.OrderPanelMode) {
    case omNormal:
        if (!collapsed) Place(Panel1012, x0 + 1, y0, Wo, Ho);
        Place(XPButton48, x0 + Wo2, y0 - 1, B, Ho + 1);
        Place(Panel4, x0 + Wo2 + B + 1, y0, listWidth, Hc);
        break;
    // The mirror of normal mode: the lists are on the left, and the order panel and its bar stand
    // against the command column.
    case omKeyboard: {
        const int right = W - (docked ? 0 : kBorder);
        if (!collapsed) Place(Panel12, right - Wo2 - B - C, y0, Wo, Ho);
        Place(XPButton48, right - B - C, y0 - 1, B, Ho + 1);
        Place(Panel4, x0, y0, listWidth, Hc);
        break;
    }
    // The order strip runs across the top with the lists below it. There is no collapse bar here,
    // so its state is ignored.
    case omQuickHand: {
        const int F = PanelF22->Height;
        const int width = W - (docked ? V : 6) - C - 2;
        Place(PanelF22, x0, y0, width, F);
        Place(Panel4, x0 + 2, y0 + F, width, H - (docked ? F : T + F + 30));
        break;
    }
    default: return;  // the arbitrage mode has no order area of its own
    }
    // The orders block's 可撤/全部 choice: the tens digit on the trade page,
    // the units digit on the lists' own pages.
    if (state == tsPageTrade || state == tsPageOrders || state == tsPageTrades) {
        // A Tag of 10 selects 可撤 on the trade page and 全部 on the lists' own pages; 1 does the
        // reverse, and 11 selects 可撤 on both.
        const int tag = int(XPListView1->Tag);
        const bool working = (state == tsPageTrade ? tag / 10 : tag % 10) == 1;
        XPPushRadioButton3->Checked = working;
        XPPushRadioButton4->Checked = !working;
    }
    // Called directly because a change of state or layout settings can leave Panel4 at the same
    // size, in which case no resize event would arrange the blocks.
    Panel4Resize(nullptr);
}

// The trade page shows the blocks chosen in the settings; each list page shows its one block over
// the whole area. Other states leave the blocks alone.
void TTradePanel::Panel4Resize(TObject*)
{
    TWinControl* blocks[4] = {OwnerDrawPanel3, OwnerDrawPanel2, Panel14, XPTabControl4};
    // All blocks are hidden first, so that the one shown is the sole visible claimant of the
    // client area.
    auto fillOnly = [&](TWinControl* shown) {
        for (TWinControl* b : blocks) b->Visible = false;
        Splitter3->Visible = false;
        shown->Align = alClient;
        shown->Visible = true;
    };
    switch (TradeState()) {
    case tsPageTrade:
        // A list page may have left a block aligned to the whole area. The alignments are cleared
        // so that SetPositionLeftOrNot starts from free blocks and its bounds take hold.
        for (TWinControl* b : blocks) {
            b->Visible = false;
            b->Align = alNone;
        }
        Splitter3->Visible = false;
        Splitter3->Align = alNone;
        SetPositionLeftOrNot();
        break;
    case tsPageOrders: fillOnly(OwnerDrawPanel2); break;
    case tsPageTrades: fillOnly(Panel14); break;
    case tsPagePositions: fillOnly(OwnerDrawPanel3); break;
    case tsPageConditionOrders: fillOnly(XPTabControl4); break;
    default: break;
    }
}

// Arranges the trade page's blocks. LayOut1 and LayOut2 index the array below, 0 to 3, and any
// other value means no block. Left set puts the first block at the left of the second; otherwise
// the second lies at the bottom under the first. One block is given a size, the other fills what
// remains, and the splitter stands between them. The same index twice shows that block once,
// without a splitter.
void TTradePanel::SetPositionLeftOrNot()
{
    TWinControl* blocks[4] = {OwnerDrawPanel3, OwnerDrawPanel2, Panel14, XPTabControl4};
    const int first = TradeSettings.LayOut1, second = TradeSettings.LayOut2;
    TWinControl* A = first >= 0 && first <= 3 ? blocks[first] : nullptr;
    TWinControl* Z = second >= 0 && second <= 3 ? blocks[second] : nullptr;
    const int W = Panel4->Width, H = Panel4->Height;
    const bool together = A && Z && A != Z;
    if (!TradeSettings.Left) {
        if (Z) {
            // The ratio is the upper part's share in millionths. With H = 400 and a ratio of
            // 500000 the lower block gets 400 - 200 - 3 = 197, the 3 being the splitter. The
            // product is taken in 64 bits because it passes the 32-bit limit at ordinary window
            // heights.
            int height = H - int(int64_t(PositionSplitRatio) * H / 1000000) - 3;
            if (height == 0) height = 86;
            Z->SetBounds(0, H - height, W, height);
            Z->Align = alBottom;
            Z->Visible = true;
        }
        if (together || (!Z && A)) {
            // VCL stacks bottom-aligned controls by their Top, so the splitter is put just above
            // the lower block before it is aligned; otherwise it could end up below it.
            Splitter3->SetBounds(0, Z ? Z->Top - 3 : H - 3, W, 3);
            Splitter3->Align = alBottom;
            Splitter3->MinSize = 64;
            Splitter3->Visible = Z != nullptr;
        }
        if (together) {
            A->Align = alClient;
            A->Visible = true;
        }
    } else {
        if (A) {
            // Here the ratio is the share of the right side, not of the block being sized: with W
            // = 1000 and 400000 the left block gets 1000 - 400 - 3 = 597.
            int width = W - int(int64_t(PositionSplitRatioWidth) * W / 1000000) - 3;
            // The positions block is kept at least 460 wide, as in the adjustment at the end and
            // in XPListView2Resize.
            if (A == OwnerDrawPanel3) width = std::max(width, 460);
            else if (width == 0) width = 326;
            A->SetBounds(0, 0, width, H);
            A->Align = alLeft;
            A->Visible = true;
            // Its left edge is set to the first block's width so that left alignment orders it
            // after that block.
            Splitter3->SetBounds(width, 0, 2, H);
            Splitter3->Align = alLeft;
            Splitter3->MinSize = 64;
            Splitter3->Visible = together;
        }
        if (together) {
            Z->Align = alClient;
            Z->Visible = true;
            // When positions are the second block, their shortfall is taken from the first: at a
            // width of 400, the first block gives up 60, but does not go below 0.
            if (Z == OwnerDrawPanel3 && Z->Width < 460) A->Width = std::max(0, int(A->Width) - (460 - Z->Width));
        }
    }
}

void TTradePanel::Splitter3Moved(TObject*)
{
    // The ratio is recorded so that the layout's own formula gives back the
    // dragged size, whatever the flag and whichever block is first.
    TWinControl* blocks[4] = {OwnerDrawPanel3, OwnerDrawPanel2, Panel14, XPTabControl4};
    const int first = TradeSettings.LayOut1, second = TradeSettings.LayOut2;
    if (!TradeSettings.Left) {
        if (second < 0 || second > 3) return;
        // Takes the size of the same block that SetPositionLeftOrNot sizes, the second when
        // stacked and the first when side by side. An empty area or a negative remainder is not
        // recorded, which also keeps the division from meeting zero.
        const int64_t H = Panel4->Height;
        const int64_t rest = H - blocks[second]->Height - 3;
        if (H <= 0 || rest < 0) return;
        // Rounded up because the layout rounds down. With H = 401 and a block of 198, rest is 200
        // and the ratio 498754, which gives back 200 and then 198. Rounding down to 498753 would
        // give 199, and the block would grow by a pixel at the next layout.
        PositionSplitRatio = int32_t((rest * 1000000 + H - 1) / H);
    } else {
        if (first < 0 || first > 3) return;
        const int64_t W = Panel4->Width;
        const int64_t rest = W - blocks[first]->Width - 3;
        if (W <= 0 || rest < 0) return;
        PositionSplitRatioWidth = int32_t((rest * 1000000 + W - 1) / W);
    }
}

// A splitter drag that squeezes the positions beside the trades list also resizes that list, and
// the minimum is restored from here. A client-aligned block is left out because its parent sets
// its width. The nested resize this causes ends at once, as the width is then 460.
void TTradePanel::XPListView2Resize(TObject*)
{
    if (OwnerDrawPanel3->Visible && OwnerDrawPanel3->Width < 460 && OwnerDrawPanel3->Align != alClient)
        OwnerDrawPanel3->Width = 460;
}

void TTradePanel::Panel13Resize(TObject*)
{
    const int W = Panel13->Width, H = Panel13->Height;
    // While a script is in progress the page has a single button, centred; otherwise two stand
    // side by side.
    if (TradeState() == tsScriptProgress) {
        XPButton19->SetBounds((W - XPButton19->Width) / 2, H - 27, XPButton19->Width, XPButton19->Height);
        XPButton19->Visible = true;
        XPButton18->Visible = false;
    } else {
        // 141 is two 70-pixel buttons and a one-pixel gap, which is why the second starts 71
        // further on. At W = 641 they start at 250 and 321.
        const int left = (W - 141) / 2;
        XPButton19->SetBounds(left, H - 27, XPButton19->Width, XPButton19->Height);
        XPButton18->SetBounds(left + 71, H - 27, XPButton18->Width, XPButton18->Height);
        XPButton19->Visible = true;
        XPButton18->Visible = true;
    }
    // The text ends 4 pixels above the button row, which starts at H - 27; on a very low page its
    // height stops at 0.
    XPRichEdit1->SetBounds(0, 0, W, std::max(H - 31, 0));
}

// Above 841 pixels the notice gets one 12-pixel line, below that two. The list starts 12 lower in
// the narrow form and is 12 shorter, so its foot stays put: at Hp = 180 both 26 + 120 and 38 + 108
// give 146, above the buttons at 150.
void TTradePanel::Panel21Resize(TObject*)
{
    const int Wp = Panel21->Width, Hp = Panel21->Height;
    const bool wide = Wp > 841;
    Label47->SetBounds(Label47->Left, Label47->Top, Wp - 38, wide ? 12 : 24);
    const int listWidth = Wp - 16;
    XPListView5->SetBounds(XPListView5->Left, wide ? 26 : 38, listWidth, Hp - 72 + (wide ? 12 : 0));
    // The fourth column takes the width beyond the 216 left for the others, up to 360: a 500-pixel
    // list gives it 284. The count is tested because the columns may not be set up yet.
    if (XPListView5->Columns->Count > 3) XPListView5->Columns->Items(3)->Width = std::min(360, listWidth - 216);
    XPButton51->Top = Hp - 30;
    XPButton50->SetBounds(Wp / 2 - XPButton50->Width - 2, XPButton51->Top, XPButton50->Width, XPButton50->Height);
    XPButton52->SetBounds(Wp / 2 + 1, XPButton51->Top, XPButton52->Width, XPButton52->Height);
}

// Toggles between docked and floating, going by the FloatUI setting rather than the present
// docking. With the setting on, it docks; with it off, it floats. Bounds are saved before each
// change, since aligning the host overwrites them.
void TTradePanel::OnTradeFloatClick(TObject* Sender)
{
    TWinControl* host = PanelHost();
    if (!host) return;
    const std::string account = InvestorAccount();
    const std::string own = AccountSettingsFile(account.c_str());
    const int minSize = SplitterMinSize();
    if (TradeSettings.FloatUI) {
        PanelQuickDeal->Visible = false;
        // A null Sender comes from OnTradeCloseClick, which wants the panel docked without
        // changing the user's preference, so neither the setting nor the file is touched.
        if (Sender) {
            TradeSettings.FloatUI = false;
            WriteText(own, "Script", "FloatUI", "0");
        }
        // Already docked: there are no floating bounds to save and nothing to move.
        if (Docked()) return;
        char pos[64];
        std::snprintf(pos, sizeof pos, "%i,%i,%i,%i", int(host->Left), int(host->Top), int(host->Width),
                      int(host->Height));
        WriteText(own, "UI", "FloatPos", pos);
        // The docked height saved when the panel was last floated. It falls back to the splitter's
        // minimum, and a smaller saved value is raised to it.
        int height = own.empty() ? minSize : int(GetPrivateProfileIntA("UI", "WndHeight", minSize, own.c_str()));
        height = std::max(height, minSize);
        host->Height = height;
        host->Align = alBottom;
        if (Splitter2) {
            Splitter2->Visible = true;
            // The host is aligned first so that its Top is final. The splitter then goes directly
            // above it, since bottom-aligned controls are ordered by Top.
            Splitter2->Top = host->Top - Splitter2->Height;
        }
    } else {
        TradeSettings.FloatUI = true;
        WriteText(own, "Script", "FloatUI", "1");
        // If the panel floats already, its bounds are kept and just the setting and the quick-deal
        // bar are updated.
        if (Docked()) {
            char text[16];
            std::snprintf(text, sizeof text, "%i", std::max(int(host->Height), minSize));
            WriteText(own, "UI", "WndHeight", text);
            WriteText(LoginSettingsFile(), "UI", "WndHeight", text);
            if (Splitter2) Splitter2->Visible = false;
            host->Align = alNone;
            char pos[64] = "0,0,0,0";
            if (!own.empty()) GetPrivateProfileStringA("UI", "FloatPos", "0,0,0,0", pos, sizeof pos, own.c_str());
            int left = 0, top = 0, width = 0, height = 0;
            std::sscanf(pos, "%i,%i,%i,%i", &left, &top, &width, &height);
            TWinControl* main = host->Parent;
            const int mw = main ? int(main->ClientWidth) : 0, mh = main ? int(main->ClientHeight) : 0;
            // A saved rectangle is refused if it is too small or would lie almost wholly outside
            // the main window, where it could not be grabbed. The default of four zeros fails the
            // width test, so a first float takes the centred position below.
            if (width <= 160 || height <= 160 || left + width < 30 || top + height < 100 || left + 30 >= mw ||
                top + 30 >= mh - 20) {
                width = 800;
                // 51 is the 24-pixel tab strip plus the 27 of caption and borders, which leaves
                // exactly minSize for the page. In a 1280 x 800 area with minSize 218, the panel
                // is 800 x 269 at 240,265.
                height = minSize + 51;
                left = (mw - 800) / 2;
                top = (mh - height) / 2;
            }
            host->SetBounds(left, top, width, height);
            // Still a child of the same parent, the panel now overlaps its siblings and has to be
            // raised above them.
            host->BringToFront();
        }
        if (TradeSettings.QuickDeal) PanelQuickDeal->Visible = true;
    }
    host->Invalidate();
    // Docking moves the navigation and shifts every page, so the layout is redone even if the
    // host's size happens to be unchanged.
    Panel7Resize(nullptr);
}

void TTradePanel::OnTradeHideClick(TObject*)
{
    if (Hooks.togglePanel) Hooks.togglePanel();
}

// Returns to the login page with its fields reduced to a password prompt for unlocking. Unlike
// OnTradeCloseClick it does not finalize trading or clear the contracts, so the session's data
// stays in place behind the lock.
void TTradePanel::OnTradeLockClick(TObject*)
{
    TradeLocked = true;
    TradeBook::Instance().locked = true;
    SetTradeState(tsLogin);
    Panel7Resize(nullptr);
    SetStatus("交易已锁定，请输入交易密码解锁。", true);
    XPButton5->Caption = "解锁";
    XPButton5->Enabled = true;
    XPEdit5->Enabled = true;
    XPEdit5->Text = "";
    LabelSK1->Visible = false;
    XPComboBoxSecurityType->Visible = false;
    XPEditSK1->Visible = false;
    PanelVerify->Visible = false;
}

void TTradePanel::Panel7Draw(TObject*, HDC dc, RECT* rect)
{
    auto fill = [dc](const RECT& r, COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
    };
    const COLORREF panel = ColorToRGB(Panel7 ? TColor(Panel7->Color) : TColor(0xFFFFFF));
    if (Docked()) {
        fill(*rect, panel);
        return;
    }
    RECT r = *rect;
    // Three nested one-pixel frames, the innermost in the caption's colour so that it merges with
    // the strip. Each step shrinks r, so the coordinates that follow are relative to the inside of
    // the frame.
    for (COLORREF c : {RGB(0, 19, 140), RGB(0, 30, 160), RGB(0, 72, 241)}) {
        HBRUSH b = CreateSolidBrush(c);
        FrameRect(dc, &r, b);
        DeleteObject(b);
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    RECT caption{r.left, r.top, r.right, r.top + 21};
    fill(caption, RGB(0, 72, 241));
    RECT rest{r.left, r.top + 21, r.right, r.bottom};
    fill(rest, panel);
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // The splitter's Tag carries the connection state. A negative value replaces the title with
    // the state's text in red; without a splitter the connection counts as normal.
    const intptr_t connection = Splitter2 ? Splitter2->Tag : 0;
    std::string text;
    if (connection < 0) {
        SetTextColor(dc, RGB(255, 0, 0));
        text = ConnectionStateText(connection);
    } else {
        SetTextColor(dc, RGB(255, 255, 255));
        text = Hooks.title ? Hooks.title() : std::string();
        if (text.size() > 63) text.resize(63);
    }
    TextOutA(dc, r.left + 4, r.top + 5, text.c_str(), int(text.size()));
    // The old font goes back first, because GDI must not delete an object that is still selected
    // into a device context.
    SelectObject(dc, old);
    DeleteObject(font);
}

void TTradePanel::Panel7NcHittest(TObject*, int x, int y, int* result)
{
    // Docked, the whole panel is client area, so Windows offers neither moving nor sizing.
    if (Docked() || !Panel7 || !Panel7->HandleAllocated()) {
        *result = HTCLIENT;
        return;
    }
    POINT p{x, y};
    // Hit-test points arrive in screen coordinates, while the rectangle below starts at the
    // panel's own corner.
    ScreenToClient(Panel7->GetHandle(), &p);
    RECT r{0, 0, Panel7->Width, Panel7->Height};
    *result = FloatingPanelHitTest(r, p.x, p.y);
}

// Takes the codes that FloatingPanelHitTest produced and shows the matching arrow. For client
// area, or while docked, it returns without setting handled, leaving the cursor to the default
// handling.
void TTradePanel::Panel7SetCursor(TObject*, int hitTest, bool* handled)
{
    if (Docked()) return;
    LPCSTR cursor = nullptr;
    switch (hitTest) {
    case HTCAPTION: cursor = IDC_SIZEALL; break;
    case HTLEFT:
    case HTRIGHT: cursor = IDC_SIZEWE; break;
    case HTTOP:
    case HTBOTTOM: cursor = IDC_SIZENS; break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: cursor = IDC_SIZENWSE; break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: cursor = IDC_SIZENESW; break;
    default: return;
    }
    SetCursor(LoadCursorA(nullptr, cursor));
    *handled = true;
}

void TTradePanel::Panel7GetMinMaxInfo(TObject*, MINMAXINFO* info)
{
    // At this width the order panel still gets 286 of its 287 pixels, as worked out in
    // PlaceOrderArea.
    info->ptMinTrackSize.x = 320;
    info->ptMinTrackSize.y = 265;
}

// The four command pictures, drawn in a 14 x 14 square 3 pixels inside the
// button: 关闭 a cross, 浮动 two stacked windows, 隐藏 a bar at the foot,
// 锁定 a padlock.
void TTradePanel::XPButtonCmdCloseDrawCaption(TObject* Sender, HDC dc, RECT*)
{
    auto* b = dynamic_cast<TXPButton*>(Sender);
    if (!b || !dc) return;
    const COLORREF ink = b->Enabled ? RGB(64, 64, 64) : RGB(172, 168, 153);
    constexpr int x = 3, y = 3;  // the picture's top-left corner
    HPEN pen = CreatePen(PS_SOLID, 1, ink);
    HBRUSH fill = CreateSolidBrush(ink);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // LineTo leaves out the end point, so the far coordinate in each call is one past the last
    // pixel drawn.
    const auto line = [dc](int x0, int y0, int x1, int y1) {
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
    };
    // Right and bottom are exclusive, as in a RECT. Each segment begins on the corner pixel that
    // the one before it left out.
    const auto frame = [&](int l, int t, int r, int bottom) {  // a window: outline and a thick title
        RECT title{l, t, r, t + 2};
        FillRect(dc, &title, fill);
        line(l, t, l, bottom - 1);
        line(l, bottom - 1, r - 1, bottom - 1);
        line(r - 1, bottom - 1, r - 1, t);
    };
    switch (b->Tag) {
    case 0:  // 关闭
        // Each diagonal is drawn twice, one pixel apart, for a thicker stroke. The second starts
        // at 11 rather than 12 so that both cover the same columns.
        for (int d = 0; d < 2; ++d) {
            line(x + 2 + d, y + 2, x + 12 + d, y + 12);
            line(x + 11 + d, y + 2, x + 1 + d, y + 12);
        }
        break;
    case 1:  // 浮动
        // The rear window is drawn first; the front one's area is then whitened so that the rear
        // outline does not show through.
        frame(x + 4, y + 1, x + 14, y + 9);
        {
            RECT front{x, y + 5, x + 10, y + 14};
            HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
            FillRect(dc, &front, white);
            DeleteObject(white);
        }
        frame(x, y + 5, x + 10, y + 14);
        break;
    case 2: {  // 隐藏
        RECT bar{x + 2, y + 10, x + 12, y + 13};
        FillRect(dc, &bar, fill);
        break;
    }
    case 3: {  // 锁定
        RECT body{x + 2, y + 7, x + 12, y + 14};
        FillRect(dc, &body, fill);
        // The second pass thickens the legs inwards: columns 4 and 5 on the left, 9 and 8 on the
        // right. The two shorter lines above close the arch.
        for (int d = 0; d < 2; ++d) {
            line(x + 4 + d, y + 7, x + 4 + d, y + 3);
            line(x + 9 - d, y + 7, x + 9 - d, y + 3);
        }
        line(x + 5, y + 2, x + 9, y + 2);
        line(x + 6, y + 1, x + 8, y + 1);
        break;
    }
    default: break;
    }
    // Only the pen was selected into the context; the brush is merely passed to FillRect and can
    // be deleted directly.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    DeleteObject(fill);
}

// Does nothing when the mode has no such order panel or the panel is collapsed, since its controls
// are then hidden and cannot take the focus.
void TTradePanel::ClickOrderEntry()
{
    // The focus is given directly: no click is made and the pointer stays.
    const int mode = TradeSettings.OrderPanelMode;
    if ((mode != omNormal && mode != omKeyboard) || XPButton48->Tag != 0) return;
    TWinControl* target = mode == omKeyboard ? static_cast<TWinControl*>(OwnerDrawPanel1) : Panel1012;
    if (target->HandleAllocated() && target->CanFocus()) target->SetFocus();
}

// Puts the keyboard focus back where work continues: the order panel on the trade, orders, trades
// and positions pages, otherwise the navigation. The navigation control follows the docking just
// as Panel7Resize shows it, the tree docked and the tabs floating.
void TTradePanel::ClickTradeFocusControl()
{
    const int mode = TradeSettings.OrderPanelMode;
    if (mode != omNormal && mode != omKeyboard) return;
    const int state = TradeState();
    if (state >= tsPageTrade && state <= tsPagePositions && XPButton48->Tag == 0) {
        ClickOrderEntry();
        return;
    }
    TWinControl* target = Docked() ? static_cast<TWinControl*>(XPTreeView1) : XPTabControl1;
    if (target->HandleAllocated() && target->CanFocus()) target->SetFocus();
}

// Copies the chosen fields from the active order panel to the quick-deal bar; the mode decides
// which set of controls is the source. The target's handlers are detached during each copy and put
// back afterwards, so the copy is not taken for user input. CopyQuickDealToOrder is the reverse.
void TTradePanel::CopyOrderToQuickDeal(bool instrument, bool volume, bool price)
{
    const int mode = TradeSettings.OrderPanelMode;
    if (mode != omNormal && mode != omKeyboard) return;
    const bool keyboard = mode == omKeyboard;
    TXPComboBox* code = keyboard ? ComboBox1 : ComboBox1001;
    TXPEdit* count = keyboard ? XPEdit1 : XPEdit1001;
    TXPEdit* priceEdit = keyboard ? XPEdit2 : XPEdit1002;
    if (instrument) {
        const auto change = XPComboBox8->OnChange;
        const auto exit = XPComboBox8->OnExit;
        XPComboBox8->OnChange = nullptr;
        XPComboBox8->OnExit = nullptr;
        XPComboBox8->Text = code->Text;
        XPComboBox8->OnChange = change;
        XPComboBox8->OnExit = exit;
    }
    if (volume) {
        const auto change = XPEdit12->OnChange;
        XPEdit12->OnChange = nullptr;
        XPEdit12->Text = count->Text;
        // The up-down control keeps its own number, so it is set along with the text, or the next
        // step would start from the old value. Text that is not a number gives 0.
        XPUpDown1->Position = std::atoi(AnsiString(count->Text).c_str());
        XPEdit12->OnChange = change;
    }
    if (price) {
        const auto change = XPPriceEdit2->OnChange;
        XPPriceEdit2->OnChange = nullptr;
        XPPriceEdit2->Text = priceEdit->Text;
        // The enabled state travels with the price, because the reverse copy derives the price
        // type from it.
        XPPriceEdit2->Enabled = bool(priceEdit->Enabled);
        XPPriceEdit2->OnChange = change;
    }
}

void TTradePanel::CopyQuickDealToOrder(bool instrument, bool volume, bool price)
{
    const int mode = TradeSettings.OrderPanelMode;
    if (mode != omNormal && mode != omKeyboard) return;
    const bool keyboard = mode == omKeyboard;
    TXPComboBox* code = keyboard ? ComboBox1 : ComboBox1001;
    TXPEdit* count = keyboard ? XPEdit1 : XPEdit1001;
    TXPUpDown* updown = keyboard ? UpDown1 : UpDown1001;
    TXPEdit* priceEdit = keyboard ? XPEdit2 : XPEdit1002;
    TXPComboBox* priceType = keyboard ? ComboBox5 : ComboBox1005;
    if (instrument) {
        const auto change = code->OnChange;
        code->OnChange = nullptr;
        code->Text = XPComboBox8->Text;
        code->OnChange = change;
    }
    if (volume) {
        const auto change = count->OnChange;
        count->OnChange = nullptr;
        count->Text = XPEdit12->Text;
        updown->Position = std::atoi(AnsiString(XPEdit12->Text).c_str());
        count->OnChange = change;
    }
    if (price) {
        // Both handlers are off before the first assignment, since changing the price type could
        // otherwise act on the price field halfway through the copy.
        const auto typeChange = priceType->OnChange;
        const auto change = priceEdit->OnChange;
        priceType->OnChange = nullptr;
        priceEdit->OnChange = nullptr;
        // An enabled quick price selects the first price type, a disabled one the second.
        priceType->ItemIndex = XPPriceEdit2->Enabled ? 0 : 1;
        priceEdit->Text = XPPriceEdit2->Text;
        priceEdit->Enabled = bool(XPPriceEdit2->Enabled);
        priceType->OnChange = typeChange;
        priceEdit->OnChange = change;
    }
}

void TTradePanel::OwnerDrawPanel1Enter(TObject*) { OwnerDrawPanel1->Color = TColor(RGB(252, 222, 139)); }

void TTradePanel::OwnerDrawPanel1Exit(TObject*) { OwnerDrawPanel1->Color = TColor(0xFFFFFF); }

void TTradePanel::OwnerDrawPanel1Click(TObject*)
{
    if (XPButton39->HandleAllocated() && XPButton39->CanFocus()) XPButton39->SetFocus();
}

// Ends the trading session and returns to the login page: confirm, drop the automatic orders and
// the password, finalize the library, empty the contract data, dock, then lay out again. Buttons
// and code can both call it, and Sender tells them apart at the end.
void TTradePanel::OnTradeCloseClick(TObject* Sender)
{
    const int state = TradeState();
    // The question is asked from state 11 up and skipped when AutoRelogin is set. Declining
    // changes nothing except returning the focus that the message box took.
    if (!AutoRelogin && state >= 11) {
        if (MessageBoxA(EventWindow, "关闭交易系统？  ", "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES) {
            if (state > 10) ClickTradeFocusControl();
            return;
        }
    }
    if (Hooks.setTitle)
        Hooks.setTitle(ConfigureMgr::Instance()->GetString(7, "AppTitle", "Title", "澄岚智析").c_str());
    AutoOrdersArmed = false;
    AutoRelogin = false;
    LoginPassword.reset();
    if (TradeAutoOrders* orders = InstalledTradeAutoOrders()) orders->ClearConditionOrders();
    // Read before FinalizeTrading, because the hook that hides the panel needs the account
    // afterwards.
    const std::string account = InvestorAccount();
    FinalizeTrading();
    Contracts.Clear();
    for (TXPComboBox* b : {ComboBox1, ComboBox1001, XPComboBoxF1, XPComboBox8}) b->Items->Clear();
    CloseTradeLog();
    PanelQuickDeal->Visible = false;
    if (!Docked()) {
        // The float flag stays: the panel floats again after the next login.
        const bool floating = TradeSettings.FloatUI;
        // Setting the flag to true forces OnTradeFloatClick into its docking branch, even where
        // the setting and the real docking differ; the null Sender keeps the file unchanged.
        TradeSettings.FloatUI = true;
        OnTradeFloatClick(nullptr);
        TradeSettings.FloatUI = floating;
    }
    TradeLocked = false;
    TradeBook::Instance().locked = false;
    SetTradeState(tsLogin);
    Panel7Resize(nullptr);
    // Only these four close and exit buttons also hide the panel and reload the settings. Any
    // other caller is left with the panel on its login page.
    const bool byUser = Sender && (Sender == XPButtonCmdClose || Sender == XPButton6 || Sender == XPButton18 ||
                                   Sender == XPButton52);
    if (byUser) {
        // Tested first because togglePanel would bring up a panel that is already hidden.
        if (Hooks.panelShown && Hooks.panelShown()) {
            if (Hooks.hidePanelFor) Hooks.hidePanelFor(account.c_str());
            else if (Hooks.togglePanel) Hooks.togglePanel();
        }
        LoadTradeSettings(0);
    }
    PostToHost(kBookChanged, 0);
}
