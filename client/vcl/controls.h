// Class library controls: TControl (every control has a window handle and
// a window procedure chain), TWinControl (a control that holds others, takes
// the focus and lays out aligned children), TCustomControl (paints itself
// through its canvas) and TGraphicControl (a control that paints itself and
// never takes the focus).
//
// A control's window exists from the moment it has a parent whose window
// exists (a form's window from its first showing or the first use of
// Handle). Messages reach the control's virtual WndProc through MainWndProc;
// an override sees every message first and may swallow it, then calls the
// inherited WndProc. What the control does not handle goes on to the class
// procedure (the default procedure, or the standard control's, which hands
// input to Qt). Subclassing the window (SetWindowLongPtrA GWL_WNDPROC) puts a
// procedure in front of all of this.
#pragma once
#include "vcl/graphics.h"

class TWinControl;
class TCustomForm;
class TPopupMenu;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
typedef int TModalResult;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;

typedef int TCursor;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crNo = -18;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crHandPoint = -21;

typedef std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)> TKeyEvent;
typedef std::function<void(TObject* Sender, char& Key)> TKeyPressEvent;
typedef std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)> TMouseEvent;
typedef std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)> TMouseMoveEvent;
// MousePos in client coordinates, (-1, -1) from the keyboard; Handled set
// keeps the control's pop-up menu from showing.
typedef std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)> TContextPopupEvent;
typedef std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>
    TMouseWheelEvent;
typedef std::function<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)> TMouseWheelUpDownEvent;

struct TCreateParams {
    AnsiString Caption;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
    AnsiString WinClassName;  // the window class; a standard one is superclassed
};

class TControl;

// The canvas of a control: outside painting it draws on a device context of
// the control's window, released when the message being handled is done.
class TControlCanvas : public TCanvas {
public:
    explicit TControlCanvas(TControl* control) : control_(control) {}
    ~TControlCanvas() override { FreeHandle(); }
    void FreeHandle();

protected:
    void CreateHandle() override;

private:
    TControl* control_;
    HDC own_ = nullptr;
};

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    // ---- window ----
    HWND GetHandle();  // creates the window when needed (and possible)
    bool HandleAllocated() const { return handle_ != nullptr; }
    // The window for a change that lives only in it (a selection, a scroll
    // position): made now for a hidden child whose parent has its window
    // (hidden children get theirs when shown); null while the parent has none.
    HWND WindowForChange();
    // The control of a window of the class library, or null.
    static TControl* FromHandle(HWND hwnd);
    virtual void WndProc(TMessage& message);
    // Passes the message on to the class procedure.
    virtual void DefaultHandler(TMessage& message);
    LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);

    // ---- tree and geometry ----
    TWinControl* GetParent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    void SetBounds(int left, int top, int width, int height);
    int GetLeft() const { return left_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    int GetTop() const { return top_; }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    int GetWidth() const { return width_; }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    int GetHeight() const { return height_; }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    TRect GetBoundsRect() const { return TRect(left_, top_, left_ + width_, top_ + height_); }
    // The client area: the window's without its frame (a frame of
    // BorderStyle, a caption...); before the window exists, what its styles
    // will leave. Setting the client size sizes the control around it.
    TRect GetClientRect() const;
    int GetClientWidth() const { return GetClientRect().Width(); }
    void SetClientWidth(int v) { SetWidth(v + FrameExtent().cx); }
    int GetClientHeight() const { return GetClientRect().Height(); }
    void SetClientHeight(int v) { SetHeight(v + FrameExtent().cy); }
    TAlign GetAlign() const { return align_; }
    void SetAlign(TAlign a);
    TPoint ClientToScreen(const TPoint& p);
    TPoint ScreenToClient(const TPoint& p);
    TCustomForm* GetParentForm() const;

    // ---- state ----
    bool GetVisible() const { return visible_; }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool GetEnabled() const { return enabled_; }
    virtual void SetEnabled(bool e);
    TColor GetColor() const { return color_; }
    virtual void SetColor(TColor c);
    AnsiString GetHint() const { return hint_; }
    void SetHint(AnsiString h) { hint_ = std::move(h); }
    bool GetShowHint() const { return showHint_; }
    void SetShowHint(bool s) { showHint_ = s; }
    TCursor GetCursor() const { return cursor_; }
    void SetCursor(TCursor c) { cursor_ = c; }
    bool GetParentFont() const { return parentFont_; }
    void SetParentFont(bool p);
    bool GetParentColor() const { return parentColor_; }
    void SetParentColor(bool p);
    // The window text (caption of buttons, labels, forms; text of edits).
    virtual AnsiString GetText() const;
    virtual void SetText(AnsiString t);
    // Whether the control or (for a container) one of its children shows.
    bool Showing() const;

    void Invalidate();
    void Repaint();
    void Update();
    void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();

    HWND GetHandleProp() const { return const_cast<TControl*>(this)->GetHandle(); }
    void SetHandleNone(HWND) {}

    // ---- properties ----
    Property<TControl, TWinControl*, &TControl::GetParent, &TControl::SetParent> Parent{this};
    Property<TControl, HWND, &TControl::GetHandleProp, &TControl::SetHandleNone> Handle{this};
    Property<TControl, int, &TControl::GetLeft, &TControl::SetLeft> Left{this};
    Property<TControl, int, &TControl::GetTop, &TControl::SetTop> Top{this};
    Property<TControl, int, &TControl::GetWidth, &TControl::SetWidth> Width{this};
    Property<TControl, int, &TControl::GetHeight, &TControl::SetHeight> Height{this};
    Property<TControl, int, &TControl::GetClientWidth, &TControl::SetClientWidth> ClientWidth{this};
    Property<TControl, int, &TControl::GetClientHeight, &TControl::SetClientHeight> ClientHeight{this};
    Property<TControl, TAlign, &TControl::GetAlign, &TControl::SetAlign> Align{this};
    Property<TControl, bool, &TControl::GetVisible, &TControl::SetVisible> Visible{this};
    Property<TControl, bool, &TControl::GetEnabled, &TControl::SetEnabled> Enabled{this};
    Property<TControl, TColor, &TControl::GetColor, &TControl::SetColor> Color{this};
    StringProperty<TControl, &TControl::GetHint, &TControl::SetHint> Hint{this};
    Property<TControl, bool, &TControl::GetShowHint, &TControl::SetShowHint> ShowHint{this};
    Property<TControl, TCursor, &TControl::GetCursor, &TControl::SetCursor> Cursor{this};
    Property<TControl, bool, &TControl::GetParentFont, &TControl::SetParentFont> ParentFont{this};
    Property<TControl, bool, &TControl::GetParentColor, &TControl::SetParentColor> ParentColor{this};
    StringProperty<TControl, &TControl::GetText, &TControl::SetText> Caption{this};
    StringProperty<TControl, &TControl::GetText, &TControl::SetText> Text{this};
    TFont* const Font;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    // The wheel (turned while this control or one inside it has the focus):
    // the form's handlers run first, then the control's; OnMouseWheel, and
    // unless it handled the turn OnMouseWheelDown / OnMouseWheelUp. A turn
    // nobody handled goes on to the parent window.
    TMouseWheelEvent OnMouseWheel;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TNotifyEvent OnResize;
    // WM_CONTEXTMENU (a right click, Shift+F10): OnContextPopup, then the
    // control's PopupMenu when it is AutoPopup; unhandled, the parent's turn.
    TContextPopupEvent OnContextPopup;
    TPopupMenu* GetPopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu);
    Property<TControl, TPopupMenu*, &TControl::GetPopupMenu, &TControl::SetPopupMenu> PopupMenu{this};

    // Runs the click action (OnClick by default), as a click of the user.
    virtual void Click();

protected:
    friend class TWinControl;
    friend class TControlCanvas;
    friend LRESULT VclWindowProc(HWND, UINT, WPARAM, LPARAM);

    virtual void CreateParams(TCreateParams& params);
    // A form: its window has no parent.
    virtual bool IsTopLevelControl() const { return false; }
    // Creates the window (parent's window needed) and applies the state.
    virtual void CreateHandle();
    virtual void DestroyHandle();
    // After the window exists: the state of the control goes to it.
    virtual void CreateWnd();
    LRESULT MainWndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void DblClick();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    // True when a handler took the turn.
    virtual bool DoMouseWheel(TShiftState shift, int delta, TPoint mousePos);
    // Painting of controls that paint themselves; Canvas draws on the window.
    virtual void Paint() {}
    virtual void FontChanged();
    virtual void ColorChanged();
    // The control's font and colours go to a standard control's widget.
    void ApplyLook();
    void SetBoundsQuiet(int left, int top, int width, int height);
    void RequestAlign();
    // How much wider and taller the control is than its client area.
    TSize FrameExtent() const;
    // The styles of CreateParams changed (a border style): the window
    // takes them and lays out its frame again.
    void FrameStyleChanged();
    void Notification(TComponent* component, TOperation operation) override;
    // The context-menu message (menus.cpp); true when it was handled.
    bool ContextMenuMessage(TMessage& message);
    TPopupMenu* popupMenu_ = nullptr;

    HWND handle_ = nullptr;
    WNDPROC defProc_ = nullptr;
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
    bool visible_ = true;
    bool enabled_ = true;
    TColor color_ = clBtnFace;
    bool parentFont_ = true;
    bool parentColor_ = false;
    AnsiString hint_;
    bool showHint_ = false;
    TCursor cursor_ = crDefault;
    AnsiString text_;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TControlCanvas> canvas_;  // controls that paint themselves
    bool clickOnMouseUp_ = true;  // OnClick from a left press and release
    bool selfPainted_ = true;     // a window of the class library's own class
    bool mouseInside_ = false;

private:
    bool clicked_ = false;
    // The brush of Color given to a standard control for its background.
    HBRUSH colourBrush_ = nullptr;
    COLORREF colourBrushRgb_ = 0;
    int depth_ = 0;  // nesting of MainWndProc
    bool inPaint_ = false;
    void PaintMessage(TMessage& m);
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    int ControlCount() const { return int(controls_.size()); }
    TControl* Controls(int i) const { return controls_[size_t(i)]; }
    // The child control (at any depth) of that name, or null.
    TControl* FindChildControl(const AnsiString& name) const;
    // The window of the first child after this one that has a window, or
    // null: a window made late goes beneath it.
    HWND WindowAfter(const TControl* child) const;
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);

    bool Focused() const;
    virtual bool CanFocus() const;
    virtual void SetFocus();
    bool GetTabStop() const { return tabStop_; }
    void SetTabStop(bool t);
    int GetTabOrder() const;
    void SetTabOrder(int order);
    // Lays out the aligned children in the client area.
    void Realign();
    void DisableAlign() { ++alignLock_; }
    void EnableAlign();
    // The next control in tab order after current (any depth), or null.
    TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop) const;
    void SelectNext(TWinControl* current, bool forward, bool checkTabStop);

    Property<TWinControl, bool, &TWinControl::GetTabStop, &TWinControl::SetTabStop> TabStop{this};
    Property<TWinControl, int, &TWinControl::GetTabOrder, &TWinControl::SetTabOrder> TabOrder{this};

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    void WndProc(TMessage& message) override;

protected:
    void CreateWnd() override;
    void DestroyHandle() override;
    void FontChanged() override;
    void ColorChanged() override;
    // Keys the control handles itself, so they are not dialog keys
    // (Return for multi-line edits and buttons...).
    virtual bool WantsKey(WORD key) const;
    // The window's answer to WM_GETDLGCODE takes the key.
    bool WantsDialogKey(WORD key);
    // Key events; returning false (Key cleared) swallows the key.
    virtual bool DoKeyDown(WORD& key, TShiftState shift);
    virtual bool DoKeyPress(char& key);
    virtual bool DoKeyUp(WORD& key, TShiftState shift);
    std::vector<TControl*> controls_;  // creation order = tab order of new ones
    std::vector<TWinControl*> tabList_;

private:
    friend class TControl;
    void AlignControls();
    int alignLock_ = 0;
    bool alignPending_ = false;
    bool tabStop_ = false;
    bool makingChildren_ = false;  // in CreateWnd, making its children's windows in order
};

// A control that paints itself on its canvas (Paint) and may hold others.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* owner);
    TCanvas* GetCanvas() const { return canvas_.get(); }
    TCanvas* const Canvas;
};

// A control that paints itself on its canvas and never takes the focus. A
// transparent one shows its parent's picture under what it paints.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* owner);
    TCanvas* GetCanvas() const { return canvas_.get(); }
    TCanvas* const Canvas;
    void WndProc(TMessage& message) override;

protected:
    // Copies the parent's picture under the control onto the canvas.
    void PaintParentBackground();
};
