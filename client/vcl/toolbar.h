// Class library tool bar: TToolBar lays out its TToolButtons in rows and
// paints them itself on its canvas (flat buttons, captions, images, hot,
// pressed and down states), with the custom-draw stages in between.
//
// Painting, in this order, each stage asking its handlers with DefaultDraw
// set: the bar's cdPreErase (default: fill with Color), cdPostErase,
// cdPrePaint (DefaultDraw cleared: nothing more is drawn, the handler's
// picture is all); then for each visible button its cdPrePaint (cleared: the
// button's default look is left out) and cdPostPaint; last the bar's
// cdPostPaint. OnCustomDraw and OnCustomDrawButton are asked at the pre-paint
// stages only, before the advanced events.
//
// Buttons have no window of their own: the bar takes the mouse for them.
#pragma once
#include "vcl/controls.h"
#include "vcl/customdraw.h"

class TToolBar;

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
enum TTBCustomDrawFlag { tbNoEdges, tbHiliteHotTrack, tbNoOffset, tbNoMark, tbNoEtchedEffect };
typedef Set<TTBCustomDrawFlag> TTBCustomDrawFlags;

class TToolButton : public TGraphicControl {
public:
    explicit TToolButton(TComponent* owner);
    ~TToolButton() override;

    TToolBar* ToolBar() const;
    bool GetDown() const { return down_; }
    void SetDown(bool d);
    TToolButtonStyle GetStyle() const { return style_; }
    void SetStyle(TToolButtonStyle s);
    bool GetWrap() const { return wrap_; }
    void SetWrap(bool w);
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int i);
    bool GetGrouped() const { return grouped_; }
    void SetGrouped(bool g) { grouped_ = g; }
    bool GetAllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool a) { allowAllUp_ = a; }
    bool GetMarked() const { return marked_; }
    void SetMarked(bool m);
    bool GetIndeterminate() const { return indeterminate_; }
    void SetIndeterminate(bool i);
    // The position among the bar's buttons, -1 outside a bar.
    int GetIndex() const;
    void SetIndexNone(int) {}

    void SetParent(TWinControl* parent) override;
    void SetVisible(bool v) override;
    void SetEnabled(bool e) override;
    void SetText(AnsiString t) override;
    // A check button changes its Down state (within its group), then OnClick.
    void Click() override;

    Property<TToolButton, bool, &TToolButton::GetDown, &TToolButton::SetDown> Down{this};
    Property<TToolButton, TToolButtonStyle, &TToolButton::GetStyle, &TToolButton::SetStyle> Style{this};
    Property<TToolButton, bool, &TToolButton::GetWrap, &TToolButton::SetWrap> Wrap{this};
    Property<TToolButton, int, &TToolButton::GetImageIndex, &TToolButton::SetImageIndex> ImageIndex{this};
    Property<TToolButton, bool, &TToolButton::GetGrouped, &TToolButton::SetGrouped> Grouped{this};
    Property<TToolButton, bool, &TToolButton::GetAllowAllUp, &TToolButton::SetAllowAllUp> AllowAllUp{this};
    Property<TToolButton, bool, &TToolButton::GetMarked, &TToolButton::SetMarked> Marked{this};
    Property<TToolButton, bool, &TToolButton::GetIndeterminate, &TToolButton::SetIndeterminate> Indeterminate{this};
    Property<TToolButton, int, &TToolButton::GetIndex, &TToolButton::SetIndexNone> Index{this};

protected:
    // No window: the bar paints and takes the mouse.
    void CreateHandle() override {}

private:
    friend class TToolBar;
    void Changed(bool relayout);
    bool down_ = false;
    TToolButtonStyle style_ = tbsButton;
    bool wrap_ = false;
    int imageIndex_ = -1;
    bool grouped_ = false;
    bool allowAllUp_ = false;
    bool marked_ = false;
    bool indeterminate_ = false;
};

typedef std::function<void(TToolBar* Sender, const TRect& ARect, bool& DefaultDraw)> TTBCustomDrawEvent;
typedef std::function<void(TToolBar* Sender, TToolButton* Button, TCustomDrawState State, bool& DefaultDraw)>
    TTBCustomDrawBtnEvent;
typedef std::function<void(TToolBar* Sender, const TRect& ARect, TCustomDrawStage Stage, bool& DefaultDraw)>
    TTBAdvancedCustomDrawEvent;
typedef std::function<void(TToolBar* Sender, TToolButton* Button, TCustomDrawState State, TCustomDrawStage Stage,
                           TTBCustomDrawFlags& Flags, bool& DefaultDraw)>
    TTBAdvancedCustomDrawBtnEvent;

class TToolBar : public TCustomControl {
public:
    explicit TToolBar(TComponent* owner);
    ~TToolBar() override;

    int ButtonCount() const { return int(buttons_.size()); }
    TToolButton* Buttons(int i) const { return buttons_.at(size_t(i)); }

    int GetButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int w);
    int GetButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int h);
    bool GetFlat() const { return flat_; }
    void SetFlat(bool f);
    bool GetShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool s);
    // Captions right of the images instead of below.
    bool GetList() const { return list_; }
    void SetList(bool l);
    bool GetWrapable() const { return wrapable_; }
    void SetWrapable(bool w);
    int GetIndent() const { return indent_; }
    void SetIndent(int i);
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool t);
    TCustomImageList* GetImages() const { return images_; }
    void SetImages(TCustomImageList* list);
    // The button under the mouse (null when none) and the one held down.
    TToolButton* HotButton() const { return hot_; }
    // Lays the buttons out again (after changes of size or buttons).
    void Relayout();

    Property<TToolBar, int, &TToolBar::GetButtonWidth, &TToolBar::SetButtonWidth> ButtonWidth{this};
    Property<TToolBar, int, &TToolBar::GetButtonHeight, &TToolBar::SetButtonHeight> ButtonHeight{this};
    Property<TToolBar, bool, &TToolBar::GetFlat, &TToolBar::SetFlat> Flat{this};
    Property<TToolBar, bool, &TToolBar::GetShowCaptions, &TToolBar::SetShowCaptions> ShowCaptions{this};
    Property<TToolBar, bool, &TToolBar::GetList, &TToolBar::SetList> List{this};
    Property<TToolBar, bool, &TToolBar::GetWrapable, &TToolBar::SetWrapable> Wrapable{this};
    Property<TToolBar, int, &TToolBar::GetIndent, &TToolBar::SetIndent> Indent{this};
    Property<TToolBar, bool, &TToolBar::GetTransparent, &TToolBar::SetTransparent> Transparent{this};
    Property<TToolBar, TCustomImageList*, &TToolBar::GetImages, &TToolBar::SetImages> Images{this};

    TTBCustomDrawEvent OnCustomDraw;
    TTBCustomDrawBtnEvent OnCustomDrawButton;
    TTBAdvancedCustomDrawEvent OnAdvancedCustomDraw;
    TTBAdvancedCustomDrawBtnEvent OnAdvancedCustomDrawButton;

    void WndProc(TMessage& message) override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void FontChanged() override;
    void Notification(TComponent* component, TOperation operation) override;
    // The default look of a button in its state.
    virtual void DrawButton(TToolButton* button, TCustomDrawState state, TTBCustomDrawFlags flags);

private:
    friend class TToolButton;
    void AddButton(TToolButton* b);
    void RemoveButton(TToolButton* b);
    TToolButton* ButtonAt(int x, int y) const;
    TCustomDrawState StateOf(TToolButton* b) const;
    bool Stage(const TRect& r, TCustomDrawStage stage);
    bool ButtonStage(TToolButton* b, TCustomDrawState state, TCustomDrawStage stage, TTBCustomDrawFlags& flags);
    void Redraw();
    std::vector<TToolButton*> buttons_;
    int buttonWidth_ = 23;
    int buttonHeight_ = 22;
    bool flat_ = false;
    bool showCaptions_ = false;
    bool list_ = false;
    bool wrapable_ = true;
    int indent_ = 0;
    bool transparent_ = false;
    TCustomImageList* images_ = nullptr;
    TToolButton* hot_ = nullptr;
    TToolButton* pressed_ = nullptr;  // held down by the mouse
    bool pressedInside_ = false;
};
