/*
 * Implements a button that paints itself and keeps its group consistent without a group object:
 * ForGroup finds the members by walking the parent's controls when needed. The lasting state down_
 * and the momentary pressed_ are kept apart, and Paint draws the button sunken for either. A
 * user's click goes through SetDown, which holds the group rules, before the base class gets it.
 */
#include "vcl/buttons.h"

// The bitmap exists from the start, and "no glyph" is a bitmap of size zero, so Paint can use
// glyph_ without a null check.
TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), glyph_(std::make_unique<TBitmap>())
{
    SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

template <class F>
void TSpeedButton::ForGroup(F f) const
{
    if (!parent_ || groupIndex_ == 0) return;
    for (int i = 0; i < parent_->ControlCount(); ++i) {
        auto* other = dynamic_cast<TSpeedButton*>(parent_->Controls(i));
        if (other && other != this && other->groupIndex_ == groupIndex_) f(other);
    }
}

void TSpeedButton::SetGlyph(TBitmap* glyph)
{
    if (glyph)
        glyph_->Assign(*glyph);
    else
        glyph_->SetSize(0, 0);
    glyph_->SetTransparentColor(clDefault);  // its bottom-left pixel
    glyph_->SetTransparent(true);
    Invalidate();
}

void TSpeedButton::SetFlat(bool f)
{
    flat_ = f;
    Invalidate();
}

void TSpeedButton::SetGroupIndex(int g)
{
    groupIndex_ = g;
    if (g == 0) {
        // Written directly, because SetDown would refuse to raise the button when allowAllUp_ is
        // false.
        down_ = false;
        Invalidate();
        return;
    }
    // Joining a group takes the group's rule.
    ForGroup([this](TSpeedButton* other) { allowAllUp_ = other->allowAllUp_; });
}

void TSpeedButton::SetAllowAllUp(bool a)
{
    allowAllUp_ = a;
    ForGroup([a](TSpeedButton* other) { other->allowAllUp_ = a; });
}

void TSpeedButton::SetDown(bool d)
{
    if (groupIndex_ == 0) d = false;
    if (d == down_) return;
    // Equal states have already returned, so a button that is down here is being asked to go up.
    if (down_ && !allowAllUp_) return;
    down_ = d;
    if (d)
        ForGroup([](TSpeedButton* other) {
            if (other->down_) {
                // Set directly rather than through SetDown, which would refuse this while the
                // group does not allow all up.
                other->down_ = false;
                other->Invalidate();
            }
        });
    Invalidate();
}

void TSpeedButton::Click()
{
    // Toggled first, so a click handler sees the new state. If SetDown refuses, the click is still
    // passed on.
    if (groupIndex_ != 0) SetDown(!down_);
    TGraphicControl::Click();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft && enabled_) {
        pressed_ = true;
        Invalidate();
    }
    TGraphicControl::MouseDown(button, shift, x, y);
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // Tests pressed_ and not enabled_, so a button disabled while held still comes up.
    if (button == mbLeft && pressed_) {
        pressed_ = false;
        Invalidate();
    }
    TGraphicControl::MouseUp(button, shift, x, y);
}

void TSpeedButton::WndProc(TMessage& m)
{
    // The base class updates mouseInside_ while handling the message, so the value is taken before
    // and compared after.
    const bool wasInside = mouseInside_;
    TGraphicControl::WndProc(m);
    // A flat button shows its frame only while the pointer is over it.
    if (flat_ && wasInside != mouseInside_) Invalidate();
}

void TSpeedButton::Paint()
{
    TCanvas* c = Canvas;
    const TRect r = GetClientRect();
    const bool sunken = down_ || pressed_;
    if (down_ && !pressed_) {
        // A button that stays down shows a lighter face, as a checked one.
        c->Brush->SetColor(cl3DLight);
        c->FillRect(r);
    } else if (flat_) {
        PaintParentBackground();
    } else {
        c->Brush->SetColor(clBtnFace);
        c->FillRect(r);
    }
    if (!flat_ || sunken || mouseInside_) {
        const TColor topLeft = sunken ? clBtnShadow : clBtnHighlight;
        const TColor bottomRight = sunken ? clBtnHighlight : clBtnShadow;
        c->Pen->SetWidth(1);
        c->Pen->SetStyle(psSolid);
        c->Pen->SetMode(pmCopy);
        c->Pen->SetColor(topLeft);
        c->Polyline({TPoint(r.left, r.bottom - 1), TPoint(r.left, r.top), TPoint(r.right - 1, r.top)});
        c->Pen->SetColor(bottomRight);
        // The path ends one pixel outside because the end point is not drawn; the corner at r.left
        // is thus still covered.
        c->Polyline({TPoint(r.right - 1, r.top), TPoint(r.right - 1, r.bottom - 1), TPoint(r.left - 1, r.bottom - 1)});
    }
    if (!glyph_->Empty()) {
        // Centred; pressed or down, one pixel right and down.
        const int shift = sunken ? 1 : 0;
        // A glyph 16 wide on a button 23 wide starts at (23 - 16) / 2 = 3, or at 4 when sunken.
        c->Draw((r.Width() - glyph_->GetWidth()) / 2 + shift, (r.Height() - glyph_->GetHeight()) / 2 + shift,
                glyph_.get());
    }
    if (!GetText().empty()) {
        c->Font->Assign(*font_);
        // A clear brush keeps the text from painting a box over face and glyph.
        c->Brush->SetStyle(bsClear);
        const TSize size = c->TextExtent(GetText());
        c->TextOut((r.Width() - size.cx) / 2, (r.Height() - size.cy) / 2, GetText());
    }
}
