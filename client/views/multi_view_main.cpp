/*
 * Runs a page: a tree of panes whose leaves each hold a sub-window, with at most one current and
 * one maximised. Requests arrive in WndProc as posted messages naming a sub-window; they are
 * checked against the subWindows list and passed on to split, close, zoom or replace the view.
 * Replacing goes through ChangeView, which hands the pane's record and history to the new view and
 * notes the old view's attributes in that history, where GoBack finds them. The page owns records,
 * histories and tree. Views taken off it are unlinked at once but freed later, since their own
 * handlers may still be running.
 */
#include "multi_view_main.h"

#include "cmd_box.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/file_helpers.h"
#include "multi_view_child.h"
#include "platform/files/profile.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "trend_chart_port.h"
#include "view_defaults.h"
#include "view_blocks.h"
#include "view_host.h"
#include "vcl/free_later.h"

#include <cstring>
#include <map>

namespace {
bool IsChart(int16_t kind) { return kind == VIEW_KIND_TREND || kind == VIEW_KIND_KLINE; }
bool CarriesList(int16_t kind) { return IsChart(kind) || kind == VIEW_KIND_TEXT; }
bool IsListView(int16_t kind) { return kind == VIEW_KIND_QUOTELIST || kind == VIEW_KIND_OPTIONBOARD; }

// Swaps the first glyph equal to from and redraws the box. A view without a box, or a box without
// that glyph, is left as it is.
void ReplaceGlyph(TMultiViewChild* view, int32_t from, int32_t to)
{
    TMVCmdBox* box = view ? view->cmdBox : nullptr;
    if (!box) return;
    for (int32_t i = 0; i < box->glyphCount; ++i)
        if (box->glyphs[i] == from) {
            box->glyphs[i] = to;
            box->Refresh();
            return;
        }
}

HWND MainWindow()
{
    ViewHost* host = GetViewHost();
    return host ? host->MainWindowHandle() : nullptr;
}

std::map<int16_t, ViewMaker>& ViewMakers()
{
    // Built on first use, so a maker can be registered during static initialisation whatever the
    // order in which source files are initialised.
    static std::map<int16_t, ViewMaker> makers;
    return makers;
}

// Takes a replaced or closed view off the page at once and frees it once
// the message being handled has returned: the view may be the one whose
// key, click or timer handler replaced or closed it, and that handler goes
// on with the view after the call. Until then it is hidden and the page no
// longer knows it; it stays owned by the page, which frees what is left
// of such views when it goes.
void RetireView(TMultiViewMain& page, TMultiViewChild* w)
{
    EArray<TMultiViewChild*>& list = page.subWindows;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetItems()[i] == w) {
            list.RemoveAt(i, 1);
            break;
        }
    if (page.current == w) page.current = nullptr;
    if (page.maximised == w) page.maximised = nullptr;
    FreeAfterDispatch(w);
}

}  // namespace

void RegisterViewMaker(int16_t kind, ViewMaker maker) { ViewMakers()[kind] = maker; }

// Looks for a maker of the wanted kind first. A null attr counts as the empty kind.
TMultiViewChild* MakeView(ViewFactory factory, TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* record,
                          ViewHistory* history, PageNode* node, uint8_t newsSource)
{
    int16_t kind = attr ? attr->viewKind : VIEW_KIND_EMPTY;
    auto& makers = ViewMakers();
    auto it = makers.find(kind);
    if (it != makers.end() && it->second) return it->second(page, attr, record, history, node, newsSource);
    // When a view is being replaced and its kind has no maker, the quote list stands in, with null
    // attributes because the given ones describe another kind. A new pane gets a bare empty
    // sub-window instead.
    if (factory == ViewFactory::ChangeView) {
        auto list = makers.find(VIEW_KIND_QUOTELIST);
        if (list != makers.end() && list->second) return list->second(page, nullptr, record, history, node, newsSource);
    }
    return new TMultiViewChild(page, record, history, node);
}

TMultiViewMain::TMultiViewMain(TComponent* owner, int32_t mode, const char* path)
    : TForm(owner), root(NewRootNode()), creationMode(mode)
{
    BorderStyle = bsNone;
    Color = clBtnFace;
    pagePath = mode == 2 ? "Default" : (path ? path : "");
    if (ViewHost* host = GetViewHost()) {
        std::string skin = host->SkinFolder();
        if (!skin.empty()) {
            // The folder is joined to the file name as it stands, so it must end with its
            // separator. A key absent from the file reads as 0, which is black.
            std::string file = skin + "skin.ini";
            activeColour = COLORREF(GetPrivateProfileIntA("Color", "ActiveSubWndBorder", 0, file.c_str()));
            borderColour = COLORREF(GetPrivateProfileIntA("Color", "SubWndBorder", 0, file.c_str()));
            innerColour = COLORREF(GetPrivateProfileIntA("Color", "SubWndBorderInner", 0, file.c_str()));
        }
    }
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnResize = [this](TObject* s) { FormResize(s); };
    OnPaint = [this](TObject* s) { FormPaint(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
}

TMultiViewMain::~TMultiViewMain()
{
    // Views go before the records and histories that remain, since a view keeps plain pointers to
    // both. After FormClose root->first is already null and this call does nothing.
    DestroyTree(root->first);
    root->first = nullptr;
    delete root;
    root = nullptr;
    // Sub-windows outside the tree unlink themselves as they go.
    while (subWindows.GetCount() > 0) delete subWindows.GetItems()[subWindows.GetCount() - 1];
    // Views taken off the page and not yet freed (see RetireView) go now,
    // while the page they knew is still whole.
    for (int i = ComponentCount() - 1; i >= 0; --i) {
        // Deleting a view may take other components with it, so the index is checked against the
        // shrunken count before use.
        if (i >= ComponentCount()) continue;
        if (auto* v = dynamic_cast<TMultiViewChild*>(GetComponent(i))) delete v;
    }
    for (ViewHistory* h : ownedHistories) delete h;
    for (MVCDATA_16* r : ownedRecords) delete r;
}

void TMultiViewMain::CreateParams(TCreateParams& params)
{
    TForm::CreateParams(params);
    // Without a host window the page keeps the form's ordinary styles. hostWindow is read when the
    // window handle is created, so it has to be set before that.
    if (!hostWindow) return;
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    params.ExStyle = 0;
    params.WndParent = hostWindow;
}

void TMultiViewMain::FormCreate(TObject*)
{
    // A tree that already has content is kept; creationMode matters just for an empty one.
    if (root->first) return;
    switch (creationMode) {
    case 1: StartNewPage(); return;
    case 2: ReadPage(DELIVERED_DEFAULT_PAGE); return;
    default: {
        // The page asked for, else the last one, else the delivered default.
        std::string path = pagePath.substr(0, PAGE_PATH_SIZE - 1);
        // Falls through in steps: an empty path is replaced by the last page, and a path that is
        // still empty, or for which FileAccess does not answer 0, by the delivered default.
        if (path.empty()) path = ReadLastPage();
        if (path.empty() || FileAccess(path.c_str(), 4) != 0) path = DELIVERED_DEFAULT_PAGE;
        ReadPage(path.c_str());
        return;
    }
    }
}

void TMultiViewMain::StartNewPage()
{
    VIEW_ATTR_15 empty;
    empty.viewKind = VIEW_KIND_EMPTY;
    // The root needs its size before the first split, because NewSubWindow divides the node it is
    // given.
    root->width = ClientWidth + 1;
    root->height = ClientHeight + 1;
    TMultiViewChild* first = NewSubWindow(root, &empty, 1.0f, 1);
    LayoutAll();
    if (first) first->Activate();
}

void TMultiViewMain::FormClose(TObject*, TCloseAction& action)
{
    // Saving comes first, as it needs the tree that the next line destroys.
    if (ViewHost* host = GetViewHost(); host && host->AutoSavePage()) SavePage(2);
    DestroyTree(root->first);
    root->first = nullptr;
    action = caFree;
}

void TMultiViewMain::FormResize(TObject*)
{
    LayoutAll();
    Invalidate();
}

void TMultiViewMain::AdoptRecords(ViewHistory* history, MVCDATA_16* record)
{
    // From here on the page deletes these; either pointer may be null.
    if (history) ownedHistories.push_back(history);
    if (record) ownedRecords.push_back(record);
}

// Matches by address and drops each pointer from the page's list as it deletes it, so the
// destructor does not delete it again. ChangeView must not call this for the old view, because the
// new view goes on using the same record and history.
void TMultiViewMain::FreeRecords(TMultiViewChild* child)
{
    for (auto it = ownedHistories.begin(); it != ownedHistories.end(); ++it)
        if (*it == child->history) {
            delete *it;
            ownedHistories.erase(it);
            break;
        }
    for (auto it = ownedRecords.begin(); it != ownedRecords.end(); ++it)
        if (*it == child->record) {
            delete *it;
            ownedRecords.erase(it);
            break;
        }
    // Cleared so that whatever still runs in the closing view finds null instead of freed memory;
    // SaveViewState and GoBack test for it.
    child->history = nullptr;
    child->record = nullptr;
}

// Compares addresses without touching the object behind child. That lets WndProc check a pointer
// from a posted message whose view may have gone in the meantime.
bool TMultiViewMain::IsSubWindow(TMultiViewChild* child) const
{
    if (!child) return false;
    for (int32_t i = 0; i < subWindows.GetCount(); ++i)
        if (subWindows.GetData()[i] == child) return true;
    return false;
}

void TMultiViewMain::PostInit(TMultiViewChild* child)
{
    // Posted, so the view's InitView runs after the current layout has finished. Repeated layouts
    // may post it more than once, and the sub-window ignores the extra ones.
    if (child && !child->initialised) PostMessageA(child->Handle, WM_VIEW_DEFERRED_INIT, 0, 0);
}

void TMultiViewMain::PlaceWindow(TMultiViewChild* window, int x, int y, int width, int height)
{
    ::SetWindowPos(window->Handle, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // SetWindowPos has moved and shown the window; this gives the form the same bounds.
    window->SetBounds(x, y, width, height);
    PostInit(window);
}

TMultiViewChild* TMultiViewMain::NewEmptyWindow(PageNode* node)
{
    return new TMultiViewChild(this, nullptr, nullptr, node);
}

void TMultiViewMain::SetWindowNode(TMultiViewChild* window, PageNode* node) { window->pageNode = node; }

void TMultiViewMain::DrawDragLine(PageNode* node, int side, int position)
{
    // Three white XOR lines; drawing the same line again erases it.
    HDC dc = ::GetDC(Handle);
    HPEN pen = CreatePen(PS_SOLID, 1, 0xFFFFFF);
    HGDIOBJ old = SelectObject(dc, pen);
    int mode = SetROP2(dc, R2_XORPEN);
    // Covers three pixels around the position: 100 draws at 99, 100 and 101. Sides 1 and 2 are
    // vertical lines over the node's height, the others horizontal lines over its width.
    for (int p = position - 1; p <= position + 1; ++p) {
        if (side == 1 || side == 2) {
            MoveToEx(dc, p, node->y, nullptr);
            LineTo(dc, p, node->y + node->height);
        } else {
            MoveToEx(dc, node->x, p, nullptr);
            LineTo(dc, node->x + node->width, p);
        }
    }
    SetROP2(dc, mode);
    SelectObject(dc, old);
    DeleteObject(pen);
    ::ReleaseDC(Handle, dc);
}

void TMultiViewMain::LayoutAll()
{
    // The root is one pixel larger than the client area because NodeFrame takes one off again: a
    // client width of 800 gives a root of 801 and a frame that ends at 800.
    root->width = ClientWidth + 1;
    root->height = ClientHeight + 1;
    if (root->first) LayoutNode(root->first, true, true, *this);
    if (root->second) LayoutNode(root->second, true, true, *this);
    // Placed last, so it overrides the bounds the tree layout may have given the same window. The
    // margin of 2 on each side leaves room for the two rings of the active frame.
    if (maximised) PlaceWindow(maximised, 2, 2, ClientWidth - 4, ClientHeight - 4);
}

TMultiViewChild* TMultiViewMain::NewSubWindow(PageNode* node, VIEW_ATTR_15* attr, float share, int split)
{
    PageNode* leaf = SplitLeaf(node, share, split, *this);
    // Null record and history make the view create its own, which it then registers with the page.
    // The leaf is linked to its view just below, once the view exists.
    TMultiViewChild* view = MakeView(ViewFactory::NewPane, this, attr, nullptr, nullptr, leaf, 1);
    leaf->window = view;
    view->pageNode = leaf;
    if (node->window == nullptr && node != root) Invalidate();
    return view;
}

void TMultiViewMain::FrameRings(HDC dc, const RECT& r, int rings, COLORREF colour, int firstRing)
{
    HBRUSH brush = CreateSolidBrush(colour);
    // Ring k lies k pixels inside r. For r 0,0,800,600 and two rings from 0, the outer one is r
    // itself and the inner one is 1,1,799,599; starting at 1 with one ring draws just the inner
    // one.
    for (int k = firstRing; k < firstRing + rings; ++k) {
        RECT ring{r.left + k, r.top + k, r.right - k, r.bottom - k};
        FrameRect(dc, &ring, brush);
    }
    DeleteObject(brush);
}

namespace {
RECT NodeFrame(const PageNode* n) { return RECT{n->x, n->y, n->x + n->width - 1, n->y + n->height - 1}; }
}  // namespace

// Moves the active mark from one view to another: the old one is deactivated and its frame redrawn
// before current changes, then the new one is activated, framed and focused. Frames are drawn
// directly instead of waiting for a paint. A null child just deactivates the old view.
void TMultiViewMain::SetCurrentChild(TMultiViewChild* child)
{
    if (child == current) return;
    HDC dc = ::GetDC(Handle);
    if (TMultiViewChild* old = current) {
        old->active = 0;
        old->DoDeactivate();
        // The active frame is two rings wide and the idle one is a single ring. The second ring is
        // therefore painted over, with the inner border colour for a quote list and the background
        // for other kinds. Under a maximised view the pane frames are out of sight and are
        // skipped.
        if (!maximised && old->pageNode) {
            RECT r = NodeFrame(old->pageNode);
            FrameRings(dc, r, 1, borderColour);
            COLORREF ring1 = old->attr.viewKind == VIEW_KIND_QUOTELIST ? innerColour : COLORREF(uint32_t(ThemeColors[0]));
            FrameRings(dc, r, 1, ring1, 1);
        }
    }
    current = child;
    if (child) {
        child->active = 1;
        child->DoActivate();
        // A maximised view is framed by the whole client area, not by its pane.
        RECT r = maximised ? RECT{0, 0, ClientWidth, ClientHeight}
                           : (child->pageNode ? NodeFrame(child->pageNode) : RECT{0, 0, 0, 0});
        FrameRings(dc, r, 2, activeColour);
    }
    ::ReleaseDC(Handle, dc);
    if (child && child->HandleAllocated()) {
        ::ShowWindow(child->Handle, SW_SHOWNA);
        ::SetFocus(child->Handle);
    }
}

// Walks down to the leaves and frames their panes with the same colours SetCurrentChild uses. The
// two must agree, or a repaint would change the look of the frames.
void TMultiViewMain::PaintFrames(PageNode* n, HDC dc)
{
    if (!n) return;
    if (n->window) {
        TMultiViewChild* w = n->window;
        RECT r = NodeFrame(n);
        bool active = w->active != 0;
        FrameRings(dc, r, active ? 2 : 1, active ? activeColour : borderColour);
        if (!active && w->attr.viewKind == VIEW_KIND_QUOTELIST) FrameRings(dc, r, 1, innerColour, 1);
        return;
    }
    PaintFrames(n->first, dc);
    PaintFrames(n->second, dc);
}

void TMultiViewMain::FormPaint(TObject*)
{
    HDC dc = Canvas->Handle;
    RECT client{0, 0, ClientWidth, ClientHeight};
    HBRUSH back = CreateSolidBrush(COLORREF(uint32_t(ThemeColors[0])));
    FillRect(dc, &client, back);
    DeleteObject(back);
    if (maximised)
        FrameRings(dc, client, 2, activeColour);
    else
        PaintFrames(root, dc);
}

void TMultiViewMain::ShowOtherSubWindows(TMultiViewChild* except, bool show)
{
    for (int32_t i = 0; i < subWindows.GetCount(); ++i) {
        TMultiViewChild* w = subWindows.GetItems()[i];
        // HandleAllocated is asked first because reading Handle would create a window that does
        // not exist yet.
        if (w != except && w->HandleAllocated()) ::ShowWindow(w->Handle, show ? SW_SHOWNA : SW_HIDE);
    }
}

void TMultiViewMain::Zoom(TMultiViewChild* w, bool maximise)
{
    if (maximise) {
        if (maximised == w) return;
        if (TMultiViewChild* m = maximised) {
            // Another view was maximised until now, so its flag and glyph go back first;
            // ShowOtherSubWindows then hides it with the rest.
            m->maximised = 0;
            ReplaceGlyph(m, GLYPH_RESTORE, GLYPH_MAXIMISE);
        }
        maximised = w;
        ReplaceGlyph(w, GLYPH_MAXIMISE, GLYPH_RESTORE);
        w->maximised = 1;
        ShowOtherSubWindows(w, false);
        PlaceWindow(w, 2, 2, ClientWidth - 4, ClientHeight - 4);
        // Runs after maximised is set, so SetCurrentChild draws the frame around the client area
        // instead of the pane.
        if (current != w) w->Activate();
    } else if (maximised == w) {
        ReplaceGlyph(w, GLYPH_RESTORE, GLYPH_MAXIMISE);
        w->maximised = 0;
        maximised = nullptr;
        ShowOtherSubWindows(w, true);
        // maximised is already null here, otherwise LayoutAll would stretch the view over the page
        // again.
        LayoutAll();
    }
    Invalidate();
}

void TMultiViewMain::Split(TMultiViewChild* v, int split)
{
    if (maximised || !v->pageNode) return;
    PageNode* n = v->pageNode;
    // A horizontal split needs a pane at least 100 high, a vertical one at least 200 wide: at a
    // height of 99 the user gets the message, at 100 the pane is split in halves.
    if ((split == 1 && n->height < 100) || (split == 2 && n->width < 200)) {
        MessageBoxA(Handle, "已有窗口太小，无法切分。  ", "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return;
    }
    VIEW_ATTR_15 empty;
    empty.viewKind = VIEW_KIND_EMPTY;
    TMultiViewChild* fresh = NewSubWindow(n, &empty, 0.5f, split);
    // The old view stays the current one; the new pane waits for the user to choose its content.
    v->Activate();
    // Laying out the new leaf's parent is enough, since the rest of the page keeps its place.
    LayoutNode(fresh->pageNode->parent, true, true, *this);
}

void TMultiViewMain::CloseSubWindow(TMultiViewChild* w)
{
    PageNode* n = w->pageNode;
    // A leaf directly under the root is not closed, so the page keeps a pane.
    if (!n || !n->parent || n->parent == root) return;
    if (w->active && subWindows.GetCount() > 1) {
        TMultiViewChild* other = subWindows.GetItems()[0] != w ? subWindows.GetItems()[0] : subWindows.GetItems()[1];
        // Another view takes over while w is still whole, because SetCurrentChild calls
        // DoDeactivate on w and reads its attributes and pane.
        other->Activate();
    }
    PageNode* p = RemoveLeaf(n, *this);
    if (current == w) current = nullptr;
    FreeRecords(w);
    w->Close();
    // Noted before RetireView, which clears maximised.
    bool wasMaximised = maximised == w;
    RetireView(*this, w);
    if (wasMaximised) {
        maximised = nullptr;
        LayoutAll();
    } else if (p) {
        LayoutNode(p, true, true, *this);
    }
    Invalidate();
}

// Retires the windows of a whole branch and deletes its nodes, children before their parent. The
// caller's pointer to the branch is left dangling, so callers set root->first to null afterwards.
void TMultiViewMain::DestroyTree(PageNode* n)
{
    if (!n) return;
    if (TMultiViewChild* w = n->window) {
        if (current == w) current = nullptr;
        if (maximised == w) maximised = nullptr;
        FreeRecords(w);
        w->Close();
        RetireView(*this, w);
    } else {
        DestroyTree(n->first);
        DestroyTree(n->second);
    }
    delete n;
}

// Copies into the pane's record what the next view should inherit. StoreViewState comes first so
// that the view can update its attributes before they are copied. Kinds without a case still store
// their linked flag.
void TMultiViewMain::SaveViewState(TMultiViewChild* w)
{
    MVCDATA_16* d = w->record;
    if (!d) return;
    w->StoreViewState(d);
    const VIEW_ATTR_15& a = w->attr;
    switch (a.viewKind) {
    case VIEW_KIND_TREND:
        d->trendPaneCount = a.paneCount;
        d->property = a.property;
        break;
    case VIEW_KIND_KLINE: {
        d->blockId = a.blockId;
        d->klinePaneCount = a.paneCount;
        // The record takes the names of at most six panes, 16 bytes each.
        uint32_t panes = std::min<uint32_t>(a.paneCount, 6);
        for (uint32_t i = 0; i < panes; ++i) std::memcpy(d->klinePaneIndicators[i], a.paneIndicators[i], 16);
        d->property = a.property;
        break;
    }
    case VIEW_KIND_QUOTELIST:
        d->blockCount = std::min<uint32_t>(a.blockCount, 64);
        std::memcpy(d->blocks, a.blocks, sizeof(d->blocks));
        d->blockId = a.blockId;
        d->columnCount = std::min<uint32_t>(a.columnCount, 128);
        std::memcpy(d->columns, a.columns, d->columnCount);
        d->sortColumn = a.sortColumn;
        d->fixedColumns = a.fixedColumns;
        break;
    default: break;
    }
    d->linked = w->linked;
}

// Replaces the view in a pane and returns the new one, or null when the node holds no window. The
// new view is built, linked and activated while the old one still exists, then the old one is
// closed, noted in the history and retired. a is changed on the way and read until the end, so it
// must not point into the pane's history, which is edited here.
TMultiViewChild* TMultiViewMain::ChangeView(PageNode* n, VIEW_ATTR_15* a, bool activate, uint8_t newsSource, bool save)
{
    TMultiViewChild* w = n->window;
    if (!w) return nullptr;
    if (save) SaveViewState(w);
    // This reference is the one the new view will hold. Other kinds do not take a list over, so
    // none is added for them.
    if (CarriesList(a->viewKind) && a->stockList) StockListAddRef(a->stockList);
    if (current && a->viewKind != VIEW_KIND_QUOTELIST && a->viewKind != VIEW_KIND_OPTIONBOARD) {
        int16_t ck = current->attr.viewKind;
        // PROPERTY_SWITCHED is set when the change starts from a quote list and cleared when it
        // starts from an option board; from other kinds it is carried on. The flags are loaded
        // first so that this one bit changes alone, and saved before MakeView, because the
        // sub-window's constructor loads them again.
        bool bit = ck == VIEW_KIND_QUOTELIST || (ck != VIEW_KIND_OPTIONBOARD && (current->attr.property & PROPERTY_SWITCHED));
        a->LoadPropertyFlags();
        a->property = bit ? (a->property | PROPERTY_SWITCHED) : (a->property & ~PROPERTY_SWITCHED);
        a->SavePropertyFlags();
    }
    TMultiViewChild* v = MakeView(ViewFactory::ChangeView, this, a, w->record, w->history, n, newsSource);
    v->linked = w->linked;
    v->requestTag = w->requestTag;
    n->window = v;
    // The pane must already point to v, and w must still be usable, as activating v deactivates w.
    if (current == w) v->Activate();
    if (maximised == w) {
        w->maximised = 0;
        v->maximised = 1;
        maximised = v;
        ReplaceGlyph(v, GLYPH_MAXIMISE, GLYPH_RESTORE);
        LayoutAll();
    } else {
        LayoutNode(n, true, true, *this);
    }
    w->Close();

    ViewHistory* h = v->history;
    const int16_t wk = w->attr.viewKind;
    // Removes the newest earlier entry of the same kind before the view is added at the end, so
    // switching to and fro does not fill the history. With list, trend, candlestick stored,
    // leaving a trend view gives list, candlestick, trend.
    for (int32_t i = h->GetCount() - 1; i >= 0; --i) {
        const VIEW_ATTR_15& e = h->GetItems()[i];
        if (e.viewKind != wk) continue;
        // A list view in first place stays, as the place GoBack finally returns to.
        if (i == 0 && IsListView(wk)) continue;
        // Tick and minute charts share one kind but count as different views here.
        if (wk == VIEW_KIND_TREND && ((e.viewFlags ^ w->attr.viewFlags) & VIEWFLAG_TREND_TICKS)) continue;
        h->RemoveAt(i, 1);
        break;
    }
    // Makes room by dropping the five oldest entries at once.
    if (h->GetCount() >= VIEW_HISTORY_STEP) h->RemoveAt(0, 5);
    h->Add(w->attr);
    RetireView(*this, w);
    // The main window comes to the front; the keyboard stays with the view
    // that took it above (a chart opened by Enter takes the next keys).
    if (activate)
        if (HWND main = MainWindow()) ::SetActiveWindow(main);
    std::memset(v->attr.webAddress, 0, sizeof(v->attr.webAddress));
    // The copy stops one byte short of the field, and the clearing above supplies the terminating
    // zero.
    std::memcpy(v->attr.webAddress, a->webAddress, strnlen(a->webAddress, sizeof(a->webAddress) - 1));
    return v;
}

// Returns the view that is in the pane afterwards, which is w itself when there is nowhere to go.
// The way back is an ordinary ChangeView, whose additions to the history are then trimmed off.
TMultiViewChild* TMultiViewMain::GoBack(TMultiViewChild* w)
{
    ViewHistory* h = w->history;
    const int16_t wk = w->attr.viewKind;
    if (!h || !w->pageNode) return w;
    // Without a history a list view stays, while other kinds go to a quote list showing the same
    // instrument and block. ChangeView adds the view just left, and removing it again leaves the
    // history empty.
    if (h->GetCount() == 0) {
        if (IsListView(wk)) return w;
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_QUOTELIST, &a);
        a.stock = w->attr.stock;
        a.blockId = w->attr.blockId;
        TMultiViewChild* v = ChangeView(w->pageNode, &a, true, 1, true);
        v->history->RemoveTail(1);
        return v;
    }
    // Taken as a copy, because ChangeView edits the history while it is still using these
    // attributes.
    VIEW_ATTR_15 e = h->GetItems()[h->GetCount() - 1];
    if (h->GetCount() == 1 && e.viewKind == wk) return w;
    if (e.viewKind == VIEW_KIND_EMPTY && IsListView(wk)) {
        h->RemoveTail(1);
        return w;
    }
    // A list handle kept in the history may be stale, since the view that held its reference has
    // gone. A current one is asked from w below where both kinds carry lists.
    e.stockList = 0;
    e.stockListIndex = 0;
    // A quote list of the same market opens on the instrument last seen, in the block that
    // contains it; for another market it keeps the instrument it was left with.
    if (e.viewKind == VIEW_KIND_QUOTELIST && e.stock.market == w->attr.stock.market) {
        e.stock = w->attr.stock;
        e.blockId = ViewBlocks().BlockIdOfStock(w->attr.stock);
    } else if (e.viewKind == VIEW_KIND_OPTIONBOARD) {
        e.stock = w->attr.stock;
    } else if (CarriesList(e.viewKind) && CarriesList(wk) && wk != VIEW_KIND_EMPTY) {
        int32_t position = 0;
        uint32_t list = w->HandOverList(position);
        e.stockList = list;
        e.stockListIndex = position;
        // ChangeView adds the reference the new view holds.
    }
    TMultiViewChild* v = ChangeView(w->pageNode, &e, true, 1, true);
    ViewHistory* nh = v->history;
    int32_t n = nh->GetCount();
    // Normally removes two entries: the view just left, which ChangeView added, and the one
    // returned to. From list, trend with a candlestick chart on show, ChangeView makes three and
    // list remains. From list alone it makes two, and as the first is a list view just one goes,
    // so list remains again.
    if (n > 2 || n < 1)
        n = 2;
    else
        n = IsListView(nh->GetItems()[0].viewKind) ? n - 1 : 2;
    nh->RemoveTail(n);
    return v;
}

TMultiViewChild* TMultiViewMain::FindView(int16_t kind, bool any)
{
    // The current view is preferred; otherwise the first match in the page's list counts. Unless
    // any is set, the view must also be linked.
    if (current && current->attr.viewKind == kind && (any || current->linked)) return current;
    for (int32_t i = 0; i < subWindows.GetCount(); ++i) {
        TMultiViewChild* w = subWindows.GetItems()[i];
        if (w->attr.viewKind == kind && (any || w->linked)) return w;
    }
    return nullptr;
}

bool TMultiViewMain::ShowStockInLinkedViews(VIEW_ATTR_15* a, bool maximise)
{
    bool result = false, posted = false;
    // Notify may switch views; walk a copy of the list.
    std::vector<TMultiViewChild*> list(subWindows.GetItems(), subWindows.GetItems() + subWindows.GetCount());
    for (TMultiViewChild* w : list) {
        // An earlier Notify may have taken this view off the page, so it is checked before its
        // members are read.
        if (!IsSubWindow(w)) continue;
        int16_t k = w->attr.viewKind;
        if (!CarriesList(k) || !w->linked) continue;
        // Each view notified takes over one reference, so one is added per view.
        if (a->stockList) StockListAddRef(a->stockList);
        w->Notify(NOTIFY_SHOW_STOCK, a->stock, int32_t(a->blockId), reinterpret_cast<intptr_t>(a));
        // One view at most is maximised, the first that is not so already. The request is posted
        // so that the zoom happens after the loop.
        if (maximise && !posted && w != maximised) {
            PostMessageA(Handle, WM_VIEW_MAXIMISE, 0, reinterpret_cast<LPARAM>(w));
            posted = true;
        }
        result = IsChart(k);
    }
    return result;
}

// Gives a pane the content named by msg. Attributes come from the newest history entry of that
// kind, or from the kind's defaults, and are then adjusted with the instrument, list and web
// address at hand. News and web pages share one view kind.
void TMultiViewMain::ContentCommand(UINT msg, WPARAM wParam, TMultiViewChild* w)
{
    int16_t target = VIEW_KIND_QUOTELIST;
    const int16_t wk = w->attr.viewKind;
    switch (msg) {
    case WM_VIEW_SHOW_QUOTELIST: target = VIEW_KIND_QUOTELIST; break;
    case WM_VIEW_SHOW_TICK:
    case WM_VIEW_SHOW_MINUTE: target = VIEW_KIND_TREND; break;
    case WM_VIEW_SHOW_KLINE: target = VIEW_KIND_KLINE; break;
    case WM_VIEW_SHOW_TEXT: target = VIEW_KIND_TEXT; break;
    case WM_VIEW_SHOW_NEWS:
    case WM_VIEW_SHOW_WEB: target = VIEW_KIND_NEWS; break;
    case WM_VIEW_SHOW_OPTIONBOARD: target = VIEW_KIND_OPTIONBOARD; break;
    default: return;
    }
    // The kind is already on show, so the view stays. For a trend chart, N16Click is called when
    // its tick mode differs from the one asked for.
    if (wk == target) {
        if (auto* trend = dynamic_cast<TrendChartPort*>(w)) {
            if ((msg == WM_VIEW_SHOW_TICK && !trend->IsTickMode()) || (msg == WM_VIEW_SHOW_MINUTE && trend->IsTickMode()))
                trend->N16Click(nullptr);
        }
        return;
    }
    VIEW_ATTR_15 a;
    uint8_t news = 1;
    char entered[128] = {0};
    bool addressEntered = false;
    if (msg == WM_VIEW_SHOW_WEB) {
        if (ConfigureMgr::Instance()->GetInt(0, "Option", "EnableCreateWebPage", 0) != 1) return;
        ViewHost* host = GetViewHost();
        if (host && host->AskWebAddress(Handle, entered)) {
            entered[127] = 0;
            addressEntered = true;
            // Stored in the old view as well, so the address goes into the history with its
            // attributes. Cancelling the dialog does not end the command; it goes on with news
            // left at 1.
            std::memset(w->attr.webAddress, 0, sizeof(w->attr.webAddress));
            std::memcpy(w->attr.webAddress, entered, std::strlen(entered));
            news = 0;
        }
    }
    bool fromHistory = false;
    for (int32_t i = w->history ? w->history->GetCount() - 1 : -1; i >= 0; --i)
        if (w->history->GetItems()[i].viewKind == target) {
            // Copied because ChangeView edits this history. The old list handle is dropped, as its
            // reference may be gone.
            a = w->history->GetItems()[i];
            a.stockList = 0;
            a.stockListIndex = 0;
            fromHistory = true;
            break;
        }
    if (!fromHistory) InitViewAttr(target, &a);
    // The address the user has just entered wins over one from the history.
    if (addressEntered) {
        std::memset(a.webAddress, 0, sizeof(a.webAddress));
        std::memcpy(a.webAddress, entered, std::strlen(entered));
    }
    // An empty sub-window has no instrument to pass on, so the stored or default one stands.
    if (wk != VIEW_KIND_EMPTY) {
        a.stock = w->attr.stock;
        a.blockId = w->attr.blockId;
    }
    // Only a chart or text view takes a list over; a list built for any other
    // view would never be freed.
    if (CarriesList(target)) {
        int32_t position = 0;
        uint32_t list = w->HandOverList(position);
        a.stockList = list;
        a.stockListIndex = position;
    }
    TMultiViewChild* v = ChangeView(w->pageNode, &a, false, news, true);
    if (auto* trend = dynamic_cast<TrendChartPort*>(v)) {
        v->attr.viewFlags &= ~VIEWFLAG_TREND_TICKS_ONCE;
        // The new chart came up in the other mode. Posting the same message again, now for v,
        // leads to the same-kind branch above, after this command has finished.
        if ((msg == WM_VIEW_SHOW_MINUTE && trend->IsTickMode()) || (msg == WM_VIEW_SHOW_TICK && !trend->IsTickMode()))
            PostMessageA(Handle, msg, 0, reinterpret_cast<LPARAM>(v));
        // wParam, when not zero, names the day whose minutes are to be shown.
        if (msg == WM_VIEW_SHOW_MINUTE && wParam) trend->ShowDay(PACKTIME(wParam));
    }
}

// Steps by handing the chart a made-up Shift+arrow key, so the chart's own key handler does the
// work. Views that are neither candlestick nor trend charts ignore the request.
void TMultiViewMain::StepInstrument(UINT msg, TMultiViewChild* w)
{
    bool next = msg == WM_VIEW_NEXT;
    TShiftState shift;
    shift << ssShift;
    if (w->attr.viewKind == VIEW_KIND_KLINE) {
        WORD key = WORD(next ? VK_RIGHT : VK_LEFT);
        w->FormKeyDown(nullptr, key, shift);
    } else if (auto* trend = dynamic_cast<TrendChartPort*>(w)) {
        // The keys depend on the chart's mode: next is Right in tick mode but Up in minute mode.
        WORD key = trend->IsTickMode() ? WORD(next ? VK_RIGHT : VK_LEFT) : WORD(next ? VK_UP : VK_DOWN);
        w->FormKeyDown(nullptr, key, shift);
    }
}

void TMultiViewMain::MouseMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (msg == WM_MOUSEMOVE) {
        if (maximised) {
            TControl::SetCursor(crDefault);
        } else if (dragging && wParam == MK_LBUTTON && drag.side) {
            // Needs the left button alone: with Ctrl or Shift held wParam differs from MK_LBUTTON,
            // and the move is treated as plain hovering.
            DragSplitter(root, drag, x, y, *this);
        } else {
            int side = 0;
            PageNode* hit = HitTestBorder(root, x, y, side);
            TControl::SetCursor(!hit ? crDefault : side <= 2 ? crHSplit : crVSplit);
        }
    } else if (msg == WM_LBUTTONDOWN) {
        int side = 0;
        // A maximised view covers the borders, so none can be grabbed.
        PageNode* hit = maximised ? nullptr : HitTestBorder(root, x, y, side);
        if (hit) {
            drag = SplitterDrag{hit, side, x, y};
            // Draws the first line of the drag. Capture then keeps the moves coming when the mouse
            // leaves the page.
            DrawDragLine(hit, side, side <= 2 ? x : y);
            dragging = true;
            ::SetCapture(Handle);
        }
    } else if (msg == WM_LBUTTONUP && dragging) {
        drag = SplitterDrag{};
        dragging = false;
        ::ReleaseCapture();
        // Lays the panes out with their sizes after the drag; the repaint also removes what is
        // left of the XOR line.
        LayoutAll();
        Invalidate();
    }
}

void TMultiViewMain::WndProc(TMessage& m)
{
    // Holds a sub-window just for the page's own view messages; for others, such as mouse
    // messages, it must not be used as a pointer. The cases below pass it to IsSubWindow before
    // using it.
    auto* view = reinterpret_cast<TMultiViewChild*>(m.LParam);
    switch (m.Msg) {
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command itself, so they are masked off: 0xF122
        // still counts as SC_RESTORE, 0xF120.
        if ((m.WParam & 0xFFF0) == SC_RESTORE || (m.WParam & 0xFFF0) == SC_MINIMIZE) {
            m.Result = 0;
            return;
        }
        break;
    case WM_KEYDOWN:
        // Keys that reach the page itself are passed on to the current view.
        if (current) PostMessageA(current->Handle, WM_KEYDOWN, m.WParam, m.LParam);
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: MouseMessage(m.Msg, m.WParam, m.LParam); break;
    case WM_VIEW_MAXIMISE:
    case WM_VIEW_RESTORE:
        if (IsSubWindow(view)) Zoom(view, m.Msg == WM_VIEW_MAXIMISE);
        // Zooming hides or shows the other views, so the main window is asked to rebuild the quote
        // subscription.
        if (HWND main = MainWindow()) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
        m.Result = 0;
        return;
    case WM_VIEW_SPLIT_HORIZONTAL:
    case WM_VIEW_SPLIT_VERTICAL:
        if (IsSubWindow(view)) Split(view, m.Msg == WM_VIEW_SPLIT_HORIZONTAL ? 1 : 2);
        m.Result = 0;
        return;
    case WM_VIEW_CLOSE:
        // A maximised view has to be restored before this message closes it.
        if (IsSubWindow(view) && maximised != view) CloseSubWindow(view);
        m.Result = 0;
        return;
    case WM_VIEW_SHOW_QUOTELIST:
    case WM_VIEW_SHOW_TICK:
    case WM_VIEW_SHOW_MINUTE:
    case WM_VIEW_SHOW_KLINE:
    case WM_VIEW_SHOW_TEXT:
    case WM_VIEW_SHOW_NEWS:
    case WM_VIEW_SHOW_WEB:
    case WM_VIEW_SHOW_OPTIONBOARD:
        // A view without a pane cannot be replaced, because ChangeView works on its node.
        if (IsSubWindow(view) && view->pageNode) ContentCommand(m.Msg, m.WParam, view);
        m.Result = 0;
        return;
    case WM_VIEW_BACK:
        if (IsSubWindow(view)) GoBack(view);
        m.Result = 0;
        return;
    case WM_VIEW_PREVIOUS:
    case WM_VIEW_NEXT:
        if (IsSubWindow(view)) StepInstrument(m.Msg, view);
        m.Result = 0;
        return;
    default: break;
    }
    TForm::WndProc(m);
}
