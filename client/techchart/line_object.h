// An object that the user draws on a pane of the K-line chart (line, channel,
// fan, ratio lines, cycles, curves, marks, text). Its anchors are kept as bar
// time and price, so it stays on its bars when the chart scrolls or zooms;
// every paint converts them to pixels through a copy of the pane's frame
// (CLineContext). It draws with the exclusive-or pen, so drawing it a second
// time in the same place removes it without a new render of the chart.
#pragma once
#include "foundation/packtime.h"
#include "marketdata/stkptr.h"
#include "platform/canvas/gdi.h"

#include <cstdint>

struct BARDATA;

struct LinePoint {
    int32_t x;
    int32_t y;
    PACKTIME time;  // anchors only; compared as an unsigned number
    float price;    // already divided by the instrument's price divisor
    int32_t motion;  // 0 new, 1 settled, 2 drawn at a temporary mouse position
};

// The pane's coordinate frame, copied into every object whenever the chart
// lays its panes out.
struct CLineContext {
    int32_t pane;
    STKPTR stock;
    const PACKTIME* times;  // oldest first
    int32_t timeCount;      // 0: no data
    const BARDATA* bars;
    uint32_t barCount;
    int32_t firstBar;
    int32_t barsShown;
    RECT plot;
    double bottomPrice;
    double topPrice;
    double barWidth;
    double barGap;

    void Set(int32_t pane, const STKPTR& stock, const PACKTIME* times, int32_t timeCount, const BARDATA* bars,
             uint32_t barCount, int32_t firstBar, int32_t barsShown, const RECT* plot, double bottomPrice,
             double topPrice, double barWidth, double barGap);

    // Time and price to the bar centre and the pixel of the price. A time
    // between two bars takes the later bar, one before every bar sits one bar
    // step left of the first, one after every bar one step right of the last.
    // False, with x = y = -1, without bar times.
    static bool ToPixel(LinePoint& point, const CLineContext& context);
    // Pixel to the time of the bar under x and the price under y (or the
    // bar's high or low within 9 pixels when snapping). x and y stay.
    static bool FromPixel(LinePoint& point, const CLineContext& context, bool snap);
    // As FromPixel, but an unsnapped price is read on the line from the other
    // anchor through the point, at the chosen bar's centre: a second anchor
    // dropped between two bar centres keeps the slope the user saw.
    static bool FromPixelOnLine(LinePoint& point, const CLineContext& context, const LinePoint& other, bool snap);
};

// Where an object gets the palette's "snap" check box and its text dialog:
// the chart installs them. Without a snap source snapping is on (as with the
// palette closed); without a text dialog a new text object is cancelled.
struct LineObjectHost {
    bool (*snapEnabled)();
    // Edits the object's text and font; true for OK.
    bool (*editText)(class TLine* line);
};
void SetLineObjectHost(const LineObjectHost* host);

// Kind codes shared by the palette, the chart and the drawn-line file.
enum LineKind : uint16_t {
    LK_DDLINE = 1, LK_DOT_DOT = 2, LK_PLINE = 3, LK_SINLINE = 4, LK_GOLDLINE = 5, LK_PERLINE = 6,
    LK_ARCLINE = 7, LK_RECTANGLE = 8, LK_GUNSLINE = 9, LK_FABCYCLELINE = 10, LK_CYCLELINE = 11,
    LK_SRLINE = 12, LK_LRZONE = 13, LK_LRCHANNEL = 14, LK_TEXT = 15, LK_UPARROW = 16, LK_DOWNARROW = 17,
    LK_TOPLEFTARROW = 20, LK_TOPRIGHTARROW = 21, LK_BOTTOMLEFTARROW = 22, LK_BOTTOMRIGHTARROW = 23,
    LK_HORIZONTAL = 24, LK_VERTICAL = 25, LK_BISECTOR_UP = 26, LK_BISECTOR_DOWN = 27, LK_COMPLEXPERLINE = 29,
};

class TLine {
public:
    TLine();
    // Virtual so that a kind class may be deleted through the base; the kind
    // classes add no data.
    virtual ~TLine();
    TLine(const TLine&) = delete;
    TLine& operator=(const TLine&) = delete;

    virtual void DrawHandle(int x, int y, HDC dc, const RECT* plot);
    virtual void DrawHandleAt(LinePoint point, HDC dc, const RECT* plot);
    virtual void DrawSolid(POINT a, POINT b, HDC dc, bool handles);
    virtual void DrawSolidBetween(LinePoint a, LinePoint b, HDC dc, bool handles);
    virtual void DrawDotted(POINT a, POINT b, HDC dc, bool handles);
    virtual void DrawDottedBetween(LinePoint a, LinePoint b, HDC dc, bool handles);
    virtual void Draw(HDC dc, bool showHandles);
    virtual void Relayout(HDC dc, bool showHandles);
    virtual void Erase(HDC dc, bool showHandles);
    // Anchor index, 256 for the object itself, -1 for a miss.
    virtual int HitTest(POINT point);
    virtual bool RefreshAnchor();

    // 0 only when a new text object's dialog was cancelled.
    int Click(int x, int y, HDC dc);
    void Track(int x, int y, HDC dc);
    void Complete(HDC dc);
    void MoveBy(int x, int y);
    // True when the point lies outside the plot's left side .. the last
    // visible bar's centre and top .. bottom; with move it is clamped there.
    bool ClampToPlot(LinePoint* point, bool move) const;
    // Moves one end of segment a-b onto the plot rectangle; false when it
    // cannot get there (vertical beside the plot, horizontal above or below).
    bool ClipToPlot(LinePoint* point, const LinePoint* a, const LinePoint* b) const;
    COLORREF GetPenColor(bool xorWithBackground) const;

    // Per-kind geometry: computed points from the anchors' pixels.
    void LayoutStraight();
    void LayoutParallel();
    void LayoutRectangle();
    void LayoutGann();
    void LayoutSpeedResistance();
    void LayoutGolden();
    void LayoutPercent();
    void LayoutComplexPercent();
    // Regression band (13) and channel (14): the least-squares line of the
    // closes between the anchors' bars and its parallels through the
    // highest high and the lowest low; the channel continues them to the
    // plot's right side.
    void LayoutRegressionBand();
    void LayoutRegressionChannel();
    // The text of a text object at its anchor, over the chart, cut at the
    // plot and at its own extent.
    void DrawTextMark(HDC dc);
    // textWidth and textHeight of the text in a plain font of fontHeight and
    // fontFace (no bold, italic or other style), as a loaded object gets them.
    void MeasureText();

    char text[256];
    int32_t textWidth = 0;
    int32_t textHeight = 0;
    LinePoint* anchors = nullptr;
    LinePoint* points = nullptr;
    int32_t dragX = 0, dragY = 0;
    uint16_t kind = 0;
    uint16_t anchorCount = 0;
    uint16_t pointCount = 0;
    int16_t state = 0;
    int16_t dragMode = 0;
    uint8_t hot = 0;
    uint32_t current = 0;
    CLineContext context;
    int32_t fontHeight = 15;
    int32_t fontStyle = 0;
    COLORREF color = 0;
    char fontFace[32];

protected:
    // Sets the kind, the counts and the zero-filled arrays.
    void InitKind(uint16_t code, uint16_t anchorCount, uint16_t pointCount);

private:
    bool IsMark() const;
    bool ReadsOnLine() const;
    bool LayoutOnTrack() const;
    void LayoutKind();
    void DrawKind(HDC dc);
    bool HitKind(POINT p) const;
    void DrawStraightKind(HDC dc);
    bool HitStraightKind(POINT p) const;
    void DrawRatioKind(HDC dc);
    bool HitRatioKind(POINT p) const;
    void DrawLabels(HDC dc, int firstLine, int lineCount, const char* const* labels, int labelLength, bool inside);
    void DrawSine(HDC dc);
    bool HitSine(POINT p) const;
    void DrawArc(HDC dc);
    bool HitArc(POINT p) const;
    void DrawCycles(HDC dc);
    bool HitCycles(POINT p) const;
    bool SnapEnabled() const;
    void DrawMark(HDC dc);
    bool HitMark(POINT p) const;
    void DrawRegression(HDC dc);
    bool HitRegression(POINT p) const;
    bool FitRegression(bool channel);
    bool fitted = false;  // kinds 13, 14: the last layout found a fit
    bool clipped = true;  // kind 2: false when Relayout found no part on the plot
};

// A new object of the kind, or null for a code that names none.
TLine* CreateLineObject(int kind);
