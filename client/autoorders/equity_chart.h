// The equity curve of the trade report: the account's equity per statement
// drawn on a copy of the template picture, with a scale in units of ten
// thousand and the statement dates under the points that have room.
#pragma once
#include "platform/base/winhandles.h"

#include <string>
#include <vector>

struct EquityPoint {
    std::string date;  // yyyymmdd, or empty for an equity without a day
    double value = 0;
};

// The scale's ends: the largest value (at least 0; 10000 when below 0.01)
// raised, and the smallest lowered, to two significant digits. A bottom at or
// below 0 is rounded down as a plain number, so the scale stays finite.
struct EquityScale {
    double top = 0;
    double bottom = 0;
};
EquityScale ScaleOfEquity(const std::vector<EquityPoint>& points);

// Where point i of n lies on the picture (n = 1 puts the one point at x 60).
int EquityX(int i, int n);
int EquityY(double value, const EquityScale& scale);

// Draws the scale labels, grid, ticks, dates and the curve on a context whose
// font is chosen (nothing for no points).
void DrawEquityCurve(HDC dc, const std::vector<EquityPoint>& points);

// Loads the template, draws the curve and saves the result. A template that
// cannot be read or a picture that cannot be saved leaves no picture behind
// (an old one is removed so the page shows no stale curve); false then.
bool DrawEquityChart(const std::vector<EquityPoint>& points, const char* templatePath, const char* picturePath);
