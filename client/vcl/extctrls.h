// Class library extra controls: panel, paint box, image, bevel, timer,
// paint cycle, splitter and up-down buttons.
#pragma once
#include "vcl/stdctrls.h"

// Draws a 3-D frame of the given width (light top-left, dark bottom-right)
// inside rect and moves rect inside it.
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);

class TPanel : public TCustomControl {
public:
    explicit TPanel(TComponent* owner);
    TBevelCut GetBevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut b);
    TBevelCut GetBevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut b);
    int GetBevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int w);
    int GetBorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int w);
    TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle b);

    Property<TPanel, TBevelCut, &TPanel::GetBevelOuter, &TPanel::SetBevelOuter> BevelOuter{this};
    Property<TPanel, TBevelCut, &TPanel::GetBevelInner, &TPanel::SetBevelInner> BevelInner{this};
    Property<TPanel, int, &TPanel::GetBevelWidth, &TPanel::SetBevelWidth> BevelWidth{this};
    Property<TPanel, int, &TPanel::GetBorderWidth, &TPanel::SetBorderWidth> BorderWidth{this};
    Property<TPanel, TAlignment, &TPanel::GetAlignment, &TPanel::SetAlignment> Alignment{this};
    Property<TPanel, TBorderStyle, &TPanel::GetBorderStyle, &TPanel::SetBorderStyle> BorderStyle{this};

protected:
    void Paint() override;
    void CreateParams(TCreateParams& params) override;

private:
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    TAlignment alignment_ = taCenter;
    TBorderStyle borderStyle_ = bsNone;
};

class TPaintBox : public TGraphicControl {
public:
    explicit TPaintBox(TComponent* owner);
    TNotifyEvent OnPaint;

protected:
    void Paint() override;
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;
    TPicture* const Picture;
    bool GetStretch() const { return stretch_; }
    void SetStretch(bool s);
    bool GetCenter() const { return center_; }
    void SetCenter(bool c);
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool t);
    bool GetAutoSize() const { return autoSize_; }
    void SetAutoSize(bool a);

    Property<TImage, bool, &TImage::GetStretch, &TImage::SetStretch> Stretch{this};
    Property<TImage, bool, &TImage::GetCenter, &TImage::SetCenter> Center{this};
    Property<TImage, bool, &TImage::GetTransparent, &TImage::SetTransparent> Transparent{this};
    Property<TImage, bool, &TImage::GetAutoSize, &TImage::SetAutoSize> AutoSize{this};

protected:
    void Paint() override;

private:
    void PictureChanged();
    bool stretch_ = false;
    bool center_ = false;
    bool transparent_ = false;
    bool autoSize_ = false;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* owner);
    TBevelShape GetShape() const { return shape_; }
    void SetShape(TBevelShape s);
    TBevelStyle GetStyle() const { return style_; }
    void SetStyle(TBevelStyle s);

    Property<TBevel, TBevelShape, &TBevel::GetShape, &TBevel::SetShape> Shape{this};
    Property<TBevel, TBevelStyle, &TBevel::GetStyle, &TBevel::SetStyle> Style{this};

protected:
    void Paint() override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

// Runs OnTimer every Interval milliseconds while Enabled (on the message
// loop of the user-interface thread).
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool e);
    UINT GetInterval() const { return interval_; }
    void SetInterval(UINT ms);

    Property<TTimer, bool, &TTimer::GetEnabled, &TTimer::SetEnabled> Enabled{this};
    Property<TTimer, UINT, &TTimer::GetInterval, &TTimer::SetInterval> Interval{this};
    TNotifyEvent OnTimer;

private:
    static LRESULT Proc(HWND, UINT, WPARAM, LPARAM);
    void Update();
    HWND window_ = nullptr;
    bool enabled_ = true;
    UINT interval_ = 1000;
    bool running_ = false;
};

// Merges repaints into paint cycles: Request notes that something changed
// and, the first time since the last cycle, arms a one-shot timer; when it
// fires (Interval ms later, on the message loop) OnPaint runs once for all
// that was requested meanwhile. A view that repaints what quotes changed
// paints it once a cycle however many quotes arrive in between. Ten cycles a
// second by default: as often as anyone reads a changing figure (an exchange
// sends an instrument's snapshot a few times a second at most), and a stream
// of records costs a view no more than that.
class TPaintCycle : public TComponent {
public:
    explicit TPaintCycle(TComponent* owner, UINT intervalMs = 100);
    void Request();
    // Runs a requested cycle now (before the timer) and disarms the timer.
    void Flush();
    bool Pending() const { return pending_; }

    std::function<void()> OnPaint;

private:
    TTimer* timer_;
    bool pending_ = false;
};

// A bar between an aligned control and the rest: dragging it resizes that
// control (never below MinSize).
class TSplitter : public TGraphicControl {
public:
    explicit TSplitter(TComponent* owner);
    int GetMinSize() const { return minSize_; }
    void SetMinSize(int m) { minSize_ = std::max(m, 1); }

    Property<TSplitter, int, &TSplitter::GetMinSize, &TSplitter::SetMinSize> MinSize{this};
    TNotifyEvent OnMoved;
    // Drawn over the splitter's colour on its device context.
    std::function<void(TObject* Sender, HDC dc)> OnPaint;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    TControl* FindResized() const;
    TControl* control_ = nullptr;
    bool dragging_ = false;
    TPoint down_;
    int startSize_ = 0;
    int minSize_ = 30;
};

enum TUDBtnType { btNext, btPrev };
enum TUDOrientation { udHorizontal, udVertical };
typedef std::function<void(TObject* Sender, TUDBtnType Button)> TUDClickEvent;

// Two arrow buttons that step Position between Min and Max; an associated
// edit shows the position.
class TUpDown : public TCustomControl {
public:
    explicit TUpDown(TComponent* owner);
    int GetPosition() const { return position_; }
    void SetPosition(int p);
    int GetMin() const { return min_; }
    void SetMin(int m) { min_ = m; SetPosition(position_); }
    int GetMax() const { return max_; }
    void SetMax(int m) { max_ = m; SetPosition(position_); }
    int GetIncrement() const { return increment_; }
    void SetIncrement(int i) { increment_ = i; }
    bool GetWrap() const { return wrap_; }
    void SetWrap(bool w) { wrap_ = w; }
    TWinControl* GetAssociate() const { return associate_; }
    void SetAssociate(TWinControl* a);
    TUDOrientation GetOrientation() const { return orientation_; }
    void SetOrientation(TUDOrientation o) { orientation_ = o; Invalidate(); }

    Property<TUpDown, int, &TUpDown::GetPosition, &TUpDown::SetPosition> Position{this};
    Property<TUpDown, int, &TUpDown::GetMin, &TUpDown::SetMin> Min{this};
    Property<TUpDown, int, &TUpDown::GetMax, &TUpDown::SetMax> Max{this};
    Property<TUpDown, int, &TUpDown::GetIncrement, &TUpDown::SetIncrement> Increment{this};
    Property<TUpDown, bool, &TUpDown::GetWrap, &TUpDown::SetWrap> Wrap{this};
    Property<TUpDown, TWinControl*, &TUpDown::GetAssociate, &TUpDown::SetAssociate> Associate{this};
    Property<TUpDown, TUDOrientation, &TUpDown::GetOrientation, &TUpDown::SetOrientation> Orientation{this};
    TUDClickEvent OnClick;
    TNotifyEvent OnChanging;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    void Step(TUDBtnType b);
    int position_ = 0, min_ = 0, max_ = 100, increment_ = 1;
    bool wrap_ = false;
    TWinControl* associate_ = nullptr;
    TUDOrientation orientation_ = udVertical;
};

// A bar that shows Position between Min and Max as the filled share of its
// sunken face; a new position paints at once, so a long run inside one
// message handler still shows its progress.
class TProgressBar : public TCustomControl {
public:
    explicit TProgressBar(TComponent* owner);
    int GetPosition() const { return position_; }
    void SetPosition(int p);
    int GetMin() const { return min_; }
    void SetMin(int m);
    int GetMax() const { return max_; }
    void SetMax(int m);

    Property<TProgressBar, int, &TProgressBar::GetPosition, &TProgressBar::SetPosition> Position{this};
    Property<TProgressBar, int, &TProgressBar::GetMin, &TProgressBar::SetMin> Min{this};
    Property<TProgressBar, int, &TProgressBar::GetMax, &TProgressBar::SetMax> Max{this};

protected:
    void Paint() override;

private:
    int position_ = 0, min_ = 0, max_ = 100;
};
