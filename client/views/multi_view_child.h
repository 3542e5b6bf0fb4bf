// The sub-window: a borderless child form of the page window that hosts one
// view. An empty sub-window paints a hint and offers a right-click menu to
// choose its content; every content view derives from TChildView. The ten
// virtual operations are how the main window, the page window and the views
// talk to a view.
#pragma once
#include "view_host.h"
#include "view_records.h"
#include "vcl/forms.h"
#include "vcl/menus.h"

#include <cstdint>

class TMultiViewMain;
class TMVCmdBox;
struct PageNode;
struct STKMS;

// Messages a sub-window posts to the page window (lParam: the sub-window).
constexpr UINT WM_VIEW_MAXIMISE = WM_USER + 1510;
constexpr UINT WM_VIEW_RESTORE = WM_USER + 1511;
constexpr UINT WM_VIEW_SPLIT_HORIZONTAL = WM_USER + 1512;
constexpr UINT WM_VIEW_SPLIT_VERTICAL = WM_USER + 1513;
constexpr UINT WM_VIEW_CLOSE = WM_USER + 1514;
constexpr UINT WM_VIEW_SHOW_QUOTELIST = WM_USER + 1515;
constexpr UINT WM_VIEW_SHOW_TICK = WM_USER + 1516;
constexpr UINT WM_VIEW_SHOW_MINUTE = WM_USER + 1517;
constexpr UINT WM_VIEW_SHOW_KLINE = WM_USER + 1518;
constexpr UINT WM_VIEW_SHOW_TEXT = WM_USER + 1519;
constexpr UINT WM_VIEW_SHOW_NEWS = WM_USER + 1520;
constexpr UINT WM_VIEW_SHOW_WEB = WM_USER + 1521;
constexpr UINT WM_VIEW_SHOW_OPTIONBOARD = WM_USER + 1825;
// Posted by the page window to a sub-window after building its view.
constexpr UINT WM_VIEW_DEFERRED_INIT = WM_USER + 1523;
// Posted to the main window: rebuild the quote subscription.
constexpr UINT WM_REBUILD_SUBSCRIPTION = WM_USER + 1602;
// Posted to the main window by the display options: a chart setting changed
// (lParam 3 bar width, 5 tick width, 2 hollow bars, 4 smoothing; 0 and 1
// from the colour tool: colours or fonts).
constexpr UINT UM_DISPLAY_SETTINGS = WM_USER + 1104;
// Sent to the main window after the display options were accepted.
constexpr UINT UM_VIEW_OPTIONS_CHANGED = WM_USER + 1606;

// Notify codes.
// Set while the user flips instruments with PageUp or PageDown in a chart;
// the views then leave the subscription rebuild to the key's release.
extern uint8_t InstrumentFlipping;

constexpr int32_t NOTIFY_DATA = 0;
constexpr int32_t NOTIFY_SHOW_STOCK = 1;
constexpr int32_t NOTIFY_REFRESH = 8;
constexpr int32_t NOTIFY_BLOCK_CHANGED = 10;
constexpr int32_t NOTIFY_ZOOM = 15;
constexpr int32_t NOTIFY_RELOAD_BARS = 17;
constexpr int32_t NOTIFY_RELOAD_MINUTES = 18;
constexpr int32_t NOTIFY_INFO_MARKERS = 19;

class TMultiViewChild : public TForm {
public:
    // record and history: null makes the sub-window's own (the page window
    // frees them with the page).
    TMultiViewChild(TMultiViewMain* container, MVCDATA_16* record, ViewHistory* history, PageNode* node);
    ~TMultiViewChild() override;

    // p2 carries a pointer for some codes (the attributes that named the
    // instrument), so it is pointer-sized.
    virtual int32_t Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2);
    virtual void PrintView();
    virtual void InitView();
    virtual void ApplyStyle();
    virtual void CollectSubscription(EArray<STKMS>* list);
    virtual void DoActivate();
    virtual void DoDeactivate();
    virtual void UpdateHotKeyCaptions();
    virtual void PublishStock();
    virtual void UpdatePeriodButtons();

    // What the page window asks of a view besides the ten operations; the
    // base answers for a view that has none of these.
    // The instrument list handed to a view opened from this one (a new
    // reference, 0 for none) and the position in it.
    virtual uint32_t HandOverList(int32_t& position);
    // Writes what only the view itself knows into its attributes and
    // sub-window record before the page window saves them.
    virtual void StoreViewState(MVCDATA_16* record);
    // Shift with an arrow key: the previous or next instrument of the view's
    // list (charts); the key is cleared when taken.
    virtual void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);

    // Makes the sub-window the current one.
    void Activate();

    void FormClose(TObject* sender, TCloseAction& action);
    void FormPaint(TObject* sender);
    void FormResize(TObject* sender);
    void MVCPM1Popup(TObject* sender);

    uint8_t tracking;
    uint32_t requestTag;
    uint8_t active;
    uint8_t maximised;
    PageNode* pageNode;
    TMultiViewMain* container;
    TMVCmdBox* cmdBox;
    VIEW_ATTR_15 attr;
    uint8_t linked;
    ViewHistory* history;
    MVCDATA_16* record;
    uint8_t initialised;

    // The empty sub-window's menu, the form's pop-up menu: a right click
    // opens it as the window system's pop-up menu, so the skinned-menu hook
    // paints it. Content views take it off and show their own.
    TPopupMenu* MVCPM1;
    TMenuItem *NMVCShift, *NMVCReport, *N1TStlReport, *NMVCTick, *NMVCMin, *NMVCDay, *NMVCBG, *NMVCNEWS, *NMVCWeb;
    TMenuItem *NMVCZoom, *NMVCSplit, *NHMVCSplit, *NVMVCSplit, *NMVCClose;

    // The next request tag a sub-window will take.
    static uint32_t NextRequestTag();

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;

private:
    void BuildMenu();
    void PostToContainer(UINT msg);
    void FillDefaultRecord();
};

// Base of every content view.
class TChildView : public TMultiViewChild {
public:
    // The attributes are taken over by the derived view classes.
    TChildView(TMultiViewMain* container, VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history, PageNode* node);

    int32_t fontStep;
};

// What every view's constructor does with the attributes it is given: a
// copy of them (the kind's defaults when none), with the view's own kind.
void TakeViewAttributes(TMultiViewChild* view, const VIEW_ATTR_15* attr, int16_t kind);

// A chart or text view holds the reference its opener added for the
// instrument list its attributes carry, and gives it back when it lets the
// list go.
class HeldStockList {
public:
    HeldStockList() = default;
    ~HeldStockList() { Release(); }
    HeldStockList(const HeldStockList&) = delete;
    HeldStockList& operator=(const HeldStockList&) = delete;
    // Takes over the reference already added for handle.
    void Adopt(uint32_t handle, int32_t index)
    {
        Release();
        list = handle;
        position = index;
    }
    void Release()
    {
        if (list) StockListRelease(list);
        list = 0;
    }
    // The list and position to hand to a view opened from the holder.
    uint32_t HandOver(int32_t& at) const
    {
        at = position;
        return list;
    }
    uint32_t list = 0;
    int32_t position = 0;
};

// Notify code 1 as a chart or text view answers it: the instrument and its
// block become the view's, and a list carried by the attributes in p2 is
// adopted. True when the code was 1.
bool ShowNotifiedStock(TMultiViewChild* view, HeldStockList& held, int32_t code, STKPTR stock, int32_t p1, intptr_t p2);
