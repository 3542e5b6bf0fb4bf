// The row of command glyphs at the top right of a sub-window or chart view:
// 1-pixel line drawings in a bitmap of their own; hovering highlights a
// glyph and a click posts its command.
#pragma once
#include "foundation/ewnd.h"

class TMultiViewChild;

// Glyph ids; -1 is a spacer.
enum CmdGlyph : int32_t {
    GLYPH_SPACER = -1,
    GLYPH_CLOSE = 0,
    GLYPH_MAXIMISE = 1,
    GLYPH_RESTORE = 2,
    GLYPH_SPLIT_HORIZONTAL = 3,
    GLYPH_SPLIT_VERTICAL = 4,
    GLYPH_PREVIOUS = 5,
    GLYPH_NEXT = 6,
    GLYPH_INFO = 7,
    GLYPH_PERIOD = 8,
};

class TMVCmdBox : public EWnd {
public:
    TMVCmdBox(TMultiViewChild* owner, const int32_t* ids, int32_t count);
    ~TMVCmdBox() override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void UpdateColors();
    // To (x, y) of the owner's client area, keeping the size; shown, not activated.
    void MoveTo(int x, int y);
    // Redraws the bitmap and invalidates the window.
    void Refresh();
    // The glyph whose cell holds x, or -1.
    int32_t GlyphAt(int x) const;
    static int32_t CellWidth(int32_t id) { return id == GLYPH_PERIOD ? 31 : 17; }

    TMultiViewChild* owner;
    int32_t hotIndex;
    int32_t glyphs[8];
    int32_t glyphCount;
    int32_t width;
    int32_t height;
    uint8_t tracking;
    HBITMAP bitmap;
    COLORREF backColour;
    COLORREF glyphColour;
    COLORREF hotColour;

private:
    void DrawBitmap();
    void RunGlyph(int32_t index);
    int32_t CellLeft(int32_t index) const;
};
