// The "XP" combo box and up-down buttons: flat faces in the toolkit's
// colours with normal, hot and pressed states. The combo box paints its
// drop-down button over what the standard control drew; the up-down paints
// its whole face while the class library's up-down still does the stepping.
#pragma once
#include "uitoolkit/xppaint.h"

// Static-edge frame styles: the sunken border replaced by a one-pixel one.
void ApplyStaticEdge(TCreateParams& params);

class TXPComboBox : public TComboBox {
public:
    enum { Normal = 0, Pressed = 1, Hot = 2 };
    explicit TXPComboBox(TComponent* owner);
    void WndProc(TMessage& message) override;

    // Paints the drop-down button of a control of height h whose button
    // rectangle the standard control reports as button (before its top is
    // moved up by 2), in the state, over a background of colour.
    static void PaintButton(HDC dc, RECT button, int h, int state, COLORREF background);

    int tracking = 0;
    int state = Normal;

protected:
    void CreateParams(TCreateParams& params) override;
    void OnCreate() {}
    void OnMouseMoveI(WPARAM keys, int x, int y);
    void OnMouseLeaveI();
    void OnPaint(HDC dc);
};

class TXPUpDown : public TUpDown {
public:
    enum { None = 0, FirstPressed = 1, SecondPressed = 2, FirstHot = 3, SecondHot = 4 };
    explicit TXPUpDown(TComponent* owner);
    void WndProc(TMessage& message) override;

    int tracking = 0;
    int state = None;

protected:
    void OnCreate() {}
    void OnLButtonDownI(int x, int y);
    void OnLButtonUpI(int x, int y);
    void OnMouseMoveI(WPARAM keys, int x, int y);
    void OnMouseLeaveI();
    void OnPaint(HDC dc);

private:
    // 1: first half, 2: second half, 0: the middle line of an odd size.
    int HalfAt(int x, int y) const;
};
