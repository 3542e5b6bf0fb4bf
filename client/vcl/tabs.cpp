// Tab controls of the class library.
#include "vcl/tabs.h"
#include "platform/windows/controls.h"
#include "vcl/grids.h"

#include <algorithm>

namespace {

constexpr int kTabEdge = 9;  // space either side of a tab set's caption

// FillRect leaves out the right and bottom edges, so a rectangle of {0, 0, width, height} covers
// exactly the client area.
void Fill(HDC dc, const RECT& r, TColor c)
{
    HBRUSH b = CreateSolidBrush(ColorToRGB(c));
    ::FillRect(dc, &r, b);
    DeleteObject(b);
}

// LineTo does not draw its end point, so callers pass an end one pixel past the last one they
// want: (0, 0) to (width_, 0) colours x = 0 to width_ - 1.
void Line(HDC dc, int x0, int y0, int x1, int y1, TColor c)
{
    HPEN p = CreatePen(PS_SOLID, 1, ColorToRGB(c));
    HGDIOBJ old = SelectObject(dc, p);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    // The pen must leave the DC before it is deleted, because GDI will not free an object that is
    // still selected.
    SelectObject(dc, old);
    DeleteObject(p);
}

void DrawCaption(TCanvas* canvas, TFont* font, const TRect& r, const AnsiString& text)
{
    canvas->Font->Assign(*font);
    // A clear brush keeps the text background from painting over the face drawn beneath; solid is
    // restored for whoever uses the canvas next.
    canvas->Brush->SetStyle(bsClear);
    TSize s = canvas->TextExtent(text);
    // Centred both ways: a 42 pixel text in a 60 pixel rectangle starts 9 pixels in. A text wider
    // than the rectangle gives a negative offset and sticks out on both sides.
    canvas->TextOut(r.left + (r.Width() - s.cx) / 2, r.top + (r.Height() - s.cy) / 2, text);
    canvas->Brush->SetStyle(bsSolid);
}

}  // namespace

// Measures on a memory DC, so layout needs no window handle. Returns 0 when no DC can be made; the
// old font goes back in before the DC is deleted.
int MeasureText(TFont* font, const AnsiString& text)
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, font->GetHandle());
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &s);
    SelectObject(dc, old);
    DeleteDC(dc);
    return s.cx;
}

// ---- TTabSet ----

TTabSet::TTabSet(TComponent* owner) : TCustomControl(owner), Tabs(new TStringList), tabs_(static_cast<TStringList*>(Tabs))
{
    // Keeps both indexes inside the list after any edit, without asking CanChange. With tab 2 of 3
    // selected, deleting one leaves a count of 2 and the selection moves to 1; an emptied list
    // gives tabIndex_ -1 and firstIndex_ 0.
    tabs_->OnChange = [this](TObject*) {
        if (tabIndex_ >= tabs_->GetCount()) tabIndex_ = tabs_->GetCount() - 1;
        if (firstIndex_ >= tabs_->GetCount()) firstIndex_ = std::max(0, tabs_->GetCount() - 1);
        Invalidate();
    };
    SetBounds(0, 0, 185, 21);
}

// The list's handler holds this, so it is unhooked before members are destroyed and the list
// cannot call back into a dying control.
TTabSet::~TTabSet() { tabs_->OnChange = nullptr; }

// Clicks and code both come through here, so an OnChange handler can refuse either. The index is
// stored only after consent.
void TTabSet::SetTabIndex(int index)
{
    if (index == tabIndex_ || index < -1 || index >= tabs_->GetCount()) return;
    if (!CanChange(index)) return;
    tabIndex_ = index;
    Invalidate();
}

bool TTabSet::CanChange(int newIndex)
{
    bool allow = true;
    if (OnChange) OnChange(this, newIndex, allow);
    return allow;
}

void TTabSet::SetStartMargin(int m)
{
    startMargin_ = std::max(m, 0);
    Invalidate();
}

void TTabSet::SetEndMargin(int m)
{
    endMargin_ = std::max(m, 0);
    Invalidate();
}

void TTabSet::SetFirstIndex(int i)
{
    // The max(1, ...) lets 0 through on an empty set, where a plain count test would refuse every
    // value.
    if (i < 0 || i >= std::max(1, tabs_->GetCount())) return;
    firstIndex_ = i;
    Invalidate();
}

void TTabSet::SetSelectedColor(TColor c)
{
    selectedColor_ = c;
    Invalidate();
}

void TTabSet::SetUnselectedColor(TColor c)
{
    unselectedColor_ = c;
    Invalidate();
}

void TTabSet::SetStyle(TTabStyle s)
{
    style_ = s;
    Invalidate();
}

void TTabSet::SetTabHeight(int h)
{
    tabHeight_ = std::max(h, 1);
    Invalidate();
}

// A 40 pixel caption gives 58. In owner-draw style the handler receives that width by reference
// and may replace it.
int TTabSet::MeasureTab(int index)
{
    int w = MeasureText(Font, tabs_->Get(index)) + 2 * kTabEdge;
    if (style_ == tsOwnerDraw && OnMeasureTab) OnMeasureTab(this, index, w);
    return w;
}

// Works out the visible tabs afresh on each call; painting, hit testing and ItemRect all use it,
// so they agree and there is no cache to reset. OnMeasureTab may therefore run several times for
// one tab and should give a steady answer.
TTabSet::Layout TTabSet::Lay()
{
    Layout l;
    int n = tabs_->GetCount();
    int total = startMargin_;
    for (int i = firstIndex_; i < n; ++i) total += MeasureTab(i);
    // Once scrolled, the buttons stay even if the remaining tabs would fit, since they are the way
    // back. For example, at width 185 with margins 5 and 15, three 60 pixel tabs total 185, over
    // the 170 available. The limit becomes 185 - 32 = 153, and two tabs are shown, ending at 125.
    l.scroller = firstIndex_ > 0 || total > width_ - endMargin_;
    int limit = l.scroller ? width_ - kScroller : width_ - endMargin_;
    int x = startMargin_;
    int h = std::min(tabHeight_, height_);
    for (int i = firstIndex_; i < n; ++i) {
        int w = MeasureTab(i);
        // Tabs are shown whole or not at all, and the first that does not fit ends the row, even
        // if a later one is narrower.
        if (x + w > limit) break;
        l.tabs.emplace_back(i, TRect(x, 0, x + w, h));
        x += w;
    }
    return l;
}

int TTabSet::ItemAtPos(TPoint p)
{
    for (auto& [i, r] : Lay().tabs)
        if (r.Contains(p)) return i;
    return -1;
}

TRect TTabSet::ItemRect(int index)
{
    for (auto& [i, r] : Lay().tabs)
        if (i == index) return r;
    return TRect();
}

void TTabSet::Paint()
{
    HDC dc = Canvas->GetHandle();
    if (!dc) return;
    Fill(dc, RECT{0, 0, width_, height_}, color_);
    Line(dc, 0, 0, width_, 0, clBtnShadow);
    Layout l = Lay();
    for (auto& [i, r] : l.tabs) {
        bool selected = i == tabIndex_;
        // The selected face starts at row 0 and so covers the shadow line drawn across the top,
        // which opens the tab to whatever lies above; the others start at row 1 and leave the line
        // showing.
        TRect face(r.left, selected ? 0 : 1, r.right, r.bottom);
        Fill(dc, face, selected ? selectedColor_ : unselectedColor_);
        Line(dc, r.left, face.top, r.left, r.bottom - 1, clBtnHighlight);
        Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, clBtnShadow);
        Line(dc, r.right - 1, face.top, r.right - 1, r.bottom, clBtnShadow);
        if (style_ == tsOwnerDraw && OnDrawTab) {
            Canvas->Brush->SetColor(selected ? selectedColor_ : unselectedColor_);
            Canvas->Font->Assign(*font_);
            OnDrawTab(this, Canvas, r, i, selected);
        } else DrawCaption(Canvas, font_.get(), r, tabs_->Get(i));
    }
    if (l.scroller) {
        TRect left(width_ - kScroller, 1, width_ - kScroller / 2, std::min(tabHeight_, height_));
        TRect right(width_ - kScroller / 2, 1, width_, left.bottom);
        for (auto [r, t] : {std::pair{left, "<"}, std::pair{right, ">"}}) {
            Fill(dc, r, clBtnFace);
            Canvas->Brush->SetColor(clBtnShadow);
            Canvas->FrameRect(r);
            DrawCaption(Canvas, font_.get(), r, t);
        }
    }
}

void TTabSet::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        Layout l = Lay();
        if (l.scroller && x >= width_ - kScroller && y < tabHeight_) {
            // The left half steps back until the first tab is reached. The right half steps on
            // only while the last tab laid out is not the last in the list.
            if (x < width_ - kScroller / 2) {
                if (firstIndex_ > 0) SetFirstIndex(firstIndex_ - 1);
            } else if (!l.tabs.empty() && l.tabs.back().first < tabs_->GetCount() - 1)
                SetFirstIndex(firstIndex_ + 1);
        } else {
            for (auto& [i, r] : l.tabs)
                if (r.Contains(TPoint(x, y))) SetTabIndex(i);
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

// ---- TCustomTabControl ----

TCustomTabControl::TCustomTabControl(TComponent* owner) : TCustomControl(owner)
{
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
}

// Sets the index without events; MouseDown is what raises them. Virtual because TPageControl has
// to turn the index into a page.
void TCustomTabControl::SetTabIndex(int index)
{
    if (index < -1 || index >= TabCount() || index == tabIndex_) return;
    tabIndex_ = index;
    Invalidate();
}

void TCustomTabControl::SetTabHeight(int h)
{
    tabHeight_ = std::max(h, 1);
    Invalidate();
}

// Adds up the widths of the tabs before this one, starting at x = 2. With captions 30 and 50 wide,
// tab 0 spans 2 to 44 and tab 1 spans 44 to 106. An invalid index gives an empty rectangle.
TRect TCustomTabControl::TabRect(int index)
{
    if (index < 0 || index >= TabCount()) return TRect();
    int x = 2;
    for (int i = 0; i < TabCount(); ++i) {
        int w = MeasureText(Font, TabText(i)) + 12;
        if (i == index) return TRect(x, 2, x + w, 2 + tabHeight_);
        x += w;
    }
    return TRect();
}

int TCustomTabControl::IndexOfTabAt(int x, int y)
{
    for (int i = 0; i < TabCount(); ++i)
        if (TabRect(i).Contains(TPoint(x, y))) return i;
    return -1;
}

// At 289 x 193 with 20 pixel tabs the top is 22 and the area is (4, 26, 285, 189). Without tabs
// the frame starts at 0. The max calls keep the size from going negative in a tiny control.
TRect TCustomTabControl::GetDisplayRect() const
{
    int top = TabCount() > 0 ? tabHeight_ + 2 : 0;
    return TRect(4, top + 4, std::max(4, width_ - 4), std::max(top + 4, height_ - 4));
}

bool TCustomTabControl::CanChange()
{
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    return allow;
}

void TCustomTabControl::Change()
{
    if (OnChange) OnChange(this);
}

void TCustomTabControl::Paint()
{
    HDC dc = Canvas->GetHandle();
    if (!dc) return;
    Fill(dc, RECT{0, 0, width_, height_}, color_);
    // Must match the top used in GetDisplayRect, or the pages would not line up with the frame.
    int top = TabCount() > 0 ? tabHeight_ + 2 : 0;
    // The page frame.
    Line(dc, 0, top, width_ - 1, top, clBtnHighlight);
    Line(dc, 0, top, 0, height_ - 1, clBtnHighlight);
    Line(dc, width_ - 1, top, width_ - 1, height_, cl3DDkShadow);
    Line(dc, 0, height_ - 1, width_ - 1, height_ - 1, cl3DDkShadow);
    for (int i = 0; i < TabCount(); ++i) {
        TRect r = TabRect(i);
        bool selected = i == tabIndex_;
        // Grown by one row at the bottom, the selected tab covers the frame's top line: a 20 pixel
        // tab ends at 22, the line lies on row 22, and the fill now reaches it. Tab and page then
        // look joined.
        if (selected) r = TRect(r.left - 2, r.top - 2, r.right + 2, r.bottom + 1);
        Fill(dc, r, color_);
        Line(dc, r.left, r.bottom - 1, r.left, r.top, clBtnHighlight);
        Line(dc, r.left, r.top, r.right - 1, r.top, clBtnHighlight);
        Line(dc, r.right - 1, r.top, r.right - 1, r.bottom, cl3DDkShadow);
        DrawCaption(Canvas, font_.get(), r, TabText(i));
    }
}

void TCustomTabControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        int i = IndexOfTabAt(x, y);
        // OnChanging runs while the old index is current and may refuse; OnChange follows once the
        // new one is set. Clicking the selected tab raises neither.
        if (i >= 0 && i != tabIndex_ && CanChange()) {
            SetTabIndex(i);
            Change();
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

// ---- TTabControl ----

TTabControl::TTabControl(TComponent* owner)
    : TCustomTabControl(owner), Tabs(new TStringList), tabs_(static_cast<TStringList*>(Tabs))
{
    // Unlike TTabSet, a list that has tabs always gets a selection after an edit: -1 becomes 0
    // with the first tab added. No events are raised.
    tabs_->OnChange = [this](TObject*) {
        if (tabIndex_ >= tabs_->GetCount()) tabIndex_ = tabs_->GetCount() - 1;
        if (tabIndex_ < 0 && tabs_->GetCount() > 0) tabIndex_ = 0;
        Invalidate();
    };
}

TTabControl::~TTabControl() { tabs_->OnChange = nullptr; }

int TTabControl::TabCount() const { return tabs_->GetCount(); }
AnsiString TTabControl::TabText(int index) const { return tabs_->Get(index); }

// ---- TTabSheet ----

TTabSheet::TTabSheet(TComponent* owner) : TCustomControl(owner) { visible_ = false; }

// Leaves the page control first, so its list keeps no pointer to a destroyed sheet.
TTabSheet::~TTabSheet()
{
    if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* p)
{
    if (p == pageControl_) return;
    if (pageControl_) pageControl_->RemovePage(this);
    // Has to be set before InsertPage, which may activate the page: SetActivePage ignores a page
    // whose pageControl_ is not that control.
    pageControl_ = p;
    SetParent(p);
    if (p) p->InsertPage(this);
}

void TTabSheet::SetTabVisible(bool v)
{
    if (v == tabVisible_) return;
    tabVisible_ = v;
    if (pageControl_) pageControl_->TabsChanged();
}

int TTabSheet::GetPageIndex() const
{
    if (!pageControl_) return -1;
    auto& p = pageControl_->pages_;
    return int(std::find(p.begin(), p.end(), this) - p.begin());
}

// Counts only pages with a visible tab, while GetPageIndex counts them all. With pages A, B (tab
// hidden) and C, C has page index 2 but tab index 1; B has tab index -1.
int TTabSheet::GetTabIndexOfSheet() const
{
    if (!pageControl_) return -1;
    auto shown = pageControl_->Shown();
    auto it = std::find(shown.begin(), shown.end(), this);
    return it == shown.end() ? -1 : int(it - shown.begin());
}

void TTabSheet::SetText(AnsiString t)
{
    TCustomControl::SetText(std::move(t));
    if (pageControl_) pageControl_->Invalidate();
}

void TTabSheet::Paint()
{
    Canvas->Brush->SetStyle(bsSolid);
    Canvas->Brush->SetColor(color_);
    Canvas->FillRect(GetClientRect());
}

// ---- TPageControl ----

TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner) {}

TPageControl::~TPageControl()
{
    // Sheets freed after the control must not call RemovePage on it from their destructor.
    for (TTabSheet* p : pages_) p->pageControl_ = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const
{
    if (index < 0 || index >= int(pages_.size())) throw std::out_of_range("Page index out of range");
    return pages_[size_t(index)];
}

std::vector<TTabSheet*> TPageControl::Shown() const
{
    std::vector<TTabSheet*> v;
    for (TTabSheet* p : pages_)
        if (p->tabVisible_) v.push_back(p);
    return v;
}

int TPageControl::TabCount() const { return int(Shown().size()); }
AnsiString TPageControl::TabText(int index) const { return Shown()[size_t(index)]->text_; }

void TPageControl::InsertPage(TTabSheet* page)
{
    pages_.push_back(page);
    if (!active_) SetActivePage(page);
    // Still needed when another page is already active: the new one must be sized and hidden.
    TabsChanged();
}

void TPageControl::RemovePage(TTabSheet* page)
{
    // Taken out of the list before a successor is looked for, so Shown cannot offer the same page
    // again. The successor is the first shown page, not the neighbour.
    pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
    if (active_ == page) {
        active_ = nullptr;
        auto shown = Shown();
        if (!shown.empty()) SetActivePage(shown.front());
    }
    TabsChanged();
}

// Here tabIndex_ is derived from active_, never the other way round, so it is recomputed whenever
// pages come, go, or change tab visibility.
void TPageControl::TabsChanged()
{
    tabIndex_ = active_ ? active_->GetTabIndexOfSheet() : -1;
    PlacePages();
    Invalidate();
}

void TPageControl::PlacePages()
{
    TRect d = GetDisplayRect();
    for (TTabSheet* p : pages_) {
        p->SetBounds(d.left, d.top, d.Width(), d.Height());
        p->SetVisible(p == active_);
    }
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    if (page && page->pageControl_ != this) return;
    if (page == active_) return;
    active_ = page;
    TabsChanged();
}

int TPageControl::GetActivePageIndex() const { return active_ ? active_->GetPageIndex() : -1; }

// An index out of range clears the active page, whereas SetTabIndex ignores one.
void TPageControl::SetActivePageIndex(int index)
{
    if (index < 0 || index >= int(pages_.size())) SetActivePage(nullptr);
    else SetActivePage(pages_[size_t(index)]);
}

// Translates a tab position into a page; tabIndex_ itself is then updated by TabsChanged.
void TPageControl::SetTabIndex(int index)
{
    auto shown = Shown();
    if (index < -1 || index >= int(shown.size())) return;
    SetActivePage(index < 0 ? nullptr : shown[size_t(index)]);
}

void TPageControl::Change() { TCustomTabControl::Change(); }

void TPageControl::WndProc(TMessage& m)
{
    // The base handles the new size first, since PlacePages computes from width_ and height_.
    TCustomTabControl::WndProc(m);
    if (m.Msg == WM_SIZE) PlacePages();
}

// Answers the three tab messages from this class's own fields and layout; everything else goes to
// the base.
void TCustomTabControl::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case TCM_GETITEMCOUNT: m.Result = TabCount(); return;
    case TCM_GETCURSEL: m.Result = tabIndex_; return;
    case TCM_GETITEMRECT: {
        int index = int(m.WParam);
        auto* r = reinterpret_cast<RECT*>(m.LParam);
        if (!r || index < 0 || index >= TabCount()) {
            m.Result = FALSE;
            return;
        }
        TRect t = TabRect(index);
        *r = RECT{t.left, t.top, t.right, t.bottom};
        m.Result = TRUE;
        return;
    }
    default: break;
    }
    TCustomControl::WndProc(m);
}
