// Class library tool bar, painted by the class library itself.
#include "vcl/toolbar.h"

#include <algorithm>

// ---- TToolButton ----

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) { SetBoundsQuiet(0, 0, 23, 22); }

// A bar that dies first sets parent_ to null, so ToolBar() then returns null and nothing is called
// on it.
TToolButton::~TToolButton()
{
    if (TToolBar* bar = ToolBar()) bar->RemoveButton(this);
}

// Null both without a parent and when the parent is some other kind of control, so callers test
// the result.
TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(parent_); }

// ToolBar() reads parent_, so the old bar must be asked before the base call changes it and the
// new bar after.
void TToolButton::SetParent(TWinControl* parent)
{
    if (parent == parent_) return;
    if (TToolBar* old = ToolBar()) old->RemoveButton(this);
    TGraphicControl::SetParent(parent);
    if (TToolBar* bar = ToolBar()) bar->AddButton(this);
}

// Pass true when the change can move or resize buttons, false when only the looks differ. Without
// a bar there is nothing to update.
void TToolButton::Changed(bool relayout)
{
    TToolBar* bar = ToolBar();
    if (!bar) return;
    if (relayout) bar->Relayout();
    bar->Redraw();
}

void TToolButton::SetVisible(bool v)
{
    if (v == visible_) return;
    visible_ = v;
    Changed(true);
}

void TToolButton::SetEnabled(bool e)
{
    if (e == enabled_) return;
    enabled_ = e;
    Changed(false);
}

void TToolButton::SetText(AnsiString t)
{
    text_ = std::move(t);
    TToolBar* bar = ToolBar();
    // The text affects button sizes only while captions are shown.
    Changed(bar && bar->showCaptions_);
}

// A group is an unbroken run of grouped tbsCheck buttons around this one. With grouped checks at
// 0, 2 and 3 and a separator at 1, pressing 3 raises 2 but not 0.
void TToolButton::SetDown(bool d)
{
    if (d == down_) return;
    down_ = d;
    // Down in a group raises the others of the group.
    if (d && grouped_)
        if (TToolBar* bar = ToolBar()) {
            int i = GetIndex();
            auto inGroup = [&](int k) {
                TToolButton* o = bar->buttons_[size_t(k)];
                return o->grouped_ && o->style_ == tbsCheck;
            };
            // Writes down_ directly instead of calling SetDown, so the neighbours do not each
            // trigger a redraw; the Changed call below repaints the whole bar once.
            for (int k = i - 1; k >= 0 && inGroup(k); --k) bar->buttons_[size_t(k)]->down_ = false;
            for (int k = i + 1; k < bar->ButtonCount() && inGroup(k); ++k) bar->buttons_[size_t(k)]->down_ = false;
        }
    Changed(false);
}

void TToolButton::SetStyle(TToolButtonStyle s)
{
    if (s == style_) return;
    style_ = s;
    // Separators and dividers keep their own width in Relayout, while other buttons get the common
    // one, so they start from a narrow 8 pixels here.
    if (s == tbsSeparator || s == tbsDivider) SetBoundsQuiet(left_, top_, 8, height_);
    Changed(true);
}

void TToolButton::SetWrap(bool w)
{
    if (w == wrap_) return;
    wrap_ = w;
    Changed(true);
}

void TToolButton::SetImageIndex(int i)
{
    if (i == imageIndex_) return;
    imageIndex_ = i;
    Changed(false);
}

void TToolButton::SetMarked(bool m)
{
    marked_ = m;
    Changed(false);
}

void TToolButton::SetIndeterminate(bool i)
{
    indeterminate_ = i;
    Changed(false);
}

int TToolButton::GetIndex() const
{
    TToolBar* bar = ToolBar();
    if (!bar) return -1;
    auto it = std::find(bar->buttons_.begin(), bar->buttons_.end(), this);
    return it == bar->buttons_.end() ? -1 : int(it - bar->buttons_.begin());
}

// The down state changes before the base Click, so code run by the click sees the new state. The
// base is called even when a grouped button stays down.
void TToolButton::Click()
{
    if (style_ == tbsCheck) {
        // A grouped button that is down stays down unless the group may be
        // all up.
        if (!down_) SetDown(true);
        else if (!grouped_ || allowAllUp_) SetDown(false);
    }
    TGraphicControl::Click();
}

// ---- TToolBar ----

TToolBar::TToolBar(TComponent* owner) : TCustomControl(owner)
{
    SetBounds(0, 0, 150, 29);
    align_ = alTop;
}

TToolBar::~TToolBar()
{
    // The buttons outlive the bar (their owner frees them); they leave it now.
    for (TToolButton* b : buttons_) b->parent_ = nullptr;
    buttons_.clear();
    hot_ = pressed_ = nullptr;
}

void TToolBar::AddButton(TToolButton* b)
{
    // A button already in the list is not added twice, which would lay it out and paint it twice.
    if (std::find(buttons_.begin(), buttons_.end(), b) == buttons_.end()) buttons_.push_back(b);
    Relayout();
    Redraw();
}

// Also drops the hot and pressed pointers, so later mouse messages cannot reach a button that has
// left; MouseUp then finds no press and stops.
void TToolBar::RemoveButton(TToolButton* b)
{
    buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), b), buttons_.end());
    if (hot_ == b) hot_ = nullptr;
    if (pressed_ == b) pressed_ = nullptr;
    Relayout();
    Redraw();
}

// The image list is not owned here. When it is destroyed the pointer must go, because Relayout and
// DrawButton would otherwise use it.
void TToolBar::Notification(TComponent* component, TOperation operation)
{
    TCustomControl::Notification(component, operation);
    if (operation == opRemove && component == images_) {
        images_ = nullptr;
        Redraw();
    }
}

void TToolBar::SetButtonWidth(int w)
{
    buttonWidth_ = std::max(w, 0);
    Relayout();
    Redraw();
}

void TToolBar::SetButtonHeight(int h)
{
    buttonHeight_ = std::max(h, 0);
    Relayout();
    Redraw();
}

void TToolBar::SetFlat(bool f)
{
    flat_ = f;
    Redraw();
}

void TToolBar::SetShowCaptions(bool s)
{
    showCaptions_ = s;
    Relayout();
    Redraw();
}

void TToolBar::SetList(bool l)
{
    list_ = l;
    Relayout();
    Redraw();
}

void TToolBar::SetWrapable(bool w)
{
    wrapable_ = w;
    Relayout();
    Redraw();
}

void TToolBar::SetIndent(int i)
{
    indent_ = std::max(i, 0);
    Relayout();
    Redraw();
}

void TToolBar::SetTransparent(bool t)
{
    transparent_ = t;
    Redraw();
}

void TToolBar::SetImages(TCustomImageList* list)
{
    // Unregister from the old list before registering with the new one, so that Notification is
    // asked for only on behalf of the list in use.
    if (images_) images_->RemoveFreeNotification(this);
    images_ = list;
    if (images_) images_->FreeNotification(this);
    Relayout();
    Redraw();
}

void TToolBar::FontChanged()
{
    TCustomControl::FontChanged();
    Relayout();
}

// Update paints at once instead of waiting for the next WM_PAINT. Before the window exists there
// is nothing to paint.
void TToolBar::Redraw()
{
    if (!HandleAllocated()) return;
    Invalidate();
    Update();
}

void TToolBar::Relayout()
{
    // Size of a button: at least ButtonWidth x ButtonHeight, and large
    // enough for the widest caption with its image when captions show.
    int w = buttonWidth_, h = buttonHeight_;
    int imgW = images_ ? images_->GetWidth() : 0, imgH = images_ ? images_->GetHeight() : 0;
    if (showCaptions_) {
        TCanvas measure;
        // A memory DC lets the layout run before the bar has a window. The canvas lets go of it
        // below, before it is deleted.
        HDC dc = CreateCompatibleDC(nullptr);
        measure.SetHandle(dc);
        measure.Font->Assign(*Font);
        int textW = 0, textH = measure.TextHeight("Wg");
        for (TToolButton* b : buttons_)
            if (b->style_ != tbsSeparator && b->style_ != tbsDivider)
                textW = std::max(textW, measure.TextWidth(b->text_));
        measure.SetHandle(nullptr);
        DeleteDC(dc);
        if (list_) {
            // Image beside text: a 16 pixel image and 40 pixel text need 16 + 4 + 40 + 8 = 68.
            // Stacked, as in the other branch, the width is the larger of the two plus 8, here 48.
            // DrawButton uses the same gaps of 4 and 3.
            w = std::max(w, imgW + (imgW ? 4 : 0) + textW + 8);
            h = std::max(h, std::max(imgH, textH) + 6);
        } else {
            w = std::max(w, std::max(imgW, textW) + 8);
            h = std::max(h, imgH + (imgW ? 3 : 0) + textH + 6);
        }
    }
    int x = indent_, y = 0, rowH = h;
    int limit = GetClientWidth();
    for (TToolButton* b : buttons_) {
        // Hidden buttons take no space and keep their old bounds, which is why ButtonAt checks
        // visible_ as well.
        if (!b->visible_) continue;
        bool separator = b->style_ == tbsSeparator || b->style_ == tbsDivider;
        int bw = separator ? b->width_ : w;
        // Testing x > indent_ keeps a button wider than the bar from leaving an empty row before
        // it, and separators never start a new row this way. With a limit of 150, no indent and 23
        // pixel buttons, six end at 138; the seventh would reach 161 and goes to the next row.
        if (wrapable_ && x > indent_ && x + bw > limit && !separator) {
            x = indent_;
            y += rowH;
        }
        b->SetBoundsQuiet(x, y, bw, h);
        x += bw;
        // An explicit wrap ends the row after this button, even when wrapable_ is off.
        if (b->wrap_) {
            x = indent_;
            y += rowH;
        }
    }
}

TToolButton* TToolBar::ButtonAt(int x, int y) const
{
    for (TToolButton* b : buttons_)
        if (b->visible_ && b->GetBoundsRect().Contains(TPoint(x, y))) return b;
    return nullptr;
}

// A pressed button counts as selected only while the pointer is over it. Disabling the bar
// disables each button's look and suppresses the hot state.
TCustomDrawState TToolBar::StateOf(TToolButton* b) const
{
    TCustomDrawState s;
    if (b == pressed_ && pressedInside_) s << cdsSelected;
    if (b->down_) s << cdsChecked;
    if (b == hot_ && b->enabled_ && enabled_) s << cdsHot;
    if (!b->enabled_ || !enabled_) s << cdsDisabled << cdsGrayed;
    if (b->marked_) s << cdsMarked;
    if (b->indeterminate_) s << cdsIndeterminate;
    return s;
}

// The simple event fires only before painting; the advanced one fires at each stage, and runs
// second, so it sees the simple handler's answer and has the last word. The result says whether
// the default drawing should go ahead.
bool TToolBar::Stage(const TRect& r, TCustomDrawStage stage)
{
    bool defaultDraw = true;
    if (stage == cdPrePaint && OnCustomDraw) OnCustomDraw(this, r, defaultDraw);
    if (OnAdvancedCustomDraw) OnAdvancedCustomDraw(this, r, stage, defaultDraw);
    return defaultDraw;
}

// Same order as Stage. The advanced handler can also set flags, which DrawButton reads to leave
// out edges or the pressed offset.
bool TToolBar::ButtonStage(TToolButton* b, TCustomDrawState state, TCustomDrawStage stage, TTBCustomDrawFlags& flags)
{
    bool defaultDraw = true;
    if (stage == cdPrePaint && OnCustomDrawButton) OnCustomDrawButton(this, b, state, defaultDraw);
    if (OnAdvancedCustomDrawButton) OnAdvancedCustomDrawButton(this, b, state, stage, flags, defaultDraw);
    return defaultDraw;
}

void TToolBar::Paint()
{
    TRect r = GetClientRect();
    if (Stage(r, cdPreErase)) {
        Canvas->Brush->Style = bsSolid;
        Canvas->Brush->Color = color_;
        Canvas->FillRect(r);
    }
    Stage(r, cdPostErase);
    // A handler that takes over here replaces the buttons too, and the post-paint stage is
    // skipped.
    if (!Stage(r, cdPrePaint)) return;
    // Loops over a copy, since a drawing handler that adds or removes buttons would invalidate
    // iterators into buttons_.
    for (TToolButton* b : std::vector<TToolButton*>(buttons_)) {
        if (!b->visible_) continue;
        TCustomDrawState state = StateOf(b);
        TTBCustomDrawFlags flags;
        if (ButtonStage(b, state, cdPrePaint, flags)) DrawButton(b, state, flags);
        // Runs even when the handler refused the default drawing; its result is not used.
        ButtonStage(b, state, cdPostPaint, flags);
    }
    Stage(r, cdPostPaint);
}

void TToolBar::DrawButton(TToolButton* b, TCustomDrawState state, TTBCustomDrawFlags flags)
{
    TRect r = b->GetBoundsRect();
    TCanvas* c = Canvas;
    auto line = [c](TColor colour, int x0, int y0, int x1, int y1) {
        c->Pen->Color = colour;
        c->MoveTo(x0, y0);
        c->LineTo(x1, y1);
    };
    if (b->style_ == tbsSeparator || b->style_ == tbsDivider) {
        // An etched line down the middle (a flat bar's separator).
        if (flat_ || b->style_ == tbsDivider) {
            int x = r.left + r.Width() / 2 - 1;
            line(clBtnShadow, x, r.top + 1, x, r.bottom - 1);
            line(clBtnHighlight, x + 1, r.top + 1, x + 1, r.bottom - 1);
        }
        return;
    }
    bool pressed = state.Contains(cdsSelected);
    bool checked = state.Contains(cdsChecked);
    bool hot = state.Contains(cdsHot);
    bool disabled = state.Contains(cdsDisabled);
    // A button that is down but neither pressed nor hot gets a light face, which sets it apart
    // from one being pressed.
    if (checked && !pressed && !hot) {
        c->Brush->Style = bsSolid;
        c->Brush->Color = clBtnHighlight;
        c->FillRect(TRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1));
    }
    if (!flags.Contains(tbNoEdges)) {
        bool sunken = pressed || checked;
        // On a flat bar a raised edge appears only under the pointer; otherwise each button that
        // is not sunken has one.
        bool raised = !sunken && (hot || !flat_);
        if (sunken || raised) {
            TColor tl = sunken ? clBtnShadow : clBtnHighlight;
            TColor br = sunken ? clBtnHighlight : clBtnShadow;
            line(tl, r.left, r.bottom - 1, r.left, r.top);
            line(tl, r.left, r.top, r.right - 1, r.top);
            line(br, r.right - 1, r.top, r.right - 1, r.bottom - 1);
            // Ends at r.left - 1 because LineTo leaves out its last point; the line still reaches
            // the left edge.
            line(br, r.right - 1, r.bottom - 1, r.left - 1, r.bottom - 1);
        }
    }
    int shift = (pressed || checked) && !flags.Contains(tbNoOffset) ? 1 : 0;
    // The index is checked against the current list, as it may be -1 or past the end of a list
    // assigned later.
    bool image = images_ && b->imageIndex_ >= 0 && b->imageIndex_ < images_->GetCount();
    int imgW = image ? images_->GetWidth() : 0, imgH = image ? images_->GetHeight() : 0;
    bool caption = showCaptions_ && !b->text_.empty();
    c->Font->Assign(*Font);
    int textW = caption ? c->TextWidth(b->text_) : 0;
    int textH = caption ? c->TextHeight(b->text_) : 0;
    int ix, iy, tx, ty;
    if (list_) {
        // Image, gap and text are centred as one block: 16 + 4 + 40 = 60 in a 68 pixel button puts
        // the image 4 pixels in and the text 24. The gap counts only when both are present.
        int total = imgW + (image && caption ? 4 : 0) + textW;
        ix = r.left + (r.Width() - total) / 2;
        iy = r.top + (r.Height() - imgH) / 2;
        tx = ix + imgW + (image && caption ? 4 : 0);
        ty = r.top + (r.Height() - textH) / 2;
    } else {
        int total = imgH + (image && caption ? 3 : 0) + textH;
        ix = r.left + (r.Width() - imgW) / 2;
        iy = r.top + (r.Height() - total) / 2;
        tx = r.left + (r.Width() - textW) / 2;
        ty = iy + imgH + (image && caption ? 3 : 0);
    }
    if (image) images_->Draw(c, ix + shift, iy + shift, b->imageIndex_, !disabled);
    if (caption) {
        c->Brush->Style = bsClear;
        // Disabled text looks engraved: a light copy one pixel down and right, then grey text over
        // it.
        if (disabled) {
            c->Font->Color = clBtnHighlight;
            c->TextOut(tx + 1, ty + 1, b->text_);
            c->Font->Color = clGrayText;
        }
        c->TextOut(tx + shift, ty + shift, b->text_);
        c->Brush->Style = bsSolid;
    }
}

void TToolBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !enabled_) return;
    TToolButton* b = ButtonAt(x, y);
    if (!b || !b->enabled_ || b->style_ == tbsSeparator || b->style_ == tbsDivider) return;
    pressed_ = b;
    pressedInside_ = true;
    // With the mouse captured, the release arrives here even when the pointer has left the bar, so
    // a press cannot get stuck.
    SetCapture(handle_);
    Redraw();
}

void TToolBar::MouseMove(TShiftState shift, int x, int y)
{
    TCustomControl::MouseMove(shift, x, y);
    TToolButton* b = ButtonAt(x, y);
    if (b && (b->style_ == tbsSeparator || b->style_ == tbsDivider)) b = nullptr;
    // While a button is held, leaving it shows it raised and returning shows it pressed again. The
    // bar is redrawn only when the hot button or this flag changes, not for each move.
    bool inside = pressed_ && b == pressed_;
    if (b != hot_ || inside != pressedInside_) {
        hot_ = b;
        pressedInside_ = inside;
        Redraw();
    }
}

void TToolBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseUp(button, shift, x, y);
    if (button != mbLeft || !pressed_) return;
    TToolButton* b = pressed_;
    // It counts as a click only when the button is released over the one that was pressed;
    // dragging off cancels it.
    bool clicked = ButtonAt(x, y) == b;
    pressed_ = nullptr;
    pressedInside_ = false;
    if (GetCapture() == handle_) ReleaseCapture();
    Redraw();
    // Last on purpose: press state and capture are already cleared, so a click handler that opens
    // a window or changes the bar starts from an idle state.
    if (clicked) b->Click();
}

void TToolBar::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_ERASEBKGND:
        // Paint covers every pixel (its erase stages included).
        m.Result = 1;
        return;
    // No mouse move arrives after the pointer leaves, so the hot look has to be removed here.
    case WM_MOUSELEAVE:
        if (hot_) {
            hot_ = nullptr;
            Redraw();
        }
        break;
    case WM_SIZE:
        // The base goes first because Relayout wraps at the new client width; the return keeps the
        // message from reaching the base twice.
        TCustomControl::WndProc(m);
        Relayout();
        Redraw();
        return;
    default: break;
    }
    TCustomControl::WndProc(m);
}
