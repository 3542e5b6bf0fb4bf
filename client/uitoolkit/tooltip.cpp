// The tool-tip window.
#include "tooltip.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The lines of a text: split at "\r\n"; the piece after the last "\r\n"
// counts only when it is not empty.
std::vector<std::string> LinesOf(const char* text)
{
    std::vector<std::string> lines;
    std::string_view rest(text);
    for (;;) {
        size_t p = rest.find("\r\n");
        if (p == std::string_view::npos) {
            if (!rest.empty()) lines.emplace_back(rest);
            return lines;
        }
        // Blank lines inside the text are kept: "a\r\n\r\nb" gives "a", "" and "b", while "a\r\n"
        // gives only "a".
        lines.emplace_back(rest.substr(0, p));
        rest.remove_prefix(p + 2);
    }
}

}  // namespace

EToolTip::EToolTip(HWND parent) : multiLine(0), lineHeight(0)
{
    text[0] = 0;
    font = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, FF_SWISS, "宋体");
    // The window starts without a size and without WS_VISIBLE; ShowTip sizes and shows it.
    Create(0, WS_CHILD, 0, 0, 0, 0, parent);
}

EToolTip::~EToolTip()
{
    if (font) DeleteObject(font);
}

// Also stores the text, multiLine and lineHeight that Paint reads later, so it has to run before
// the new tip is drawn. Null or empty text returns 0 by 0 and leaves those fields as they were.
SIZE EToolTip::MeasureText(const char* t)
{
    size_t length = t ? std::strlen(t) : 0;
    if (length == 0) return SIZE{0, 0};
    multiLine = std::strstr(t, "\r\n") != nullptr ? 1 : 0;
    // Text too long for the buffer is cut to leave room for the terminating null.
    size_t n = std::min(length, sizeof(text) - 1);
    std::memcpy(text, t, n);
    text[n] = 0;
    SIZE size{0, 0};
    if (!multiLine) {
        size = GetTextExtent(text, nullptr, font);
        lineHeight = size.cy;
    } else {
        for (const std::string& line : LinesOf(text)) {
            // An empty string has no height to measure, so a space stands in and the blank line
            // still takes up a row.
            SIZE s = GetTextExtent(line.empty() ? " " : line.c_str(), nullptr, font);
            lineHeight = s.cy;
            size.cx = std::max(size.cx, s.cx);
            size.cy += s.cy;
        }
    }
    // Paint starts the text at 3, 3, which leaves 2 pixels on the far sides: a 60 by 12 text gives
    // a 65 by 17 window.
    size.cx += 5;
    size.cy += 5;
    return size;
}

bool EToolTip::ShowTip(POINT point, const char* t, HWND parent)
{
    if (!t || !*t) {
        HideTip();
        return true;
    }
    // Comes before the positioning because a child window's coordinates are relative to its
    // parent's client area.
    if (parent && parent != GetParent(window)) SetParent(window, parent);
    SIZE size = MeasureText(t);
    // A new text of the same size at the same place would not cause a repaint by itself.
    InvalidateRect(window, nullptr, TRUE);
    // The null insert-after handle is HWND_TOP, which raises the tip above its siblings without
    // activating it.
    return SetWindowPos(window, nullptr, point.x, point.y, size.cx, size.cy, SWP_SHOWWINDOW | SWP_NOACTIVATE) != 0;
}

void EToolTip::HideTip() { ShowWindow(window, SW_HIDE); }

void EToolTip::Paint(HDC dc)
{
    SetBkMode(dc, TRANSPARENT);
    RECT r{0, 0, clientWidth, clientHeight};
    HBRUSH ground = CreateSolidBrush(RGB(255, 255, 231));
    FillRect(dc, &r, ground);
    DeleteObject(ground);
    // The 1-pixel black frame.
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FrameRect(dc, &r, black);
    DeleteObject(black);
    HGDIOBJ old = SelectObject(dc, font);
    if (!multiLine) {
        TextOutA(dc, 3, 3, text, int(std::strlen(text)));
    } else {
        int y = 3;
        for (const std::string& line : LinesOf(text)) {
            TextOutA(dc, 3, y, line.c_str(), int(line.size()));
            y += lineHeight;
        }
    }
    SelectObject(dc, old);
}

LRESULT EToolTip::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETFOCUS:
        // Hands the focus back to the window that just lost it, named in wParam, so the tip never
        // keeps the keyboard.
        SetFocus(reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc) Paint(dc);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_MOUSEMOVE:
        HideTip();
        return EWnd::WindowProc(msg, wParam, lParam);
    default: return EWnd::WindowProc(msg, wParam, lParam);
    }
}
