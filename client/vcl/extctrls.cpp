// Panel, paint box, image, bevel, timer, splitter, up-down buttons and
// progress bar.
#include "vcl/extctrls.h"

#include <algorithm>

// Paints and drives small controls out of plain canvas calls, window messages and mouse events.
// Most setters only store a value and invalidate; the next Paint reads the fields again and draws
// from them. The frame helper shrinks the rectangle it is given, so panel, up-down and progress
// bar can nest frames or fill what is left inside. The timer turns messages to a hidden window
// into callbacks, and the paint cycle uses one as a one-shot to merge requests. The splitter keeps
// its drag state from button press to release.
void Frame3D(TCanvas* c, TRect& r, TColor topColor, TColor bottomColor, int width)
{
    // The caller's pen is copied here and put back at the end, so drawing a frame leaves no trace
    // in the canvas's pen settings.
    TPen saved;
    saved.Assign(*c->Pen);
    c->Pen->SetWidth(1);
    c->Pen->SetStyle(psSolid);
    c->Pen->SetMode(pmCopy);
    // Each turn draws a ring one pixel thick and steps inward, stopping early once nothing is
    // left. A 10 by 6 rectangle with width 5 gets three rings, as its height goes 6, 4, 2, 0.
    for (int i = 0; i < width && r.Width() > 0 && r.Height() > 0; ++i) {
        // Lines leave out their end points: the top colour runs up the left
        // side and along the top short of the corners the bottom colour takes.
        int right = r.right - 1, bottom = r.bottom - 1;
        c->Pen->SetColor(topColor);
        c->Polyline({TPoint(r.left, bottom), TPoint(r.left, r.top), TPoint(right, r.top)});
        c->Pen->SetColor(bottomColor);
        // The last point lies one pixel outside so that the bottom-left pixel is still drawn. In a
        // 4 by 4 rectangle at the origin this line ends at (-1, 3), and pixel (0, 3) changes from
        // the top colour to the bottom one.
        c->Polyline({TPoint(right, r.top), TPoint(right, bottom), TPoint(r.left - 1, bottom)});
        r = TRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    }
    c->Pen->Assign(saved);
}

// ---- TPanel ----

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 185, 41); }

void TPanel::SetBevelOuter(TBevelCut b)
{
    bevelOuter_ = b;
    Invalidate();
}

void TPanel::SetBevelInner(TBevelCut b)
{
    bevelInner_ = b;
    Invalidate();
}

void TPanel::SetBevelWidth(int w)
{
    // Zero and negative widths become 1; a bevel is switched off through its style, not its width.
    bevelWidth_ = std::max(w, 1);
    Invalidate();
}

void TPanel::SetBorderWidth(int w)
{
    borderWidth_ = std::max(w, 0);
    Invalidate();
}

void TPanel::SetAlignment(TAlignment a)
{
    alignment_ = a;
    Invalidate();
}

void TPanel::SetBorderStyle(TBorderStyle b)
{
    // Unlike the other setters, this one affects the window's own style (see CreateParams), so a
    // repaint is not enough and an unchanged value is skipped.
    if (b == borderStyle_) return;
    borderStyle_ = b;
    FrameStyleChanged();
}

void TPanel::CreateParams(TCreateParams& p)
{
    TCustomControl::CreateParams(p);
    // A single border is the sunken client edge of the window's frame.
    if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

// Works from the outside in: every Frame3D call shrinks r, so the outer bevel, border and inner
// bevel nest, and left or right aligned text starts inside all of them. Centred text and the
// vertical position use the full client area instead.
void TPanel::Paint()
{
    TCanvas* c = Canvas;
    TRect r = GetClientRect();
    c->Brush->SetStyle(bsSolid);
    c->Brush->SetColor(color_);
    c->FillRect(r);
    if (bevelOuter_ == bvRaised || bevelOuter_ == bvLowered)
        Frame3D(c, r, bevelOuter_ == bvRaised ? clBtnHighlight : clBtnShadow,
                bevelOuter_ == bvRaised ? clBtnShadow : clBtnHighlight, bevelWidth_);
    // Both colours are the panel's own, so the border cannot be seen; it is there to move r inward
    // before the inner bevel.
    if (borderWidth_ > 0) Frame3D(c, r, color_, color_, borderWidth_);
    if (bevelInner_ == bvRaised || bevelInner_ == bvLowered)
        Frame3D(c, r, bevelInner_ == bvRaised ? clBtnHighlight : clBtnShadow,
                bevelInner_ == bvRaised ? clBtnShadow : clBtnHighlight, bevelWidth_);
    if (text_.empty()) return;
    c->Font->Assign(*font_);
    // With a clear brush the text is drawn without a filled box behind it.
    c->Brush->SetStyle(bsClear);
    TSize s = c->TextExtent(text_);
    TRect all = GetClientRect();
    int x = alignment_ == taCenter ? (all.Width() - s.cx) / 2 : alignment_ == taRightJustify ? r.right - s.cx : r.left;
    c->TextOut(x, (all.Height() - s.cy) / 2, text_);
}

// ---- TPaintBox ----

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 105, 105); }

void TPaintBox::Paint()
{
    // Font and background are set up before the handler runs, so OnPaint starts from a filled box
    // and the control's own font.
    Canvas->Font->Assign(*font_);
    Canvas->Brush->SetColor(color_);
    Canvas->FillRect(GetClientRect());
    if (OnPaint) OnPaint(this);
}

// ---- TImage ----

TImage::TImage(TComponent* owner) : TGraphicControl(owner), Picture(new TPicture)
{
    Picture->OnChange = [this](TObject*) { PictureChanged(); };
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage()
{
    // The handler captures this object, so it is taken off before the picture goes; a change
    // raised during deletion would otherwise call into an image being destroyed.
    Picture->OnChange = nullptr;
    delete Picture;
}

void TImage::PictureChanged()
{
    // An empty picture has no width and leaves the bounds alone, so an auto-sized image does not
    // collapse to nothing when cleared.
    if (autoSize_ && Picture->GetWidth() > 0) SetBounds(left_, top_, Picture->GetWidth(), Picture->GetHeight());
    Invalidate();
}

void TImage::SetStretch(bool s)
{
    stretch_ = s;
    Invalidate();
}

void TImage::SetCenter(bool c)
{
    center_ = c;
    Invalidate();
}

void TImage::SetTransparent(bool t)
{
    transparent_ = t;
    // Paint never looks at transparent_; the bitmap carries the setting and applies it when drawn.
    Picture->Bitmap->SetTransparent(t);
    Invalidate();
}

void TImage::SetAutoSize(bool a)
{
    autoSize_ = a;
    // Applies the size of a picture already loaded. Switching the option off keeps the current
    // bounds.
    PictureChanged();
}

void TImage::Paint()
{
    TCanvas* c = Canvas;
    // The parent's background goes first because the bitmap may be transparent, absent or smaller
    // than the control.
    PaintParentBackground();
    TBitmap* b = Picture->Bitmap;
    if (b->Empty()) return;
    // Stretching wins over centring, since the bitmap then fills the whole client area.
    if (stretch_) {
        c->StretchDraw(GetClientRect(), b);
        return;
    }
    // A bitmap 55 wide in a control 105 wide starts at 25. One 205 wide starts at -50, so it is
    // cropped equally on both sides.
    int x = center_ ? (width_ - b->GetWidth()) / 2 : 0;
    int y = center_ ? (height_ - b->GetHeight()) / 2 : 0;
    c->Draw(x, y, b);
}

// ---- TBevel ----

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(TBevelShape s)
{
    shape_ = s;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle s)
{
    style_ = s;
    Invalidate();
}

// The style only decides which of two colours comes first; the shape decides where they go.
// bsSpacer matches no case and shows just the parent's background.
void TBevel::Paint()
{
    TCanvas* c = Canvas;
    PaintParentBackground();
    TColor a = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor b = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
    c->Pen->SetWidth(1);
    c->Pen->SetStyle(psSolid);
    c->Pen->SetMode(pmCopy);
    // The class library's bevel: the left and top sides (with the
    // bottom-left corner) in the first colour, the right and bottom sides
    // (with the top-right corner) in the second.
    auto bevelRect = [&](const TRect& r, TColor first, TColor second) {
        c->Pen->SetColor(first);
        c->Polyline({TPoint(r.left, r.bottom), TPoint(r.left, r.top), TPoint(r.right, r.top)});
        c->Pen->SetColor(second);
        c->Polyline({TPoint(r.right, r.top), TPoint(r.right, r.bottom), TPoint(r.left, r.bottom)});
    };
    // LineTo leaves out its end point, so callers pass width_ or height_ to reach the last pixel.
    auto line = [&](TColor col, int x0, int y0, int x1, int y1) {
        c->Pen->SetColor(col);
        c->MoveTo(x0, y0);
        c->LineTo(x1, y1);
    };
    switch (shape_) {
    case bsBox: bevelRect(TRect(0, 0, width_ - 1, height_ - 1), a, b); break;
    case bsFrame:
        // Etched: the second colour one pixel in, the first over it.
        bevelRect(TRect(1, 1, width_ - 1, height_ - 1), b, b);
        // Must come second: the two outlines cross, at (48, 1) and (1, 48) in a 50 by 50 bevel,
        // and the first colour has to win there.
        bevelRect(TRect(0, 0, width_ - 2, height_ - 2), a, a);
        break;
    case bsTopLine:
        line(a, 0, 0, width_, 0);
        line(b, 0, 1, width_, 1);
        break;
    // The pair takes the last two rows inside the control, 48 and 49 for a height of 50.
    case bsBottomLine:
        line(a, 0, height_ - 2, width_, height_ - 2);
        line(b, 0, height_ - 1, width_, height_ - 1);
        break;
    case bsLeftLine:
        line(a, 0, 0, 0, height_);
        line(b, 1, 0, 1, height_);
        break;
    case bsRightLine:
        line(a, width_ - 2, 0, width_ - 2, height_);
        line(b, width_ - 1, 0, width_ - 1, height_);
        break;
    default: break;
    }
}

// ---- TTimer ----

namespace {
constexpr const char* kTimerClass = "TVclTimer";
}

TTimer::TTimer(TComponent* owner) : TComponent(owner)
{
    // The window class is shared by all timers and registered once. A failed registration leaves
    // the flag false, so the next timer tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = kTimerClass;
        registered = RegisterClassExA(&wc) != 0;
    }
    // A message-only window is never shown and exists just to receive WM_TIMER. If creation fails,
    // window_ stays null and Update does nothing, so the timer never fires.
    window_ = CreateWindowExA(0, kTimerClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (window_) SetWindowLongPtrA(window_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // enabled_ starts true and interval_ at 1000, so a new timer is already counting when the
    // constructor returns.
    Update();
}

TTimer::~TTimer()
{
    if (window_) {
        KillTimer(window_, 1);
        // The pointer is cleared before the window goes, so a message arriving during destruction
        // finds no timer to call.
        SetWindowLongPtrA(window_, GWL_USERDATA, 0);
        DestroyWindow(window_);
    }
}

LRESULT TTimer::Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER) {
        auto* t = reinterpret_cast<TTimer*>(GetWindowLongPtrA(h, GWL_USERDATA));
        // KillTimer does not take back a WM_TIMER already in the queue; running_ keeps such a late
        // one from reaching the handler after the timer was switched off.
        if (t && t->running_ && t->OnTimer) t->OnTimer(t);
        return 0;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

void TTimer::Update()
{
    if (!window_) return;
    // Stopping before starting makes any change begin a full new period. An interval of 0 leaves
    // the timer stopped even while enabled.
    KillTimer(window_, 1);
    running_ = enabled_ && interval_ > 0;
    if (running_) SetTimer(window_, 1, interval_, nullptr);
}

void TTimer::SetEnabled(bool e)
{
    // Without this check, enabling a running timer again would restart its period, and frequent
    // calls could hold it off for good.
    if (e == enabled_) return;
    enabled_ = e;
    Update();
}

void TTimer::SetInterval(UINT ms)
{
    if (ms == interval_) return;
    interval_ = ms;
    Update();
}

// ---- TPaintCycle ----

TPaintCycle::TPaintCycle(TComponent* owner, UINT intervalMs) : TComponent(owner), timer_(new TTimer(this))
{
    // A new timer starts on its own, so it is switched off before the interval is set and stays
    // idle until the first Request.
    timer_->Enabled = false;
    timer_->Interval = intervalMs;
    timer_->OnTimer = [this](TObject*) { Flush(); };
}

void TPaintCycle::Request()
{
    // Later requests do not postpone the cycle: with 100 ms, requests at 0, 30 and 90 ms give one
    // OnPaint at about 100 ms.
    if (pending_) return;
    pending_ = true;
    timer_->Enabled = true;
}

void TPaintCycle::Flush()
{
    if (!pending_) return;
    // Cleared first: painting may run the loop, and what is requested then
    // waits for the next cycle.
    pending_ = false;
    // This makes the timer one-shot. It has to come before OnPaint, or it would cancel the timer
    // that a Request made inside the handler had just started.
    timer_->Enabled = false;
    if (OnPaint) OnPaint();
}

// ---- TSplitter ----

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner)
{
    align_ = alLeft;
    cursor_ = crHSplit;
    SetBounds(0, 0, 3, 100);
}

void TSplitter::Paint()
{
    Canvas->Brush->SetColor(color_);
    Canvas->FillRect(GetClientRect());
    if (OnPaint) OnPaint(this, Canvas->Handle);
}

// Looks for a visible sibling with the same alignment whose edge touches the bar exactly. A
// left-aligned control at 0 with width 100 matches a bar at 100; a gap of one pixel gives null,
// and no drag starts.
TControl* TSplitter::FindResized() const
{
    TWinControl* p = GetParent();
    if (!p) return nullptr;
    for (int i = 0; i < p->ControlCount(); ++i) {
        TControl* c = p->Controls(i);
        if (c == this || !c->GetVisible() || c->GetAlign() != align_) continue;
        switch (align_) {
        case alLeft:
            if (c->GetLeft() + c->GetWidth() == left_) return c;
            break;
        case alRight:
            if (c->GetLeft() == left_ + width_) return c;
            break;
        case alTop:
            if (c->GetTop() + c->GetHeight() == top_) return c;
            break;
        case alBottom:
            if (c->GetTop() == top_ + height_) return c;
            break;
        default: break;
        }
    }
    return nullptr;
}

void TSplitter::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    TGraphicControl::MouseDown(b, s, x, y);
    if (b != mbLeft) return;
    control_ = FindResized();
    if (!control_) return;
    dragging_ = true;
    // Screen coordinates are kept because the bar may move along with the control it resizes,
    // which would shift client coordinates under a still pointer.
    down_ = ClientToScreen(TPoint(x, y));
    startSize_ = (align_ == alLeft || align_ == alRight) ? control_->GetWidth() : control_->GetHeight();
    // Capture keeps the moves coming once the pointer leaves the narrow bar.
    if (HWND h = GetHandle()) SetCapture(h);
}

void TSplitter::MouseMove(TShiftState s, int x, int y)
{
    TGraphicControl::MouseMove(s, x, y);
    if (!dragging_ || !control_) return;
    TPoint now = ClientToScreen(TPoint(x, y));
    int d = 0;
    // A control on the right or bottom grows when the pointer moves left or up, so the difference
    // is reversed. From a start width of 200, moving 30 left on a right-aligned bar gives 230.
    switch (align_) {
    case alLeft: d = now.x - down_.x; break;
    case alRight: d = down_.x - now.x; break;
    case alTop: d = now.y - down_.y; break;
    case alBottom: d = down_.y - now.y; break;
    default: return;
    }
    // The size is worked out from the start of the drag, not the last move, so stopping at the
    // minimum loses nothing: the edge meets the pointer again when it comes back.
    int size = std::max(minSize_, startSize_ + d);
    if (align_ == alLeft || align_ == alRight) control_->SetWidth(size);
    else control_->SetHeight(size);
}

void TSplitter::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    bool was = dragging_;
    // Cleared before the capture is released and OnMoved runs, so a move arriving meanwhile no
    // longer resizes anything.
    dragging_ = false;
    if (was) {
        ReleaseCapture();
        if (OnMoved) OnMoved(this);
    }
    TGraphicControl::MouseUp(b, s, x, y);
}

// ---- TUpDown ----

TUpDown::TUpDown(TComponent* owner) : TCustomControl(owner)
{
    clickOnMouseUp_ = false;
    SetBounds(0, 0, 17, 25);
}

void TUpDown::SetPosition(int p)
{
    // The limits are sorted first because std::clamp needs low before high; Min 100 with Max 0 is
    // treated as 0 to 100.
    p = std::clamp(p, std::min(min_, max_), std::max(min_, max_));
    position_ = p;
    // Written even when the number is unchanged, so text typed into the associate is replaced by
    // the real position.
    if (associate_) associate_->SetText(IntToStr(p));
}

void TUpDown::SetAssociate(TWinControl* a)
{
    associate_ = a;
    if (a) {
        // Docks against the associate's right edge and takes its height, keeping its own width.
        SetBounds(a->GetLeft() + a->GetWidth(), a->GetTop(), width_, a->GetHeight());
        a->SetText(IntToStr(position_));
    }
}

void TUpDown::Step(TUDBtnType b)
{
    if (OnChanging) OnChanging(this);
    int p = position_ + (b == btNext ? increment_ : -increment_);
    // With 0 to 100 and an increment of 1, going up from 100 gives 101 and wraps to 0; going down
    // from 0 wraps to 100. Without wrapping, SetPosition stops at the limit.
    if (wrap_) {
        if (p > max_) p = min_;
        if (p < min_) p = max_;
    }
    SetPosition(p);
    if (OnClick) OnClick(this, b);
}

void TUpDown::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    TCustomControl::MouseDown(b, s, x, y);
    if (b != mbLeft || !enabled_) return;
    // Like the standard control, it holds the pointer until the release.
    if (handle_) SetCapture(handle_);
    // The upper half steps up, or the right half when horizontal. At a height of 25, y from 0 to
    // 11 counts as the upper half. Paint splits the face the same way.
    bool first = orientation_ == udVertical ? y < height_ / 2 : x >= width_ / 2;
    Step(first ? btNext : btPrev);
    // The arrow shows its press, as the standard control redraws when it steps.
    Invalidate();
}

void TUpDown::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    TCustomControl::MouseUp(b, s, x, y);
    if (b != mbLeft) return;
    if (handle_ && GetCapture() == handle_) ReleaseCapture();
    Invalidate();
}

void TUpDown::Paint()
{
    TCanvas* c = Canvas;
    c->Brush->SetColor(clBtnFace);
    c->FillRect(GetClientRect());
    bool vertical = orientation_ == udVertical;
    TRect a = vertical ? TRect(0, 0, width_, height_ / 2) : TRect(width_ / 2, 0, width_, height_);
    TRect b = vertical ? TRect(0, height_ / 2, width_, height_) : TRect(0, 0, width_ / 2, height_);
    // Frame3D shrinks what it is given, so it gets copies and the arrows are centred on the full
    // halves.
    TRect fa = a, fb = b;
    Frame3D(c, fa, clBtnHighlight, clBtnShadow, 1);
    Frame3D(c, fb, clBtnHighlight, clBtnShadow, 1);
    // Arrow triangles, row by row.
    c->Brush->SetColor(enabled_ ? clBtnText : clGrayText);
    auto arrow = [&](const TRect& r, bool up, bool horizontal) {
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        // For the upper button the rows are 1, 3 and 5 pixels wide from cy - 1 down to cy + 1; the
        // lower button runs the other way.
        for (int i = 0; i < 3; ++i) {
            if (!horizontal) {
                int yy = up ? cy - 1 + i : cy + 1 - i;
                c->FillRect(TRect(cx - i, yy, cx + i + 1, yy + 1));
            } else {
                int xx = up ? cx - 1 + i : cx + 1 - i;
                c->FillRect(TRect(xx, cy - i, xx + 1, cy + i + 1));
            }
        }
    };
    arrow(a, true, !vertical);
    arrow(b, false, !vertical);
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 150, 16); }

void TProgressBar::SetPosition(int p)
{
    p = std::clamp(p, std::min(min_, max_), std::max(min_, max_));
    if (p == position_) return;
    position_ = p;
    Repaint();
}

void TProgressBar::SetMin(int m)
{
    min_ = m;
    // Moving a limit may leave the old position outside the range, so it is pulled back in before
    // the next paint uses it.
    position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
    Invalidate();
}

void TProgressBar::SetMax(int m)
{
    max_ = m;
    position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
    Invalidate();
}

void TProgressBar::Paint()
{
    TCanvas* c = Canvas;
    TRect r = GetClientRect();
    Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
    c->Brush->SetColor(clBtnFace);
    c->FillRect(r);
    const int range = max_ - min_;
    // An empty or reversed range has no share to show, and returning here also avoids dividing by
    // zero.
    if (range <= 0 || r.right <= r.left) return;
    // The product is taken in 64 bits so that large ranges do not overflow. At the default width
    // of 150 the inside is 148, and position 25 of 100 fills 37 pixels.
    const int filled = int(int64_t(r.right - r.left) * (position_ - min_) / range);
    c->Brush->SetColor(clHighlight);
    c->FillRect(TRect(r.left, r.top, r.left + filled, r.bottom));
}
