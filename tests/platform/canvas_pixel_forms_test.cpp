// The same drawing on three-byte pixels (a bottom-up DIB section, as charts
// draw on) and on 32-bit words gives the same pixels: one-pixel pens go
// down the rows of three-byte pixels directly, wider ones and styled ones
// through the general paths; and a copy of the three-byte picture onto
// words is the picture. Also: a deleted object is no longer taken for one,
// on any thread, right after it was used; texts drawn from kept shapes and
// widths are what shaping and measuring anew give.
#include "platform/canvas/gdi.h"
#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kW = 37, kH = 29;  // odd: rows of three-byte pixels are padded

// A memory context on either kind of pixels, filled (unless asked not to)
// with a pattern so that mixes that read the destination show.
struct Surface {
    explicit Surface(bool threeBytes, int width = kW, int height = kH, bool patterned = true) : w(width), h(height)
    {
        dc = CreateCompatibleDC(nullptr);
        if (threeBytes) {
            BITMAPINFO bi{};
            bi.bmiHeader = BITMAPINFOHEADER{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
            void* bits = nullptr;
            bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        } else {
            bmp = CreateCompatibleBitmap(dc, w, h);
        }
        old = SelectObject(dc, bmp);
        if (!patterned) return;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) SetPixel(dc, x, y, RGB(x * 7, y * 9, (x ^ y) * 5));
    }
    ~Surface()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    std::vector<COLORREF> Pixels() const
    {
        std::vector<COLORREF> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px.push_back(GetPixel(dc, x, y));
        return px;
    }
    int w, h;
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
};

enum class Clip { None, OneRect, TwoRects };

// Vertical strokes both ways (a chart's wicks, bodies and sticks), rows,
// slopes, strokes reaching past the edges, and narrow and wide boxes.
void Draw(HDC dc, Clip clip, int penStyle, int penWidth, int rop)
{
    if (clip == Clip::OneRect) {
        IntersectClipRect(dc, 3, 2, 30, 25);
    } else if (clip == Clip::TwoRects) {
        HRGN a = CreateRectRgn(0, 0, 12, 20), b = CreateRectRgn(18, 6, 33, kH), both = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(both, a, b, RGN_OR);
        SelectClipRgn(dc, both);
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(both);
    }
    HPEN pen = CreatePen(penStyle, penWidth, RGB(250, 40, 120));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    SetROP2(dc, rop);
    SetBkColor(dc, RGB(10, 200, 30));
    const int strokes[][4] = {{5, 1, 5, 27},  {9, 26, 9, 3},   {14, -4, 14, 40}, {36, 0, 36, 29}, {0, 10, 0, 11},
                              {2, 4, 35, 4},  {34, 8, 1, 8},   {-3, 28, 50, 28}, {1, 1, 31, 20},  {30, 2, 22, 27},
                              {20, 5, 21, 24}, {17, 17, 17, 17}};
    for (const auto& s : strokes) {
        MoveToEx(dc, s[0], s[1], nullptr);
        LineTo(dc, s[2], s[3]);
    }
    const RECT boxes[] = {{11, 3, 12, 22}, {23, 1, 25, 26}, {26, 6, 30, 19}, {2, 12, 33, 15}, {31, -2, 35, 31}};
    HBRUSH brush = CreateSolidBrush(RGB(90, 90, 255));
    for (const RECT& r : boxes) FillRect(dc, &r, brush);
    DeleteObject(brush);
    SetROP2(dc, R2_COPYPEN);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SelectClipRgn(dc, nullptr);
}

TEST(CanvasPixelForms, ThreeBytePixelsTakeWhatWordsTakeOverClipsPensAndMixes)
{
    const Clip clips[] = {Clip::None, Clip::OneRect, Clip::TwoRects};
    const int pens[][2] = {{PS_SOLID, 1}, {PS_SOLID, 2}, {PS_SOLID, 3}, {PS_DOT, 1}};
    const int rops[] = {R2_COPYPEN, R2_XORPEN, R2_NOT};
    for (Clip clip : clips)
        for (const auto& pen : pens)
            for (int rop : rops) {
                Surface three(true), words(false);
                const std::vector<COLORREF> before = three.Pixels();
                ASSERT_EQ(before, words.Pixels());
                Draw(three.dc, clip, pen[0], pen[1], rop);
                Draw(words.dc, clip, pen[0], pen[1], rop);
                const std::vector<COLORREF> drawn = three.Pixels();
                const std::string what = "clip " + std::to_string(int(clip)) + " pen " + std::to_string(pen[0]) + "/" +
                                         std::to_string(pen[1]) + " rop " + std::to_string(rop);
                EXPECT_NE(drawn, before) << what;
                ASSERT_EQ(drawn, words.Pixels()) << what;

                // The three-byte picture copied onto words, through a clip
                // of one rectangle, is the picture there and nothing else.
                Surface copy(false);
                const std::vector<COLORREF> ground = copy.Pixels();
                IntersectClipRect(copy.dc, 1, 2, kW - 3, kH - 1);
                ASSERT_TRUE(BitBlt(copy.dc, 0, 0, kW, kH, three.dc, 0, 0, SRCCOPY));
                SelectClipRgn(copy.dc, nullptr);  // to read every pixel back
                const std::vector<COLORREF> copied = copy.Pixels();
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        const bool inside = x >= 1 && x < kW - 3 && y >= 2 && y < kH - 1;
                        ASSERT_EQ(copied[size_t(y * kW + x)], (inside ? drawn : ground)[size_t(y * kW + x)])
                            << what << " at " << x << "," << y;
                    }
            }
}

TEST(CanvasPixelForms, OnePixelStrokeCoversItsRowsExactlyOnThreeBytePixels)
{
    Surface three(true);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HGDIOBJ oldPen = SelectObject(three.dc, pen);
    MoveToEx(three.dc, 6, 20, nullptr);
    LineTo(three.dc, 6, 4);  // upward: 20 down to 5, the end left out
    SelectObject(three.dc, oldPen);
    DeleteObject(pen);
    for (int y = 0; y < kH; ++y) {
        const bool on = y >= 5 && y <= 20;
        EXPECT_EQ(GetPixel(three.dc, 6, y) == RGB(1, 2, 3), on) << y;
        EXPECT_NE(GetPixel(three.dc, 5, y), RGB(1, 2, 3)) << y;
        EXPECT_NE(GetPixel(three.dc, 7, y), RGB(1, 2, 3)) << y;
    }
}

TEST(CanvasObjects, ADeletedPenIsNoLongerAPenRightAfterUseOnAnyThread)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(9, 9, 9));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 1, 0);
    EXPECT_EQ(GetObjectType(pen), DWORD(OBJ_PEN));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);

    // Another thread asks about the pen before and after it goes.
    std::mutex m;
    std::condition_variable cv;
    int stage = 0;
    DWORD seenBefore = 0, seenAfter = 1;
    std::thread other([&] {
        seenBefore = GetObjectType(pen);
        std::unique_lock<std::mutex> lock(m);
        stage = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return stage == 2; });
        seenAfter = GetObjectType(pen);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return stage == 1; });
    }
    SelectObject(dc, oldPen);
    ASSERT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), DWORD(0));
    EXPECT_EQ(SelectObject(dc, pen), nullptr);  // not a pen any more here either
    {
        std::lock_guard<std::mutex> lock(m);
        stage = 2;
    }
    cv.notify_all();
    other.join();
    EXPECT_EQ(seenBefore, DWORD(OBJ_PEN));
    EXPECT_EQ(seenAfter, DWORD(0));
    DeleteDC(dc);
}

}  // namespace

// Solid one-pixel strokes along rows and columns within one clip rectangle
// take a straight path; a dotted pen drawn opaque over a background of the
// pen's own colour goes pixel by pixel through the general one. Both must
// leave the same pixels, on either kind of pixels and through any mix.
TEST(CanvasPixelForms, StraightStrokesMatchTheGeneralPathPixelForPixel)
{
    const Clip clips[] = {Clip::None, Clip::OneRect};
    const int rops[] = {R2_COPYPEN, R2_XORPEN, R2_NOT, R2_MASKPEN};
    auto strokes = [](HDC dc, Clip clip, int style, int rop) {
        if (clip == Clip::OneRect) IntersectClipRect(dc, 3, 2, 30, 25);
        HPEN pen = CreatePen(style, 1, RGB(250, 40, 120));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        SetROP2(dc, rop);
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, RGB(250, 40, 120));
        // Down, up, left, right, through the clip's edges and past the
        // image's, one pixel long and none long.
        const int lines[][4] = {{5, 1, 5, 27}, {9, 26, 9, 3},   {14, -4, 14, 40}, {36, 0, 36, 29}, {0, 10, 0, 11},
                                {2, 4, 35, 4}, {34, 8, 1, 8},   {-3, 28, 50, 28}, {29, 1, 29, 2}, {17, 17, 17, 17},
                                {3, 24, 3, 2}, {40, 12, -9, 12}, {30, 25, 30, 0}};
        for (const auto& l : lines) {
            MoveToEx(dc, l[0], l[1], nullptr);
            LineTo(dc, l[2], l[3]);
        }
        SetROP2(dc, R2_COPYPEN);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        SelectClipRgn(dc, nullptr);
    };
    for (bool threeBytes : {true, false})
        for (Clip clip : clips)
            for (int rop : rops) {
                Surface straight(threeBytes), general(threeBytes);
                const std::vector<COLORREF> before = straight.Pixels();
                strokes(straight.dc, clip, PS_SOLID, rop);
                strokes(general.dc, clip, PS_DOT, rop);
                const std::string what = std::string(threeBytes ? "three bytes" : "words") + " clip " +
                                         std::to_string(int(clip)) + " rop " + std::to_string(rop);
                EXPECT_NE(straight.Pixels(), before) << what;
                ASSERT_EQ(straight.Pixels(), general.Pixels()) << what;
            }
}

// Texts are drawn from glyphs shaped once per font and text. A table of
// fonts (sizes, weights, decorations) and texts (figures, Chinese, several
// scripts in one text, spaces), drawn in turn so that every text meets every
// font, plain and smoothed, on either kind of pixels: what the kept shaping
// draws, the first time and again, is what shaping anew draws, and the same
// on three-byte pixels as on words.
TEST(CanvasText, ShapedTextsDrawWhatShapingAnewDraws)
{
    constexpr int w = 180, h = 150;
    struct FontCase {
        int height, weight;
        BYTE italic, underline, strikeOut;
    };
    const FontCase fonts[] = {{-12, FW_NORMAL, 0, 0, 0}, {-16, FW_BOLD, 0, 0, 0}, {-12, FW_NORMAL, 1, 1, 0},
                              {14, FW_NORMAL, 0, 0, 1}};
    const char* texts[] = {"3521.40", "\xd6\xd0\xce\xc4" "12", "MA5 1.25  MA10 -0.5",
                           "ab\xd6\xd0\xce\xc4" "cd \xc8\xfd x", "2024-03-13(\xc8\xfd)", ""};
    struct Restore {
        ~Restore() { wintest::ShapeTextsOnce(true); }
    } restore;
    auto draw = [&](bool threeBytes) {
        Surface surface(threeBytes, w, h, false);
        HDC dc = surface.dc;
        HBRUSH back = CreateSolidBrush(RGB(20, 30, 60));
        RECT all{0, 0, w, h};
        FillRect(dc, &all, back);
        DeleteObject(back);
        SetBkMode(dc, TRANSPARENT);
        int n = 0;
        for (const FontCase& c : fonts) {
            HFONT f = CreateFontA(c.height, 0, 0, 0, c.weight, c.italic, c.underline, c.strikeOut, GB2312_CHARSET, 0, 0,
                                  0, 0, "\xcb\xce\xcc\xe5");
            HGDIOBJ old = SelectObject(dc, f);
            for (const char* t : texts) {
                SetTextColor(dc, RGB(255, 255 - n * 5, 40));
                const int y = (n * 6) % (h - 10);
                TextOutA(dc, 1 + n % 5, y, t, int(std::strlen(t)));
                TextOutAntialiasing(dc, 90 - n % 3, y, t, int(std::strlen(t)));
                ++n;
            }
            SelectObject(dc, old);
            DeleteObject(f);
        }
        return surface.Pixels();
    };
    // Three-byte pixels take text through a copy of the area as words:
    // they end up as the words do.
    EXPECT_EQ(draw(true), draw(false));
    for (bool threeBytes : {true, false}) {
        wintest::ShapeTextsOnce(false);
        const std::vector<COLORREF> anew = draw(threeBytes);
        wintest::ShapeTextsOnce(true);
        EXPECT_NE(std::count(anew.begin(), anew.end(), RGB(20, 30, 60)), std::ptrdiff_t(anew.size()));
        EXPECT_EQ(draw(threeBytes), anew) << (threeBytes ? "three bytes, first" : "words, first");
        EXPECT_EQ(draw(threeBytes), anew) << (threeBytes ? "three bytes, again" : "words, again");
    }
}

// A text's width is kept for equal fonts as well as for the font object: a
// font made anew measures what its first equal did, and a font of another
// size, weight or face, or another text, is measured for itself.
TEST(CanvasText, WidthsKeptForEqualFontsFollowFontAndText)
{
    HDC dc = CreateCompatibleDC(nullptr);
    auto width = [&](int height, int weight, const char* face, const char* text) {
        HFONT f = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, face);
        HGDIOBJ old = SelectObject(dc, f);
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size));
        SelectObject(dc, old);
        DeleteObject(f);
        return size.cx;
    };
    const char* song = "\xcb\xce\xcc\xe5";
    const int small = width(-12, FW_NORMAL, song, "3521.40"), large = width(-24, FW_NORMAL, song, "3521.40");
    EXPECT_GT(small, 0);
    EXPECT_GT(large, small);
    const int longer = width(-12, FW_NORMAL, song, "3521.40 MA");
    EXPECT_GT(longer, small);
    for (int round = 0; round < 3; ++round) {  // made anew each time, as a chart does
        EXPECT_EQ(width(-12, FW_NORMAL, song, "3521.40"), small) << round;
        EXPECT_EQ(width(-24, FW_NORMAL, song, "3521.40"), large) << round;
        EXPECT_EQ(width(-12, FW_NORMAL, song, "3521.40 MA"), longer) << round;
    }
    const int bold = width(-24, FW_BOLD, "Courier New", "WWWWWWWW");
    EXPECT_NE(bold, width(-24, FW_NORMAL, song, "WWWWWWWW"));
    EXPECT_EQ(width(-24, FW_BOLD, "Courier New", "WWWWWWWW"), bold);
    DeleteDC(dc);
}
