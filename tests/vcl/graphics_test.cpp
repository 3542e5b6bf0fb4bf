// The class library's canvas, bitmaps and image lists drawing through the
// device context: pens with their modes and styles, shapes, copies between
// bitmaps, picture files, masked and greyed images, bevels.
#include "platform/testing.h"
#include "vcl/vcl.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Checks drawing by reading pixels back: a test draws on a small bitmap's canvas and compares
// chosen pixels, or the whole picture, with colours worked out by hand. The helpers prepare a
// white or many-coloured bitmap and flatten it into a list for comparison. Bitmaps are local to a
// test or loop pass, but within one the canvas keeps its pen, brush and pen position, so statement
// order matters. File tests write into a temporary tree, and one helper builds bitmap files byte
// by byte to control the palette and alpha.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The bitmap's pixels as COLORREFs, row after row.
std::vector<COLORREF> PixelsOf(TBitmap& b)
{
    // Pixel (x, y) lands at index y * width + x. The size is not part of the result, so equal
    // lists prove equal pictures only when the dimensions are known to match.
    std::vector<COLORREF> out;
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x) out.push_back(ColorToRGB(b.Canvas->Pixel(x, y)));
    return out;
}

// The grey level of a colour, as the greyed drawing weighs the channels.
int Grey(int r, int g, int b) { return (r * 11 + g * 16 + b * 5) / 32; }

// A white bitmap of the size.
void White(TBitmap& b, int w, int h)
{
    b.SetSize(w, h);
    // The brush stays white afterwards, so a caller sets its own brush colour after this call, not
    // before it. The pen is left as it was.
    b.Canvas->Brush->Color = clWhite;
    b.Canvas->FillRect(TRect(0, 0, w, h));
}

// A bitmap with a different colour in every pixel.
void Varied(TBitmap& b, int w, int h)
{
    b.SetSize(w, h);
    // At width 24 the red value passes 255 from x = 13, where 260 wraps to 4. Columns still
    // differ, because x * 20 modulo 256 repeats only after 64 columns.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.Canvas->Pixel(x, y, TColor(RGB(x * 20, y * 20, (x * 7 + y * 13) & 0xFF)));
}

TEST(CanvasPen, LineToLeavesOutItsEndPointAndMovesThePen)
{
    TBitmap b;
    White(b, 10, 4);
    TCanvas* c = b.Canvas;
    c->Pen->Color = clBlack;
    c->MoveTo(1, 1);
    c->LineTo(6, 1);
    // Pixels 1 to 5 are black. Pixel 6, the end point, stays white although the pen position moves
    // there.
    for (int x = 0; x < 10; ++x) EXPECT_EQ(ColorToRGB(c->Pixel(x, 1)), x >= 1 && x <= 5 ? kBlack : kWhite) << x;
    EXPECT_EQ(c->PenPos.Get().x, 6);
    EXPECT_EQ(c->PenPos.Get().y, 1);
    // The pen position is the context's: a direct call sees it and moves it.
    POINT p{};
    GetCurrentPositionEx(c->Handle, &p);
    EXPECT_EQ(p.x, 6);
    MoveToEx(c->Handle, 2, 3, nullptr);
    EXPECT_EQ(c->PenPos.Get().x, 2);
    // The canvas's pen stays selected for direct calls on Handle.
    c->Pen->Color = clRed;
    // The canvas call paints pixels 2 and 3 and leaves the pen at 4; the direct call goes on from
    // there and paints 4 to 6. Red at 4 to 6 therefore shows that both the position and the
    // selected pen are shared.
    c->LineTo(4, 3);
    LineTo(c->Handle, 7, 3);
    for (int x = 2; x < 7; ++x) EXPECT_EQ(ColorToRGB(c->Pixel(x, 3)), RGB(255, 0, 0)) << x;
    EXPECT_EQ(ColorToRGB(c->Pixel(7, 3)), kWhite);
}

TEST(CanvasPen, OnePixelRectangleCoversExactlyItsBorder)
{
    TBitmap b;
    White(b, 10, 9);
    TCanvas* c = b.Canvas;
    c->Pen->Color = clBlack;
    c->Brush->Style = bsClear;
    // Right and bottom are exclusive: the outline runs through columns 2 and 6 and rows 2 and 5.
    // The clear brush leaves the inside white.
    c->Rectangle(2, 2, 7, 6);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 10; ++x) {
            bool border = (x == 2 || x == 6) && y >= 2 && y <= 5;
            border = border || ((y == 2 || y == 5) && x >= 2 && x <= 6);
            EXPECT_EQ(ColorToRGB(c->Pixel(x, y)), border ? kBlack : kWhite) << x << "," << y;
        }
    // A solid brush fills the inside; a clear pen leaves the outline out and
    // the inside one pixel short to the right and down.
    c->Brush->Color = clBlue;
    // Setting the brush colour has also ended the bsClear style set earlier; otherwise pixel (3,
    // 3) would stay white.
    c->Rectangle(TRect(2, 2, 7, 6));
    EXPECT_EQ(ColorToRGB(c->Pixel(3, 3)), RGB(0, 0, 255));
    EXPECT_EQ(ColorToRGB(c->Pixel(2, 2)), kBlack);
    // Wipes the black and blue rectangle, which covers the same area and would hide what the clear
    // pen leaves out. It also turns the brush white, so lime is chosen after it.
    White(b, 10, 9);
    c->Pen->Style = psClear;
    c->Brush->Color = clLime;
    c->Rectangle(2, 2, 7, 6);
    // With no outline, the same coordinates fill columns 2 to 5 and rows 2 to 4, so (5, 4) is the
    // last lime pixel and both column 6 and row 5 stay white.
    EXPECT_EQ(ColorToRGB(c->Pixel(2, 2)), RGB(0, 255, 0));
    EXPECT_EQ(ColorToRGB(c->Pixel(5, 4)), RGB(0, 255, 0));
    EXPECT_EQ(ColorToRGB(c->Pixel(6, 4)), kWhite);
    EXPECT_EQ(ColorToRGB(c->Pixel(5, 5)), kWhite);
}

TEST(CanvasPen, XorDrawnTwiceRestoresThePictureAndModesMapToMixes)
{
    TBitmap b;
    Varied(b, 24, 20);
    std::vector<COLORREF> before = PixelsOf(b);
    TCanvas* c = b.Canvas;
    c->Pen->Mode = pmXor;
    c->Pen->Color = TColor(RGB(0x5A, 0xC3, 0x0F));
    c->Brush->Color = TColor(RGB(0x11, 0x22, 0x33));
    // Both runs must touch the same pixels with the same colours, since p ^ c ^ c gives p again.
    // So the lambda starts with its own MoveTo and puts the pen width and style back before it
    // ends.
    auto shapes = [&] {
        c->MoveTo(0, 0);
        c->LineTo(23, 19);
        c->Rectangle(3, 3, 15, 12);
        c->Polyline({TPoint(1, 18), TPoint(10, 5), TPoint(20, 18)});
        c->Ellipse(5, 2, 22, 17);
        c->Pen->Width = 3;
        c->Polygon({TPoint(2, 2), TPoint(20, 4), TPoint(12, 16)});
        c->RoundRect(4, 6, 20, 18, 5, 5);
        // Back to one pixel before the dotted line, because a simple GDI pen shows its dots only
        // at that width.
        c->Pen->Width = 1;
        c->Pen->Style = psDot;
        c->MoveTo(0, 10);
        c->LineTo(24, 10);
        c->Pen->Style = psSolid;
    };
    shapes();
    // Without this check, shapes that drew nothing at all would pass the comparison after the
    // second run.
    EXPECT_NE(PixelsOf(b), before);
    shapes();
    EXPECT_EQ(PixelsOf(b), before);

    struct Case {
        TPenMode mode;
        COLORREF expected;  // pen 0x0000FF (red) over 0x00F0F0 (olive-ish)
    };
    const COLORREF dest = RGB(0xF0, 0xF0, 0x00);
    // The mixes work bit by bit on each channel. For pmNotXor, red is not (FF ^ F0) = F0, green is
    // not (00 ^ F0) = 0F and blue is not (00 ^ 00) = FF.
    const Case cases[] = {{pmCopy, RGB(0xFF, 0, 0)},          {pmNot, RGB(0x0F, 0x0F, 0xFF)},
                          {pmXor, RGB(0x0F, 0xF0, 0x00)},     {pmMerge, RGB(0xFF, 0xF0, 0x00)},
                          {pmMask, RGB(0xF0, 0x00, 0x00)},    {pmNotCopy, RGB(0x00, 0xFF, 0xFF)},
                          {pmBlack, kBlack},                  {pmWhite, kWhite},
                          {pmNop, dest},                      {pmNotXor, RGB(0xF0, 0x0F, 0xFF)}};
    // A fresh bitmap for each mode keeps one mix from becoming the destination of the next.
    for (const Case& k : cases) {
        TBitmap t;
        t.SetSize(3, 1);
        t.Canvas->Brush->Color = TColor(dest);
        t.Canvas->FillRect(TRect(0, 0, 3, 1));
        t.Canvas->Pen->Color = clRed;
        t.Canvas->Pen->Mode = k.mode;
        t.Canvas->MoveTo(0, 0);
        // Paints pixels 0 and 1. Pixel 2 is the excluded end point and must keep the destination
        // colour in every mode.
        t.Canvas->LineTo(2, 0);
        EXPECT_EQ(ColorToRGB(t.Canvas->Pixel(1, 0)), k.expected) << int(k.mode);
        EXPECT_EQ(ColorToRGB(t.Canvas->Pixel(2, 0)), dest) << int(k.mode);
    }
}

TEST(CanvasPen, StylesWidthsAndTheBrushStyleOfGaps)
{
    TBitmap b;
    White(b, 30, 8);
    TCanvas* c = b.Canvas;
    c->Pen->Color = clBlack;
    c->Pen->Style = psDot;
    c->Brush->Style = bsClear;
    c->MoveTo(0, 1);
    c->LineTo(30, 1);
    int black = 0, white = 0;
    // Only a rough share of dots and gaps is required, not an exact pattern. With the clear brush
    // the gaps keep the white background.
    for (int x = 0; x < 30; ++x) (ColorToRGB(c->Pixel(x, 1)) == kBlack ? black : white)++;
    EXPECT_GT(black, 5);
    EXPECT_GT(white, 5);
    // Under a solid brush the gaps take its colour.
    c->Brush->Color = clYellow;
    c->MoveTo(0, 3);
    c->LineTo(30, 3);
    for (int x = 0; x < 30; ++x) {
        COLORREF p = ColorToRGB(c->Pixel(x, 3));
        EXPECT_TRUE(p == kBlack || p == RGB(255, 255, 0)) << x;
        // Both lines start at x = 0, so the dots must fall in the same columns whether or not the
        // gaps are filled.
        EXPECT_EQ(p == kBlack, ColorToRGB(c->Pixel(x, 1)) == kBlack) << x;
    }
    // A clear pen draws nothing; a wide one covers rows on both sides.
    c->Pen->Style = psClear;
    c->MoveTo(0, 5);
    c->LineTo(30, 5);
    EXPECT_EQ(ColorToRGB(c->Pixel(10, 5)), kWhite);
    c->Pen->Style = psSolid;
    c->Pen->Width = 3;
    // A width of 3 centred on row 6 covers rows 5 to 7, and row 7 is the last one in the bitmap.
    c->MoveTo(5, 6);
    c->LineTo(25, 6);
    EXPECT_EQ(ColorToRGB(c->Pixel(15, 5)), kBlack);
    EXPECT_EQ(ColorToRGB(c->Pixel(15, 6)), kBlack);
    EXPECT_EQ(ColorToRGB(c->Pixel(15, 7)), kBlack);
    // Row 3 lies outside the wide line. The check also relies on column 15 being a gap in the
    // dotted line drawn there.
    EXPECT_EQ(ColorToRGB(c->Pixel(15, 3)), RGB(255, 255, 0));
}

TEST(CanvasText, TextRectFillsAndCutsAtTheRectangle)
{
    TBitmap b;
    White(b, 60, 20);
    TCanvas* c = b.Canvas;
    c->Font->Color = clBlack;
    c->Brush->Color = clAqua;
    // The rectangle covers columns 10 to 19 and rows 2 to 17. The text is far wider than ten
    // pixels, so it has to be cut at the right edge.
    c->TextRect(TRect(10, 2, 20, 18), 10, 2, "WWWWWWWW");
    EXPECT_EQ(ColorToRGB(c->Pixel(10, 2)), RGB(0, 255, 255));
    bool ink = false;
    for (int y = 2; y < 18; ++y)
        for (int x = 10; x < 20; ++x) {
            COLORREF p = ColorToRGB(c->Pixel(x, y));
            // Any colour other than the fill and white counts as ink, so smoothed glyph edges are
            // accepted as well as pure black.
            ink = ink || (p != RGB(0, 255, 255) && p != kWhite);
        }
    EXPECT_TRUE(ink);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 60; ++x) ASSERT_EQ(ColorToRGB(c->Pixel(x, y)), kWhite) << x << "," << y;
}

TEST(Bitmaps, WidthAndHeightSetOneAfterTheOtherMakeThePicture)
{
    struct Case {
        bool widthFirst;
        int w, h;
    };
    for (const Case& c : {Case{true, 16, 12}, Case{false, 16, 12}, Case{true, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (c.widthFirst ? ", width first" : ", height first"));
        TBitmap b;
        if (c.widthFirst) {
            b.Width = c.w;
            // One dimension alone makes no picture yet; the bitmap stops being empty once both are
            // set.
            EXPECT_TRUE(b.Empty());
            b.Height = c.h;
        } else {
            b.Height = c.h;
            b.Width = c.w;
        }
        EXPECT_FALSE(b.Empty());
        EXPECT_EQ(int(b.Width), c.w);
        EXPECT_EQ(int(b.Height), c.h);
        // Writing and reading the far corner shows that pixels exist over the full size; for the 1
        // x 1 case that corner is (0, 0).
        b.Canvas->Pixel(c.w - 1, c.h - 1, clRed);
        EXPECT_EQ(ColorToRGB(b.Canvas->Pixel(c.w - 1, c.h - 1)), RGB(255, 0, 0));
    }
}

TEST(Bitmaps, DrawStretchTransparencyAndCopies)
{
    TBitmap src;
    src.SetSize(4, 2);
    src.Canvas->Brush->Color = clRed;
    src.Canvas->FillRect(TRect(0, 0, 2, 2));
    src.Canvas->Brush->Color = clLime;
    src.Canvas->FillRect(TRect(2, 0, 4, 2));
    // Growing keeps the picture; new parts are white.
    src.SetSize(4, 3);
    EXPECT_EQ(ColorToRGB(src.Canvas->Pixel(3, 1)), RGB(0, 255, 0));
    EXPECT_EQ(ColorToRGB(src.Canvas->Pixel(3, 2)), kWhite);
    EXPECT_EQ(ColorToRGB(src.GetTransparentColor()), kWhite);  // the bottom-left pixel

    TBitmap dest;
    White(dest, 20, 10);
    dest.Canvas->Brush->Color = clBlue;
    dest.Canvas->FillRect(TRect(0, 0, 20, 10));
    // Source pixel (x, y) lands at (1 + x, 1 + y), so (4, 2) shows source (3, 1), lime, and (1, 3)
    // shows the white row.
    dest.Canvas->Draw(1, 1, &src);
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(1, 1)), RGB(255, 0, 0));
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(4, 2)), RGB(0, 255, 0));
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(1, 3)), kWhite);
    src.Transparent = true;
    dest.Canvas->Draw(10, 1, &src);
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(10, 1)), RGB(255, 0, 0));
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(10, 3)), RGB(0, 0, 255));  // white left out
    // Stretched: each source pixel doubled, still transparent.
    dest.Canvas->StretchDraw(TRect(0, 4, 8, 10), &src);
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(3, 4)), RGB(255, 0, 0));
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(4, 5)), RGB(0, 255, 0));
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(4, 9)), RGB(0, 0, 255));
    src.Transparent = false;
    dest.Canvas->StretchDraw(TRect(12, 4, 20, 10), &src);
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(16, 9)), kWhite);
    // CopyRect scales a part of another canvas; a reversed rectangle (from
    // its first pixel, 3, back to before 0) mirrors.
    TBitmap copy;
    White(copy, 4, 1);
    // Destination columns 0, 1, 2, 3 read source columns 3, 2, 1, 0, so lime comes first and red
    // last.
    copy.Canvas->CopyRect(TRect(0, 0, 4, 1), src.Canvas, TRect(3, 0, -1, 1));
    EXPECT_EQ(ColorToRGB(copy.Canvas->Pixel(0, 0)), RGB(0, 255, 0));
    EXPECT_EQ(ColorToRGB(copy.Canvas->Pixel(3, 0)), RGB(255, 0, 0));

    TBitmap assigned;
    assigned.Assign(src);
    EXPECT_EQ(PixelsOf(assigned), PixelsOf(src));
}

TEST(Bitmaps, PictureFilesRoundTripAndBadFilesLeaveTheBitmap)
{
    testing_support::TempTree tree;
    TBitmap b;
    Varied(b, 7, 5);
    for (const char* name : {"pic.png", "pic.bmp"}) {
        b.SaveToFile(tree.Path(name));
        TBitmap loaded;
        loaded.LoadFromFile(tree.Path(name));
        EXPECT_EQ(loaded.GetWidth(), 7) << name;
        EXPECT_EQ(loaded.GetHeight(), 5) << name;
        EXPECT_EQ(PixelsOf(loaded), PixelsOf(b)) << name;
    }
    testing_support::WriteBytes(tree.Path("junk.png"), "not a picture");
    EXPECT_THROW(b.LoadFromFile(tree.Path("junk.png")), std::runtime_error);
    EXPECT_THROW(b.LoadFromFile(tree.Path("missing.bmp")), std::runtime_error);
    // Both failed loads threw before this point, and the bitmap still has its earlier width.
    EXPECT_EQ(b.GetWidth(), 7);
    TBitmap empty;
    EXPECT_THROW(empty.SaveToFile(tree.Path("empty.bmp")), std::runtime_error);
}

// A bitmap file of one row of pixels: 8 bits a pixel through a colour table,
// or 32 bits with an alpha mask (a version 4 header).
std::string BmpRow(int bits, const std::vector<uint32_t>& table, const std::vector<uint32_t>& pixels)
{
    std::string header, data;
    auto put = [](std::string& to, uint32_t v, int bytes) {
        // Low byte first, as the bitmap format requires: 2835 (0x0B13) in four bytes becomes 13 0B
        // 00 00.
        for (int i = 0; i < bytes; ++i) to.push_back(char((v >> (8 * i)) & 0xFF));
    };
    // The header length follows from the depth. For 32 bits, the 40 common bytes, 16 of masks, 4
    // of colour space and 48 zeros make 108.
    const int infoSize = bits == 32 ? 108 : 40;
    put(header, infoSize, 4);
    put(header, uint32_t(pixels.size()), 4);
    put(header, 1, 4);  // one row
    put(header, 1, 2);
    put(header, bits, 2);
    put(header, bits == 32 ? 3 : 0, 4);  // bit fields for 32 bits
    put(header, 0, 4);
    for (int i = 0; i < 2; ++i) put(header, 2835, 4);
    put(header, uint32_t(table.size()), 4);
    put(header, 0, 4);
    if (bits == 32) {
        for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) put(header, mask, 4);
        put(header, 0x73524742, 4);  // sRGB
        header.append(48, '\0');
    }
    // Table entries are written as 0x00RRGGBB, low byte first, which gives the file's order of
    // blue, green, red, zero. They are appended to the header so that the sizes below include
    // them.
    for (uint32_t c : table) put(header, c, 4);
    // A row must fill a multiple of four bytes: three 8-bit pixels get one zero byte of padding
    // from the loop below, while 32-bit pixels need none.
    for (uint32_t p : pixels) put(data, p, bits / 8);
    while (data.size() % 4) data.push_back('\0');
    std::string file = "BM";
    put(file, uint32_t(14 + header.size() + data.size()), 4);
    put(file, 0, 4);
    // Offset of the pixels from the start of the file. With three table entries it is 14 + 40 + 12
    // = 66, and for the 32-bit file 14 + 108 = 122.
    put(file, uint32_t(14 + header.size()), 4);
    return file + header + data;
}

TEST(Bitmaps, PictureFilesOpaqueAsTheyAreSeeThroughOnWhite)
{
    testing_support::TempTree tree;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<COLORREF> expected;
    } cases[] = {
        // Indexed, as the delivered login pictures are.
        {"indexed.bmp", BmpRow(8, {0x00FF0000, 0x000000FF, 0x0000FF00}, {0, 1, 2}),
         {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 255, 0)}},
        // With alpha: a clear pixel shows white, a half one is mixed with
        // white, an opaque one keeps its colour.
        {"alpha.bmp", BmpRow(32, {}, {0x0000FF00, 0x80FF0000, 0xFF0000FF}),
         {kWhite, RGB(255, 127, 127), RGB(0, 0, 255)}},
    };
    // In the alpha case 0x80FF0000 has alpha 128, so green and blue take 255 - 128 = 127 from the
    // white ground while red stays 255. The clear pixel stores green, which must not show.
    for (const Case& c : cases) {
        testing_support::WriteBytes(tree.Path(c.name), c.bytes);
        TBitmap b;
        b.LoadFromFile(tree.Path(c.name));
        // Stops the test on a wrong width, because the loop reads one pixel for each expected
        // colour.
        ASSERT_EQ(b.GetWidth(), int(c.expected.size())) << c.name;
        for (size_t x = 0; x < c.expected.size(); ++x) {
            const COLORREF got = ColorToRGB(b.Canvas->Pixel(int(x), 0));
            // Mixing rounds either way by one step.
            EXPECT_NEAR(GetRValue(got), GetRValue(c.expected[x]), 1) << c.name << " pixel " << x;
            EXPECT_NEAR(GetGValue(got), GetGValue(c.expected[x]), 1) << c.name << " pixel " << x;
            EXPECT_NEAR(GetBValue(got), GetBValue(c.expected[x]), 1) << c.name << " pixel " << x;
        }
    }
}

TEST(ImageLists, MaskBitmapsKeepEveryColourAndDisabledImagesAreGreyed)
{
    TImageList list(nullptr);
    list.Width = 3;
    list.Height = 2;
    // Fuchsia and the other colours are shown; only the mask decides.
    TBitmap image, mask;
    image.SetSize(3, 2);
    image.Canvas->Pixel(0, 0, clFuchsia);
    image.Canvas->Pixel(1, 0, clRed);
    image.Canvas->Pixel(2, 0, clGreen);
    image.Canvas->Pixel(0, 1, clBlue);
    image.Canvas->Pixel(1, 1, clFuchsia);
    image.Canvas->Pixel(2, 1, clBlack);
    // White in the mask means transparent and black means shown, so the mask starts fully
    // transparent and three pixels are opened.
    White(mask, 3, 2);
    mask.Canvas->Pixel(1, 0, clBlack);
    mask.Canvas->Pixel(0, 0, clBlack);
    mask.Canvas->Pixel(1, 1, clBlack);  // (2,0), (0,1), (2,1) transparent
    EXPECT_EQ(list.Add(&image, &mask), 0);
    // A smaller picture is padded with masked pixels.
    TBitmap small;
    small.SetSize(1, 1);
    small.Canvas->Pixel(0, 0, clYellow);
    // Yellow differs from the mask colour and is shown; the other five pixels of the 3 x 2 cell
    // are padding. The result is the new image's index.
    EXPECT_EQ(list.AddMasked(&small, clWhite), 1);

    TBitmap dest;
    White(dest, 8, 6);
    dest.Canvas->Brush->Color = clSilver;
    dest.Canvas->FillRect(TRect(0, 0, 8, 6));
    // Image pixel (x, y) lands at (1 + x, 1 + y): (2, 2) shows the fuchsia of (1, 1), and (3, 1)
    // stays silver because (2, 0) is masked.
    list.Draw(dest.Canvas, 1, 1, 0);
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(1, 1)), RGB(255, 0, 255));
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(2, 1)), RGB(255, 0, 0));
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(2, 2)), RGB(255, 0, 255));
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(3, 1)), ColorToRGB(clSilver));
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(1, 2)), ColorToRGB(clSilver));
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(3, 2)), ColorToRGB(clSilver));
    list.Draw(dest.Canvas, 4, 3, 1);
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(4, 3)), RGB(255, 255, 0));
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(5, 3)), ColorToRGB(clSilver));

    // Disabled: grey levels lightened half-way to white, masked pixels left out.
    list.Draw(dest.Canvas, 1, 1, 0, false);
    // Grey(255, 0, 0) is 2805 / 32 = 87, half of that is 43, and 128 + 43 gives a level of 171.
    // Both divisions drop the remainder.
    int g = 128 + Grey(255, 0, 0) / 2;
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(2, 1)), RGB(g, g, g));
    EXPECT_EQ(ColorToRGB(dest.Canvas->Pixel(3, 1)), ColorToRGB(clSilver));

    // GetBitmap: masked pixels black.
    TBitmap out;
    list.GetBitmap(0, &out);
    EXPECT_EQ(out.GetWidth(), 3);
    EXPECT_EQ(ColorToRGB(out.Canvas->Pixel(1, 1)), RGB(255, 0, 255));
    // The source pixels here were green and blue, so black can only come from the mask.
    EXPECT_EQ(ColorToRGB(out.Canvas->Pixel(2, 0)), kBlack);
    EXPECT_EQ(ColorToRGB(out.Canvas->Pixel(0, 1)), kBlack);
}

}  // namespace
