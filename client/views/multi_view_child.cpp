/*
 * Builds the base window that holds one view inside a page, and supplies the default behaviour its
 * derived views override. The constructor lists the window with its page; after the page has
 * placed it, the page posts WM_VIEW_DEFERRED_INIT, and that message runs InitView once. Menu
 * clicks travel back as posted messages that carry the sub-window's address, while a left click
 * calls Activate, which goes through the page's SetCurrentChild. History and record can be shared
 * with the view being replaced and are registered with the page, so the destructor leaves them
 * alone and just unlinks the window from the page.
 */
#include "multi_view_child.h"

#include "cmd_box.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "indicator_lookup.h"
#include "multi_view_main.h"
#include "view_defaults.h"
#include "view_helpers.h"

#include <cstring>

namespace {
uint32_t requestTagCounter = 1;

bool KindIn(int16_t kind, std::initializer_list<int16_t> kinds)
{
    for (int16_t k : kinds)
        if (k == kind) return true;
    return false;
}
}  // namespace

// Reads the counter without advancing it; the constructor is what takes a tag.
uint32_t TMultiViewChild::NextRequestTag() { return requestTagCounter; }

TMultiViewChild::TMultiViewChild(TMultiViewMain* container, MVCDATA_16* record, ViewHistory* history, PageNode* node)
    : TForm(container), tracking(0), requestTag(0), active(0), maximised(0), pageNode(node), container(container),
      cmdBox(nullptr), linked(0), history(history), record(record), initialised(0)
{
    BorderStyle = bsNone;
    Color = clBtnFace;
    Font->Name = "Tahoma";
    Font->Height = -11;
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnPaint = [this](TObject* s) { FormPaint(s); };
    OnResize = [this](TObject* s) { FormResize(s); };
    BuildMenu();

    ViewHistory* ownHistory = nullptr;
    MVCDATA_16* ownRecord = nullptr;
    // Histories and records made here are remembered in ownHistory and ownRecord, so that
    // AdoptRecords registers just those. A pointer handed in by ChangeView is already on the
    // page's lists, and registering it twice would make the page's destructor delete it twice.
    if (!this->history) this->history = ownHistory = new ViewHistory(VIEW_HISTORY_STEP);
    requestTag = requestTagCounter;
    // Tags are spaced 16 apart: the first sub-window takes 1, the next 17, then 33. ChangeView
    // later overwrites the new view's tag with that of the view it replaces, so the pane keeps its
    // tag across a change of content.
    requestTagCounter += 16;
    if (!this->record) {
        this->record = ownRecord = new MVCDATA_16();
        FillDefaultRecord();
    }
    if (container && (ownHistory || ownRecord)) container->AdoptRecords(ownHistory, ownRecord);

    linked = this->record->linked;
    attr.LoadPropertyFlags();
    // Applies to a record handed in as well as to a new one: its property is replaced by the flags
    // just loaded into attr.
    this->record->property = attr.property;
    attr.viewKind = VIEW_KIND_EMPTY;

    if (container) {
        container->subWindows.Add(this);
        // The page's window first: a parent that makes its window while a
        // child is making its own would make the child's window twice.
        container->GetHandle();
        Parent = container;
    }
    // Zero-sized until the page's PlaceWindow gives it real bounds.
    SetBounds(0, 0, 0, 0);
    Visible = true;

    const int32_t zoom[] = {GLYPH_MAXIMISE};
    cmdBox = new TMVCmdBox(this, zoom, 1);
}

TMultiViewChild::~TMultiViewChild()
{
    delete cmdBox;
    cmdBox = nullptr;
    if (!container) return;
    EArray<TMultiViewChild*>& list = container->subWindows;
    // Leaves no pointer to this window in the page's list, current or maximised. The page's
    // destructor relies on the removal, because it deletes the last listed window until the list
    // is empty.
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetItems()[i] == this) {
            list.RemoveAt(i, 1);
            break;
        }
    if (container->current == this) container->current = nullptr;
    if (container->maximised == this) container->maximised = nullptr;
}

// Composes the record from two default attribute sets, loading scratch twice: quote list values
// first, then candlestick chart values. The second InitViewAttr overwrites scratch, so the list
// fields must be copied before it.
void TMultiViewChild::FillDefaultRecord()
{
    MVCDATA_16& r = *record;
    VIEW_ATTR_15 scratch;
    InitViewAttr(VIEW_KIND_QUOTELIST, &scratch);
    // The count is capped before it sizes the copy: at most 64 blocks of two bytes, and below at
    // most 128 columns of one byte.
    r.blockCount = std::min<uint32_t>(scratch.blockCount, 64);
    std::memcpy(r.blocks, scratch.blocks, r.blockCount * sizeof(uint16_t));
    r.columnCount = std::min<uint32_t>(scratch.columnCount, 128);
    std::memcpy(r.columns, scratch.columns, r.columnCount);
    r.fixedColumns = scratch.fixedColumns;
    r.blockId = 0;
    r.sortColumn = 0;
    r.trendPaneCount = 2;

    InitViewAttr(VIEW_KIND_KLINE, &scratch);
    r.klinePaneCount = scratch.paneCount;
    std::memcpy(r.klinePaneIndicators, scratch.paneIndicators, sizeof(r.klinePaneIndicators));
    r.property = scratch.property;
    r.linked = 0;

    ConfigureMgr* settings = ConfigureMgr::Instance();
    r.infoVisible = settings->GetInt(3, "UI", "InfoVisible", 1) != 0 ? 1 : 0;
    const AnsiString mainGraph = settings->GetString(3, "UI", "MainGraph", "K,MA");
    // The overlays follow the main chart's name.
    const char* comma = std::strchr(mainGraph.c_str(), ',');
    // With the default "K,MA" the text after the comma is "MA", which is then split into names. A
    // setting without a comma names no overlays and ends here.
    if (!comma) return;
    char names[256][16];
    int32_t count = SplitIndicatorNames(comma + 1, names, 256);
    int32_t used = 0;
    // Names that are not overlays are skipped without using up a slot, and copying stops once 8
    // slots are filled.
    for (int32_t i = 0; i < count && used < 8; ++i)
        if (IndicatorPlacement(names[i]) == INDICATOR_OVERLAY) std::memcpy(r.overlayIndicators[used++], names[i], 16);
}

void TMultiViewChild::BuildMenu()
{
    MVCPM1 = new TPopupMenu(this);
    MVCPM1->Name = "MVCPM1";
    MVCPM1->OnPopup = [this](TObject* s) { MVCPM1Popup(s); };
    // A msg of 0 leaves the item without a click handler, for submenu parents and for NMVCZoom,
    // which gets its own below. The handler captures msg by value because it outlives this call.
    auto item = [this](TMenuItem* parent, const char* name, const char* caption, UINT msg) {
        TMenuItem* i = new TMenuItem(this);
        i->Name = name;
        i->Caption = caption;
        if (msg) i->OnClick = [this, msg](TObject*) { PostToContainer(msg); };
        parent->Add(i);
        return i;
    };
    auto separator = [this](TMenuItem* parent) {
        TMenuItem* i = new TMenuItem(this);
        i->Caption = "-";
        parent->Add(i);
    };
    TMenuItem* root = MVCPM1->Items;
    NMVCShift = item(root, "NMVCShift", "变换画面(&P)", 0);
    NMVCReport = item(NMVCShift, "NMVCReport", "报价画面(&P)", WM_VIEW_SHOW_QUOTELIST);
    N1TStlReport = item(NMVCShift, "N1TStlReport", "期权报价(&O)", WM_VIEW_SHOW_OPTIONBOARD);
    separator(NMVCShift);
    NMVCTick = item(NMVCShift, "NMVCTick", "闪电图(&T)", WM_VIEW_SHOW_TICK);
    NMVCMin = item(NMVCShift, "NMVCMin", "分时图(&M)", WM_VIEW_SHOW_MINUTE);
    NMVCDay = item(NMVCShift, "NMVCDay", "K线图(&K)", WM_VIEW_SHOW_KLINE);
    separator(NMVCShift);
    NMVCBG = item(NMVCShift, "NMVCBG", "背景资料(&B)", WM_VIEW_SHOW_TEXT);
    NMVCNEWS = item(NMVCShift, "NMVCNEWS", "新闻画面(&N)", WM_VIEW_SHOW_NEWS);
    NMVCWeb = item(NMVCShift, "NMVCWeb", "Web页面(&W)", WM_VIEW_SHOW_WEB);
    separator(root);
    NMVCZoom = item(root, "NMVCZoom", "放大          F7", 0);
    // The flag is read at the click, not when the menu is built, so one item serves both
    // directions.
    NMVCZoom->OnClick = [this](TObject*) { PostToContainer(maximised ? WM_VIEW_RESTORE : WM_VIEW_MAXIMISE); };
    NMVCSplit = item(root, "NMVCSplit", "切分窗口(&D)", 0);
    NHMVCSplit = item(NMVCSplit, "NHMVCSplit", "横切(&H)", WM_VIEW_SPLIT_HORIZONTAL);
    NVMVCSplit = item(NMVCSplit, "NVMVCSplit", "竖切(&V)", WM_VIEW_SPLIT_VERTICAL);
    NMVCClose = item(root, "NMVCClose", "关闭窗口      Ctrl+F4", WM_VIEW_CLOSE);
    PopupMenu = MVCPM1;
}

void TMultiViewChild::PostToContainer(UINT msg)
{
    // Posted rather than sent, so the menu's click handler has returned before the page replaces
    // or closes this very sub-window.
    if (container) PostMessageA(container->Handle, msg, 0, reinterpret_cast<LPARAM>(this));
}

void TMultiViewChild::MVCPM1Popup(TObject*)
{
    // Refreshed at each opening, since both the zoom state and the web option may have changed
    // since the last one. ContentCommand tests the same option again before it acts.
    NMVCZoom->Caption = maximised ? "还原" : "放大";
    bool web = ConfigureMgr::Instance()->GetInt(0, "Option", "EnableCreateWebPage", 0) == 1;
    NMVCWeb->Enabled = web;
    NMVCWeb->Visible = web;
}

void TMultiViewChild::CreateParams(TCreateParams& params)
{
    TForm::CreateParams(params);
    // Replaces the form's styles outright instead of adding to them, which turns the form into a
    // plain child window without caption or border.
    params.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
    params.ExStyle = 0;
    if (container) params.WndParent = container->Handle;
}

int32_t TMultiViewChild::Notify(int32_t, STKPTR, int32_t, intptr_t) { return 0; }
void TMultiViewChild::PrintView() {}
void TMultiViewChild::InitView() {}

void TMultiViewChild::ApplyStyle()
{
    if (cmdBox) {
        cmdBox->UpdateColors();
        cmdBox->Refresh();
    }
    Invalidate();
}

void TMultiViewChild::CollectSubscription(EArray<STKMS>*) {}
void TMultiViewChild::DoActivate() {}
void TMultiViewChild::DoDeactivate() {}
void TMultiViewChild::UpdateHotKeyCaptions() {}

uint32_t TMultiViewChild::HandOverList(int32_t& position)
{
    position = 0;
    return 0;
}

void TMultiViewChild::StoreViewState(MVCDATA_16*) {}

void TMultiViewChild::FormKeyDown(TObject*, WORD&, TShiftState) {}

void TMultiViewChild::PublishStock()
{
    if (ViewHost* host = GetViewHost()) host->SetOrderContract(attr.stock, 1);
}

void TMultiViewChild::UpdatePeriodButtons()
{
    if (ViewHost* host = GetViewHost()) host->ReleasePeriodButtons();
}

// Has two paths. A sub-window that is already current republishes its instrument and takes the
// focus back, depending on its kind. Another one first becomes current through the page, which
// deactivates the old view, and then sets the main window's controls to suit its kind. Both paths
// end by clearing the host's dialog flag.
void TMultiViewChild::Activate()
{
    ViewHost* host = GetViewHost();
    int16_t kind = attr.viewKind;
    if (container && container->current == this) {
        if (KindIn(kind, {VIEW_KIND_TREND, VIEW_KIND_KLINE})) PublishStock();
        if (KindIn(kind, {VIEW_KIND_TREND, VIEW_KIND_KLINE, VIEW_KIND_RANKING})) ::SetFocus(Handle);
    } else {
        if (container) container->SetCurrentChild(this);
        if (host) {
            host->ShowViewControls(0, kind == VIEW_KIND_KLINE);
            host->ShowViewControls(3, kind == VIEW_KIND_QUOTELIST);
            host->ShowDrawingTools(kind == VIEW_KIND_KLINE);
            host->ShowViewControls(
                2, KindIn(kind, {VIEW_KIND_TREND, VIEW_KIND_KLINE, VIEW_KIND_QUOTELIST, VIEW_KIND_OPTIONBOARD}));
        }
        UpdatePeriodButtons();
        if (KindIn(kind, {VIEW_KIND_TREND, VIEW_KIND_KLINE, VIEW_KIND_QUOTELIST, VIEW_KIND_OPTIONBOARD})) PublishStock();
    }
    if (host) host->ClearDialogOpenFlag();
}

void TMultiViewChild::FormClose(TObject*, TCloseAction& action)
{
    // The pointer is cleared as well, because the destructor deletes cmdBox again and ApplyStyle
    // and WndProc test it.
    delete cmdBox;
    cmdBox = nullptr;
    action = caFree;
}

void TMultiViewChild::FormResize(TObject*) { Invalidate(); }

void TMultiViewChild::FormPaint(TObject*)
{
    // Content views paint themselves; the hint belongs to the empty kind alone.
    if (attr.viewKind != VIEW_KIND_EMPTY) return;
    HDC dc = Canvas->Handle;
    RECT client{0, 0, ClientWidth, ClientHeight};
    COLORREF back = COLORREF(uint32_t(ThemeColors[0]));
    HBRUSH fill = CreateSolidBrush(back);
    FillRect(dc, &client, fill);
    DeleteObject(fill);
    // Inverting the 24 colour bits keeps the hint apart from the background: black 0x000000 gives
    // white 0xFFFFFF.
    COLORREF text = back ^ 0xFFFFFF;
    static const char hint[] = "点击鼠标右键，在弹出的菜单中指定窗口内容。";
    // The right edge stops at 150 in wide windows and follows the width in narrow ones. The two
    // cases meet without a jump: 180 - 30 is 150 as well, while a width of 100 gives 70.
    RECT r{15, 15, ClientWidth >= 181 ? 150 : ClientWidth - 30, 40};
    SetTextColor(dc, text);
    SetBkMode(dc, TRANSPARENT);
    // The first call draws nothing and fits r to the wrapped text; the second call draws into it.
    // The frame below is measured from the fitted r, so this order matters.
    DrawTextA(dc, hint, -1, &r, DT_CALCRECT | DT_WORDBREAK);
    DrawTextA(dc, hint, -1, &r, DT_WORDBREAK);
    RECT frame{r.left - 5, r.top - 5, r.right + 5, r.bottom + 5};
    HBRUSH pen = CreateSolidBrush(text);
    FrameRect(dc, &frame, pen);
    DeleteObject(pen);
}

void TMultiViewChild::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_MOUSEMOVE:
        // A TME_LEAVE request is used up once WM_MOUSELEAVE arrives. The flag avoids renewing it
        // on each move, and clearing it on leave lets the next entry ask again.
        if (!tracking) {
            tracking = 1;
            TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, Handle, HOVER_DEFAULT};
            TrackMouseEvent(&t);
        }
        break;
    case WM_LBUTTONDOWN: Activate(); break;
    case WM_MOUSELEAVE:
        if (tracking) tracking = 0;
        break;
    case WM_RBUTTONDOWN: break;
    case WM_MOVE:
    case WM_SIZE:
        // Keeps the box in the top right corner: with a client width of 300 and a box 20 wide it
        // goes to x 280, y 1. Move and size messages can arrive before the constructor has made
        // the box or after FormClose has deleted it.
        if (cmdBox && HandleAllocated()) {
            RECT r;
            ::GetClientRect(Handle, &r);
            cmdBox->MoveTo(r.right - cmdBox->width, r.top + 1);
        }
        break;
    case WM_VIEW_DEFERRED_INIT: {
        m.Result = 0;
        // The page posts this message on each placement until the flag is set, so several may be
        // queued. Setting the flag before the painting and InitView also stops a nested one from
        // starting the work again.
        if (initialised) return;
        initialised = 1;
        if (container) {
            RECT none{0, 0, 0, 0};
            ::RedrawWindow(container->Handle, &none, nullptr, RDW_FRAME | RDW_UPDATENOW);
            EArray<TMultiViewChild*>& list = container->subWindows;
            // The page and its other sub-windows paint what is pending before InitView runs, so a
            // slow InitView does not hold up their painting.
            for (int32_t i = list.GetCount() - 1; i >= 0; --i) {
                TMultiViewChild* other = list.GetItems()[i];
                if (other != this && other->HandleAllocated()) ::UpdateWindow(other->Handle);
            }
        }
        InitView();
        // The subscription is rebuilt after InitView, when the view has had its chance to settle
        // what it shows.
        if (ViewHost* host = GetViewHost())
            if (HWND main = host->MainWindowHandle()) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
        return;
    }
    default: break;
    }
    TForm::WndProc(m);
}

TChildView::TChildView(TMultiViewMain* container, VIEW_ATTR_15*, MVCDATA_16* record, ViewHistory* history, PageNode* node)
    : TMultiViewChild(container, record, history, node), fontStep(1)
{
    Font->Height = -12;
    RebuildViewFonts();
    // Takes off the empty sub-window's menu, which the base constructor has just installed.
    PopupMenu = nullptr;
}

void TakeViewAttributes(TMultiViewChild* view, const VIEW_ATTR_15* attr, int16_t kind)
{
    if (attr)
        view->attr = *attr;
    else
        InitViewAttr(kind, &view->attr);
    // The kind is forced even when attr names another one, so a view that is built as a fallback
    // still reports what it really is.
    view->attr.viewKind = kind;
}

uint8_t InstrumentFlipping = 0;

// Expects p2 to be zero or the address of a VIEW_ATTR_15. If it carries a list, the caller must
// already have added a reference for this view, as ShowStockInLinkedViews does for each view it
// notifies.
bool ShowNotifiedStock(TMultiViewChild* view, HeldStockList& held, int32_t code, STKPTR stock, int32_t p1, intptr_t p2)
{
    if (code != NOTIFY_SHOW_STOCK) return false;
    view->attr.stock = stock;
    view->attr.blockId = uint32_t(p1);
    // Without a new list the view keeps the one it holds. With one, Adopt releases the old
    // reference before taking the new.
    if (const auto* from = reinterpret_cast<const VIEW_ATTR_15*>(p2); from && from->stockList) {
        held.Adopt(from->stockList, from->stockListIndex);
        view->attr.stockList = from->stockList;
        view->attr.stockListIndex = from->stockListIndex;
    }
    return true;
}
