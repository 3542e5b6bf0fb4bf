/*
 * Runs a candlestick chart window: it copies one instrument's bars from a data agent, merges the
 * bar times of overlaid instruments into a shared time axis, and draws the panes over that axis.
 * Work runs in a fixed order: subscribe, load bars (which rebuilds the axis), compute indicators,
 * render off screen, present. Agent messages enter through WndProc and reach DataArrived, which
 * repeats the later steps. The first visible bar and the cursor bar are indexes into the time
 * axis, with -1 for none set. Overlays whose first entry has no index form a spread, and then the
 * axis holds the chart's own bars alone.
 */
#include "tech_form.h"
#include "line_object.h"

#include "formula/formula_helpers.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "foundation/string_helpers.h"
#include "marketdata/data_agent.h"
#include "marketdata/detail_items.h"
#include "marketdata/stock_lookup.h"
#include "platform/windows/keys.h"
#include "platform/windows/menu.h"
#include "platform/windows/msgbox.h"
#include "platform/system/library.h"
#include "uitoolkit/menubar.h"
#include "uitoolkit/tooltip.h"
#include "vcl/grids.h"
#include "vcl/stdctrls.h"
#include "views/cmd_box.h"
#include "views/multi_view_main.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// Bar width and gap in pixels by zoom level. Pitch adds the two entries at the same index, so the
// tables must stay in step: level 16, the default, gives 5.0 + 1.0 = 6 pixels a bar. Levels 11 and
// 12 share the width 1.5 and differ in the gap alone, for pitches of 1.6 and 2.0.
const double ZoomBarWidth[KLINE_ZOOM_LEVELS] = {
    0.5,     0.533333333, 0.571428571, 0.61538461, 0.666666667, 0.727272727, 0.8,  0.888888889, 1.0,  1.142857,
    1.333333333, 1.5,     1.5,         2.166666667, 2.4,        3.0,         5.0,  5.5,         6.0,  7.0,
    9.0,     11.0,        13.0,        15.0,        17.0,        19.0,        21.0, 23.0,        25.0};
const double ZoomBarGap[KLINE_ZOOM_LEVELS] = {0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0.1, 0.5, 0.5, 0.8,
                                              1.0, 1.0, 1.5, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 3.0, 3.0, 3.0, 3.0, 3.0};

// These four settings are shared by all charts in the process, so a change made through one chart
// shows in the others at their next drawing.
bool g_ReverseSub = true;
// The value -1 means the settings have not been read yet; the constructor tests it and then fills
// all four globals.
int32_t g_KLineMode = -1;
int32_t g_MaOnK = 1;
int32_t g_AntiAlias = 1;

namespace {

constexpr uint8_t kClrFont = 2;  // clrfont.ini
constexpr uint32_t kPropertyNoAxis = 0x20;
constexpr uint32_t kPropertyAxisRight = 0x40;
constexpr uint32_t kViewFlagDataTable = 2;
constexpr int kPanel2Width = 59;
const char kMemoryMessage[] = "内存不足，无法显示指标。  ";

// Theme colours are numbered from 1, so Colour(1) reads ThemeColors[0]. A number of 0 would read
// in front of the table.
COLORREF Colour(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])); }

HWND MainWindow()
{
    ViewHost* host = GetViewHost();
    return host ? host->MainWindowHandle() : nullptr;
}

// The main window's tool tip, made on first use as its child; made again
// when the main window changed (tests make one per case).
EToolTip* MainToolTip()
{
    static EToolTip* tip = nullptr;
    static HWND parent = nullptr;
    HWND main = MainWindow();
    if (!main) return nullptr;
    // Windows can give a dead window's handle value to a new window, so an equal parent does not
    // prove that the tip is alive. Its own window is tested as well.
    if (tip && (parent != main || !IsWindow(tip->window))) {
        delete tip;
        tip = nullptr;
    }
    if (!tip) {
        tip = new EToolTip(main);
        parent = main;
    }
    return tip;
}

// Day-based periods carry dates only in their bar times.
bool IsDayPeriod(uint8_t period) { return period >= 8 && period <= 12; }

// The row is the pane count and lists the panes from the top down. For two panes and more the last
// share is left out, since SetDefaultShares gives that pane the rest: row 3 holds 0.6 and 0.16,
// which leaves 0.24.
const double kDefaultShares[7][6] = {{1.0},
                                     {1.0},
                                     {0.7},
                                     {0.6, 0.16},
                                     {0.52, 0.16, 0.16},
                                     {0.44, 0.14, 0.14, 0.14},
                                     {0.4, 0.12, 0.12, 0.12, 0.12}};

}  // namespace

// Returns the position of the first time that is not earlier than the key, or count when all are
// earlier. The times must be ascending: in {10, 20, 30} the key 20 gives 1, 25 gives 2 and 31
// gives 3.
uint32_t FindInsertIndex(const uint32_t* times, uint32_t count, uint32_t key)
{
    if (!times || count == 0) return 0;
    return uint32_t(std::lower_bound(times, times + count, key) - times);
}

namespace {

// Doubles the capacity until the needed entries fit, then moves the first count entries to a new
// block and frees the old one. Capacity 100 with 350 needed goes to 200 and then 400. On failure
// the axis and its capacity are untouched, so the caller still owns the old block.
bool GrowAxis(PACKTIME*& axis, uint32_t count, uint32_t& capacity, uint32_t needed)
{
    // Starting from at least 1 matters because doubling zero would never end, and 64 bits keep the
    // doubling from wrapping.
    uint64_t room = std::max<uint64_t>(capacity, 1);
    while (room < needed) room *= 2;
    // MemAlloc takes its size as a signed 32-bit byte count, so a larger room is refused before
    // the cast could turn it negative.
    if (room > uint64_t(INT32_MAX / int32_t(sizeof(PACKTIME)))) return false;
    auto* grown = static_cast<PACKTIME*>(MemAlloc(int32_t(room * sizeof(PACKTIME))));
    if (!grown) return false;
    // With a count of 0 the old axis may be null and is not read.
    if (count) std::memcpy(grown, axis, count * sizeof(PACKTIME));
    MemFree(axis);
    axis = grown;
    capacity = uint32_t(room);
    return true;
}

}  // namespace

// Adds the times of the records to an ascending axis that holds each time once, and keeps it so.
// Empty input is a success that changes nothing. When memory runs out the axis is freed and its
// pointer, count and capacity are cleared, so after a false result the caller has an empty axis
// and not the old one.
bool MergeTimesIntoAxis(PACKTIME*& axis, uint32_t& count, uint32_t& capacity, const BARDATA* records, uint32_t n)
{
    if (!records || n == 0) return true;
    auto fail = [&] {
        MemFree(axis);
        axis = nullptr;
        count = 0;
        capacity = 0;
        return false;
    };
    bool ordered = true;
    // Equal neighbours still count as ordered; the two passes below skip repeated times
    // themselves.
    for (uint32_t k = 1; k < n && ordered; ++k) ordered = records[k - 1].time <= records[k].time;
    if (!ordered) {
        // A series out of time order: each time goes to its place.
        for (uint32_t k = 0; k < n; ++k) {
            const PACKTIME t = records[k].time;
            const uint32_t i = FindInsertIndex(axis, count, t);
            // A time the axis already holds is skipped, which also drops repeats within the
            // records.
            if (count && i < count && axis[i] == t) continue;
            if (count >= capacity && !GrowAxis(axis, count, capacity, count + 1)) return fail();
            // The ranges overlap, so this has to be memmove. It shifts the whole tail for each new
            // time, which is why ordered series take the two-pass way below.
            std::memmove(axis + i + 1, axis + i, (count - i) * sizeof(PACKTIME));
            axis[i] = t;
            ++count;
        }
        return true;
    }
    // First pass: the times the axis does not hold yet.
    uint32_t fresh = 0;
    {
        uint32_t a = 0;
        PACKTIME last = 0;
        bool any = false;
        // Walks records and axis side by side and counts the distinct times that are missing. For
        // the axis {1, 3, 5} and records {2, 3, 6} the count is 2, for the times 2 and 6.
        for (uint32_t k = 0; k < n; ++k) {
            const PACKTIME t = records[k].time;
            // The flag is needed because a first time of 0 would equal the starting value of last
            // and be taken for a repeat.
            if (any && t == last) continue;
            any = true;
            last = t;
            while (a < count && axis[a] < t) ++a;
            if (a < count && axis[a] == t) continue;
            ++fresh;
        }
    }
    if (fresh == 0) return true;
    // Room is made before anything moves, because the merge below writes up to count + fresh - 1
    // within the same block.
    if (uint64_t(count) + fresh > capacity && !GrowAxis(axis, count, capacity, count + fresh)) return fail();
    // Second pass, from the back: the merged axis in place.
    int64_t a = int64_t(count) - 1, out = int64_t(count) + fresh - 1;
    int64_t k = int64_t(n) - 1;
    // The gap between out and a equals the number of new times still to be written, so no write
    // lands on an unread axis entry. With {1, 3, 5} and {2, 3, 6}: 6 goes to slot 4, 5 moves to
    // slot 3, 3 moves to slot 2 and 2 goes to slot 1. Then out equals a, and the remaining 1 is
    // already in place.
    while (k >= 0) {
        const PACKTIME t = records[k].time;
        // Going backwards, a repeat has been dealt with at the record behind it, so it must not be
        // written again.
        if (k + 1 < int64_t(n) && records[k + 1].time == t) {
            --k;
            continue;
        }
        while (a >= 0 && axis[a] > t) axis[out--] = axis[a--];
        // The axis entry stays unread here; the move loop shifts it once an earlier record comes
        // up.
        if (a >= 0 && axis[a] == t) {
            --k;
            continue;
        }
        axis[out--] = t;
        --k;
    }
    count += fresh;
    return true;
}

// Translates a period code into the kind and parameter a data agent is subscribed with. Codes
// outside 1 to 14, such as a 0 from a stored page, fall back to one-day bars, so both outputs are
// set either way.
void PeriodToAgentKind(uint8_t period, int32_t periodParam, uint8_t* kind, uint32_t* param)
{
    if (period < 1 || period > 14) {
        *kind = AGENT_DAYS;
        *param = 1;
        return;
    }
    CycleToAgentKind(period, periodParam, kind, param);
}

// ---- construction ----

TTechForm::TTechForm(TMultiViewMain* owner, VIEW_ATTR_15* given, MVCDATA_16* saved, ViewHistory* history,
                     PageNode* node)
    : TDrawView(owner, given, VIEW_KIND_KLINE, saved, history, node), Panel2(nullptr), PanelLabels{},
      DrawGrid1(nullptr), PopupMenu3(nullptr), N1(nullptr), codeText{}, stockCode{}, stockInfo(nullptr), cursors{},
      cursorIndex(0), activePane(0), panes{}, barAgent(-1), bars(nullptr), barCount(0), barCapacity(0),
      cursorBar(-1), weights(nullptr), weightCount(0), overlays(nullptr), timeAxis(nullptr), timeAxisCount(0),
      timeAxisCapacity(0), paneMaximised(0), chartRect{}, paneRects{}, paneRanges{}, paneRatios{},
      savedPaneRatios{}, axisWidth(0), zoomLevel(16), firstBar(-1), dragBorder(0), buttonHeld(0),
      zoneStart(nullptr), zoneEnd(nullptr), selecting(0), selectionShown(0), selectionRect{}, crossHair(0),
      labelRects{}, leaveTracking(0), hoverTracking(0), pendingIncremental(0), pendingWholeSeries(0), crossX(-1),
      crossY(-1), mouseX(-1), mouseY(-1), tipX(-1), tipY(-1), lines{}, lineCount(0), currentLine(0), pressTool(-1),
      lineMode(0), linePressAt{-1, -1}, cycleTableShown(0), loadProgress(100), spreadDiffLow(0), spreadDiffHigh(0),
      spreadRatioLow(0), spreadRatioHigh(0), overlayLinkRect{}, optionLinkRect{}, titleWidth(0), percentAxis(0), invertAxis(0), spreadPriceField(0)
{
    // The components come first because the rest of the constructor uses them: the axis width is
    // read from Panel2, and SetDefaultShares ticks the pane count menu items.
    BuildTechComponents();
    BuildIndexMenus();
    liveChartCycle = new TPaintCycle(this);
    liveChartCycle->OnPaint = [this] {
        RenderChart();
        PresentChart(true);
        // DataArrived sets the flag when the chart's own bars changed. Clearing it after the paint
        // keeps a later change of an overlay from refreshing the info window.
        if (liveInfoDue) UpdateInfoWindow();
        liveInfoDue = false;
    };
    // Arrow, the drawing cross, two hands, resize up-down, the rubber, the
    // drag mark, resize left-right and the help-select cursor. The program's
    // own cursors (bin\cursors\<name>.cur) stand in as system shapes where
    // the window system gives no named cursor.
    auto own = [](LPCSTR name, LPCSTR standIn) {
        HCURSOR c = LoadCursorA(static_cast<HINSTANCE>(static_cast<void*>(GetModuleHandleA(nullptr))), name);
        return c ? c : LoadCursorA(nullptr, standIn);
    };
    cursors[0] = LoadCursorA(nullptr, IDC_ARROW);
    cursors[1] = own("IDC_CROSS", IDC_CROSS);
    cursors[2] = own("IDC_HAND", IDC_HAND);
    cursors[3] = own("IDC_HAND2", IDC_HAND);
    cursors[4] = LoadCursorA(nullptr, IDC_SIZENS);
    cursors[5] = own("IDC_RUBBER", IDC_CROSS);
    cursors[6] = own("IDC_DRAG", IDC_SIZEALL);
    cursors[7] = LoadCursorA(nullptr, IDC_SIZEWE);
    cursors[8] = LoadCursorA(nullptr, MAKEINTRESOURCEA(32641));
    // WndProc shows slot 8 for a cursorIndex above 8 too, and setting a null cursor would hide the
    // pointer, so the arrow fills the slot if the system has no such shape.
    if (!cursors[8]) cursors[8] = cursors[0];

    ConfigureMgr* settings = ConfigureMgr::Instance();
    // The clamp keeps a stored level usable as an index into the two zoom tables.
    zoomLevel = uint32_t(std::clamp(settings->GetInt(kClrFont, "Parameter", "ZoomLevel", 16), 0,
                                    KLINE_ZOOM_LEVELS - 1));
    // Only the first chart reads all four settings here. ApplyStyle reads three of them again each
    // time it runs, but not g_ReverseSub.
    if (g_KLineMode == -1) {
        g_ReverseSub = settings->GetInt(kClrFont, "Parameter", "ReverseSub", 1) != 0;
        g_KLineMode = settings->GetInt(kClrFont, "Parameter", "KLineMode", 0);
        g_MaOnK = settings->GetInt(kClrFont, "Parameter", "MaOnK", 1);
        g_AntiAlias = settings->GetInt(kClrFont, "Parameter", "AntiAlias", 1);
    }

    // A damaged page may hold any pane count: the view has room for six.
    uint32_t count = std::max<uint32_t>(record->klinePaneCount, 1);
    count = std::min<uint32_t>(count, KLINE_MAX_PANES);
    attr.paneCount = count;
    std::memcpy(attr.paneIndicators, record->klinePaneIndicators, sizeof attr.paneIndicators);
    // The names are copied as raw bytes from the page record, so a terminator is forced at index
    // 15, which bounds each to 15 characters.
    for (auto& name : attr.paneIndicators) name[15] = 0;
    activePane = count > 1 ? count - 1 : 0;
    LoadPanes();
    RestoreSavedOverlays();

    // The axis strip is one pixel wider than the info panel that lies over it: a panel width of 59
    // gives an axis of 60.
    axisWidth = Panel2->Width + 1;
    SetDefaultShares();
    // A first share of zero means that the page holds no stored layout, and the default shares
    // stay.
    if (record->paneShares[0] != 0.0f) {
        double sum = 0;
        for (uint32_t i = 0; i + 1 < count; ++i) {
            paneRatios[i] = double(record->paneShares[i]);
            sum += paneRatios[i];
        }
        // The last share is derived and not read. This makes the sum 1 despite the rounding of the
        // stored floats, and it supplies the sixth share, which StoreViewState does not write.
        paneRatios[count - 1] = 1.0 - sum;
    }
    // GetPaneRatio reads this copy while a pane is maximised, so it has to start out valid.
    std::copy(std::begin(paneRatios), std::end(paneRatios), savedPaneRatios);

    if ((attr.viewFlags & kViewFlagDataTable) && !DrawGrid1->Visible) {
        DrawGrid1->Visible = true;
        if (DrawGrid1->HandleAllocated()) ::SetFocus(DrawGrid1->Handle);
    }
    // Nothing reacts to the window before InitView has completed the view.
    OnResize = nullptr;
    OnPaint = nullptr;
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    // OnResize is still empty, so ApplyStyle sets colours and skips its layout step; the first
    // layout is left to InitView.
    ApplyStyle();
    UpdateHotKeyCaptions();
}

// After a normal close FormClose has already released everything and this call returns at once. It
// does the work when the form is deleted without being closed.
TTechForm::~TTechForm() { ReleaseChart(); }

void TTechForm::FormClose(TObject* sender, TCloseAction& action)
{
    if (EToolTip* tip = MainToolTip()) tip->HideTip();
    // The clip area belongs to the whole desktop, not to this window. Closing in the middle of a
    // drag without lifting it would leave the pointer confined.
    if (dragBorder || selecting) ClipCursor(nullptr);
    TDrawView::FormClose(sender, action);
    ReleaseChart();
    // The form is deleted after closing, so the destructor follows and calls ReleaseChart a second
    // time.
    action = caFree;
}

void TTechForm::BuildTechComponents()
{
    Panel2 = new TPanel(this);
    Panel2->Parent = this;
    Panel2->SetBounds(1, KLINE_TITLE_HEIGHT + KLINE_LEGEND_HEIGHT, kPanel2Width, 200);
    // The floating info window shows only with the cross-hair.
    Panel2->Visible = false;
    static const char* const captions[9] = {"涨    跌", "幅    度", "收    盘", "开    盘", "最    高",
                                            "最    低", "成 交 量", "成交金额", "结    算"};
    // The order matters: the first nine labels are captions and the other ten start as dashes.
    // ApplyStyle recolours indexes 9 to 18 on that basis. The names run from Label2 to Label20.
    for (int i = 0; i < 19; ++i) {
        auto* label = new TLabel(Panel2);
        label->Parent = Panel2;
        label->Name = AnsiString(("Label" + std::to_string(i + 2)).c_str());
        label->Caption = i < 9 ? captions[i] : "------";
        PanelLabels[i] = label;
    }
    DrawGrid1 = new TDrawGrid(this);
    DrawGrid1->Parent = this;
    DrawGrid1->Visible = false;

    PopupMenu3 = new TPopupMenu(this);
    // The form owns each item and the parent item only lists it, so the menus need no clean-up of
    // their own.
    auto item = [this](TMenuItem* parent, const char* name, const char* caption) {
        auto* m = new TMenuItem(this);
        m->Name = name;
        m->Caption = caption;
        parent->Add(m);
        return m;
    };
    N1 = item(PopupMenu3->Items, "N1", "变换周期(&C)");
    N16 = item(N1, "N16", "1分钟");
    N31 = item(N1, "N31", "3分钟");
    N51 = item(N1, "N51", "5分钟");
    N151 = item(N1, "N151", "15分钟");
    N301 = item(N1, "N301", "30分钟");
    N601 = item(N1, "N601", "60分钟");
    N1201 = item(N1, "N1201", "120分钟");
    N2401 = item(N1, "N2401", "240分钟");
    N22 = item(N1, "N22", "任意分");
    N12 = item(N1, "N12", "日线");
    N13 = item(N1, "N13", "周线");
    N14 = item(N1, "N14", "月线");
    N17 = item(N1, "N17", "季线");
    N21 = item(N1, "N21", "任意天");
    PaneCountMenu = item(PopupMenu3->Items, "N6", "视图组合(&N)");
    N7 = item(PaneCountMenu, "N7", "一图组合(&1)");
    N8 = item(PaneCountMenu, "N8", "二图组合(&2)");
    N9 = item(PaneCountMenu, "N9", "三图组合(&3)");
    N10 = item(PaneCountMenu, "N10", "四图组合(&4)");
    N18 = item(PaneCountMenu, "N18", "五图组合(&5)");
    N19 = item(PaneCountMenu, "N19", "六图组合(&6)");
    N25 = item(PopupMenu3->Items, "N25", "不除权(&R)");
    N27 = item(PopupMenu3->Items, "N27", "前复权      Ctrl+V");
    N28 = item(PopupMenu3->Items, "N28", "后复权      Ctrl+B");
    V1 = item(PopupMenu3->Items, "V1", "数值坐标(&V)");
    P1 = item(PopupMenu3->Items, "P1", "百分比坐标(&P)");
    L1 = item(PopupMenu3->Items, "L1", "对数坐标(&L)");
    N36 = item(PopupMenu3->Items, "N36", "坐标反转(&E)");
    N37 = item(N36, "N37", "启用          Ctrl+R");
    N39 = item(N36, "N39", "反转副图(&S)");
    D1 = item(PopupMenu3->Items, "D1", "叠加坐标");
    R1 = item(D1, "R1", "相对坐标(&R)");
    R2 = item(D1, "R2", "绝对坐标(&A)");
    N29 = item(PopupMenu3->Items, "N29", "商品叠加      Ctrl+O");
    N20 = item(PopupMenu3->Items, "N20", "套利分析      Ctrl+A");
    NLine = item(PopupMenu3->Items, "NLine", "画线工具      Alt+F12");
    N30 = item(PopupMenu3->Items, "N30", "指标管理");
    NZoneStat = item(PopupMenu3->Items, "NZoneStat", "区间统计(&Q)");
    Nanaly = item(PopupMenu3->Items, "Nanaly", "技术分析");
    EraseIdx = item(PopupMenu3->Items, "EraseIdx", "删除指标");
    struct Period {
        TMenuItem* item;
        int code;
    };
    // The codes do not follow the menu order: 120 and 240 minutes are 13 and 14, behind the
    // day-based codes 8 to 12. IsDayPeriod therefore tests a closed range and not just a lower
    // limit.
    for (const Period& p : {Period{N16, 1}, Period{N31, 2}, Period{N51, 4}, Period{N151, 5}, Period{N301, 6},
                            Period{N601, 7}, Period{N1201, 13}, Period{N2401, 14}, Period{N22, 3}, Period{N12, 8},
                            Period{N13, 9}, Period{N14, 10}, Period{N17, 11}, Period{N21, 12}}) {
        p.item->Tag = p.code;
        p.item->RadioItem = true;
        // One handler serves all the periods and tells them apart by the item's Tag, so an item
        // added here needs its code as Tag.
        p.item->OnClick = [this](TObject* s) { N12Click(s); };
    }
    N12->Checked = true;
    N25->Tag = 0;
    N27->Tag = 1;
    N28->Tag = 2;
    for (TMenuItem* m : {N25, N27, N28}) {
        m->RadioItem = true;
        // This trio and the coordinate trio below are children of the same menu. A group index of
        // their own keeps a tick on one of these from clearing the tick of the other trio.
        m->GroupIndex = 1;
        m->OnClick = [this](TObject* s) { N25Click(s); };
    }
    N25->Checked = true;
    V1->Tag = 0;
    P1->Tag = 1;
    L1->Tag = 2;
    for (TMenuItem* m : {V1, P1, L1}) {
        m->RadioItem = true;
        m->OnClick = [this](TObject* s) { V1Click(s); };
    }
    V1->Checked = true;
    L1->Visible = false;
    // The tick is refreshed as the submenu opens, since the setting is global and may have been
    // changed from another chart.
    N36->OnClick = [this](TObject*) { N39->Checked = g_ReverseSub; };
    N37->OnClick = [this](TObject* s) { N37Click(s); };
    N39->OnClick = [this](TObject* s) { N39Click(s); };
    R1->Tag = 0;
    R2->Tag = 1;
    R1->Checked = true;
    R1->OnClick = [this](TObject* s) { R1Click(s); };
    R2->OnClick = [this](TObject* s) { R1Click(s); };
    N29->OnClick = [this](TObject* s) { N29Click(s); };
    NZoneStat->OnClick = [this](TObject* s) { NZoneStatClick(s); };
    N20->OnClick = [this](TObject* s) { N20Click(s); };
    NLine->OnClick = [this](TObject* s) { NLineClick(s); };
    N30->OnClick = [this](TObject* s) { N30Click(s); };
    PopupMenu3->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
    item(Nanaly, "NanalyLine", "-");
    DrawGrid1->ColCount = 7;
    DrawGrid1->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
        // Any press makes the chart's sub-window the active one; the right
        // button also opens the chart's menu.
        Activate();
        if (button != mbRight) return;
        POINT at{x, y};
        ::ClientToScreen(DrawGrid1->Handle, &at);
        ShowContextMenu(at.x, at.y);
    };
    DrawGrid1->OnDrawCell = [this](TObject*, int c, int r, const TRect& rect, TGridDrawState) {
        DrawBarCell(DrawGrid1->Canvas->Handle, c, r, RECT{rect.left, rect.top, rect.right, rect.bottom});
    };
    PopupMenu2 = new TPopupMenu(this);
    DelPopMenu = new TPopupMenu(this);
    BuildLineMenu();
}

// Fills the pane shares from the table row for the pane count and ticks the matching menu item.
// With four panes the row gives 0.52, 0.16 and 0.16, and the last pane gets 1 - 0.84 = 0.16. The
// pane count must be at least 1, because the last share is written at count - 1; the constructor
// ensures this before it calls.
void TTechForm::SetDefaultShares()
{
    const uint32_t count = attr.paneCount;
    const uint32_t row = count >= 2 && count <= 6 ? count : 1;
    std::fill(std::begin(paneRatios), std::end(paneRatios), 0.0);
    double sum = 0;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        paneRatios[i] = kDefaultShares[row][i];
        sum += paneRatios[i];
    }
    paneRatios[count - 1] = 1.0 - sum;
    TMenuItem* checks[6] = {N7, N8, N9, N10, N18, N19};
    for (uint32_t i = 0; i < 6; ++i) checks[i]->Checked = i + 1 == row;
}

// Gives back the subscriptions and frees what the chart owns. FormClose and the destructor both
// end up here, so the flag lets it run once. Pointers are nulled and counts zeroed, so that code
// running between the two calls finds an empty chart and no freed memory.
void TTechForm::ReleaseChart()
{
    if (chartReleased) return;
    chartReleased = true;
    // The window handle is the key the subscriptions were made under, so it is fetched before
    // anything is released, and only if a window exists.
    HWND window = HandleAllocated() ? GetHandle() : nullptr;
    if (overlays) {
        overlays->ReleaseData(window);
        delete overlays;
        overlays = nullptr;
    }
    if (barAgent != -1 && window) CDataAgent::Unsubscribe(barAgent, intptr_t(window), AGENT_BY_WINDOW);
    barAgent = -1;
    // Iterating by reference is what clears the slots themselves; a copy would leave dangling
    // pointers in the array.
    for (CVmIndex*& pane : panes) {
        delete pane;
        pane = nullptr;
    }
    MemFree(timeAxis);
    timeAxis = nullptr;
    timeAxisCount = timeAxisCapacity = 0;
    MemFree(bars);
    bars = nullptr;
    barCount = barCapacity = 0;
    MemFree(weights);
    weights = nullptr;
    weightCount = 0;
    for (TLine*& line : lines) {
        delete line;
        line = nullptr;
    }
    lineCount = currentLine = 0;
    offscreen.Destroy();
    if (composeBitmap) DeleteObject(composeBitmap);
    composeBitmap = nullptr;
}

// ---- view operations ----

void TTechForm::InitView()
{
    TDrawView::InitView();
    OnPaint = [this](TObject* s) { FormPaint(s); };
    LoadWeights();
    // The subscription comes before LoadBars because it sets barAgent, which LoadBars copies the
    // records from.
    SubscribeData(0, true);
    LoadBars(true, true, 0);
    ComputeIndicators(nullptr, false);
    // The resize handler is attached only now that bars and indicators exist. The direct call
    // after it makes the first layout and drawing, without waiting for a size change.
    OnResize = [this](TObject* s) { FormResize(s); };
    FormResize(this);
    MsgPagePaint(MsgPage);
    // Keys reach the chart from the first load on, before its children.
    KeyPreview = true;
    OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
    OnKeyUp = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyUp(s, k, sh); };
    // The mouse handlers come last, so no press or move can reach the chart before its rectangles
    // are set.
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseDown(s, b, sh, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseUp(s, b, sh, x, y); };
    OnContextPopup = [this](TObject* s, TPoint p, bool& h) { FormContextPopup(s, p, h); };
}

void TTechForm::ApplyStyle()
{
    ConfigureMgr* settings = ConfigureMgr::Instance();
    g_KLineMode = settings->GetInt(kClrFont, "Parameter", "KLineMode", 0);
    g_MaOnK = settings->GetInt(kClrFont, "Parameter", "MaOnK", 1);
    g_AntiAlias = settings->GetInt(kClrFont, "Parameter", "AntiAlias", 1);
    TDrawView::ApplyStyle();
    Panel2->Font->Color = TColor(Colour(31));
    Panel2->Color = TColor(Colour(1));
    DrawGrid1->Color = TColor(Colour(1));
    DrawGrid1->FixedColor = TColor(Colour(34));
    // Flipping all 24 colour bits gives each channel its opposite: a black panel gets white
    // values, and 0x102030 gets 0xEFDFCF.
    PanelLabels[9]->Font->Color = TColor(COLORREF(Panel2->Color) ^ 0xFFFFFF);
    for (int i = 10; i < 19; ++i) PanelLabels[i]->Font->Color = PanelLabels[9]->Font->Color;
    // Every pane starts again at colour number 3, while the overlays share the main chart and run
    // on from the number the last pane returned. Without any pane they start at 3.
    int32_t next = 3;
    for (CVmIndex* pane : panes)
        if (pane) next = pane->AssignLineColors(3);
    for (COverlappedStock* o = overlays; o; o = o->next)
        if (o->index) next = o->index->AssignLineColors(next);
    // The handler is empty until InitView has set it; from then on a style change lays out and
    // redraws through FormResize.
    if (OnResize) OnResize(this);
    PresentChart(false);
}

// Writes the layout and the overlays into the page record that the constructor reads back.
void TTechForm::StoreViewState(MVCDATA_16* out)
{
    // At most five shares are stored; with six panes the last one is worked out again on loading.
    // GetPaneRatio supplies the normal layout even while a pane is maximised, so the temporary one
    // is not saved.
    const uint32_t count = std::min<uint32_t>(attr.paneCount, 5);
    for (uint32_t i = 0; i < count; ++i) out->paneShares[i] = float(GetPaneRatio(int32_t(i)));
    // The page keeps at most eight overlaid instruments, the spread flag,
    // the spread mode (the overlays' relative flag) and the price field.
    int n = 0;
    for (const COverlappedStock* o = overlays; o && n < 8; o = o->next) out->overlayStocks[n++] = o->stock;
    // An entry of 255, 255 and 65535 closes a list shorter than eight. A full list has no end
    // mark, so a reader must stop at eight by itself.
    if (n < 8) {
        out->overlayStocks[n].market = 255;
        out->overlayStocks[n].type = 255;
        out->overlayStocks[n].index = 65535;
    }
    // A first overlay without an index is the mark of a spread, the same test that LoadBars and
    // BuildTimeAxis use.
    out->overlayFirst = overlays && !overlays->index ? 1 : 0;
    out->overlayFlag = overlays ? overlays->mode : 1;
    out->overlayMode = IsSpread() ? uint32_t(spreadPriceField) : 0;
}

// Share of the chart height a pane has in the normal layout. While a pane is maximised the live
// ratios describe the temporary layout, so the saved ones are returned. A pane outside the current
// count gives 0.
double TTechForm::GetPaneRatio(int32_t pane) const
{
    if (pane < 0 || uint32_t(pane) >= attr.paneCount) return 0.0;
    return paneMaximised ? savedPaneRatios[pane] : paneRatios[pane];
}

// Compares market and index and leaves out the type, so a stock that differs in type alone counts
// as the chart's own.
bool TTechForm::IsOwnStock(const STKPTR& stock) const
{
    return stock.market == attr.stock.market && stock.index == attr.stock.index;
}

// Answers notices sent to the view. Only NOTIFY_DATA goes on to the base class; a code without a
// case here returns 0 and is dropped.
int32_t TTechForm::Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2)
{
    switch (code) {
    case NOTIFY_DATA: return TDrawView::Notify(code, stock, p1, p2);
    case NOTIFY_REFRESH:
        if (p1 == 3) {
            // The deferred indicator work of live bars.
            if (ComputeDeferred()) {
                RenderChart();
                PresentChart(true);
            }
        } else if (p1 == 0) {
            // Posting a key press makes paging take the same way as the keyboard, and it runs
            // after this call has returned.
            PostMessageA(Handle, WM_KEYDOWN, VK_NEXT, 0);
            PostMessageA(Handle, WM_KEYUP, VK_NEXT, 0);
        }
        return 0;
    case NOTIFY_SHOW_STOCK:
        if (!IsOwnStock(stock)) {
            ChangeInstrument(stock, p1, p2);
        } else if (const auto* from = reinterpret_cast<const VIEW_ATTR_15*>(p2); from && from->stockList) {
            // The sender added a reference to its list for this view: the
            // chart stays as it is but keeps the list, or the reference
            // would never be given back.
            ShowNotifiedStock(this, stockList, code, stock, p1, p2);
        }
        return 0;
    case NOTIFY_ZOOM: {
        // A p1 of 1 sends the up key and any other value the down key, so zooming also goes
        // through the key handler.
        const WPARAM key = p1 == 1 ? VK_UP : VK_DOWN;
        PostMessageA(Handle, WM_KEYDOWN, key, 0);
        PostMessageA(Handle, WM_KEYUP, key, 0);
        return 0;
    }
    case NOTIFY_REPAINT_STOCK:
        if (IsOwnStock(stock)) {
            RenderChart();
            PresentChart(true);
        }
        return 0;
    case NOTIFY_RELOAD_BARS:
        if (IsOwnStock(stock)) {
            LoadWeights();
            // The arguments keep the drawn lines and the scroll position and ask for no older
            // data; only the bar values are taken anew.
            LoadBars(false, false, 2);
            ComputeIndicators(nullptr, false);
            RenderChart();
            PresentChart(true);
        }
        return 0;
    default: return 0;
    }
}

// Switches the chart to another instrument. The old stock list is released before
// ShowNotifiedStock may take the new one. After that call the code works from attr.stock and not
// from the argument.
void TTechForm::ChangeInstrument(STKPTR stock, int32_t blockId, intptr_t data)
{
    stockList.Release();
    attr.stockList = 0;
    ShowNotifiedStock(this, stockList, NOTIFY_SHOW_STOCK, stock, blockId, data);
    // Only the active chart sets the contract for orders, so a chart that follows in the
    // background leaves it alone.
    if (active)
        if (ViewHost* host = GetViewHost()) host->SetOrderContract(attr.stock, 1);
    // The buffer starts as zeros, so items that are not filled in reach attr.detailItems as 0. The
    // copy takes as many bytes as the attribute holds.
    uint8_t items[DETAIL_ITEM_ROOM] = {};
    LoadDetailItemsFor(attr.stock, items, false);
    std::memcpy(attr.detailItems, items, sizeof attr.detailItems);
    LoadWeights();
    SubscribeData(0, true);
    // Resets the scroll position and the cursor, since indexes into the former instrument's axis
    // mean nothing here, and requests history at once.
    LoadBars(true, true, 1);
    ComputeIndicators(&attr.stock, false);
    RenderChart();
    PresentChart(true);
    ResetSidePanel();
    if (MsgPage->Visible) MsgPage->Invalidate();
    if (HWND main = MainWindow()) {
        // The send returns only after the main window has handled it, so this form pointer is in
        // use while the form exists. The rebuild is posted and runs later from the message queue.
        SendMessageA(main, WM_LINK_CHARTS, 0, reinterpret_cast<LPARAM>(this));
        PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
    }
}

// ---- data ----

void TTechForm::SubscribeData(int32_t mode, bool withOverlays)
{
    LoadInstrumentSettings();
    stockInfo = GetStockInfo(attr.stock);
    // Without stock information the method stops here, before any unsubscribing, so the former
    // subscriptions remain.
    if (!stockInfo) return;
    const char* alias = GetStockAlias(attr.stock);
    // The alias, if there is one, goes upper-cased into codeText, while stockCode keeps the real
    // code.
    const char* text = alias && alias[0] ? alias : stockInfo->code;
    std::memset(codeText, 0, sizeof codeText);
    std::strncpy(codeText, text, sizeof codeText - 1);
    // toupper is undefined for negative values, and a char above 127 may be negative, hence the
    // cast.
    for (char& c : codeText) c = char(std::toupper(static_cast<unsigned char>(c)));
    const intptr_t window = intptr_t(GetHandle());
    // Mode 0 replaces every subscription; any other mode keeps them and asks the existing agents
    // to load again. An agent index of -1 means not subscribed and is skipped in both ways.
    if (mode == 0) {
        std::memset(stockCode, 0, sizeof stockCode);
        std::strncpy(stockCode, stockInfo->code, sizeof stockCode - 1);
        if (barAgent != -1) CDataAgent::Unsubscribe(barAgent, window, AGENT_BY_WINDOW);
        barAgent = -1;
        if (TrendAgent != -1) CDataAgent::Unsubscribe(TrendAgent, window, AGENT_BY_WINDOW);
        TrendAgent = CDataAgent::Subscribe(attr.stock, AGENT_TREND, 0, window, AGENT_BY_WINDOW);
        if (RecentTickAgent != -1) CDataAgent::Unsubscribe(RecentTickAgent, window, AGENT_BY_WINDOW);
        RecentTickAgent = CDataAgent::Subscribe(attr.stock, AGENT_TICK_LIST, 0, window, AGENT_BY_WINDOW);
        if (TickAgent != -1) CDataAgent::Unsubscribe(TickAgent, window, AGENT_BY_WINDOW);
        TickAgent = -1;
        // The full tick series is subscribed only for a threshold above 1. DataArrived takes ticks
        // from it when it exists and from RecentTickAgent otherwise.
        if (BigVolThreshold > 1)
            TickAgent = CDataAgent::Subscribe(attr.stock, AGENT_TICKS, 0, window, AGENT_BY_WINDOW);
        uint8_t kind = 0;
        uint32_t param = 0;
        PeriodToAgentKind(attr.period, attr.periodParam, &kind, &param);
        barAgent = CDataAgent::Subscribe(attr.stock, kind, param, window, AGENT_BY_WINDOW);
        StringGrid1->Invalidate();
        LayoutTickGrid(true);
        StringGrid1->Update();
        if (withOverlays)
            for (COverlappedStock* o = overlays; o; o = o->next) {
                // Overlays take the same kind and parameter as the main bars, so that their bar
                // times can meet on one axis.
                if (o->barAgent != -1) CDataAgent::Unsubscribe(o->barAgent, window, AGENT_BY_WINDOW);
                o->barAgent = CDataAgent::Subscribe(o->stock, kind, param, window, AGENT_BY_WINDOW);
            }
        return;
    }
    auto reload = [](int32_t index) {
        if (index == -1) return;
        if (CDataAgent* a = GetDataAgent(index)) a->Reload();
    };
    reload(RecentTickAgent);
    reload(TickAgent);
    reload(barAgent != -1 ? barAgent : TrendAgent);
    if (withOverlays)
        for (COverlappedStock* o = overlays; o; o = o->next) reload(o->barAgent);
}

// Copies the agent's records into the chart's own buffer and rebuilds the time axis. With
// historyMode 1 the main series and the overlays request history, with 0 only overlays that start
// too late do, and with 2 none does. The result is false only when the first buffer cannot be
// allocated; having no agent or no records is a success with no bars.
bool TTechForm::LoadBars(bool reloadLines, bool resetWindow, int32_t historyMode)
{
    barCount = 0;
    const uint32_t room = uint32_t(std::max(MaxDataRecords, 1));
    if (!bars) {
        bars = static_cast<BARDATA*>(MemAlloc(int32_t(room * sizeof(BARDATA))));
        if (!bars) {
            cursorBar = firstBar = -1;
            MessageBoxA(nullptr, kMemoryMessage, "错误", MB_OK | MB_ICONERROR);
            return false;
        }
        barCapacity = room;
    }
    if (barAgent != -1)
        if (const CDataAgent* agent = GetDataAgent(barAgent)) {
            const void* records = nullptr;
            int32_t n = 0;
            agent->GetRecords(&records, &n);
            // A series longer than the buffer (the record limit was raised
            // while running) gets a buffer of its size, never a copy past it.
            if (n > 0 && uint32_t(n) > barCapacity) {
                auto* grown = static_cast<BARDATA*>(MemAlloc(int32_t(uint32_t(n) * sizeof(BARDATA))));
                // If the larger buffer cannot be had, the old one stays and the copy below is cut
                // to its capacity, which keeps the earliest records.
                if (grown) {
                    MemFree(bars);
                    bars = grown;
                    barCapacity = uint32_t(n);
                }
            }
            if (records && n > 0) {
                barCount = std::min<uint32_t>(uint32_t(n), barCapacity);
                std::memcpy(bars, records, barCount * sizeof(BARDATA));
            }
        }
    if (historyMode == 1 && barAgent != -1)
        if (CDataAgent* agent = GetDataAgent(barAgent)) agent->RequestHistory();
    // The bars are a fresh copy of the series: each mode is applied once.
    AdjustLoadedBars();

    auto treat = [this, historyMode](int32_t index) {
        // Mode 2 must not request anything: DataArrived loads with it, and a request there would
        // answer arriving data with yet another request.
        if (index == -1 || historyMode == 2) return;
        CDataAgent* agent = GetDataAgent(index);
        if (!agent) return;
        if (historyMode == 1) {
            agent->RequestHistory();
            return;
        }
        const void* records = nullptr;
        int32_t n = 0;
        agent->GetRecords(&records, &n);
        if (n <= 0 || !records || barCount == 0) return;
        PACKTIME first = static_cast<const BARDATA*>(records)[0].time;
        // Day-based bars carry dates only, so the overlay's first time is cut to its date as well.
        // Otherwise a time of day left in it would make it look later than a main bar of the same
        // day.
        if (IsDayPeriod(attr.period)) first = PackTimeDate(first);
        // The overlay begins after the chart's first bar, so its older part is missing and is
        // asked for.
        if (first > bars[0].time) agent->RequestHistory();
    };
    const bool spread = overlays && !overlays->index;
    // A spread uses the first overlay alone, and its times do not enter the axis.
    if (spread) {
        BuildTimeAxis();
        treat(overlays->barAgent);
    } else {
        for (COverlappedStock* o = overlays; o; o = o->next) treat(o->barAgent);
        BuildTimeAxis();
    }
    if (resetWindow) {
        firstBar = cursorBar = -1;
    } else {
        // This check has to follow BuildTimeAxis because it uses the new count. An index past a
        // shortened axis falls back to -1, which for firstBar means showing the newest bars again.
        if (firstBar != -1 && uint32_t(firstBar) >= timeAxisCount) firstBar = -1;
        if (cursorBar != -1 && uint32_t(cursorBar) >= timeAxisCount) cursorBar = -1;
    }
    if (reloadLines) {
        LoadLines();
        LoadRefLines();
    }
    return true;
}

// Fills the axis with the chart's own bar times and then merges each overlay's times into it, so a
// time that only an overlay has still gets a slot. With 3 bars and an overlay that has 2 other
// times, the axis holds 5.
bool TTechForm::BuildTimeAxis()
{
    timeAxisCount = 0;
    const bool spread = overlays && !overlays->index;
    if (!timeAxis) {
        // The first block is sized for the longest series involved, so merging needs a larger one
        // only where the times differ enough.
        uint32_t room = std::max<uint32_t>(barCount, uint32_t(std::max(MaxDataRecords, 1)));
        if (!spread)
            for (COverlappedStock* o = overlays; o; o = o->next)
                if (const CDataAgent* a = GetDataAgent(o->barAgent))
                    room = std::max<uint32_t>(room, uint32_t(std::max(a->count, 0)));
        timeAxis = static_cast<PACKTIME*>(MemAlloc(int32_t(room * sizeof(PACKTIME))));
        if (!timeAxis) {
            timeAxisCapacity = 0;
            MessageBoxA(Handle, kMemoryMessage, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
            return false;
        }
        timeAxisCapacity = room;
    }
    // A count of 0 tells GrowAxis not to copy the old times, since they are all rewritten below.
    if (barCount > timeAxisCapacity && !GrowAxis(timeAxis, 0, timeAxisCapacity, barCount)) {
        MessageBoxA(Handle, kMemoryMessage, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return false;
    }
    for (uint32_t i = 0; i < barCount; ++i) timeAxis[i] = bars[i].time;
    timeAxisCount = barCount;
    if (spread) return true;
    for (COverlappedStock* o = overlays; o; o = o->next) {
        const CDataAgent* a = GetDataAgent(o->barAgent);
        if (!a) continue;
        const void* records = nullptr;
        int32_t n = 0;
        a->GetRecords(&records, &n);
        if (n <= 0) continue;
        // On failure the merge has freed the axis and set the count to 0. The next call then finds
        // a null axis and allocates a new one.
        if (!MergeTimesIntoAxis(timeAxis, timeAxisCount, timeAxisCapacity, static_cast<const BARDATA*>(records),
                                uint32_t(n))) {
            MessageBoxA(Handle, kMemoryMessage, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
            return false;
        }
    }
    return true;
}

// Handles a message from a data agent. A wParam that is neither of the two change codes is a
// loading progress value; otherwise lParam is the index of the agent that changed, and the tests
// below find the series it feeds.
void TTechForm::DataArrived(WPARAM wParam, LPARAM lParam)
{
    if (wParam != AGENT_CHANGED && wParam != AGENT_RELOADED) {
        SetLoadProgress(uint32_t(wParam));
        return;
    }
    loadProgress = 100;
    const int32_t index = int32_t(lParam);
    // One series feeds the tick list at a time: the full ticks if they are subscribed, else the
    // recent ones. Changes of the recent series are ignored below while the full one is in use.
    const int32_t tickSeries = TickAgent != -1 ? TickAgent : RecentTickAgent;
    if (index == tickSeries && index != -1) {
        TickSeriesChanged(wParam == AGENT_RELOADED);
        DrawQuoteStrip(nullptr);
        return;
    }
    if (index == RecentTickAgent && index != -1) return;
    if (index == TrendAgent && index != -1) {
        QuotePageCycle->Request();
        return;
    }
    // Bars and indicators follow every change at once; a live change is
    // drawn with the next paint cycle, once for all that arrive meanwhile.
    const bool live = wParam == AGENT_CHANGED;
    if (live) pendingIncremental = pendingWholeSeries = 1;
    auto draw = [&](bool withInfo) {
        if (live) {
            // Joining with the earlier value keeps a request made by the chart's own bars when an
            // overlay changes before the paint.
            liveInfoDue = liveInfoDue || withInfo;
            liveChartCycle->Request();
            return;
        }
        RenderChart();
        PresentChart(true);
        if (withInfo) UpdateInfoWindow();
    };
    if (index == barAgent && index != -1) {
        LoadBars(false, false, 2);
        ComputeIndicators(nullptr, live);
        draw(true);
        return;
    }
    for (COverlappedStock* o = overlays; o; o = o->next)
        if (o->barAgent == index) {
            LoadBars(false, false, 2);
            // Passing the overlay's stock names the instrument that changed, where a change of the
            // main bars passes null.
            ComputeIndicators(&o->stock, live);
            draw(false);
            return;
        }
}

// ---- geometry ----

double TTechForm::Pitch() const
{
    // Distance between two bar starts in pixels. The cap keeps a zoomLevel that is too large
    // inside the tables.
    const uint32_t z = std::min<uint32_t>(zoomLevel, KLINE_ZOOM_LEVELS - 1);
    return ZoomBarWidth[z] + ZoomBarGap[z];
}

int32_t TTechForm::PlotWidth() const
{
    // A chart 800 pixels wide with an axis of 60 leaves 740. In a very narrow window the result
    // can be negative, which is why the callers below limit it to 0.
    return chartRect.right - chartRect.left - ((attr.property & kPropertyNoAxis) ? 0 : axisWidth);
}

int32_t TTechForm::GetFirstVisibleBar() const
{
    if (firstBar != -1) return firstBar;
    // Only 93 percent of the width is filled, leaving free space after the newest bar. With 740
    // pixels and a pitch of 6 that is 114 bars, so an axis of 500 starts at 386. If all bars fit,
    // the first is 0.
    const auto n = uint32_t(std::max(0.0, double(PlotWidth()) * 0.93 / Pitch()));
    return n >= timeAxisCount ? 0 : int32_t(timeAxisCount - n);
}

int32_t TTechForm::GetVisibleBarCount() const
{
    const auto c = int64_t(std::max(0.0, double(PlotWidth()) / Pitch()));
    const int64_t first = GetFirstVisibleBar();
    // A slot count past the end of the axis is cut to what remains: 740 / 6 gives 123 slots, but
    // from bar 386 of 500 only 114 are left. The lower limit of 0 covers a first bar that lies
    // beyond a shortened axis.
    if (first + c > int64_t(timeAxisCount)) return int32_t(std::max<int64_t>(int64_t(timeAxisCount) - first, 0));
    return int32_t(c);
}

void TTechForm::FormResize(TObject* sender)
{
    TDrawView::FormResize(sender);
    if (DrawGrid1->Visible && CmdBox && CmdBox->window) ::ShowWindow(CmdBox->window, SW_HIDE);
    const int side = Panel1->Visible ? Panel1->Width : 0;
    // An unchanged size only redraws and keeps the pane rectangles, so new paneRatios have no
    // effect on this path. The test on bottom stops a chart not yet laid out from passing as
    // unchanged.
    if (ClientWidth - side == chartRect.right - chartRect.left && ClientHeight == chartRect.bottom - chartRect.top &&
        chartRect.bottom > 0) {
        RenderChart();
        PresentChart(true);
        return;
    }
    const int left = Panel1->Visible && Panel1->Align == alLeft ? side : 0;
    chartRect = RECT{left, 0, ClientWidth - side + left, ClientHeight};
    const int span = chartRect.bottom - chartRect.top - KLINE_TITLE_HEIGHT - KLINE_TIME_AXIS_HEIGHT;
    int y = chartRect.top + KLINE_TITLE_HEIGHT;
    const uint32_t count = std::clamp<uint32_t>(attr.paneCount, 1, KLINE_MAX_PANES);
    for (uint32_t i = 0; i + 1 < count; ++i) {
        // Each pane starts where the last one ended. With a span of 400, a ratio of 0.7 puts the
        // first border 280 pixels below the title.
        const int bottom = int(double(span) * paneRatios[i] + double(y));
        paneRects[i] = RECT{chartRect.left, y, chartRect.right, bottom};
        y = bottom;
    }
    // The last pane runs down to the time axis and takes up the pixels lost to truncation above,
    // so no gap is left.
    paneRects[count - 1] = RECT{chartRect.left, y, chartRect.right, chartRect.bottom - KLINE_TIME_AXIS_HEIGHT};
    HDC dc = ::GetDC(Handle);
    // A minimised window has a client area of zero, so the bitmap is kept at 1 by 1 or more. Its
    // width is the right edge and not the chart's width, so it can be drawn on in client
    // coordinates even with a side panel on the left.
    offscreen.Create(dc, std::max<int>(chartRect.right, 1), std::max<int>(chartRect.bottom, 1));
    ::ReleaseDC(Handle, dc);
    const int panelLeft =
        (attr.property & kPropertyAxisRight) ? chartRect.right - axisWidth + 1 : chartRect.left + 1;
    Panel2->SetBounds(panelLeft, chartRect.top + KLINE_TITLE_HEIGHT + KLINE_LEGEND_HEIGHT, Panel2->Width,
                      Panel2->Height);
    RenderChart();
    PresentChart(true);
}

// The reverse of the layout in FormResize: it turns pane rectangles back into shares. Heights of
// 300 and 100 give 0.75 and 0.25. If the heights add up to nothing, the old ratios stay and no
// division by zero occurs.
void TTechForm::RecomputePaneRatios()
{
    double total = 0;
    for (uint32_t i = 0; i < attr.paneCount && i < KLINE_MAX_PANES; ++i)
        total += paneRects[i].bottom - paneRects[i].top;
    if (total <= 0) return;
    for (uint32_t i = 0; i < attr.paneCount && i < KLINE_MAX_PANES; ++i)
        paneRatios[i] = double(paneRects[i].bottom - paneRects[i].top) / total;
}

// The part of a pane that lines are drawn in: without the legend strip on top, the axis strip on
// its side and three pixels at the bottom. A pane number out of range is moved to the nearest
// slot, so the array access stays valid.
RECT TTechForm::LinePaneRect(int32_t pane) const
{
    RECT r = paneRects[std::clamp(pane, 0, KLINE_MAX_PANES - 1)];
    r.top += KLINE_LEGEND_HEIGHT;
    if (!(attr.property & kPropertyNoAxis)) {
        if (attr.property & kPropertyAxisRight)
            r.right -= axisWidth;
        else
            r.left += axisWidth;
    }
    r.bottom -= 3;
    return r;
}

// ---- messages ----

void TTechForm::ShowPeriodMenu(LPARAM point)
{
    HMENU menu = CreatePopupMenu();
    BuildPopupMenu(menu, N1, 1);
    // The halves are read as signed 16-bit values because a monitor left of or above the main one
    // has negative coordinates: 0xFFF6 is -10, not 65526.
    const int x = int(int16_t(LOWORD(point))), y = int(int16_t(HIWORD(point)));
    const UINT chosen =
        UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, x, y, 0, Handle, nullptr));
    DestroyMenu(menu);
    // Zero means that the menu was closed without a choice. The number 1 given here must match the
    // one passed to BuildPopupMenu, or the wrong item would be clicked.
    if (chosen > 0) ClickPopupMenuItem(N1, chosen, 1);
}

// Shows a tip near a point in client coordinates; null or empty text hides it. The position is
// worked out on the screen, where it is compared with the main window, and then turned into that
// window's client coordinates, because the tip is its child.
void TTechForm::ShowHoverTip(const char* text, int x, int y)
{
    EToolTip* tip = MainToolTip();
    if (!tip) return;
    if (!text || !text[0]) {
        tip->HideTip();
        return;
    }
    POINT at{x, y + 21};
    ::ClientToScreen(Handle, &at);
    const SIZE size = tip->MeasureText(text);
    RECT main{};
    ::GetWindowRect(MainWindow(), &main);
    // A tip that would reach below the main window goes above the pointer instead. With the
    // pointer at 690, the tip would start at 711; a height of 20 passes a bottom of 700, so it
    // moves to 669 and ends at 689, just above the pointer.
    if (main.bottom < at.y + size.cy) at.y = std::max<LONG>(0, at.y - size.cy - 22);
    if (main.right < at.x + size.cx) at.x = std::max<LONG>(0, at.x - size.cx);
    ::ScreenToClient(MainWindow(), &at);
    tip->ShowTip(at, text);
}

// Clears what depends on the pointer's place. A tipX of -1 means that no tip is shown, so the main
// tool tip is left alone in that case. The cross-hair stays switched on and only loses its
// position.
void TTechForm::MouseLeft()
{
    cursorIndex = 0;
    if (tipX != -1) {
        if (EToolTip* tip = MainToolTip()) tip->HideTip();
        tipX = tipY = -1;
    }
    leaveTracking = 0;
    mouseX = mouseY = -1;
    if (crossHair) crossX = crossY = -1;
}

// Messages that return inside the switch end here; those that break out of it go on to the base
// class.
void TTechForm::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_SETCURSOR:
        // Only the form's own area gets the chart cursor; child windows keep theirs. The result 1
        // tells Windows that the cursor has been set.
        if (reinterpret_cast<HWND>(m.WParam) == (HandleAllocated() ? GetHandle() : nullptr)) {
            ::SetCursor(cursors[std::min<uint32_t>(cursorIndex, 8)]);
            m.Result = 1;
            return;
        }
        break;
    case WM_LBUTTONDBLCLK:
        // The second press of a double click is the double-click action
        // only; the form's press handler never sees it.
        if (initialised && !DrawGrid1->Visible) {
            DoubleClickAt(m.LParam);
            m.Result = 0;
            return;
        }
        break;
    case WM_MOUSELEAVE:
        if (leaveTracking) MouseLeft();
        m.Result = 0;
        return;
    case WM_MOUSEHOVER:
        if (hoverTracking) {
            // Windows sends one hover message per request, so the flag is dropped as soon as it
            // arrives.
            hoverTracking = 0;
            const int x = int(int16_t(LOWORD(m.LParam))), y = int(int16_t(HIWORD(m.LParam)));
            // The drawn lines' tips come with the drawn lines.
            if (!ShowExRightsTip(x, y) && tipX != -1) {
                tipX = tipY = -1;
                if (EToolTip* tip = MainToolTip()) tip->HideTip();
            }
        }
        m.Result = 0;
        return;
    case WM_KLINE_PERIOD_MENU:
        ShowPeriodMenu(m.LParam);
        m.Result = 0;
        return;
    case WM_KLINE_SHOW_INTERVAL:
        if (selecting || selectionShown) selecting = selectionShown = 0;
        // The two times come by value (0 and 0 clear the marks): the chart
        // keeps its own copies, never an address a sender gave.
        zoneTimes[0] = PACKTIME(m.WParam);
        zoneTimes[1] = PACKTIME(m.LParam);
        // The marks are set as a pair: one nonzero time is enough for both pointers, and two zeros
        // clear both.
        zoneStart = m.WParam || m.LParam ? &zoneTimes[0] : nullptr;
        zoneEnd = m.WParam || m.LParam ? &zoneTimes[1] : nullptr;
        RenderChart();
        PresentChart(true);
        break;
    case WM_DATA_AGENT:
        DataArrived(m.WParam, m.LParam);
        m.Result = 0;
        return;
    case WM_KLINE_INDEX_CHANGED: {
        // The extra byte and the zero fill leave room for a terminator behind a name of full
        // length.
        char name[VMINDEX_NAME_SIZE + 1] = {};
        IndexNameFromParams(m.WParam, m.LParam, name);
        ReloadNamedIndicator(name);
        m.Result = 0;
        return;
    }
    case WM_KLINE_PARAMS_CHANGED:
        ReloadParameters(intptr_t(m.WParam), uint32_t(m.LParam));
        m.Result = 0;
        return;
    default: break;
    }
    TDrawView::WndProc(m);
}

void RegisterTechChartView()
{
    // Registers the maker for this view kind and must run before a page asks for such a view. The
    // last argument is not used by this kind. Nothing here keeps the pointer: the new form goes to
    // the caller, and closing it frees it through caFree.
    RegisterViewMaker(VIEW_KIND_KLINE, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* record,
                                          ViewHistory* history, PageNode* node, uint8_t) -> TMultiViewChild* {
        return new TTechForm(page, attr, record, history, node);
    });
}
