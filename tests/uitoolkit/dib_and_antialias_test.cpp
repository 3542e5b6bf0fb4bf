// The DIB bitmap, Wu's anti-aliased line in its two forms, the dotted line
// and the anti-aliasing helper binding.
#include "uitoolkit/antialias.h"
#include "uitoolkit/dibbitmap.h"
#include "platform/system/library.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

using Pixels = std::map<std::pair<int, int>, COLORREF>;

// A white DIB of the given size with a memory context to draw through.
struct Dib {
    Dib(int w, int h)
    {
        dc = CreateCompatibleDC(nullptr);
        dib.Create(dc, w, h);
        old = dib.SelectInto(dc);
        Fill(kWhite);
    }
    ~Dib()
    {
        dib.Deselect(old);
        DeleteDC(dc);
    }
    void Fill(COLORREF c)
    {
        for (int y = 0; y < dib.Height(); ++y)
            for (int x = 0; x < dib.Width(); ++x) dib.SetPixel(x, y, c);
    }
    // Every pixel that is not the background.
    Pixels Changed(COLORREF background = kWhite) const
    {
        Pixels out;
        for (int y = 0; y < dib.Height(); ++y)
            for (int x = 0; x < dib.Width(); ++x)
                if (dib.GetPixel(x, y) != background) out[{x, y}] = dib.GetPixel(x, y);
        return out;
    }
    EDibBitmap dib;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
};

COLORREF Grey(int v) { return RGB(v, v, v); }

}  // namespace

TEST(EDibBitmap, NewObjectHasNothingAndPixelsAreIgnored)
{
    EDibBitmap dib;
    EXPECT_EQ(dib.Handle(), nullptr);
    EXPECT_EQ(dib.Bits(), nullptr);
    EXPECT_EQ(dib.DC(), nullptr);
    EXPECT_EQ(dib.Width(), 0);
    EXPECT_EQ(dib.Height(), 0);
    dib.SetPixel(0, 0, kWhite);
    EXPECT_EQ(dib.GetPixel(0, 0), kBlack);
    DrawDottedLineOnDib(&dib, 0, 10, 0, kWhite);
    DrawAntialiasedLineOnDib(&dib, 0, 0, 5, 3, kWhite);
    EXPECT_EQ(dib.GetPixel(1, 0), kBlack);
}

TEST(EDibBitmap, CreateSizesStrideAndKeepsAnUnchangedBitmap)
{
    HDC dc = CreateCompatibleDC(nullptr);
    struct Case {
        int w, h, width, height, stride;
    };
    for (Case c : {Case{0, 0, 1, 1, 4}, Case{5, 3, 5, 3, 16}, Case{4, -2, 4, 1, 12}, Case{8, 2, 8, 2, 24}}) {
        EDibBitmap dib;
        dib.Create(dc, c.w, c.h);
        ASSERT_TRUE(dib.Handle());
        EXPECT_EQ(dib.Width(), c.width);
        EXPECT_EQ(dib.Height(), c.height);
        EXPECT_EQ(dib.Stride(), c.stride);
        EXPECT_EQ(dib.ImageSize(), c.height * c.stride);
    }
    EDibBitmap dib;
    dib.Create(dc, 5, 3);
    HBITMAP first = dib.Handle();
    dib.SetPixel(1, 1, RGB(1, 2, 3));
    dib.Create(dc, 5, 3);
    EXPECT_EQ(dib.Handle(), first);
    EXPECT_EQ(dib.GetPixel(1, 1), RGB(1, 2, 3));
    // Bottom-up, blue first: (1, 1) of a 3-row bitmap is in the middle row.
    EXPECT_EQ(dib.Bits()[3 + 1 * 16 + 0], 3);
    EXPECT_EQ(dib.Bits()[3 + 1 * 16 + 2], 1);
    dib.SetPixel(4, 0, RGB(9, 8, 7));
    EXPECT_EQ(dib.Bits()[12 + 2 * 16 + 0], 7);
    // Outside the image: ignored, read as black.
    dib.SetPixel(5, 0, kWhite);
    dib.SetPixel(-1, 0, kWhite);
    EXPECT_EQ(dib.GetPixel(5, 0), kBlack);
    EXPECT_EQ(dib.GetPixel(0, 3), kBlack);
    // After Destroy the same size makes a bitmap again.
    dib.Destroy();
    EXPECT_EQ(dib.Handle(), nullptr);
    EXPECT_EQ(dib.Width(), 5);
    dib.Create(dc, 5, 3);
    EXPECT_TRUE(dib.Handle());
    dib.SetPixel(0, 0, kWhite);
    EXPECT_EQ(dib.GetPixel(0, 0), kWhite);
    DeleteDC(dc);
}

TEST(EDibBitmap, DrawingThroughTheContextShowsInThePixels)
{
    Dib d(6, 4);
    EXPECT_EQ(d.dib.DC(), d.dc);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{1, 1, 3, 2};
    FillRect(d.dc, &r, red);
    EXPECT_EQ(d.dib.GetPixel(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(d.dib.GetPixel(3, 1), kWhite);
    d.dib.SetPixel(5, 3, RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(d.dc, 5, 3), RGB(0, 0, 255));
    DeleteObject(red);
    // Deselect hands the previous bitmap back, so the section can be deleted.
    HGDIOBJ prev = d.old;
    d.dib.Deselect(prev);
    EXPECT_EQ(d.dib.DC(), nullptr);
    EXPECT_EQ(GetCurrentObject(d.dc, OBJ_BITMAP), prev);
    d.old = d.dib.SelectInto(d.dc);
}

TEST(DottedLine, SetsTheOddColumnsBeforeTheEnd)
{
    Dib d(12, 2);
    DrawDottedLineOnDib(&d.dib, 2, 8, 1, kBlack);
    EXPECT_EQ(d.Changed(), (Pixels{{{3, 1}, kBlack}, {{5, 1}, kBlack}, {{7, 1}, kBlack}}));
    d.Fill(kWhite);
    DrawDottedLineOnDib(&d.dib, -3, 3, 0, kBlack);  // -3 and -1 fall outside
    EXPECT_EQ(d.Changed(), (Pixels{{{1, 0}, kBlack}}));
}

TEST(WuLine, SinglePointAndStraightLinesAreNotBlended)
{
    Dib d(24, 24);
    DrawAntialiasedLineOnDib(&d.dib, 10, 10, 10, 10, RGB(200, 0, 0));
    EXPECT_EQ(d.Changed(), (Pixels{{{10, 10}, RGB(200, 0, 0)}}));
    struct Case {
        int x0, y0, x1, y1, count;
    };
    for (Case c : {Case{2, 3, 12, 3, 11}, Case{12, 3, 2, 3, 11}, Case{5, 1, 5, 9, 9}, Case{5, 9, 5, 1, 9},
                   Case{1, 1, 8, 8, 8}, Case{8, 1, 1, 8, 8}, Case{9, 9, 2, 2, 8}}) {
        d.Fill(kWhite);
        DrawAntialiasedLineOnDib(&d.dib, c.x0, c.y0, c.x1, c.y1, kBlack);
        Pixels p = d.Changed();
        EXPECT_EQ(int(p.size()), c.count) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        for (const auto& [at, colour] : p) EXPECT_EQ(colour, kBlack);
        EXPECT_EQ(d.dib.GetPixel(c.x0, c.y0), kBlack);
        EXPECT_EQ(d.dib.GetPixel(c.x1, c.y1), kBlack);
    }
}

TEST(WuLine, HalfSlopeBlendsColumnPairsAndIsTheSameBothWays)
{
    // A dark line on white: coverage 128 of 255 goes to the first pixel of a
    // column (share (255 - W) / 255 of the line) and the rest to its neighbour.
    const Pixels expected{{{0, 0}, kBlack},    {{1, 0}, Grey(128)}, {{1, 1}, Grey(127)}, {{2, 1}, kBlack},
                          {{3, 1}, Grey(128)}, {{3, 2}, Grey(127)}, {{4, 2}, kBlack}};
    Dib d(8, 6);
    DrawAntialiasedLineOnDib(&d.dib, 0, 0, 4, 2, kBlack);
    EXPECT_EQ(d.Changed(), expected);  // (2, 2) got the full background share: white
    d.Fill(kWhite);
    DrawAntialiasedLineOnDib(&d.dib, 4, 2, 0, 0, kBlack);
    EXPECT_EQ(d.Changed(), expected);
    // Mirrored in x and transposed, the same pixels mirrored and transposed.
    d.Fill(kWhite);
    DrawAntialiasedLineOnDib(&d.dib, 4, 0, 0, 2, kBlack);
    Pixels mirrored;
    for (const auto& [at, c] : expected) mirrored[{4 - at.first, at.second}] = c;
    EXPECT_EQ(d.Changed(), mirrored);
    d.Fill(kWhite);
    DrawAntialiasedLineOnDib(&d.dib, 0, 0, 2, 4, kBlack);
    Pixels transposed;
    for (const auto& [at, c] : expected) transposed[{at.second, at.first}] = c;
    EXPECT_EQ(d.Changed(), transposed);
    // A bright line on black keeps the same coverage.
    d.Fill(kBlack);
    DrawAntialiasedLineOnDib(&d.dib, 0, 0, 4, 2, kWhite);
    EXPECT_EQ(d.dib.GetPixel(1, 0), Grey(127));
    EXPECT_EQ(d.dib.GetPixel(1, 1), Grey(128));
    EXPECT_EQ(d.dib.GetPixel(2, 1), kWhite);
    // A coloured line blends each channel toward its background.
    d.Fill(RGB(0, 0, 200));
    DrawAntialiasedLineOnDib(&d.dib, 0, 0, 4, 2, RGB(200, 100, 0));
    EXPECT_EQ(d.dib.GetPixel(1, 0), RGB(99, 49, 99));  // t = 127: 200 * 127 / 255 = 99.6, 100 * 127 / 255 = 49.8
}

TEST(WuLine, ContextFormDrawsWhatTheBitmapFormDraws)
{
    const int lines[][4] = {{0, 0, 4, 2}, {3, 17, 29, 5}, {25, 2, 7, 19}, {1, 30, 4, 0}, {-5, 3, 12, 9}, {30, 30, 36, 1}};
    for (const auto& l : lines) {
        Dib ondib(32, 32), viaDc(32, 32);
        ondib.Fill(RGB(30, 60, 90));
        viaDc.Fill(RGB(30, 60, 90));
        DrawAntialiasedLineOnDib(&ondib.dib, l[0], l[1], l[2], l[3], RGB(250, 240, 10));
        DrawAntialiasedLine(viaDc.dc, l[0], l[1], l[2], l[3], RGB(250, 240, 10));
        EXPECT_EQ(ondib.Changed(RGB(30, 60, 90)), viaDc.Changed(RGB(30, 60, 90))) << l[0] << "," << l[1];
        EXPECT_FALSE(ondib.Changed(RGB(30, 60, 90)).empty());
    }
}

namespace {

// A 24-bit BMP file as the system writes one: 4 x 2, red on the top row.
std::string SmallBmp()
{
    const int w = 4, h = 2, stride = 12;
    std::string f(54 + stride * h, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    put16(26, 1);
    put16(28, 24);
    put32(34, stride * h);
    for (int x = 0; x < w; ++x) f[54 + stride + 3 * x + 2] = char(0xFF);  // the last stored row is the top
    return f;
}

class Wrapper : public ::testing::Test {
protected:
    void SetUp() override
    {
        UnbindGdiPlusWrapper();
        SetLibraryFolder(tree.Path("bin"));
    }
    void TearDown() override
    {
        SetLibraryFolder("");
        UnbindGdiPlusWrapper();
    }
    TempTree tree;
};

}  // namespace

TEST_F(Wrapper, WithoutTheLibraryThePlatformDrawsAntialiasedText)
{
    EXPECT_FALSE(IsGdiPlusWrapperLoaded());
    Dib d(80, 30);
    HFONT f = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, "隶书");
    HGDIOBJ prev = SelectObject(d.dc, f);
    SetBkMode(d.dc, TRANSPARENT);
    SetTextColor(d.dc, kBlack);
    EXPECT_EQ(TextOutAntialiased(d.dc, 2, 2, "澄岚智析", 8), TRUE);
    EXPECT_TRUE(IsGdiPlusWrapperLoaded());
    int grey = 0;
    for (const auto& [at, c] : d.Changed())
        if (c != kBlack) ++grey;
    EXPECT_GT(grey, 10);  // edges are blended although the font asks for none
    // Plain output of the same font has no blended pixels.
    d.Fill(kWhite);
    TextOutA(d.dc, 2, 2, "澄岚智析", 8);
    Pixels plain = d.Changed();
    EXPECT_FALSE(plain.empty());
    for (const auto& [at, c] : plain) EXPECT_EQ(c, kBlack);
    SelectObject(d.dc, prev);
    DeleteObject(f);
}

TEST_F(Wrapper, ConvertsABitmapFileToPng)
{
    WriteBytes(tree.Path("user/chart.bmp"), SmallBmp());
    ASSERT_TRUE(ConvertBitmapGdiPlus("..\\user\\chart.bmp", "..\\user\\chart.png"));
    std::string png = ReadBytes(tree.Path("user/chart.png"));
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Loaded back, the picture is the same: red on top, black below.
    HANDLE img = LoadImageA(nullptr, "..\\user\\chart.png", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    ASSERT_TRUE(img);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ prev = SelectObject(dc, img);
    EXPECT_EQ(GetPixel(dc, 3, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 3, 1), kBlack);
    SelectObject(dc, prev);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(img));
    EXPECT_TRUE(ConvertBitmapGdiPlus("..\\user\\chart.bmp", "..\\user\\chart.jpg"));
    EXPECT_TRUE(Exists(tree.Path("user/chart.jpg")));
    EXPECT_FALSE(ConvertBitmapGdiPlus("..\\user\\missing.bmp", "..\\user\\x.png"));
    EXPECT_FALSE(Exists(tree.Path("user/x.png")));
}

TEST_F(Wrapper, ALibraryWithoutTheExportsLeavesThePlatformFunctions)
{
    fs::copy_file(OTHER_LIBRARY, tree.Path("bin/gpwrappr.so"));
    LoadGdiPlusWrapper();
    EXPECT_TRUE(IsGdiPlusWrapperLoaded());
    EXPECT_TRUE(GetModuleHandleA("gpwrappr.dll"));  // loaded and kept
    WriteBytes(tree.Path("user/a.bmp"), SmallBmp());
    EXPECT_TRUE(ConvertBitmapGdiPlus("..\\user\\a.bmp", "..\\user\\a.png"));
    // An unreadable file of the name is no library either.
    UnbindGdiPlusWrapper();
    TempTree other;
    WriteBytes(other.Path("bin/gpwrappr.so"), "not a library");
    SetLibraryFolder(other.Path("bin"));
    EXPECT_EQ(LoadLibraryA("gpwrappr2.dll"), nullptr);
    Dib d(40, 20);
    EXPECT_EQ(TextOutAntialiased(d.dc, 0, 0, "ab", 2), TRUE);
    EXPECT_FALSE(d.Changed().empty());
}
