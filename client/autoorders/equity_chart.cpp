// The equity curve picture of the trade report.
#include "autoorders/equity_chart.h"
#include "platform/canvas/gdi.h"
#include "platform/files/fileapi.h"
#include "vcl/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// The plot area of the template: the curve runs from x 60 to 365, values
// from y 182 (bottom of the scale) up 157 pixels.
constexpr int kLeft = 60;
constexpr int kRight = 365;
constexpr int kBase = 182;
constexpr int kHeight = 157;

const COLORREF kCurve = RGB(255, 127, 40);
const COLORREF kGrid = RGB(219, 217, 218);
const COLORREF kTick = RGB(0, 0, 0);

// The value cut to two significant digits, toward the given rounding.
double TwoDigits(double v, double (*round)(double))
{
    // For 123456 the logarithm is 5.09, cut to 5, so the step is 10000: rounding up gives 130000,
    // cutting gives 120000. The value must be above 0.
    const double step = std::pow(10.0, std::trunc(std::log10(v)) - 1);
    return round(v / step) * step;
}

void CenteredText(HDC dc, const char* text, int left, int top, int right, int bottom)
{
    RECT r{left, top, right, bottom};
    DrawTextA(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace

void DrawEquityCurve(HDC dc, const std::vector<EquityPoint>& points)
{
    if (points.empty()) return;
    const int n = int(points.size());
    const EquityScale scale = ScaleOfEquity(points);
    char label[64];
    // Five labels stand 31 pixels apart, k = 5 uppermost with the scale's top; the bottom value
    // itself gets no label.
    for (int k = 1; k <= 5; ++k) {
        std::snprintf(label, sizeof label, "%.2f", (scale.bottom + (scale.top - scale.bottom) * 0.2 * k) * 0.0001);
        CenteredText(dc, label, 0, 25 + 31 * (5 - k), kLeft, 40 + 31 * (5 - k));
    }
    SIZE size{};
    GetTextExtentPoint32A(dc, "20120101", 8, &size);
    const int w = size.cx;
    // Dates are placed from the right, and limit is the largest x that may still take one. With a
    // text width of 56, the date at 365 starts at 337 and sets limit to 299, so the next one ends
    // at 327 or earlier.
    int limit = kRight;

    HPEN curve = CreatePen(PS_SOLID, 2, kCurve);
    HPEN grid = CreatePen(PS_SOLID, 1, kGrid);
    HPEN tick = CreatePen(PS_SOLID, 2, kTick);
    HGDIOBJ old = SelectObject(dc, curve);
    MoveToEx(dc, EquityX(n - 1, n), EquityY(points[size_t(n - 1)].value, scale), nullptr);
    for (int i = n - 1; i >= 0; --i) {
        const int x = EquityX(i, n);
        const int y = EquityY(points[size_t(i)].value, scale);
        // A lone point has no segment to draw: a dot of the pen's width.
        LineTo(dc, n == 1 ? x + 1 : x, y);
        MoveToEx(dc, x, y, nullptr);
        // A point without room keeps its curve segment, drawn above, but gets no grid line, tick
        // or date.
        if (x > limit) continue;
        SelectObject(dc, grid);
        MoveToEx(dc, x, kBase - 1, nullptr);
        LineTo(dc, x, kBase - kHeight);
        SelectObject(dc, tick);
        MoveToEx(dc, x, kBase, nullptr);
        LineTo(dc, x, kBase + 3);
        // The grid line and tick moved the current position, so pen and position are put back for
        // the next segment to join here.
        SelectObject(dc, curve);
        MoveToEx(dc, x, y, nullptr);
        const std::string& date = points[size_t(i)].date;
        if (!date.empty()) CenteredText(dc, date.c_str(), x - w / 2, 190, x + w / 2, 213);
        limit = x - w - 10;
    }
    // A pen must not be deleted while it is still selected into a context.
    SelectObject(dc, old);
    DeleteObject(curve);
    DeleteObject(grid);
    DeleteObject(tick);
}

EquityScale ScaleOfEquity(const std::vector<EquityPoint>& points)
{
    EquityScale s;
    if (points.empty()) return s;
    // Starting from the first value instead of 0 lets a curve far above zero use the full height.
    // For 98765 and 123456 the scale becomes 98000 to 130000.
    s.bottom = points.front().value;
    for (const EquityPoint& p : points) {
        s.top = std::max(s.top, p.value);
        s.bottom = std::min(s.bottom, p.value);
    }
    if (s.top < 0.01) s.top = 10000;
    s.top = TwoDigits(s.top, std::ceil);
    // The logarithm has no value at or below 0: such a bottom is only rounded
    // down to a whole number.
    if (s.bottom > 0) s.bottom = TwoDigits(s.bottom, std::trunc);
    else if (s.bottom < 0) s.bottom = std::floor(s.bottom);
    // A steady equity of 120000 rounds to the same number at both ends; the extra 1 keeps EquityY
    // from dividing by zero.
    if (s.top == s.bottom) s.top = s.bottom + 1;
    return s;
}

// Multiplying before the integer division keeps the spacing even: point 1 of 4 lies at 60 + 305 /
// 3 = 161.
int EquityX(int i, int n) { return n > 1 ? kLeft + i * (kRight - kLeft) / (n - 1) : kLeft; }

int EquityY(double value, const EquityScale& scale)
{
    // On a scale of 98000 to 130000, 123456 lies 0.7955 of the way up, 124.9 pixels above 182,
    // which is cut to y 57.
    return int(kBase - (value - scale.bottom) / (scale.top - scale.bottom) * kHeight);
}

bool DrawEquityChart(const std::vector<EquityPoint>& points, const char* templatePath, const char* picturePath)
{
    TBitmap picture;
    try {
        picture.LoadFromFile(templatePath);
    } catch (const std::exception&) {
        DeleteFileA(picturePath);
        return false;
    }
    HDC dc = picture.Canvas->Handle;
    LOGFONTA face{};
    GetObjectA(GetStockObject(SYSTEM_FONT), sizeof face, &face);
    face.lfHeight = 13;
    face.lfWeight = 0;
    // strncpy fills the rest of the field with zeros, so nothing of the system font's name remains
    // behind the new one.
    std::strncpy(face.lfFaceName, "宋体", sizeof face.lfFaceName - 1);
    HFONT font = CreateFontIndirectA(&face);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    DrawEquityCurve(dc, points);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    try {
        picture.SaveToFile(picturePath);
    } catch (const std::exception&) {
        DeleteFileA(picturePath);
        return false;
    }
    return true;
}
