/*
 * Draws tab and page controls without the system's own painting. Both WndProc methods offer a
 * message to TakePaintMessage first, which answers erasing and turns WM_PAINT into OnPaint, then
 * PaintControl, then PaintTabs. PaintControl collects rectangles, captions, cursor and colours
 * from the control, so PaintTabs works on plain values and a DC alone. The selected tab is drawn
 * last because it is widened over its neighbours and over the top line of the page frame.
 */
#include "uitoolkit/xptabcontrol.h"
#include "uitoolkit/paint_message.h"

#include <algorithm>

namespace xptabs {
namespace {

constexpr COLORREF kFrame = RGB(0x91, 0x9B, 0x9C);
constexpr COLORREF kTabEdge = RGB(0x91, 0xA7, 0xB4);
constexpr COLORREF kTabInner = RGB(0xE3, 0xE9, 0xEC);
constexpr COLORREF kHotEdge = RGB(0xE6, 0x8B, 0x2C);
constexpr COLORREF kHotInner = RGB(0xF9, 0xB9, 0x38);
constexpr COLORREF kHighlight = RGB(0xFF, 0xC7, 0x3C);
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);

// Pens and brushes made while painting, deleted at the end.
class Tools {
public:
    explicit Tools(HDC dc) : dc_(dc), oldPen_(GetCurrentObject(dc, OBJ_PEN)) {}
    ~Tools()
    {
        // A pen still selected in a DC cannot be deleted, so the old one goes back before the made
        // ones are freed.
        SelectObject(dc_, oldPen_);
        for (HGDIOBJ o : made_) DeleteObject(o);
    }
    void Fill(int l, int t, int r, int b, COLORREF c)
    {
        RECT rc{l, t, r, b};
        HBRUSH br = CreateSolidBrush(c);
        FillRect(dc_, &rc, br);
        DeleteObject(br);
    }
    void Pen(COLORREF c)
    {
        HPEN p = CreatePen(PS_SOLID, 1, c);
        made_.push_back(p);
        SelectObject(dc_, p);
    }
    // A line in c leaving out its end point.
    void Line(int x1, int y1, int x2, int y2, COLORREF c)
    {
        Pen(c);
        MoveToEx(dc_, x1, y1, nullptr);
        LineTo(dc_, x2, y2);
    }
    void Pixels(std::initializer_list<POINT> points, COLORREF c)
    {
        for (POINT p : points) SetPixel(dc_, p.x, p.y, c);
    }

private:
    HDC dc_;
    HGDIOBJ oldPen_;
    std::vector<HGDIOBJ> made_;
};

}  // namespace

COLORREF Blend(COLORREF bg, COLORREF c, int num, int den)
{
    // The fraction counts up from the darker value, so swapping bg and c changes nothing: 100 and
    // 200 at 2/3 give 100 + 66 = 166 either way. On a light background a larger fraction therefore
    // means closer to bg.
    auto ch = [&](int a, int b) { return std::min(a, b) + std::abs(a - b) * num / den; };
    return RGB(ch(GetRValue(bg), GetRValue(c)), ch(GetGValue(bg), GetGValue(c)), ch(GetBValue(bg), GetBValue(c)));
}

void PaintTabs(HDC dc, int W, int H, COLORREF bg, const std::vector<Tab>& tabs, int selected, POINT mouse,
               HFONT font, COLORREF textColour)
{
    Tools t(dc);
    // The page's top edge is taken from the first tab's rectangle, so without tabs there is no
    // page to draw.
    if (tabs.empty()) {
        t.Fill(0, 0, W, H, bg);
        return;
    }
    int tb = tabs[0].rect.bottom;
    t.Fill(0, 0, W, tb, bg);
    // Two pixels at the right and bottom stay free for the shadow: with W 200 the frame's right
    // line is at x 197, the inner shadow at 198 and the outer, fainter on a light background, at
    // 199.
    RECT page{0, tb, W - 2, H - 2};
    HBRUSH frame = CreateSolidBrush(kFrame);
    FrameRect(dc, &page, frame);
    DeleteObject(frame);
    COLORREF outer = Blend(bg, kFrame, 17, 20), inner = Blend(bg, kFrame, 2, 3);
    t.Line(W - 1, tb, W - 1, H, outer);
    t.Line(0, H - 1, W, H - 1, outer);
    t.Line(W - 2, tb, W - 2, H - 1, inner);
    t.Line(0, H - 2, W - 1, H - 2, inner);
    t.Fill(1, tb + 1, W - 3, H - 3, kWhite);

    HGDIOBJ oldFont = SelectObject(dc, font);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldText = SetTextColor(dc, textColour);

    for (int i = 0; i < int(tabs.size()); ++i) {
        if (i == selected) continue;
        const RECT& r = tabs[size_t(i)].rect;
        int L = r.left, T = r.top, R = r.right, B = r.bottom;
        bool hot = mouse.x >= L && mouse.x < R && mouse.y >= T && mouse.y < B;
        t.Fill(L + 1, T + 2, R - 2, B, kWhite);
        COLORREF edge = hot ? kHotEdge : kTabEdge;
        // The three edges run on from one another: each leaves out its end point, which the next
        // one starts with.
        t.Line(L, B - 1, L, T + 1, kTabEdge);
        t.Line(L, T + 1, R - 2, T + 1, edge);
        t.Line(R - 2, T + 1, R - 2, B, kTabEdge);
        if (hot) {
            t.Line(L + 2, T + 3, R - 3, T + 3, kHighlight);
            t.Line(L + 3, T + 2, R - 4, T + 2, kHighlight);
        }
        // The corners are rounded one diagonal at a time, from bg at the tip through 2/3 and 1/3
        // blends to the inner tint. This has to follow the lines, as it overwrites their ends.
        t.Pixels({{L, T + 1}, {R - 2, T + 1}}, bg);
        t.Pixels({{L + 1, T + 1}, {L, T + 2}, {R - 3, T + 1}, {R - 2, T + 2}}, Blend(bg, edge, 2, 3));
        t.Pixels({{L + 2, T + 1}, {L + 1, T + 2}, {L, T + 3}, {R - 4, T + 1}, {R - 3, T + 2}, {R - 2, T + 3}},
                 Blend(bg, edge, 1, 3));
        t.Pixels({{L + 2, T + 2}, {L + 1, T + 3}, {R - 4, T + 2}, {R - 3, T + 3}}, hot ? kHotInner : kTabInner);
        const AnsiString& c = tabs[size_t(i)].caption;
        TextOutA(dc, L + 5, T + 4, c.c_str(), c.Length());
    }

    if (selected >= 0 && selected < int(tabs.size())) {
        const RECT& r = tabs[size_t(selected)].rect;
        // The selected tab reaches two pixels further left and one higher than its rectangle, and
        // its right edge stands on r.right, where an unselected tab ends at R - 2.
        int L = r.left - 2, T = r.top - 1, R = r.right, B = r.bottom;
        // Filling down to and including row B wipes the frame line below the tab, so that tab and
        // page join.
        t.Fill(L + 1, T + 3, R, B + 1, kWhite);
        t.Line(L, B - 1, L, T + 2, kFrame);
        t.Line(R, T + 3, R, B, kFrame);
        t.Line(L + 2, T + 2, R - 1, T + 2, kHighlight);
        t.Line(L + 3, T + 1, R - 2, T + 1, kHighlight);
        t.Line(L + 3, T, R - 2, T, kHotEdge);
        t.Pixels({{L, T}, {R, T}}, bg);
        t.Pixels({{L + 1, T}, {L, T + 1}, {R - 1, T}, {R, T + 1}}, Blend(bg, kHotEdge, 2, 3));
        t.Pixels({{L + 2, T}, {L + 1, T + 1}, {L, T + 2}, {R - 2, T}, {R - 1, T + 1}, {R, T + 2}},
                 Blend(bg, kHotEdge, 1, 3));
        t.Pixels({{L + 2, T + 1}, {L + 1, T + 2}, {R - 2, T + 1}, {R - 1, T + 2}}, kHotInner);
        const AnsiString& c = tabs[size_t(selected)].caption;
        TextOutA(dc, L + 5, T + 3, c.c_str(), c.Length());
    }

    SetTextColor(dc, oldText);
    SetBkMode(dc, oldMode);
    // The font belongs to the caller, so it is deselected but not deleted.
    SelectObject(dc, oldFont);
}

}  // namespace xptabs

namespace {

COLORREF ParentColour(TControl* c)
{
    TWinControl* p = c->GetParent();
    // Resolved to plain RGB because Blend takes the channels apart, which a system colour index
    // would not survive.
    return ColorToRGB(p ? p->GetColor() : clBtnFace);
}

// Paints a tab or page control's face with the shared painter.
template <class C, class TabCountFn, class TabTextFn>
void PaintControl(C* c, HDC dc, TabCountFn count, TabTextFn text)
{
    std::vector<xptabs::Tab> tabs;
    for (int i = 0; i < count(); ++i) tabs.push_back(xptabs::Tab{c->TabRect(i), text(i)});
    POINT mouse{-1, -1};
    // The hot tab is worked out from where the cursor is at the moment of painting; no hover state
    // is stored.
    GetCursorPos(&mouse);
    ScreenToClient(c->GetHandle(), &mouse);
    COLORREF textColour = c->GetEnabled() ? ColorToRGB(c->Font->GetColor()) : RGB(0xA1, 0xA1, 0x92);
    xptabs::PaintTabs(dc, c->GetWidth(), c->GetHeight(), ParentColour(c), tabs, c->GetTabIndex(), mouse,
                      c->Font->GetHandle(), textColour);
}

// Both controls paint their whole face themselves: no erase, and WM_PAINT
// goes to the shared painter. True when the message was taken.
template <class Paint>
bool TakePaintMessage(HWND h, TMessage& m, Paint paint)
{
    if (m.Msg == WM_ERASEBKGND) {
        m.Result = 1;
        return true;
    }
    if (m.Msg != WM_PAINT) return false;
    PaintWindow(h, m, paint);
    return true;
}

}  // namespace

TXPTabControl::TXPTabControl(TComponent* owner) : TTabControl(owner) { SetColor(clWhite); }

void TXPTabControl::CreateParams(TCreateParams& params) { TTabControl::CreateParams(params); }

void TXPTabControl::OnPaint(HDC dc)
{
    PaintControl(
        this, dc, [this] { return TabCount(); }, [this](int i) { return TabText(i); });
}

void TXPTabControl::WndProc(TMessage& m)
{
    if (TakePaintMessage(GetHandle(), m, [this](HDC dc) { OnPaint(dc); })) return;
    // Noted before the base class sees the press, so that a change event raised from there already
    // reads the new tab. A press beside the tabs leaves the earlier value.
    if (m.Msg == WM_LBUTTONDOWN && TabCount() > 0) {
        POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        for (int i = 0; i < TabCount(); ++i)
            if (TabRect(i).Contains(p)) {
                clicked_ = i + 1;
                break;
            }
    }
    TTabControl::WndProc(m);
}

TXPPageControl::TXPPageControl(TComponent* owner) : TPageControl(owner) { SetColor(clWhite); }

void TXPPageControl::CreateParams(TCreateParams& params) { TPageControl::CreateParams(params); }

void TXPPageControl::OnPaint(HDC dc)
{
    PaintControl(
        this, dc, [this] { return TabCount(); }, [this](int i) { return TabText(i); });
}

void TXPPageControl::WndProc(TMessage& m)
{
    if (TakePaintMessage(GetHandle(), m, [this](HDC dc) { OnPaint(dc); })) return;
    TPageControl::WndProc(m);
}
