// The control tree of the class library over the window layer.
#include "vcl/controls.h"
#include "platform/windows/controls.h"
#include "platform/windows/notify.h"
#include "vcl/forms.h"

#include "platform/base/gbk.h"
#include "platform/windows/keys.h"
#include "platform/windows/dispatch.h"
#include "vcl/free_later.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// The two classes registered here for controls that name no standard class. ClassFor chooses
// between them.
constexpr const char* kOwnClass = "TVclControl";
constexpr const char* kOwnTopClass = "TVclWindow";

// Finds the control behind a window. An entry is made at the window's first message and goes in
// DestroyHandle or at WM_NCDESTROY, so it does not outlive the window.
std::unordered_map<HWND, TControl*> g_controls;
// The control whose CreateWindowExA is running. Messages come before that call returns the handle,
// and VclWindowProc uses this to know whose they are.
TControl* g_creating = nullptr;
// Controls waiting for the message dispatch under way to return.
std::vector<TControl*> g_retired;
// True from the moment FreeRetired is scheduled until it starts, so several retired controls share
// one run.
bool g_retiredFreeing = false;

// Frees the controls collected by FreeAfterDispatch, oldest first, once no message of theirs is
// being handled.
void FreeRetired()
{
    // Reset before the loop, so a control retired by a destructor schedules a run of its own. If
    // the loop has already freed it, that run finds the list empty.
    g_retiredFreeing = false;
    // A destructor may retire more; each is taken off before it is freed.
    while (!g_retired.empty()) {
        TControl* c = g_retired.front();
        g_retired.erase(g_retired.begin());
        delete c;
    }
}
std::unordered_map<std::string, WNDPROC> g_baseProcs;  // class name -> procedure messages go on to
// Passed as the menu argument of CreateWindowExA, which for a child window is its control id.
// Counting up gives each window a different one.
int g_nextId = 100;

// The procedure that does the standard work for a window, found by its class name. A superclassed
// control gets the one of its standard class, our own classes and unknown ones DefWindowProcA.
WNDPROC BaseProcOf(HWND h)
{
    char name[64];
    if (GetClassNameA(h, name, sizeof name) > 0) {
        auto it = g_baseProcs.find(name);
        if (it != g_baseProcs.end()) return it->second;
    }
    return DefWindowProcA;
}

HCURSOR CursorHandle(TCursor c)
{
    switch (c) {
    case crCross: return LoadCursorA(nullptr, IDC_CROSS);
    case crIBeam: return LoadCursorA(nullptr, IDC_IBEAM);
    case crSizeNESW: return LoadCursorA(nullptr, IDC_SIZENESW);
    case crSizeNS:
    case crVSplit: return LoadCursorA(nullptr, IDC_SIZENS);
    case crSizeNWSE: return LoadCursorA(nullptr, IDC_SIZENWSE);
    case crSizeWE:
    case crHSplit: return LoadCursorA(nullptr, IDC_SIZEWE);
    case crHourGlass: return LoadCursorA(nullptr, IDC_WAIT);
    case crNo: return LoadCursorA(nullptr, IDC_NO);
    case crSizeAll: return LoadCursorA(nullptr, IDC_SIZEALL);
    case crHandPoint: return LoadCursorA(nullptr, IDC_HAND);
    // Setting a null cursor hides the pointer.
    case crNone: return nullptr;
    default: return LoadCursorA(nullptr, IDC_ARROW);
    }
}

}  // namespace

// The entry point for messages to windows of the classes ClassFor registers. It finds the control,
// or ties a new window to the one being created, and passes the message to MainWndProc.
LRESULT VclWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto it = g_controls.find(h);
    TControl* c = it == g_controls.end() ? nullptr : it->second;
    if (!c && g_creating) {
        c = g_creating;
        // Cleared at once: the standard class may create inner windows during WM_CREATE, and those
        // must not be taken for this control.
        g_creating = nullptr;
        // Set before CreateWindowExA returns, because handlers that run during creation need the
        // handle and defProc_ already.
        c->handle_ = h;
        c->defProc_ = BaseProcOf(h);  // the standard class creates its parts at WM_CREATE
        g_controls[h] = c;
    }
    // No control belongs to the window, for instance while DestroyHandle is destroying it, so the
    // standard procedure gets the message alone.
    if (!c) return CallWindowProcA(BaseProcOf(h), h, msg, wParam, lParam);
    if (msg == CM_RELEASE) {
        // The control cannot be deleted here, as its own methods may still be running further up
        // the stack.
        FreeAfterDispatch(c);
        return 0;
    }
    return c->MainWndProc(msg, wParam, lParam);
}

namespace {

// Gives the window class for a standard class name, registering it on first use. An empty name
// means our own class. Null means the standard class could not be superclassed, and CreateHandle
// then makes no window.
const char* ClassFor(const AnsiString& base, bool topLevel)
{
    static std::unordered_map<std::string, std::string> names;
    if (!base.empty()) {
        auto it = names.find(base);
        // The pointer stays valid because entries are not removed and an unordered_map does not
        // move them.
        if (it != names.end()) return it->second.c_str();
        std::string name = "TVcl" + base;
        WNDPROC baseProc = nullptr;
        // The name is tried as a standard control first and as a common control second; either
        // call fills in baseProc.
        if (!RegisterStandardSuperclass(base.c_str(), name.c_str(), VclWindowProc, &baseProc) &&
            !RegisterCommonControlSuperclass(base.c_str(), name.c_str(), VclWindowProc, &baseProc))
            return nullptr;
        // Must be stored before a window of the class is made, since BaseProcOf looks here at the
        // window's first message.
        g_baseProcs[name] = baseProc;
        return names.emplace(base, name).first->second.c_str();
    }
    // A window of our own class erases itself in its own colour, so a
    // top-level one never shows what lies beneath it: its class carries a
    // brush, which spares taking the screen's pixels when it is shown. A
    // child keeps the brushless class, whose parent's pixels are cheap to
    // take and which the transparent children show.
    static bool registered = false, topRegistered = false;
    auto registerOwn = [](const char* name, HBRUSH background) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        // Without this style the system sends no double-click messages to the window.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = VclWindowProc;
        wc.lpszClassName = name;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = background;
        g_baseProcs[name] = DefWindowProcA;
        return RegisterClassExA(&wc) != 0;
    };
    // The flag stays false when registration fails, so the next window tries again.
    if (!registered) registered = registerOwn(kOwnClass, nullptr);
    if (topLevel && !topRegistered) topRegistered = registerOwn(kOwnTopClass, GetSysColorBrush(COLOR_BTNFACE));
    // If the top-level class could not be registered, the brushless one serves in its place.
    return topLevel && topRegistered ? kOwnTopClass : kOwnClass;
}

}  // namespace

// ---- TControlCanvas ----

void TControlCanvas::CreateHandle()
{
    // own_ marks a device context taken here. While it is set, asking again changes nothing.
    if (own_ || !control_) return;
    HWND h = control_->GetHandle();
    if (!h) return;
    // Kept until FreeHandle. MainWndProc calls that after the outermost message, so drawing within
    // one message shares a single context.
    own_ = GetDC(h);
    SetHandle(own_);
}

void TControlCanvas::FreeHandle()
{
    // Without own_ the canvas may still hold the context of BeginPaint, which is not released
    // here.
    if (!own_) return;
    HDC dc = own_;
    own_ = nullptr;
    // The canvas lets go of the context before it is returned to the system.
    SetHandle(nullptr);
    ReleaseDC(control_ ? control_->handle_ : nullptr, dc);
}

// ---- TControl ----

TControl::TControl(TComponent* owner) : TComponent(owner), Font(new TFont), font_(Font)
{
    // A change made to the Font object reaches the window through this callback. FontChanged is
    // virtual, so a container also passes the change on to its children.
    font_->OnChange = [this](TObject*) { FontChanged(); };
}

TControl::~TControl()
{
    // A control deleted directly may still be waiting in the list; left there, FreeRetired would
    // delete it a second time.
    if (!g_retired.empty()) g_retired.erase(std::remove(g_retired.begin(), g_retired.end(), this), g_retired.end());
    // Cut off first, so that nothing done to the font from here on calls back into a
    // half-destroyed control.
    font_->OnChange = nullptr;
    if (canvas_) canvas_->FreeHandle();
    // The window goes before the parent is told, so RemoveControl finds no handle left to destroy.
    DestroyHandle();
    if (parent_) parent_->RemoveControl(this);
    if (colourBrush_) DeleteObject(colourBrush_);
}

// Puts off deleting a control until the message dispatch under way has returned. Null is ignored,
// and a control already waiting is not added twice.
void FreeAfterDispatch(TControl* control)
{
    if (!control || std::find(g_retired.begin(), g_retired.end(), control) != g_retired.end()) return;
    g_retired.push_back(control);
    if (g_retiredFreeing) return;
    g_retiredFreeing = true;
    RunAfterDispatch(FreeRetired);
}

TControl* TControl::FromHandle(HWND hwnd)
{
    auto it = g_controls.find(hwnd);
    return it == g_controls.end() ? nullptr : it->second;
}

// Creates the window on demand, and the parents' windows with it. Still null when there is no
// parent to create it in or creation fails, so callers check.
HWND TControl::GetHandle()
{
    if (!handle_) CreateHandle();
    return handle_;
}

// Like GetHandle, but it does not create the parent's window: the control gets its own when the
// parent already has one.
HWND TControl::WindowForChange()
{
    if (!handle_ && parent_ && parent_->handle_) CreateHandle();
    return handle_;
}

// The width and height that borders and scroll bars take from the control's size. GetClientRect
// needs this before there is a window.
TSize TControl::FrameExtent() const
{
    if (handle_) {
        RECT w{}, c{};
        ::GetWindowRect(handle_, &w);
        ::GetClientRect(handle_, &c);
        // The client rectangle starts at 0,0, so right and bottom are its width and height.
        return TSize(SIZE{(w.right - w.left) - c.right, (w.bottom - w.top) - c.bottom});
    }
    TCreateParams p;
    const_cast<TControl*>(this)->CreateParams(p);
    RECT r{0, 0, 0, 0};
    // Growing an empty rectangle by the frame leaves the frame itself: a 2-pixel edge gives
    // -2,-2,2,2 and so 4 by 4.
    AdjustWindowRectEx(&r, p.Style, FALSE, p.ExStyle);
    return TSize(SIZE{r.right - r.left, r.bottom - r.top});
}

TRect TControl::GetClientRect() const
{
    RECT c{};
    if (handle_ && ::GetClientRect(handle_, &c)) return TRect(0, 0, c.right, c.bottom);
    TSize f = FrameExtent();
    // Allows a layout before the window exists. A control smaller than its frame gets an empty
    // area, not a negative one: width 3 with a frame of 4 gives 0.
    return TRect(0, 0, std::max(0, width_ - f.cx), std::max(0, height_ - f.cy));
}

// Applies changed frame settings to the existing window by running CreateParams again. Without a
// window there is nothing to do, as creation reads the same settings.
void TControl::FrameStyleChanged()
{
    if (!handle_) return;
    TCreateParams p;
    CreateParams(p);
    // CreateParams does not know whether the window is shown at the moment, so that bit is carried
    // over from the window itself.
    DWORD visible = DWORD(GetWindowLongPtrA(handle_, GWL_STYLE)) & WS_VISIBLE;
    SetWindowLongPtrA(handle_, GWL_STYLE, LONG_PTR((p.Style & ~WS_VISIBLE) | visible));
    SetWindowLongPtrA(handle_, GWL_EXSTYLE, LONG_PTR(p.ExStyle));
    // The system works out the frame again when told that it changed; the new style bits alone
    // would not move the client area.
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Invalidate();
}

// The starting values for a window, taken from the fields. Overriding classes call this first and
// then change the class name and the styles.
void TControl::CreateParams(TCreateParams& p)
{
    p.Caption = text_;
    p.Style = WS_CHILD | WS_CLIPSIBLINGS;
    p.X = left_;
    p.Y = top_;
    p.Width = width_;
    p.Height = height_;
    p.WndParent = parent_ ? parent_->handle_ : nullptr;
}

// Makes the control's window, and the parent's first if needed. On failure handle_ stays null and
// a later call can try again.
void TControl::CreateHandle()
{
    if (handle_) return;
    bool topLevel = !parent_ && IsTopLevelControl();
    // A control that is not top-level needs a parent with a window. Asking for the parent's handle
    // creates it.
    if (!topLevel && (!parent_ || !parent_->GetHandle())) return;
    // Creating the parent's window creates its children's windows, this one
    // among them: a second window here would outlive the control.
    if (handle_) return;
    TCreateParams p;
    CreateParams(p);
    const char* cls = ClassFor(p.WinClassName, !(p.Style & WS_CHILD));
    if (!cls) return;
    // Creations can nest, when handling one window's messages makes another. The outer control is
    // put back afterwards.
    TControl* saved = g_creating;
    g_creating = this;
    // Created hidden even when the style says visible, and shown at the end, so the text, look and
    // children are in place before it appears.
    HWND h = CreateWindowExA(p.ExStyle, cls, p.Caption.c_str(), p.Style & ~WS_VISIBLE, p.X, p.Y, p.Width, p.Height,
                             p.WndParent, reinterpret_cast<HMENU>(intptr_t(g_nextId++)), nullptr, this);
    g_creating = saved;
    if (!h) {
        // The first messages may already have tied the handle to this control, although creation
        // failed later.
        if (handle_) g_controls.erase(handle_);
        handle_ = nullptr;
        return;
    }
    handle_ = h;
    g_controls[h] = this;
    defProc_ = BaseProcOf(h);
    // No standard class means the control draws itself through Paint, erases its own background,
    // and is skipped by ApplyLook.
    selfPainted_ = p.WinClassName.empty();
    SetWindowName(h, GetName().c_str());
    CreateWnd();
    // Made late (shown late, or its window asked for), after a later
    // sibling's: it goes beneath that sibling, so the stacking follows the
    // controls' order. Made with its parent's, in order, nothing is after it.
    if (HWND above = parent_ && !parent_->makingChildren_ && (p.Style & WS_CHILD) ? parent_->WindowAfter(this) : nullptr)
        SetWindowPos(h, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Child windows are shown here; a top-level window stays hidden at this point.
    if (visible_ && (p.Style & WS_CHILD)) ShowWindow(h, SW_SHOWNA);
}

void TControl::CreateWnd()
{
    // A standard control's widget learns its text now.
    if (!selfPainted_ && !text_.empty()) SetWindowTextA(handle_, text_.c_str());
    // The font, colour and enabled state were set while there was no window and reach it now.
    ApplyLook();
    if (!enabled_) EnableWindow(handle_, FALSE);
}

// Destroys the window but keeps the object, which can create a new one later.
void TControl::DestroyHandle()
{
    if (!handle_) return;
    if (canvas_) canvas_->FreeHandle();
    HWND h = handle_;
    // The control is untied before DestroyWindow, so the messages of destruction go to the
    // standard procedure and raise no events here. The windows of children are still tied and
    // clear their own handles at WM_NCDESTROY.
    g_controls.erase(h);
    handle_ = nullptr;
    DestroyWindow(h);
}

// Runs one window message through WndProc and tidies up after it. It uses fields after WndProc
// returns, so a handler must not delete the control directly; FreeAfterDispatch is for that.
LRESULT TControl::MainWndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    TMessage m{msg, wParam, lParam, 0};
    // Counts nested messages, since a handler can send this window another one.
    ++depth_;
    WndProc(m);
    --depth_;
    // The last message a window gets. It comes here when the system destroys the window, for
    // example together with its parent.
    if (msg == WM_NCDESTROY && handle_) {
        g_controls.erase(handle_);
        handle_ = nullptr;
    }
    // Only the outermost message gives the context back, so drawing in an outer handler keeps it
    // across nested messages. A paint context belongs to PaintMessage.
    if (depth_ == 0 && canvas_ && !inPaint_) canvas_->FreeHandle();
    return m.Result;
}

// Calls WndProc directly, without the system, so it also works while the control has no window.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam)
{
    TMessage m{msg, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::DefaultHandler(TMessage& m)
{
    // Class library messages sent by Perform may get this far without a window; the result then
    // stays as it is.
    if (!handle_) return;
    m.Result = CallWindowProcA(defProc_ ? defProc_ : DefWindowProcA, handle_, m.Msg, m.WParam, m.LParam);
}

void TControl::PaintMessage(TMessage& m)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle_, &ps);
    if (!dc) return;
    // A context taken outside painting is released first, as the canvas is about to draw through
    // the one from BeginPaint.
    canvas_->FreeHandle();
    canvas_->SetHandle(dc);
    // Keeps MainWndProc from touching the canvas when Paint causes further messages to this
    // window.
    inPaint_ = true;
    Paint();
    inPaint_ = false;
    // Detached before EndPaint, after which the context may no longer be used.
    canvas_->SetHandle(nullptr);
    EndPaint(handle_, &ps);
    m.Result = 0;
}

// Turns window messages into the control's virtual methods and events. A case that breaks goes on
// to DefaultHandler; one that returns has given the final answer.
void TControl::WndProc(TMessage& m)
{
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
        // Remembers that the press began here; a release without it is not a click.
        clicked_ = true;
        MouseDown(mbLeft, KeysToShiftState(m.WParam), x, y);
        break;
    case WM_RBUTTONDOWN: MouseDown(mbRight, KeysToShiftState(m.WParam), x, y); break;
    case WM_MBUTTONDOWN: MouseDown(mbMiddle, KeysToShiftState(m.WParam), x, y); break;
    case WM_LBUTTONDBLCLK:
        // clicked_ is not set for the second press, so a double click gives Click, then DblClick,
        // and no second Click when the button comes up.
        DblClick();
        MouseDown(mbLeft, KeysToShiftState(m.WParam) << ssDouble, x, y);
        break;
    case WM_RBUTTONDBLCLK: MouseDown(mbRight, KeysToShiftState(m.WParam) << ssDouble, x, y); break;
    case WM_LBUTTONUP: {
        bool wasClicked = clicked_;
        // Cleared before the handlers run, so a message they cause does not see the old press.
        clicked_ = false;
        MouseUp(mbLeft, KeysToShiftState(m.WParam), x, y);
        // The button must come up inside the client area, so dragging off the control cancels the
        // click. The handle is tested because the MouseUp handler may have destroyed the window.
        if (wasClicked && clickOnMouseUp_ && handle_ && GetClientRect().Contains(TPoint(x, y))) Click();
        if (!handle_) return;
        break;
    }
    case WM_RBUTTONUP: MouseUp(mbRight, KeysToShiftState(m.WParam), x, y); break;
    case WM_MBUTTONUP: MouseUp(mbMiddle, KeysToShiftState(m.WParam), x, y); break;
    case WM_MOUSEMOVE:
        // The first move since the pointer came in. The system reports leaving once per request,
        // so tracking is asked for again on each entry.
        if (!mouseInside_) {
            mouseInside_ = true;
            TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, handle_, HOVER_DEFAULT};
            TrackMouseEvent(&t);
            Application->NoteMouseOver(this);
            if (OnMouseEnter) OnMouseEnter(this);
        }
        if (cursor_ != crDefault) ::SetCursor(CursorHandle(cursor_));
        MouseMove(KeysToShiftState(m.WParam), x, y);
        break;
    case WM_MOUSELEAVE:
        if (mouseInside_) {
            mouseInside_ = false;
            if (OnMouseLeave) OnMouseLeave(this);
        }
        break;
    case WM_MOUSEWHEEL: {
        // The form asks first (once per turn, not again as the turn goes up
        // the parents), then the control.
        static bool formAsked = false;
        bool askForm = !formAsked;
        TShiftState shift = KeysToShiftState(GET_KEYSTATE_WPARAM(m.WParam));
        int delta = GET_WHEEL_DELTA_WPARAM(m.WParam);
        // For the wheel the message carries screen coordinates, unlike the other mouse messages.
        TPoint at(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
        if (askForm) {
            formAsked = true;
            TCustomForm* form = GetParentForm();
            // When the control is the form itself, it is asked once, by the line below.
            bool taken = form && form != this && form->DoMouseWheel(shift, delta, at);
            if (!taken) taken = DoMouseWheel(shift, delta, at);
            if (taken) {
                formAsked = false;
                m.Result = 1;
                return;
            }
            // An unused turn passes up to the parent window inside this call. formAsked is still
            // set then, so the parents try just their own handlers, and it is cleared afterwards
            // for the next turn.
            DefaultHandler(m);
            formAsked = false;
            return;
        }
        if (DoMouseWheel(shift, delta, at)) {
            m.Result = 1;
            return;
        }
        break;
    }
    case WM_SETCURSOR:
        // The control's own cursor over its client area.
        if (handle_ && reinterpret_cast<HWND>(m.WParam) == handle_ && SHORT(LOWORD(uintptr_t(m.LParam))) == HTCLIENT &&
            cursor_ != crDefault) {
            ::SetCursor(CursorHandle(cursor_));
            m.Result = 1;
            return;
        }
        break;
    case WM_SIZE:
        if (handle_ && m.WParam != SIZE_MINIMIZED) {
            // The message gives the client size; the control's size is the window's.
            RECT wr{};
            ::GetWindowRect(handle_, &wr);
            int w = wr.right - wr.left, h = wr.bottom - wr.top;
            // SetBoundsQuiet stores the new size before it moves the window, so this finds a
            // difference just when the size changed some other way, and the children are not laid
            // out twice.
            if (w != width_ || h != height_) {
                width_ = w;
                height_ = h;
                if (auto* wc = dynamic_cast<TWinControl*>(this)) wc->AlignControls();
            }
            if (OnResize) OnResize(this);
        }
        break;
    case WM_MOVE:
        // A child's position is kept relative to its parent's client area, hence the conversion
        // from screen coordinates below.
        if (handle_ && (GetWindowLongPtrA(handle_, GWL_STYLE) & WS_CHILD)) {
            // The message gives the client's origin; the control's is the window's.
            RECT wr{};
            ::GetWindowRect(handle_, &wr);
            POINT at{wr.left, wr.top};
            ::ScreenToClient(::GetParent(handle_), &at);
            left_ = at.x;
            top_ = at.y;
        }
        break;
    case WM_PAINT:
        // A standard control paints itself through its own procedure.
        if (selfPainted_ && canvas_) {
            PaintMessage(m);
            return;
        }
        break;
    case WM_CONTEXTMENU:
        if (ContextMenuMessage(m)) return;
        break;
    case CN_CTLCOLORMSGBOX:
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORBTN:
    case CN_CTLCOLORDLG:
    case CN_CTLCOLORSCROLLBAR:
    case CN_CTLCOLORSTATIC: {
        // A standard control asked its parent for its colours: the font's
        // and the control's own.
        COLORREF rgb = ColorToRGB(color_);
        // The brush is kept between messages and made anew when the colour changes. The system
        // paints with it after this returns, so it cannot be deleted here; the destructor does
        // that.
        if (!colourBrush_ || colourBrushRgb_ != rgb) {
            if (colourBrush_) DeleteObject(colourBrush_);
            colourBrush_ = CreateSolidBrush(rgb);
            colourBrushRgb_ = rgb;
        }
        auto dc = reinterpret_cast<HDC>(m.WParam);
        if (dc) {
            SetTextColor(dc, ColorToRGB(font_->GetColor()));
            SetBkColor(dc, rgb);
        }
        m.Result = reinterpret_cast<LRESULT>(colourBrush_);
        return;
    }
    case WM_ERASEBKGND:
        if (selfPainted_ && m.WParam) {
            // Fills the client area with the control's colour, because the child class has no
            // brush of its own.
            HBRUSH b = CreateSolidBrush(ColorToRGB(color_));
            TRect cr = GetClientRect();
            RECT r{0, 0, cr.right, cr.bottom};
            ::FillRect(reinterpret_cast<HDC>(m.WParam), &r, b);
            DeleteObject(b);
            m.Result = 1;
            return;
        }
        break;
    default: break;
    }
    DefaultHandler(m);
}

void TControl::Click()
{
    if (OnClick) OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    if (OnMouseDown) OnMouseDown(this, b, s, x, y);
}

void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    if (OnMouseUp) OnMouseUp(this, b, s, x, y);
}

bool TControl::DoMouseWheel(TShiftState s, int delta, TPoint at)
{
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, s, delta, at, handled);
    // The general event comes first; the ones for a direction follow when it leaves the turn
    // unhandled. A negative delta is a turn towards the user, which is down.
    if (!handled) {
        if (delta < 0 && OnMouseWheelDown) OnMouseWheelDown(this, s, at, handled);
        if (delta > 0 && OnMouseWheelUp) OnMouseWheelUp(this, s, at, handled);
    }
    return handled;
}

void TControl::MouseMove(TShiftState s, int x, int y)
{
    if (OnMouseMove) OnMouseMove(this, s, x, y);
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == parent_) return;
    if (parent == this) return;
    // Removing the control from the old parent destroys its window, and the new parent makes
    // another if it has a window and the control is visible.
    if (parent_) parent_->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

// Moves and sizes the control without asking the parent for a new layout. AlignControls uses it,
// as SetBounds would call back into the same layout.
void TControl::SetBoundsQuiet(int l, int t, int w, int h)
{
    // A negative size becomes 0.
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (l == left_ && t == top_ && w == width_ && h == height_) return;
    bool resized = w != width_ || h != height_;
    left_ = l;
    top_ = t;
    width_ = w;
    height_ = h;
    // The fields above must already hold the new bounds, since this sends WM_SIZE and WM_MOVE at
    // once and their handlers compare with them.
    if (handle_) MoveWindow(handle_, l, t, w, h, TRUE);
    if (resized)
        if (auto* wc = dynamic_cast<TWinControl*>(this)) wc->AlignControls();
}

void TControl::SetBounds(int l, int t, int w, int h)
{
    SetBoundsQuiet(l, t, w, h);
    RequestAlign();
}

void TControl::RequestAlign()
{
    // An unaligned control takes no space from its siblings, so its changes need no new layout.
    if (parent_ && align_ != alNone) parent_->AlignControls();
}

void TControl::SetAlign(TAlign a)
{
    if (a == align_) return;
    align_ = a;
    // Also done for alNone, because the siblings may take the space that becomes free.
    if (parent_) parent_->AlignControls();
}

TPoint TControl::ClientToScreen(const TPoint& p)
{
    POINT q = p;
    // Creates the window if needed. When that is not possible, the point comes back unchanged.
    if (HWND h = GetHandle()) ::ClientToScreen(h, &q);
    return TPoint(q);
}

TPoint TControl::ScreenToClient(const TPoint& p)
{
    POINT q = p;
    if (HWND h = GetHandle()) ::ScreenToClient(h, &q);
    return TPoint(q);
}

TCustomForm* TControl::GetParentForm() const
{
    const TControl* c = this;
    while (c->parent_) c = c->parent_;
    // Null when the topmost parent is not a form. A form without a parent gives itself.
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

void TControl::SetVisible(bool v)
{
    if (v == visible_) return;
    visible_ = v;
    // Children hidden when the parent's window was made have none yet and get it on first being
    // shown.
    if (handle_) ShowWindow(handle_, v ? SW_SHOWNA : SW_HIDE);
    else if (v && parent_ && parent_->handle_) CreateHandle();  // made when first shown
    Perform(CM_VISIBLECHANGED, v, 0);
    // A hidden control is left out of the layout, so the siblings move when one appears or goes.
    if (parent_ && align_ != alNone) parent_->AlignControls();
}

void TControl::SetEnabled(bool e)
{
    if (e == enabled_) return;
    enabled_ = e;
    if (handle_) EnableWindow(handle_, e ? TRUE : FALSE);
    // Sent without a window too, so the control can react in either case.
    Perform(CM_ENABLEDCHANGED, 0, 0);
    Invalidate();
}

void TControl::SetColor(TColor c)
{
    if (c == color_) return;
    color_ = c;
    // A colour of its own ends following the parent's.
    parentColor_ = false;
    ColorChanged();
}

void TControl::ColorChanged()
{
    ApplyLook();
    Perform(CM_COLORCHANGED, 0, 0);
    Invalidate();
}

void TControl::SetParentFont(bool p)
{
    parentFont_ = p;
    if (p && parent_) {
        // Assigning reports a font change, and FontChanged clears parentFont_; that is why it is
        // set again on the next line.
        font_->Assign(*parent_->font_);
        parentFont_ = true;
    }
}

void TControl::SetParentColor(bool p)
{
    parentColor_ = p;
    if (p && parent_) {
        color_ = parent_->color_;
        ColorChanged();
        parentColor_ = true;
    }
}

void TControl::FontChanged()
{
    // Any change of the font counts as the control's own. Code that passes down the parent's font
    // sets the flag back afterwards.
    parentFont_ = false;
    ApplyLook();
    Perform(CM_FONTCHANGED, 0, 0);
    Invalidate();
}

// Hands the font and colours to a standard control's window. A self-painted one reads them when it
// draws.
void TControl::ApplyLook()
{
    if (!handle_ || selfPainted_) return;
    ControlLook look;
    look.face = font_->GetName();
    look.height = font_->GetHeight();
    TFontStyles s = font_->GetStyle();
    look.bold = s.Contains(fsBold);
    look.italic = s.Contains(fsItalic);
    look.underline = s.Contains(fsUnderline);
    look.strikeOut = s.Contains(fsStrikeOut);
    look.text = ColorToRGB(font_->GetColor());
    // With either default colour the standard control keeps its usual background.
    look.setBackground = color_ != clWindow && color_ != clBtnFace;
    look.background = ColorToRGB(color_);
    SetControlLook(handle_, look);
    // The window knows its font (WM_GETFONT answers the Font's handle).
    SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->GetHandle()), FALSE);
}

AnsiString TControl::GetText() const
{
    // With a window the text is read from it, because the user may have edited it since text_ was
    // set.
    if (!handle_) return text_;
    int n = GetWindowTextLengthA(handle_);
    // One byte more for the closing zero: "abc" has length 3, needs 4, and is cut back to the 3
    // bytes copied.
    std::string buf(size_t(n) + 1, '\0');
    int got = GetWindowTextA(handle_, buf.data(), n + 1);
    buf.resize(size_t(std::max(got, 0)));
    return AnsiString(buf);
}

void TControl::SetText(AnsiString t)
{
    // Kept for CreateParams and CreateWnd, which give it to a window made later.
    text_ = t;
    if (handle_) SetWindowTextA(handle_, t.c_str());
    Perform(CM_TEXTCHANGED, 0, 0);
    Invalidate();
}

// Visible on the screen's terms: the system also looks at the parents, unlike visible_, which is
// this control's own setting.
bool TControl::Showing() const { return handle_ && IsWindowVisible(handle_); }

void TControl::Invalidate()
{
    if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TControl::Update()
{
    if (handle_) UpdateWindow(handle_);
}

void TControl::Repaint()
{
    // Invalidate just marks the area for painting; Update has the window paint it before
    // returning.
    Invalidate();
    Update();
}

void TControl::BringToFront()
{
    if (handle_) SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TControl::SendToBack()
{
    if (handle_) SetWindowPos(handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl()
{
    // Done while the children are still linked, so their windows go with this one and they learn
    // of it.
    DestroyHandle();
    // The children are not deleted here. Without this their destructors would call RemoveControl
    // on a parent that is gone.
    for (TControl* c : controls_) c->parent_ = nullptr;
    controls_.clear();
    tabList_.clear();
}

void TWinControl::DestroyHandle()
{
    // The children's windows go with this one; their objects stay.
    TControl::DestroyHandle();
}

void TWinControl::InsertControl(TControl* c)
{
    c->parent_ = this;
    controls_.push_back(c);
    // Controls that are not a TWinControl cannot take the focus and so have no place in the tab
    // order.
    if (auto* w = dynamic_cast<TWinControl*>(c)) tabList_.push_back(w);
    // The child takes over this font. FontChanged clears the flag on the way, so it is set again.
    if (c->parentFont_) {
        c->font_->Assign(*font_);
        c->parentFont_ = true;
    }
    if (c->parentColor_) {
        c->color_ = color_;
        c->ColorChanged();
    }
    if (handle_) {
        // A window that already exists moves under this one. Otherwise a visible child gets its
        // window now, and a hidden one when it is shown.
        if (c->handle_) ::SetParent(c->handle_, handle_);
        else if (c->visible_) c->CreateHandle();
    }
    AlignControls();
}

void TWinControl::RemoveControl(TControl* c)
{
    controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), c), tabList_.end());
    // Unlinked before the window is destroyed, and not touched if the control already belongs to
    // another parent.
    if (c->parent_ == this) {
        c->parent_ = nullptr;
        c->DestroyHandle();
    }
    AlignControls();
}

// The window of the nearest later sibling that has one. CreateHandle places a late window beneath
// it; null means nothing follows and no move is needed.
HWND TWinControl::WindowAfter(const TControl* child) const
{
    auto it = std::find(controls_.begin(), controls_.end(), child);
    if (it == controls_.end()) return nullptr;
    for (++it; it != controls_.end(); ++it)
        if ((*it)->handle_) return (*it)->handle_;
    return nullptr;
}

TControl* TWinControl::FindChildControl(const AnsiString& name) const
{
    // Depth first: a child is compared before its own children, and these before the next sibling.
    // Case is ignored, so the first of two names differing in case is found.
    for (TControl* c : controls_) {
        if (GbkEqualNoCase(c->GetName(), name)) return c;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TControl* found = w->FindChildControl(name)) return found;
    }
    return nullptr;
}

void TWinControl::CreateWnd()
{
    TControl::CreateWnd();
    // Hidden children get their windows when first shown or asked for, as in
    // the class library: a form does not pay for windows it may never show.
    makingChildren_ = true;
    // A copy is walked, as creating a window runs handlers that may add or remove controls.
    for (TControl* c : std::vector<TControl*>(controls_))
        if (c->visible_) c->CreateHandle();
    makingChildren_ = false;
    // One layout after the children exist; it uses the client area of the real window.
    AlignControls();
}

void TWinControl::FontChanged()
{
    // This control first, then the children that follow its font. Each assignment calls the
    // child's own FontChanged, which carries the change further down.
    TControl::FontChanged();
    for (TControl* c : controls_)
        if (c->parentFont_) {
            c->font_->Assign(*font_);
            c->parentFont_ = true;
        }
}

void TWinControl::ColorChanged()
{
    TControl::ColorChanged();
    for (TControl* c : controls_)
        if (c->parentColor_) {
            c->color_ = color_;
            c->ColorChanged();
            c->parentColor_ = true;
        }
}

bool TWinControl::Focused() const { return handle_ && GetFocus() == handle_; }

bool TWinControl::CanFocus() const
{
    // The whole chain counts: one hidden or disabled parent is enough to rule the control out.
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_ || !c->enabled_) return false;
    return true;
}

void TWinControl::SetFocus()
{
    // The form's active control is chosen first: when the form is activated
    // on the way, it gives the focus straight to this control.
    if (TCustomForm* form = GetParentForm(); form && form != this && CanFocus()) form->FocusChanged(this);
    if (HWND h = GetHandle()) ::SetFocus(h);
}

void TWinControl::SetTabStop(bool t)
{
    if (t == tabStop_) return;
    tabStop_ = t;
    Perform(CM_TABSTOPCHANGED, 0, 0);
}

// The position in the parent's tab list, or -1 without a parent.
int TWinControl::GetTabOrder() const
{
    if (!parent_) return -1;
    auto& l = parent_->tabList_;
    auto it = std::find(l.begin(), l.end(), this);
    return it == l.end() ? -1 : int(it - l.begin());
}

void TWinControl::SetTabOrder(int order)
{
    if (!parent_) return;
    auto& l = parent_->tabList_;
    // The control is taken out before the limit is worked out, so the largest position is the end.
    // With A, B, C, moving A to 5 gives 2 and the order B, C, A.
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    order = std::clamp(order, 0, int(l.size()));
    l.insert(l.begin() + order, this);
}

// Finds the control that the focus goes to after current, in either direction, wrapping round at
// the ends. Null when no other control qualifies.
TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop) const
{
    // Depth first over the tab lists.
    std::vector<TWinControl*> order;
    std::function<void(const TWinControl*)> walk = [&](const TWinControl* w) {
        for (TWinControl* c : w->tabList_) {
            order.push_back(c);
            walk(c);
        }
    };
    walk(this);
    if (order.empty()) return nullptr;
    int n = int(order.size());
    // Stays -1 when current is null or not inside this control; the search then begins at the
    // first control, or at the last when going backward.
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (order[size_t(i)] == current) start = i;
    for (int step = 1; step <= n; ++step) {
        // The second addition of n makes a negative remainder positive. With 4 controls, one step
        // back from 0 gives (-1 + 4) % 4 = 3.
        int i = start < 0 ? (forward ? step - 1 : n - step) : ((start + (forward ? step : -step)) % n + n) % n;
        TWinControl* c = order[size_t(i)];
        // The last step comes round to current itself, which is not an answer.
        if (c == current) continue;
        if ((!checkTabStop || c->tabStop_) && c->CanFocus() && c->HandleAllocated()) return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop)
{
    if (TWinControl* next = FindNextControl(current, forward, checkTabStop)) next->SetFocus();
}

void TWinControl::EnableAlign()
{
    // Locks nest, and the layout that was held back runs when the last one is lifted. An unmatched
    // call does not take the count below 0.
    if (alignLock_ > 0) --alignLock_;
    if (alignLock_ == 0 && alignPending_) AlignControls();
}

void TWinControl::Realign() { AlignControls(); }

// Lays out the aligned children. Each takes a strip off the rectangle that is left, in the order
// top, bottom, left, right, and alClient gets the rest. In 300 by 200, a top of height 30 and a
// left of width 50 leave 250 by 170 at 50,30.
void TWinControl::AlignControls()
{
    if (alignLock_ > 0) {
        // Remembered instead of done, so many changes under a lock cost one layout.
        alignPending_ = true;
        return;
    }
    alignPending_ = false;
    TRect r = GetClientRect();
    auto pick = [&](TAlign a) {
        std::vector<TControl*> v;
        for (TControl* c : controls_)
            if (c->align_ == a && c->visible_) v.push_back(c);
        return v;
    };
    auto tops = pick(alTop);
    // Sorted by present position, so controls on the same side keep their places. For equal
    // positions the stable sort keeps the order of insertion.
    std::stable_sort(tops.begin(), tops.end(), [](TControl* a, TControl* b) { return a->top_ < b->top_; });
    for (TControl* c : tops) {
        c->SetBoundsQuiet(r.left, r.top, r.Width(), c->height_);
        r.top += c->height_;
    }
    auto bottoms = pick(alBottom);
    // The lowest edge comes first, as the strips are taken from the bottom upward.
    std::stable_sort(bottoms.begin(), bottoms.end(),
                     [](TControl* a, TControl* b) { return a->top_ + a->height_ > b->top_ + b->height_; });
    for (TControl* c : bottoms) {
        c->SetBoundsQuiet(r.left, r.bottom - c->height_, r.Width(), c->height_);
        r.bottom -= c->height_;
    }
    auto lefts = pick(alLeft);
    std::stable_sort(lefts.begin(), lefts.end(), [](TControl* a, TControl* b) { return a->left_ < b->left_; });
    for (TControl* c : lefts) {
        // Earlier strips may have used up more than there is, which makes the remaining height
        // negative; it is held at 0.
        c->SetBoundsQuiet(r.left, r.top, c->width_, std::max(0, r.Height()));
        r.left += c->width_;
    }
    auto rights = pick(alRight);
    std::stable_sort(rights.begin(), rights.end(),
                     [](TControl* a, TControl* b) { return a->left_ + a->width_ > b->left_ + b->width_; });
    for (TControl* c : rights) {
        c->SetBoundsQuiet(r.right - c->width_, r.top, c->width_, std::max(0, r.Height()));
        r.right -= c->width_;
    }
    // Several alClient controls all get the same rectangle and lie over each other.
    for (TControl* c : pick(alClient)) c->SetBoundsQuiet(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
}

// The default leaves Return, Escape and Tab to the form unless the window claims them. Controls
// such as the rich edit override this.
bool TWinControl::WantsKey(WORD) const { return false; }

bool TWinControl::WantsDialogKey(WORD key)
{
    if (!handle_) return false;
    // The window says which keys it handles itself (a subclass may want
    // Return or Tab).
    MSG msg{handle_, WM_KEYDOWN, key, 0, 0, {0, 0}};
    LRESULT code = SendMessageA(handle_, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&msg));
    // A window that wants every key gets all three. One that asks just for Tab does not thereby
    // get Return or Escape.
    if (code & DLGC_WANTALLKEYS) return true;
    return key == VK_TAB && (code & DLGC_WANTTAB);
}

// The handler can change the key, or set it to 0 to swallow it; false means swallowed. DoKeyPress
// and DoKeyUp work the same way.
bool TWinControl::DoKeyDown(WORD& key, TShiftState shift)
{
    if (OnKeyDown) OnKeyDown(this, key, shift);
    return key != 0;
}

bool TWinControl::DoKeyPress(char& key)
{
    if (OnKeyPress) OnKeyPress(this, key);
    return key != 0;
}

bool TWinControl::DoKeyUp(WORD& key, TShiftState shift)
{
    if (OnKeyUp) OnKeyUp(this, key, shift);
    return key != 0;
}

void TWinControl::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        WORD key = WORD(m.WParam);
        if (!DoKeyDown(key, KeyboardShiftState())) {
            m.Result = 0;
            return;
        }
        // The key as the handler left it goes on to the standard control.
        m.WParam = key;
        // Asked after the handler, so a key it swallowed does not reach the form. The form gets
        // the key when the control does not want it, and if the form takes it, the control's
        // window does not see it.
        if ((key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB) && !WantsKey(key) && !WantsDialogKey(key)) {
            TCustomForm* form = GetParentForm();
            if (form && form->Perform(CM_DIALOGKEY, key, 0)) {
                m.Result = 0;
                return;
            }
        }
        break;
    }
    case WM_CHAR: {
        char key = char(m.WParam);
        if (!DoKeyPress(key)) {
            m.Result = 0;
            return;
        }
        // The cast through unsigned char keeps a GBK byte within 0..255. Where char is signed,
        // 0xB0 would otherwise become a negative number and fill the upper bits.
        m.WParam = static_cast<unsigned char>(key);
        break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        WORD key = WORD(m.WParam);
        if (!DoKeyUp(key, KeyboardShiftState())) {
            m.Result = 0;
            return;
        }
        m.WParam = key;
        break;
    }
    case WM_SETFOCUS:
        // A form is never its own active control: its window takes the
        // focus only on the way to a control inside (see the form's
        // WM_SETFOCUS), and showing it must still find that control.
        if (TCustomForm* form = GetParentForm(); form && form != this) form->FocusChanged(this);
        if (OnEnter) OnEnter(this);
        break;
    case WM_KILLFOCUS:
        if (OnExit) OnExit(this);
        break;
    case WM_COMMAND:
        // A command from a control carries its window here and goes back to that control as
        // CN_COMMAND. A menu command has 0 and follows the usual way.
        if (m.LParam) {
            if (TControl* c = FromHandle(reinterpret_cast<HWND>(m.LParam))) {
                m.Result = c->Perform(CN_COMMAND, m.WParam, m.LParam);
                return;
            }
        }
        break;
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
        if (di)
            if (TControl* c = FromHandle(di->hwndItem)) {
                m.Result = c->Perform(CN_DRAWITEM, m.WParam, m.LParam);
                return;
            }
        break;
    }
    case 0x004E:  // WM_NOTIFY: the notice goes back to the control that sent it
        if (m.LParam)
            if (TControl* c = FromHandle(*reinterpret_cast<HWND*>(m.LParam))) {
                m.Result = c->Perform(CN_NOTIFY, m.WParam, m.LParam);
                return;
            }
        break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // The standard control asks its parent for colours. The question goes back to it under the
        // matching CN_ number, and TControl::WndProc answers from its own font and colour.
        if (m.LParam)
            if (TControl* c = FromHandle(reinterpret_cast<HWND>(m.LParam))) {
                m.Result = c->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
                return;
            }
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        // Zero means the window's own scroll bar; otherwise the message belongs to a scroll bar
        // control.
        if (m.LParam)
            if (TControl* c = FromHandle(reinterpret_cast<HWND>(m.LParam))) {
                m.Result = c->Perform(m.Msg == WM_HSCROLL ? CN_HSCROLL : CN_VSCROLL, m.WParam, m.LParam);
                return;
            }
        break;
    case CM_DIALOGKEY:
        // Offered to the visible children in order until one takes the key. A copy is walked
        // because a handler may change the list.
        for (TControl* c : std::vector<TControl*>(controls_)) {
            if (!c->visible_) continue;
            if (c->Perform(CM_DIALOGKEY, m.WParam, m.LParam)) {
                m.Result = 1;
                return;
            }
        }
        // No child took it, so the result stays 0 and the sender lets the key go on to the
        // control.
        return;
    default: break;
    }
    TControl::WndProc(m);
}

// ---- TCustomControl, TGraphicControl ----

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), Canvas(new TControlCanvas(this))
{
    // canvas_ owns the object, while Canvas is the public pointer to the same one. TControl uses
    // canvas_ for painting and for giving back contexts.
    canvas_.reset(static_cast<TControlCanvas*>(Canvas));
}

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), Canvas(new TControlCanvas(this))
{
    canvas_.reset(static_cast<TControlCanvas*>(Canvas));
    // Follows the parent's colour from the start, so InsertControl passes it on.
    parentColor_ = true;
}

void TGraphicControl::WndProc(TMessage& m)
{
    // Never takes the focus: it goes back where it came from.
    if (m.Msg == WM_SETFOCUS) {
        // The message names the window that lost the focus; null means there was none in this
        // program to return it to.
        HWND from = reinterpret_cast<HWND>(m.WParam);
        if (from && IsWindow(from)) ::SetFocus(from);
        return;
    }
    TControl::WndProc(m);
}

void TGraphicControl::PaintParentBackground()
{
    // Without a parent window there are no pixels to take, and none is created for this.
    if (!parent_ || !parent_->HandleAllocated()) return;
    HDC parentDc = GetDC(parent_->GetHandle());
    if (!parentDc) return;
    TCanvas from;
    from.SetHandle(parentDc);
    // The control's bounds are relative to the parent's client area, so they are the source in the
    // parent's context, and the own client area is the target.
    Canvas->CopyRect(GetClientRect(), &from, GetBoundsRect());
    // Detached before the context is released, so the local canvas is not left holding it when it
    // is destroyed.
    from.SetHandle(nullptr);
    ReleaseDC(parent_->GetHandle(), parentDc);
}
