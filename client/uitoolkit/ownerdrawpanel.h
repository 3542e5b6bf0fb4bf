// TOwnerDrawPanel: a panel whose whole face is painted by its owner (status
// bar panels, the page bar, resizable panels). It never erases its
// background, paints through OnDraw (a flat rectangle of its colour without
// one: no bevel, no caption) and relays cursor, hit-test, sizing and left
// button messages to handlers.
#pragma once
#include "vcl/vcl.h"

typedef std::function<void(TObject* Sender, HDC hDC, RECT* pRect)> TOwnerDrawEvent;
typedef std::function<void(TObject* Sender, int x, int y)> TPanelMouseEvent;
typedef std::function<void(TObject* Sender, int iHitTest, bool* pHandled)> TPanelSetCursorEvent;
// x, y: screen coordinates; the handler writes the hit-test code to piResult.
typedef std::function<void(TObject* Sender, int x, int y, int* piResult)> TPanelNcHitTestEvent;
typedef std::function<void(TObject* Sender, MINMAXINFO* pmmi)> TPanelMinMaxEvent;

class TOwnerDrawPanel : public TPanel {
public:
    explicit TOwnerDrawPanel(TComponent* owner) : TPanel(owner) {}

    TOwnerDrawEvent OnDraw;
    TPanelMouseEvent OnLButtonDown;
    TPanelMouseEvent OnLButtonUp;
    TPanelSetCursorEvent OnSetCursor;
    TPanelNcHitTestEvent OnNcHittest;
    TPanelMinMaxEvent OnGetMinMaxInfo;

    void WndProc(TMessage& message) override;

protected:
    // Paints the face on the device context.
    virtual void OnPaint(HDC dc);
};
