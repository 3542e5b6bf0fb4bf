/*
 * Lays out, hit-tests and paints a row of tabs and, when they do not fit, two scroll cells at its
 * right end. WndProc sorts the messages and passes those it does not finish to TTabSet. OnPaint
 * settles overflow and first; ShownTabs turns these two into cells, and GetItemRect and ItemAtPosI
 * search the same cells, so hits and picture agree. Mouse moves and scrolling change hot or first,
 * invalidate and force the paint at once.
 */
#include "uitoolkit/vemotabset.h"
#include "uitoolkit/paint_message.h"

TVemoTabSet::TVemoTabSet(TComponent* owner) : TTabSet(owner) {}

// Cells run from first without gaps and stop at the first tab that would pass Available(), so no
// tab is shown cut. With StartMargin 0, width 100 and overflow set, 72 pixels are free: two tabs
// of 36 (two-byte captions) fit exactly and a third is left out.
std::vector<std::pair<int, RECT>> TVemoTabSet::ShownTabs()
{
    std::vector<std::pair<int, RECT>> v;
    int x = StartMargin, avail = Available(), h = Height;
    for (int i = std::max(first, 0); i < Tabs->GetCount(); ++i) {
        int w = TabWidthOf(Tabs->Get(i));
        if (x + w > avail) break;
        v.emplace_back(i, RECT{x, 0, x + w, h});
        x += w;
    }
    return v;
}

bool TVemoTabSet::GetItemRect(int index, RECT* rect)
{
    if (index < first || index >= Tabs->GetCount()) return false;
    for (auto& [i, r] : ShownTabs())
        if (i == index) {
            if (rect) *rect = r;
            return true;
        }
    return false;
}

int TVemoTabSet::ItemAtPosI(int x, int y, int* offset)
{
    if (x < StartMargin || y < 0 || y >= Height) return kNone;
    // The cells are in order from left to right, so the first one ending beyond x is the hit. The
    // scroll cells are tested after the tabs, and only if the last paint found an overflow.
    for (auto& [i, r] : ShownTabs())
        if (r.right > x) {
            if (offset) *offset = r.right - x;
            return i;
        }
    if (!overflow) return kNone;
    int w = Width;
    if (x >= w - kScrollCell) return kScrollRight;
    if (x >= w - kScrollArea) return kScrollLeft;
    return kNone;
}

void TVemoTabSet::WndProc(TMessage& m)
{
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    switch (m.Msg) {
    case WM_CREATE: OnCreate(); break;
    case WM_PAINT:
        // OnPaint calls OnDrawBackGround without testing it, so it may run only when the handler
        // is set; otherwise TTabSet paints.
        if (OnDrawBackGround) {
            PaintWindow(GetHandle(), m, [this](HDC dc) { OnPaint(dc); });
            return;
        }
        break;
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_MOUSEMOVE: OnMouseMoveI(m.WParam, x, y); break;
    case WM_LBUTTONDOWN:
        if (OnLButtonDown) {
            OnLButtonDownI(x, y);
            m.Result = 0;
            return;
        }
        break;
    case WM_LBUTTONUP: OnLButtonUpI(); break;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(x, y); break;
    case WM_MOUSELEAVE:
        OnMouseLeaveI();
        m.Result = 0;
        return;
    default: break;
    }
    TTabSet::WndProc(m);
}

void TVemoTabSet::OnPaint(HDC dc)
{
    int w = Width, h = Height, n = Tabs->GetCount();
    overflow = 0;
    int x = StartMargin;
    // Overflow is judged against the full width, since the scroll cells take no room while
    // everything fits. It must be known before ShownTabs runs, because Available() reads it.
    for (int i = 0; i < n; ++i) {
        x += TabWidthOf(Tabs->Get(i));
        if (x > w) overflow = 1;
    }
    if (!overflow) first = 0;
    else if (first > 0) {
        // Scroll back when space has become free at the right.
        x = StartMargin;
        bool allFit = true;
        // Example: width 200, StartMargin 0, five tabs of 48 and first = 3. Tabs 3 and 4 need 96
        // of the 172 free pixels, tab 2 makes 144 and is taken back in, tab 1 would make 192, so
        // first ends at 2.
        for (int i = first; i < n && allFit; ++i) {
            x += TabWidthOf(Tabs->Get(i));
            if (x > w - kScrollArea) allFit = false;
        }
        if (allFit)
            for (int k = first - 1; k >= 0; --k) {
                x += TabWidthOf(Tabs->Get(k));
                if (x > w - kScrollArea) break;
                --first;
            }
    }
    RECT all{0, 0, w, h};
    OnDrawBackGround(this, dc, &all);
    if (!OnDrawItem) return;
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "宋体");
    HGDIOBJ oldFont = SelectObject(dc, font);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    for (auto& [i, r] : ShownTabs()) {
        // The handler gets a pointer to a copy, so it may change the rectangle without touching
        // the layout.
        RECT cell = r;
        OnDrawItem(this, dc, &cell, Tabs->Get(i), i == TabIndex, i == hot);
    }
    if (overflow) {
        RECT left{w - kScrollArea, 0, w - kScrollCell, h}, right{w - kScrollCell, 0, w, h};
        OnDrawItem(this, dc, &left, "<", false, hot == kScrollLeft);
        OnDrawItem(this, dc, &right, ">", false, hot == kScrollRight);
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

void TVemoTabSet::InvalidateElement(int element)
{
    HWND hwnd = GetHandle();
    if (!hwnd || element == kNone) return;
    int w = Width, h = Height;
    RECT r;
    if (element == kScrollLeft) r = RECT{w - kScrollArea, 0, w - kScrollCell, h};
    else if (element == kScrollRight) r = RECT{w - kScrollCell, 0, w, h};
    else if (GetItemRect(element, &r)) r.left -= 1;  // the tab's left edge line
    else return;
    InvalidateRect(hwnd, &r, FALSE);
}

void TVemoTabSet::OnMouseMoveI(WPARAM, int x, int y)
{
    // Windows sends one WM_MOUSELEAVE for each request, so tracking is cleared on leaving and the
    // next move asks again.
    if (!tracking) {
        tracking = 1;
        TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetHandle(), HOVER_DEFAULT};
        TrackMouseEvent(&t);
    }
    int item = ItemAtPosI(x, y, nullptr);
    if (item == hot) return;
    InvalidateElement(hot);
    InvalidateElement(item);
    // hot must be set before UpdateWindow, which paints at once and compares each element with
    // hot.
    hot = item;
    UpdateWindow(GetHandle());
}

void TVemoTabSet::OnMouseLeaveI()
{
    tracking = 0;
    if (hot == kNone) return;
    hot = kNone;
    InvalidateRect(GetHandle(), nullptr, FALSE);
    UpdateWindow(GetHandle());
}

void TVemoTabSet::Scroll(int element)
{
    if (element == kScrollLeft && first > 0) {
        --first;
    } else if (element == kScrollRight) {
        // Scrolling right is allowed only while some tab from first on ends past the free width;
        // otherwise the row would move although its end is already visible.
        int x = StartMargin, avail = Available();
        bool rest = false;
        for (int i = first; i < Tabs->GetCount() && !rest; ++i) {
            x += TabWidthOf(Tabs->Get(i));
            if (x > avail) rest = true;
        }
        if (!rest) return;
        ++first;
    } else return;
    InvalidateRect(GetHandle(), nullptr, FALSE);
    UpdateWindow(GetHandle());
}

int TVemoTabSet::OnLButtonDownI(int x, int y)
{
    int offset = 0;
    int item = ItemAtPosI(x, y, &offset);
    // OnLButtonDown is called untested here; WndProc makes sure it is set.
    if (item >= 0) return OnLButtonDown(this, item, offset) ? 1 : 0;
    Scroll(item);
    return 0;
}

bool TVemoTabSet::OnLButtonDblClk(int x, int y)
{
    // The second press of a quick pair arrives as a double click, so it has to scroll too.
    int item = ItemAtPosI(x, y, nullptr);
    if (item >= 0) return true;
    Scroll(item);
    return false;
}
