// TXPImgEdit: a one-line input field whose whole look comes from an image
// list, one picture per state (normal, hot, disabled, editing), with the
// text drawn on top at an offset, optionally masked, and its own selection
// colours. The edit underneath still handles keys, caret and selection;
// only the painting is replaced. The login dialog uses two of them.
#pragma once
#include "vcl/vcl.h"

class TXPImgEdit : public TMemo {
public:
    explicit TXPImgEdit(TComponent* owner);
    ~TXPImgEdit() override;

    TCustomImageList* GetImages() const { return images_; }
    void SetImages(TCustomImageList* images);
    int GetImageNormal() const { return imageNormal_; }
    void SetImageNormal(int i);
    int GetImageHover() const { return imageHover_; }
    void SetImageHover(int i);
    int GetImageDisable() const { return imageDisable_; }
    void SetImageDisable(int i);
    int GetImageEditting() const { return imageEditting_; }
    void SetImageEditting(int i);
    int GetClientRectLeft() const { return clientRectLeft_; }
    void SetClientRectLeft(int v);
    int GetClientRectTop() const { return clientRectTop_; }
    void SetClientRectTop(int v);
    char GetPasswordChar() const { return mask_; }
    void SetPasswordChar(char c);
    TColor GetHighlightTextColor() const { return highlightText_; }
    void SetHighlightTextColor(TColor c);
    TColor GetHighlightBKColor() const { return highlightBk_; }
    void SetHighlightBKColor(TColor c);

    Property<TXPImgEdit, TCustomImageList*, &TXPImgEdit::GetImages, &TXPImgEdit::SetImages> Images{this};
    Property<TXPImgEdit, int, &TXPImgEdit::GetImageNormal, &TXPImgEdit::SetImageNormal> ImageNormal{this};
    Property<TXPImgEdit, int, &TXPImgEdit::GetImageHover, &TXPImgEdit::SetImageHover> ImageHover{this};
    Property<TXPImgEdit, int, &TXPImgEdit::GetImageDisable, &TXPImgEdit::SetImageDisable> ImageDisable{this};
    Property<TXPImgEdit, int, &TXPImgEdit::GetImageEditting, &TXPImgEdit::SetImageEditting> ImageEditting{this};
    Property<TXPImgEdit, int, &TXPImgEdit::GetClientRectLeft, &TXPImgEdit::SetClientRectLeft> ClientRectLeft{this};
    Property<TXPImgEdit, int, &TXPImgEdit::GetClientRectTop, &TXPImgEdit::SetClientRectTop> ClientRectTop{this};
    Property<TXPImgEdit, char, &TXPImgEdit::GetPasswordChar, &TXPImgEdit::SetPasswordChar> PasswordChar{this};
    Property<TXPImgEdit, TColor, &TXPImgEdit::GetHighlightTextColor, &TXPImgEdit::SetHighlightTextColor>
        HighlightTextColor{this};
    Property<TXPImgEdit, TColor, &TXPImgEdit::GetHighlightBKColor, &TXPImgEdit::SetHighlightBKColor>
        HighlightBKColor{this};

    int hot = 0;
    int editing = 0;

    void WndProc(TMessage& message) override;
    // The whole picture on dc: the state's image, then the text.
    void OnPaint(HDC dc);

protected:
    void CreateParams(TCreateParams& params) override;
    virtual void Change();
    void Notification(TComponent* component, TOperation operation) override;
    void OnCreate();
    void DrawNormal(HDC dc);
    void DrawHot(HDC dc);
    void DrawDisabled(HDC dc);
    void DrawEditting(HDC dc);
    void DrawCaption(HDC dc);
    void DrawImage(HDC dc, int index);
    void OnMouseMove();
    void OnMouseLeave();
    // raiseEvents: the focus change was not seen by the window procedure
    // (whose base already raised OnEnter / OnExit for it).
    void OnFocusChange(bool focused, bool raiseEvents);
    void ImageListChange(TObject* sender) {}

private:
    void RepaintNow();
    TCustomImageList* images_ = nullptr;
    std::unique_ptr<TChangeLink> link_;
    int imageNormal_ = 0;
    int imageHover_ = 0;
    int imageDisable_ = 0;
    int imageEditting_ = 0;
    int clientRectLeft_ = 0;
    int clientRectTop_ = 0;
    char mask_ = 0;
    TColor highlightText_ = clHighlightText;
    TColor highlightBk_ = clHighlight;
};
