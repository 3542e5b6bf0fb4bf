/*
 * Turns a base date into 36 later dates and paints them as a grid of nine rows and four columns.
 * DrawCycleTableAtCursor takes the date from the cursor's bar, or from the last bar, and
 * DrawTimeCycleTable prints it and then runs TimeCycleProject and FormatDateNumber in turn for
 * each cell. The two pass the large part of the day count through g_CycleCarry, so a projection
 * must be formatted before the next one is made; formatting clears the carry for whatever date
 * follows.
 */
#include "time_cycle.h"

#include "foundation/display_settings.h"
#include "tech_form.h"

#include <cmath>
#include <cstdio>
#include <cstring>

const double TimeCycleSeeds[9] = {1, 2, 3, 5, 8, 13, 21, 34, 55};
const double TimeCycleFactors[4] = {25.2, 29.53, 87.97, 58.6};

namespace {

// Whole hundreds of days the last projection took out of the day part, so
// that the date number it returns keeps a two-digit day; the formatter takes
// them back. The table is drawn on the user-interface thread only.
int32_t g_CycleCarry = 0;

const char* const kColumnNames[4] = {"Sun", "Moon", "Mer2", "Mer1"};

// Theme numbers count from 1, the array from 0. The mask clears the top byte, which GDI would
// otherwise read as a palette flag.
COLORREF Theme(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])) & 0xFFFFFF; }

}  // namespace

double TimeCycleProject(int32_t dateNumber, int32_t row, int32_t column)
{
    if (row < 0 || row > 8) row = 0;
    if (column < 0 || column > 3) column = 0;
    const double a = std::sqrt(TimeCycleSeeds[row]) * TimeCycleFactors[column];
    const int32_t day = dateNumber % 100;
    // With day 15 and row 8, column 2, the offset is about 652.4: 667.4 days give a carry of 6,
    // and the result has a day part of 67, so the month digits above it stay untouched.
    g_CycleCarry = int32_t((day + a) * 0.01);
    return dateNumber + a - 100.0 * g_CycleCarry;
}

void FormatDateNumber(char* text, int32_t dateNumber)
{
    static const int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Day 67 with a carry of 6 is 667 again. A date that was not projected meets a carry of 0 and
    // keeps its own day.
    int32_t day = dateNumber % 100 + 100 * g_CycleCarry;
    g_CycleCarry = 0;
    int32_t month = dateNumber % 10000 / 100;
    int32_t year = dateNumber / 10000 % 100;
    // The two-digit year decides February, which is right for 2000 to 2099.
    auto length = [&year](int32_t m) {
        if (m != 2) return kMonthDays[m - 1];
        return (year % 400 == 0 || (year % 100 != 0 && year % 4 == 0)) ? 29 : 28;
    };
    // A month outside 1..12 cannot be rolled: printed as it stands.
    while (month >= 1 && month <= 12 && day > length(month)) {
        // 20240171 runs as 71 - 31 = 40 in February, then 40 - 29 = 11 in March, and prints
        // 24-03-11.
        day -= length(month);
        if (++month > 12) {
            month = 1;
            year = (year + 1) % 100;
        }
    }
    std::snprintf(text, 16, "%02d-%02d-%02d", year, month, day);
}

RECT DrawTimeCycleTable(HDC dc, int left, int top, int32_t dateNumber)
{
    const ThemeFont& f = ThemeFonts[9];  // FONT10
    const int s = f.size;
    HFONT font = CreateFontA(-s, 0, 0, 0, f.Weight(), f.Italic(), f.Underline(), f.StrikeOut(), DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, 0, DEFAULT_QUALITY, 0, f.faceName);
    const int w = 4 * s + 5, h = s + 1;
    const RECT box{left, top, left + 4 * w - 2, top + 11 * h};
    HBRUSH brush = CreateSolidBrush(Theme(1));
    HPEN pen = CreatePen(PS_SOLID, 1, Theme(13));
    HGDIOBJ oldFont = SelectObject(dc, font);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, Theme(30));

    Rectangle(dc, box.left, box.top, box.right, box.bottom);
    char text[16];
    FormatDateNumber(text, dateNumber);
    TextOutA(dc, left + int(1.5 * w), top + 1, text, int(std::strlen(text)));
    for (int c = 0; c < 4; ++c)
        TextOutA(dc, left + s + c * w, top + h, kColumnNames[c], int(std::strlen(kColumnNames[c])));
    for (int row = 0; row < 9; ++row)
        for (int c = 0; c < 4; ++c) {
            FormatDateNumber(text, int32_t(TimeCycleProject(dateNumber, row, c)));
            TextOutA(dc, left + 2 + c * w, top + (2 + row) * h, text, int(std::strlen(text)));
        }

    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    // GDI objects must be out of the device context before they are deleted, so the old ones go
    // back first.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteObject(font);
    return box;
}

void TTechForm::DrawCycleTableAtCursor(HDC given)
{
    if (!cycleTableShown || barCount == 0 || !timeAxis) return;
    // Without a cursor bar the last bar gives the date. The slot is then checked against
    // timeAxisCount, since the axis has a count of its own.
    const int32_t slot = cursorBar >= 0 ? cursorBar : int32_t(barCount) - 1;
    if (slot < 0 || uint32_t(slot) >= timeAxisCount) return;
    const PACKTIME t = timeAxis[slot];
    const int32_t date =
        int32_t(PackTimeYear(t)) * 10000 + int32_t(PackTimeMonth(t)) * 100 + int32_t(PackTimeDay(t));
    const RECT& main = paneRects[0];
    const bool noLeftAxis = (attr.property & 0x40) || (attr.property & 0x20);
    const int left = main.left + (noLeftAxis ? 0 : axisWidth);
    if (given) {
        DrawTimeCycleTable(given, left, main.top + 17, date);
        return;
    }
    if (!HandleAllocated()) return;
    HDC dc = ::GetDC(Handle);
    DrawTimeCycleTable(dc, left, main.top + 17, date);
    ::ReleaseDC(Handle, dc);
}
