// TXPTabControl and TXPPageControl: the tab control and page control with
// their whole face painted here (white page, grey frame with a soft shadow,
// tabs with rounded corners, the hot tab and the selected tab in orange), so
// they look alike everywhere. Layout, mouse and keys stay the base class's.
// TXPTabControl also remembers the tab that the last left click hit, so a
// handler of the change events can tell where the user clicked.
#pragma once
#include "vcl/vcl.h"

#include <vector>

namespace xptabs {

// One tab to paint: its rectangle (client coordinates) and caption.
struct Tab {
    RECT rect;
    AnsiString caption;
};

// Blend(c, f) of the painter: per channel, the smaller of bg's and c's value
// plus num/den of their difference (truncated).
COLORREF Blend(COLORREF bg, COLORREF c, int num, int den);

// Paints the whole face of a W x H tab control on dc: bg is the parent's
// colour (RGB), selected the selected tab (-1 for none), mouse the cursor in
// client coordinates, font the caption font, textColour the caption colour.
void PaintTabs(HDC dc, int width, int height, COLORREF bg, const std::vector<Tab>& tabs, int selected,
               POINT mouse, HFONT font, COLORREF textColour);

}  // namespace xptabs

class TXPTabControl : public TTabControl {
public:
    explicit TXPTabControl(TComponent* owner);

    // The tab of the last left click that hit a tab; -1 before any.
    int fGetTabClicking() const { return clicked_ - 1; }
    void SetTabClickingNone(int) {}
    Property<TXPTabControl, int, &TXPTabControl::fGetTabClicking, &TXPTabControl::SetTabClickingNone> TabClicking{
        this};

    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    virtual void OnPaint(HDC dc);

private:
    int clicked_ = 0;  // clicked tab + 1
};

class TXPPageControl : public TPageControl {
public:
    explicit TXPPageControl(TComponent* owner);
    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    virtual void OnPaint(HDC dc);
};
