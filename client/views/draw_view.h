// The base of the two chart views (the K-line chart and the intraday trend
// and tick chart): a side panel beside the chart with a row of tabs at its
// bottom and four pages (quote page with tick list, price-volume page,
// information page of bonds and options, related-instrument grid), the
// chart's own command box, a drop target for instruments dragged from other
// views, the instrument's trade marks, the block names of the sub-window's
// history kept across a reload of the block tables, and a cross-hair. The
// chart drawing itself belongs to the chart classes.
//
// Two-phase construction: the base constructor does not call ApplyStyle (a
// virtual call there would stay in the base); every final chart class calls
// ApplyStyle as the last step of its own constructor.
#pragma once
#include "foundation/trade_marks.h"
#include "multi_view_child.h"
#include "vcl/extctrls.h"
#include "vcl/grids.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDrawViewDropTarget;
class TVemoTabSet;
struct TRENDDATA;
struct TICKREC;

// Posted by the side panel's resize to fix the tick list's scrolling.
constexpr UINT WM_TICKGRID_FIXUP = WM_USER + 1103;
// Posted by the command box's information glyph to its view.
constexpr UINT WM_VIEW_TOGGLE_INFO = WM_USER + 1529;
// The longest instrument text a chart takes from a drop, with its zero.
constexpr size_t CHART_DROP_BYTE_LIMIT = 84;

// Posted to the main window: open a view with the attributes in lParam.
constexpr UINT WM_OPEN_VIEW_WITH_ATTRIBUTES = WM_USER + 1002;
// The alert file's record, as the chart builds a new one.
constexpr int32_t ALERT_RECORD_SIZE = 304;

class TDrawView : public TChildView {
public:
    TDrawView(TMultiViewMain* container, VIEW_ATTR_15* attr, int16_t kind, MVCDATA_16* record, ViewHistory* history,
              PageNode* node);
    ~TDrawView() override;

    // The sub-window operations the base answers.
    int32_t Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2) override;
    void InitView() override;
    void ApplyStyle() override;
    void CollectSubscription(EArray<STKMS>* list) override;
    uint32_t HandOverList(int32_t& position) override { return stockList.HandOver(position); }

    // The seven operations of the charts.
    virtual void ShowContextMenu(int x, int y);
    virtual void SaveHistoryBlockNames();
    virtual void RestoreHistoryBlockIds();
    virtual void TrackCursor(int x, int y, bool fresh);
    virtual void InfoWindowToggled() {}
    virtual void ReloadData() {}
    virtual void SwitchSidePage(int32_t commandId) {}

    void FillSideTabs(int32_t allowPriceVolume);
    // The quote page drawn into dc (the page's width given); the height it
    // took. HitRects are rebuilt.
    int32_t PaintQuotePage(HDC dc, int width);
    // The value text (at most 15 bytes and the zero) and value colour index
    // of quote-page item 0-51; "---" and 19 for any other item.
    void FormatInfoItem(char* text, int32_t* colour, int32_t item);
    const char* InfoItemLabel(int32_t item) const;
    // Per-instrument state: trade marks, currency conversion, big-order
    // threshold. The chart classes call it when they load an instrument.
    void LoadInstrumentSettings();
    void GrabPriceFromInfo();
    // The screen point at the centre of the quote page's bid-1 (bid) or
    // ask-1 price cell, where a click takes that price; false while the
    // side panel or its quote page is hidden or the page was never drawn.
    bool QuotePriceCellCentre(bool bid, POINT* screen);
    // Up (38) and Down (40) through the tick list; other keys nothing.
    void MoveTickRow(int32_t key);
    // A text centred vertically in a cell: alignment 0 centred, 2 right
    // (2 px in), other left (5 px in); "***" when it would start left of it.
    static void DrawCellText(TDrawView* view, HDC dc, const RECT& rect, const char* text, int alignment);
    // The information page of bonds and options into dc.
    void PaintDataPage(HDC dc, int width, int height);
    void DrawBondData(HDC dc, int width);
    void DrawOptionData(HDC dc, int width);
    // One label/value row from y; the row's bottom.
    int DrawDataRow(HDC dc, int width, int y, const char* label, const char* value, SIZE size, bool figureFont);
    void ResetSidePanel();
    void DrawMsgPage();
    void LayoutTickGrid(bool scrollToEnd);
    // The tick series changed: a reloaded one is shown at once from its end,
    // live ticks with the next paint cycle, once for all that came meanwhile.
    void TickSeriesChanged(bool reloaded);
    void FillRelatedList();
    void LayoutRelatedGrid();
    // Empties and reloads PositionMarks and OrderMarks for the instrument.
    void LoadPositionMarks();
    // Places the chart's command box at the top right of the chart area.
    void PlaceCmdBox();
    // The side panel's width as the fonts need it (ApplyStyle sets it).
    int32_t SidePanelWidth() const { return sidePanelWidth; }

    // Event handlers.
    void FormClose(TObject* sender, TCloseAction& action);
    void FormContextPopup(TObject* sender, TPoint mousePos, bool& handled);
    void FormMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void FormPaint(TObject* sender);
    void FormResize(TObject* sender);
    void Panel1Click(TObject* sender);
    void Panel1Resize(TObject* sender);
    void MsgPagePaint(TObject* sender);
    void MsgPageMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void MsgPageMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void MsgPageDblClick(TObject* sender);
    void PaintBox1Paint(TObject* sender);
    void StringGrid1DrawCell(TObject* sender, int col, int row, const TRect& rect, TGridDrawState state);
    void StringGrid1SelectCell(TObject* sender, int col, int row, bool& canSelect);
    void StringGrid1TopLeftChanged(TObject* sender);
    void StringGrid1MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void StringGrid1DblClick(TObject* sender);
    void dadantiquClick(TObject* sender);
    void N5Click(TObject* sender);
    int TabChooserMeasureTab(const AnsiString& caption) const;
    void TabChooserDrawBackGround(TObject* sender, HDC dc, RECT* rect);
    void TabChooserDrawItem(TObject* sender, HDC dc, RECT* rect, AnsiString caption, bool selected, bool hot);
    bool TabChooserLButtonDown(TObject* sender, int item, int offset);
    void TabChooserChange(int newIndex);

    // Components.
    TPanel* WatchPage;
    TPopupMenu* PopupMenu1;
    TMenuItem* N5;
    TPanel* Panel1;
    TPaintBox* MsgPage;
    TStringGrid* StringGrid1;
    TVemoTabSet* TabChooser;
    TPaintBox* PriceVolume;
    TPaintBox* PaintBox1;
    TStringGrid* StringGrid2;
    // Repaints the quote page once a cycle for the quotes of the instrument.
    TPaintCycle* QuotePageCycle;
    // Lays out and repaints the tick list once a cycle for its live ticks.
    TPaintCycle* TickListCycle;

    // Own fields.
    RECT ChartRect;
    int32_t* TickIndex;
    uint32_t TickIndexCapacity;
    double CurrencyFactor;
    int32_t ConvertedDecimals;
    char UnitText[32];
    char ConvertedUnitText[32];
    POSITIONMARK PositionMarks[4];
    ORDERMARK OrderMarks[4];
    TMVCmdBox* CmdBox;
    CDrawViewDropTarget* DropTarget;
    int32_t TickAgent;
    int32_t RecentTickAgent;
    int32_t TrendAgent;
    // Volumes per raw price; 64-bit, as a stock's day counted in shares
    // passes 2^31.
    std::map<int32_t, int64_t> BuyVolumes, SellVolumes, AllVolumes;
    int64_t MaxSideVolume, MaxAllVolume;
    uint8_t PVCompareMode;
    float PVHoverRatio;
    int32_t PVHoverPrice;
    float NatureShares[12];
    double AvgBuyPrice, AvgSellPrice, BuyVolumeSum, SellVolumeSum;
    int32_t VolLimit, TimeLimit, TimeParam1, TimeParam2;
    float PVAxisScale;
    int32_t PVAxisHigh, PVAxisLow;
    uint32_t PrintState;
    RECT HitRects[18];
    HCURSOR HandCursor;
    int32_t TabsOption;
    std::vector<STKPTR> RelatedList;
    // The instrument list the chart steps through (StockList) and the
    // position in it (StockListIndex); one reference held.
    HeldStockList stockList;
    uint8_t StockListBusy;
    std::vector<std::string> SavedBlockNames;
    std::string SavedCurrentBlockName;
    uint8_t TickBrowse;
    int32_t BigVolThreshold;
    uint8_t ShowConverted;
    int32_t CrossX, CrossY;
    int32_t MouseX, MouseY;
    int32_t MsgPageHeight;
    uint8_t CrossEnabled;
    uint8_t CrossShown;

    // ---- price-volume page ----
    // The day's (or the window's) volume per price and side from the ticks
    // of TickAgent.
    void PriceVolumeStatistics();
    void PriceVolumePaint(TObject* sender);
    // The page, as the statistics stand, into dc (the box's size given).
    void PaintPriceVolumePage(HDC dc, int width, int height);
    void PriceVolumeMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void PriceVolumeMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    // The trend chart's main pane changed its share of the height.
    void ResetPriceVolumeRange(float axisScale);
    // The hover line (inverted) and the read-out box; null dc: the page's.
    void DrawPriceVolumeHover(HDC dc);
    // The range dialog's answer into the window settings (night markets
    // carry times after midnight as 1440 and above).
    void TakePriceVolumeRange(int32_t volumeLimit, int32_t mode, int32_t minutes, int32_t start, int32_t end);
    // The usable height of the page's price area; 0 before the trend chart
    // set the axis scale.
    int32_t PriceVolumeAreaHeight() const;

    // ---- related-instrument grid ----
    // Sort state shared by every chart: 0 name, 1 price, 2 change, 3 change
    // percent; ascending.
    static inline int32_t RelatedSortColumn = 0;
    static inline uint8_t RelatedSortAscending = 1;
    bool CompareRelated(const STKPTR& a, const STKPTR& b) const;
    void StringGrid2DblClick(TObject* sender);
    void StringGrid2DrawCell(TObject* sender, int col, int row, const TRect& rect, TGridDrawState state);
    void StringGrid2MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void StringGrid2SelectCell(TObject* sender, int col, int row, bool& canSelect);
    void StringGrid2TopLeftChanged(TObject* sender);
    // The attributes the last opening of a related option posted.
    static VIEW_ATTR_15* RelatedOpenAttributes();

    // ---- chart commands ----
    void PopupMenu1Popup(TObject* sender);
    void AddStockToBlock(int32_t blockIndex);
    void AddToUserBlock(TObject* sender);
    void PrintView() override;
    void UpdateHotKeyCaptions() override;
    void BackClick(TObject* sender);
    void RepfmClick(TObject* sender);
    void TstlReptfmClick(TObject* sender);
    void TickfmClick(TObject* sender);
    void MinfmClick(TObject* sender);
    void KeckfmClick(TObject* sender);
    void NewsfmClick(TObject* sender);
    void DetailfmClick(TObject* sender);
    void BarfmClick(TObject* sender);
    void N2Click(TObject* sender);
    void A2Click(TObject* sender);
    void NSyncClick(TObject* sender);
    void prtClick(TObject* sender);
    // True while a chart's instrument picker is open anywhere.
    static inline bool StockPickerOpen = false;

    TMenuItem *Back, *Changeform, *Repfm, *TstlReptfm1, *Tickfm, *Minfm, *Keckfm, *Newsfm, *Ndviewsp1;
    TMenuItem *Detailfm, *Barfm, *N2, *AddBk, *A2, *Ndviewsp2, *Nanaly, *N3, *N6, *N7, *N8, *N9, *N10;
    TMenuItem *Ndviewsp3, *dadantiqu, *N4, *NSync, *prt, *NProperty;

    // The big-order dialog; null: TBigAmount. True on OK with the threshold
    // and the always-on box as the user left them.
    static inline bool (*BigOrderDialog)(TDrawView* view, int32_t& threshold, bool& alwaysOn) = nullptr;

protected:
    void WndProc(TMessage& message) override;

private:
    // The ticks the list shows (the day's, else the latest); count 0: none.
    const TICKREC* TickRecords(int32_t* count) const;
    // The tick of a data row, -1 for none.
    int32_t TickOfRow(int32_t row, int32_t count) const;
    void ScrollTickGridHome();
    void BuildComponents();
    void BuildContextMenu();
    void SortRelatedList();
    // Posts a content command to the sub-window's container.
    void PostToViewContainer(UINT message);
    // Frees what the view holds outside itself; safe to run twice.
    void ReleaseHeld();
    void EraseCross();
    void FixTickGridScroll();
    void TakeDroppedInstrument(WPARAM number);
    // The newest quote-list entry of the sub-window's history, or null.
    VIEW_ATTR_15* NewestListEntry();

    int32_t sidePanelWidth;
    bool heldReleased;
};

// The separator group of a quote-page item code (1-52).
int32_t InfoItemGroup(int32_t code);
// The nature of a futures trade, from its change of open interest and its
// volume in hands.
enum TRADENATURE : int32_t {
    TRADE_LONG_EXCHANGE = 1,   // 多换: open interest unchanged, active buy
    TRADE_SHORT_EXCHANGE = 2,  // 空换: unchanged, not an active buy
    TRADE_BOTH_OPEN = 3,       // 双开: rose by the whole volume
    TRADE_BOTH_CLOSE = 4,      // 双平: fell by the whole volume
    TRADE_LONG_OPEN = 5,       // 多开: rose by part, active buy
    TRADE_SHORT_OPEN = 6,      // 空开: rose by part, not an active buy
    TRADE_SHORT_CLOSE = 7,     // 空平: fell by part, active buy
    TRADE_LONG_CLOSE = 8       // 多平: fell by part, not an active buy
};
// Direction 1: the trade hit the ask (an active buy).
TRADENATURE TradeNatureOf(int64_t change, int64_t hands, uint8_t direction);
// The name of a nature (1-8); market kind 5 has its own words; "" for
// another value.
const char* TradeNatureName(int32_t nature, uint8_t marketKind);
// The name of the nature of a tick.
const char* TickNature(int32_t change, int32_t hands, uint8_t direction, uint8_t marketKind);

// True when left <= x <= right and top <= y <= bottom.
bool PointInRect(int x, int y, int left, int top, int right, int bottom);
// Confines the mouse cursor to a rectangle given in the control's client
// coordinates; none frees it. The result of ClipCursor.
BOOL ClipCursorToClient(TControl* control, int x1, int y1, int x2, int y2);
BOOL ClipCursorToClientRect(TControl* control, const RECT* rect);
