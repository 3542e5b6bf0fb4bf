// TVMPageTab: a one-row strip of sloped tabs like a spreadsheet's sheet tabs.
// Each tab is a trapezoid (its top wider than its bottom by Slope on each
// side); the active tab is drawn last in its own colours (with Slope 0 as a
// rectangle with a vertical gradient). Spin buttons at both ends scroll the
// row when the titles do not fit. The strip keeps only titles and the active
// index; OnTitleChange tells the owner which page to show.
#pragma once
#include "vcl/vcl.h"

#include <array>

typedef std::function<void(TObject* Sender, int TabIndex)> TTitleChangeEvent;

class TVMPageTab : public TCustomControl {
public:
    static constexpr int kMaxTitles = 128;

    explicit TVMPageTab(TComponent* owner);
    ~TVMPageTab() override;

    // Appends a title; ignored for null or when the strip is full.
    void AddTitle(const char* title);
    void ClearTitle();
    // Copies the list (its first kMaxTitles titles); ignored for null.
    void SetTitles(TStrings* titles);
    TStrings* GetTitles() const { return titles_.get(); }
    void SetActiveTabItem(int index);
    int GetActiveTabItem() const { return active_; }

    void SetColor(TColor c) override;
    void SetSlope(int s);
    int GetSlope() const { return slope_; }
    void SetFont(TFont* font);
    void SetFontColor(TColor c);
    void SetActiveFontColor(TColor c);
    TColor GetActiveFontColor() const { return activeFontColor_; }
    void SetActiveButtonColor(TColor c);
    TColor GetActiveButtonColor() const { return activeButtonColor_; }
    void SetBorderColor(TColor c);
    TColor GetBorderColor() const { return borderColor_; }
    void SetButtonColor(TColor c);
    TColor GetButtonColor() const { return buttonColor_; }
    void SetArrowColor(TColor c);
    TColor GetArrowColor() const { return arrowColor_; }

    Property<TVMPageTab, int, &TVMPageTab::GetSlope, &TVMPageTab::SetSlope> Slope{this};
    Property<TVMPageTab, TColor, &TVMPageTab::GetActiveFontColor, &TVMPageTab::SetActiveFontColor> ActiveFontColor{
        this};
    Property<TVMPageTab, TColor, &TVMPageTab::GetActiveButtonColor, &TVMPageTab::SetActiveButtonColor>
        ActiveButtonColor{this};
    Property<TVMPageTab, TColor, &TVMPageTab::GetBorderColor, &TVMPageTab::SetBorderColor> BorderColor{this};
    Property<TVMPageTab, TColor, &TVMPageTab::GetButtonColor, &TVMPageTab::SetButtonColor> ButtonColor{this};
    Property<TVMPageTab, TColor, &TVMPageTab::GetArrowColor, &TVMPageTab::SetArrowColor> ArrowColor{this};
    Property<TVMPageTab, TStrings*, &TVMPageTab::GetTitles, &TVMPageTab::SetTitles> Titles{this};
    TTitleChangeEvent OnTitleChange;

    // Layout state: the first fully laid-out tab, one past the last tab with
    // a rectangle, and the rectangle of tab i (valid from first - 1 to last - 1).
    int First() const { return first_; }
    int Last() const { return last_; }
    RECT TabRect(int i) const { return rects_.at(size_t(i)); }
    int TitleWidth(int i) const { return widths_.at(size_t(i)); }
    RECT LeftSpin() const { return leftSpin_; }
    RECT RightSpin() const { return rightSpin_; }

    void CalculateTitlesWidth();
    void CalculateTabRects();
    void PaintSpinButtons();
    void PaintTitles();
    void PaintActiveTitle();
    void WndProc(TMessage& message) override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    bool DoKeyDown(WORD& key, TShiftState shift) override;
    bool WantsKey(WORD key) const override;
    virtual void KeyDown(WORD& key, TShiftState shift);

private:
    int TitleCount() const;
    int FontPixels() const;
    void UpdateSpinRects();
    void BringIntoViewFromRight();
    bool CanDraw();
    void DrawTitle(int i, bool active);

    RECT leftSpin_{}, rightSpin_{};
    std::array<POINT, 3> leftArrow_{}, rightArrow_{}, leftArrowDown_{}, rightArrowDown_{};
    std::array<RECT, kMaxTitles> rects_{};
    std::array<int, kMaxTitles> widths_{};
    int first_ = 0;
    int last_ = 0;
    int active_ = 0;
    BYTE pressedSpin_ = 255;
    TColor activeFontColor_ = clBlue;
    TColor borderColor_ = clGray;
    TColor arrowColor_ = clBlack;
    TColor buttonColor_ = clSilver;
    TColor activeButtonColor_ = clBlack;
    int slope_ = 4;
    std::unique_ptr<TStringList> titles_;
};
