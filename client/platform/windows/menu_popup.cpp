// Pop-up menu windows of the class "#32768": layout, drawing, the menu loop
// of TrackPopupMenu (mouse, keys, sub-menus) and the context-menu message
// of the default window procedure.
#include "platform/canvas/gdi.h"
#include "platform/base/gbk.h"
#include "platform/windows/app.h"
#include "platform/windows/keys.h"
#include "platform/windows/menu.h"
#include "platform/windows/menu_internal.h"
#include "platform/windows/window.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <unordered_map>

namespace {

using menuimpl::Item;
using menuimpl::Popup;

// Layout of an item row, in pixels: the check-mark column on the left, the
// sub-menu arrow column on the right, the gap before a key text.
constexpr int kCheckColumn = 20;
constexpr int kArrowColumn = 20;
constexpr int kKeyGap = 16;
constexpr int kSeparatorHeight = 9;
constexpr int kMinItemHeight = 19;
constexpr int kBarBreakGap = 5;  // room for the line between columns
// Frame of a menu window: a 1-pixel border and a 2-pixel margin.
constexpr int kFrame = 3;
// Timers belong to a window, so each popup can use this same id. OnMouse starts the timer and
// OnHoverTimer ends it.
constexpr UINT_PTR kHoverTimer = 1;

// Owns the state of the open popups. The states are held by pointer, so a Popup* stays valid while
// other windows are added or removed, and dies only when ClosePopup erases its entry.
std::unordered_map<HWND, std::unique_ptr<Popup>> g_popups;
// The state of the popup whose window is being created. Its handle is not in g_popups yet, so the
// menu procedure picks the state up from here at WM_NCCREATE.
Popup* g_creating = nullptr;

// Shared by pop-up menus and menu bars. TrackPopupMenu and the bar's tracking code reset it before
// and after use, and its active flag keeps a second menu from starting.
menuimpl::Tracking g_track;

COLORREF MenuBack() { return GetSysColor(COLOR_WINDOW); }

Popup* PopupOf(HWND hwnd)
{
    auto it = g_popups.find(hwnd);
    return it == g_popups.end() ? nullptr : it->second.get();
}

// Where the item rectangles start in client coordinates: without a frame
// around the client area the menu draws its frame inside.
int Origin(HWND hwnd)
{
    RECT w, c;
    if (!GetWindowRect(hwnd, &w) || !GetClientRect(hwnd, &c)) return 0;
    // Equal window and client sizes mean that WM_NCCALCSIZE took no frame away. A 106 by 60 window
    // with a 100 by 54 client gives 0; with a 106 by 60 client it gives 3.
    return (w.right - w.left == c.right && w.bottom - w.top == c.bottom) ? kFrame : 0;
}

int TextHeight(HDC dc)
{
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    return tm.tmHeight;
}

int TextWidth(HDC dc, const std::string& s)
{
    SIZE sz{0, 0};
    if (!s.empty()) GetTextExtentPoint32A(dc, s.data(), int(s.size()), &sz);
    return sz.cx;
}

// Lays the items out in columns; returns the window size.
SIZE Layout(Popup* p)
{
    menuimpl::Menu* m = menuimpl::Find(p->menu);
    p->rects.clear();
    // A menu that no longer exists still gets a size, that of the bare frame.
    if (!m) return SIZE{2 * kFrame, 2 * kFrame};
    HDC dc = CreateCompatibleDC(nullptr);
    struct Col {
        size_t first, last;  // items [first, last)
        int label = 0, keys = 0, height = 0;
        bool barBreak = false;
    };
    std::vector<Col> cols;
    std::vector<int> heights(m->items.size(), 0);
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        // An item with a break flag is the first one of its new column, not the last of the old
        // one.
        if (cols.empty() || (it.type & (MFT_MENUBREAK | MFT_MENUBARBREAK))) {
            // Each column is first assumed to run to the end of the menu; the next break cuts it
            // off just before the item that breaks.
            if (!cols.empty()) cols.back().last = i;
            cols.push_back(Col{i, m->items.size()});
            cols.back().barBreak = i > 0 && (it.type & MFT_MENUBARBREAK);
        }
        Col& c = cols.back();
        // A separator adds height but no width, so its column is as wide as the texts of the other
        // items need.
        if (it.type & MFT_SEPARATOR) {
            heights[i] = kSeparatorHeight;
        } else {
            // Measured in the font DrawItem will use, since a bold default item can be wider than
            // the same text in the normal font.
            SelectObject(dc, menuimpl::MenuFont((it.state & MFS_DEFAULT) != 0));
            menuimpl::Label l = menuimpl::SplitLabel(it.text);
            c.label = std::max(c.label, TextWidth(dc, l.text));
            c.keys = std::max(c.keys, TextWidth(dc, l.keys));
            heights[i] = std::max(kMinItemHeight, TextHeight(dc) + 6);
        }
    }
    DeleteDC(dc);
    p->rects.assign(m->items.size(), RECT{0, 0, 0, 0});
    int x = 0, bottom = 0;
    for (Col& c : cols) {
        if (c.barBreak) x += kBarBreakGap;
        // Every row gets the full width of its column. With a label of 60 and keys of 40 that is
        // 20 + 60 + 16 + 40 + 20 = 156; with no key text in the column the gap goes too, leaving
        // 100.
        int width = kCheckColumn + c.label + (c.keys ? kKeyGap + c.keys : 0) + kArrowColumn;
        int y = 0;
        for (size_t i = c.first; i < c.last; ++i) {
            p->rects[i] = RECT{x, y, x + width, y + heights[i]};
            y += heights[i];
        }
        bottom = std::max(bottom, y);
        x += width;
    }
    // The content size leaves the frame out, like the rectangles, which start at 0, 0. Only the
    // returned window size has it added.
    p->contentW = x;
    p->contentH = bottom;
    return SIZE{x + 2 * kFrame, bottom + 2 * kFrame};
}

void EnsureLayout(Popup* p)
{
    menuimpl::Menu* m = menuimpl::Find(p->menu);
    // Only the counts are compared. A change of text or flags alone keeps the old rectangles until
    // MN_SIZEWINDOW runs Layout again.
    if (m && p->rects.size() != m->items.size()) Layout(p);
}

// An item's rectangle in the window's client coordinates.
RECT ClientRectOfItem(Popup* p, int index)
{
    EnsureLayout(p);
    // An index of -1 (nothing selected) or past the end gives an empty rectangle, which Select
    // relies on.
    if (index < 0 || size_t(index) >= p->rects.size()) return RECT{0, 0, 0, 0};
    RECT r = p->rects[size_t(index)];
    int o = Origin(p->hwnd);
    return RECT{r.left + o, r.top + o, r.right + o, r.bottom + o};
}

void FillSolid(HDC dc, const RECT& r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF c)
{
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    // The old pen goes back first, because a pen must not be deleted while it is selected into a
    // context.
    SelectObject(dc, old);
    DeleteObject(pen);
}

void DrawItem(HDC dc, const Item& it, const RECT& r, bool selected)
{
    if (it.type & MFT_SEPARATOR) {
        FillSolid(dc, r, MenuBack());
        // The row is 9 pixels high, so the line lies 4 below its top. The selection colour plays
        // no part here, as Select turns a separator into no selection.
        int y = r.top + (r.bottom - r.top) / 2;
        Line(dc, r.left + 1, y, r.right - 1, y, GetSysColor(COLOR_BTNSHADOW));
        return;
    }
    bool grayed = (it.state & MFS_GRAYED) != 0;
    FillSolid(dc, r, selected ? GetSysColor(COLOR_HIGHLIGHT) : MenuBack());
    // Gray wins over the highlight text colour: a grayed item can be selected, but its text still
    // shows that it cannot be chosen.
    COLORREF fg = grayed ? GetSysColor(COLOR_GRAYTEXT)
                         : GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    HGDIOBJ oldFont = SelectObject(dc, menuimpl::MenuFont((it.state & MFS_DEFAULT) != 0));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, fg);
    menuimpl::Label l = menuimpl::SplitLabel(it.text);
    int th = TextHeight(dc);
    int ty = r.top + (r.bottom - r.top - th) / 2;
    int tx = r.left + kCheckColumn;
    if (!l.text.empty()) TextOutA(dc, tx, ty, l.text.data(), int(l.text.size()));
    if (l.mnemonicAt >= 0) {
        // The marked character may take two bytes in GBK. Both must be measured together, or the
        // underline would cover half a character.
        size_t n = IsGbkLeadByte(static_cast<unsigned char>(l.text[size_t(l.mnemonicAt)])) ? 2 : 1;
        // The underline starts after the width of the text before the marked character. With 12
        // pixels of text before it and a character 7 wide, it runs from tx + 12 up to, not
        // including, tx + 19.
        int ux = tx + TextWidth(dc, l.text.substr(0, size_t(l.mnemonicAt)));
        int uw = TextWidth(dc, l.text.substr(size_t(l.mnemonicAt), n));
        Line(dc, ux, ty + th - 1, ux + uw, ty + th - 1, fg);
    }
    if (!l.keys.empty()) {
        // Key texts are aligned on the right, so they all end where the arrow column begins,
        // whatever their length.
        int kx = r.right - kArrowColumn - TextWidth(dc, l.keys);
        TextOutA(dc, kx, ty, l.keys.data(), int(l.keys.size()));
    }
    int cy = r.top + (r.bottom - r.top) / 2;
    if (it.state & MFS_CHECKED) {
        int cx = r.left + kCheckColumn / 2;
        if (it.type & MFT_RADIOCHECK) {
            // A round dot, drawn row by row.
            static const int half[] = {1, 2, 3, 3, 3, 3, 2, 1};
            for (int row = 0; row < 8; ++row)
                Line(dc, cx - half[row], cy - 4 + row, cx + half[row], cy - 4 + row, fg);
        } else {
            // A tick, two pixels thick.
            for (int d = 0; d < 2; ++d) {
                // With the centre at (10, 9) the first pass goes from (6, 8) down to (9, 11) and
                // up towards (15, 5); the second pass repeats it one pixel lower.
                Line(dc, cx - 4, cy - 1 + d, cx - 1, cy + 2 + d, fg);
                Line(dc, cx - 1, cy + 2 + d, cx + 5, cy - 4 + d, fg);
            }
        }
    }
    if (it.sub) {
        // A right-pointing arrow of 4 columns.
        int ax = r.right - kArrowColumn / 2 - 2;
        // LineTo leaves out its end point, so the columns are 7, 5, 3 and 1 pixels high, all
        // centred on cy.
        for (int col = 0; col < 4; ++col) Line(dc, ax + col, cy - 3 + col, ax + col, cy + 4 - col, fg);
    }
    SelectObject(dc, oldFont);
}

void Draw(Popup* p, HDC dc)
{
    menuimpl::Menu* m = menuimpl::Find(p->menu);
    EnsureLayout(p);
    RECT client;
    GetClientRect(p->hwnd, &client);
    FillSolid(dc, client, MenuBack());
    int o = Origin(p->hwnd);
    // A nonzero origin means the window has no frame of its own, so the border is drawn here,
    // inside the client area.
    if (o) {
        HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        FrameRect(dc, &client, b);
        DeleteObject(b);
    }
    if (!m) return;
    for (size_t i = 0; i < m->items.size() && i < p->rects.size(); ++i) {
        RECT r{p->rects[i].left + o, p->rects[i].top + o, p->rects[i].right + o, p->rects[i].bottom + o};
        DrawItem(dc, m->items[i], r, int(i) == p->selected);
        if (i > 0 && (m->items[i].type & MFT_MENUBARBREAK)) {
            // The middle of the 5-pixel gap before the column: if it starts at 100, the gap covers
            // 95 to 99 and the line is at 97.
            int x = r.left - kBarBreakGap / 2 - 1;
            Line(dc, x, o, x, o + p->contentH, GetSysColor(COLOR_BTNSHADOW));
        }
    }
}

void Select(Popup* p, int index)
{
    menuimpl::Menu* m = menuimpl::Find(p->menu);
    // Separators and bad indexes both become -1, so the selection never rests on a separator.
    // Grayed items are let through; Activate and the mouse release refuse them later.
    if (!m || index < 0 || size_t(index) >= m->items.size() || (m->items[size_t(index)].type & MFT_SEPARATOR))
        index = -1;
    if (index == p->selected) return;
    // Both rectangles are taken before the selection changes, since the old row has to be
    // repainted as well as the new one.
    RECT a = ClientRectOfItem(p, p->selected), b = ClientRectOfItem(p, index);
    p->selected = index;
    if (p->selected >= 0 || a.right > a.left) {
        InvalidateRect(p->hwnd, &a, FALSE);
        InvalidateRect(p->hwnd, &b, FALSE);
    }
    // Painted at once, so that the highlight keeps up with the pointer. While WM_SETREDRAW has
    // drawing off, the rows are only marked invalid.
    if (p->redraw) UpdateWindow(p->hwnd);
}

int ItemAt(Popup* p, POINT screen)
{
    menuimpl::Menu* m = menuimpl::Find(p->menu);
    if (!m) return -1;
    EnsureLayout(p);
    POINT c = screen;
    ScreenToClient(p->hwnd, &c);
    int o = Origin(p->hwnd);
    // Takes off the same origin that ClientRectOfItem adds; the two must stay in step, or the rows
    // hit would differ from the rows drawn.
    c.x -= o;
    c.y -= o;
    for (size_t i = 0; i < p->rects.size() && i < m->items.size(); ++i) {
        const RECT& r = p->rects[i];
        // The right and bottom edges are outside, so a point on the border of two rows belongs to
        // just one of them.
        if (c.x >= r.left && c.x < r.right && c.y >= r.top && c.y < r.bottom)
            return (m->items[i].type & MFT_SEPARATOR) ? -1 : int(i);
    }
    return -1;
}

// The pointer leads into the menu's item vector and is good only until the items change. Look the
// item up again after anything that may run other code, as OpenChild does.
const Item* ItemOf(Popup* p, int index)
{
    menuimpl::Menu* m = menuimpl::Find(p->menu);
    if (!m || index < 0 || size_t(index) >= m->items.size()) return nullptr;
    return &m->items[size_t(index)];
}

LRESULT CALLBACK_MenuProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

const char* EnsureClass()
{
    // Stays false when the registration fails, so the next popup tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_SAVEBITS | CS_DBLCLKS;
        wc.lpfnWndProc = CALLBACK_MenuProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = POPUPMENU_CLASS;
        registered = RegisterClassExA(&wc) != 0;
    }
    return registered ? POPUPMENU_CLASS : nullptr;
}

// The popups of the open menu, outermost first.
std::vector<Popup*> Chain()
{
    std::vector<Popup*> v;
    for (HWND h : g_track.chain)
        if (Popup* p = PopupOf(h)) v.push_back(p);
    return v;
}

// The innermost open popup, which is the one that gets the keys.
Popup* Deepest()
{
    auto c = Chain();
    return c.empty() ? nullptr : c.back();
}

Popup* PopupAt(POINT screen)
{
    auto c = Chain();
    // Searched from the innermost outwards: a sub-menu overlaps its parent by 2 pixels, and in
    // that strip the sub-menu must win.
    for (auto it = c.rbegin(); it != c.rend(); ++it) {
        RECT r;
        if (GetWindowRect((*it)->hwnd, &r) && screen.x >= r.left && screen.x < r.right && screen.y >= r.top &&
            screen.y < r.bottom)
            return *it;
    }
    return nullptr;
}

// Only records the outcome. RunMenuLoop sees done and closes the popups itself, so a popup's
// procedure can call this without destroying the window it is working for.
void End(UINT result)
{
    if (!g_track.active) return;
    g_track.done = true;
    g_track.result = result;
}

// Gives the window its place and size (WM_WINDOWPOSCHANGING lets a
// subclass change them) and shows it without taking the activation.
void Place(HWND hwnd, int x, int y, int cx, int cy)
{
    SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOOWNERZORDER);
}

// The frame on a context of the whole window: a grey border, white inside.
void DrawFrame(HWND hwnd, HDC dc)
{
    RECT w{};
    GetWindowRect(hwnd, &w);
    RECT all{0, 0, w.right - w.left, w.bottom - w.top};
    FillSolid(dc, all, MenuBack());
    HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    FrameRect(dc, &all, b);
    DeleteObject(b);
}

// WM_PRINT: the frame and the items on one context of the whole window.
void Print(Popup* p, HDC dc, LPARAM what)
{
    RECT w{}, c{};
    GetWindowRect(p->hwnd, &w);
    GetClientRect(p->hwnd, &c);
    POINT origin{0, 0};
    ClientToScreen(p->hwnd, &origin);
    // Must come before the items, because DrawFrame fills the whole window, the client area
    // included.
    if (what & PRF_NONCLIENT) DrawFrame(p->hwnd, dc);
    if (!(what & PRF_CLIENT) || c.right <= 0 || c.bottom <= 0) return;
    // Draw works in client coordinates, so it draws on a bitmap of the client's size that is then
    // copied to the client's place in the window. A window at (100, 50) with its client at (103,
    // 53) gets the copy at (3, 3).
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, c.right, c.bottom);
    HGDIOBJ old = SelectObject(mem, bmp);
    Draw(p, mem);
    BitBlt(dc, origin.x - w.left, origin.y - w.top, c.right, c.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

void ClosePopup(Popup* p);

void CloseChildOf(Popup* p)
{
    if (Popup* c = PopupOf(p->child)) ClosePopup(c);
    // Also drops a handle whose popup is already gone, for which ClosePopup did not run.
    p->child = nullptr;
}

void ClosePopup(Popup* p)
{
    // Sub-menus close first, so the innermost window is destroyed first.
    CloseChildOf(p);
    // Kept in a local because p is freed by the erase at the end; callers must not use p after
    // this call either.
    HWND h = p->hwnd;
    if (Popup* parent = PopupOf(p->parent))
        if (parent->child == h) parent->child = nullptr;
    g_track.chain.erase(std::remove(g_track.chain.begin(), g_track.chain.end(), h), g_track.chain.end());
    if (menuimpl::Menu* m = menuimpl::Find(p->menu))
        if (m->window == h) m->window = nullptr;
    // The state is erased only afterwards, so the menu procedure still finds it for the messages
    // sent during destruction.
    DestroyWindow(h);
    g_popups.erase(h);
}

}  // namespace

namespace menuimpl {

Tracking& Track() { return g_track; }

HWND OpenPopup(HMENU menu, HWND parentPopup, int parentItem, int x, int y, UINT flags, const RECT* avoid)
{
    Menu* m = Find(menu);
    const char* cls = EnsureClass();
    // A menu that has a window is already open or is a window's bar, and can't be shown a second
    // time. This also stops a menu from opening as its own sub-menu.
    if (!m || !cls || m->window) return nullptr;
    auto state = std::make_unique<Popup>();
    state->menu = menu;
    state->parent = parentPopup;
    state->parentItem = parentItem;
    // Saved and put back, so that a popup opened from within this creation does not lose the outer
    // one its state.
    Popup* saved = g_creating;
    g_creating = state.get();
    // Created without a size: the owner may still change the items at WM_INITMENUPOPUP, so
    // measuring has to wait until after it.
    HWND h = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, cls, "", WS_POPUP | WS_CLIPSIBLINGS,
                             x, y, 0, 0, g_track.owner, nullptr, nullptr, menu);
    g_creating = saved;
    if (!h) return nullptr;
    // Placed exactly where asked and never decorated or focused by a window
    // manager, as menus are.
    if (auto w = winimpl::Find(h); w && w->widget)
        w->widget->setWindowFlags(w->widget->windowFlags() | Qt::X11BypassWindowManagerHint);
    state->hwnd = h;
    Popup* p = state.get();
    g_popups[h] = std::move(state);
    m->window = h;
    g_track.chain.push_back(h);
    if (Popup* parent = PopupOf(parentPopup)) parent->child = h;
    // The owner can fill in or gray items here, before they are measured. The low word is the
    // position of the opening item, sent as 0 for an outermost menu, whose index is -1.
    if (!(g_track.flags & TPM_NONOTIFY) && IsWindow(g_track.owner))
        SendMessageA(g_track.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                     MAKELPARAM(parentItem < 0 ? 0 : parentItem, 0));
    // The owner's handler may have destroyed the menu or the window. Then p is used only if
    // g_popups still holds the state; otherwise it has been freed.
    if (!Find(menu) || !IsWindow(h)) {
        if (PopupOf(h)) ClosePopup(p);
        return nullptr;
    }
    // Asked for by message, so a subclass can answer with another size. Width and height come back
    // in the low and high 16 bits.
    LRESULT size = SendMessageA(h, MN_SIZEWINDOW, 1, 0);
    int cx = LOWORD(uintptr_t(size)), cy = HIWORD(uintptr_t(size));
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    if (Popup* parent = PopupOf(parentPopup)) {
        // Beside the parent, its first row level with the item that opens it;
        // to the left when there is no room on the right.
        RECT pr;
        GetWindowRect(parentPopup, &pr);
        x = pr.right - 2;
        // With a parent from 300 to 450, a width of 150 and a screen of 580, x = 448 would end at
        // 598. So x becomes 300 - 150 + 2 = 152, which overlaps the parent by 2 pixels on its
        // left.
        if (x + cx > sw && pr.left - cx + 2 >= 0) x = pr.left - cx + 2;
        // Raised by the frame, so that the first row, not the border, is level with the opening
        // item: an item at 200 puts the window at 197.
        y = avoid ? avoid->top - kFrame : y;
        (void)parent;
    } else {
        if (flags & TPM_CENTERALIGN) x -= cx / 2;
        else if (flags & TPM_RIGHTALIGN) x -= cx;
        if (flags & TPM_VCENTERALIGN) y -= cy / 2;
        else if (flags & TPM_BOTTOMALIGN) y -= cy;
        // Kept on the screen: flipped to the other side of the point when
        // there is room there, else pushed in.
        if (x + cx > sw && !(flags & (TPM_CENTERALIGN | TPM_RIGHTALIGN)) && x - cx >= 0) x -= cx;
        if (y + cy > sh && !(flags & (TPM_VCENTERALIGN | TPM_BOTTOMALIGN))) {
            // With a rectangle to avoid, the menu goes above it instead of covering it. For a bar
            // item from 480 to 500, a height of 300 and a screen of 768, 500 + 300 does not fit,
            // so y becomes 180.
            int above = avoid ? avoid->top - cy : y - cy;
            if (above >= 0) y = above;
        }
    }
    // The outer max comes last, so a menu larger than the screen starts at 0 and its first items
    // remain visible.
    x = std::max(0, std::min(x, sw - cx));
    y = std::max(0, std::min(y, sh - cy));
    Place(h, x, y, cx, cy);
    // Placing the window sends messages, and their handlers may have destroyed it.
    return IsWindow(h) ? h : nullptr;
}

Popup* PopupState(HWND hwnd) { return PopupOf(hwnd); }

void CloseAll()
{
    auto c = Chain();
    // Closing the outermost popup takes its sub-menus with it. The other Popup pointers in c are
    // then dangling, so only the front one is used.
    if (!c.empty()) ClosePopup(c.front());
    g_track.chain.clear();
}

RECT ItemRectInClient(Popup* p, int index) { return ClientRectOfItem(p, index); }

}  // namespace menuimpl

namespace {

// Opens the sub-menu of an item of p, closing any other one first.
void OpenChild(Popup* p, int index, bool selectFirst)
{
    const Item* it = ItemOf(p, index);
    if (!it || !it->sub || (it->state & MFS_GRAYED)) return;
    if (Popup* c = PopupOf(p->child)) {
        // The same sub-menu is already open: it stays as it is, without flicker and with its
        // selection kept.
        if (c->menu == it->sub && c->parentItem == index) return;
        ClosePopup(c);
    }
    // Looked up again, because closing the other sub-menu sends messages whose handlers may have
    // changed the items.
    it = ItemOf(p, index);
    if (!it || !it->sub) return;
    RECT r = ClientRectOfItem(p, index);
    POINT tl{r.left, r.top};
    ClientToScreen(p->hwnd, &tl);
    RECT screen{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
    // For a popup with a parent, OpenPopup works out the place from the parent's window and the
    // item's rectangle, so the point given here does not decide it.
    HWND h = menuimpl::OpenPopup(it->sub, p->hwnd, index, screen.right, screen.top, 0, &screen);
    Popup* c = PopupOf(h);
    // Only the keyboard path asks for a first selection; with the mouse, the pointer selects.
    if (c && selectFirst) {
        menuimpl::Menu* m = menuimpl::Find(c->menu);
        for (size_t i = 0; m && i < m->items.size(); ++i)
            if (menuimpl::Selectable(m->items[i])) {
                SendMessageA(h, MN_SELECTITEM, WPARAM(i), 0);
                break;
            }
    }
}

int NextSelectable(Popup* p, int from, int step)
{
    menuimpl::Menu* m = menuimpl::Find(p->menu);
    if (!m || m->items.empty()) return -1;
    int n = int(m->items.size());
    // With nothing selected the search starts just outside the list, so that a step down tries
    // item 0 first and a step up tries item n - 1.
    int i = from < 0 ? (step > 0 ? -1 : n) : from;
    for (int k = 0; k < n; ++k) {
        // Adding n keeps the index from going negative: with 5 items, going up from 0 gives (-1 +
        // 5) % 5 = 4. After n steps the search is back at its start, so a lone selectable item
        // finds itself.
        i = ((i + step) % n + n) % n;
        if (menuimpl::Selectable(m->items[size_t(i)])) return i;
    }
    return -1;
}

// Enter on an item: opens its sub-menu or chooses it.
void Activate(Popup* p, int index)
{
    const Item* it = ItemOf(p, index);
    if (!it || !menuimpl::Selectable(*it)) return;
    if (it->sub) OpenChild(p, index, true);
    else End(it->id);
}

void OnKey(Popup* d, WPARAM vk)
{
    switch (vk) {
    case VK_DOWN:
    case VK_UP: {
        int n = NextSelectable(d, d->selected, vk == VK_DOWN ? 1 : -1);
        // Sent as a message rather than calling Select, so a subclass sees keyboard selection the
        // same way as mouse selection.
        if (n >= 0) SendMessageA(d->hwnd, MN_SELECTITEM, WPARAM(n), 0);
        return;
    }
    case VK_HOME:
    case VK_END: {
        int n = NextSelectable(d, -1, vk == VK_HOME ? 1 : -1);
        if (n >= 0) SendMessageA(d->hwnd, MN_SELECTITEM, WPARAM(n), 0);
        return;
    }
    case VK_RIGHT: {
        const Item* it = ItemOf(d, d->selected);
        // Where there is no sub-menu to open, Right moves to the next drop-down of the bar, even
        // from deep in a sub-menu. Without a bar it does nothing.
        if (it && it->sub && menuimpl::Selectable(*it)) OpenChild(d, d->selected, true);
        else if (g_track.bar) menuimpl::StepBar(+1);
        return;
    }
    case VK_LEFT:
        // In a sub-menu, Left goes back one level. d is freed by the call, so nothing may touch it
        // before the return.
        if (PopupOf(d->parent)) ClosePopup(d);
        else if (g_track.bar) menuimpl::StepBar(-1);
        return;
    case VK_ESCAPE:
        // Escape closes one level at a time; only on the outermost popup does it end the whole
        // menu, with no command.
        if (PopupOf(d->parent)) ClosePopup(d);
        else End(0);
        return;
    case VK_RETURN: Activate(d, d->selected); return;
    case VK_MENU:
    case VK_F10: End(0); return;
    default: break;
    }
    // The key codes of letters and digits equal their upper-case characters, which is what allows
    // the direct comparison with Mnemonic below.
    bool letter = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
    if (!letter) return;
    menuimpl::Menu* m = menuimpl::Find(d->menu);
    if (!m) return;
    std::vector<int> matches;
    for (size_t i = 0; i < m->items.size(); ++i)
        if (!(m->items[i].type & MFT_SEPARATOR) && menuimpl::Mnemonic(m->items[i].text) == char(vk))
            matches.push_back(int(i));
    if (matches.empty()) return;
    if (matches.size() == 1) {
        SendMessageA(d->hwnd, MN_SELECTITEM, WPARAM(matches[0]), 0);
        // A single match is chosen at once. A grayed one is only selected, as Activate refuses it.
        Activate(d, matches[0]);
        return;
    }
    // Several items share the letter: each press selects the next one and Enter chooses. With
    // matches 1, 4 and 6, a selection of 4 goes to 6, and 6 wraps to 1. The matches were collected
    // in ascending order, which upper_bound needs.
    auto next = std::upper_bound(matches.begin(), matches.end(), d->selected);
    SendMessageA(d->hwnd, MN_SELECTITEM, WPARAM(next == matches.end() ? matches[0] : *next), 0);
}

void OnMouse(HWND receiver, UINT msg, LPARAM lParam)
{
    if (!g_track.active) return;
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(receiver, &pt);
    // With the mouse captured, the receiving window need not be the one under the pointer, so the
    // popup is looked up by screen position.
    Popup* hit = PopupAt(pt);
    int index = hit ? ItemAt(hit, pt) : -1;
    switch (msg) {
    case WM_MOUSEMOVE:
        if (hit) {
            // Movement within one item is ignored. Otherwise the hover timer would start again
            // with each move and a sub-menu might not open until the pointer stopped.
            if (index != hit->selected) {
                SendMessageA(hit->hwnd, MN_SELECTITEM, WPARAM(index), 0);
                // Used if the system setting can't be read.
                DWORD delay = 300;
                SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &delay, 0);
                // Setting the timer again restarts it, so only the item the pointer settles on
                // opens its sub-menu.
                SetTimer(hit->hwnd, kHoverTimer, delay, nullptr);
            }
        } else if (menuimpl::BarItemAt(pt) >= 0) {
            menuimpl::HoverBar(pt);
        } else if (Popup* d = Deepest()) {
            // Off the menus, only the innermost popup loses its selection; the outer ones keep
            // showing the path that leads to it.
            if (!d->child && d->selected >= 0) SendMessageA(d->hwnd, MN_SELECTITEM, WPARAM(-1), 0);
        }
        return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        if (!hit) {
            // The bar is asked first: a press there switches or closes its drop-down. A press
            // anywhere else outside closes the menu without a command.
            if (menuimpl::BarItemAt(pt) >= 0 && menuimpl::PressBar(pt)) return;
            End(0);
            return;
        }
        // A press opens a sub-menu without waiting for the hover delay. Other items wait for the
        // release.
        if (const Item* it = ItemOf(hit, index); it && it->sub) {
            if (index != hit->selected) SendMessageA(hit->hwnd, MN_SELECTITEM, WPARAM(index), 0);
            OpenChild(hit, index, false);
        }
        return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        if (msg == WM_RBUTTONUP && !(g_track.flags & TPM_RIGHTBUTTON)) return;
        const Item* it = hit ? ItemOf(hit, index) : nullptr;
        // A release off the items changes nothing, so letting go of the button that opened the
        // menu leaves it open.
        if (it && !it->sub && menuimpl::Selectable(*it)) End(it->id);
        return;
    }
    default: return;
    }
}

void OnHoverTimer(Popup* p)
{
    // Window timers repeat, and this one is wanted only once per change of selection.
    KillTimer(p->hwnd, kHoverTimer);
    if (Popup* c = PopupOf(p->child))
        if (c->parentItem != p->selected) ClosePopup(c);
    const Item* it = ItemOf(p, p->selected);
    // Relies on ClosePopup having cleared p->child when the sub-menu of another item was closed
    // just above.
    if (it && it->sub && !p->child) OpenChild(p, p->selected, false);
}

LRESULT CALLBACK_MenuProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Popup* p = PopupOf(hwnd);
    if (!p && msg == WM_NCCREATE && g_creating) {
        p = g_creating;
        p->hwnd = hwnd;
    }
    // Messages that arrive during creation, after WM_NCCREATE but before the state is stored, get
    // the default treatment.
    if (!p) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case MN_SIZEWINDOW: {
        if (!wParam) return 0;
        SIZE s = Layout(p);
        return LRESULT(MAKELPARAM(s.cx, s.cy));
    }
    case MN_SELECTITEM: Select(p, int(wParam)); return 0;
    case WM_SETREDRAW: p->redraw = wParam != 0; return 0;
    // Reported as erased, since Draw fills the whole client area itself; erasing first would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) Draw(p, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        if (wParam) Draw(p, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_PRINT:
        if (wParam) Print(p, reinterpret_cast<HDC>(wParam), lParam);
        return 0;
    case WM_NCCALCSIZE: {
        // The frame: kFrame pixels on every side.
        RECT* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return 0;
        // Each edge is held against the opposite one, so a tiny window gets an empty client, not
        // an inverted one: 0 to 100 becomes 3 to 97, while 0 to 4 becomes 3 to 3.
        r->left = std::min(r->left + kFrame, r->right);
        r->top = std::min(r->top + kFrame, r->bottom);
        r->right = std::max(r->left, LONG(r->right - kFrame));
        r->bottom = std::max(r->top, LONG(r->bottom - kFrame));
        return 0;
    }
    case WM_NCPAINT:
        if (HDC dc = GetWindowDC(hwnd)) {
            DrawFrame(hwnd, dc);
            ReleaseDC(hwnd, dc);
        }
        return 0;
    case WM_TIMER:
        if (wParam == kHoverTimer) OnHoverTimer(p);
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: OnMouse(hwnd, msg, lParam); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Whichever popup gets the key, the innermost one acts on it.
        if (Popup* d = Deepest()) OnKey(d, wParam);
        return 0;
    case WM_CONTEXTMENU: return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

bool IsMouse(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }
bool IsKey(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

}  // namespace

namespace menuimpl {

bool TakeInput(MSG* msg)
{
    if (!g_track.active || g_track.chain.empty() || !msg) return false;
    if (IsKey(msg->message)) {
        // Key releases and characters are swallowed too, so the window with the focus sees no
        // typing while a menu is open. Alt combinations arrive as plain key presses.
        if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)
            if (Popup* d = Deepest()) SendMessageA(d->hwnd, WM_KEYDOWN, msg->wParam, msg->lParam);
        return true;
    }
    // Tested before the other mouse messages, because the wheel carries screen coordinates and the
    // conversion below expects client ones.
    if (msg->message == WM_MOUSEWHEEL) return true;
    if (IsMouse(msg->message)) {
        HWND top = g_track.chain.front();
        if (PopupOf(msg->hwnd)) {
            DispatchMessageA(msg);
        } else if (IsWindow(msg->hwnd) && IsWindow(top)) {
            // Not captured (the capture went elsewhere): the menu still sees it.
            POINT pt{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
            // Converted to the outermost popup's client coordinates, as OnMouse turns them back to
            // the screen from the window that receives them.
            ClientToScreen(msg->hwnd, &pt);
            ScreenToClient(top, &pt);
            SendMessageA(top, msg->message, msg->wParam, MAKELPARAM(pt.x, pt.y));
        }
        return true;
    }
    return false;
}

UINT RunMenuLoop()
{
    HWND top = g_track.chain.empty() ? nullptr : g_track.chain.front();
    // The capture brings in presses outside the popups as well, which is how OnMouse can close the
    // menu on them.
    if (top) SetCapture(top);
    HWND owner = g_track.owner;
    // Besides a choice, the loop must end when the owner is destroyed or when the last popup is
    // closed by other code; no command is returned then.
    RunModalLoop([&] { return g_track.done || !IsWindow(owner) || g_track.chain.empty(); });
    UINT result = g_track.done ? g_track.result : 0;
    // Clears only the popups and their chain, so the bar's loop can still read switchTo and
    // switchByKey afterwards.
    CloseAll();
    return result;
}

bool DefaultMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The bar goes first, so that Alt with a letter of the bar is answered before the Shift+F10
    // test below.
    if (BarMessage(hwnd, msg, wParam, lParam, result)) return true;
    switch (msg) {
    case WM_RBUTTONUP: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // WM_CONTEXTMENU carries screen coordinates, while the button message has client ones.
        ClientToScreen(hwnd, &pt);
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(pt.x, pt.y));
        *result = 0;
        return true;
    }
    case WM_SYSKEYDOWN:
        if (wParam != WPARAM(VK_F10) || GetKeyState(VK_SHIFT) >= 0) return false;
        // The position -1, -1 marks a request from the keyboard; the WM_CONTEXTMENU case below
        // tests for it.
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1));
        *result = 0;
        return true;
    case WM_KEYUP:
        if (wParam != WPARAM(VK_APPS)) return false;
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1));
        *result = 0;
        return true;
    case WM_CONTEXTMENU: {
        // A stock control shows its own menu when it has one (an edit's
        // cut, copy and paste), as the system's controls do.
        if (auto w = winimpl::Find(hwnd); w && w->stock && w->widget) {
            int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            bool keyboard = x == -1 && y == -1;
            QWidget* widget = w->widget;
            // The window's record is let go before the event runs, as a handler may keep a menu
            // open for long or destroy the window.
            w.reset();
            QPoint global = keyboard ? widget->mapToGlobal(widget->rect().center()) : QPoint(x, y);
            QContextMenuEvent ev(keyboard ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse,
                                 widget->mapFromGlobal(global), global);
            QCoreApplication::sendEvent(widget, &ev);  // a widget without a menu ignores it
            if (ev.isAccepted()) {
                *result = 0;
                return true;
            }
        }
        // A child passes the message on, and each parent that leaves it to the default does the
        // same, up to the top-level window. wParam still names the window where it began.
        HWND parent = (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
        *result = parent ? SendMessageA(parent, WM_CONTEXTMENU, wParam, lParam) : 0;
        return true;
    }
    default: return false;
    }
}

}  // namespace menuimpl

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    if (!IsUserInterfaceThread() || g_track.active || !IsMenu(menu) || !IsWindow(owner)) return FALSE;
    if (menuimpl::Find(menu)->window) return FALSE;
    g_track = menuimpl::Tracking{};
    // Set before WM_INITMENU is sent, so a handler that tries to open another menu is refused.
    g_track.active = true;
    g_track.owner = owner;
    g_track.flags = flags;
    if (!(flags & TPM_NONOTIFY)) SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    UINT result = 0;
    // Checked again because the WM_INITMENU handler may have destroyed the menu or the owner.
    if (IsMenu(menu) && IsWindow(owner) && menuimpl::OpenPopup(menu, nullptr, -1, x, y, flags, nullptr))
        result = menuimpl::RunMenuLoop();
    else
        menuimpl::CloseAll();
    // Reset before the command is posted, so the owner's handler finds no menu active and can open
    // another.
    g_track = menuimpl::Tracking{};
    // The caller gets the command itself, 0 for none, and no WM_COMMAND is posted.
    if (flags & TPM_RETURNCMD) return BOOL(result);
    if (result && IsWindow(owner)) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(int(result), 0), 0);
    return TRUE;
}

BOOL EndMenu()
{
    if (!g_track.active) return FALSE;
    // Returns with the popups still open; they close when the menu loop next checks its condition.
    End(0);
    return TRUE;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* rect)
{
    menuimpl::Menu* m = menuimpl::Find(menu);
    if (!m || !rect || !m->window || position >= m->items.size()) return FALSE;
    // Bar items are laid out by the bar code, which already answers in screen coordinates.
    if (m->bar) return menuimpl::BarItemRect(hwnd ? hwnd : m->window, int(position), rect) ? TRUE : FALSE;
    Popup* p = PopupOf(m->window);
    if (!p) return FALSE;
    RECT r = ClientRectOfItem(p, int(position));
    POINT tl{r.left, r.top};
    ClientToScreen(p->hwnd, &tl);
    *rect = RECT{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
    return TRUE;
}
