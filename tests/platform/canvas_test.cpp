// The drawing canvas: exact pixels of lines, rectangles, frames, raster
// operations and flood fill; clipping and saved states; DIB sections; blits;
// fonts and text; the recording canvas; a golden picture.
#include "platform/canvas/gdi.h"
#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Draws through GDI-style calls on memory contexts, reads the result back mostly with GetPixel and
// compares it with hand-worked pixels, with a second drawing, with a call log or with a stored
// PNG. Tests on the Canvas fixture share its dc, bmp and old, made afresh as a white 24 x 16
// bitmap for each test; one that needs another size calls Free and then Make. Brushes, pens and
// fonts belong to the test that makes them, and a selected one has to be swapped out before it is
// deleted, since deleting a selected object is refused. The recording, golden and current-position
// tests stand outside the fixture and own their contexts.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A memory context on a white bitmap.
class Canvas : public ::testing::Test {
protected:
    // Tests read fixed coordinates that rest on this size: half the width is 12, and loops run to
    // 16 rows and 24 columns. Another size here breaks their expected pixels.
    void SetUp() override { Make(24, 16); }
    void TearDown() override { Free(); }

    // Overwrites the three handles without releasing what they held, so a test that wants another
    // size must call Free first.
    void Make(int w, int h)
    {
        dc = CreateCompatibleDC(nullptr);
        // The context still holds its default bitmap at this point, for which Windows itself would
        // give a monochrome bitmap. Here the result has to be a colour one, as the tests read red
        // and blue back from it.
        bmp = CreateCompatibleBitmap(dc, w, h);
        old = SelectObject(dc, bmp);
        Clear(kWhite);
    }
    void Free()
    {
        // A null dc marks that nothing is held, so TearDown does no harm after a test has called
        // Free itself.
        if (!dc) return;
        // The bitmap must leave the context first: DeleteObject refuses a selected one, and the
        // expectation on the next line would fail.
        SelectObject(dc, old);
        EXPECT_TRUE(DeleteObject(bmp));
        DeleteDC(dc);
        dc = nullptr;
    }
    void Clear(COLORREF c)
    {
        HBRUSH b = CreateSolidBrush(c);
        // The rectangle is larger than the bitmaps used here and is cut to the bitmap and to the
        // current clipping. With a clip region selected, only the part inside it is cleared.
        RECT all{0, 0, 1000, 1000};
        FillRect(dc, &all, b);
        DeleteObject(b);
    }
    // One row as text: '.' white, '#' anything else.
    std::string Row(int y, int x0 = 0, int x1 = -1)
    {
        // Columns run from x0 up to but not including x1; a negative x1 stands for the width the
        // context reports.
        if (x1 < 0) x1 = GetDeviceCaps(dc, HORZRES);
        std::string s;
        // Outside the clipping GetPixel gives CLR_INVALID, which is not white and so would show as
        // '#'. Remove the clipping before reading a row.
        for (int x = x0; x < x1; ++x) s += GetPixel(dc, x, y) == kWhite ? '.' : '#';
        return s;
    }
    // Both ranges leave out their upper end: Rows(4, 9, 29, 34) gives five strings of five
    // characters, for rows 4 to 8 and columns 29 to 33.
    std::vector<std::string> Rows(int y0, int y1, int x0, int x1)
    {
        std::vector<std::string> out;
        for (int y = y0; y < y1; ++y) out.push_back(Row(y, x0, x1));
        return out;
    }
    // Pixels go in row by row, so two snapshots compare equal only when the size and each pixel
    // agree. Take both with the same clipping, as clipped pixels read as CLR_INVALID.
    std::vector<COLORREF> Snapshot()
    {
        std::vector<COLORREF> px;
        for (int y = 0; y < GetDeviceCaps(dc, VERTRES); ++y)
            for (int x = 0; x < GetDeviceCaps(dc, HORZRES); ++x) px.push_back(GetPixel(dc, x, y));
        return px;
    }
    // Bounding box of the pixels that are not the given colour.
    RECT Ink(COLORREF background = kWhite)
    {
        // The box starts inside out so that the first ink pixel sets all four sides. Right and
        // bottom are one past the ink: a single pixel at (3, 4) gives {3, 4, 4, 5}. Without ink
        // the starting values come back, with left greater than right.
        RECT r{10000, 10000, -1, -1};
        for (int y = 0; y < GetDeviceCaps(dc, VERTRES); ++y)
            for (int x = 0; x < GetDeviceCaps(dc, HORZRES); ++x)
                if (GetPixel(dc, x, y) != background) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }

    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    // What the context held before bmp; Free puts it back so that bmp can be deleted.
    HGDIOBJ old = nullptr;
};

TEST_F(Canvas, LinesLeaveOutTheirEndPoint)
{
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    struct Case {
        int x0, y0, x1, y1;
        std::vector<std::string> rows;  // rows 0..4, columns 0..6
    };
    // One case per direction: right, up, down a diagonal, shallow to the left, and no length at
    // all. Going up from (2, 4) to (2, 0) sets rows 4 to 1 and leaves row 0 white; a line that
    // ends where it starts sets nothing.
    const Case cases[] = {
        {0, 0, 5, 0, {"#####..", ".......", ".......", ".......", "......."}},
        {2, 4, 2, 0, {".......", "..#....", "..#....", "..#....", "..#...."}},
        {0, 0, 4, 4, {"#......", ".#.....", "..#....", "...#...", "......."}},
        {6, 0, 0, 3, {"..####.", ".......", ".......", ".......", "......."}},
        {3, 3, 3, 3, {".......", ".......", ".......", ".......", "......."}},
    };
    for (const Case& c : cases) {
        // Each case starts on white, as the expected rows show that one line alone.
        Clear(kWhite);
        POINT before;
        MoveToEx(dc, c.x0, c.y0, &before);
        ASSERT_TRUE(LineTo(dc, c.x1, c.y1));
        POINT now;
        GetCurrentPositionEx(dc, &now);
        // The position moves to the end point although that pixel is not drawn. A following LineTo
        // starts there and draws it, which is how joined lines come out without a gap.
        EXPECT_EQ(now.x, c.x1);
        EXPECT_EQ(now.y, c.y1);
        // The start at x = 6 picks out the shallow case, which is checked by its count and its two
        // ends. The line takes one pixel per column over the longer distance: columns 6 to 1, six
        // pixels.
        if (c.x0 == 6) {
            // A shallow line: three rows, six pixels, the end (0, 3) left out.
            int set = 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 7; ++x) set += GetPixel(dc, x, y) == kRed;
            EXPECT_EQ(set, 6);
            EXPECT_EQ(GetPixel(dc, 6, 0), kRed);
            EXPECT_EQ(GetPixel(dc, 0, 3), kWhite);
            continue;
        }
        EXPECT_EQ(Rows(0, 5, 0, 7), c.rows) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
    // A polyline draws every vertex once and leaves out only its last point.
    Clear(kWhite);
    // The first piece sets columns 0 to 2 of row 0. The corner (3, 0) comes from the second piece,
    // which runs down to (3, 2) and stops short of (3, 3).
    POINT pts[] = {{0, 0}, {3, 0}, {3, 3}};
    ASSERT_TRUE(Polyline(dc, pts, 3));
    EXPECT_EQ(Rows(0, 4, 0, 5), (std::vector<std::string>{"####.", "...#.", "...#.", "....."}));
    SelectObject(dc, oldPen);
    EXPECT_TRUE(DeleteObject(pen));
}

TEST_F(Canvas, DottedPenRepeatsThreeOnThreeOffAndFillsGapsWhenOpaque)
{
    HPEN dot = CreatePen(PS_DOT, 1, kRed);
    HGDIOBJ oldPen = SelectObject(dc, dot);
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, 0, 0, nullptr);
    // Fourteen pixels, 0 to 13: on at 0 to 2, off at 3 to 5, on at 6 to 8, off at 9 to 11, and the
    // last dash is cut after 12 and 13.
    LineTo(dc, 14, 0);
    EXPECT_EQ(Row(0, 0, 16), "###...###...##..");
    // In opaque mode the gaps take the background colour. The dashes begin anew at the start of
    // this line, so 0 to 2 are red, 3 to 5 blue and 6 red, while 7 is the end point and stays
    // white.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, kBlue);
    MoveToEx(dc, 0, 1, nullptr);
    LineTo(dc, 7, 1);
    EXPECT_EQ(GetPixel(dc, 2, 1), kRed);
    EXPECT_EQ(GetPixel(dc, 3, 1), kBlue);
    EXPECT_EQ(GetPixel(dc, 6, 1), kRed);
    EXPECT_EQ(GetPixel(dc, 7, 1), kWhite);
    SelectObject(dc, oldPen);
    DeleteObject(dot);
}

TEST_F(Canvas, GeometricDottedPenAlternatesOnePixelOnOneOffWithFlatEnds)
{
    // ExtCreatePen takes its colour from a brush description; this one is solid red and serves the
    // refused requests further down as well.
    const LOGBRUSH red{BS_SOLID, kRed, 0};
    HPEN dot = ExtCreatePen(PS_GEOMETRIC | PS_DOT | PS_ENDCAP_FLAT, 1, &red, 0, nullptr);
    ASSERT_NE(dot, nullptr);
    HGDIOBJ oldPen = SelectObject(dc, dot);
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, 0, 0, nullptr);
    // Nine pixels, 0 to 8, with the even ones on. Compare the cosmetic pen at the end of this
    // test, whose dashes are three pixels long.
    LineTo(dc, 9, 0);
    EXPECT_EQ(Row(0, 0, 12), "#.#.#.#.#...");
    // Down a column, the end point left out as with every pen.
    MoveToEx(dc, 2, 2, nullptr);
    LineTo(dc, 2, 7);
    // The line starts on the even row 2, so the even rows 2, 4 and 6 are red; rows 1 and 8 show
    // that nothing is drawn beyond either end.
    for (int y = 1; y < 9; ++y) EXPECT_EQ(GetPixel(dc, 2, y), y >= 2 && y < 7 && y % 2 == 0 ? kRed : kWhite) << y;
    SelectObject(dc, oldPen);
    EXPECT_TRUE(DeleteObject(dot));

    // A cosmetic pen is one pixel wide; hatched brushes and user styles are
    // not made.
    EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_DOT, 2, &red, 0, nullptr), nullptr);
    // The requests that must be refused give null, so there is no pen to select or delete after
    // them.
    const LOGBRUSH hollow{BS_NULL, kRed, 0};
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_DOT, 1, &hollow, 0, nullptr), nullptr);
    const DWORD styles[2] = {1, 2};
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC, 1, &red, 2, styles), nullptr);
    HPEN cosmetic = ExtCreatePen(PS_COSMETIC | PS_DOT, 1, &red, 0, nullptr);
    ASSERT_NE(cosmetic, nullptr);
    // The first pen was already swapped out, so this again returns the context's own pen for
    // oldPen. Row 10 lies below the marks made earlier, and the transparent mode set above still
    // leaves the gaps white.
    oldPen = SelectObject(dc, cosmetic);
    MoveToEx(dc, 0, 10, nullptr);
    LineTo(dc, 8, 10);
    EXPECT_EQ(Row(10, 0, 9), "###...##.") << "a cosmetic dotted pen keeps three on, three off";
    SelectObject(dc, oldPen);
    DeleteObject(cosmetic);
}

TEST_F(Canvas, RectangleAndFrameRectCoverExactlyTheirBorder)
{
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HBRUSH brush = CreateSolidBrush(kBlue);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // Right and bottom are left out: the shape covers columns 1 to 5 and rows 1 to 4. The pen
    // takes the outermost pixels, which leaves columns 2 to 4 of rows 2 and 3 for the brush.
    ASSERT_TRUE(Rectangle(dc, 1, 1, 6, 5));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 1 && x <= 5 && y >= 1 && y <= 4;
            bool border = inside && (x == 1 || x == 5 || y == 1 || y == 4);
            COLORREF want = border ? kRed : inside ? kBlue : kWhite;
            EXPECT_EQ(GetPixel(dc, x, y), want) << x << "," << y;
        }
    // Without a pen the inside stops one pixel short to the right and down.
    Clear(kWhite);
    // Selecting the null pen also releases the red one, which is used again below. The same call
    // now fills columns 1 to 4 and rows 1 to 3 only.
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 1, 1, 6, 5);
    EXPECT_EQ(Rows(0, 6, 0, 8),
              (std::vector<std::string>{"........", ".####...", ".####...", ".####...", "........", "........"}));
    // A null brush leaves the inside alone.
    Clear(kWhite);
    SelectObject(dc, pen);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, 4, 3);
    EXPECT_EQ(Rows(0, 3, 0, 5), (std::vector<std::string>{"####.", "#..#.", "####."}));

    Clear(kWhite);
    // FrameRect and FillRect use the brush they are given, so the null brush still selected here
    // does not matter. The frame lies on the rectangle's inner edge: columns 2 to 6 and rows 1 to
    // 4.
    RECT r{2, 1, 7, 5};
    ASSERT_TRUE(FrameRect(dc, &r, brush));
    EXPECT_EQ(Rows(0, 6, 0, 8),
              (std::vector<std::string>{"........", "..#####.", "..#...#.", "..#...#.", "..#####.", "........"}));
    Clear(kWhite);
    ASSERT_TRUE(FillRect(dc, &r, brush));
    EXPECT_EQ(Row(1, 0, 8), "..#####.");
    EXPECT_EQ(Row(5, 0, 8), "........");
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST_F(Canvas, XorAndNotDrawnTwiceGiveBackTheImage)
{
    // A picture to draw over.
    HBRUSH blue = CreateSolidBrush(kBlue);
    // Half blue and half white, so that the strokes below cross both grounds; the single odd pixel
    // lies where the two straight lines meet.
    RECT half{0, 0, 12, 16};
    FillRect(dc, &half, blue);
    SetPixel(dc, 5, 5, RGB(10, 200, 30));
    std::vector<COLORREF> before = Snapshot();

    HPEN white = CreatePen(PS_SOLID, 1, kWhite);
    HGDIOBJ oldPen = SelectObject(dc, white);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // SetROP2 returns the mode it replaces, which shows that a new context starts with R2_COPYPEN.
    EXPECT_EQ(SetROP2(dc, R2_XORPEN), R2_COPYPEN);
    // Where the strokes cross, a pixel is inverted more than once within one pass. That is
    // harmless, because both passes hit the same pixels equally often and the total is even.
    for (int pass = 0; pass < 2; ++pass) {
        MoveToEx(dc, 0, 5, nullptr);
        LineTo(dc, 24, 5);
        MoveToEx(dc, 5, 0, nullptr);
        LineTo(dc, 5, 16);
        Rectangle(dc, 3, 3, 20, 12);
        if (pass == 0) {
            EXPECT_EQ(GetPixel(dc, 1, 5), RGB(255, 255, 0));  // blue ^ white
            // White ground XORed with the white pen gives black; at column 15 only the horizontal
            // line has passed.
            EXPECT_EQ(GetPixel(dc, 15, 5), RGB(0, 0, 0));
        }
    }
    EXPECT_EQ(Snapshot(), before);
    // R2_NOT inverts what is there and ignores the pen's colour, so blue at (0, 7) becomes yellow.
    // The slanted line gives the image back only if both passes choose the same pixels.
    SetROP2(dc, R2_NOT);
    for (int pass = 0; pass < 2; ++pass) {
        MoveToEx(dc, 0, 7, nullptr);
        LineTo(dc, 24, 9);
        if (pass == 0) {
            EXPECT_EQ(GetPixel(dc, 0, 7), RGB(255, 255, 0));
        }
    }
    EXPECT_EQ(Snapshot(), before);
    SetROP2(dc, R2_COPYPEN);
    RECT focus{2, 2, 9, 7};
    // The focus rectangle does its own XOR drawing, so a second call with the same rectangle takes
    // it away even though the mode is back to R2_COPYPEN.
    DrawFocusRect(dc, &focus);
    EXPECT_NE(Snapshot(), before);
    DrawFocusRect(dc, &focus);
    EXPECT_EQ(Snapshot(), before);
    // Blits with the XOR operation and inverting rectangles.
    HDC src = CreateCompatibleDC(dc);
    HBITMAP sb = CreateCompatibleBitmap(dc, 8, 8);
    HGDIOBJ so = SelectObject(src, sb);
    SetPixel(src, 1, 1, RGB(1, 2, 3));
    // The two areas overlap, but XOR and inversion can be applied in any order and cancel in
    // pairs. So it does not matter what the new 8 x 8 bitmap holds apart from the one pixel set:
    // the same values go in twice.
    for (int pass = 0; pass < 2; ++pass) {
        BitBlt(dc, 4, 4, 8, 8, src, 0, 0, SRCINVERT);
        InvertRect(dc, &focus);
    }
    EXPECT_EQ(Snapshot(), before);
    SelectObject(src, so);
    DeleteObject(sb);
    DeleteDC(src);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(white);
    DeleteObject(blue);
}

TEST_F(Canvas, FloodFillStopsAtTheBorderColour)
{
    HBRUSH red = CreateSolidBrush(kRed);
    // The ring takes columns 2 and 9 and rows 2 and 7, which leaves columns 3 to 8 of rows 3 to 6
    // inside.
    RECT ring{2, 2, 10, 8};
    FrameRect(dc, &ring, red);
    HBRUSH blue = CreateSolidBrush(kBlue);
    HGDIOBJ oldBrush = SelectObject(dc, blue);
    // The colour given here is the one that stops the fill; whatever else lies inside is painted
    // with the selected brush.
    ASSERT_TRUE(FloodFill(dc, 5, 5, kRed));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            bool inside = x > 2 && x < 9 && y > 2 && y < 7;
            bool border = !inside && x >= 2 && x <= 9 && y >= 2 && y <= 7;
            EXPECT_EQ(GetPixel(dc, x, y), inside ? kBlue : border ? kRed : kWhite) << x << "," << y;
        }
    // Starting on the border colour fills nothing.
    EXPECT_FALSE(FloodFill(dc, 2, 2, kRed));
    // A surface fill replaces the connected white outside the ring.
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(dc, green);
    // With FLOODFILLSURFACE the colour means the opposite: it is the one to be replaced, and any
    // other stops the fill. The red ring therefore keeps the green out of the blue inside.
    ASSERT_TRUE(ExtFloodFill(dc, 0, 0, kWhite, FLOODFILLSURFACE));
    EXPECT_EQ(GetPixel(dc, 23, 15), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 5, 5), kBlue);
    SelectObject(dc, oldBrush);
    DeleteObject(red);
    DeleteObject(blue);
    DeleteObject(green);
}

TEST_F(Canvas, ClippingAndSavedStates)
{
    HBRUSH blue = CreateSolidBrush(kBlue);
    RECT all{0, 0, 24, 16};
    // The level counts the saved states. The clipping and the pen set after this call are undone
    // together by RestoreDC.
    int level = SaveDC(dc);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(IntersectClipRect(dc, 2, 2, 10, 10), SIMPLEREGION);
    // Cutting a hole out of the middle leaves an area that is no longer one rectangle, hence
    // COMPLEXREGION. The bounding box read next still runs from 2 to 10.
    EXPECT_EQ(ExcludeClipRect(dc, 4, 4, 6, 6), COMPLEXREGION);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.right, 10);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    // The former pen is not kept here, because RestoreDC brings it back.
    SelectObject(dc, pen);
    FillRect(dc, &all, blue);
    EXPECT_EQ(GetPixel(dc, 4, 4), CLR_INVALID);  // outside the clipping
    // The pen is selected, so it cannot be deleted.
    EXPECT_FALSE(DeleteObject(pen));
    // Besides restoring the pen, this removes the clipping, without which the rows below could not
    // be read. Row 4 then shows the hole: columns 2 and 3 filled, 4 and 5 white, 6 to 9 filled.
    ASSERT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(Row(1, 0, 12), "............");
    EXPECT_EQ(Row(4, 0, 12), "..##..####..");
    EXPECT_EQ(Row(9, 0, 12), "..########..");
    EXPECT_EQ(Row(10, 0, 12), "............");
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    // The pen that was refused above can go now that the restored state has the black stock pen
    // selected.
    EXPECT_TRUE(DeleteObject(pen));
    // The one saved state has been used up, so there is nothing to go back to.
    EXPECT_FALSE(RestoreDC(dc, -1));
    // A selected region clips too, and null removes clipping.
    HRGN rgn = CreateRectRgn(0, 0, 3, 3);
    EXPECT_EQ(SelectClipRgn(dc, rgn), SIMPLEREGION);
    // This clears only the 3 x 3 corner, as the region is still selected. Row 0 is white further
    // right because the earlier fill began at row 2.
    Clear(kWhite);
    FillRect(dc, &all, blue);
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(Row(0, 0, 5), "###..");
    FillRect(dc, &all, blue);
    EXPECT_EQ(Row(0, 0, 5), "#####");
    EXPECT_TRUE(DeleteObject(rgn));
    // Stock objects survive DeleteObject.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH);
    DeleteObject(blue);
    EXPECT_FALSE(DeleteObject(blue));
}

// Three-byte pixels are filled and read four at a time: every run length and
// start, and the bytes around a run, come out as one pixel at a time would.
TEST_F(Canvas, ThreeBytePixelsFillAndCopyWhateverTheirRunAndStart)
{
    // Starts 0 to 5 take in each position within a group of four, and runs go from one pixel to
    // 13, which is three groups and one over. A row is 39 bytes of pixels padded to 40.
    constexpr int kWidth = 13, kHeight = 2;
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, kWidth, kHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib && bits);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ prevDib = SelectObject(mem, dib);
    HBITMAP wide = CreateCompatibleBitmap(dc, kWidth, kHeight);
    HDC copy = CreateCompatibleDC(dc);
    HGDIOBJ prevWide = SelectObject(copy, wide);
    // The three bytes differ in the ground as well as in the ink, so a run shifted by one or two
    // bytes shows as a wrong colour.
    const COLORREF ground = RGB(1, 2, 3);
    for (int left = 0; left < 6; ++left)
        for (int right = left + 1; right <= kWidth; ++right) {
            HBRUSH g = CreateSolidBrush(ground);
            RECT all{0, 0, kWidth, kHeight};
            FillRect(mem, &all, g);
            DeleteObject(g);
            // The ink changes with both bounds, so a pixel left from an earlier round cannot pass
            // for this one: left 2 and right 9 give RGB(202, 109, 7).
            const COLORREF ink = RGB(200 + left, 100 + right, 7);
            HBRUSH b = CreateSolidBrush(ink);
            // Only row 0 is filled; row 1 must keep the ground to its full width, which catches a
            // run that spills into the other row.
            RECT run{left, 0, right, 1};
            FillRect(mem, &run, b);
            DeleteObject(b);
            // This reads the three-byte rows as whole runs, whereas GetPixel on mem reads them one
            // pixel at a time; both views must agree.
            ASSERT_TRUE(BitBlt(copy, 0, 0, kWidth, kHeight, mem, 0, 0, SRCCOPY));
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const COLORREF want = y == 0 && x >= left && x < right ? ink : ground;
                    ASSERT_EQ(GetPixel(mem, x, y), want) << left << ".." << right << " at " << x << "," << y;
                    ASSERT_EQ(GetPixel(copy, x, y), want) << left << ".." << right << " at " << x << "," << y;
                }
        }
    SelectObject(copy, prevWide);
    SelectObject(mem, prevDib);
    DeleteDC(copy);
    DeleteDC(mem);
    DeleteObject(wide);
    DeleteObject(dib);
}

TEST_F(Canvas, DibSectionIsBottomUpWithPaddedRowsAndSharesItsMemory)
{
    struct Case {
        int width;
        int stride;
    };
    // Rows take three bytes per pixel, rounded up to a multiple of four: 1 pixel is 3 bytes and
    // takes 4, 5 pixels are 15 and take 16, 7 are 21 and take 24. Width 4 needs no padding.
    for (Case c : {Case{1, 4}, Case{4, 12}, Case{5, 16}, Case{7, 24}}) {
        BITMAPINFO bi{};
        // A positive height asks for rows stored from the bottom up. The leading 40 is the
        // header's size in bytes, which the format requires.
        bi.bmiHeader = BITMAPINFOHEADER{40, c.width, 3, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_TRUE(dib);
        ASSERT_TRUE(bits);
        BITMAP bm{};
        ASSERT_EQ(GetObjectA(dib, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidthBytes, c.stride);
        EXPECT_EQ(bm.bmBitsPixel, 24);
        // GetObject must report the same memory that was handed out through bits, as callers write
        // to it directly.
        EXPECT_EQ(bm.bmBits, bits);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ prev = SelectObject(mem, dib);
        // Drawing shows in the memory: (0, 0) is in the last row, blue first.
        SetPixel(mem, 0, 0, RGB(10, 20, 30));
        auto* p = static_cast<unsigned char*>(bits);
        // With three rows, y = 0 begins at 2 * stride. The bytes run blue, green, red, so RGB(10,
        // 20, 30) reads 30, 20, 10.
        EXPECT_EQ(p[2 * c.stride + 0], 30);
        EXPECT_EQ(p[2 * c.stride + 1], 20);
        EXPECT_EQ(p[2 * c.stride + 2], 10);
        // Writing the memory shows in the drawing: the first row is y = 2.
        p[3 * (c.width - 1) + 0] = 200;
        EXPECT_EQ(GetPixel(mem, c.width - 1, 2), RGB(0, 0, 200));
        // A text draws the right way up (its ink starts near the top).
        if (c.width == 7) {
            HBRUSH w = CreateSolidBrush(kWhite);
            RECT r{0, 0, 7, 3};
            FillRect(mem, &r, w);
            HPEN pen = CreatePen(PS_SOLID, 1, 0);
            HGDIOBJ op = SelectObject(mem, pen);
            // The black line along y = 0 turns up in the last stored row, while p[0], which
            // belongs to y = 2, keeps the white of the fill.
            MoveToEx(mem, 0, 0, nullptr);
            LineTo(mem, 7, 0);
            EXPECT_EQ(p[2 * c.stride], 0);
            EXPECT_EQ(p[0], 255);
            SelectObject(mem, op);
            DeleteObject(pen);
            DeleteObject(w);
        }
        // Selected in one context, the bitmap goes into no other.
        HDC other = CreateCompatibleDC(dc);
        // A refused selection returns null and leaves the bitmap with the context that has it.
        // DeleteObject is refused for the same reason, until mem lets go of the bitmap.
        EXPECT_EQ(SelectObject(other, dib), nullptr);
        EXPECT_FALSE(DeleteObject(dib));
        SelectObject(mem, prev);
        EXPECT_TRUE(SelectObject(other, dib));
        SelectObject(other, prev);
        DeleteDC(other);
        DeleteDC(mem);
        EXPECT_TRUE(DeleteObject(dib));
    }
    BITMAPINFO bad{};
    bad.bmiHeader = BITMAPINFOHEADER{40, 4, 4, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    // Starts out non-null so that the check below proves the failing call wrote null into it. The
    // 8 bits per pixel in the header are what gets refused.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(dc, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
}

// A source picture: magenta with a 2 x 2 red square at (1, 1) and a blue
// pixel at (3, 0).
HDC MakeSource(HBITMAP* bmp, HGDIOBJ* old)
{
    // The caller owns all that is made here: it must select *old back, then delete *bmp and the
    // returned context. The blue pixel in the top right corner makes the picture lopsided, so
    // mirroring shows.
    HDC src = CreateCompatibleDC(nullptr);
    *bmp = CreateCompatibleBitmap(src, 4, 4);
    *old = SelectObject(src, *bmp);
    HBRUSH m = CreateSolidBrush(RGB(255, 0, 255));
    RECT all{0, 0, 4, 4};
    FillRect(src, &all, m);
    DeleteObject(m);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x) SetPixel(src, x, y, kRed);
    SetPixel(src, 3, 0, kBlue);
    return src;
}

TEST_F(Canvas, BlitsCopyKeyStretchAndBlend)
{
    HBITMAP sb;
    HGDIOBJ so;
    HDC src = MakeSource(&sb, &so);

    // Source (3, 0) lands on (13, 10), the last column copied; (14, 10) lies just past it and
    // stays white.
    ASSERT_TRUE(BitBlt(dc, 10, 10, 4, 4, src, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 0, 255));
    EXPECT_EQ(GetPixel(dc, 11, 11), kRed);
    EXPECT_EQ(GetPixel(dc, 13, 10), kBlue);
    EXPECT_EQ(GetPixel(dc, 14, 10), kWhite);

    Clear(kWhite);
    ASSERT_TRUE(TransparentBlt(dc, 0, 0, 4, 4, src, 0, 0, 4, 4, RGB(255, 0, 255)));
    EXPECT_EQ(Rows(0, 4, 0, 5), (std::vector<std::string>{"...#.", ".##..", ".##..", "....."}));
    // Scaled to twice the size: every source pixel becomes 2 x 2.
    Clear(kWhite);
    ASSERT_TRUE(TransparentBlt(dc, 0, 0, 8, 8, src, 0, 0, 4, 4, RGB(255, 0, 255)));
    EXPECT_EQ(Rows(0, 8, 0, 9), (std::vector<std::string>{"......##.", "......##.", "..####...", "..####...",
                                                         "..####...", "..####...", ".........", "........."}));
    Clear(kWhite);
    // Columns are doubled and rows halved. Column 6 comes from source column 3 and column 2 from
    // source column 1. The expected colours fit source rows 0 and 2; rows 1 and 3 alone would give
    // magenta at both places.
    ASSERT_TRUE(StretchBlt(dc, 0, 0, 8, 2, src, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 6, 0), kBlue);
    EXPECT_EQ(GetPixel(dc, 2, 1), kRed);
    // A negative width mirrors.
    Clear(kWhite);
    // The target runs leftward from x = 3 to x = 0, so source column 0 lands on 3 and the blue of
    // column 3 lands on 0.
    ASSERT_TRUE(StretchBlt(dc, 3, 0, -4, 4, src, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 0, 0), kBlue);
    EXPECT_EQ(GetPixel(dc, 3, 0), RGB(255, 0, 255));

    Clear(kWhite);
    // A constant weight of 128 out of 255, with no alpha taken from the source's pixels. Red over
    // white keeps 255 in red, while green and blue get 255 * 127 / 255 = 127.
    BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    ASSERT_TRUE(AlphaBlend(dc, 0, 0, 4, 4, src, 0, 0, 4, 4, half));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 127, 127));
    EXPECT_FALSE(AlphaBlend(dc, 0, 0, 4, 4, src, 2, 2, 4, 4, half));  // source outside its image

    // Colour to monochrome: the source's background colour becomes white.
    HBITMAP mono = CreateBitmap(4, 4, 1, 1, nullptr);
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ mo = SelectObject(mdc, mono);
    // Going to monochrome, the background colour that counts is the source's; on the way back to
    // colour, the destination's two colours are used, which is why they are set on dc.
    SetBkColor(src, RGB(255, 0, 255));
    BitBlt(mdc, 0, 0, 4, 4, src, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mdc, 0, 0), kWhite);
    EXPECT_EQ(GetPixel(mdc, 1, 1), RGB(0, 0, 0));
    BITMAP bm{};
    GetObjectA(mono, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // Monochrome to colour: white takes the background colour, black the text colour.
    Clear(kWhite);
    SetBkColor(dc, RGB(0, 255, 0));
    SetTextColor(dc, kBlue);
    BitBlt(dc, 0, 0, 4, 4, mdc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), kBlue);
    SelectObject(mdc, mo);
    DeleteDC(mdc);
    DeleteObject(mono);

    SelectObject(src, so);
    DeleteObject(sb);
    DeleteDC(src);
}

TEST_F(Canvas, VerticalGradientInterpolatesEachRow)
{
    // Channels have 16 bits with the visible value in the high byte: 0xFF00 is 255 and 0x8000 is
    // 128.
    TRIVERTEX v[2] = {{0, 0, 0x0000, 0x0000, 0xFF00, 0}, {4, 4, 0xFF00, 0x8000, 0x0000, 0}};
    GRADIENT_RECT r{0, 1};
    ASSERT_TRUE(GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 3, 0), RGB(0, 0, 255));
    // Row y takes y / 4 of the way, rounded down. Row 1 gives red 255 / 4 = 63, green 128 / 4 = 32
    // and blue 255 * 3 / 4 = 191. The lower colour itself is not reached, because row 4 is outside
    // the rectangle.
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(63, 32, 191));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(127, 64, 127));
    EXPECT_EQ(GetPixel(dc, 2, 3), RGB(191, 96, 63));
    EXPECT_EQ(GetPixel(dc, 4, 0), kWhite);
    EXPECT_EQ(GetPixel(dc, 0, 4), kWhite);
    // Index 2 is past the two vertices given, so the call must fail rather than read beyond the
    // array.
    GRADIENT_RECT bad{0, 2};
    EXPECT_FALSE(GradientFill(dc, v, 2, &bad, 1, GRADIENT_FILL_RECT_V));
}

// ---- Fonts and text ----

TEST_F(Canvas, FontHeightsFollowTheWindowsRule)
{
    for (const char* face : {"\xcb\xce\xcc\xe5", "Tahoma", "Arial", "Courier New", "Fixedsys"}) {
        // A negative height gives the size of the characters themselves; a positive one gives the
        // whole cell, internal leading included. The same 12 therefore asks for two different
        // sizes where a font has leading.
        HFONT neg = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        HFONT pos = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        TEXTMETRICA tm{};
        HGDIOBJ prev = SelectObject(dc, neg);
        ASSERT_TRUE(GetTextMetricsA(dc, &tm));
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 12) << face;  // the character height
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
        SelectObject(dc, pos);
        ASSERT_TRUE(GetTextMetricsA(dc, &tm));
        EXPECT_EQ(tm.tmHeight, 12) << face;  // the cell height
        SIZE sz;
        GetTextExtentPoint32A(dc, "Ab", 2, &sz);
        EXPECT_EQ(sz.cy, 12);
        char name[LF_FACESIZE];
        GetTextFaceA(dc, sizeof name, name);
        // The name reported is the one asked for, even where another installed font does the
        // drawing.
        EXPECT_STREQ(name, face);
        LOGFONTA lf{};
        ASSERT_EQ(GetObjectA(pos, sizeof lf, &lf), int(sizeof lf));
        // The description keeps the height as it was asked for; it is not turned into the
        // character size that was worked out.
        EXPECT_EQ(lf.lfHeight, 12);
        SelectObject(dc, prev);
        DeleteObject(neg);
        DeleteObject(pos);
    }
}

// A positive height asks for the cell: the character size is the largest
// whose cell fits it, the same whichever way the size was found.
TEST_F(Canvas, PositiveHeightsTakeTheLargestSizeWhoseCellFits)
{
    for (const char* face : {"\xcb\xce\xcc\xe5", "Arial", "Courier New", "\xba\xda\xcc\xe5"}) {
        for (int h : {8, 12, 13, 16, 20, 27, 40}) {
            SCOPED_TRACE(std::string(face) + " " + std::to_string(h));
            // Makes a font, measures it and deletes it again, so each call starts from the
            // description alone. It returns the cell height and, if asked, the internal leading.
            auto cellAt = [&](int size, int* leading) {
                HFONT f = CreateFontA(size, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
                HGDIOBJ prev = SelectObject(dc, f);
                TEXTMETRICA tm{};
                EXPECT_TRUE(GetTextMetricsA(dc, &tm));
                SelectObject(dc, prev);
                DeleteObject(f);
                if (leading) *leading = tm.tmInternalLeading;
                return tm.tmHeight;
            };
            int leading = 0;
            ASSERT_EQ(cellAt(h, &leading), h);
            // Taking the leading off the cell gives the character size that was chosen. With h =
            // 16 and a leading of 2, say, px is 14: a font of -14 must have a cell of at most 16,
            // and one of -15 a taller one.
            const int px = h - leading;
            ASSERT_GE(px, 1);
            // Asked for by character size, the cell may come out smaller than h, while the
            // positive request above must report exactly h. Hence at most here and equal there.
            EXPECT_LE(cellAt(-px, nullptr), h);
            if (px < h) {
                EXPECT_GT(cellAt(-(px + 1), nullptr), h);
            }
        }
    }
}

// Equal fonts are worked out once: a font asked for again measures and draws
// as the first did, and fonts that differ in size or weight stay apart.
TEST_F(Canvas, EqualFontsMeasureAndDrawAlike)
{
    Free();
    Make(60, 24);
    struct Ask {
        int height, weight;
        const char* face;
    };
    const Ask asks[] = {{-12, FW_NORMAL, "\xcb\xce\xcc\xe5"}, {-14, FW_NORMAL, "\xcb\xce\xcc\xe5"},
                        {-12, FW_BOLD, "\xcb\xce\xcc\xe5"},   {16, FW_NORMAL, "\xcb\xce\xcc\xe5"},
                        {16, FW_BOLD, "Arial"},               {-16, FW_NORMAL, "Arial"}};
    struct Seen {
        TEXTMETRICA tm{};
        SIZE extent{};
        std::vector<COLORREF> pixels;
    };
    auto see = [&](const Ask& a) {
        Seen s;
        HFONT f = CreateFontA(a.height, 0, 0, 0, a.weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, a.face);
        // A face name with other bytes after its end is the same face.
        LOGFONTA lf{};
        GetObjectA(f, sizeof lf, &lf);
        // Overwrites what follows the name's terminator and leaves the terminator and the array's
        // last byte alone. With LF_FACESIZE 32, "Arial" has its terminator at 5, and bytes 6 to 30
        // become 'x'.
        std::memset(lf.lfFaceName + std::strlen(lf.lfFaceName) + 1, 'x',
                    LF_FACESIZE - std::strlen(lf.lfFaceName) - 2);
        HFONT twin = CreateFontIndirectA(&lf);
        Clear(kWhite);
        HGDIOBJ prev = SelectObject(dc, f);
        GetTextMetricsA(dc, &s.tm);
        // The literal is split because a hex escape takes in all the hex digits that follow it,
        // and 'A' and 'b' are hex digits. The count is in bytes: two for the Chinese character and
        // three for the rest.
        GetTextExtentPoint32A(dc, "\xd6\xd0" "Ab1", 5, &s.extent);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0);
        TextOutA(dc, 1, 1, "\xd6\xd0" "Ab1", 5);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 60; ++x) s.pixels.push_back(GetPixel(dc, x, y));
        // Zeroed like the metrics in s, since memcmp compares the whole structure and not field by
        // field.
        TEXTMETRICA other{};
        SelectObject(dc, twin);
        GetTextMetricsA(dc, &other);
        EXPECT_EQ(std::memcmp(&other, &s.tm, sizeof other), 0);
        SelectObject(dc, prev);
        // Both fonts are gone before the next request, so when the table is run through again,
        // equal results come from equal descriptions and not from a shared handle.
        DeleteObject(f);
        DeleteObject(twin);
        return s;
    };
    std::vector<Seen> first;
    for (const Ask& a : asks) first.push_back(see(a));
    for (size_t i = 0; i < std::size(asks); ++i) {
        SCOPED_TRACE(i);
        Seen again = see(asks[i]);
        EXPECT_EQ(std::memcmp(&again.tm, &first[i].tm, sizeof again.tm), 0);
        EXPECT_EQ(again.extent.cx, first[i].extent.cx);
        EXPECT_EQ(again.pixels, first[i].pixels);
        // Each request must draw differently from all before it. A new table entry that draws like
        // an earlier one fails here.
        for (size_t j = 0; j < i; ++j) EXPECT_NE(first[j].pixels, first[i].pixels) << j;
    }
    // Weight and size reach the metrics, not only the pixels.
    EXPECT_GT(first[1].tm.tmHeight, first[0].tm.tmHeight);
    EXPECT_GT(first[2].tm.tmWeight, first[0].tm.tmWeight);
}

// The fixed stock font is made when first asked for, then the same font for
// every caller, fixed-pitch and kept through a DeleteObject.
TEST_F(Canvas, TheFixedStockFontIsOneFixedPitchFont)
{
    HGDIOBJ fixed = GetStockObject(ANSI_FIXED_FONT);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GetStockObject(ANSI_FIXED_FONT), fixed);
    EXPECT_NE(fixed, GetStockObject(DEFAULT_GUI_FONT));
    // The result is not looked at; what counts is that the font can still be selected and measured
    // afterwards.
    DeleteObject(fixed);
    HGDIOBJ prev = SelectObject(dc, fixed);
    ASSERT_NE(prev, nullptr);
    SIZE narrow{}, wide{};
    GetTextExtentPoint32A(dc, "iiii", 4, &narrow);
    GetTextExtentPoint32A(dc, "WWWW", 4, &wide);
    EXPECT_GT(narrow.cx, 0);
    // Four of the narrowest and four of the widest letters take the same width only in a
    // fixed-pitch font.
    EXPECT_EQ(narrow.cx, wide.cx);
    SelectObject(dc, prev);
}

// The pixels a text leaves on white with a font.
std::vector<COLORREF> Drawn(HDC dc, const char* face, const char* text)
{
    HBRUSH w = CreateSolidBrush(kWhite);
    RECT all{0, 0, 1000, 1000};
    FillRect(dc, &all, w);
    DeleteObject(w);
    HFONT f = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ prev = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0);
    TextOutA(dc, 1, 1, text, int(std::strlen(text)));
    std::vector<COLORREF> px;
    // Reads a fixed window of 40 x 16 from the corner, whatever the text's length. The context
    // should be at least that large, and ink beyond the window is not compared.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 40; ++x) px.push_back(GetPixel(dc, x, y));
    SelectObject(dc, prev);
    DeleteObject(f);
    return px;
}

TEST_F(Canvas, FaceNamesMapToInstalledFonts)
{
    Free();
    Make(40, 16);
    const char* zh = "\xd6\xd0\xce\xc4" "12";  // Chinese text and digits
    // Equal pixels stand for the same font having been picked. The one pair that must differ shows
    // that this text can tell two fonts apart.
    std::vector<COLORREF> song = Drawn(dc, "\xcb\xce\xcc\xe5", zh);
    EXPECT_EQ(song, Drawn(dc, "AR PL UMing CN", zh));
    EXPECT_EQ(song, Drawn(dc, "SimSun", zh));
    EXPECT_EQ(song, Drawn(dc, "\xb7\xc2\xcb\xce", zh));  // FangSong
    EXPECT_NE(song, Drawn(dc, "WenQuanYi Micro Hei Mono", zh));
    EXPECT_EQ(Drawn(dc, "\xba\xda\xcc\xe5", zh), Drawn(dc, "WenQuanYi Micro Hei", zh));
    EXPECT_EQ(Drawn(dc, "Tahoma", "Ab1"), Drawn(dc, "Liberation Sans", "Ab1"));
    EXPECT_EQ(Drawn(dc, "Courier New", "Ab1"), Drawn(dc, "Liberation Mono", "Ab1"));
    EXPECT_EQ(Drawn(dc, "No Such Face", zh), Drawn(dc, "WenQuanYi Micro Hei", zh));
}

// The screens are laid out for the Song face: its letters, digits and spaces
// all half a Chinese character wide, so "name + contract month" fits the
// columns sized for it and space-padded columns line up.
TEST_F(Canvas, SongLettersAndDigitsAreHalfAChineseCharacter)
{
    for (int height : {-11, -12, -13, -14, -16, 12, 16}) {
        SCOPED_TRACE(height);
        HFONT f = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "\xcb\xce\xcc\xe5");
        HGDIOBJ prev = SelectObject(dc, f);
        SIZE han, digits, spaces, letters;
        GetTextExtentPoint32A(dc, "\xd6\xd0\xce\xc4", 4, &han);
        GetTextExtentPoint32A(dc, "1234", 4, &digits);
        GetTextExtentPoint32A(dc, "    ", 4, &spaces);
        GetTextExtentPoint32A(dc, "iWmi", 4, &letters);
        // Four bytes are two Chinese characters, each as wide as the height asked for. This holds
        // for either sign: -12 and 12 both give 24.
        EXPECT_EQ(han.cx, 2 * (height < 0 ? -height : height));
        // At height 11 half a character is 5.5 pixels. Rounded to 5 or 6, four digits take 20 or
        // 24 against 22, which is where the tolerance of 2 comes from.
        EXPECT_LE(std::abs(digits.cx - han.cx), 2);  // four halves: two characters, give or take rounding
        EXPECT_EQ(digits.cx, spaces.cx);
        EXPECT_EQ(digits.cx, letters.cx);
        TEXTMETRICA tm;
        GetTextMetricsA(dc, &tm);
        // Despite what its name suggests, this bit is set for variable pitch and clear for fixed.
        EXPECT_EQ(tm.tmPitchAndFamily & 1, 0);  // fixed pitch
        SelectObject(dc, prev);
        DeleteObject(f);
    }
    // The quote lists' name and month at the system's 12 pixels: six half
    // cells, which their names column is sized for.
    HFONT f = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "\xcb\xce\xcc\xe5");
    HGDIOBJ prev = SelectObject(dc, f);
    SIZE name;
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "\xbb\xa6\xcd\xad" "2101", 8, &name));
    // Two Chinese characters of 12 pixels and four digits of 6 make 24 + 24 = 48.
    EXPECT_LE(name.cx, 48);
    SelectObject(dc, prev);
    DeleteObject(f);
}

// At the sizes screens use the Song face is drawn crisp, as the system's
// own Song face is: every pixel of the text in the text's colour, none
// blended pale into the background (a grey prompt stays grey).
TEST_F(Canvas, SongTextAtScreenSizesIsCrispInItsColour)
{
    Free();
    Make(80, 20);
    const COLORREF grey = RGB(0x80, 0x80, 0x80);
    for (int height : {-12, -14, -16}) {
        SCOPED_TRACE(height);
        Clear(kWhite);
        HFONT f = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "\xcb\xce\xcc\xe5");
        HGDIOBJ prev = SelectObject(dc, f);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, grey);
        TextOutA(dc, 1, 1, "\xbb\xa6\xcd\xad" "2101 g", 10);
        int ink = 0, other = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 80; ++x) {
                COLORREF c = GetPixel(dc, x, y);
                // Smoothed edges would be shades between the grey and white and land in the second
                // count, which must stay at zero. The least amount of ink asked for below keeps an
                // empty picture from passing.
                if (c == grey) ++ink;
                else if (c != kWhite) ++other;
            }
        EXPECT_GT(ink, 40);
        EXPECT_EQ(other, 0);
        SelectObject(dc, prev);
        DeleteObject(f);
    }
}

TEST_F(Canvas, CalcRectMeasuresWhatTextOutDraws)
{
    Free();
    Make(120, 60);
    HFONT f = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "\xcb\xce\xcc\xe5");
    HGDIOBJ prev = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    const char* text = "\xc9\xcf\xd6\xa4\xd6\xb8\xca\xfd 3021.5";  // an index name and a value
    // Starts empty at the point where the text is drawn later. DT_CALCRECT draws nothing and moves
    // only the right and bottom sides, so the result can be compared directly with the ink.
    RECT calc{10, 20, 10, 20};
    int h = DrawTextA(dc, text, -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SIZE ext;
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &ext);
    EXPECT_EQ(calc.right - calc.left, ext.cx);
    EXPECT_EQ(calc.bottom - calc.top, ext.cy);
    EXPECT_EQ(h, ext.cy);
    TextOutA(dc, 10, 20, text, int(std::strlen(text)));
    RECT ink = Ink();
    EXPECT_GE(ink.left, calc.left);
    EXPECT_LE(ink.right, calc.right);
    EXPECT_GE(ink.top, calc.top);
    EXPECT_LE(ink.bottom, calc.bottom);
    // The ink must fill most of the measured width, so a text drawn only in part does not pass the
    // checks on its bounds.
    EXPECT_GT(ink.right - ink.left, (calc.right - calc.left) * 3 / 4);

    // Centred in a box, the ink sits in the middle.
    Clear(kWhite);
    RECT box{0, 0, 120, 60};
    DrawTextA(dc, text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT c = Ink();
    // Centring goes by the text's cell, not its ink, and the ink need not be even within the cell;
    // hence the tolerance.
    EXPECT_NEAR((c.left + c.right) / 2.0, 60, 2.5);
    EXPECT_NEAR((c.top + c.bottom) / 2.0, 30, 2.5);
    // Cut with an ellipsis, the text stays inside a narrow box.
    Clear(kWhite);
    RECT narrow{0, 0, 40, 20};
    // DT_NOCLIP lets anything too long run on past the box, so only the shortening itself can keep
    // the ink within 40 pixels.
    DrawTextA(dc, text, -1, &narrow, DT_END_ELLIPSIS | DT_SINGLELINE | DT_NOCLIP);
    EXPECT_LE(Ink().right, 40);
    // Word breaks make more lines; the prefix mark takes no room.
    RECT wrap{0, 0, 40, 0};
    int lines = DrawTextA(dc, text, -1, &wrap, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_GE(lines, 2 * ext.cy);
    // Allows the lines to be wider than the box by 12 pixels, the width of one Chinese character
    // at this size.
    EXPECT_LE(wrap.right, 40 + 12);
    RECT amp{0, 0, 0, 0}, plain{0, 0, 0, 0}, raw{0, 0, 0, 0};
    DrawTextA(dc, "&File", -1, &amp, DT_CALCRECT | DT_SINGLELINE);
    DrawTextA(dc, "File", -1, &plain, DT_CALCRECT | DT_SINGLELINE);
    DrawTextA(dc, "&File", -1, &raw, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(amp.right, plain.right);
    EXPECT_GT(raw.right, plain.right);
    SelectObject(dc, prev);
    DeleteObject(f);
}

TEST_F(Canvas, OpaqueTextAndExtTextOutFillTheirBackground)
{
    Free();
    Make(60, 20);
    SetBkColor(dc, kBlue);
    SetBkMode(dc, OPAQUE);
    TextOutA(dc, 0, 0, "ab", 2);
    SIZE ext;
    GetTextExtentPoint32A(dc, "ab", 2, &ext);
    // The last pixel of the text's cell, below and right of the letters, shows that the whole
    // measured area is filled; the column just past it must be untouched.
    EXPECT_EQ(GetPixel(dc, ext.cx - 1, ext.cy - 1), kBlue);
    EXPECT_EQ(GetPixel(dc, ext.cx, 0), kWhite);
    // ExtTextOut with ETO_OPAQUE and no text: a solid fill in the background colour.
    SetBkColor(dc, kRed);
    RECT r{30, 5, 33, 8};
    // Covers columns 30 to 32 and rows 5 to 7. The rows read back have a margin of one pixel on
    // each side, so a fill that is too large shows.
    ASSERT_TRUE(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
    EXPECT_EQ(Rows(4, 9, 29, 34), (std::vector<std::string>{".....", ".###.", ".###.", ".###.", "....."}));
}

TEST(RecordingCanvas, RecordsTheCallsWithTheirState)
{
    // No bitmap is selected by the test: this context brings its own surface, which the GetPixel
    // further down reads.
    HDC dc = wintest::CreateRecordingDC(50, 30);
    HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 5, 0);
    SetROP2(dc, R2_XORPEN);
    Rectangle(dc, 1, 2, 3, 4);
    SetROP2(dc, R2_COPYPEN);
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 2, 3, "\xd6\xd0", 2);
    std::vector<std::string> calls = wintest::RecordedDrawing(dc);
    // Calls that only change state get no entry; their effect shows in the drawing calls that
    // follow.
    ASSERT_EQ(calls.size(), 3u);
    // The pen is written as style, width and colour, PS_DOT being 2. The mixing mode appears only
    // in the Rectangle entry, drawn while it was R2_XORPEN, which is 7.
    EXPECT_EQ(calls[0], "LineTo 0,0 5,0 pen=2/1/#FF0000");
    EXPECT_EQ(calls[1], "Rectangle 1,2 3,4 pen=2/1/#FF0000 brush=#FFFFFF rop=7");
    EXPECT_EQ(calls[2], "TextOut 2,3 \"\xd6\xd0\" colour=#0000FF");
    // It draws as well.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    SelectObject(dc, old);
    DeleteObject(pen);
    DeleteDC(dc);
}

// ---- Golden picture ----

std::string GoldenPath() { return std::string(CL_GOLDEN_DIR) + "/canvas_scene.png"; }

// The stored picture is the outcome of exactly these calls, so a change to a number, a text or the
// order here needs the picture written anew. The context must hold a 160 x 80 bitmap; the gradient
// and the white body together cover it, so nothing depends on what a new bitmap contains.
void DrawScene(HDC dc)
{
    // A vertical gradient band, as the strips of the main window have.
    TRIVERTEX v[2] = {{0, 0, 0x2000, 0x4000, 0x8000, 0}, {160, 24, 0xC000, 0xE000, 0xFF00, 0}};
    GRADIENT_RECT gr{0, 1};
    GradientFill(dc, v, 2, &gr, 1, GRADIENT_FILL_RECT_V);
    HBRUSH white = CreateSolidBrush(kWhite);
    RECT body{0, 24, 160, 80};
    FillRect(dc, &body, white);
    // Text in the fixed Chinese font.
    HFONT f = CreateFontA(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "WenQuanYi Micro Hei");
    HGDIOBJ oldFont = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    // The count is in bytes: four characters of two bytes, a space and seven for the figure, 8 + 1
    // + 7 = 16. Keep it in step with the text.
    TextOutA(dc, 4, 5, "\xc9\xcf\xd6\xa4\xd6\xb8\xca\xfd 3021.50", 16);
    SetTextColor(dc, RGB(200, 0, 0));
    RECT cell{80, 28, 156, 44};
    DrawTextA(dc, "+1.25%", -1, &cell, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    // Lines: solid, dotted, a frame and an ellipse.
    HPEN solid = CreatePen(PS_SOLID, 1, RGB(0, 128, 0));
    HPEN dot = CreatePen(PS_DOT, 1, RGB(0, 0, 160));
    HGDIOBJ oldPen = SelectObject(dc, solid);
    MoveToEx(dc, 4, 76, nullptr);
    LineTo(dc, 40, 50);
    // Goes on from (40, 50), the end of the line before, and draws the corner pixel which that
    // line left out.
    LineTo(dc, 70, 70);
    SelectObject(dc, dot);
    MoveToEx(dc, 0, 47, nullptr);
    // The mode is still transparent from the text above, so the gaps between the dots keep the
    // white ground.
    LineTo(dc, 160, 47);
    SelectObject(dc, solid);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 74, 50, 100, 76);
    Ellipse(dc, 104, 50, 130, 76);
    // A glyph blitted with a magenta key, scaled from 4 x 4 to 8 x 8.
    HBITMAP sb;
    HGDIOBJ so;
    HDC src = MakeSource(&sb, &so);
    TransparentBlt(dc, 140, 60, 8, 8, src, 0, 0, 4, 4, RGB(255, 0, 255));
    SelectObject(src, so);
    DeleteObject(sb);
    DeleteDC(src);
    // The selected brush, pen and font are swapped out before any is deleted. The white brush was
    // only passed to FillRect and needs no such step.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    DeleteObject(solid);
    DeleteObject(dot);
    DeleteObject(f);
    DeleteObject(white);
}

TEST(GoldenCanvas, SceneMatchesThePicturePixelForPixel)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 160, 80);
    HGDIOBJ old = SelectObject(dc, bmp);
    DrawScene(dc);
    wintest::Image now;
    // The picture is taken while the bitmap is still selected; after that the context and bitmap
    // can go, as the comparison works on the two images alone.
    ASSERT_TRUE(wintest::GrabDC(dc, &now));
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    // CL_UPDATE_GOLDEN=1 writes the picture anew (review it before committing).
    if (const char* update = std::getenv("CL_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        ASSERT_TRUE(wintest::SavePng(now, GoldenPath()));
        // A run that writes the picture ends as skipped, so it does not count as a comparison that
        // passed.
        GTEST_SKIP() << "golden picture written to " << GoldenPath();
    }
    wintest::Image golden;
    ASSERT_TRUE(wintest::LoadPng(GoldenPath(), &golden)) << "missing " << GoldenPath()
                                                         << " (CL_UPDATE_GOLDEN=1 makes it)";
    // The sizes must agree first, because the loop reads both images with the bounds of the new
    // one.
    ASSERT_EQ(golden.width, now.width);
    ASSERT_EQ(golden.height, now.height);
    // Counts each differing pixel but reports only the first five, so a large change does not
    // flood the log. The top byte is masked off and only the colour is compared.
    int differ = 0;
    for (int y = 0; y < now.height; ++y)
        for (int x = 0; x < now.width; ++x)
            if ((golden.Pixel(x, y) & 0xFFFFFF) != (now.Pixel(x, y) & 0xFFFFFF) && differ++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << now.Pixel(x, y) << " not "
                              << golden.Pixel(x, y);
    EXPECT_EQ(differ, 0);
}

}  // namespace

TEST(CanvasText, UpdateCurrentPositionMovesPastTheTextForBothTextCalls)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 200, 40);
    HGDIOBJ old = SelectObject(dc, bmp);
    SetTextAlign(dc, TA_UPDATECP);
    // Measured first, as each expected position below is the start plus or minus whole widths of
    // this text.
    SIZE ab{};
    GetTextExtentPoint32A(dc, "ab", 2, &ab);
    ASSERT_GT(ab.cx, 0);
    POINT p{};
    MoveToEx(dc, 10, 5, nullptr);
    TextOutA(dc, 0, 0, "ab", 2);  // x and y are ignored: the text starts at the position
    GetCurrentPositionEx(dc, &p);
    EXPECT_EQ(p.x, 10 + ab.cx);
    // The plain text call has left the position at 10 + one width; this one starts there and adds
    // a second. The height of the position stays at 5.
    ExtTextOutA(dc, 0, 0, 0, nullptr, "ab", 2, nullptr);
    GetCurrentPositionEx(dc, &p);
    EXPECT_EQ(p.x, 10 + 2 * ab.cx);
    EXPECT_EQ(p.y, 5);
    // The text now ends at the position, which moves back to the text's left edge: 10 + two widths
    // less one width is 10 + one width.
    SetTextAlign(dc, TA_UPDATECP | TA_RIGHT);  // right-aligned text ends at the position
    ExtTextOutA(dc, 0, 0, 0, nullptr, "ab", 2, nullptr);
    GetCurrentPositionEx(dc, &p);
    EXPECT_EQ(p.x, 10 + ab.cx);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}
