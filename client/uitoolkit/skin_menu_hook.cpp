/*
 * Watches the thread's sent messages for pop-up menu windows and swaps in a procedure that paints
 * their frame and composes their items. Each such window gets a CSkinMenu, kept in a map by window
 * handle from subclassing until the window is hidden or destroyed. A window and the menu it shows
 * are announced by separate messages, so g_current and g_pending hold whichever half came first
 * until AttachMenu joins them. From then on SkinWndProc finds the skin by handle, and the skin
 * passes to the saved procedure what it does not answer itself.
 */
#include "uitoolkit/skin_menu_hook.h"

#include "platform/windows/winmsg.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Three places must agree on this width: the window growth in WM_WINDOWPOSCHANGING, the client
// inset in WM_NCCALCSIZE and the band painted by DrawFrame.
constexpr int kBandWidth = 5;

HHOOK g_hook = nullptr;
std::map<HWND, CSkinMenu*> g_skins;  // by handle value; owns nothing
CSkinMenu* g_current = nullptr;      // created last, still waiting for its menu
HMENU g_pending = nullptr;           // announced before its window was subclassed
bool g_inHook = false;
COLORREF g_dark = kDefaultMenuDark;
COLORREF g_light = kDefaultMenuLight;

// An opaque text call with no characters fills the rectangle with the background colour, so no
// brush has to be created and deleted.
void SolidFill(HDC dc, const RECT& r, COLORREF c)
{
    COLORREF old = SetBkColor(dc, c);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
    SetBkColor(dc, old);
}

bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// The smallest rectangle holding both; an empty one counts for nothing.
RECT Union(const RECT& a, const RECT& b)
{
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

LRESULT SkinWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // All subclassed windows share this procedure; a handle without a map entry gets the default
    // handling.
    if (CSkinMenu* s = FindSkinMenu(hwnd)) return s->WindowProc(hwnd, msg, wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void OnHookedMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Messages sent while a hooked one is being handled come back through the hook; they are
    // ignored so that the shared state is not changed halfway.
    if (g_inHook) return;
    g_inHook = true;
    switch (msg) {
    case WM_CREATE:
        // Several messages below may subclass the same window; repeats are harmless because
        // SubclassMenuWindow returns early for a known handle.
        if (IsPopupMenuWindow(hwnd)) SubclassMenuWindow(hwnd);
        break;
    case WM_DESTROY:
    case WM_NCDESTROY:
        if (IsPopupMenuWindow(hwnd)) UnsubclassMenuWindow(hwnd);
        break;
    case WM_SHOWWINDOW:
        if (IsPopupMenuWindow(hwnd)) {
            if (wParam) SubclassMenuWindow(hwnd);
            else UnsubclassMenuWindow(hwnd);
        }
        break;
    case WM_WINDOWPOSCHANGING:
        if (lParam && IsPopupMenuWindow(hwnd)) {
            UINT flags = reinterpret_cast<WINDOWPOS*>(lParam)->flags;
            if (flags & SWP_SHOWWINDOW) SubclassMenuWindow(hwnd);
            else if (flags & SWP_HIDEWINDOW) UnsubclassMenuWindow(hwnd);
        }
        break;
    case MN_SIZEWINDOW:
        if (wParam && IsPopupMenuWindow(hwnd)) SubclassMenuWindow(hwnd);
        break;
    case WM_INITMENUPOPUP: {
        HMENU m = reinterpret_cast<HMENU>(wParam);
        // If a skin was created before its menu was known, the menu is bound to it now. Otherwise
        // the menu waits in g_pending for the next SubclassMenuWindow.
        if (g_current && !g_current->menu) {
            g_current->AttachMenu(m, FindParentSkinMenu(m));
            g_pending = nullptr;
            g_current = nullptr;
        } else {
            g_pending = m;
        }
        break;
    }
    case WM_CONTEXTMENU: g_current = nullptr; break;
    default: break;
    }
    g_inHook = false;
}

LRESULT SkinMenuCallWndProc(int code, WPARAM wParam, LPARAM lParam)
{
    // Only HC_ACTION may be processed, but the call is passed down the hook chain either way.
    if (code == HC_ACTION && lParam) {
        auto* c = reinterpret_cast<CWPSTRUCT*>(lParam);
        OnHookedMessage(c->hwnd, c->message, c->wParam, c->lParam);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace

// ---- process-wide ----

int InstallSkinMenuHook()
{
    if (!g_hook) g_hook = SetWindowsHookExA(WH_CALLWNDPROC, SkinMenuCallWndProc, nullptr, GetCurrentThreadId());
    return 1;
}

void RemoveSkinMenuHook()
{
    // The hook goes first, so no window is subclassed again while the map is emptied. The loop
    // takes begin() afresh each time because UnsubclassMenuWindow erases that entry.
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    while (!g_skins.empty()) UnsubclassMenuWindow(g_skins.begin()->first);
    g_current = nullptr;
    g_pending = nullptr;
}

void SetSkinMenuColours(COLORREF dark, COLORREF light)
{
    g_dark = dark;
    g_light = light;
}
COLORREF SkinMenuDark() { return g_dark; }
COLORREF SkinMenuLight() { return g_light; }

bool IsPopupMenuWindow(HWND hwnd)
{
    // A longer class name is cut to 15 characters and still cannot equal the 6-character "#32768".
    char name[16] = {};
    if (!hwnd || GetClassNameA(hwnd, name, sizeof name) <= 0) return false;
    return std::strcmp(name, POPUPMENU_CLASS) == 0;
}

CSkinMenu* FindSkinMenu(HWND hwnd)
{
    auto it = g_skins.find(hwnd);
    return it == g_skins.end() ? nullptr : it->second;
}

bool SubclassMenuWindow(HWND hwnd)
{
    if (g_skins.count(hwnd)) return true;
    auto* s = new CSkinMenu;
    BOOL animation = FALSE;
    SystemParametersInfoA(SPI_GETMENUANIMATION, 0, &animation, 0);
    s->animation = animation ? 1 : 0;
    s->window = hwnd;
    s->savedProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinWndProc)));
    // A null previous procedure means the swap failed, so the skin is dropped before anything
    // refers to it.
    if (!s->savedProc) {
        delete s;
        return false;
    }
    g_current = s;
    // With no pending menu this binds null, and the skin stays in g_current until WM_INITMENUPOPUP
    // supplies the menu.
    s->AttachMenu(g_pending, FindParentSkinMenu(g_pending));
    g_skins[hwnd] = s;
    return true;
}

bool UnsubclassMenuWindow(HWND hwnd)
{
    // Cleared even for a window that was never subclassed, so a half-made pairing cannot carry
    // over to the next pop-up; it also keeps g_current from pointing at the skin deleted below.
    g_current = nullptr;
    g_pending = nullptr;
    auto it = g_skins.find(hwnd);
    if (it == g_skins.end()) return true;
    CSkinMenu* s = it->second;
    g_skins.erase(it);
    SetWindowLongPtrA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(s->savedProc));
    // Skins of sub-menus still shown forget their parent.
    for (auto& [h, other] : g_skins)
        if (other->parent == s) other->parent = nullptr;
    delete s;
    return true;
}

// Searches the menus of all live skins for one that has this menu as a direct sub-menu. A menu
// handle that has gone bad gives a count of -1, so the loop starts at -2 and does nothing.
CSkinMenu* FindParentSkinMenu(HMENU menu)
{
    if (!menu) return nullptr;
    for (auto& [h, s] : g_skins) {
        if (!s->menu || s->menu == menu) continue;
        for (int i = GetMenuItemCount(s->menu) - 1; i >= 0; --i)
            if (GetSubMenu(s->menu, i) == menu) return s;
    }
    return nullptr;
}

bool GradientFillRect(HDC dc, const RECT* r, COLORREF top, COLORREF bottom)
{
    // The system layer has the gradient fill built in (no helper library to
    // look up at run time).
    TRIVERTEX v[2] = {};
    v[0].x = r->left;
    v[0].y = r->top;
    // GradientFill takes 16-bit channels, so each byte moves to the high half. The default dark
    // colour 0x88600D has red 0x0D, which becomes 0x0D00.
    v[0].Red = COLOR16(GetRValue(top) << 8);
    v[0].Green = COLOR16(GetGValue(top) << 8);
    v[0].Blue = COLOR16(GetBValue(top) << 8);
    v[1].x = r->right;
    v[1].y = r->bottom;
    v[1].Red = COLOR16(GetRValue(bottom) << 8);
    v[1].Green = COLOR16(GetGValue(bottom) << 8);
    v[1].Blue = COLOR16(GetBValue(bottom) << 8);
    GRADIENT_RECT mesh{0, 1};
    return GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_V) != FALSE;
}

bool FillMenuBand(HDC dc, const RECT* r)
{
    if (!r || r->left >= r->right || r->top >= r->bottom) return false;
    // A failed gradient falls back to the solid dark colour, so a non-empty band is still painted.
    if (g_dark == g_light || !GradientFillRect(dc, r, g_dark, g_light)) SolidFill(dc, *r, g_dark);
    return true;
}

// ---- one menu window ----

void CSkinMenu::AttachMenu(HMENU m, CSkinMenu* p)
{
    // The first menu bound stays. A null m passes this test and clears both menu and parent; an
    // invalid handle is stored as null, which leaves the skin open for a later menu.
    if (menu && m) return;
    menu = m && IsMenu(m) ? m : nullptr;
    parent = p;
}

LRESULT CSkinMenu::Pass(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcA(savedProc, window, msg, wParam, lParam);
}

void CSkinMenu::DrawFrame(HDC dc)
{
    RECT wr;
    GetWindowRect(window, &wr);
    int W = wr.right - wr.left, H = wr.bottom - wr.top;
    if (W <= 0 || H <= 0) return;
    RECT cr;
    GetClientRect(window, &cr);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // Moves the client rectangle into window coordinates: with the window at x 100 and the client
    // origin at 108, left goes from 0 to 8.
    cr.left += origin.x - wr.left;
    cr.right += origin.x - wr.left;
    cr.top += origin.y - wr.top;
    cr.bottom += origin.y - wr.top;

    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, W, H);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    // For a height of 100 the band covers x 3 to 7 and y 3 to 96, as right and bottom are
    // exclusive.
    RECT band{3, 3, 3 + kBandWidth, H - 3};
    if (!FillMenuBand(mem, &band)) SolidFill(mem, band, g_dark);
    // Clipping the band out lets the white fill cover everything else without erasing it.
    ExcludeClipRect(mem, band.left, band.top, band.right, band.bottom);
    SolidFill(mem, RECT{0, 0, W, H}, RGB(255, 255, 255));
    HPEN pen = CreatePen(PS_SOLID, 1, g_dark);
    HGDIOBJ oldPen = SelectObject(mem, pen);
    MoveToEx(mem, 0, 0, nullptr);
    // LineTo leaves out its end point, so this line stops at W - 2 and the right-hand line
    // supplies the corner. The right and bottom lines run to H and W to reach the last pixel.
    LineTo(mem, W - 1, 0);
    MoveToEx(mem, 0, 0, nullptr);
    LineTo(mem, 0, H - 1);
    MoveToEx(mem, W - 1, 0, nullptr);
    LineTo(mem, W - 1, H);
    MoveToEx(mem, 0, H - 1, nullptr);
    LineTo(mem, W, H - 1);
    SelectObject(mem, oldPen);
    DeleteObject(pen);

    int saved = SaveDC(dc);
    // Keeps the copy off the items in the client area; SaveDC and RestoreDC give the caller's
    // clipping back.
    ExcludeClipRect(dc, cr.left, cr.top, cr.right, cr.bottom);
    BitBlt(dc, 0, 0, W, H, mem, 0, 0, SRCCOPY);
    RestoreDC(dc, saved);
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
}

void CSkinMenu::PrintClient(HDC dc, LPARAM flags)
{
    RECT cr;
    GetClientRect(window, &cr);
    if (cr.right <= 0 || cr.bottom <= 0) return;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, cr.right, cr.bottom);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    SetBkMode(mem, TRANSPARENT);
    SetBkColor(mem, RGB(255, 255, 255));
    SolidFill(mem, cr, RGB(255, 255, 255));
    // The menu's own procedure draws the items, but into the memory bitmap, so the screen receives
    // them in a single copy.
    Pass(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), flags);
    BitBlt(dc, 0, 0, cr.right, cr.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
}

LRESULT CSkinMenu::SelectItem(WPARAM wParam, LPARAM lParam)
{
    int index = int(wParam);
    LRESULT result = 0;
    // Selecting the same item again never reaches the menu's own procedure and returns 0.
    if (index != selected) {
        RECT r{};
        // Without a menu, or with -2 on either side, no item rectangles can be compared, so the
        // whole client area is repainted.
        if (!menu || index == -2 || selected == -2) {
            GetClientRect(window, &r);
        } else {
            RECT a{}, b{};
            // An index of -1 leaves its rectangle empty, and Union ignores it. Going from an item
            // at y 20 to 40 to the next at 40 to 60 repaints 20 to 60.
            if (selected >= 0) GetMenuItemRect(window, menu, UINT(selected), &a);
            if (index >= 0) GetMenuItemRect(window, menu, UINT(index), &b);
            r = Union(a, b);
            // GetMenuItemRect answers in screen coordinates, while InvalidateRect needs client
            // ones.
            POINT tl{r.left, r.top}, br{r.right, r.bottom};
            ScreenToClient(window, &tl);
            ScreenToClient(window, &br);
            r = RECT{tl.x, tl.y, br.x, br.y};
        }
        // Redraw is off during the call so that the procedure's direct drawing of the highlight
        // does not show; the invalidated area is then painted through PrintClient.
        SendMessageA(window, WM_SETREDRAW, FALSE, 0);
        result = Pass(MN_SELECTITEM, wParam, lParam);
        SendMessageA(window, WM_SETREDRAW, TRUE, 0);
        selected = index;
        InvalidateRect(window, &r, FALSE);
        if (!firstPaintPending) UpdateWindow(window);
    }
    // With menu animation on, WM_NCPAINT goes to the original procedure until this first selection
    // message, so the skinned frame is put on here once.
    if (animation && firstPaintPending) {
        HDC dc = GetWindowDC(window);
        DrawFrame(dc);
        ReleaseDC(window, dc);
    }
    firstPaintPending = 0;
    return result;
}

LRESULT CSkinMenu::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCPAINT:
        if (!animation || !firstPaintPending) {
            HDC dc = GetWindowDC(hwnd);
            DrawFrame(dc);
            ReleaseDC(hwnd, dc);
            return 0;
        }
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // Painting goes through the window's own WM_PRINTCLIENT, so screen paints and print
        // requests share PrintClient.
        SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_CHECKVISIBLE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: PrintClient(reinterpret_cast<HDC>(wParam), lParam); return 0;
    case WM_PRINT: {
        LRESULT r = Pass(msg, wParam, lParam);
        DrawFrame(reinterpret_cast<HDC>(wParam));
        return r;
    }
    case WM_ERASEBKGND: return 1;
    case WM_NCCALCSIZE: {
        // The original procedure works out the client area first; only then is its left edge moved
        // in to make room for the band.
        LRESULT r = Pass(msg, wParam, lParam);
        // The first rectangle of either form of the record.
        if (lParam) reinterpret_cast<RECT*>(lParam)->left += kBandWidth;
        return r;
    }
    case WM_WINDOWPOSCHANGING:
        if (auto* pos = reinterpret_cast<WINDOWPOS*>(lParam)) {
            // Makes up for the inset in WM_NCCALCSIZE: a requested width of 120 becomes 125 and
            // the items keep their room.
            if (!(pos->flags & SWP_NOSIZE)) pos->cx += kBandWidth;
            if (parent && parent->window && !(pos->flags & SWP_NOMOVE)) {
                RECT pw;
                GetWindowRect(parent->window, &pw);
                // A sub-menu placed at or left of its parent's left edge keeps its position. One
                // at x 218 beside a parent whose client area ends at 222 is moved to 222.
                if (pos->x > pw.left) {
                    RECT pc;
                    GetClientRect(parent->window, &pc);
                    POINT p{pc.right, 0};
                    ClientToScreen(parent->window, &p);
                    pos->x = p.x;
                }
            }
        }
        // The record is changed in place, and the saved procedure then receives the adjusted
        // values.
        break;
    case MN_SELECTITEM: return SelectItem(wParam, lParam);
    default: break;
    }
    return Pass(msg, wParam, lParam);
}
