// The "XP" button family: owner-drawn push button, check box, radio button
// and a radio button drawn as a push button. Each keeps its standard
// control's behaviour (click, check state, keyboard, OnClick) and replaces
// the painting and the tracking of hover and press.
#pragma once
#include "uitoolkit/xppaint.h"

typedef std::function<void(TObject* Sender, HDC hDC, RECT* pRect)> TXPDrawCaptionEvent;

// The anti-aliased circle of twelve joined segments (the radio button's ring).
void DrawAntialiasedCircle(HDC dc, int cx, int cy, int r, COLORREF colour);

// An image list reference that forgets the list when it is freed first.
class TXPImageRef {
public:
    TXPImageRef();
    ~TXPImageRef();
    TCustomImageList* Get() const { return images_; }
    // False when unchanged.
    bool Set(TComponent* owner, TCustomImageList* images);
    // The owner heard that component is going away.
    void Freed(TComponent* component);

private:
    TCustomImageList* images_ = nullptr;
    std::unique_ptr<TChangeLink> link_;
};

class TXPButton : public TButton {
public:
    explicit TXPButton(TComponent* owner);

    TCustomImageList* GetImages() const { return images_.Get(); }
    void SetImages(TCustomImageList* images);
    int GetImageNormal() const { return imageNormal_; }
    void SetImageNormal(int i) { SetIndex(imageNormal_, i); }
    int GetImageHover() const { return imageHover_; }
    void SetImageHover(int i) { SetIndex(imageHover_, i); }
    int GetImageDown() const { return imageDown_; }
    void SetImageDown(int i) { SetIndex(imageDown_, i); }
    int GetImageDisable() const { return imageDisable_; }
    void SetImageDisable(int i) { SetIndex(imageDisable_, i); }

    Property<TXPButton, TCustomImageList*, &TXPButton::GetImages, &TXPButton::SetImages> Images{this};
    Property<TXPButton, int, &TXPButton::GetImageNormal, &TXPButton::SetImageNormal> ImageNormal{this};
    Property<TXPButton, int, &TXPButton::GetImageHover, &TXPButton::SetImageHover> ImageHover{this};
    Property<TXPButton, int, &TXPButton::GetImageDown, &TXPButton::SetImageDown> ImageDown{this};
    Property<TXPButton, int, &TXPButton::GetImageDisable, &TXPButton::SetImageDisable> ImageDisable{this};
    TXPDrawCaptionEvent OnDrawCaption;

    void WndProc(TMessage& message) override;
    virtual void DrawCaption(HDC dc);

    // Hover, press and the control's own record of focus (focused or
    // pressed at its last paint).
    xp::HoverPress track;
    int focusFlag = 0;

protected:
    void CreateParams(TCreateParams& params) override;
    void Notification(TComponent* component, TOperation operation) override;
    void OnPaint(HDC dc);
    void DrawNormal(HDC dc) { DrawLook(dc, xp::Look::Normal, imageNormal_); }
    void DrawDefault(HDC dc) { DrawLook(dc, xp::Look::Default, imageNormal_); }
    void DrawHot(HDC dc) { DrawLook(dc, xp::Look::Hot, imageHover_); }
    void DrawPressed(HDC dc) { DrawLook(dc, xp::Look::Pressed, imageDown_); }
    void DrawDisabled(HDC dc) { DrawLook(dc, xp::Look::Disabled, imageDisable_); }
    void DrawImage(HDC dc, int index);
    void OnFocusChange(bool focused);

private:
    void DrawLook(HDC dc, xp::Look look, int image);
    void SetIndex(int& field, int value);
    TXPImageRef images_;
    int imageNormal_ = 0, imageHover_ = 0, imageDown_ = 0, imageDisable_ = 0;
};

class TXPCheckBox : public TCheckBox {
public:
    explicit TXPCheckBox(TComponent* owner);

    TCustomImageList* GetImages() const { return images_.Get(); }
    void SetImages(TCustomImageList* images);
    // Indexes: normal, hover, down, disable, then the same four when checked.
    int GetImageIndex(int which) const { return index_[which]; }
    void SetImageIndex(int which, int value);
    int GetImageNormal() const { return index_[0]; }
    void SetImageNormal(int i) { SetImageIndex(0, i); }
    int GetImageHover() const { return index_[1]; }
    void SetImageHover(int i) { SetImageIndex(1, i); }
    int GetImageDown() const { return index_[2]; }
    void SetImageDown(int i) { SetImageIndex(2, i); }
    int GetImageDisable() const { return index_[3]; }
    void SetImageDisable(int i) { SetImageIndex(3, i); }
    int GetImageChecked() const { return index_[4]; }
    void SetImageChecked(int i) { SetImageIndex(4, i); }
    int GetImageCheckedHover() const { return index_[5]; }
    void SetImageCheckedHover(int i) { SetImageIndex(5, i); }
    int GetImageCheckedDown() const { return index_[6]; }
    void SetImageCheckedDown(int i) { SetImageIndex(6, i); }
    int GetImageCheckedDisable() const { return index_[7]; }
    void SetImageCheckedDisable(int i) { SetImageIndex(7, i); }

    Property<TXPCheckBox, TCustomImageList*, &TXPCheckBox::GetImages, &TXPCheckBox::SetImages> Images{this};
    Property<TXPCheckBox, int, &TXPCheckBox::GetImageNormal, &TXPCheckBox::SetImageNormal> ImageNormal{this};
    Property<TXPCheckBox, int, &TXPCheckBox::GetImageHover, &TXPCheckBox::SetImageHover> ImageHover{this};
    Property<TXPCheckBox, int, &TXPCheckBox::GetImageDown, &TXPCheckBox::SetImageDown> ImageDown{this};
    Property<TXPCheckBox, int, &TXPCheckBox::GetImageDisable, &TXPCheckBox::SetImageDisable> ImageDisable{this};
    Property<TXPCheckBox, int, &TXPCheckBox::GetImageChecked, &TXPCheckBox::SetImageChecked> ImageChecked{this};
    Property<TXPCheckBox, int, &TXPCheckBox::GetImageCheckedHover, &TXPCheckBox::SetImageCheckedHover> ImageCheckedHover{this};
    Property<TXPCheckBox, int, &TXPCheckBox::GetImageCheckedDown, &TXPCheckBox::SetImageCheckedDown> ImageCheckedDown{this};
    Property<TXPCheckBox, int, &TXPCheckBox::GetImageCheckedDisable, &TXPCheckBox::SetImageCheckedDisable>
        ImageCheckedDisable{this};

    void WndProc(TMessage& message) override;

    xp::HoverPress track;
    int focusFlag = 0;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void OnPaint(HDC dc);
    void DrawCheckMarker(HDC dc);
    void OnFocusChange(bool focused);

private:
    enum State { Normal, Hot, Pressed, Disabled };
    void DrawState(HDC dc, State state);
    TXPImageRef images_;
    int index_[8] = {};
};

// The radio buttons of both looks share their behaviour: hover and press
// tracking, the picture following the check, siblings repainted when a
// click unchecks them. Each look paints itself.
class TXPRadioBase : public TRadioButton {
public:
    explicit TXPRadioBase(TComponent* owner) : TRadioButton(owner) {}
    void WndProc(TMessage& message) override;

    xp::HoverPress track;

protected:
    virtual void OnPaint(HDC) {}
};

class TXPRadioButton : public TXPRadioBase {
public:
    explicit TXPRadioButton(TComponent* owner);

protected:
    void OnPaint(HDC dc) override;
    void DrawCheckMarker(HDC dc);
};

class TXPPushRadioButton : public TXPRadioBase {
public:
    explicit TXPPushRadioButton(TComponent* owner);
    TXPDrawCaptionEvent OnDrawCaption;

protected:
    void OnPaint(HDC dc) override;
    void DrawCaption(HDC dc);
};
