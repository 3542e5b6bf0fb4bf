/*
 * Draws and runs a skinned menu bar that also serves as the title bar of the main form.
 * CalculateItemRects measures the captions; painting and hit testing then share its rectangles and
 * itemsFit, the number of items that end before the right-hand picture. Mouse handlers keep the
 * highlighted item in hot, drag the form, and post system commands to it. A click on an item
 * builds a pop-up menu from the class-library items, and the chosen number is turned back into an
 * item by a second walk in the same order.
 */
#include "uitoolkit/menubar.h"

#include "foundation/configure_mgr.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "uitoolkit/antialias.h"

#include <cstdio>
#include <cstring>

int SkinLayout = 0;
int SkinIndex = 0;

// Layout 1 and skin 2 give .\skin\1\2\skin.ini, relative to the current directory. The path
// follows the two globals at the moment of the call.
AnsiString CurrentSkinIni()
{
    char path[64];
    std::snprintf(path, sizeof path, ".\\skin\\%i\\%i\\skin.ini", SkinLayout, SkinIndex);
    return path;
}

namespace {

constexpr char kSpecialCaption[] = "特色功能";

// The caption of a menu item, cut to size - 1 characters.
std::string CaptionOf(TMenuItem* item, size_t size)
{
    std::string c = std::string(item->GetCaption());
    if (c.size() > size - 1) c.resize(size - 1);
    return c;
}

// The caller owns the font and must select it out of its context before deleting it.
HFONT MakeFont(int height, int weight, bool italic, const char* face)
{
    return CreateFontA(height, 0, 0, 0, weight, italic, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, FF_SWISS, face);
}

// Right and bottom edges are excluded, so a point on the border between two adjoining items
// belongs to just one of them.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

EMenuBar::EMenuBar(TMainMenu* mainMenu) : menu(mainMenu)
{
    std::strcpy(itemFace, "宋体");
    std::strcpy(titleFace, "隶书");
    ConfigureMgr* settings = ConfigureMgr::Instance();
    SkinLayout = settings->GetInt(6, "UI", "Layout", 1);
    SkinIndex = settings->GetInt(6, "UI", "Skin", 1);
    // The check reads the two globals just set, so it has to come after them. If the chosen skin
    // has no ini file, both fall back to 0.
    if (GetFileAttributesA(CurrentSkinIni().c_str()) == INVALID_FILE_ATTRIBUTES) SkinLayout = SkinIndex = 0;
}

EMenuBar::~EMenuBar()
{
    if (cache_) DeleteObject(cache_);
    cache_ = nullptr;
}

void EMenuBar::SetTitle(const char* text)
{
    std::strncpy(title, text ? text : "", sizeof title);
    // strncpy writes no terminator when the text fills the buffer.
    title[sizeof title - 1] = 0;
    if (window) Invalidate();
}

// The form is two levels above the bar's window; null when either level is missing, which callers
// check before use.
HWND EMenuBar::MainForm() const
{
    HWND panel = window ? GetParent(window) : nullptr;
    return panel ? GetParent(panel) : nullptr;
}

SIZE EMenuBar::BitmapSize(HBITMAP b) const
{
    BITMAP bm{};
    // A missing picture counts as zero by zero, so the layout sums need no special case for it.
    if (!b || !GetObjectA(b, sizeof bm, &bm)) return SIZE{0, 0};
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// Entry k belongs to rectangle k. That holds only while this filter, visible with a non-empty
// caption, is the same as in CalculateItemRects and MenuItemAt.
std::vector<TMenuItem*> EMenuBar::LaidOutItems() const
{
    std::vector<TMenuItem*> v;
    if (!menu) return v;
    TMenuItem* root = menu->Items;
    for (int i = 0; i < root->GetCount(); ++i) {
        TMenuItem* it = root->GetItem(i);
        if (it->GetVisible() && !it->GetCaption().IsEmpty()) v.push_back(it);
    }
    return v;
}

void EMenuBar::CalculateItemRects()
{
    hot = -1;
    int x = int(GetPrivateProfileIntA("UI", "MenuBarMargin", 0, CurrentSkinIni().c_str()));
    int n = menu ? menu->Items->GetCount() : 0;
    // Sized for every item first and cut to the number really filled below, as hidden items and
    // those without a caption get no rectangle.
    rects.SetCount(n);
    int room = std::min(rects.GetCount(), n);
    RECT cr{};
    if (window) GetClientRect(window, &cr);
    HDC dc = CreateCompatibleDC(nullptr);
    // Paint must use the same font, or the captions would not match the widths measured here.
    HFONT font = MakeFont(itemHeight, FW_NORMAL, false, itemFace);
    HGDIOBJ oldFont = SelectObject(dc, font);
    int filled = 0;
    for (int i = 0; i < n && filled < room; ++i) {
        TMenuItem* it = menu->Items->GetItem(i);
        if (!it->GetVisible()) continue;
        std::string caption = CaptionOf(it, 256);
        if (caption.empty()) continue;
        RECT t{0, 0, 0, 0};
        DrawTextA(dc, caption.c_str(), int(caption.size()), &t, DT_CALCRECT);
        // The text width plus 24 pixels of padding: a caption 48 wide at x = 10 spans 10 to 82,
        // and the next item starts at 82.
        RECT r{x, 2, x + (t.right - t.left) + 24, cr.bottom - 2};
        rects.GetData()[filled++] = r;
        x = r.right;
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteDC(dc);
    rects.SetCount(filled);
    int limit = cr.right - BitmapSize(rightPicture).cx;
    itemsFit = 0;
    // The right edges increase from item to item, so those that fit form an unbroken run from the
    // first, and the count can serve as an index limit.
    for (int k = 0; k < rects.GetCount(); ++k)
        if (rects.GetData()[k].right < limit) ++itemsFit;
}

// Captions do not change with the window, so the horizontal positions stay; only the heights and
// the number of fitting items are renewed.
void EMenuBar::OnSize(int width, int height)
{
    int limit = width - BitmapSize(rightPicture).cx;
    itemsFit = 0;
    for (int k = 0; k < rects.GetCount(); ++k) {
        RECT& r = rects.GetData()[k];
        r.top = 2;
        r.bottom = height - 2;
        if (r.right < limit) ++itemsFit;
    }
}

int EMenuBar::ItemAt(int x, int y)
{
    for (int k = 0; k < itemsFit && k < rects.GetCount(); ++k)
        if (Inside(rects.GetData()[k], x, y)) return k;
    return -1;
}

// Gives the index in the menu itself, hidden items included, where ItemAt counts only laid-out
// ones. With a hidden second item, a click on the third gives 1 from ItemAt and 2 here.
int EMenuBar::MenuItemAt(int x, int y)
{
    if (!menu) return -1;
    TMenuItem* root = menu->Items;
    int k = 0;
    for (int i = 0; i < root->GetCount() && k < itemsFit && k < rects.GetCount(); ++i) {
        TMenuItem* it = root->GetItem(i);
        if (!it->GetVisible() || it->GetCaption().IsEmpty()) continue;
        if (Inside(rects.GetData()[k], x, y)) return i;
        ++k;
    }
    return -1;
}

// ---- painting ----

void EMenuBar::ComposeBackground(HDC dc, int W, int H)
{
    // The bitmap only grows: after a width of 800, a window of 600 reuses it. cacheW_ and cacheH_
    // hold the size last composed, by which Paint decides whether to compose again.
    if (!cache_ || cacheAllocW_ < W || cacheAllocH_ < H) {
        int aw = std::max(cacheAllocW_, W), ah = std::max(cacheAllocH_, H);
        if (cache_) DeleteObject(cache_);
        // Made from the target context, since a fresh memory context would yield a monochrome
        // bitmap.
        cache_ = CreateCompatibleBitmap(dc, aw, ah);
        cacheAllocW_ = aw;
        cacheAllocH_ = ah;
    }
    cacheW_ = W;
    cacheH_ = H;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ oldMem = SelectObject(mem, cache_);
    HDC pic = CreateCompatibleDC(dc);
    SIZE bs = BitmapSize(background), rs = BitmapSize(rightPicture);
    if (background) {
        HGDIOBJ o = SelectObject(pic, background);
        BitBlt(mem, 0, 0, bs.cx, bs.cy, pic, 0, 0, SRCCOPY);
        SelectObject(pic, o);
    }
    if (rightPicture) {
        HGDIOBJ o = SelectObject(pic, rightPicture);
        BitBlt(mem, W - rs.cx, 0, rs.cx, rs.cy, pic, 0, 0, SRCCOPY);
        SelectObject(pic, o);
    }
    // Between the two pictures each row blends from the background's last
    // column to the right-hand picture's first column.
    int bw = bs.cx, from = bw, to = W - rs.cx;
    if (background && from < to) {
        for (int y = 0; y < bs.cy; ++y) {
            // Both sample columns lie outside the range filled below, so the loop never overwrites
            // them.
            COLORREF left = GetPixel(mem, bw - 1, y), right = GetPixel(mem, W - rs.cx, y);
            // With no right-hand picture in this row there is nothing to blend to, and the row is
            // filled with the left colour.
            if (!rightPicture || y >= rs.cy) right = left;
            int span = to - from - 1;
            for (int x = from; x < to; ++x) {
                // Runs from 0 in the first column to 1 in the last; a gap of one column has span 0
                // and takes the left colour instead of dividing by zero. Halfway between 200 and
                // 100 the channel is 150.
                double f = span > 0 ? double(x - bw) / span : 0.0;
                auto ch = [f](int l, int r) { return l - int((l - r) * f); };
                SetPixel(mem, x, y,
                         RGB(ch(GetRValue(left), GetRValue(right)), ch(GetGValue(left), GetGValue(right)),
                             ch(GetBValue(left), GetBValue(right))));
            }
        }
    }
    DeleteDC(pic);
    // A bitmap can be selected into only one context at a time, and Paint selects this one into
    // its own next.
    SelectObject(mem, oldMem);
    DeleteDC(mem);
}

void EMenuBar::Paint(HDC dc)
{
    RECT cr;
    GetClientRect(window, &cr);
    int W = cr.right, H = cr.bottom;
    if (W <= 0 || H <= 0) return;
    if (!cache_ || W != cacheW_ || H != cacheH_) ComposeBackground(dc, W, H);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ oldMem = SelectObject(mem, cache_);
    BitBlt(dc, 0, 0, W, H, mem, 0, 0, SRCCOPY);

    // Buttons, right-aligned with a 2-pixel gap.
    SIZE cs = BitmapSize(closeButton), ms = BitmapSize(maxButton), ns = BitmapSize(minButton);
    HWND form = MainForm();
    auto blit = [&](HBITMAP b, int x, SIZE s) {
        if (!b) return;
        HGDIOBJ o = SelectObject(mem, b);
        BitBlt(dc, x, (H - s.cy) / 2, s.cx, s.cy, mem, 0, 0, SRCCOPY);
        SelectObject(mem, o);
    };
    SelectObject(mem, oldMem);
    blit(closeButton, W - cs.cx - 2, cs);
    // The places are counted from the right edge: with W = 800 and widths of 20, 18 and 18, close
    // starts at 778, this button at 760 and minimize at 742. The restore picture is drawn with the
    // maximize picture's size, so the neighbours do not shift.
    blit(form && IsZoomed(form) ? restoreButton : maxButton, W - ms.cx - cs.cx - 2, ms);
    blit(minButton, W - ns.cx - ms.cx - cs.cx - 2, ns);
    DeleteDC(mem);

    // Items.
    int oldMode = SetBkMode(dc, TRANSPARENT);
    HFONT font = MakeFont(itemHeight, FW_NORMAL, false, itemFace);
    HGDIOBJ oldFont = SelectObject(dc, font);
    int lastRight = rects.GetCount() > 0 ? rects.GetData()[0].right : 0;
    std::vector<TMenuItem*> items = LaidOutItems();
    // The rectangles date from the last layout while the items are read from the menu now, so the
    // loop stops at the shortest of the three.
    for (int k = 0; k < itemsFit && k < rects.GetCount() && k < int(items.size()); ++k) {
        RECT r = rects.GetData()[k];
        std::string caption = CaptionOf(items[size_t(k)], 128);
        if (k == hot) {
            HBRUSH b = CreateSolidBrush(hotFill);
            HPEN p = CreatePen(PS_SOLID, 1, hotFrame);
            HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
            RoundRect(dc, r.left, r.top, r.right, r.bottom, 5, 5);
            SelectObject(dc, ob);
            SelectObject(dc, op);
            DeleteObject(b);
            DeleteObject(p);
        }
        // The special caption keeps its own colour even when highlighted.
        COLORREF colour = caption == kSpecialCaption ? specialText : k == hot ? hotFrame : itemText;
        SetTextColor(dc, colour);
        RECT t = r;
        t.top += 1;
        // In tall bars the text is centred in the upper seven ninths: a height of 36 becomes 28.
        if (t.bottom - t.top >= 32) t.bottom = t.top + (t.bottom - t.top) * 7 / 9;
        DrawTextA(dc, caption.c_str(), int(caption.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        lastRight = r.right;
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);

    // Title, centred in the free space, or not at all.
    if (title[0]) {
        HFONT tf = MakeFont(titleHeight, (titleStyle & 1) ? FW_BOLD : FW_NORMAL, (titleStyle & 2) != 0, titleFace);
        HGDIOBJ of = SelectObject(dc, tf);
        SIZE ts{};
        int len = int(std::strlen(title));
        GetTextExtentPoint32A(dc, title, len, &ts);
        // The title may use what lies between the last painted item and the right-hand picture:
        // with W = 800, a picture of 200 and lastRight 300, a title 100 wide starts at 400.
        int space = W - BitmapSize(rightPicture).cx - lastRight;
        if (ts.cx <= space) {
            SetTextColor(dc, titleColour);
            TextOutAntialiased(dc, lastRight + (space - ts.cx) / 2, (H - ts.cy) / 2, title, len);
        }
        SelectObject(dc, of);
        DeleteObject(tf);
    }
    SetBkMode(dc, oldMode);
}

void EMenuBar::InvalidateItem(int index)
{
    // Takes -1 for no item, so callers can pass hot unchecked.
    if (index < 0 || index >= rects.GetCount()) return;
    InvalidateRect(window, &rects.GetData()[index], FALSE);
}

// ---- mouse ----

void EMenuBar::OnMouseMove(WPARAM keys, int x, int y)
{
    // A leave request is good for one notice only; the flag avoids repeating it on every move, and
    // OnMouseLeave clears it so that the next entry asks again.
    if (!tracking) {
        TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, HOVER_DEFAULT};
        TrackMouseEvent(&t);
        tracking = 1;
    }
    int item = ItemAt(x, y);
    if (item != hot) {
        InvalidateItem(hot);
        InvalidateItem(item);
        // Set before UpdateWindow, which paints at once: the old item then loses its highlight and
        // the new one gains it in the same pass.
        hot = item;
        UpdateWindow(window);
    }
    HWND form = MainForm();
    if ((keys & MK_LBUTTON) && GetCapture() == window && form && !IsZoomed(form)) {
        RECT r;
        GetWindowRect(form, &r);
        // The coordinates are relative to the bar, which travels with the form, so the distance
        // from the pressed point is what the form still has to move: pressed at 40 and now at 45,
        // it goes 5 to the right.
        SetWindowPos(form, nullptr, r.left + x - dragX, r.top + y - dragY, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
    }
}

void EMenuBar::OnMouseLeave()
{
    tracking = 0;
    if (hot < 0) return;
    InvalidateItem(hot);
    hot = -1;
    UpdateWindow(window);
}

void EMenuBar::OnLButtonDown(int x, int y)
{
    RECT cr;
    GetClientRect(window, &cr);
    int W = cr.right, rw = BitmapSize(rightPicture).cx;
    int cw = BitmapSize(closeButton).cx, mw = BitmapSize(maxButton).cx, nw = BitmapSize(minButton).cx;
    HWND form = MainForm();
    if (x < W - rw + 6) {
        int item = ItemAt(x, y);
        if (item < 0) {
            // A press on free space starts a drag; the capture keeps moves coming when the pointer
            // leaves the bar, until the button is released.
            SetCapture(window);
            dragX = x;
            dragY = y;
            return;
        }
        InvalidateItem(hot);
        hot = item;
        InvalidateItem(hot);
        UpdateWindow(window);
        int index = MenuItemAt(x, y);
        TMenuItem* top = index >= 0 ? menu->Items->GetItem(index) : nullptr;
        // Runs before the pop-up is built, so items the handler changes appear in it.
        if (top && top->OnClick) top->OnClick(top);
        HMENU popup = CreatePopupMenu();
        if (top) BuildPopupMenu(popup, top, 1);
        const RECT& r = rects.GetData()[item];
        POINT p{r.left, r.bottom};
        ClientToScreen(window, &p);
        // Returns the chosen id instead of sending a command, and 0 when the menu is dismissed,
        // which is why numbering starts at 1.
        UINT chosen = UINT(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, p.x, p.y, 0, window,
                                          nullptr));
        DestroyMenu(popup);
        InvalidateItem(hot);
        hot = -1;
        UpdateWindow(window);
        // The start number must equal the one given to BuildPopupMenu, or another item would be
        // clicked.
        if (top && chosen >= 1) ClickPopupMenuItem(top, chosen, 1);
        return;
    }
    if (!form) return;
    // The tests go from right to left, so each needs only a left edge. The three window buttons
    // react only in the top 16 pixels, and their commands are posted, so this handler finishes
    // before the form acts on them.
    if (x >= W - 2 - cw) {
        if (y < 16) PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (x >= W - 2 - cw - mw) {
        if (y < 16) PostMessageA(form, WM_SYSCOMMAND, IsZoomed(form) ? SC_RESTORE : SC_MAXIMIZE, 0);
    } else if (x >= W - 2 - cw - mw - nw) {
        if (y < 16) PostMessageA(form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (x >= W - rw + 83 && x < W - rw + 156) {
        // The right-hand field sends 0 and the left-hand one 1, against their order on screen.
        PostMessageA(form, UM_MENUBAR_BUTTON, 0, 0);
    } else if (x >= W - rw + 6 && x < W - rw + 79) {
        PostMessageA(form, UM_MENUBAR_BUTTON, 1, 0);
    }
}

void EMenuBar::OnLButtonDblClk(int x, int y)
{
    HWND form = MainForm();
    if (!form) return;
    RECT cr;
    GetClientRect(window, &cr);
    // The left end acts like a title bar's system icon and closes the form; elsewhere a double
    // click on free space switches between maximized and restored.
    if (x >= 1 && x < 20 && y >= 1 && y < cr.bottom) {
        PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    int rw = BitmapSize(rightPicture).cx;
    if (x < cr.right - rw + 7 && ItemAt(x, y) < 0)
        PostMessageA(form, WM_SYSCOMMAND, IsZoomed(form) ? SC_RESTORE : SC_MAXIMIZE, 0);
}

LRESULT EMenuBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Read as signed values, since a captured mouse can lie left of or above the bar.
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (HDC dc = BeginPaint(window, &ps)) {
            Paint(dc);
            EndPaint(window, &ps);
        }
        return 0;
    }
    // Reports the background as erased: Paint covers the whole client area, and erasing first
    // would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
        OnSize(LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
        break;
    case WM_MOUSEMOVE: OnMouseMove(wParam, x, y); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(x, y); return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == window) ReleaseCapture();
        return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(x, y); return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return 0;
    default: break;
    }
    return EWnd::WindowProc(msg, wParam, lParam);
}

// ---- pop-up menus from class-library items ----

UINT BuildPopupMenu(HMENU menu, TMenuItem* item, UINT id)
{
    // Ids are given depth first, a sub-menu's items before the item that opens it, and the next
    // free id is returned. Open, Recent with A and B, and Exit, started at 1, become Open 1, A 2,
    // B 3, Recent 4, Exit 5, and 6 is returned.
    if (!item) return id;
    for (int i = 0; i < item->GetCount(); ++i) {
        TMenuItem* child = item->GetItem(i);
        if (!child->GetVisible()) continue;
        HMENU sub = nullptr;
        if (child->GetCount() > 0) {
            // Its handler may still change the sub-menu's items.
            if (child->OnClick) child->OnClick(child);
            sub = CreatePopupMenu();
            id = BuildPopupMenu(sub, child, id);
        }
        std::string text = CaptionOf(child, 128);
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA;
        info.fType = MFT_STRING;
        if (child->IsLine()) info.fType |= MFT_SEPARATOR;
        if (child->GetBreak() == mbBarBreak) info.fType |= MFT_MENUBARBREAK;
        if (child->GetRadioItem()) info.fType |= MFT_RADIOCHECK;
        if (child->GetChecked()) info.fState |= MFS_CHECKED;
        if (child->GetDefault()) info.fState |= MFS_DEFAULT;
        if (!child->GetEnabled()) info.fState |= MFS_GRAYED;
        info.wID = id;
        // Once attached, the sub-menu is destroyed together with its parent, so a single
        // DestroyMenu on the outermost menu is enough.
        info.hSubMenu = sub;
        info.dwItemData = ULONG_PTR(child->GetTag());
        info.dwTypeData = text.data();
        info.cch = UINT(text.size());
        InsertMenuItemA(menu, UINT(GetMenuItemCount(menu)), TRUE, &info);
        ++id;
    }
    return id;
}

// Repeats the numbering of BuildPopupMenu without storing a table, so both must skip the same
// items and count separators alike. Returns 0 once the chosen item is found, otherwise the next
// free id.
UINT ClickPopupMenuItem(TMenuItem* item, UINT chosen, UINT id)
{
    if (!item) return id;
    for (int i = 0; i < item->GetCount(); ++i) {
        TMenuItem* child = item->GetItem(i);
        if (!child->GetVisible()) continue;
        if (child->GetCount() > 0) {
            id = ClickPopupMenuItem(child, chosen, id);
            // Zero is never a valid id here, so it ends the walk on all levels and keeps a second
            // item from being clicked.
            if (id == 0) return 0;
        }
        if (id == chosen) {
            if (child->OnClick) child->OnClick(child);
            return 0;
        }
        ++id;
    }
    return id;
}
