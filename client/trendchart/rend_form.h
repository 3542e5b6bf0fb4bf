// The trend and tick chart view (kind 4097) on the chart view base: one
// instrument as the intraday minute chart of one or more days, the
// lightning tick chart, the tick-detail page or the price-volume page, with
// the series objects of each, the pane layout, the messages of the series
// pool and the 250 ms redraw timer, the subscriptions of the instrument and
// its overlays, the main window's notices and the forced reload; the one
// refresh of whichever page is current, the lightning chart's painter, the
// tick list and the price-volume tables, the title strip's quote summary,
// the loading bar and the read-out box.
#pragma once
#include "distribute_price.h"
#include "foundation/packtime.h"
#include "multi_trend.h"
#include "side_pages.h"
#include "tick_chart.h"
#include "views/draw_view.h"
#include "views/trend_chart_port.h"

#include <cstdint>
#include <string>
#include <vector>

class TLabel;
class TDrawGrid;
class TOwnerDrawPanel;
class TTimer;
class COverlappedStock;

// Bits of the view flags word the trend chart uses.
constexpr uint32_t TREND_TICK_DETAIL_PAGE = 2;   // TickDetailPage
constexpr uint32_t TREND_PRICE_VOLUME_PAGE = 4;  // PriceVolumePage
constexpr uint32_t TREND_LIGHTNING_MODE = 8;     // LightningMode
constexpr uint32_t TREND_LIGHTNING_PENDING = 16; // LightningPending
// The series pool's notice to a subscribed window: wParam 0 merged, 100
// reloaded, other values a loading percentage; lParam the series index.
constexpr UINT WM_SERIES_NOTICE = WM_USER + 1535;
// The side-page commands of the main window.
constexpr int32_t SIDE_PAGE_TICK_DETAIL = 28;
constexpr int32_t SIDE_PAGE_PRICE_VOLUME = 30;

class TRendForm : public TDrawView, public TrendChartPort, public TrendOwner {
public:
    TRendForm(TMultiViewMain* owner, VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history, PageNode* node);
    ~TRendForm() override;

    bool IsTickMode() const override { return (attr.viewFlags & TREND_LIGHTNING_MODE) != 0; }
    // Tickfm (Tag 0) shows the lightning chart, Minfm (Tag 1) the minute
    // chart; without a sender it toggles.
    void N16Click(TObject* sender) override;
    void N7Click(TObject* sender);
    void N5Click(TObject* sender);
    // The key table; without a sender, Shift with Left/Right (ticks) or
    // Down/Up (minutes) is the page window's previous / next instrument.
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift) override;
    // Shows exactly one trading day: the date or the trading day before it,
    // today (live) for today's or a later date.
    void ShowDay(PACKTIME day) override;

    // Code 1: shows the instrument and adopts the list the attributes in p2
    // carry (the sender added the reference); code 0 goes to the base.
    int32_t Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2) override;
    void InitView() override;
    void ApplyStyle() override;
    void CollectSubscription(EArray<STKMS>* list) override;
    void SwitchSidePage(int32_t page) override;

    void FormCreate(TObject* sender);
    void FormResize(TObject* sender);
    void FormPaint(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void PopupMenu1Popup(TObject* sender);
    void Timer1Timer(TObject* sender);
    bool PrepareDayLayout();

    // Reloads and redraws the page shown; false only when the minute chart
    // cannot be laid out. Reload makes the lightning chart take the ticks
    // again.
    virtual bool RefreshChart(bool reload);
    // Mode 0 subscribes the instrument's and the overlays' series anew, mode
    // 1 asks every held series to reload.
    void SubscribeData(int32_t mode);
    // Appends an overlay (at most 7, never the chart's own or a repeat).
    void AddOverlay(STKPTR stock, bool redraw);
    // Deletes the instrument's cached files and reloads, at most once per
    // 2000 ms for the same instrument.
    void ReloadData() override;
    // Picks an instrument to overlay.
    void N13Click(TObject* sender) override;
    // Removes every overlay and subscribes again.
    void N15Click(TObject* sender);
    bool OverlaysShown() const { return OverlaysOn && Overlays; }
    // The history minutes of a day, of the instrument or of an overlay slot:
    // the record count, -1 when there is none.
    virtual int32_t LoadHistoryDay(_TickData* day, int32_t requestTag);
    virtual int32_t LoadOverlayHistoryDay(_TickData* day, int32_t requestTag, const STKPTR& overlay, int32_t slot);
    // The loading percentage: the bar in the title strip and the side
    // pages' captions.
    void SetLoadProgress(int32_t percent);
    // The loading bar over the title strip; a null dc draws on the window.
    void DrawLoadProgress(HDC dc);
    // Time, prices and the reference of the live quote in the title strip
    // from x, then the overlay legend and the title buttons.
    void DrawQuoteSummary(int32_t x, HDC dc);
    // The read-out box of a minute point (compact, without the change rows,
    // when hideChange is set), of a tick, or dashes without a point.
    void FillReadout(int32_t x, const TRENDPOINT* point, bool hideChange);
    void FillReadout(int32_t x, const TICKREC* tick);
    // The point the cursor routines found (its x the cursor's): in the
    // lightning chart the tick under the cursor, else a minute point,
    // compact on a history day; dashes without a point.
    void FillReadout(const TRENDPOINT* point);

    // The lightning chart into the back buffer.
    void PaintTickChart();
    // The captions of the side pages: the title at 100, else the loading
    // percentage.
    void SetTickPageTitle(int32_t percent);
    void SetPriceVolumePageTitle(int32_t percent);
    // The lightning chart's page keys.
    void TickPageBack();
    void TickHalfPageBack();
    void TickPageForward();
    void TickHalfPageForward();
    // The tick list of the tick-detail page and the cells of the price and
    // trade-nature tables.
    void OwnerDrawPanel1Draw(TObject* sender, HDC dc, RECT* rect);
    void OwnerDrawPanel1MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void DrawGrid2MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void DrawGrid2DrawCell(TObject* sender, int col, int row, const TRect& rect, TGridDrawState state);
    void DrawGrid3DrawCell(TObject* sender, int col, int row, const TRect& rect, TGridDrawState state);
    void DrawPriceVolumeCell(int col, int row, const RECT& rect);
    void DrawTradeNatureCell(int col, int row, const RECT& rect);
    // Lets the next minute refresh load the overlays' history of a day
    // again (every day without one).
    void ForgetOverlayHistory(const _TickData* day = nullptr);

    // The minute chart of every shown day into the back buffer.
    void PaintMinuteChart();
    // Title strip buttons and the overlay legend; a null dc draws on the
    // window itself.
    void DrawOptionsButton(HDC dc);
    void DrawOverlayButton(HDC dc);
    void DrawOverlayLegend(HDC dc);
    // The cross-hair as XOR lines on the back buffer, copied to the window
    // in 3-pixel strips with its value and time labels; R the right limit
    // of the labels, B the time label's y less 1.
    void DrawCrossHair(int32_t x, int32_t y, const char* value, const char* time, int32_t R, int32_t B);
    void ShowCursorLabels(int32_t x, int32_t y, const char* value, const char* time, int32_t R, int32_t B);
    void EraseCrossHair();
    void DrawSplitDragLine(const RECT& line, const RECT& previous);
    // The plot rectangle of the presentation shown.
    RECT PlotRect() const;
    void UpdatePeriodButtons() override;

    // ---- history recall and trend commands ----
    // Tags 0-9 of "历史回忆(&H)": today or the last 1 + tag days; tag 10 a date.
    void HistoryRecall(TObject* sender) override;
    // Completes converted history records: a minute without trade repeats
    // the one before (the first the header's reference price and open
    // interest), running totals never fall, a missing amount takes the one
    // before. A missing average is the day's running average so far (amount
    // over volume in the prices of `stock`), or the one before while nothing
    // has traded.
    void FillHistoryGaps(TRENDDATA* records, int32_t count, const TRENDHEAD& header, const STKPTR& stock) const;
    // Pixels per tick of the zoom level; reloads.
    void SetTickZoom(int32_t level);
    // The display options changed: the property flags and detail items
    // are read again and what they touch is laid out or drawn again.
    void ApplyViewOptions();
    void RestoreHistoryBlockIds() override;
    void UpdateHotKeyCaptions() override;

    // ---- keyboard and mouse ----
    void FormKeyUp(TObject* sender, WORD& key, TShiftState shift);
    void FormMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void FormMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormDblClick(TObject* sender);
    void WatchPageMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void Panel5MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    // Cursor feedback: the read-out box, the value and time labels (with
    // the cross-hair when it is on), the split drag line, the cursor shape.
    void TrackMinuteCursor(int32_t x, int32_t y, TRENDPOINT* point, bool hideChange);
    void TrackTickCursor(int32_t x, int32_t y, const TRENDPOINT* record, bool keyboard);
    // Home and End: the cross-hair on the first / last point of the cursor
    // day, or on the first / last visible tick.
    void CursorToFirstPoint();
    void CursorToLastPoint();
    // One item per instrument of the market with the type index, ids from
    // position + 1, each key stored at its position; the next position.
    int32_t AppendMarketMenuItems(int16_t marketKey, uint8_t typeCode, int32_t position, HMENU menu,
                                  std::vector<STKPTR>& keys);
    // The overlay menu of the title strip, while it is open (else null).
    HMENU OverlayMenu = nullptr;

    // What the days need of the view.
    void PostOverlayRemoval() override;
    int32_t GetAveragePriceMode() override;

    // Controls of the form.
    TLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label11, *Label16;
    TLabel *Label6, *Label13, *Label7, *Label8, *Label17, *Label9, *Label10, *Label12;
    TPanel* Panel2;
    TPanel* Panel5;
    TOwnerDrawPanel* OwnerDrawPanel1;
    TPanel* Panel3;
    TPanel* Panel4;
    TDrawGrid* DrawGrid2;
    TDrawGrid* DrawGrid3;
    TMenuItem *H1, *C1, *N21, *N31, *N41, *N551, *N661, *N771, *N881, *N991, *N101, *D1, *N11, *N12;
    TMenuItem *N13, *N15, *N14, *N1;
    TTimer* Timer1;

    // Members.
    char StockCode[21];
    HCURSOR Cursors[4];
    int32_t CursorIndex;
    RECT PaneRects[2];
    double PaneFractions[2];
    int32_t SplitLineShown;
    uint8_t CrossHairOn;
    uint8_t MouseTracked;
    int32_t LastMouseX, LastMouseY;
    COverlappedStock* Overlays;
    int32_t LegendX, LegendY;
    HBITMAP BackBuffer;
    int32_t LoadProgress;
    int32_t RepaintPending;
    int32_t Busy;
    uint8_t OverlaysOn;
    RECT OverlayButtonRect;
    RECT OptionsButtonRect;
    int32_t TitleTextEnd;
    CMultiTrend MultiTrend;
    _Tick TickChart;
    CDistributePrice Distribution;
    HBITMAP ValueLabelSave, TimeLabelSave;
    int32_t RightLabelWidth, RightLabelHeight;
    int32_t SplitLineY;
    uint8_t IgnoreMouseMove;

    PACKTIME shownDay = 0;
    // The older days whose overlay minutes are loaded, and for what.
    OverlayDayCache OverlayHistory;
    // What the view was asked, in order: "refresh", "reload",
    // "subscribe 0", "subscribe 1", "readout -".
    std::vector<std::string> requests;

protected:
    void WndProc(TMessage& message) override;

private:
    void BuildTrendComponents();
    void InstrumentChanged();
    bool IsIndexInstrument() const;
    // ClientWidth less the visible side panel.
    int32_t ChartWidth() const;
    void PlaceChartRect();
    void RecreateBackBuffer();
    void SetPaneCount(int32_t panes);
    void SubscribeTicksOnce();
    void ReleaseOverlays();
    bool IsOwnStock(const STKPTR& stock) const;
    void ShowStock(STKPTR stock, int32_t blockId, intptr_t source);
    void StoredMinutesChanged(PACKTIME date);
    // Reloads every history day but the newest (or the one history day).
    void ReloadHistoryDays(bool oneDayNeedsAllBuffers);
    void LoadDayWithOverlays(_TickData* day);
    void DrawMarkBox(HDC dc, int32_t y, const char* first, COLORREF firstColour, const char* second,
                     COLORREF secondColour, COLORREF frame, bool toLeft);
    void PaintTitle(HDC dc, _TickData* day, HFONT titleFont, int32_t days, bool volumePane, bool futuresCaption,
                    uint8_t marketKind, bool mainIndex);
    bool HasListedOptions() const;
    // Draws a title button at x; clears rect and returns false when hidden.
    void DrawTitleButton(HDC dc, int32_t x, const char* text, RECT& rect);
    void XorCross(HDC memory, int32_t x, int32_t y);
    void RenderCursorLabels(const char* value, const char* time, SIZE* valueSize, SIZE* timeSize);
    void CopyCursorLabels(int32_t x, int32_t y, const char* value, const char* time, int32_t R, int32_t B,
                          SIZE valueSize, SIZE timeSize);
    void SeriesNotice(WPARAM wParam, LPARAM index);
    // History recall, keys and mouse.
    int32_t LoadHistoryInto(_TickData* day, int32_t requestTag, const STKPTR& stock, TRENDDATA* target,
                            int32_t* basePrice, bool* read);
    void LoadNewHistoryDay(_TickData* day);
    void MakeNewestDayLive(const DATETIME& today);
    void ReloadDay(_TickData* day);
    bool SidePageShown() const;
    TRENDPOINT TickReadout(const TICKREC& tick, int32_t x, int32_t y) const;
    void MovePointer(int32_t x, int32_t y);
    void CrossHairOff();
    void CrossHairAtPointer();
    void StepHandedList(WORD& key, TShiftState shift);
    void EscapeKey();
    void PageTickList(WORD key);
    void FlipInstrument(bool next);
    void ZoomTicks(bool in);
    void StepTickCursor(bool right);
    void StepMinuteCursor(bool right);
    void FewerDays();
    void MoreDays();
    void CursorToEnd(bool last);
    bool IsOverlay(const STKPTR& stock) const;
    void ShowOverlayMenu();
    void RemoveOverlay(const STKPTR& stock);
    void FormatCursorValue(double value, double unit, uint32_t divisor, uint32_t decimals, bool noDivisorIsOne,
                           char* out, size_t size) const;
    void BindSidePageEvents();
    void RefreshPriceVolumePage();
    bool RefreshTickChart(bool reload);
    bool RefreshMinuteChart();
    // Every day but the newest takes the newest's overlays and their
    // history of its date, loaded once.
    void PrepareOlderDays();
    void ReplayMouse();
    void StepTickPage(int32_t ticks);
    // The tick list's ticks (none without a tick series).
    const TICKREC* DetailTicks(int32_t* count) const;
    bool released = false;
};

// Whether a line segment between two minutes of one calendar date skips a
// minute (then the line steps), with 23:59 followed by the next day's 00:00.
bool TrendMinuteGap(PACKTIME calendarDate, const TRENDPOINT& earlier, const TRENDPOINT& later);
// A minute line: one move and at most two segments a point, the last flat
// segment one pixel longer, a step before a gap when gapTest is set.
void DrawTrendPolyline(HDC dc, const TRENDPOINT* points, int32_t n, bool gapTest, PACKTIME calendarDate);

// The texts of a working-order mark ("3500.00 买转今2手") and of a position
// mark without its result, with the instrument's decimals.
void FormatOrderMark(const ORDERMARK& order, int decimals, char* out, size_t size);
void FormatPositionMark(const POSITIONMARK& position, int decimals, char* out, size_t size);

// Lets the page window make trend and tick chart views.
void RegisterTrendChartView();
