// The main window's skin: the bitmaps, colours, fonts and sizes of the skin
// folder spread over the menu bar, the bars and the pop-up menus; the status
// bar's background; and the two arrangements of the tool bar and page bar.
#include "mframe.h"

#include "platform/canvas/gdi.h"
#include "platform/files/profile.h"
#include "platform/windows/window.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/skin_menu_hook.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// Builds the path afresh from SkinLayout and SkinIndex on each call, so both must hold the new
// choice before LoadSkin runs. Layout 1, skin 2 and "toolbar.bmp" give .\skin\1\2\toolbar.bmp,
// relative to the current directory.
std::string SkinFile(const char* name)
{
    // Two ints at their longest take 11 characters each and the fixed text 9, so 31 and the
    // terminator fit.
    char folder[48];
    std::snprintf(folder, sizeof folder, ".\\skin\\%i\\%i\\", SkinLayout, SkinIndex);
    return std::string(folder) + name;
}

// Zero width and height keep the picture at the size stored in the file. The result is null when
// the file can't be loaded; otherwise the caller owns it and must free it with DeleteObject.
HBITMAP LoadSkinBitmap(const char* name)
{
    return static_cast<HBITMAP>(LoadImageA(nullptr, SkinFile(name).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
}

// Frees the old picture before loading the new one, so a file missing from the skin leaves the
// slot null instead of keeping the previous skin's picture.
void Replace(HBITMAP& slot, const char* name)
{
    if (slot) DeleteObject(slot);
    slot = LoadSkinBitmap(name);
}

// A null or unreadable bitmap counts as 0 by 0, which lets callers do their arithmetic without
// testing for a missing picture first.
SIZE SizeOf(HBITMAP b)
{
    BITMAP bm{};
    if (!b || !GetObjectA(b, sizeof bm, &bm)) return SIZE{0, 0};
    return SIZE{bm.bmWidth, bm.bmHeight};
}

int Int(const AnsiString& ini, const char* section, const char* key, int def)
{
    return int(GetPrivateProfileIntA(section, key, def, ini.c_str()));
}

// The number in the file is a COLORREF, with red in the lowest byte and blue in the third, so 255
// is pure red.
COLORREF Colour(const AnsiString& ini, const char* key, COLORREF def)
{
    return COLORREF(GetPrivateProfileIntA("Color", key, int(def), ini.c_str()));
}

// Taking the array by reference fixes its size at 32: a face name longer than 31 bytes is cut, and
// a buffer of another size won't compile.
void SkinText(const AnsiString& ini, const char* section, const char* key, const char* def, char (&out)[32])
{
    GetPrivateProfileStringA(section, key, def, out, sizeof out, ini.c_str());
}

// One channel of the gradient: first - (first - second) * t, toward zero.
int Blend(int first, int second, double t) { return first - int(std::trunc((first - second) * t)); }

}  // namespace

// Reads the whole skin again and pushes it into the controls. MenuBar must already exist, while
// PageWindow may be null. When the layout changes too, ApplyToolBarLayout has to run first: it
// sets built-in bar sizes, which the sizes read here then replace.
void TMFrame::LoadSkin()
{
    const AnsiString ini = CurrentSkinIni();

    // 1-2. Pictures.
    Replace(MenuBar->background, "lefttop.bmp");
    Replace(MenuBar->rightPicture, "righttop.bmp");
    Replace(MenuBar->minButton, "minnormal.bmp");
    Replace(MenuBar->maxButton, "maxnormal.bmp");
    Replace(MenuBar->restoreButton, "restorenormal.bmp");
    Replace(MenuBar->closeButton, "closenormal.bmp");
    Replace(ToolBarBitmap, "toolbar.bmp");

    // 3. The menu bar's colours and fonts.
    MenuBar->itemText = Colour(ini, "MenuText", 0);
    MenuBar->specialText = Colour(ini, "HighLightText", 0);
    MenuBar->hotFrame = Colour(ini, "CtrlBorder", 0);
    MenuBar->hotFill = Colour(ini, "HotBackground", 13041111);
    MenuBar->titleColour = Colour(ini, "CaptionText", 255);
    SkinText(ini, "Font", "Name", "宋体", MenuBar->itemFace);
    MenuBar->itemHeight = Int(ini, "Font", "Size", 12);
    SkinText(ini, "CaptionFont", "Name", "隶书", MenuBar->titleFace);
    MenuBar->titleHeight = Int(ini, "CaptionFont", "Size", 14);
    MenuBar->titleStyle = Int(ini, "CaptionFont", "Style", 0);

    // 4. The menu bar's host is as high as its background.
    Panel9->Height = SizeOf(MenuBar->background).cy;

    // 5. The pop-up menus' band.
    SetSkinMenuColours(Colour(ini, "MenuDark", 8937485), Colour(ini, "MenuLight", 13680799));

    // 6. The page window's borders.
    if (PageWindow) {
        // These three go straight into the page window and are not kept here, so a page window
        // made after this call does not get them from it.
        PageWindow->activeColour = Colour(ini, "ActiveSubWndBorder", 0);
        PageWindow->borderColour = Colour(ini, "SubWndBorder", 0);
        PageWindow->innerColour = Colour(ini, "SubWndBorderInner", 0);
    }

    // 7. The main window's colours.
    ToolBarTop = Colour(ini, "ToolBarTop", 0xFFFFFF);
    ToolBarBottom = Colour(ini, "ToolBarBottom", 0xFFFFFF);
    ToolBarMask = Colour(ini, "ToolBarMask", 0xFFFFFF);
    PageBarTop = Colour(ini, "PageBarTop", 0xFFFFFF);
    PageBarBottom = Colour(ini, "PageBarBottom", 0xFFFFFF);
    PageBarSelectedTop = Colour(ini, "PageBarSelectedTop", 0xFFFFFF);
    PageBarSelectedBottom = Colour(ini, "PageBarSelectedBottom", 0xFFFFFF);
    PageBarNormalTop = Colour(ini, "PageBarNormalTop", 0xFFFFFF);
    PageBarNormalBottom = Colour(ini, "PageBarNormalBottom", 0xFFFFFF);
    PageBarText = Colour(ini, "PageBarText", 0);
    PageBarHotText = Colour(ini, "PageBarHotText", 0);
    StatusCol = Colour(ini, "StatusCol", 0);
    StatusText = Colour(ini, "StatusText", 0);
    StatusTextRed = Colour(ini, "StatusTextRed", 0);
    StatusTextGreen = Colour(ini, "StatusTextGreen", 0);
    StatusTextYellow = Colour(ini, "StatusTextYellow", 0);
    // Splitter is the colour; Splitter1 and Splitter2, which take it below, are the controls.
    Splitter = Colour(ini, "Splitter", 0xFFFFFF);
    // The same key and default as the menu bar's hotFill, so the highlight matches in both places.
    HotBackground = Colour(ini, "HotBackground", 13041111);
    CtrlBorder = Colour(ini, "CtrlBorder", 0);
    FrameColorOuter = Colour(ini, "WindowBorderOuter", 0);
    FrameColorMiddle = Colour(ini, "WindowBorderMiddle", 0xFFFFFF);
    FrameColorInner = Colour(ini, "WindowBorderInner", 0xFFFFFF);

    // 8. The drawn frame takes the new colours.
    if (HandleAllocated() && IsWindowVisible(GetHandle()))
        SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);

    // 9. Splitters.
    Splitter1->Color = TColor(Splitter);
    Splitter2->Color = TColor(Splitter);

    // 10. Sizes.
    if (int w = Int(ini, "UI", "ToolBarWidth", 0)) {
        // A missing or zero key leaves the width as it was. PageLeftPanel follows the tool bar's
        // width here just as it does in layout 0 of ApplyToolBarLayout.
        ToolBar1->Width = w;
        PageLeftPanel->Width = w;
    }
    if (int h = Int(ini, "UI", "ToolBarHeight", 0)) ToolBar1->Height = h;
    // Unlike the bar sizes, the button and image sizes have real defaults, so a skin without these
    // keys gets 28 by 22 and 16 by 16 rather than the previous skin's values.
    ToolBar1->ButtonWidth = Int(ini, "UI", "ToolBarButtonWidth", 28);
    ToolBar1->ButtonHeight = Int(ini, "UI", "ToolBarButtonHeight", 22);
    ToolBarImageWidth = Int(ini, "UI", "ToolBarImageWidth", 16);
    ToolBarImageHeight = Int(ini, "UI", "ToolBarImageHeight", 16);
    FitToolButtonsToGlyphs();
    if (int w = Int(ini, "UI", "PageBarWidth", 0)) {
        // Panel and buttons share one number, so that a button is as wide as the bar; the height
        // below works the same way.
        PagePanel->Width = w;
        PageBar->ButtonWidth = w;
    }
    if (int h = Int(ini, "UI", "PageBarHeight", 0)) {
        PagePanel->Height = h;
        PageBar->ButtonHeight = h;
    }

    // 11. The status bar's background, rebuilt for the (new) height.
    if (StatusBackground) DeleteObject(StatusBackground);
    // Must be null before the height changes: StatusBarResize would otherwise take the freed
    // handle for a background it can still use.
    StatusBackground = nullptr;
    const int statusHeight = Int(ini, "UI", "StatusBarHeight", 0);
    // Setting an equal height raises no resize event, so that case calls the handler directly.
    // With a bar 24 high, a skin asking for 26 rebuilds through the event, while one asking for
    // 24, or for nothing, goes through the else branch.
    if (statusHeight != 0 && statusHeight != StatusBar->Height)
        StatusBar->Height = statusHeight;  // its resize event rebuilds the background
    else
        StatusBarResize(StatusBar);

    // 12. Repaint.
    for (TControl* c : std::initializer_list<TControl*>{Panel2, Panel1, Panel5, Panel6, ToolBar1}) c->Invalidate();
    if (PageWindow) PageWindow->Invalidate();
    MenuBar->hot = -1;
    if (MenuBar->window) MenuBar->Invalidate();
}

// Keeps the cached background while its width still fits and builds a new one otherwise. Only the
// width is compared, so code that changes the height or the skin has to discard StatusBackground
// first, as LoadSkin does.
void TMFrame::StatusBarResize(TObject*)
{
    const int width = StatusBar->Width;
    const int height = StatusBar->Height;
    if (StatusBackground && SizeOf(StatusBackground).cx != width) {
        DeleteObject(StatusBackground);
        StatusBackground = nullptr;
    }
    // A bar without area gets no bitmap; StatusBackground stays null and the next resize tries
    // again.
    if (!StatusBackground && width > 0 && height > 0) {
        HBITMAP left = LoadSkinBitmap("leftbottom.bmp");
        HBITMAP right = LoadSkinBitmap("rightbottom.bmp");
        const SIZE ls = SizeOf(left), rs = SizeOf(right);
        HDC screen = ::GetDC(nullptr);
        // A picture whose pixels the middle's gradient writes directly: set
        // one by one through the context, a full-width bar cost the start-up
        // tens of milliseconds.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // With the first row on top and 32 bits a pixel there is no padding between rows, so pixel
        // (x, y) lies at y * width + x, which the lambda at() relies on.
        info.bmiHeader.biHeight = -height;  // rows top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* memory = nullptr;
        StatusBackground = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
        // The fallback bitmap gives no access to its memory: pixels is then null, and the gradient
        // below goes through GetPixel and SetPixel instead.
        if (!StatusBackground) StatusBackground = CreateCompatibleBitmap(screen, width, height);
        auto* pixels = static_cast<uint32_t*>(memory);  // blue, green, red, unused
        HDC dc = CreateCompatibleDC(screen);
        HDC src = CreateCompatibleDC(screen);
        HGDIOBJ oldDc = SelectObject(dc, StatusBackground);
        if (left) {
            HGDIOBJ o = SelectObject(src, left);
            BitBlt(dc, 0, 0, ls.cx, ls.cy, src, 0, 0, SRCCOPY);
            SelectObject(src, o);
        }
        // E is the column where the right picture starts: a bar 1000 wide with a picture of 200
        // gives 800. Without a right picture it equals the bar's width.
        const int E = width - rs.cx;
        if (right) {
            HGDIOBJ o = SelectObject(src, right);
            BitBlt(dc, E, 0, rs.cx, rs.cy, src, 0, 0, SRCCOPY);
            SelectObject(src, o);
        }
        // The middle, row by row, from the left picture's last column to
        // the right picture's first.
        const int Lw = ls.cx;
        // The gradient needs an edge colour from both sides and at least one free column between
        // them. On a narrow bar the right picture, drawn second, simply covers part of the left
        // one.
        if (left && right && E > Lw) {
            auto at = [&](int x, int y) -> uint32_t& { return pixels[size_t(y) * size_t(width) + size_t(x)]; };
            // Memory holds red in the third byte and blue in the lowest, the reverse of a
            // COLORREF, so the channels are swapped: 0x00102030 becomes RGB(16, 32, 48).
            auto colourAt = [&](int x, int y) {
                if (!pixels) return GetPixel(dc, x, y);
                const uint32_t p = at(x, y);
                return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            };
            // Stops at the left picture's last row, as below it there is no edge colour to start
            // from, and at the bar's own height, so that no write leaves the bitmap.
            for (int y = 0; y < ls.cy && y < height; ++y) {
                const COLORREF a = colourAt(Lw - 1, y), b = colourAt(E, y);
                for (int x = Lw; x < E; ++x) {
                    // t runs from 0 in the first free column to exactly 1 in the last. With Lw 100
                    // and E 601 the divisor is 500, so column 350 gets 0.5, and a channel going
                    // from 200 to 100 is 150 there. A gap of one column would divide by zero and
                    // takes 0.
                    const double t = E - Lw - 1 > 0 ? double(x - Lw) / double(E - Lw - 1) : 0.0;
                    const int r = Blend(GetRValue(a), GetRValue(b), t), g = Blend(GetGValue(a), GetGValue(b), t),
                              bl = Blend(GetBValue(a), GetBValue(b), t);
                    if (pixels)
                        at(x, y) = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(bl);
                    else
                        SetPixel(dc, x, y, RGB(r, g, bl));
                }
            }
        }
        // A bitmap can be selected into only one context at a time, so the background must be
        // released here before painting code can select it or a later call can delete it.
        SelectObject(dc, oldDc);
        DeleteDC(src);
        DeleteDC(dc);
        ::ReleaseDC(nullptr, screen);
        // Both pictures have been copied into the background; nothing refers to them any more.
        if (left) DeleteObject(left);
        if (right) DeleteObject(right);
    }
    // Runs on every resize, even when the background was kept. Above 803 the panel has a fixed
    // width; otherwise it takes what the other two leave: a bar of 800 with panels of 60 and 100
    // gives 640.
    Panel2->Width = width > 803 ? 686 : width - Panel6->Width - Panel5->Width;
}

// Layout 0 puts the tool bar down the left side and the page bar across the top; layout 1 puts the
// tool bar on top and the page bar down the left. With any other value nothing is touched.
void TMFrame::ApplyToolBarLayout()
{
    TToolButton* const buttons[] = {ToolButton1, ToolButton2,  ToolButton3,  ToolButton4, ToolButton5,
                                    ToolButton14, ToolButton9, ToolButton6,  ToolButton7, ToolButton15,
                                    ToolButton23, LineBtn,     ToolButton19, ToolButton18, ToolButton17};
    if (SkinLayout == 0) {
        // Wrap starts a new row after the button, so setting it on each one turns the row into a
        // column.
        for (TToolButton* b : buttons) b->Wrap = true;
        ToolButton2->Visible = true;
        ToolButton3->Visible = true;
        ToolBar1->Align = alLeft;
        PagePanel->Align = alNone;  // a left-aligned panel keeps the height it was stretched to
        PagePanel->Height = 26;
        PagePanel->Align = alTop;
        PageBar->Align = alNone;
        for (TToolButton* b : PageButtons) b->Wrap = false;
        PageOther->Wrap = false;
        PageBar->ButtonWidth = 80;
        PageBar->ButtonHeight = 26;
        // Taken from the tool bar's current width, before the panel is aligned; LoadSkin sets both
        // again if the skin names a width.
        PageLeftPanel->Width = ToolBar1->Width;
        PageLeftPanel->Align = alLeft;
        // Aligned last, so that the page bar fills only what the left panel leaves over.
        PageBar->Align = alClient;
    } else if (SkinLayout == 1) {
        for (TToolButton* b : buttons) b->Wrap = false;
        ToolButton2->Visible = false;
        ToolButton3->Visible = false;
        ToolBar1->Align = alTop;
        PageLeftPanel->Align = alNone;
        PagePanel->Align = alNone;
        // Set while the panel is unaligned, because left alignment keeps a panel's own width and
        // stretches its height.
        PagePanel->Width = 26;
        PagePanel->Align = alLeft;
        PageLeftPanel->Left = PagePanel->Width;
        for (TToolButton* b : PageButtons) b->Wrap = true;
        PageOther->Wrap = true;
        PageBar->ButtonWidth = 26;
        PageBar->ButtonHeight = 82;
        PageBar->Align = alClient;
    } else {
        return;
    }
    if (MenuBar && MenuBar->window) MenuBar->CalculateItemRects();
    // With no current view, kind stays -1, matches none of the codes below, and ShowViewControls
    // is passed false.
    int kind = -1;
    if (PageWindow && PageWindow->current) kind = PageWindow->current->attr.viewKind;
    ShowViewControls(2, kind == 4097 || kind == 4098 || kind == 8193 || kind == 8198);
}
