// The shared view helpers: calendar steps on packed times, stepping through
// a block, the partial ranking sort, the price colour, the view fonts and
// text drawn into cells.
#include "view_fixture.h"
#include "foundation/display_settings.h"
#include "platform/testing.h"
#include "foundation/packed_time_steps.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cstring>

using namespace view_fixture;

// Takes one day's step per row and compares the whole packed value, so the clock part has to
// survive: 23:59 on 31 December 2013 becomes 23:59 on 1 January 2014.
TEST(PackedTimeSteps, CalendarTable)
{
    struct Step {
        PACKTIME from;
        bool next;
        PACKTIME to;
    };
    // Leap years follow the Gregorian rule: 2000 divides by 400 and has a 29 February, while 1900
    // divides by 100 but not by 400, so its 28 February goes straight to 1 March.
    const Step steps[] = {
        {MakePackTime(2000, 2, 28, 9, 30), true, MakePackTime(2000, 2, 29, 9, 30)},
        {MakePackTime(1900, 2, 28), true, MakePackTime(1900, 3, 1)},
        {MakePackTime(2013, 12, 31, 23, 59), true, MakePackTime(2014, 1, 1, 23, 59)},
        {MakePackTime(2012, 3, 1), false, MakePackTime(2012, 2, 29)},
        {MakePackTime(2013, 3, 1), false, MakePackTime(2013, 2, 28)},
        {MakePackTime(2014, 1, 1, 8, 5), false, MakePackTime(2013, 12, 31, 8, 5)},
        {MakePackTime(2014, 5, 1), false, MakePackTime(2014, 4, 30)},
        // Not a clock time: left as it is.
        {MakePackTime(2014, 13, 1), true, MakePackTime(2014, 13, 1)},
        {MakePackTime(2014, 5, 0), false, MakePackTime(2014, 5, 0)},
        {MakePackTime(2014, 5, 3, 24, 0), true, MakePackTime(2014, 5, 3, 24, 0)},
        {MakePackTime(2014, 5, 3, 10, 60), false, MakePackTime(2014, 5, 3, 10, 60)},
    };
    for (const Step& s : steps) {
        // The step changes the time in place through the pointer; the copy keeps s.from intact for
        // the failure message.
        PACKTIME t = s.from;
        s.next ? PackedTimeNextDay(&t) : PackedTimePrevDay(&t);
        EXPECT_EQ(t, s.to) << PackTimeYear(s.from) << "-" << PackTimeMonth(s.from) << "-" << PackTimeDay(s.from);
    }
    struct Valid {
        PACKTIME t;
        bool valid;
    };
    // Rows on the edges of the ranges: 23:59 passes, hour 24 and minute 60 fail, and so do month 0
    // and day 0. 2100 is no leap year, so its 29 February fails too.
    const Valid valid[] = {
        {MakePackTime(2014, 4, 31), false}, {MakePackTime(2014, 4, 30), true},  {MakePackTime(2100, 2, 29), false},
        {MakePackTime(2000, 2, 29), true},  {MakePackTime(2014, 5, 3, 24, 0), false}, {MakePackTime(2014, 5, 3, 23, 59), true},
        {MakePackTime(2014, 0, 3), false},  {MakePackTime(2014, 5, 0), false},  {MakePackTime(2014, 5, 3, 12, 60), false},
    };
    for (const Valid& v : valid) {
        PACKTIME t = v.t;
        EXPECT_EQ(PackedTimeIsValid(&t), v.valid) << PackTimeMonth(t) << "/" << PackTimeDay(t) << " " << PackTimeHour(t);
    }
}

// Keys must travel with their values. The fourth argument is how many front places have to be
// right; the last picks largest first (true) or smallest first (false). The order behind those
// places is not checked.
TEST(ViewHelpers, PartialSortBringsTheExtremesForward)
{
    STKPTR keys[5];
    double values[5] = {3, 9, 1, 7, 5};
    // The shift puts i into the key's index part, which then still tells where the key started
    // once it has been moved.
    for (int i = 0; i < 5; ++i) keys[i] = STKPTR(int(i) << 16);
    SortStocksByKey(keys, values, 5, 1, true);
    EXPECT_EQ(values[0], 9);
    EXPECT_EQ(keys[0].index, 1);
    // Works on the arrays as the first call left them: 1 began at position 2 and 3 at position 0,
    // hence the indexes 2 and 0 below.
    SortStocksByKey(keys, values, 5, 2, false);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 3);
    EXPECT_EQ(keys[0].index, 2);
    EXPECT_EQ(keys[1].index, 0);
}

TEST(ViewHelpers, PriceColourRule)
{
    // The theme colours are global, so the whole table is put back at the end for the tests that
    // follow.
    int32_t saved[THEME_COLOR_COUNT];
    std::copy(std::begin(ThemeColors), std::end(ThemeColors), saved);
    ThemeColors[18] = 0x00FF00;  // COLOR19 fall
    ThemeColors[19] = 0xFFFFFF;  // COLOR20 flat
    ThemeColors[20] = 0x0000FF;  // COLOR21 rise
    EXPECT_EQ(GetPriceColor(1010, 1000), 0x0000FFu);
    EXPECT_EQ(GetPriceColor(990, 1000), 0x00FF00u);
    EXPECT_EQ(GetPriceColor(1000, 1000), 0xFFFFFFu);
    // A price of 0 shows flat; comparing it with 1000 alone would give the fall colour.
    EXPECT_EQ(GetPriceColor(0, 1000), 0xFFFFFFu);
    EXPECT_EQ(GetPriceColor(INT32_MIN, 1000), 0xFFFFFFu);  // no value
    EXPECT_EQ(GetPriceColor(5, INT32_MIN), 0x0000FFu);     // above a missing reference
    std::copy(std::begin(saved), std::end(saved), ThemeColors);
}

class BlockSteps : public ViewTree {};

TEST_F(BlockSteps, StepsWrapAndUnknownsStay)
{
    Markets({{0, "a"}, {0, "b"}, {0, "c"}}, {{0, "000001"}});
    // Block 7 leaves out index 1 and crosses into market 1, so a step has to follow the member
    // order, not the market's own table.
    blocks.blocks = {{7, "seven", {STKPTR(0, 0, 0), STKPTR(0, 0, 2), STKPTR(1, 0, 0)}}, {8, "empty", {}}};
    EXPECT_EQ(NextStockInBlock(7, STKPTR(0, 0, 0)), STKPTR(0, 0, 2));
    EXPECT_EQ(NextStockInBlock(7, STKPTR(1, 0, 0)), STKPTR(0, 0, 0));  // last wraps to first
    EXPECT_EQ(PrevStockInBlock(7, STKPTR(0, 0, 0)), STKPTR(1, 0, 0));  // first wraps to last
    EXPECT_EQ(PrevStockInBlock(7, STKPTR(0, 0, 2)), STKPTR(0, 0, 0));
    STKPTR next = NextStockInBlock(7, STKPTR(0, 0, 2));
    EXPECT_EQ(next.type, 0);  // the type is looked up in the market
    EXPECT_EQ(NextStockInBlock(7, STKPTR(0, 0, 1)), STKPTR(0, 0, 1));  // not a member
    EXPECT_EQ(NextStockInBlock(8, STKPTR(0, 0, 1)), STKPTR(0, 0, 1));  // no members
    EXPECT_EQ(NextStockInBlock(99, STKPTR(0, 0, 1)), STKPTR(0, 0, 1));  // no block
}

// ViewFontZoomed is built from theme font 4 and the BSZoom1 setting. Both are read again by
// RebuildViewFonts, so it has to be called after either changes.
TEST_F(BlockSteps, ViewFontsFollowTheStyleAndZoom)
{
    ThemeFont saved = ThemeFonts[4];
    std::strcpy(ThemeFonts[4].faceName, "fixedSYS");
    ThemeFonts[4].size = 12;
    ThemeFonts[4].style = FONTSTYLE_BOLD;
    Setting("defui.ini", "[UI]\r\nBSZoom1=0\r\n");
    RebuildViewFonts();
    EXPECT_NE(ViewFont05, nullptr);
    // With zoom 0 there is no second font: both names hold the same handle.
    EXPECT_EQ(ViewFontZoomed, ViewFont05);

    Setting("defui.ini", "[UI]\r\nBSZoom1=4\r\n");
    RebuildViewFonts();
    ASSERT_NE(ViewFontZoomed, ViewFont05);
    LOGFONTA lf{};
    ASSERT_GT(GetObjectA(ViewFontZoomed, sizeof lf, &lf), 0);
    // Zoom 4 plus size 12, and 3 more because the Fixedsys face is replaced by Arial: 19. A
    // negative lfHeight asks GDI for character height rather than cell height.
    EXPECT_EQ(lf.lfHeight, -(4 + 12 + 3));
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    EXPECT_EQ(lf.lfWeight, 700);

    std::strcpy(ThemeFonts[4].faceName, "Tahoma");
    RebuildViewFonts();
    ASSERT_GT(GetObjectA(ViewFontZoomed, sizeof lf, &lf), 0);
    // Another face keeps its name and gets no extra 3: 4 + 12 = 16, with the zoom setting still in
    // force.
    EXPECT_EQ(lf.lfHeight, -(4 + 12));
    EXPECT_STREQ(lf.lfFaceName, "Tahoma");
    FreeViewFonts();
    ThemeFonts[4] = saved;
}

TEST(ViewHelpers, TextInCells)
{
    HDC dc = wintest::CreateRecordingDC(200, 100);
    SIZE s;
    GetTextExtentPoint32A(dc, "12.50", 5, &s);
    // The cell is 40 wider and 20 taller than the measured text, so the expected places hold
    // whatever font the DC has.
    RECT cell{10, 20, 10 + s.cx + 40, 20 + s.cy + 20};
    DrawAlignedText(dc, cell, "12.50", 0, 0);
    DrawAlignedText(dc, cell, "12.50", 2, 2);
    DrawAlignedText(dc, cell, "12.50", 1, 1);
    // Five spare pixels in width are one short of 3 on both sides, so asterisks replace the text.
    RECT tight{0, 0, s.cx + 5, s.cy + 6};
    DrawAlignedText(dc, tight, "12.50", 0, 0);
    std::vector<std::string> drawn = wintest::RecordedDrawing(dc);
    auto has = [&](const std::string& needle) {
        return std::any_of(drawn.begin(), drawn.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; });
    };
    std::string centred = std::to_string(10 + 20) + "," + std::to_string(20 + 10);
    // The text size cancels out: 10 + 40 - 3 = 47 and 20 + 20 - 3 = 37, which is 3 pixels in from
    // the right and bottom.
    std::string corner = std::to_string(10 + s.cx + 40 - s.cx - 3) + "," + std::to_string(20 + s.cy + 20 - s.cy - 3);
    EXPECT_TRUE(has(centred)) << centred;
    EXPECT_TRUE(has(corner)) << corner;
    EXPECT_TRUE(has("13,23")) << "left and top: 3 pixels in";
    EXPECT_TRUE(has("2,2") && has("***"));
    DeleteDC(dc);

    int32_t savedSeparator = ThemeColors[46];
    ThemeColors[46] = 0x00FFFF;  // COLOR47: yellow
    // A fresh DC starts a fresh recording, so the four entries expected below are three for the
    // wide pair and one for the narrow.
    dc = wintest::CreateRecordingDC(200, 100);
    RECT wide{0, 0, 200, 40};
    DrawTextPair(dc, wide, 0x0000FF, 0x00FF00, "10", "20", 1, 1);
    RECT narrow{0, 0, 20, 40};
    DrawTextPair(dc, narrow, 0x0000FF, 0x00FF00, "10", "20", 1, 1);
    drawn = wintest::RecordedDrawing(dc);
    ASSERT_EQ(drawn.size(), 4u);
    // A COLORREF keeps red in its low byte, while the recording prints red first: 0x0000FF appears
    // as #FF0000.
    EXPECT_NE(drawn[0].find("\"10\" colour=#FF0000"), std::string::npos) << drawn[0];
    EXPECT_NE(drawn[1].find("\" / \" colour=#FFFF00"), std::string::npos) << drawn[1];
    EXPECT_NE(drawn[2].find("\"20\" colour=#00FF00"), std::string::npos) << drawn[2];
    EXPECT_NE(drawn[3].find("2,2 \"***\""), std::string::npos) << drawn[3];
    ThemeColors[46] = savedSeparator;
    DeleteDC(dc);
}

TEST(ViewHelpers, AmountsScaleByOneRuleWithTheirOwnFormatBelowTenThousand)
{
    struct Case {
        double value;
        const char* below;
        const char* text;
    };
    // The unit is chosen from the magnitude before rounding: 9999.5 with "%.0f" prints 10000
    // without a unit, and 99999999 stays in the smaller unit as 10000.00.
    for (const Case c : {Case{2.5e8, "%.2f", "2.50亿"}, Case{9999.5, "%.2f", "9999.50"}, Case{9999.5, "%.0f", "10000"},
                         Case{1e4, "%.0f", "1.00万"}, Case{-3.2e12, "%.2f", "-3.20万亿"}, Case{99999999, "%.0f", "10000.00万"},
                         Case{1e8, "%.0f", "1.00亿"}, Case{0, "%.0f", "0"}, Case{-5e4, "%.0f", "-5.00万"}}) {
        char text[32];
        const int n = FormatAmount(text, sizeof text, c.value, c.below);
        EXPECT_STREQ(text, c.text) << c.value << " " << c.below;
        EXPECT_EQ(n, int(std::strlen(c.text)));
    }
    // A short buffer keeps a terminated prefix.
    char small[5];
    // Five bytes hold four characters and the zero. The result is the length kept, not the full
    // length that snprintf would return.
    EXPECT_EQ(FormatAmount(small, sizeof small, 2.5e8, "%.2f"), 4);
    EXPECT_EQ(std::string(small), "2.50");

    for (auto [divisor, decimals] : {std::pair{1u, 0}, {10u, 1}, {100u, 2}, {1000u, 3}, {0u, 0}, {250u, 2}})
        EXPECT_EQ(PriceDecimals(divisor), decimals) << divisor;
}
