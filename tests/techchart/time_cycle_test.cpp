// The time-cycle table: projected dates across months, years and leap
// Februaries, the box a font size gives, and where the chart puts it.
#include "tech_fixture.h"

#include "foundation/display_settings.h"
#include "platform/testing.h"
#include "techchart/time_cycle.h"

#include <string>

using namespace tech_fixture;

namespace {

std::string Projected(int32_t date, int32_t row, int32_t column)
{
    char text[16];
    FormatDateNumber(text, int32_t(TimeCycleProject(date, row, column)));
    return text;
}

TEST(TimeCycle, ProjectedDatesRollOverMonthsYearsAndLeapFebruaries)
{
    struct Case {
        int32_t date, row, column;
        const char* want;
    };
    for (const Case c : {
             Case{20240315, 0, 0, "24-04-09"},   // 15 + 25 days
             Case{20231220, 8, 2, "25-10-02"},   // 652 days, carried in hundreds
             Case{20240210, 1, 0, "24-03-16"},   // 35 days over 29 February
             Case{20230210, 1, 0, "23-03-17"},   // and over 28
             Case{20240315, 9, 0, "24-04-09"},   // row outside 0..8: row 0
             Case{20240315, -1, 0, "24-04-09"},
             Case{20991231, 8, 1, "00-08-06"},   // 219 days into year 00 (its February taken as 29 days)
         })
        EXPECT_EQ(Projected(c.date, c.row, c.column), c.want) << c.date << " " << c.row << " " << c.column;
    // The table's offsets, corner to corner.
    EXPECT_EQ(Projected(20240101, 0, 3), "24-02-28");   // 58
    EXPECT_EQ(Projected(20240101, 8, 3), "25-03-10");   // 434
    // A plain date prints as it stands, with no carry left from before.
    TimeCycleProject(20231220, 8, 2);
    char text[16];
    FormatDateNumber(text, 20240229);
    FormatDateNumber(text, 20240301);
    EXPECT_STREQ(text, "24-03-01");
}

class TimeCycleChart : public ChartTree {
protected:
    void SetUp() override
    {
        ChartTree::SetUp();
        saved = ThemeFonts[9];
        ThemeFonts[9].size = 12;
    }
    void TearDown() override
    {
        ThemeFonts[9] = saved;
        ChartTree::TearDown();
    }
    static std::vector<std::string> Recorded(HDC dc, const char* prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : wintest::RecordedDrawing(dc))
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }
    ThemeFont saved;
};

TEST_F(TimeCycleChart, TableSitsAtTheInnerLeftUnderTheLegendFromTheCursorOrLastBar)
{
    DayFile("cu01", Days(Day(2024, 3, 1), 15));  // last bar 15 March 2024
    TTechForm* v = Open(cu, 600, 400, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->barCount, 15u);
    HDC dc = wintest::CreateRecordingDC(600, 400);
    v->DrawCycleTableAtCursor(dc);
    EXPECT_TRUE(wintest::RecordedDrawing(dc).empty()) << "switched off";

    v->cycleTableShown = 1;
    v->cursorBar = -1;
    v->DrawCycleTableAtCursor(dc);
    const int left = v->paneRects[0].left + v->axisWidth, top = v->paneRects[0].top + 17;
    ASSERT_GT(v->axisWidth, 0);
    std::vector<std::string> boxes = Recorded(dc, "Rectangle");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].substr(0, boxes[0].find(" pen")),
              "Rectangle " + std::to_string(left) + "," + std::to_string(top) + " " + std::to_string(left + 210) +
                  "," + std::to_string(top + 143));
    std::vector<std::string> texts = Recorded(dc, "TextOut");
    ASSERT_EQ(texts.size(), 1u + 4u + 36u);
    // Column width 4 x 12 + 5: the title at 1.5 columns, the header at s.
    EXPECT_EQ(texts[0].substr(0, texts[0].find(" colour")),
              "TextOut " + std::to_string(left + 79) + "," + std::to_string(top + 1) + " \"24-03-15\"");
    EXPECT_EQ(texts[1].substr(0, texts[1].find(" colour")),
              "TextOut " + std::to_string(left + 12) + "," + std::to_string(top + 13) + " \"Sun\"");
    EXPECT_EQ(texts[5].substr(0, texts[5].find(" colour")),
              "TextOut " + std::to_string(left + 2) + "," + std::to_string(top + 26) + " \"24-04-09\"");

    // The cursor bar's date, once there is one.
    v->cursorBar = 9;  // 10 March
    HDC second = wintest::CreateRecordingDC(600, 400);
    v->DrawCycleTableAtCursor(second);
    texts = Recorded(second, "TextOut");
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts[0].find("\"24-03-10\""), std::string::npos) << texts[0];
    DeleteDC(second);
    DeleteDC(dc);
    v->cycleTableShown = 0;
}

}  // namespace
