// TMsgDrawGrid: the draw grid of the quote lists and the option board. It
// hands the raw button and key messages to handlers before its own
// processing; a handler that leaves the handled flag set consumes the
// message (no selection, scrolling, focus change or standard mouse and key
// events for it). It also tells when column widths changed and when it has
// finished painting.
#pragma once
#include "vcl/vcl.h"

// x, y: client coordinates (signed) of the button message.
typedef std::function<void(TObject* Sender, int x, int y, bool* pHandled)> TMsgMouseEvent;
// dwKey: the virtual-key code.
typedef std::function<void(TObject* Sender, WPARAM dwKey, bool* pHandled)> TMsgKeyEvent;

class TMsgDrawGrid : public TDrawGrid {
public:
    explicit TMsgDrawGrid(TComponent* owner) : TDrawGrid(owner) {}

    TMsgMouseEvent OnLButtonDown;
    TMsgMouseEvent OnLButtonUp;
    TMsgMouseEvent OnRButtonDown;
    TMsgMouseEvent OnRButtonUp;
    TMsgKeyEvent OnKeyDown2;
    TMsgKeyEvent OnKeyUp2;
    TNotifyEvent OnColWidthsChanged;
    TNotifyEvent OnPainted;

    void WndProc(TMessage& message) override;

protected:
    void ColWidthsChanged() override;
    void Paint() override;
};
