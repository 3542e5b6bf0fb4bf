// Class library tab controls: TTabSet (a row of tabs hanging from the top
// edge, usually under a grid or chart), TTabControl (tabs over a framed
// display area) and TPageControl with its TTabSheet pages.
#pragma once
#include "vcl/stdctrls.h"

#include <vector>

enum TTabStyle { tsStandard, tsOwnerDraw };
typedef std::function<void(TObject* Sender, int NewTab, bool& AllowChange)> TTabChangeEvent;
typedef std::function<void(TObject* Sender, int Index, int& TabWidth)> TMeasureTabEvent;
typedef std::function<void(TObject* Sender, TCanvas* TabCanvas, const TRect& R, int Index, bool Selected)>
    TDrawTabEvent;
typedef std::function<void(TObject* Sender, bool& AllowChange)> TTabChangingEvent;

// Text width of a font, measured on a memory context.
int MeasureText(TFont* font, const AnsiString& text);

class TTabSet : public TCustomControl {
public:
    explicit TTabSet(TComponent* owner);
    ~TTabSet() override;

    int GetTabIndex() const { return tabIndex_; }
    // A different index asks OnChange (with the old index still current);
    // -1 selects no tab; an index past the tabs is ignored.
    void SetTabIndex(int index);
    int GetStartMargin() const { return startMargin_; }
    void SetStartMargin(int m);
    int GetEndMargin() const { return endMargin_; }
    void SetEndMargin(int m);
    int GetFirstIndex() const { return firstIndex_; }
    void SetFirstIndex(int i);
    TColor GetSelectedColor() const { return selectedColor_; }
    void SetSelectedColor(TColor c);
    TColor GetUnselectedColor() const { return unselectedColor_; }
    void SetUnselectedColor(TColor c);
    TTabStyle GetStyle() const { return style_; }
    void SetStyle(TTabStyle s);
    int GetTabHeight() const { return tabHeight_; }
    void SetTabHeight(int h);
    // The tab at a client point in this tab set's own layout, or -1.
    int ItemAtPos(TPoint p);
    // The rectangle of a tab in view (empty when not shown).
    TRect ItemRect(int index);

    TStrings* const Tabs;
    Property<TTabSet, int, &TTabSet::GetTabIndex, &TTabSet::SetTabIndex> TabIndex{this};
    Property<TTabSet, int, &TTabSet::GetStartMargin, &TTabSet::SetStartMargin> StartMargin{this};
    Property<TTabSet, int, &TTabSet::GetEndMargin, &TTabSet::SetEndMargin> EndMargin{this};
    Property<TTabSet, int, &TTabSet::GetFirstIndex, &TTabSet::SetFirstIndex> FirstIndex{this};
    Property<TTabSet, TColor, &TTabSet::GetSelectedColor, &TTabSet::SetSelectedColor> SelectedColor{this};
    Property<TTabSet, TColor, &TTabSet::GetUnselectedColor, &TTabSet::SetUnselectedColor> UnselectedColor{this};
    Property<TTabSet, TTabStyle, &TTabSet::GetStyle, &TTabSet::SetStyle> Style{this};
    Property<TTabSet, int, &TTabSet::GetTabHeight, &TTabSet::SetTabHeight> TabHeight{this};
    TTabChangeEvent OnChange;
    TMeasureTabEvent OnMeasureTab;
    TDrawTabEvent OnDrawTab;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    virtual bool CanChange(int newIndex);
    // Width of tab i in the standard layout (OnMeasureTab may change it).
    int MeasureTab(int index);

private:
    struct Layout {
        std::vector<std::pair<int, TRect>> tabs;  // shown tabs
        bool scroller = false;                    // not all tabs fit: "<" ">" buttons
    };
    Layout Lay();
    static constexpr int kScroller = 32;
    std::unique_ptr<TStringList> tabs_;
    int tabIndex_ = -1;
    int startMargin_ = 5;
    int endMargin_ = 15;
    int firstIndex_ = 0;
    TColor selectedColor_ = clBtnFace;
    TColor unselectedColor_ = clWindow;
    TTabStyle style_ = tsStandard;
    int tabHeight_ = 20;
};

// Tabs over a framed display area; the base of TTabControl and TPageControl.
class TCustomTabControl : public TCustomControl {
public:
    explicit TCustomTabControl(TComponent* owner);

    int GetTabIndex() const { return tabIndex_; }
    // By code: no OnChanging / OnChange.
    virtual void SetTabIndex(int index);
    int GetTabHeight() const { return tabHeight_; }
    void SetTabHeight(int h);
    // Tab rectangles in client coordinates.
    TRect TabRect(int index);
    int IndexOfTabAt(int x, int y);
    // The area under the tabs, inside the frame.
    TRect GetDisplayRect() const;
    // TCM_GETITEMRECT, TCM_GETITEMCOUNT and TCM_GETCURSEL as a tab control answers them.
    void WndProc(TMessage& message) override;

    Property<TCustomTabControl, int, &TCustomTabControl::GetTabIndex, &TCustomTabControl::SetTabIndex> TabIndex{
        this};
    Property<TCustomTabControl, int, &TCustomTabControl::GetTabHeight, &TCustomTabControl::SetTabHeight> TabHeight{
        this};
    TTabChangingEvent OnChanging;
    TNotifyEvent OnChange;

protected:
    virtual int TabCount() const = 0;
    virtual AnsiString TabText(int index) const = 0;
    virtual bool CanChange();
    virtual void Change();
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    int tabIndex_ = -1;
    int tabHeight_ = 20;
};

class TTabControl : public TCustomTabControl {
public:
    explicit TTabControl(TComponent* owner);
    ~TTabControl() override;
    TStrings* const Tabs;

protected:
    int TabCount() const override;
    AnsiString TabText(int index) const override;

private:
    std::unique_ptr<TStringList> tabs_;
};

class TPageControl;

class TTabSheet : public TCustomControl {
public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;
    TPageControl* GetPageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* p);
    bool GetTabVisible() const { return tabVisible_; }
    void SetTabVisible(bool v);
    int GetPageIndex() const;
    int GetTabIndexOfSheet() const;
    void SetText(AnsiString t) override;
    void SetCountNone(int) {}

    Property<TTabSheet, TPageControl*, &TTabSheet::GetPageControl, &TTabSheet::SetPageControl> PageControl{this};
    Property<TTabSheet, bool, &TTabSheet::GetTabVisible, &TTabSheet::SetTabVisible> TabVisible{this};
    Property<TTabSheet, int, &TTabSheet::GetPageIndex, &TTabSheet::SetCountNone> PageIndex{this};

protected:
    void Paint() override;

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
};

class TPageControl : public TCustomTabControl {
public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;

    int GetPageCount() const { return int(pages_.size()); }
    TTabSheet* Pages(int index) const;
    TTabSheet* GetActivePage() const { return active_; }
    void SetActivePage(TTabSheet* page);
    int GetActivePageIndex() const;
    void SetActivePageIndex(int index);
    void SetTabIndex(int index) override;
    void SetCountNone(int) {}

    Property<TPageControl, int, &TPageControl::GetPageCount, &TPageControl::SetCountNone> PageCount{this};
    Property<TPageControl, TTabSheet*, &TPageControl::GetActivePage, &TPageControl::SetActivePage> ActivePage{this};
    Property<TPageControl, int, &TPageControl::GetActivePageIndex, &TPageControl::SetActivePageIndex>
        ActivePageIndex{this};

    void WndProc(TMessage& message) override;

protected:
    int TabCount() const override;
    AnsiString TabText(int index) const override;
    void Change() override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void TabsChanged();
    void PlacePages();
    std::vector<TTabSheet*> Shown() const;
    std::vector<TTabSheet*> pages_;
    TTabSheet* active_ = nullptr;
};
