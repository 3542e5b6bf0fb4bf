// The drawing functions of formulas and the pane backgrounds, drawn on a
// 24-bit DIB and compared pixel for pixel; pictures read from a temporary
// program tree.
#include "pane_fixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>

using namespace pane_fixture;

namespace {

// The black background is deliberately left out of kKey: Art() prints the background as '.' before
// it looks in the key, and prints '?' for a colour in neither. A stray or blended colour therefore
// breaks a picture comparison instead of passing as one of the letters.
constexpr COLORREF kBack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
const std::map<COLORREF, char> kKey = {{kWhite, 'w'}, {kRed, 'r'}, {kBlue, 'b'}};

// Fixture shared by the tests below. It sets the drawing globals to fixed values, so the expected
// pictures don't depend on what an earlier test or the defaults left in them.
class PaneFunctions : public FormulaTest {
protected:
    void SetUp() override
    {
        // The override hides the base version, so the base set-up has to be called explicitly; it
        // runs before the drawing globals are changed.
        FormulaTest::SetUp();
        ThemeColors[0] = int32_t(kBack);
        ThemeColors[1] = int32_t(RGB(0, 200, 0));
        ThemeColors[2] = int32_t(RGB(200, 0, 0));
        // The pictures are compared by exact colour, so the smoothing and K-line settings are
        // pinned as well as the theme colours. ThemeGuard saves both of these globals too.
        AntiAlias = 0;
        KLineMode = 0;
    }
    // Constructed with the fixture, so it has saved the globals before SetUp() overwrites them,
    // and destroyed with it, so they are put back even when a failed ASSERT leaves the test body
    // early.
    ThemeGuard theme;
};

// Builds the expected text in the same form as Canvas::Art(): a newline after each row, the last
// one included. Without that final newline no comparison would match.
std::string Rows(std::initializer_list<const char*> rows)
{
    std::string out;
    for (const char* r : rows) out += std::string(r) + "\n";
    return out;
}

// A 24-bit BMP file of w x h pixels, colour(x, y) each.
template <typename Colour>
void WriteBmp(const std::string& path, int w, int h, Colour colour)
{
    // BMP rows are padded to a multiple of four bytes. A width of 3 needs 9 bytes and gets 12, a
    // width of 2 needs 6 and gets 8, and a width of 4 needs exactly 12.
    int stride = (w * 3 + 3) / 4 * 4;
    // Filled with zeros at full size, so the loop writes only the colour bytes and the padding at
    // the end of each row stays zero.
    std::string data(size_t(stride * h), '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = colour(x, y);
            // A positive height in the header means the rows are stored bottom-up, so y = 0 goes
            // last. With h = 3 and a stride of 12, the top row starts at byte 24 and the bottom
            // row at byte 0.
            char* p = &data[size_t((h - 1 - y) * stride + 3 * x)];
            // The format stores each pixel as blue, green, red, the reverse of the order in which
            // RGB() takes them.
            p[0] = char(GetBValue(c));
            p[1] = char(GetGValue(c));
            p[2] = char(GetRValue(c));
        }
    // Header numbers are written low byte first, and each cast to char keeps just the low eight
    // bits. The braces make a string of exactly four characters, so zero bytes are kept and don't
    // end it.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The 14-byte file header and the 40-byte info header give the 54 used both in the file size
    // and as the offset of the pixels. Then come one plane, 24 bits a pixel, no compression and,
    // at that depth, no palette. The two 2835 fields are the resolution in pixels per metre.
    std::string file = "BM" + u32(uint32_t(54 + data.size())) + u32(0) + u32(54) + u32(40) + u32(uint32_t(w)) +
                       u32(uint32_t(h)) + u16(1) + u16(24) + u32(0) + u32(uint32_t(data.size())) + u32(2835) +
                       u32(2835) + u32(0) + u32(0) + data;
    // Creates the missing folders of the path first. A folder that already exists is no error, so
    // several pictures can go into the same one.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testing_support::WriteBytes(path, file);
}

// Draws the indicator with the arguments these tests keep constant. body and gap are the pixel
// widths that place the bars; min and max are the values at the two ends of the vertical scale. On
// a pane with bottom row 27 and a scale of 0 to 10, a value v lands on row 27 - v, so 5 is on row
// 22.
void DrawPane(Pane& p, Canvas& c, const IndexPaneWindow& w, double body, double gap, double min, double max)
{
    ChartSurface s = c.Surface();
    p.ix().Draw(&s, w, body, gap, min, max, false, 1.0, true, 1, nullptr, 0, nullptr, 0, 0, false);
}

// Fills a draw record by hand and asks for its picture path, with no formula compiled and no file
// needed. The name may be null for an icon because it is then never read.
std::string PicturePath(int kind, const char* name, int32_t icon = 0)
{
    CVmIndexDraw d;
    d.kind = kind;
    // The text buffer serves two purposes: for an icon its first bytes hold the 32-bit number
    // itself, for the other kinds a zero-terminated name. memcpy stores the number without
    // assuming the character array is aligned for an integer.
    if (kind == DRAW_ICON)
        std::memcpy(d.text, &icon, sizeof icon);
    else
        std::snprintf(d.text, sizeof d.text, "%s", name);
    char path[300];
    // The buffer isn't initialised, so it is read only when the call reports success. The word
    // "refused" can't be mistaken for a path, as the accepted ones all begin with "..\cfg\".
    return FormulaPicturePath(d, path, sizeof path) ? path : "refused";
}

}  // namespace

// Icon numbers are clamped to 1..14 instead of being rejected: 0 and -7 give Icon1, 15 and 99 give
// Icon14. Names follow another rule: they are either accepted as a plain file name or refused
// altogether.
TEST_F(PaneFunctions, PicturePathsStayInsideThePictureFolders)
{
    EXPECT_EQ(PicturePath(DRAW_ICON, nullptr, 0), "..\\cfg\\Icon\\Icon1.bmp");
    EXPECT_EQ(PicturePath(DRAW_ICON, nullptr, -7), "..\\cfg\\Icon\\Icon1.bmp");
    EXPECT_EQ(PicturePath(DRAW_ICON, nullptr, 5), "..\\cfg\\Icon\\Icon5.bmp");
    EXPECT_EQ(PicturePath(DRAW_ICON, nullptr, 15), "..\\cfg\\Icon\\Icon14.bmp");
    EXPECT_EQ(PicturePath(DRAW_ICON, nullptr, 99), "..\\cfg\\Icon\\Icon14.bmp");
    // An ending of .bmp in either case is kept as written, and otherwise .bmp is added, even after
    // another extension: LOGO.PNG becomes LOGO.PNG.bmp. Separators, a colon and ".." are refused.
    // The two-byte name shows that the check must go by characters, since a search byte by byte
    // would take its second byte for a separator.
    const std::pair<const char*, const char*> names[] = {
        {"LOGO.BMP", "..\\cfg\\Bmp\\LOGO.BMP"},
        {"logo.Bmp", "..\\cfg\\Bmp\\logo.Bmp"},
        {"LOGO", "..\\cfg\\Bmp\\LOGO.bmp"},
        {"LOGO.PNG", "..\\cfg\\Bmp\\LOGO.PNG.bmp"},
        // A Chinese character whose second byte is '\' is a plain name.
        {"\x95\x5C", "..\\cfg\\Bmp\\\x95\x5C.bmp"},
        {"..\\X", "refused"},
        {"..", "refused"},
        {"SUB\\X", "refused"},
        {"SUB/X", "refused"},
        {"C:X", "refused"},
        {"/ETC/X", "refused"},
    };
    for (auto [name, want] : names) {
        // Both picture kinds must follow the same rules and use the same folder, so each name is
        // tried with each kind.
        EXPECT_EQ(PicturePath(DRAW_BMP, name), want) << name;
        EXPECT_EQ(PicturePath(DRAW_BKBMP, name), want) << name;
    }
}

// Checks the real icon files, over the same range 1..14 to which the icon number is clamped, so
// each number a formula can end up with has a usable picture.
TEST_F(PaneFunctions, ShippedIconsAreSixteenPixelsOnMagenta)
{
    for (int i = 1; i <= 14; ++i) {
        std::string path = std::string(CL_RESOURCES_DIR) + "/cfg/Icon/Icon" + std::to_string(i) + ".bmp";
        HBITMAP b = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        // Ends the test on a failed load, because the calls below need a valid bitmap.
        ASSERT_NE(b, nullptr) << path;
        BITMAP info{};
        GetObjectA(b, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 16);
        EXPECT_EQ(info.bmHeight, 16);
        HDC dc = CreateCompatibleDC(nullptr);
        // GetPixel reads through a device context, so the bitmap has to be selected into one
        // first. The previous object is kept to be put back before the clean-up.
        HGDIOBJ old = SelectObject(dc, b);
        // Magenta is the colour that lets the background through, so a magenta corner shows that
        // the icon has a transparent surround.
        EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 255)) << i;
        // Counts the pixels that aren't magenta, out of 256. More than 30 are required, so an
        // empty or nearly empty icon fails.
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) drawn += GetPixel(dc, x, y) != RGB(255, 0, 255);
        EXPECT_GT(drawn, 30) << i;
        // The order matters: a bitmap can't be deleted while it is selected into a device context,
        // so the old object goes back first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(b);
    }
}

// Follows pictures from formula to pixels: small files are written into a temporary tree, then
// each formula is drawn on a fresh canvas and a strip of four rows is compared.
TEST_F(PaneFunctions, IconsAndPicturesFromTheProgramTree)
{
    testing_support::TempTree tree;
    // 3 x 3 icons: red (number 1) and blue (number 14), each with a magenta
    // centre that lets the background through.
    auto icon = [](COLORREF c) {
        // The colour is captured by value because the returned function is used after icon() has
        // ended.
        return [c](int x, int y) { return x == 1 && y == 1 ? RGB(255, 0, 255) : c; };
    };
    WriteBmp(tree.Path("cfg/Icon/Icon1.bmp"), 3, 3, icon(kRed));
    WriteBmp(tree.Path("cfg/Icon/Icon14.bmp"), 3, 3, icon(kBlue));
    WriteBmp(tree.Path("cfg/Bmp/pic.bmp"), 2, 2, [](int, int) { return kWhite; });
    // Lies one folder above cfg/Bmp, just where the name '..\X' would lead. The file exists, so
    // the empty picture expected for that case shows that the name was refused and not merely that
    // nothing was found.
    WriteBmp(tree.Path("cfg/X.bmp"), 2, 2, [](int, int) { return kWhite; });

    // Bars at x 2 and 5 (bodies 2 + gap 1), values 5 on row 22; pictures
    // hang from the point, left-aligned (ALIGN0, VALIGN0).
    struct Case {
        const char* formula;
        std::string want;
    };
    // Numbers 0 and 99 reach the red and blue files through the clamping. With ALIGN0 and VALIGN0
    // the icons start at x 2 and 5 on row 22; with ALIGN1 and VALIGN1 they are centred on the
    // point, so they move one pixel left and up, to x 1 and 4 on row 21, and the second one is no
    // longer cut.
    const Case cases[] = {
        // The second icon is cut at the pane's right edge (x 7).
        {"DRAWICON(C>0,C,0),ALIGN0,VALIGN0;", Rows({"........", "..rrrrr.", "..r.rr..", "..rrrrr."})},
        {"DRAWICON(C>0,C,99),ALIGN0,VALIGN0;", Rows({"........", "..bbbbb.", "..b.bb..", "..bbbbb."})},
        {"DRAWICON(C>0,C,1),ALIGN1,VALIGN1;", Rows({".rrrrrr.", ".r.rr.r.", ".rrrrrr.", "........"})},
        {"DRAWBMP(C>0,C,'pic'),ALIGN0,VALIGN0;", Rows({"........", "..ww.ww.", "..ww.ww.", "........"})},
        {"DRAWBMP(C>0,C,'..\\X'),ALIGN0,VALIGN0;", Rows({"........", "........", "........", "........"})},
    };
    for (const Case& k : cases) {
        Pane p(k.formula, Closes({5, 5}));
        ASSERT_TRUE(p.ind.compiled) << k.formula << " " << p.ind.Error();
        // One column wider than the pane's right edge at x 7, so a picture running past the edge
        // would show in the last column.
        Canvas c(8, 28);
        DrawPane(p, c, p.Window(0, 0, 7, 27), 2, 1, 0, 10);
        // Takes rows 21 to 24, the end row being excluded: one row above the point at row 22, and
        // three from it downwards.
        EXPECT_EQ(c.Art(kKey, kBack, 0, 21, 8, 25), k.want) << k.formula;
        // Loaded once and kept in the call.
        EXPECT_EQ(p.ix().draws->bitmap != nullptr, k.want.find_first_of("rbw") != std::string::npos) << k.formula;
    }
}

TEST_F(PaneFunctions, SticksLinesAndFills)
{
    // Bodies 4 + gap 2 on a pane 0..40 x 0..27: bar k's body is 6k + 2 to
    // 6k + 6, its centre 6k + 4; values 0..10 on rows 27..17.
    struct Case {
        const char* formula;
        // Index of the first visible bar. A value above 0 tests lines that begin off screen: with
        // first = 3, POLYLINE's point at bar 2 lies at x -2 and its next one, bar 5, at x 16, and
        // the part from x 0 on must still be drawn.
        uint32_t first;
        // Rows 15 to 27 of the canvas at its full width, so marks above the top of the scale at
        // row 17 are seen too.
        std::string want;
    };
    // Sticks include both ends: bar 1 runs from 4 to 1, rows 23 to 26, and bar 0 from 2 to -1 is
    // cut at the pane's bottom. Width 0 gives one column at the centre. PARTLINE draws a segment
    // when the condition holds at its later bar, so with C>4 the line starts at bar 1, whose close
    // is 4, while the circles appear from bar 2 on. DRAWKLINE takes high, open, low, close: bar 0
    // has its wick from 3 to 0 and its body from 2 to 1.
    const Case cases[] = {
        {"STICKLINE(C>0,C,C-3,4,0),COLORWHITE;", 0,
         Rows({
               "..........................................",
               "..........................................",
               "..........................................",
               "....................wwww..................",
               "....................wwww..................",
               "..............wwww..wwww..................",
               "..............wwww..wwww........wwww......",
               "..............wwww........wwww..wwww......",
               "........wwww..wwww........wwww..wwww......",
               "........wwww..............wwww..wwww......",
               "..wwww..wwww..............wwww............",
               "..wwww..wwww..............................",
               "..wwww...................................."})},
        {"STICKLINE(C>0,C,C-3,0,0),COLORWHITE;", 0,
         Rows({
               "..........................................",
               "..........................................",
               "..........................................",
               "......................w...................",
               "......................w...................",
               "................w.....w...................",
               "................w.....w...........w.......",
               "................w...........w.....w.......",
               "..........w.....w...........w.....w.......",
               "..........w.................w.....w.......",
               "....w.....w.................w.............",
               "....w.....w...............................",
               "....w....................................."})},
        {"STICKLINE(C>0,C,C-3,4,1),COLORWHITE;", 0,
         Rows({
               "..........................................",
               "..........................................",
               "..........................................",
               "....................wwww..................",
               "....................w..w..................",
               "..............wwww..w..w..................",
               "..............w..w..wwww........wwww......",
               "..............w..w........wwww..w..w......",
               "........wwww..wwww........w..w..w..w......",
               "........w..w..............w..w..wwww......",
               "..wwww..w..w..............wwww............",
               "..w..w..wwww..............................",
               "..w..w...................................."})},
        {"DRAWSL(C=7,C,0.5,3,2),COLORWHITE;", 0,
         Rows({
               "..........................................",
               "..........................................",
               "..........................................",
               "..........................................",
               "...............www........wwwwwwww........",
               "..........wwwwwwwwwwwwwwww................",
               ".....wwwww.....www........................",
               "..........................................",
               "..........................................",
               "..........................................",
               "..........................................",
               "..........................................",
               ".........................................."})},
        {"DRAWSL(C=7,C,0.5,0,0),COLORWHITE;", 0,
         Rows({
               "..........................................",
               "..........................................",
               "..........................................",
               "..........................................",
               "...............www........wwwwwwww........",
               "...............wwwwwwwwwww................",
               "...............www........................",
               "..........................................",
               "..........................................",
               "..........................................",
               "..........................................",
               "..........................................",
               ".........................................."})},
        {"POLYLINE(C=7 OR C=6,C),COLORWHITE;", 3,
         Rows({
               "..........................................",
               "..........................................",
               "..........................................",
               "..........................................",
               "..........................................",
               "wwwwwwwww.................................",
               ".........wwwwwww..........................",
               "..........................................",
               "..........................................",
               "..........................................",
               "..........................................",
               "..........................................",
               ".........................................."})},
        {"DRAWLINE(C=2,C,C=9,C,0),COLORWHITE;", 2,
         Rows({
               "..........................................",
               "..........................................",
               ".........www..............................",
               ".........www..............................",
               "......wwwwww..............................",
               "..wwww....................................",
               "ww........................................",
               "..........................................",
               "..........................................",
               "..........................................",
               "..........................................",
               "..........................................",
               ".........................................."})},
        {"DRAWLINE(C=2,C,C=7,C,1),COLORWHITE;", 0,
         Rows({
               "..........................................",
               "..........................................",
               "......................w...................",
               "....................ww....................",
               "...............wwwww......................",
               "...............www........................",
               ".............wwwww........................",
               "..........www.............................",
               "........ww................................",
               "...wwwww..................................",
               "...www....................................",
               "...www....................................",
               ".........................................."})},
        {"PARTLINE(C>4,C),COLORWHITE;", 0,
         Rows({
               "..........................................",
               "..........................................",
               "..........................................",
               ".....................ww...................",
               "..................www..ww.................",
               "................ww.......w................",
               "..............ww..........ww....ww........",
               "............ww..............wwww..........",
               "..........ww..............................",
               "..........................................",
               "..........................................",
               "..........................................",
               ".........................................."})},
        {"PARTLINE(C>4,C),CIRCLEDOT,COLORWHITE;", 0,
         Rows({
               "..........................................",
               ".....................www..................",
               "....................w...w.................",
               "...............www..w...w.................",
               "..............w...w.w...w........www......",
               "..............w...w..www...www..w...w.....",
               "..............w...w.......w...w.w...w.....",
               "...............www........w...w.w...w.....",
               "..........................w...w..www......",
               "...........................www............",
               "..........................................",
               "..........................................",
               ".........................................."})},
        {"FILLRGN(C>4,C,C-3),COLORWHITE;", 0,
         Rows({
               "..........................................",
               "..........................................",
               "..........................................",
               ".....................ww...................",
               "..................wwwwwww.................",
               "...............wwwwwwwwwww................",
               ".............wwwwwwwwwwwwwww...wwww.......",
               "...........wwwwwwwwww..wwwwwwwwwwww.......",
               "..........wwwwwwww.......wwwwwwwwww.......",
               "..........wwwww...........wwwwwwwww.......",
               "..........www...............www...........",
               "..........w...............................",
               ".........................................."})},
        {"VERTLINE(C=7),COLORWHITE;", 0,
         Rows({
               "..........................................",
               "..........................................",
               "................w.........................",
               "................w.........................",
               "................w.........................",
               "................w.........................",
               "................w.........................",
               "................w.........................",
               "................w.........................",
               "................w.........................",
               "................w.........................",
               "................w.........................",
               ".........................................."})},
        {"DRAWKLINE(C+1,C-1,C-2,C),COLORWHITE;", 0,
         Rows({
               "..........................................",
               "..........................................",
               "......................w...................",
               "....................wwww..................",
               "................w...wwww..................",
               "..............wwww....w...........w.......",
               "..............wwww..........w...wwww......",
               "..........w.....w.........wwww..wwww......",
               "........wwww..............wwww....w.......",
               "....w...wwww................w.............",
               "..wwww....w...............................",
               "..wwww....................................",
               "....w....................................."})},
        {"DRAWBARLINE(C+1,C-1,C-2,C),COLORWHITE;", 0,
         Rows({
               "..........................................",
               "..........................................",
               "......................w...................",
               "......................ww..................",
               "................w....ww...................",
               "................ww....w...........w.......",
               "...............ww...........w.....ww......",
               "..........w.....w...........ww...ww.......",
               "..........ww...............ww.....w.......",
               "....w....ww.................w.............",
               "....ww....w...............................",
               "...ww.....................................",
               "....w....................................."})},
    };
    for (const Case& k : cases) {
        Pane p(k.formula, Closes({2, 4, 7, 9, 5, 6}));
        // The formula and the compiler's message are printed on failure, since the loop otherwise
        // gives no hint of which case broke.
        ASSERT_TRUE(p.ind.compiled) << k.formula << " " << p.ind.Error();
        Canvas c(42, 28);
        // The count stays 6 even when first is 2 or 3, so the window then asks for more bars than
        // remain and drawing has to stop at the last one.
        DrawPane(p, c, p.Window(0, 0, 40, 27, k.first, 6), 4, 2, 0, 10);
        EXPECT_EQ(c.Art(kKey, kBack, 0, 15, 42, 28), k.want) << k.formula;
    }
}

// The number of decimals is limited to 0..10: 50 and the huge value both give ten decimals,
// rounded to 3.1415926536, and -5 gives none.
TEST_F(PaneFunctions, NumbersStayInTheirField)
{
    for (auto [decimals, want] : std::vector<std::pair<double, const char*>>{
             {2, "3.14"}, {50, "3.1415926536"}, {-5, "3"}, {1e300, "3.1415926536"}}) {
        // std::to_string writes a double with six decimals, so 2 goes into the formula as
        // 2.000000. That suits the ordinary cases; the other two are replaced below.
        std::string f = "DRAWNUMBER(C>0,C,3.14159265358979," + std::to_string(decimals) + ");";
        // The negative number is written as a subtraction, so the formula needs no signed literal.
        if (decimals < 0) f = "DRAWNUMBER(C>0,C,3.14159265358979,0-5);";
        // 1e300 only marks this case in the table. The formula itself multiplies up to about 1e24,
        // still far beyond the range of an integer, without a literal of hundreds of digits.
        if (decimals > 1e10) f = "DRAWNUMBER(C>0,C,3.14159265358979,99999999*99999999*99999999);";
        Pane p(f, Closes({5}));
        ASSERT_TRUE(p.ind.compiled) << f << " " << p.ind.Error();
        Canvas c(200, 28);
        DrawPane(p, c, p.Window(0, 0, 199, 27), 4, 2, 0, 10);
        // Compares the text held in the draw record and not the pixels, so the result doesn't
        // depend on the font.
        EXPECT_STREQ(p.ix().draws->text, want) << f;
    }
}

// Covers the two background functions, which go through DrawBackground() and a device context,
// unlike the drawing functions above, which take a ChartSurface.
TEST_F(PaneFunctions, GradientBackgroundAndBackgroundPicture)
{
    // Red to blue from left to right: columns 1..198 of a 200-pixel pane.
    Pane p("DRAWGBK(C>0,255,16711680,0);", Closes({5, 6}));
    // Colours in the formula are COLORREF numbers with red in the lowest byte: 255 is pure red and
    // 16711680, which is 255 * 65536, is pure blue.
    ASSERT_TRUE(p.ind.compiled) << p.ind.Error();
    Canvas c(200, 40);
    IndexPaneWindow w = p.Window(0, 0, 200, 39);
    char block[32] = {};
    p.ix().DrawBackground(c.dc, block, 7, 1, &p.stock, w, false, true);
    int columns = 0;
    // Red and blue never both reach zero along the gradient, so counting what isn't black gives
    // the painted width: 200 columns less one at each side.
    for (int x = 0; x < 200; ++x) columns += c.dib.GetPixel(x, 30) != kBack;
    EXPECT_EQ(columns, 198);
    EXPECT_EQ(c.dib.GetPixel(0, 30), kBack);
    EXPECT_EQ(c.dib.GetPixel(199, 30), kBack);
    EXPECT_EQ(c.dib.GetPixel(1, 30), kRed);
    EXPECT_EQ(c.dib.GetPixel(198, 30), RGB(2, 0, 252));  // never quite the second colour
    EXPECT_EQ(c.dib.GetPixel(100, 16), kBack);           // the title band is kept
    // The gradient runs across, so one column has the same colour on the first and last painted
    // rows, 17 and 38.
    EXPECT_EQ(c.dib.GetPixel(100, 17), c.dib.GetPixel(100, 38));
    EXPECT_EQ(c.dib.GetPixel(100, 39), kBack);

    // The condition is taken at the last visible bar only.
    Pane late("DRAWGBK(C>5,255,16711680,1);", Closes({6, 5}));
    // With both bars visible the last close is 5, C>5 fails there and the canvas must stay
    // untouched, although the condition holds at the first bar.
    Canvas none(200, 40);
    late.ix().DrawBackground(none.dc, block, 7, 1, &late.stock, late.Window(0, 0, 200, 39), false, true);
    EXPECT_EQ(none.Count(kBack), 200 * 40);
    // A count of 1 makes the first bar, with close 6, the last visible one, so the same indicator
    // now paints. Reusing the canvas is fine because it has just been found empty.
    late.ix().DrawBackground(none.dc, block, 7, 1, &late.stock, late.Window(0, 0, 200, 39, 0, 1), false, true);
    // The final argument 1 turns the gradient to run downwards, so the whole top row, from column
    // 1 to 198, has the first colour.
    EXPECT_EQ(none.dib.GetPixel(1, 17), kRed);
    EXPECT_EQ(none.dib.GetPixel(198, 17), kRed);
    EXPECT_EQ(none.dib.GetPixel(199, 17), kBack);

    testing_support::TempTree tree;
    // Four columns wide, so that the column lost in drawing can be seen, and much smaller than the
    // pane, so that stretching or tiling would show as well.
    WriteBmp(tree.Path("cfg/Bmp/BACK.bmp"), 4, 3, [](int, int) { return kWhite; });
    Pane bk("DRAWBKBMP(C>0,'BACK');", Closes({5, 6}));
    Canvas pic(10, 40);
    bk.ix().DrawBackground(pic.dc, block, 7, 1, &bk.stock, bk.Window(0, 0, 10, 39), false, true);
    // At (1, 17), one column narrower than the picture.
    EXPECT_EQ(pic.Art(kKey, kBack, 0, 16, 10, 21), Rows({"..........", ".www......", ".www......", ".www......",
                                                         ".........."}));
}
