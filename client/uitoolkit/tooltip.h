// EToolTip: a small child window showing a text of one or more lines
// ("\r\n" between lines) at a point, on a pale yellow ground with a black
// frame, in 12-pixel 宋体. It hides itself when the mouse moves over it and
// never keeps the focus.
#pragma once
#include "foundation/ewnd.h"

class EToolTip : public EWnd {
public:
    explicit EToolTip(HWND parent);
    ~EToolTip() override;

    // Shows the text with its top-left corner at point (parent client
    // coordinates), under parent when one is given; an empty or missing text
    // hides the tip. True when shown or hidden.
    bool ShowTip(POINT point, const char* text, HWND parent = nullptr);
    void HideTip();
    // Stores the text (at most 1023 characters) and returns the window size
    // it needs; an empty text gives (0, 0) and keeps the stored one.
    SIZE MeasureText(const char* text);
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    HFONT font;
    int32_t multiLine;
    int32_t lineHeight;
    char text[1024];

private:
    void Paint(HDC dc);
};
