/*
 * Builds the controls and menus of the trend view, lays out its panes and routes window messages,
 * series notices and menu commands to one refresh. The constructor makes the controls and leaves
 * the form's handlers detached; InitView then subscribes, runs the first layout and attaches
 * paint, resize, key and mouse in turn. A series notice goes through WndProc to SeriesNotice,
 * which calls RefreshChart at once or leaves it to Timer1. The charts are drawn into BackBuffer,
 * which is sized with ChartRect, and FormPaint only copies it to the window. The bits in
 * attr.viewFlags select the page shown, so commands change them before they refresh.
 */
#include "rend_form.h"

#include "formula/formula_helpers.h"
#include "foundation/display_settings.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/stock_lookup.h"
#include "network/realdata_clnt.h"
#include "network/service_rights.h"
#include "platform/canvas/gdi.h"
#include "platform/windows/keys.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "vcl/grids.h"
#include "vcl/make_control.h"
#include "vcl/stdctrls.h"
#include "views/cmd_box.h"
#include "views/multi_view_main.h"
#include "views/view_helpers.h"
#include "views/view_host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Posted to itself by a day whose overlays stretch its axis beyond one day:
// the overlays go from the message loop, not from inside the layout.
constexpr UINT WM_TREND_DROP_OVERLAYS = WM_USER + 1537;
// N16Click clears these bits together before it chooses a chart, so no bit of the former page
// survives. TREND_LIGHTNING_PENDING is left out of the group; only InitView clears it on its own.
constexpr uint32_t kPresentationBits = 1 | TREND_TICK_DETAIL_PAGE | TREND_PRICE_VOLUME_PAGE | TREND_LIGHTNING_MODE;
constexpr int32_t kTitleHeight = 18;
constexpr int32_t kTimeAxisHeight = 16;

// Colour numbers count from 1: Colour(1) reads ThemeColors[0]. Zero would read before the array.
COLORREF Colour(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])); }

// The owner frees the item, while the parent only decides which menu shows it. Items of the H1
// submenu are therefore still owned by the form.
TMenuItem* AddItem(TComponent* owner, TMenuItem* parent, const char* name, const char* caption)
{
    auto* item = new TMenuItem(owner);
    item->Name = name;
    item->Caption = caption;
    parent->Add(item);
    return item;
}

// The label belongs to its parent control and goes with it. Placed at x = 2 with a width of 56 it
// ends at 58, inside the 60 pixels the constructor gives WatchPage.
TLabel* AddLabel(TWinControl* parent, const char* name, const char* caption, int x, int y)
{
    auto* label = new TLabel(parent);
    label->Name = name;
    label->Caption = caption;
    label->SetBounds(x, y, 56, 14);
    label->Parent = parent;
    return label;
}

}  // namespace

// The controls must exist before the pane count, the flags and the colours are applied, because
// those steps write to them. No data is subscribed here; that waits for InitView.
TRendForm::TRendForm(TMultiViewMain* owner, VIEW_ATTR_15* given, MVCDATA_16* saved, ViewHistory* history,
                     PageNode* node)
    : TDrawView(owner, given, VIEW_KIND_TREND, saved, history, node), Label1(nullptr), Label2(nullptr),
      Label3(nullptr), Label4(nullptr), Label5(nullptr), Label11(nullptr), Label16(nullptr), Label6(nullptr),
      Label13(nullptr), Label7(nullptr), Label8(nullptr), Label17(nullptr), Label9(nullptr), Label10(nullptr),
      Label12(nullptr), Panel2(nullptr), Panel5(nullptr), OwnerDrawPanel1(nullptr), Panel3(nullptr), Panel4(nullptr),
      DrawGrid2(nullptr), DrawGrid3(nullptr), H1(nullptr), C1(nullptr), N21(nullptr), N31(nullptr), N41(nullptr),
      N551(nullptr), N661(nullptr), N771(nullptr), N881(nullptr), N991(nullptr), N101(nullptr), D1(nullptr),
      N11(nullptr), N12(nullptr), N13(nullptr), N15(nullptr), N14(nullptr), N1(nullptr), Timer1(nullptr),
      StockCode{}, Cursors{}, CursorIndex(0), PaneRects{}, PaneFractions{0.7, 0.3}, SplitLineShown(0),
      CrossHairOn(0), MouseTracked(0), LastMouseX(-1), LastMouseY(-1), Overlays(nullptr), LegendX(0), LegendY(0),
      BackBuffer(nullptr), LoadProgress(100), RepaintPending(0), Busy(0), OverlaysOn(0), OverlayButtonRect{},
      OptionsButtonRect{}, TitleTextEnd(0), ValueLabelSave(nullptr), TimeLabelSave(nullptr), RightLabelWidth(0),
      RightLabelHeight(0), SplitLineY(0), IgnoreMouseMove(0)
{
    MultiTrend.SetOwner(this);
    BuildTrendComponents();
    BindSidePageEvents();
    Cursors[0] = LoadCursorA(nullptr, IDC_ARROW);
    Cursors[1] = LoadCursorA(nullptr, IDC_SIZENS);
    Cursors[2] = LoadCursorA(nullptr, IDC_SIZEWE);
    Cursors[3] = LoadCursorA(nullptr, IDC_HAND);
    WatchPage->Font->Color = TColor(Colour(31));
    WatchPage->Width = 60;

    // The sub-window keeps the pane count: 0 (never set) and 3 or 4 (a
    // page of a layout with more panes) give two panes, above 4 one.
    const uint32_t stored = record ? record->trendPaneCount : 0;
    SetPaneCount(stored == 1 || stored > 4 ? 1 : 2);

    ChartRect = RECT{0, 0, 0, 0};
    // An index has neither tick pages nor a lightning chart, so saved flags are dropped.
    // SwitchSidePage and N16Click refuse an index for the same reason.
    if (IsIndexInstrument()) attr.viewFlags = 0;
    // IsTickMode reads the lightning bit, so the view starts as a minute chart while the saved
    // wish is parked in the pending bit. InitView turns that bit into a message once the view is
    // complete.
    if (attr.viewFlags & TREND_LIGHTNING_MODE)
        attr.viewFlags = (attr.viewFlags & ~TREND_LIGHTNING_MODE) | TREND_LIGHTNING_PENDING;
    if (attr.viewFlags & TREND_TICK_DETAIL_PAGE) {
        Panel2->Visible = true;
        if (OwnerDrawPanel1->HandleAllocated() && OwnerDrawPanel1->CanFocus()) OwnerDrawPanel1->SetFocus();
    }
    // The property bit works in reverse: set means the average is not shown.
    TickChart.showAverage = (attr.property & 0x400) == 0;
    CrossX = CrossY = 0;

    // This must come before ApplyStyle, which calls OnResize when one is attached. With the
    // handlers cleared, no layout or refresh starts from inside the constructor.
    FormCreate(this);
    ApplyStyle();
    OwnerDrawPanel1->Color = TColor(Colour(1));
    DrawGrid2->Color = DrawGrid3->Color = TColor(Colour(1));
    DrawGrid2->FixedColor = DrawGrid3->FixedColor = TColor(Colour(34));
    UpdateHotKeyCaptions();
}

// FormClose may already have released all of this. Both places set the pointers to null, so
// nothing is freed twice, and a view destroyed without being closed still gives its bitmaps back.
TRendForm::~TRendForm()
{
    ReleaseOverlays();
    for (HBITMAP* b : {&BackBuffer, &ValueLabelSave, &TimeLabelSave}) {
        if (*b) DeleteObject(*b);
        *b = nullptr;
    }
}

void TRendForm::BuildTrendComponents()
{
    static const char* const captions[7][2] = {{"Label1", "时间"}, {"Label2", "价位"}, {"Label3", "涨跌"},
                                               {"Label4", "成交"}, {"Label5", "均价"}, {"Label11", "额/仓"},
                                               {"Label16", "幅度"}};
    TLabel** captionLabels[7] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label11, &Label16};
    for (int i = 0; i < 7; ++i) *captionLabels[i] = AddLabel(WatchPage, captions[i][0], captions[i][1], 2, 2 + 30 * i);
    static const char* const values[8] = {"Label6", "Label13", "Label7", "Label8", "Label17", "Label9", "Label10",
                                          "Label12"};
    TLabel** valueLabels[8] = {&Label6, &Label13, &Label7, &Label8, &Label17, &Label9, &Label10, &Label12};
    for (int i = 0; i < 8; ++i) {
        TLabel* label = AddLabel(WatchPage, values[i], "-", 2, 16 + 26 * i);
        label->Font->Name = "Arial";
        label->Font->Height = -11;
        *valueLabels[i] = label;
    }

    // Panel2 and Panel3 both fill the client area and start hidden. Only one may be visible at a
    // time, so SwitchSidePage hides the panel of the page it leaves.
    Panel2 = new TPanel(this);
    Panel2->Name = "Panel2";
    Panel2->Align = alClient;
    Panel2->BevelOuter = bvNone;
    Panel2->Visible = false;
    Panel2->Parent = this;
    Panel5 = new TPanel(Panel2);
    Panel5->Name = "Panel5";
    Panel5->Align = alTop;
    Panel5->Height = 18;
    Panel5->BevelOuter = bvNone;
    Panel5->Parent = Panel2;
    OwnerDrawPanel1 = new TOwnerDrawPanel(Panel2);
    OwnerDrawPanel1->Name = "OwnerDrawPanel1";
    OwnerDrawPanel1->Align = alClient;
    // SwitchSidePage restores this same value whenever it goes to the tick-detail page.
    OwnerDrawPanel1->Tag = -1;
    OwnerDrawPanel1->Parent = Panel2;

    Panel3 = new TPanel(this);
    Panel3->Name = "Panel3";
    Panel3->Align = alClient;
    Panel3->BevelOuter = bvNone;
    Panel3->Visible = false;
    Panel3->Parent = this;
    Panel4 = new TPanel(Panel3);
    Panel4->Name = "Panel4";
    Panel4->Align = alTop;
    Panel4->Height = 18;
    Panel4->BevelOuter = bvNone;
    Panel4->Font->Name = "Tahoma";
    Panel4->Font->Height = -11;
    Panel4->Font->Style = TFontStyles() << fsBold;
    Panel4->Parent = Panel3;
    DrawGrid3 = new TDrawGrid(Panel3);
    DrawGrid3->Name = "DrawGrid3";
    DrawGrid3->Align = alBottom;
    DrawGrid3->RowCount = 8;
    DrawGrid3->ScrollBars = ssNone;
    DrawGrid3->Parent = Panel3;
    DrawGrid2 = new TDrawGrid(Panel3);
    DrawGrid2->Name = "DrawGrid2";
    DrawGrid2->Align = alClient;
    DrawGrid2->ColCount = 2;
    DrawGrid2->ColWidths[0] = 80;
    DrawGrid2->ColWidths[1] = 80;
    DrawGrid2->DefaultRowHeight = 16;
    DrawGrid2->Parent = Panel3;

    TMenuItem* root = PopupMenu1->Items;
    N1 = AddItem(this, root, "N1", "-");
    H1 = AddItem(this, root, "H1", "历史回忆(&H)");
    C1 = AddItem(this, H1, "C1", "当日走势(&1)");
    N11 = AddItem(this, H1, "N11", "-");
    static const char* const recent[9][2] = {{"N21", "最近2日(&2)"}, {"N31", "最近3日(&3)"}, {"N41", "最近4日(&4)"},
                                             {"N551", "最近5日(&5)"}, {"N661", "最近6日(&6)"}, {"N771", "最近7日(&7)"},
                                             {"N881", "最近8日(&8)"}, {"N991", "最近9日(&9)"}, {"N101", "最近10日(&0)"}};
    TMenuItem** days[9] = {&N21, &N31, &N41, &N551, &N661, &N771, &N881, &N991, &N101};
    // The eleven recall items share one handler and are told apart by Tag alone. N41, for example,
    // is entry 2 of the table, gets Tag 3 and stands for the last 4 days. A new entry must keep
    // the table in day order.
    C1->Tag = 0;
    for (int i = 0; i < 9; ++i) {
        *days[i] = AddItem(this, H1, recent[i][0], recent[i][1]);
        (*days[i])->Tag = i + 1;
    }
    N12 = AddItem(this, H1, "N12", "-");
    D1 = AddItem(this, H1, "D1", "选择日期(&D)");
    D1->Tag = 10;
    for (TMenuItem* recall : {C1, N21, N31, N41, N551, N661, N771, N881, N991, N101, D1})
        recall->OnClick = [this](TObject* s) { HistoryRecall(s); };
    N13 = AddItem(this, root, "N13", "商品叠加      Ctrl+O");
    N15 = AddItem(this, root, "N15", "删除叠加商品(&D)");
    N13->OnClick = [this](TObject* s) { N13Click(s); };
    N15->OnClick = [this](TObject* s) { N15Click(s); };
    N14 = AddItem(this, root, "N14", "-");

    // Merges the live repaints of the chart, at most four a second. It runs
    // only while one is pending, so a quiet chart does not wake the program.
    Timer1 = new TTimer(this);
    Timer1->Interval = 250;
    Timer1->Enabled = false;
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };

    Tickfm->OnClick = [this](TObject* s) { N16Click(s); };
    Minfm->OnClick = [this](TObject* s) { N16Click(s); };
    // N7Click takes Tag 1 as one pane and every other Tag as two.
    N7->Tag = 1;
    N8->Tag = 2;
    N7->OnClick = [this](TObject* s) { N7Click(s); };
    N8->OnClick = [this](TObject* s) { N7Click(s); };
    N8->Checked = true;
    N9->Visible = false;
    N10->Visible = false;
    Nanaly->Visible = false;
    prt->Visible = true;
    N5->OnClick = [this](TObject* s) { N5Click(s); };
    PopupMenu1->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    KeyPreview = true;
}

void TRendForm::FormCreate(TObject*)
{
    // Nothing reaches the view before InitView has completed it.
    OnResize = nullptr;
    OnPaint = nullptr;
    OnKeyDown = nullptr;
    OnKeyUp = nullptr;
    OnMouseDown = nullptr;
    OnMouseMove = nullptr;
    OnMouseUp = nullptr;
    OnDblClick = nullptr;
}

// An instrument whose market is not found counts as no index, so its tick pages stay available.
bool TRendForm::IsIndexInstrument() const
{
    const TMarketData* market = StockMarket(attr.stock);
    return market && market->IsIndexType(attr.stock.type);
}

int32_t TRendForm::ChartWidth() const
{
    return ClientWidth - (Panel1->Visible ? int32_t(Panel1->Width) : 0);
}

// The one place that changes the price and volume shares, so the pane fractions, the menu marks,
// the days, the price-volume range and the tick chart agree. One pane gives the price everything,
// any other count splits 70 to 30. It draws nothing; N7Click refreshes afterwards.
void TRendForm::SetPaneCount(int32_t panes)
{
    attr.paneCount = uint32_t(panes);
    const float share = panes == 1 ? 1.0f : 0.7f;
    PaneFractions[0] = panes == 1 ? 1.0 : 0.7;
    PaneFractions[1] = panes == 1 ? 0.0 : 0.3;
    N7->Checked = panes == 1;
    N8->Checked = panes != 1;
    MultiTrend.SetPriceRatio(share);
    ResetPriceVolumeRange(share);
    TickChart.priceRatio = share;
}

// ---- view operations ----

void TRendForm::InitView()
{
    TDrawView::InitView();
    // Painting is attached first so that the window can answer its outstanding paint at once.
    // FormPaint returns without drawing while there is no back buffer.
    OnPaint = [this](TObject* s) { FormPaint(s); };
    if (HandleAllocated()) ::UpdateWindow(Handle);
    SubscribeData(0);
    // The constructor left ChartRect empty, so calling the handler by hand finds a different size,
    // places the panes and creates the back buffer. PrepareDayLayout needs that rectangle to
    // divide.
    OnResize = [this](TObject* s) { FormResize(s); };
    FormResize(this);
    // When the days cannot be laid out, the key and mouse handlers stay detached, so no input
    // reaches a chart without a layout. Painting and resizing keep working.
    if (!PrepareDayLayout()) return;
    RefreshChart(true);
    MsgPagePaint(MsgPage);
    PriceVolume->Invalidate();
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
    OnKeyUp = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyUp(s, key, shift); };
    // The view is a form inside the page's form: the keys of its own
    // controls reach it only when they hand them on.
    for (TWinControl* control : {static_cast<TWinControl*>(OwnerDrawPanel1), static_cast<TWinControl*>(DrawGrid2),
                                 static_cast<TWinControl*>(DrawGrid3)}) {
        // The form is passed as sender instead of the control or null, because FormKeyDown gives a
        // null sender a meaning of its own.
        control->OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) { FormKeyDown(this, key, shift); };
        control->OnKeyUp = [this](TObject*, WORD& key, TShiftState shift) { FormKeyUp(this, key, shift); };
    }
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState shift, int x, int y) {
        FormMouseDown(s, b, shift, x, y);
    };
    OnMouseMove = [this](TObject* s, TShiftState shift, int x, int y) { FormMouseMove(s, shift, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState shift, int x, int y) { FormMouseUp(s, b, shift, x, y); };
    OnDblClick = [this](TObject* s) { FormDblClick(s); };
    WatchPage->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState shift, int x, int y) {
        WatchPageMouseDown(s, b, shift, x, y);
    };
    Panel5->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState shift, int x, int y) {
        Panel5MouseDown(s, b, shift, x, y);
    };
    // The bit is cleared before posting, so the switch is asked for once. Posting instead of
    // calling lets InitView return before the page window acts on it.
    if (attr.viewFlags & TREND_LIGHTNING_PENDING) {
        attr.viewFlags &= ~TREND_LIGHTNING_PENDING;
        if (container && container->HandleAllocated())
            PostMessageA(container->Handle, WM_VIEW_SHOW_TICK, 0, reinterpret_cast<LPARAM>(this));
    }
}

void TRendForm::ApplyStyle()
{
    TDrawView::ApplyStyle();
    WatchPage->Color = TColor(Colour(1));
    WatchPage->Font->Color = TColor(Colour(31));
    OwnerDrawPanel1->Color = TColor(Colour(1));
    // A font size can be stored as a negative height, hence the absolute value. A size of -12
    // gives 16.8, cut to 16 pixels; the lower limit of 1 below covers a size of zero.
    const int rowHeight = int(std::abs(ThemeFonts[15].size) * 1.4);
    for (TDrawGrid* grid : {DrawGrid2, DrawGrid3}) {
        grid->Color = TColor(Colour(1));
        grid->FixedColor = TColor(Colour(34));
        grid->DefaultRowHeight = std::max(rowHeight, 1);
    }
    Panel2->Color = TColor(Colour(1));
    Panel5->Color = TColor(Colour(34));
    Panel5->Font->Color = TColor(Colour(22));
    // New fonts change the margins even when the window keeps its size, so a full pass through
    // FormResize is needed. During construction there is no handler and this does nothing.
    if (OnResize) OnResize(this);
}

// The base fills the list first, then the chart's own instrument is added. It is left out when the
// list is null or full, the instrument is unknown or not covered by the user's rights, or the base
// already entered it.
void TRendForm::CollectSubscription(EArray<STKMS>* list)
{
    TDrawView::CollectSubscription(list);
    if (!list || list->GetCount() >= kMaxSubscription) return;
    if (!GetStockInfo(attr.stock) || !HasMarketRight(attr.stock.market, attr.stock.type)) return;
    const STKMS key(attr.stock.market, attr.stock.index);
    for (int32_t i = list->GetCount() - 1; i >= 0; --i)
        if (list->GetItems()[i].Equals(key)) return;
    list->Add(key);
}

// A TickAgent of -1 means no tick subscription yet, so repeated calls cost nothing. The
// subscription is tied to the window; without a handle the call does nothing and a later one can
// still succeed.
void TRendForm::SubscribeTicksOnce()
{
    if (TickAgent != -1 || !HandleAllocated()) return;
    TickAgent = CDataAgent::Subscribe(attr.stock, AGENT_TICKS, 0, reinterpret_cast<intptr_t>(GetHandle()),
                                      AGENT_BY_WINDOW);
    LayoutTickGrid(true);
    StringGrid1->Invalidate();
    PriceVolume->Invalidate();
}

// Two neighbouring numbers lead to each page: 28 and 29 to the tick detail, 30 and 31 to the
// price-volume page. Any other number is ignored. The flags are set before RefreshChart because it
// draws whichever page they name.
void TRendForm::SwitchSidePage(int32_t page)
{
    const bool detail = page == 28 || page == 29;
    const bool volume = page == 30 || page == 31;
    if ((!detail && !volume) || IsIndexInstrument()) return;
    SubscribeTicksOnce();
    if (detail) {
        // The two page bits exclude each other. The lightning bit is not touched, so the chart
        // behind the page is remembered.
        attr.viewFlags = (attr.viewFlags & ~TREND_PRICE_VOLUME_PAGE) | TREND_TICK_DETAIL_PAGE;
        OwnerDrawPanel1->Tag = -1;
        Panel3->Visible = false;
    } else {
        attr.viewFlags = (attr.viewFlags & ~TREND_TICK_DETAIL_PAGE) | TREND_PRICE_VOLUME_PAGE;
        Panel2->Visible = false;
    }
    WatchPage->Visible = false;
    CrossHairOn = 0;
    EraseCrossHair();
    RefreshChart(false);
    TWinControl* focus = detail ? static_cast<TWinControl*>(OwnerDrawPanel1) : static_cast<TWinControl*>(DrawGrid2);
    // In the VCL, SetFocus on a control that cannot take the focus raises an exception, so both
    // tests come first.
    if (focus->HandleAllocated() && focus->CanFocus()) focus->SetFocus();
    if (CmdBox && CmdBox->window) ShowWindow(CmdBox->window, SW_HIDE);
}

// Unsubscribes each overlay, releases the data and clears the pointer, so a second call returns at
// once. Where the days live on, the caller also runs MultiTrend.ClearOverlays and resets
// OverlaysOn, as N16Click and the WM_TREND_DROP_OVERLAYS case do.
void TRendForm::ReleaseOverlays()
{
    if (!Overlays) return;
    HWND window = HandleAllocated() ? GetHandle() : nullptr;
    for (COverlappedStock* o = Overlays; o; o = o->next) {
        if (o->trendAgent != -1 && window)
            CDataAgent::Unsubscribe(o->trendAgent, reinterpret_cast<intptr_t>(window), AGENT_BY_WINDOW);
        o->trendAgent = -1;
    }
    Overlays->ReleaseData(window);
    delete Overlays;
    Overlays = nullptr;
}

void TRendForm::N16Click(TObject* sender)
{
    if (IsIndexInstrument()) return;
    // Both charts start again from a single day. This comes first so that the last day looked up
    // below is the one that was kept.
    MultiTrend.KeepLastDay();
    const auto* item = dynamic_cast<TMenuItem*>(sender);
    const bool minute = item ? item->Tag == 1 : (attr.viewFlags & TREND_LIGHTNING_MODE) != 0;
    if (minute) {
        TabsOption = 1;
        attr.viewFlags &= ~kPresentationBits;
        // The day kept may be a recalled one. Giving it the market's trade date and clearing
        // isHistory turns it back into the live day.
        if (_TickData* day = MultiTrend.GetDay(MultiTrend.GetDayCount() - 1)) {
            const TMarketData* market = StockMarket(attr.stock);
            if (market) day->tradeDate = market->GetTradeDate();
            day->isHistory = 0;
        }
    } else {
        TabsOption = 0;
        SubscribeTicksOnce();
        attr.viewFlags = (attr.viewFlags & ~kPresentationBits) | TREND_LIGHTNING_MODE;
        // SeriesNotice sets the same pair after a reload. While followEnd is set, FormResize also
        // puts firstTick back to -1, so the two belong together.
        TickChart.firstTick = -1;
        TickChart.followEnd = 1;
    }
    Panel2->Visible = false;
    Panel3->Visible = false;
    // The tabs of the presentation; the page shown stays while its tab does.
    ResetSidePanel();
    ReleaseOverlays();
    MultiTrend.ClearOverlays();
    OverlaysOn = 0;
    CrossHairOn = 0;
    RefreshChart(true);
    UpdatePeriodButtons();
    // Overlays belong to the minute chart only, so their menu items disappear with it.
    for (TMenuItem* overlayItem : {N13, N14, N15}) overlayItem->Visible = minute;
}

void TRendForm::UpdatePeriodButtons()
{
    // The main window's buttons show which of the two charts this is.
    ViewHost* host = GetViewHost();
    if (!host) return;
    host->ReleasePeriodButtons();
    host->PressTrendButtons(IsTickMode());
}

void TRendForm::N7Click(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) return;
    SetPaneCount(item->Tag == 1 ? 1 : 2);
    item->Checked = true;
    RefreshChart(false);
}

// The chart gets the client area without the side panel. With a client width of 800 and a panel of
// 200, a panel on the left gives 200 to 800 and one on the right gives 0 to 600.
void TRendForm::PlaceChartRect()
{
    const bool shown = Panel1->Visible;
    const int32_t panel = shown ? int32_t(Panel1->Width) : 0;
    const int32_t leftPanel = shown && Panel1->Align == alLeft ? panel : 0;
    ChartRect = RECT{leftPanel, 0, ClientWidth + leftPanel - panel, ClientHeight};
}

// The bitmap is measured from the window's origin, using right and bottom instead of width and
// height, so drawing and copying share the window's coordinates. Its old picture is lost, so
// callers must follow with RefreshChart.
void TRendForm::RecreateBackBuffer()
{
    if (BackBuffer) DeleteObject(BackBuffer);
    BackBuffer = nullptr;
    const int w = std::max<int>(ChartRect.right, 1), h = std::max<int>(ChartRect.bottom, 1);
    if (HandleAllocated()) {
        HDC dc = ::GetDC(Handle);
        // The window's DC gives the bitmap the colour format of the screen; a fresh memory DC
        // would yield a monochrome one.
        BackBuffer = CreateCompatibleBitmap(dc, w, h);
        ::ReleaseDC(Handle, dc);
    }
    WatchPage->Left = ChartRect.left + 1;
}

void TRendForm::N5Click(TObject* sender)
{
    TDrawView::N5Click(sender);
    // The base has switched the panel by now. If the chart keeps its width there is nothing to
    // place; otherwise only the left and right edges of the panes move, since the height is
    // unchanged.
    if (ChartWidth() == ChartRect.right - ChartRect.left) return;
    PlaceChartRect();
    const int panes = attr.paneCount == 1 ? 1 : 2;
    for (int i = 0; i < panes; ++i) {
        PaneRects[i].left = ChartRect.left;
        PaneRects[i].right = ChartRect.right;
    }
    RecreateBackBuffer();
    RefreshChart(false);
}

void TRendForm::FormResize(TObject* sender)
{
    // ChartRect is put back after the base's resize so that the comparison below is made against
    // this view's own last layout, whatever the base stored there.
    const RECT laidOut = ChartRect;
    TDrawView::FormResize(sender);
    ChartRect = laidOut;
    const bool sidePage = (attr.viewFlags & (TREND_TICK_DETAIL_PAGE | TREND_PRICE_VOLUME_PAGE)) != 0;
    if (sidePage && CmdBox && CmdBox->window) ShowWindow(CmdBox->window, SW_HIDE);
    if (ChartWidth() != ChartRect.right - ChartRect.left || ClientHeight != ChartRect.bottom - ChartRect.top) {
        PlaceChartRect();
        const int panes = attr.paneCount == 1 ? 1 : 2;
        const int32_t H = ChartRect.bottom - ChartRect.top - kTitleHeight - kTimeAxisHeight;
        int32_t y = ChartRect.top + kTitleHeight;
        for (int i = 0; i < panes; ++i) {
            RECT& r = PaneRects[i];
            r.left = ChartRect.left;
            r.right = ChartRect.right;
            r.top = y;
            // With a height of 534 the panes share 534 - 18 - 16 = 500 pixels: the price pane runs
            // from 18 to 368, the volume pane from 368 to 518. The last pane ends at the time
            // axis, so it absorbs what rounding cuts off.
            r.bottom = i + 1 < panes ? int32_t(H * PaneFractions[i] + y) : ChartRect.bottom - kTimeAxisHeight;
            y = r.bottom;
        }
        RecreateBackBuffer();
    }
    if (TickChart.followEnd) TickChart.firstTick = -1;
    // Refreshes even when the size is the same, because ApplyStyle comes through here after a
    // change of fonts.
    RefreshChart(false);
}

// Measures sample texts in the axis fonts to find the margins, then lets MultiTrend divide the
// area. On failure it returns false and the price limits PVAxisHigh and PVAxisLow keep their
// former values.
bool TRendForm::PrepareDayLayout()
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = BackBuffer ? SelectObject(dc, BackBuffer) : nullptr;
    HFONT axis = CreateStyleFont(6), time = CreateStyleFont(7);
    const SIZE left = FontTextSize(dc, axis, "88888.88");
    const SIZE right = FontTextSize(dc, axis, "-100.00%");
    const SIZE label = FontTextSize(dc, time, "88:88");
    // A bitmap can be selected into only one DC at a time, so the back buffer must be let go here
    // before a painter can select it.
    if (oldBitmap) SelectObject(dc, oldBitmap);
    DeleteObject(axis);
    DeleteObject(time);
    DeleteDC(dc);

    int32_t leftWidth = left.cx, rightWidth = right.cx;
    // On a narrow chart the right labels give way. Margins of 50 and 55 in a chart 110 wide reach
    // the limit of 100, so the right one shrinks to 2.
    if (leftWidth + rightWidth >= (ChartRect.right - ChartRect.left) - 10) rightWidth = 2;
    // WatchPage lies over the left margin, one pixel in from the chart's edge. At a width of 60 it
    // forces the margin to at least 61 so that it does not cover the plot.
    if (WatchPage->Width >= leftWidth) leftWidth = WatchPage->Width + 1;
    RightLabelWidth = rightWidth;
    RightLabelHeight = right.cy;
    MultiTrend.SetArea(ChartRect);
    if (!MultiTrend.Layout(attr, leftWidth, rightWidth, kTitleHeight, label.cx, kTimeAxisHeight)) return false;
    PVAxisHigh = MultiTrend.GetMaxPrice();
    PVAxisLow = MultiTrend.GetMinPrice();
    return true;
}

void TRendForm::PopupMenu1Popup(TObject* sender)
{
    TDrawView::PopupMenu1Popup(sender);
    // History recall is offered only on the plain minute chart, where no page or mode bit is set.
    H1->Visible = attr.viewFlags == 0;
    const bool sidePage = (attr.viewFlags & (TREND_TICK_DETAIL_PAGE | TREND_PRICE_VOLUME_PAGE)) != 0;
    if (sidePage) {
        // From a side page both charts are ways back, except that an index has no tick chart. In
        // the other branches the item of the chart already shown is hidden.
        Minfm->Visible = true;
        Tickfm->Visible = !IsIndexInstrument();
    } else if (IsTickMode()) {
        Tickfm->Visible = false;
    } else {
        Minfm->Visible = false;
    }
}

// Copies the finished picture and draws nothing itself, so a change becomes visible only after a
// refresh has drawn it into the back buffer.
void TRendForm::FormPaint(TObject*)
{
    if (!BackBuffer || !HandleAllocated()) return;
    HDC window = ::GetDC(Handle);
    HDC memory = CreateCompatibleDC(window);
    HGDIOBJ old = SelectObject(memory, BackBuffer);
    const RECT& r = ChartRect;
    BitBlt(window, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    ::ReleaseDC(Handle, window);
}

void TRendForm::FormClose(TObject* sender, TCloseAction& action)
{
    TDrawView::FormClose(sender, action);
    // caFree makes the VCL destroy the form after closing, so the destructor still runs after this
    // and finds the pointers already null.
    action = caFree;
    ReleaseOverlays();
    OverlaysOn = 0;
    for (HBITMAP* b : {&BackBuffer, &ValueLabelSave, &TimeLabelSave}) {
        if (*b) DeleteObject(*b);
        *b = nullptr;
    }
}

void TRendForm::Timer1Timer(TObject*)
{
    // While the view is busy the timer is left running, so the pending repaint is tried again 250
    // ms later instead of being lost.
    if (Busy) return;
    // Stopped before the refresh, so that a notice arriving during it can start the timer again.
    Timer1->Enabled = false;
    if (!RepaintPending) return;
    RepaintPending = 0;
    RefreshChart(true);
}

void TRendForm::PostOverlayRemoval()
{
    if (HandleAllocated()) PostMessageA(Handle, WM_TREND_DROP_OVERLAYS, 0, 0);
}

// ---- messages ----

void TRendForm::SeriesNotice(WPARAM wParam, LPARAM index)
{
    if (wParam != 0 && wParam != 100) {
        SetLoadProgress(int32_t(wParam));
        return;
    }
    LoadProgress = 100;
    // Without a tick subscription of its own, the view listens to the series in RecentTickAgent.
    // Either can be -1, which must not be taken for a match with the notice's index.
    const int32_t tickSeries = TickAgent != -1 ? TickAgent : RecentTickAgent;
    if (tickSeries != -1 && index == tickSeries) {
        TickSeriesChanged(wParam == 100);
        PriceVolume->Invalidate();
    }
    if (wParam == 100) {
        TickChart.firstTick = -1;
        TickChart.followEnd = 1;
    }
    if (TrendAgent != -1 && index == TrendAgent) {
        QuotePageCycle->Request();
        PriceVolume->Invalidate();
    }
    // The tick-detail page is redrawn at once with each notice. The other pages only mark a
    // repaint; enabling a timer that already runs does not restart it, so a steady stream of
    // notices cannot put the repaint off.
    if (attr.viewFlags & TREND_TICK_DETAIL_PAGE) {
        RefreshChart(true);
    } else {
        RepaintPending = 1;
        Timer1->Enabled = true;
    }
}

void TRendForm::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_SETCURSOR:
        // WParam names the window under the pointer, so the view's cursor applies only over the
        // form itself and child controls keep theirs. The result 1 tells Windows that the cursor
        // has been set.
        if (HandleAllocated() && reinterpret_cast<HWND>(m.WParam) == Handle) {
            ::SetCursor(Cursors[std::clamp(CursorIndex, 0, 3)]);
            m.Result = 1;
            return;
        }
        break;
    case WM_MOUSELEAVE:
        // Windows ends its tracking when it sends this message, so the flag must drop before
        // tracking can be asked for again. CrossHairOn stays set: only the drawn lines and the
        // read-out are cleared.
        if (MouseTracked) {
            MouseTracked = 0;
            if (CrossHairOn) {
                EraseCrossHair();
                FillReadout(nullptr);
            }
        }
        m.Result = 0;
        return;
    case WM_VIEW_TOGGLE_INFO:
        // The base would toggle the panel a second time.
        N5Click(nullptr);
        m.Result = 0;
        return;
    case WM_SERIES_NOTICE:
        SeriesNotice(m.WParam, m.LParam);
        m.Result = 0;
        return;
    // By now the layout that posted this has returned, so the overlays can be deleted without
    // pulling them from under it. The refresh then lays the days out again without them.
    case WM_TREND_DROP_OVERLAYS:
        ReleaseOverlays();
        MultiTrend.ClearOverlays();
        OverlaysOn = 0;
        RefreshChart(true);
        m.Result = 0;
        return;
    default: break;
    }
    TDrawView::WndProc(m);
}

void TRendForm::InstrumentChanged()
{
    LoadInstrumentSettings();
    ResetSidePanel();
}

// Must run before the page window can create a view of this kind. The maker captures nothing, so
// it stays valid after this function returns, and the page passed in becomes the owner of the new
// form.
void RegisterTrendChartView()
{
    RegisterViewMaker(VIEW_KIND_TREND, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* record,
                                          ViewHistory* history, PageNode* node, uint8_t) -> TMultiViewChild* {
        return new TRendForm(page, attr, record, history, node);
    });
}
