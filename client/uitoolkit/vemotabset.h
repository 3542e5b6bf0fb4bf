// TVemoTabSet: the small tab row under charts and quote lists. It keeps the
// tab set's data (Tabs, TabIndex, StartMargin, OnChange) but lays tabs out
// at a fixed pitch for a 12-pixel Chinese font (caption bytes x 6 + 24
// pixels), tracks the tab under the mouse, and shows two scroll cells of
// 14 pixels ("<" and ">") at the right end when the tabs do not fit. The
// owner paints everything through OnDrawBackGround and OnDrawItem.
#pragma once
#include "vcl/vcl.h"

typedef std::function<void(TObject* Sender, HDC hDC, RECT* pRect)> TVemoDrawBackGroundEvent;
typedef std::function<void(TObject* Sender, HDC hDC, RECT* pRect, AnsiString strCaption, bool bSelected, bool bHot)>
    TVemoDrawItemEvent;
// ixOffset: pixels from the click to the tab's right edge.
typedef std::function<bool(TObject* Sender, int iItem, int ixOffset)> TVemoLButtonDownEvent;

class TVemoTabSet : public TTabSet {
public:
    // Element codes of the hit test besides tab indexes.
    static constexpr int kNone = -1;
    static constexpr int kScrollLeft = -2;
    static constexpr int kScrollRight = -3;
    static constexpr int kScrollArea = 28;
    static constexpr int kScrollCell = 14;

    explicit TVemoTabSet(TComponent* owner);

    // Width of a tab with this caption.
    static int TabWidthOf(const AnsiString& caption) { return caption.Length() * 6 + 24; }
    // The cell of a shown tab; false before first, past the tabs or not shown.
    bool GetItemRect(int index, RECT* rect);
    // The tab (>= 0), scroll cell (-2, -3) or nothing (-1) at a point;
    // offset receives the distance to the tab's right edge.
    int ItemAtPosI(int x, int y, int* offset);

    void WndProc(TMessage& message) override;

    int tracking = 0;  // a leave notification has been requested
    int hot = kNone;   // element under the mouse
    int overflow = 0;  // the tabs did not fit at the last paint
    int first = 0;     // first tab shown

    TVemoDrawBackGroundEvent OnDrawBackGround;
    TVemoDrawItemEvent OnDrawItem;
    TVemoLButtonDownEvent OnLButtonDown;

protected:
    void OnCreate() {}
    void OnLButtonUpI() {}
    void OnPaint(HDC dc);
    // Named with I: the class library's OnMouseMove / OnMouseLeave events
    // keep their names.
    void OnMouseMoveI(WPARAM keys, int x, int y);
    void OnMouseLeaveI();
    int OnLButtonDownI(int x, int y);
    bool OnLButtonDblClk(int x, int y);

private:
    // (index, cell) of the shown tabs.
    std::vector<std::pair<int, RECT>> ShownTabs();
    int Available() const { return overflow ? Width - kScrollArea : Width; }
    void InvalidateElement(int element);
    void Scroll(int element);
};
