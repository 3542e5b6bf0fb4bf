// Small drawing aids of the K-line chart's value read-outs: a theme colour,
// a theme font selected for a scope, the window's context when no context
// is given, and text measured and put at a point.
#pragma once
#include "foundation/display_settings.h"
#include "platform/canvas/gdi.h"

#include <cstring>

namespace tech_paint {

inline COLORREF Theme(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])) & 0xFFFFFF; }

// A font of the theme (FONTnn, 1-based) selected for the life of the object.
class ThemeFontIn {
public:
    ThemeFontIn(HDC dc, int number) : dc(dc)
    {
        const ThemeFont& f = ThemeFonts[number - 1];
        font = CreateFontA(-f.size, 0, 0, 0, f.Weight(), f.Italic(), f.Underline(), f.StrikeOut(), DEFAULT_CHARSET, 0,
                           0, 0, 0, f.faceName);
        old = SelectObject(dc, font);
    }
    ~ThemeFontIn()
    {
        SelectObject(dc, old);
        DeleteObject(font);
    }
    ThemeFontIn(const ThemeFontIn&) = delete;
    ThemeFontIn& operator=(const ThemeFontIn&) = delete;

private:
    HDC dc;
    HFONT font;
    HGDIOBJ old;
};

// The given context, or the window's for the life of the object.
class TargetDC {
public:
    TargetDC(HWND window, HDC given) : window(given ? nullptr : window), dc(given ? given : ::GetDC(window)) {}
    ~TargetDC()
    {
        if (window) ::ReleaseDC(window, dc);
    }
    TargetDC(const TargetDC&) = delete;
    TargetDC& operator=(const TargetDC&) = delete;
    operator HDC() const { return dc; }

private:
    HWND window;
    HDC dc;
};

inline SIZE TextSize(HDC dc, const char* text)
{
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
    return size;
}

// Puts text at (x, y) in the colour and returns its size.
inline SIZE PutText(HDC dc, int x, int y, const char* text, COLORREF colour)
{
    SetTextColor(dc, colour);
    TextOutA(dc, x, y, text, int(std::strlen(text)));
    return TextSize(dc, text);
}

inline void Fill(HDC dc, const RECT& r, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

}  // namespace tech_paint
