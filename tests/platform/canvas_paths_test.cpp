// The canvas draws every kind of bitmap through the same rules: raster
// operations bit by bit against their truth tables, blits within one image
// reading their source before overwriting it, and text painted straight
// onto an image pixel for pixel as through a copy. The painter a context
// keeps for text ends before anything else uses the image.
#include "platform/canvas/gdi.h"
#include "platform/testing.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wintestfx;

namespace {

// The kinds of pixel storage a memory context may draw on.
enum class Storage { Compatible, Dib24BottomUp, Dib32TopDown, Dib32BottomUp };

const char* NameOf(Storage s)
{
    switch (s) {
    case Storage::Compatible: return "compatible";
    case Storage::Dib24BottomUp: return "24-bit bottom-up DIB";
    case Storage::Dib32TopDown: return "32-bit top-down DIB";
    case Storage::Dib32BottomUp: return "32-bit bottom-up DIB";
    }
    return "?";
}

// A memory context on a bitmap of the given storage.
struct Target {
    Target(Storage s, int w, int h) : width(w), height(h)
    {
        dc = CreateCompatibleDC(nullptr);
        if (s == Storage::Compatible) {
            bmp = CreateCompatibleBitmap(dc, w, h);
        } else {
            BITMAPINFO bi{};
            int bits = s == Storage::Dib24BottomUp ? 24 : 32;
            bi.bmiHeader = BITMAPINFOHEADER{40, w, s == Storage::Dib32TopDown ? -h : h, 1, WORD(bits), BI_RGB, 0, 0, 0, 0, 0};
            void* mem = nullptr;
            bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &mem, nullptr, 0);
        }
        old = SelectObject(dc, bmp);
    }
    ~Target()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    void Fill(COLORREF c, RECT r)
    {
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    std::vector<COLORREF> Pixels()
    {
        SaveDC(dc);
        SelectClipRgn(dc, nullptr);
        std::vector<COLORREF> px;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) px.push_back(GetPixel(dc, x, y));
        RestoreDC(dc, -1);
        return px;
    }
    int width, height;
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
};

// Windows' truth tables, one bit at a time: a raster operation's code has
// bit (pattern * 4 + source * 2 + destination) set where the result is 1; a
// mix of a pen, bit (pen * 2 + destination) of (mode - 1).
COLORREF ByTruthTable(unsigned table, COLORREF pattern, COLORREF source, COLORREF dest, bool withSource)
{
    COLORREF out = 0;
    for (int b = 0; b < 24; ++b) {
        unsigned p = (pattern >> b) & 1, s = (source >> b) & 1, d = (dest >> b) & 1;
        unsigned index = withSource ? (p << 2 | s << 1 | d) : (p << 1 | d);
        out |= COLORREF((table >> index) & 1) << b;
    }
    return out;
}

const COLORREF kDest[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(0x12, 0x34, 0x56), RGB(0xA5, 0x5A, 0xF0)};
const COLORREF kSource[4] = {RGB(255, 255, 255), RGB(0x0F, 0xF0, 0x33), RGB(0, 0, 0), RGB(0x12, 0x34, 0x56)};
const COLORREF kPattern = RGB(0x5C, 0xC5, 0x96);

}  // namespace

TEST(CanvasPaths, EveryRasterOperationFollowsItsTruthTableOnEveryStorage)
{
    for (Storage kind : {Storage::Compatible, Storage::Dib24BottomUp, Storage::Dib32BottomUp}) {
        SCOPED_TRACE(NameOf(kind));
        Target t(kind, 4, 4);
        Target src(Storage::Compatible, 4, 1);
        for (int x = 0; x < 4; ++x) SetPixel(src.dc, x, 0, kSource[x]);
        HBRUSH brush = CreateSolidBrush(kPattern);
        HGDIOBJ oldBrush = SelectObject(t.dc, brush);
        for (unsigned code = 0; code < 256; ++code) {
            for (int x = 0; x < 4; ++x) SetPixel(t.dc, x, 0, kDest[x]);
            ASSERT_TRUE(BitBlt(t.dc, 0, 0, 4, 1, src.dc, 0, 0, DWORD(code) << 16));
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(GetPixel(t.dc, x, 0), ByTruthTable(code, kPattern, kSource[x], kDest[x], true))
                    << "code " << code << " pixel " << x;
        }
        SelectObject(t.dc, oldBrush);
        DeleteObject(brush);

        // The 16 mixes of a pen, along a row (a span) and a diagonal (pixel by pixel).
        HPEN pen = CreatePen(PS_SOLID, 1, kPattern);
        HGDIOBJ oldPen = SelectObject(t.dc, pen);
        for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode) {
            for (int i = 0; i < 4; ++i) SetPixel(t.dc, i, 0, kDest[i]);
            for (int i = 1; i < 4; ++i) SetPixel(t.dc, i, i, kDest[i]);
            SetROP2(t.dc, mode);
            MoveToEx(t.dc, 0, 0, nullptr);
            LineTo(t.dc, 4, 0);
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(GetPixel(t.dc, i, 0), ByTruthTable(unsigned(mode - 1), kPattern, 0, kDest[i], false))
                    << "mode " << mode << " row pixel " << i;
            // The diagonal starts on the pixel the row left behind.
            SetPixel(t.dc, 0, 0, kDest[0]);
            MoveToEx(t.dc, 0, 0, nullptr);
            LineTo(t.dc, 4, 4);
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(GetPixel(t.dc, i, i), ByTruthTable(unsigned(mode - 1), kPattern, 0, kDest[i], false))
                    << "mode " << mode << " diagonal pixel " << i;
            SetROP2(t.dc, R2_COPYPEN);
        }
        SelectObject(t.dc, oldPen);
        DeleteObject(pen);
    }
}

TEST(CanvasPaths, BlitsWithinOneImageReadTheirSourceBeforeOverwritingIt)
{
    struct Case {
        int dx, dy;  // where the block moves
        DWORD rop;
        bool twoRectClip;
    };
    const Case cases[] = {{-3, 0, SRCCOPY, false}, {3, 0, SRCCOPY, false},  {0, -2, SRCCOPY, false},
                          {0, 2, SRCCOPY, false},  {2, 3, SRCINVERT, false}, {-2, -3, SRCCOPY, false},
                          {1, 1, SRCCOPY, true},   {-1, 2, SRCPAINT, true},  {6, -5, SRCCOPY, false}};
    for (Storage kind : {Storage::Compatible, Storage::Dib24BottomUp}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(NameOf(kind)) + " move " + std::to_string(c.dx) + "," + std::to_string(c.dy));
            Target t(kind, 14, 12);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 14; ++x) SetPixel(t.dc, x, y, RGB(x * 18, y * 20, (x * 7 + y * 13) & 0xFF));
            std::vector<COLORREF> before = t.Pixels();
            // The clipping: the whole image, or two rectangles with a gap between.
            if (c.twoRectClip) ExcludeClipRect(t.dc, 0, 5, 14, 7);
            // The source block reaches past the right edge: those pixels are left as they were.
            const int sx = 4, sy = 4, w = 12, h = 6;
            ASSERT_TRUE(BitBlt(t.dc, sx + c.dx, sy + c.dy, w, h, t.dc, sx, sy, c.rop));
            std::vector<COLORREF> after = t.Pixels();
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 14; ++x) {
                    COLORREF expect = before[size_t(y * 14 + x)];
                    int fx = x - c.dx, fy = y - c.dy;  // the source pixel of (x, y)
                    bool inBlock = x >= sx + c.dx && x < sx + c.dx + w && y >= sy + c.dy && y < sy + c.dy + h;
                    bool sourceInImage = fx >= 0 && fx < 14 && fy >= 0 && fy < 12;
                    bool clipped = c.twoRectClip && y >= 5 && y < 7;
                    if (inBlock && sourceInImage && !clipped) {
                        COLORREF s = before[size_t(fy * 14 + fx)];
                        if (c.rop == SRCCOPY) expect = s;
                        else if (c.rop == SRCINVERT) expect = s ^ expect;
                        else expect = s | expect;
                    }
                    ASSERT_EQ(after[size_t(y * 14 + x)], expect) << "pixel " << x << "," << y;
                }
        }
    }
}

namespace {

// Text of every kind, interleaved with fills and clipping, as a quote list
// and a chart draw it.
void DrawTextScene(HDC dc)
{
    RECT all{0, 0, 200, 60};
    HBRUSH back = CreateSolidBrush(RGB(20, 40, 60));
    FillRect(dc, &all, back);
    HFONT song = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "SimSun");
    HFONT bold = CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "SimHei");
    HGDIOBJ oldFont = SelectObject(dc, song);
    SetTextColor(dc, RGB(255, 255, 0));
    SetBkColor(dc, RGB(90, 0, 0));
    SetBkMode(dc, OPAQUE);
    TextOutA(dc, 2, 2, "3021.50", 7);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 60, 2, "\xc9\xcf\xd6\xa4\xd6\xb8\xca\xfd", 8);
    TextOutAntialiasing(dc, 120, 2, "\xc6\xda\xbb\xf5 AA", 7);
    // A fill over half of a text, then text again over the fill.
    RECT half{2, 2, 25, 10};
    FillRect(dc, &half, back);
    SelectObject(dc, bold);
    SetTextColor(dc, RGB(0, 255, 128));
    RECT cell{10, 20, 70, 38};
    ExtTextOutA(dc, 12, 21, ETO_CLIPPED | ETO_OPAQUE, &cell, "-12.75%", 7, nullptr);
    // Clipping of two pieces: the text is cut in the middle.
    ExcludeClipRect(dc, 95, 0, 105, 60);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutA(dc, 80, 20, "\xb3\xc9\xbd\xbb\xc1\xbf 888", 10);
    SelectClipRgn(dc, nullptr);
    SelectObject(dc, song);
    RECT box{0, 40, 200, 58};
    SetTextColor(dc, RGB(200, 200, 255));
    DrawTextA(dc, "&File  \xce\xc4\xbc\xfe", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, 0, 45, nullptr);
    LineTo(dc, 200, 52);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SelectObject(dc, oldFont);
    DeleteObject(song);
    DeleteObject(bold);
    DeleteObject(back);
}

}  // namespace

TEST(CanvasPaths, TextPaintedOnTheImageIsPixelForPixelTextPaintedThroughACopy)
{
    // A compatible bitmap is painted on directly; a DIB section's memory
    // belongs to its caller too, so it is painted through a copy.
    Target direct(Storage::Compatible, 200, 60);
    DrawTextScene(direct.dc);
    std::vector<COLORREF> expect = direct.Pixels();
    int ink = 0;
    for (COLORREF c : expect) ink += c != RGB(20, 40, 60);
    EXPECT_GT(ink, 400);
    for (Storage kind : {Storage::Dib32TopDown, Storage::Dib32BottomUp, Storage::Dib24BottomUp}) {
        SCOPED_TRACE(NameOf(kind));
        Target t(kind, 200, 60);
        DrawTextScene(t.dc);
        std::vector<COLORREF> got = t.Pixels();
        int differ = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != expect[i] && differ++ < 5)
                ADD_FAILURE() << "pixel " << i % 200 << "," << i / 200 << " is " << std::hex << got[i] << " not "
                              << expect[i];
        EXPECT_EQ(differ, 0);
    }
    // Drawn twice on one context, the scene comes out the same (nothing
    // carried over from the first time).
    DrawTextScene(direct.dc);
    EXPECT_EQ(direct.Pixels(), expect);
}

TEST(CanvasPaths, ABitmapWithTextLeavesItsContextWholeAndGoesIntoAnother)
{
    HDC first = CreateCompatibleDC(nullptr);
    HBITMAP a = CreateCompatibleBitmap(first, 60, 20), b = CreateCompatibleBitmap(first, 60, 20);
    HGDIOBJ stock = SelectObject(first, a);
    SetTextColor(first, RGB(255, 255, 255));
    SetBkMode(first, TRANSPARENT);
    TextOutA(first, 0, 0, "888", 3);
    auto inkOf = [](HDC dc) {
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x) n += GetPixel(dc, x, y) != 0;
        return n;
    };
    int inkA = inkOf(first);
    EXPECT_GT(inkA, 10);
    // Another bitmap in the same context: text goes there, the first keeps its own.
    SelectObject(first, b);
    EXPECT_EQ(inkOf(first), 0);
    TextOutA(first, 30, 0, "1", 1);
    int inkB = inkOf(first);
    EXPECT_GT(inkB, 0);
    HDC second = CreateCompatibleDC(nullptr);
    HGDIOBJ stock2 = SelectObject(second, a);
    EXPECT_EQ(inkOf(second), inkA);
    SetTextColor(second, RGB(255, 255, 255));
    SetBkMode(second, TRANSPARENT);
    TextOutA(second, 30, 0, "1", 1);
    EXPECT_EQ(inkOf(second), inkA + inkB);
    // The context goes first, the bitmap in it after: nothing is left painting on it.
    SelectObject(first, stock);
    EXPECT_TRUE(DeleteObject(b));
    DeleteDC(second);
    EXPECT_TRUE(DeleteObject(a));
    (void)stock2;
    DeleteDC(first);
}

TEST(CanvasPaths, TwoContextsOfOneWindowDrawTextInTurnAndFollowAResize)
{
    HWND w = MakeTopLevel(120, 40);
    ShowWindow(w, SW_SHOW);
    HDC one = GetDC(w), two = GetDC(w);
    ASSERT_TRUE(one && two);
    HBRUSH black = CreateSolidBrush(0);
    RECT all{0, 0, 400, 100};
    FillRect(one, &all, black);
    for (HDC dc : {one, two}) {
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
    }
    // In turn: each context's text and fills land where the other sees them.
    TextOutA(one, 0, 0, "1", 1);
    TextOutA(two, 20, 0, "2", 1);
    TextOutA(one, 40, 0, "3", 1);
    RECT blot{100, 30, 104, 34};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(two, &blot, red);
    TextOutA(two, 60, 0, "4", 1);
    auto inkIn = [](HDC dc, int x0, int x1, int h) {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < x1; ++x) n += GetPixel(dc, x, y) != 0;
        return n;
    };
    for (HDC dc : {one, two})
        for (int x0 : {0, 20, 40, 60}) EXPECT_GT(inkIn(dc, x0, x0 + 16, 16), 0) << "text at " << x0;
    EXPECT_EQ(GetPixel(one, 101, 31), RGB(255, 0, 0));
    // The window grows while the contexts are open, one of them in the midst
    // of text: they draw on the new picture.
    TextOutA(one, 80, 0, "7", 1);
    SetWindowPos(w, nullptr, 0, 0, 300, 60, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_EQ(GetDeviceCaps(one, HORZRES), 300);
    EXPECT_GT(inkIn(one, 60, 76, 16), 0);  // the old picture was kept
    EXPECT_GT(inkIn(two, 80, 96, 16), 0);
    RECT right{120, 0, 300, 60};
    FillRect(two, &right, black);
    TextOutA(one, 200, 30, "5", 1);
    TextOutA(two, 250, 30, "6", 1);
    EXPECT_GT(inkIn(one, 200, 216, 60), 0);
    EXPECT_GT(inkIn(one, 250, 266, 60), 0);
    ReleaseDC(w, two);
    ReleaseDC(w, one);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(w, &img));
    int shown = 0;
    for (int y = 30; y < 60; ++y)
        for (int x = 200; x < 270; ++x) shown += img.Colour(x, y) != 0;
    EXPECT_GT(shown, 0);
    EXPECT_EQ(img.Colour(101, 31), RGB(255, 0, 0));
    DeleteObject(red);
    DeleteObject(black);
    Reset();
}

TEST(CanvasPaths, TextOnAWindowsFrameAndItsClientMeetsInOnePicture)
{
    HWND top = MakeTopLevel(200, 100);
    ShowWindow(top, SW_SHOW);
    // A sunken edge of 2 pixels: the client picture lies inside the whole one.
    HWND c = CreateWindowExA(WS_EX_CLIENTEDGE, ClassName(), "", WS_CHILD | WS_VISIBLE, 10, 10, 120, 40, top, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(c);
    UpdateWindow(c);
    HDC whole = GetWindowDC(c), client = GetDC(c);
    ASSERT_TRUE(whole && client);
    HBRUSH black = CreateSolidBrush(0);
    RECT all{0, 0, 120, 40};
    FillRect(whole, &all, black);
    for (HDC dc : {whole, client}) {
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
    }
    // In turn, each through its own picture: the client's (0, 0) is the window's (2, 2).
    TextOutA(client, 0, 0, "8", 1);
    TextOutA(whole, 40, 2, "8", 1);
    TextOutA(client, 78, 0, "8", 1);
    auto inkAt = [](HDC dc, int x0, int y0) {
        int n = 0;
        for (int y = y0; y < y0 + 14; ++y)
            for (int x = x0; x < x0 + 10; ++x) n += GetPixel(dc, x, y) != 0;
        return n;
    };
    int first = inkAt(client, 0, 0);
    EXPECT_GT(first, 0);
    EXPECT_EQ(inkAt(whole, 2, 2), first);
    EXPECT_EQ(inkAt(client, 38, 0), first);  // the window's text, seen from the client
    EXPECT_EQ(inkAt(whole, 80, 2), first);
    ReleaseDC(c, client);
    ReleaseDC(c, whole);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWholeWindow(c, &img));
    int shown = 0;
    for (int y = 2; y < 16; ++y)
        for (int x = 40; x < 50; ++x) shown += img.Colour(x, y) != 0;
    EXPECT_EQ(shown, first);
    DeleteObject(black);
    Reset();
}
