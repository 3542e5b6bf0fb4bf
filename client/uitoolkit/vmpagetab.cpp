/*
 * Keeps a row of titles, lays them out between two spin buttons and paints them. Titles, font and
 * slope feed widths_; CalculateTabRects turns widths_ and first_ into rects_ and last_, and both
 * painting and mouse hits read those. A change of first_ or active_ therefore has to be followed
 * by CalculateTabRects and then PaintTitles. Without a window the painting is skipped, but the
 * state still changes, and Paint measures and lays out everything again.
 */
#include "uitoolkit/vmpagetab.h"

#include "platform/windows/keys.h"

#include <cstdlib>

namespace {

// The dialog-code query and its "wants the arrow keys" answer.
constexpr UINT kGetDlgCode = 0x0087;
constexpr LRESULT kWantArrows = 0x0001;

// c lightened by p percent: each channel moves toward 255.
COLORREF Lighten(COLORREF c, int p)
{
    p = std::clamp(p, 0, 100);
    auto ch = [p](int v) { return v + (255 - v) * p / 100; };
    return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

// The right and bottom edges are outside, so of two tabs sharing an edge only one is hit.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

TVMPageTab::TVMPageTab(TComponent* owner) : TCustomControl(owner), titles_(new TStringList)
{
    color_ = clBackground;
    Font->SetName("Tahoma");
    Font->SetSize(9);
    TFontStyles bold;
    bold << fsBold;
    Font->SetStyle(bold);
    Font->SetColor(clWhite);
    Font->SetCharset(BYTE(DEFAULT_CHARSET));
    SetBounds(0, 0, 188, 24);
    // The spin buttons depend on the font height and on the control's size, so this comes after
    // both are set.
    UpdateSpinRects();
}

TVMPageTab::~TVMPageTab() = default;

// GetTitles hands out the list itself, so a caller can add titles past kMaxTitles; the clamp keeps
// indexes inside widths_ and rects_.
int TVMPageTab::TitleCount() const { return std::min(titles_->GetCount(), kMaxTitles); }

// The font's pixel height; the strip is laid out for a font given in points
// (negative height), and a positive one counts the same.
int TVMPageTab::FontPixels() const { return std::abs(Font->GetHeight()); }

// Each spin button is as wide as the font is high. With a 12-pixel font and a 188 x 24 strip they
// cover x 0 to 12 and 176 to 188, and the left arrow has its tip at (4, 12) and its base at x = 8.
// The pressed arrows are the same shapes moved one pixel outward.
void TVMPageTab::UpdateSpinRects()
{
    int h = FontPixels(), W = width_, H = height_;
    leftSpin_ = RECT{0, 0, h, H};
    rightSpin_ = RECT{W - h, 0, W, H};
    int c = (leftSpin_.right - leftSpin_.left) >> 1, m = H >> 1;
    leftArrow_ = {POINT{c - 2, m}, POINT{c + 2, m - 4}, POINT{c + 2, m + 4}};
    c = W - ((rightSpin_.right - rightSpin_.left) >> 1);
    rightArrow_ = {POINT{c + 2, m}, POINT{c - 2, m - 4}, POINT{c - 2, m + 4}};
    for (int k = 0; k < 3; ++k) {
        leftArrowDown_[size_t(k)] = POINT{leftArrow_[size_t(k)].x - 1, leftArrow_[size_t(k)].y};
        rightArrowDown_[size_t(k)] = POINT{rightArrow_[size_t(k)].x + 1, rightArrow_[size_t(k)].y};
    }
}

bool TVMPageTab::CanDraw() { return HandleAllocated() && Canvas->GetHandle(); }

// ---- titles ----

void TVMPageTab::AddTitle(const char* title)
{
    if (!title || titles_->GetCount() >= kMaxTitles) return;
    titles_->Add(title);
    CalculateTitlesWidth();
    PaintTitles();
}

void TVMPageTab::ClearTitle()
{
    titles_->Clear();
    // The first title added afterwards becomes the active one, because active_ is already 0;
    // OnTitleChange is not raised for it.
    first_ = last_ = active_ = 0;
    CalculateTitlesWidth();
    PaintTitles();
}

void TVMPageTab::SetTitles(TStrings* titles)
{
    if (!titles) return;
    // Only as many titles as the strip has room for are kept: the rest would
    // have no place in the layout tables.
    titles_->BeginUpdate();
    titles_->Clear();
    for (int i = 0; i < titles->GetCount() && i < kMaxTitles; ++i) titles_->Add(titles->Get(i));
    titles_->EndUpdate();
    first_ = last_ = active_ = 0;
    CalculateTitlesWidth();
    PaintTitles();
}

void TVMPageTab::CalculateTitlesWidth()
{
    int n = TitleCount();
    for (int i = 0; i < n; ++i) widths_[size_t(i)] = MeasureText(Font, titles_->Get(i));
    CalculateTabRects();
}

// The tab before first_ gets only a strip as wide as the slope beside the left spin button, so
// that it can still be clicked. The others follow edge to edge, text width + 4 * slope + 8 wide.
// With slope 4, a 12-pixel font, width 188 and texts of 50 pixels, the tabs cover 16 to 90, 90 to
// 164 and 164 to 238; the third is cut at 172 and last_ becomes 3.
void TVMPageTab::CalculateTabRects()
{
    UpdateSpinRects();
    int n = TitleCount(), s = slope_, H = height_;
    int clip = rightSpin_.left - s;
    last_ = n;
    for (int i = first_ - 1; i < n; ++i) {
        if (i < 0) continue;
        RECT& r = rects_[size_t(i)];
        if (i == first_ - 1) {
            r = RECT{leftSpin_.right, 0, leftSpin_.right + s, H};
        } else {
            int left = i == first_ ? leftSpin_.right + s : rects_[size_t(i - 1)].right;
            r = RECT{left, 0, left + widths_[size_t(i)] + 4 * s + 8, H};
        }
        if (r.right > clip) {
            r.right = clip;
            last_ = i + 1;
            break;
        }
    }
}

// Walks back from the active tab, taking each tab's width off the room, and makes the last one
// that fitted the first. With room 168, tabs counted as 66 and tab 5 active, tabs 5 and 4 leave
// 102 and 36, tab 3 would leave -30, so first_ becomes 4.
void TVMPageTab::BringIntoViewFromRight()
{
    int s = slope_, room = rightSpin_.left - 2 * s, j = active_;
    for (; j >= 0; --j) {
        room -= widths_[size_t(j)] + 4 * s;
        if (room < leftSpin_.right) break;
    }
    first_ = j >= 0 ? j + 1 : 0;
    // A tab too wide for the whole strip ends the walk at once, which would put first_ one past
    // it.
    if (first_ > active_) first_ = active_;
}

void TVMPageTab::SetActiveTabItem(int i)
{
    if (i == active_ || i < 0 || i >= TitleCount()) return;
    active_ = i;
    // Measured and laid out first, so that last_ is up to date when it is compared below.
    CalculateTitlesWidth();
    if (active_ < first_) first_ = active_;
    else if (active_ >= last_) BringIntoViewFromRight();
    // The event comes before the new layout and painting here, but after them in MouseDown;
    // active_ holds the new index in both cases.
    if (OnTitleChange) OnTitleChange(this, active_);
    CalculateTabRects();
    PaintTitles();
}

// ---- look ----

void TVMPageTab::SetColor(TColor c)
{
    if (c == color_) return;
    color_ = c;
    PaintTitles();
}

void TVMPageTab::SetSlope(int s)
{
    if (s == slope_) return;
    slope_ = s;
    // The rectangles follow the slope at once, so clicks and the picture agree.
    CalculateTabRects();
    PaintTitles();
}

void TVMPageTab::SetFont(TFont* font)
{
    if (!font) return;
    Font->Assign(*font);
    CalculateTitlesWidth();
    PaintTitles();
}

void TVMPageTab::SetFontColor(TColor c)
{
    Font->SetColor(c);
    PaintTitles();
}

void TVMPageTab::SetActiveFontColor(TColor c)
{
    if (c == activeFontColor_) return;
    activeFontColor_ = c;
    // The tab before first_ shows no text, so the text colour does not matter there, while
    // SetActiveButtonColor includes it.
    if (first_ <= active_ && active_ < last_) PaintActiveTitle();
}

void TVMPageTab::SetActiveButtonColor(TColor c)
{
    if (c == activeButtonColor_) return;
    activeButtonColor_ = c;
    if (first_ - 1 <= active_ && active_ < last_) PaintActiveTitle();
}

void TVMPageTab::SetBorderColor(TColor c)
{
    if (c == borderColor_) return;
    borderColor_ = c;
    // The border colour is used by the spin buttons and the tabs, so everything is painted. Paint
    // uses the canvas before its own parts test for a window, hence the test here.
    if (CanDraw()) Paint();
}

void TVMPageTab::SetButtonColor(TColor c)
{
    if (c == buttonColor_) return;
    buttonColor_ = c;
    if (CanDraw()) Paint();
}

void TVMPageTab::SetArrowColor(TColor c)
{
    if (c == arrowColor_) return;
    arrowColor_ = c;
    PaintSpinButtons();
}

// ---- painting ----

void TVMPageTab::Paint()
{
    Canvas->Pen->SetWidth(1);
    UpdateSpinRects();
    PaintSpinButtons();
    // Measuring on every paint also catches titles changed directly in the list that GetTitles
    // returns.
    CalculateTitlesWidth();
    PaintTitles();
}

void TVMPageTab::PaintSpinButtons()
{
    if (!CanDraw()) return;
    TCanvas* c = Canvas;
    c->Pen->SetStyle(psSolid);
    c->Pen->SetWidth(1);
    c->Pen->SetColor(borderColor_);
    c->Brush->SetStyle(bsSolid);
    c->Brush->SetColor(buttonColor_);
    c->Rectangle(TRect(leftSpin_));
    c->Rectangle(TRect(rightSpin_));
    c->Pen->SetColor(arrowColor_);
    c->Brush->SetColor(arrowColor_);
    auto poly = [c](const std::array<POINT, 3>& p) {
        c->Polygon({TPoint(p[0]), TPoint(p[1]), TPoint(p[2])});
    };
    // pressedSpin_ is 0 for the left button, 1 for the right one and 255 for neither.
    poly(pressedSpin_ == 0 ? leftArrowDown_ : leftArrow_);
    poly(pressedSpin_ == 1 ? rightArrowDown_ : rightArrow_);
}

// Draws with the pen and brush the caller has set. The top reaches one slope past the rectangle on
// both sides, so neighbours overlap and the active tab has to be drawn last.
void TVMPageTab::DrawTitle(int i, bool active)
{
    TCanvas* c = Canvas;
    const RECT& r = rects_[size_t(i)];
    int s = slope_, h = FontPixels();
    c->Polygon({TPoint(r.left - s, r.top), TPoint(r.right + s, r.top), TPoint(r.right - s, r.bottom),
                TPoint(r.left + s, r.bottom)});
    if (active && s == 0) {
        int mid = (r.top + r.bottom) / 2, span = std::max<int>(r.bottom - r.top, 1);
        COLORREF base = ColorToRGB(buttonColor_);
        HDC dc = c->GetHandle();
        // Rows get lighter away from the middle: in a tab 24 high the middle is row 12 with the
        // plain button colour, and row 1 is lightened by 11 * 80 / 24 = 36 percent.
        auto row = [&](int y) {
            HPEN pen = CreatePen(PS_SOLID, 1, Lighten(base, std::abs(y - mid) * 80 / span));
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, r.left, y, nullptr);
            LineTo(dc, r.right, y);
            SelectObject(dc, old);
            DeleteObject(pen);
        };
        for (int y = mid; y >= r.top + 1; --y) row(y);
        for (int y = mid; y <= r.bottom - 1; ++y) row(y);
    }
    TBrushStyle oldStyle = c->Brush->GetStyle();
    c->Brush->SetStyle(bsClear);
    AnsiString title = titles_->Get(i);
    int y = r.top + (r.bottom - r.top - h) / 2;
    // For an uncut tab both formulas agree: with slope 4 and a text of 50 the tab is 74 wide and
    // either way the text starts 12 pixels in. In a tab cut at the right, an inactive title keeps
    // that start, while the active one is centred in what is left.
    int x = active ? r.left + ((r.right - r.left - widths_[size_t(i)]) >> 1) : r.left + 2 * s + 4;
    c->TextRect(TRect(r), x, y, title);
    c->Brush->SetStyle(oldStyle);
}

void TVMPageTab::PaintTitles()
{
    if (!CanDraw()) return;
    TCanvas* c = Canvas;
    c->Brush->SetStyle(bsSolid);
    c->Brush->SetColor(color_);
    c->FillRect(TRect(leftSpin_.right, 0, rightSpin_.left, height_));
    c->Font->Assign(*Font);
    int s = slope_;
    for (int i = first_ - 1; i <= last_ - 1; ++i) {
        if (i < 0 || i == active_) continue;
        c->Pen->SetStyle(psSolid);
        c->Pen->SetColor(borderColor_);
        c->Brush->SetStyle(bsSolid);
        c->Brush->SetColor(buttonColor_);
        if (i >= first_) {
            DrawTitle(i, false);
        } else if (s != 0) {
            // The triangle is the part of the scrolled-out tab's slanted right edge that reaches
            // past the left spin button. With slope 0 it would have no width.
            int e = leftSpin_.right;
            c->Polygon({TPoint(e, leftSpin_.top), TPoint(e + 2 * s, leftSpin_.top), TPoint(e, leftSpin_.bottom)});
        }
    }
    c->Brush->SetStyle(bsSolid);
    if (first_ - 1 <= active_ && active_ < last_) PaintActiveTitle();
}

void TVMPageTab::PaintActiveTitle()
{
    if (!(first_ - 1 <= active_ && active_ < last_) || active_ >= TitleCount() || !CanDraw()) return;
    TCanvas* c = Canvas;
    c->Pen->SetStyle(psSolid);
    c->Pen->SetColor(activeButtonColor_);
    c->Brush->SetStyle(bsSolid);
    c->Brush->SetColor(activeButtonColor_);
    int s = slope_;
    if (active_ == first_ - 1) {
        int e = leftSpin_.right;
        c->Polygon({TPoint(e, leftSpin_.top), TPoint(e + 2 * s, leftSpin_.top), TPoint(e, leftSpin_.bottom)});
        return;
    }
    c->Font->Assign(*Font);
    c->Font->SetColor(activeFontColor_);
    DrawTitle(active_, true);
}

// ---- input ----

void TVMPageTab::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    int s = slope_;
    if (Inside(leftSpin_, x, y)) {
        pressedSpin_ = 0;
        PaintSpinButtons();
        if (first_ > 0) {
            --first_;
            CalculateTabRects();
            PaintTitles();
        }
        return;
    }
    if (Inside(rightSpin_, x, y)) {
        pressedSpin_ = 1;
        PaintSpinButtons();
        int k = last_ - 1;
        // Scrolls only while the last laid-out tab comes too near the right spin button. With
        // slope 4 and the button at 176, a 50-pixel text in a tab starting at 164 gives 250 and
        // scrolls; one starting at 90 gives exactly 176 and does not.
        if (k >= 0 && k >= first_ - 1 && rects_[size_t(k)].left + widths_[size_t(k)] + 9 * s > rightSpin_.left) {
            ++first_;
            CalculateTabRects();
            PaintTitles();
        }
        return;
    }
    int hit = -1;
    // Starts at the strip of the tab before first_, so that a click on it selects that tab and
    // scrolls back by one.
    for (int i = std::max(first_ - 1, 0); i <= last_ - 1; ++i)
        if (Inside(rects_[size_t(i)], x, y)) {
            hit = i;
            break;
        }
    if (hit < 0 || hit == active_) return;
    active_ = hit;
    if (hit == first_ - 1) first_ = hit;
    else if (hit == last_ - 1 && rects_[size_t(hit)].left + widths_[size_t(hit)] + 5 * s > rightSpin_.left)
        BringIntoViewFromRight();
    CalculateTabRects();
    PaintTitles();
    if (OnTitleChange) OnTitleChange(this, active_);
}

void TVMPageTab::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseUp(button, shift, x, y);
    pressedSpin_ = 255;
    PaintSpinButtons();
}

// The arrow keys scroll the row and leave the active tab alone. The right key uses a smaller
// margin than the spin button, 5 slopes instead of 9.
void TVMPageTab::KeyDown(WORD& key, TShiftState)
{
    int s = slope_;
    if (key == VK_LEFT) {
        if (first_ >= 1) {
            --first_;
            CalculateTabRects();
            PaintTitles();
        }
    } else if (key == VK_RIGHT) {
        int k = last_ - 1;
        if (k >= 0 && k >= first_ - 1 && rects_[size_t(k)].left + widths_[size_t(k)] + 5 * s > rightSpin_.left) {
            ++first_;
            CalculateTabRects();
            PaintTitles();
        }
    }
}

bool TVMPageTab::DoKeyDown(WORD& key, TShiftState shift)
{
    if (!TCustomControl::DoKeyDown(key, shift)) return false;
    KeyDown(key, shift);
    return true;
}

bool TVMPageTab::WantsKey(WORD key) const { return key == VK_LEFT || key == VK_RIGHT; }

void TVMPageTab::WndProc(TMessage& m)
{
    TCustomControl::WndProc(m);
    // Set after the base procedure, so that this answer stands; without it a dialog would use the
    // arrow keys to move the focus.
    if (m.Msg == kGetDlgCode) m.Result = kWantArrows;
}
