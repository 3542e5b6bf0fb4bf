// The K-line chart view (kind 4098): one instrument's bars in one of
// fourteen periods, in up to six panes stacked from the top, on the chart
// view base. The view is built from the sub-window's saved record, takes its
// bars, trend and ticks from the shared series pool, merges its own and its
// overlays' bar times into one ascending time axis and maps that axis onto
// horizontal slots by the zoom level. Painting, keys, mouse, commands and
// the drawn lines build on the geometry kept here.
#pragma once
#include "foundation/packtime.h"
#include "marketdata/market_files.h"
#include "uitoolkit/dibbitmap.h"
#include "views/draw_view.h"
#include "views/kline_chart_port.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CVmIndex;
class COverlappedStock;
class TDrawGrid;
class TLabel;
class TLine;
struct STKINFO;
struct WEIGHTREC;

// Messages the view handles and sends.
constexpr UINT WM_KLINE_PERIOD_MENU = WM_USER + 1530;
constexpr UINT WM_KLINE_SHOW_INTERVAL = WM_USER + 1531;
constexpr UINT WM_LINK_CHARTS = WM_USER + 1527;
// Through the main window to every K-line chart of the page: an indicator's
// formula changed (its name in the two parameters, IndexNameFromParams), and
// its parameter values changed (wParam the sending view, lParam the period
// code or 0 for all periods).
constexpr UINT WM_KLINE_INDEX_CHANGED = WM_USER + 1101;
constexpr UINT WM_KLINE_PARAMS_CHANGED = WM_USER + 1102;
// Notify codes the chart answers besides the base's.
constexpr int32_t NOTIFY_REPAINT_STOCK = 14;

constexpr int32_t KLINE_MAX_PANES = 6;
constexpr int32_t KLINE_MAX_LINES = 128;
constexpr int32_t KLINE_ZOOM_LEVELS = 29;
constexpr int32_t KLINE_TITLE_HEIGHT = 18;
constexpr int32_t KLINE_TIME_AXIS_HEIGHT = 16;
constexpr int32_t KLINE_LEGEND_HEIGHT = 17;

// Body width and gap of a bar at each zoom level, in pixels.
extern const double ZoomBarWidth[KLINE_ZOOM_LEVELS];
extern const double ZoomBarGap[KLINE_ZOOM_LEVELS];

// Chart settings of the whole process (clrfont.ini [Parameter]); the first
// K-line view of the process reads them, g_KLineMode -1 until then.
extern bool g_ReverseSub;
extern int32_t g_KLineMode;
extern int32_t g_MaOnK;
extern int32_t g_AntiAlias;

// Index of the first element not below key: 0 for an empty array, count
// when every element is below it.
uint32_t FindInsertIndex(const uint32_t* times, uint32_t count, uint32_t key);

// Merges the times of records into the ascending, duplicate-free axis of
// count entries in a block of capacity entries (MemAlloc), doubling the
// block while the new times do not fit. Records in time order are merged in
// one pass; out-of-order records are put in one by one. False when the block
// cannot grow: the axis is then freed and emptied.
bool MergeTimesIntoAxis(PACKTIME*& axis, uint32_t& count, uint32_t& capacity, const BARDATA* records, uint32_t n);

// The series kind and parameter of a chart period (any other code: days, 1).
void PeriodToAgentKind(uint8_t period, int32_t periodParam, uint8_t* kind, uint32_t* param);

// An amount as the info window shows it: "%.2f万亿", "%.2f亿" and "%.2f万"
// from 1e12, 1e8 and 10000 on, else "%8.2f".
std::string InfoAmountText(double amount);

// The margins a main-pane range gets in a pane of that height (pixels of
// the indicators' rectangle): 2 per cent of the span at the top but 7 pixels
// at least, 3 per cent at the bottom but 14 pixels at least, none where the
// two would fill the pane; flipped swaps the ends.
void ApplyRangeMargins(double& low, double& high, int height, bool flipped);

class TTechForm : public TDrawView, public KLineChartPort {
public:
    TTechForm(TMultiViewMain* owner, VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history, PageNode* node);
    ~TTechForm() override;

    // The view operations.
    int32_t Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2) override;
    void InitView() override;
    void ApplyStyle() override;
    void StoreViewState(MVCDATA_16* record) override;
    // The chart's keys (typed keys come with the form as sender). Without a
    // sender Shift+Left / Shift+Right are the page window's previous / next
    // instrument of the list.
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift) override;
    // A released PageUp / PageDown loads the instrument stepped to.
    void FormKeyUp(TObject* sender, WORD& key, TShiftState shift);
    // The head indicator of the active sub-pane becomes the previous / next
    // sub-chart indicator of the library.
    void PrevSubChartIndicator();
    void NextSubChartIndicator();
    // The mouse: a press starts a time-axis drag, a border drag or a range
    // selection (and selects what it hits); a move runs the mode or tracks
    // the cursor shape and the cross-hair (without a sender, from the keys,
    // the cursor shape stays); the release ends the mode.
    void FormMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void FormMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormContextPopup(TObject* sender, TPoint mousePos, bool& handled);
    // The plot of pane p: its left + left offset to its right - right offset.
    int PlotLeft(int32_t pane) const;
    int PlotRight(int32_t pane) const;
    // The double-click action at a client point (x and y in two 16-bit
    // halves): the cross-hair on or off in the main pane.
    void DoubleClickAt(LPARAM point);
    // Key geometry: the time-axis index under a client x, the centre x of a
    // time-axis index, the y of a main-pane value, the visible slots and the
    // first visible index of the view following the newest bars.
    int32_t BarAtX(int x) const;
    int BarCentreX(int32_t bar) const;
    int MainPaneY(double value) const;
    int32_t VisibleSlots() const;
    int32_t NewestStart() const;

    // Geometry.
    void FormResize(TObject* sender);
    int32_t GetFirstVisibleBar() const;
    int32_t GetVisibleBarCount() const;
    double Pitch() const;
    int32_t PlotWidth() const;
    // Height share of a pane of the normal layout.
    double GetPaneRatio(int32_t pane) const;
    // paneRatios from the pane rectangles (after a border was dragged).
    void RecomputePaneRatios();
    // The rectangle a drawn line of the pane works in: the pane less its
    // legend line, the axis strip and 3 pixels at the bottom.
    RECT LinePaneRect(int32_t pane) const;

    // Data.
    void SubscribeData(int32_t mode, bool withOverlays);
    bool LoadBars(bool reloadLines, bool resetWindow, int32_t historyMode);
    bool BuildTimeAxis();
    // Evaluates the panes' indicators over the bars (incremental: only the
    // newest bars); null instrument: every one.
    void ComputeIndicators(const STKPTR* stock, bool incremental);
    // The deferred half of live updates (once a second): chained and
    // sub-pane indicators, and whole-series ones in full; true when anything
    // was computed.
    bool ComputeDeferred();
    // A formula of that name changed: every indicator of the name on the
    // chart (only the first of a chain) loads it again and computes.
    void ReloadNamedIndicator(const char* name);
    // New parameter values from another view (period code or 0 for all).
    void ReloadParameters(intptr_t sender, uint32_t period);

    // Rendering: the off-screen picture from scratch.
    void RenderChart();
    // compose: picture and live layers onto the window now; else only
    // invalidates (the paint composes).
    void PresentChart(bool compose);
    void FormPaint(TObject* sender);
    // Closing frees everything the chart holds; the form is then freed.
    void FormClose(TObject* sender, TCloseAction& action);
    // Title links, on dc (null: the window).
    void DrawOverlayLink(HDC dc);
    void DrawOptionLink(HDC dc);
    // The loading percentage of the bar series; a change below 100 shows at once.
    void SetLoadProgress(uint32_t percent);
    void DrawLoadProgress(HDC dc);
    // XOR layers (drawn twice they vanish); null dc: the window.
    void DrawCrossHair(HDC dc);
    void DrawCrossHairLabels(bool erase, HDC dc);
    void DrawSplitTrack(HDC dc);
    void DrawSelectionRect(HDC dc);
    void SwitchSidePage(int32_t command) override;
    // The time-axis labels of the shown slots on dc (part of the render).
    void DrawTimeLabels(HDC dc, int32_t first, int32_t count);

    // Geometry of the axis strip.
    bool AxisShown() const;
    bool AxisAtRight() const;
    int32_t InnerLeft() const;
    int32_t InnerRight() const;
    bool IsSpread() const;
    bool IsDarkBackground() const;

    // Ex-rights. The weight file of the instrument (shares of stock markets
    // only); false when it takes none or is not in the market tables.
    bool LoadWeights();
    // One price through one event: forward (a price before the event to its
    // level after it) and backward (after to before); truncated.
    static int32_t AdjustPriceForward(int32_t price, const WEIGHTREC& record);
    static int32_t AdjustPriceBackward(int32_t price, const WEIGHTREC& record);
    // One bar through the events after it (forward, earlier first) or
    // through the first n events, the latest first (backward).
    static void AdjustBarForward(BARDATA& bar, const WEIGHTREC* records, uint32_t count);
    static void AdjustBarBackward(BARDATA& bar, const WEIGHTREC* records, uint32_t n);
    void ApplyForwardAdjustment();
    void ApplyBackwardAdjustment();
    // Whether an event lies in [from, to].
    bool HasExRights(PACKTIME from, PACKTIME to) const;
    // The tip text of the events in [from, to] (at most three); false when
    // there is none or nothing fits.
    bool FormatExRights(char* text, size_t size, PACKTIME from, PACKTIME to) const;
    // The ex-rights tip for a hover at a client point; true when shown.
    bool ShowExRightsTip(int x, int y);
    // The ex-rights mode of the menu: 0 none, 1 forward, 2 backward.
    int32_t ExRightsMode() const;

    // Overlays and the spread chart.
    void AddOverlay(const STKPTR& stock, bool relative, bool apply);
    void SetSpread(const STKPTR& stock, int32_t priceField, uint8_t spreadMode, bool apply);
    void ComputeSpread();
    int32_t RemoveOverlays();
    void RestoreMainIndicator();
    uint32_t OverlayCount() const;

    // Commands.
    void SetPeriod(int32_t code) override;
    void N12Click(TObject* sender);
    void N25Click(TObject* sender) override;
    TMenuItem* ExRightsItem(int32_t mode) override;
    void N29Click(TObject* sender) override;
    void N20Click(TObject* sender) override;
    // "画线工具": the main window's drawing-tool button (the palette).
    void NLineClick(TObject* sender) override;
    void N30Click(TObject* sender) override;
    void N37Click(TObject* sender) override;
    void N39Click(TObject* sender);
    void R1Click(TObject* sender);
    void V1Click(TObject* sender);
    void ApplyIndex(const char* name, int32_t flag) override;
    // The analysis menu of the main window on this chart (kline_port.cpp):
    // its state, and its items run through the chart's own commands.
    AnalysisState GetAnalysisState() const override;
    void SetOverlayAxis(int32_t tag) override;
    void SetPriceScale(int32_t tag) override;
    void ToggleSubChartInversion() override;
    void ShowIntervalStatistics() override;
    void EditIndicatorParameters() override;
    void EditReferenceLines() override;
    void PopupMenu1Popup(TObject* sender);
    // An indicator item of "技术分析": its caption's first 15 characters,
    // trimmed, name the indicator.
    void RefreshIndex(TObject* sender);
    // The context menu: true when an indicator is selected (its own menu
    // applies); otherwise "区间统计" shows only without overlays.
    bool PrepareContextMenu();
    void ShowContextMenu(int x, int y) override;
    // The side panel was shown or hidden: the chart takes the width left.
    void InfoWindowToggled() override;
    void UpdatePeriodButtons() override;
    void UpdateHotKeyCaptions() override;
    void ReloadData() override;
    void CollectSubscription(EArray<STKMS>* list) override;
    void RestoreHistoryBlockIds() override;
    void RefreshAllData();
    void SetZoomLevel(uint32_t level);
    void ApplyViewOptions();
    // Bar data grid: the text and colour of a cell (row 0 the header, row r
    // bar r - 1); colour is a style colour number.
    bool BarCellText(int32_t column, int32_t row, char* text, size_t size, int32_t* colour) const;
    void DrawBarCell(HDC dc, int32_t column, int32_t row, const RECT& rect);

    // Values at the cursor: the pane legends (live: on the window between
    // taking the cross-hair and its labels off and putting them back), the
    // quote strip of the title row, the floating info window, and the
    // time-cycle table at the cursor's date. Null dc: the window.
    void DrawLegends(HDC dc, bool live);
    void DrawQuoteStrip(HDC dc);
    void UpdateInfoWindow();
    // The time-axis slot the legends show: the cursor bar, or else the last
    // slot; -1 with an empty axis.
    int32_t LegendSlot() const;
    // Indicator and pane commands of the menus.
    void N3Click(TObject* sender);
    void R3Click(TObject* sender);
    void F1Click(TObject* sender);
    void EraseIdxClick(TObject* sender);
    void N7Click(TObject* sender);
    // The indicator the parameter and formula commands work on, or null.
    CVmIndex* SelectedIndicator() const;
    // The pane rectangles from the chart rectangle and the shares.
    void ApplyPaneLayout();

    // Shows a hover text at a client point of the view (placed to stay on
    // the main window); null or empty hides it.
    void ShowHoverTip(const char* text, int x, int y);

    // Drawn objects. The main window's drawing-tool palette as the chart
    // sees it (the main window installs it; without it no palette exists):
    // whether it was ever opened, the selected tool code (-1 none), raising
    // the button that is down (the tool becomes -1) and its "自动吸附" box.
    struct LineToolPalette {
        std::function<bool()> exists;
        std::function<int32_t()> tool;
        std::function<void()> release;
        std::function<bool()> snap;
    };
    static inline LineToolPalette ToolPalette;
    // What the property dialog gives back on OK: the colour, the anchors it
    // shows (1 or 2) and their times and prices.
    struct LinePropertyAnswer {
        COLORREF color = 0;
        int32_t anchorsShown = 1;
        PACKTIME times[2] = {0, 0};
        float prices[2] = {0, 0};
    };
    LinePropertyAnswer linePropertyAnswer;
    // The property and text dialogs of an object: true for OK (the text
    // dialog sets the object's text, font and its textWidth and
    // textHeight; the property dialog fills linePropertyAnswer). Until the
    // dialogs come these ask the installed stand-ins, and cancel without one.
    bool EditLineProperties(int index);
    bool EditLineText(int index);
    static inline std::function<bool(TTechForm&, int, LinePropertyAnswer&)> LinePropertyStandIn;
    static inline std::function<bool(TTechForm&, int, TLine&)> LineTextStandIn;
    // Every object takes its pane's geometry (after each layout of the panes).
    void UpdateLineContexts();
    void SetLineContext(TLine* line, int32_t pane);
    // The objects over a composed picture: those at rest laid out again,
    // hot ones with handles when handles is set.
    void DrawLines(HDC dc, bool handles);
    void DeletePaneLines(uint32_t pane);
    void DeleteAllLines();
    // The drawn-line file ("linerec.dat" of the user folder) and the
    // reference-line file ("RefLine.dat").
    void SaveLines();
    void RemoveSavedLines();
    void LoadLines();
    void SaveRefLines();
    void RemoveSavedRefLines();
    void LoadRefLines();
    // The mouse's drawn-line work: a press in pane c (true when it was
    // handled), a move while placing or moving, the hover marks and cursor
    // index of an idle move (true when it set the index).
    bool LinePress(int32_t pane, int x, int y);
    void LineMove(int x, int y);
    // The release of the press that placed an object's first anchor: when
    // the pointer was dragged away, the release places the second anchor.
    void LineRelease(int x, int y);
    bool LineHover(int x, int y);
    // The drawn-line menu: delete the object of the menu's Tag, delete all
    // (asked first), the object's properties.
    void BuildLineMenu();
    void DelLineClick(TObject* sender);
    void A1Click(TObject* sender);
    void N35Click(TObject* sender);
    TMenuItem *DelLine = nullptr, *A1 = nullptr, *N34 = nullptr, *N35 = nullptr;

    // Form components.
    TPanel* Panel2;
    TLabel* PanelLabels[19];  // Label2 .. Label20
    TDrawGrid* DrawGrid1;
    TPopupMenu* PopupMenu3;  // the chart's context menu
    TMenuItem* N1;           // "变换周期(&C)"
    TMenuItem *N16, *N31, *N22, *N51, *N151, *N301, *N601, *N12, *N13, *N14, *N17, *N21, *N1201, *N2401;
    TMenuItem* PaneCountMenu;  // "视图组合(&N)"
    TMenuItem *N7, *N8, *N9, *N10, *N18, *N19;
    TMenuItem *N25, *N27, *N28;
    TMenuItem *V1, *P1, *L1;
    TMenuItem *N36, *N37, *N39;  // "坐标反转(&E)": enabled, sub-charts too
    TMenuItem *D1, *R1, *R2;     // "叠加坐标": relative, absolute
    TMenuItem *N29, *N20, *NLine, *N30, *NZoneStat, *EraseIdx, *Nanaly;
    TPopupMenu* PopupMenu2;
    TMenuItem *N3 = nullptr, *R3 = nullptr;  // "指标参数(&P)", "参考线(&R)"
    TMenuItem *D2 = nullptr, *P2 = nullptr, *F1 = nullptr;  // the selected indicator's menu
    TPopupMenu* DelPopMenu;

    // Members.
    char codeText[32];
    char stockCode[32];
    const STKINFO* stockInfo;
    HCURSOR cursors[9];
    uint32_t cursorIndex;
    uint32_t activePane;
    CVmIndex* panes[KLINE_MAX_PANES];
    int32_t barAgent;
    BARDATA* bars;
    uint32_t barCount;
    uint32_t barCapacity;
    int32_t cursorBar;
    WEIGHTREC* weights;
    uint32_t weightCount;
    COverlappedStock* overlays;
    PACKTIME* timeAxis;
    uint32_t timeAxisCount;
    uint32_t timeAxisCapacity;
    uint8_t paneMaximised;
    RECT chartRect;
    RECT paneRects[KLINE_MAX_PANES];
    struct Range {
        double low, high;
    } paneRanges[KLINE_MAX_PANES];
    double paneRatios[KLINE_MAX_PANES];
    double savedPaneRatios[KLINE_MAX_PANES];
    int32_t axisWidth;
    uint32_t zoomLevel;
    int32_t firstBar;
    int32_t dragBorder;
    uint8_t buttonHeld;
    PACKTIME* zoneStart;
    PACKTIME* zoneEnd;
    uint8_t selecting, selectionShown;
    RECT selectionRect;
    uint8_t crossHair;
    RECT labelRects[2];
    uint8_t leaveTracking, hoverTracking;
    uint8_t pendingIncremental, pendingWholeSeries;
    // Draws the chart once a cycle for the quotes that changed its bars;
    // liveInfoDue: the information window follows with it.
    TPaintCycle* liveChartCycle = nullptr;
    bool liveInfoDue = false;
    int32_t crossX, crossY;
    int32_t mouseX, mouseY;
    int32_t tipX, tipY;
    TLine* lines[KLINE_MAX_LINES];
    uint32_t lineCount;
    uint32_t currentLine;
    int32_t pressTool;
    int32_t lineMode;
    // Where the press that placed the first anchor of the object being
    // placed was; x -1 when the button is up or the press placed nothing.
    POINT linePressAt;
    uint8_t cycleTableShown;
    EDibBitmap offscreen;
    uint32_t loadProgress;
    double spreadDiffLow, spreadDiffHigh, spreadRatioLow, spreadRatioHigh;
    RECT overlayLinkRect, optionLinkRect;
    int32_t titleWidth;
    // Axis modes of the main pane, kept with the menu items' check marks.
    uint8_t percentAxis, invertAxis;
    // The spread partner's price (0 open, 1 high, 2 low, other close).
    int32_t spreadPriceField;
    // The legend rectangle of the spread partner (an overlay with its own
    // indicator keeps its legend in that indicator's title rectangle).
    RECT spreadLegendRect{};

    // The time-cycle table of the palette's "螺历" over the main pane, from
    // the cursor bar's date (the last bar's without one); on dc, or on the
    // window when dc is null.
    void DrawCycleTableAtCursor(HDC dc);
    // "区间统计(&Q)": the interval statistics from the first visible bar to
    // the last, unless a dialog is open already or there are no bars.
    void NZoneStatClick(TObject* sender);
    // The marked interval's two times as the statistics dialog sent them;
    // zoneStart and zoneEnd point here while an interval is marked.
    PACKTIME zoneTimes[2] = {};
    // The overlay link's menu: the overlays, or on a chart of "000300" or of
    // a type-0 instrument of the markets 2300 and 21004 a fixed list of
    // candidates, checked when overlaid; then "选择商品 (&S)" and "取消叠加 (&C)".
    // choices[command - 1] is the instrument of each instrument item.
    HMENU BuildOverlayMenu(std::vector<STKPTR>& choices);
    // The type-0 (type index) instruments of the market of that key as items
    // from position on; the position after them.
    int32_t AppendMarketMenuItems(int16_t marketKey, uint8_t type, int32_t position, HMENU menu,
                                  std::vector<STKPTR>& choices);
    // A choice of that menu: an overlaid instrument is removed, another one
    // added; the two commands after the instruments pick or remove all; 0
    // does nothing.
    void OverlayMenuChoose(UINT command, const std::vector<STKPTR>& choices);
    // A left press on the overlay link: the menu under the link, and its choice.
    void ShowOverlayMenu();
    // Takes one overlay off the chart, keeping the first shown date.
    void RemoveOverlay(const STKPTR& stock);

protected:
    void WndProc(TMessage& message) override;

private:
    void BuildTechComponents();
    void LoadPanes();
    void SetDefaultShares();
    void ChangeInstrument(STKPTR stock, int32_t blockId, intptr_t data);
    void ShowPeriodMenu(LPARAM point);
    void DataArrived(WPARAM wParam, LPARAM index);
    void MouseLeft();
    bool IsOwnStock(const STKPTR& stock) const;
    void ReleaseChart();
    void Compute(CVmIndex* index, bool chain, bool incremental);
    void ComputeOnOverlay(COverlappedStock* overlay, bool chain, bool incremental);
    void PutMaOnMainChart();
    void RenderPanes(HDC dc, int32_t first, int32_t count);
    void DrawIntervalTint(HDC dc, int32_t first);
    void DrawLink(HDC dc, bool overlayLink);
    void Compose(HDC target, bool handles);
    void EnterDataTable();
    void DrawExRightsMarks(HDC dc, int32_t first, int32_t count);
    void KeepFirstDate(PACKTIME remembered);
    // Keys.
    bool Busy() const;
    void LeaveDataTable();
    void EnterKey();
    void EscapeKey();
    void StepInstrumentKey(bool next);
    void EndHomeKey(bool end, TShiftState shift);
    void ScrollKey(bool right, bool ctrl);
    void CursorKey(bool right, TShiftState shift);
    void ZoomKey(bool in, WORD key);
    void DeleteKey();
    bool DeleteSubChart(uint32_t pane);
    // Where the cursor bar is drawn: its centre and its close (spread: the
    // spread line) in the main pane; y stays given when it has no record.
    void CursorBarPoint(int& x, int& y) const;
    // Puts the system pointer at a client point and lets the chart follow.
    void MovePointerTo(int x, int y, TShiftState shift);
    // Mouse.
    bool InTimeAxisStrip(int x, int y) const;
    int32_t PaneAt(int x, int y) const;
    // The border a point of pane c grabs: c (its upper), c + 1 (its lower), 0 none.
    int32_t BorderAt(int32_t pane, int x, int y) const;
    void FrameAxisStrip(int32_t pane, int colour);
    bool SelectAt(int32_t pane, int x, int y);
    void ScrollByDrag(int x);
    void EndRangeSelection(int x);
    void MoveCrossHair(int x, int y);
    PACKTIME FirstShownTime() const;
    void ColourOverlays();
    void RestoreSavedOverlays();
    // Adjusts the loaded bars by the menu's mode; bars equal to those of the
    // last load take their adjusted values from then (a live update changes
    // the newest bar only).
    void AdjustLoadedBars();
    void AdjustForwardFrom(uint32_t first);
    void AdjustBackwardFrom(uint32_t first);
    struct AdjustCache {
        std::vector<BARDATA> raw, adjusted;
        int32_t mode = 0;
        uint32_t generation = 0;
    } adjustCache;
    uint32_t weightGeneration = 0;
    void BuildIndexMenus();
    // Frees the heads of panes from..count - 1 with their drawn lines.
    void DropPanesFrom(uint32_t from);
    void OpenFirstSubPane(const char* name, bool compute);
    bool chartReleased = false;
    HBITMAP composeBitmap = nullptr;
    int composeWidth = 0, composeHeight = 0;
};

// Lets the page window make K-line chart views.
void RegisterTechChartView();
