// Forms, the application and the screen.
#include "vcl/forms.h"
#include "platform/windows/app.h"
#include "platform/windows/msgbox.h"
#include "vcl/menus.h"


#include <algorithm>
#include <stdexcept>

// Takes forms through creation, showing, modal runs and closing, and keeps the program-wide state
// they share. A form joins the application's list when constructed and leaves it when destroyed;
// modal runs and the active-form lookup walk that list. Messages pass the application's filter
// first, where the program's hook, menu shortcuts and key preview may swallow them, and then reach
// the form's window procedure. Closing asks OnCloseQuery and then OnClose, but a modal form only
// records a result and its own loop does the asking.
TApplication* const Application = new TApplication;
TScreen* const Screen = new TScreen;

// ---- TCustomForm ----

TCustomForm::TCustomForm(TComponent* owner)
    : TWinControl(owner), Canvas(new TControlCanvas(this)), alive_(std::make_shared<bool>(true))
{
    // canvas_ takes ownership of the object that the public Canvas pointer keeps referring to.
    canvas_.reset(static_cast<TControlCanvas*>(Canvas));
    visible_ = false;
    parentFont_ = false;
    width_ = 320;
    height_ = 240;
    Application->AddForm(this);
}

// The alive flag falls first: ShowModal holds its own share of it and can still read it once the
// form is gone. The form then leaves the application's list before its window is destroyed.
TCustomForm::~TCustomForm()
{
    *alive_ = false;
    Application->RemoveForm(this);
    DestroyHandle();
}

void TCustomForm::AfterConstruction()
{
    if (created_) return;
    // Set before the handler runs, so an OnCreate that shows the form does not start OnCreate
    // again. SetVisible and ShowModal call this too if nobody has yet.
    created_ = true;
    DoCreate();
}

void TCustomForm::DoCreate()
{
    if (OnCreate) OnCreate(this);
}

void TCustomForm::DoShow()
{
    if (OnShow) OnShow(this);
}

void TCustomForm::DoClose(TCloseAction& action)
{
    if (OnClose) OnClose(this, action);
}

void TCustomForm::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    // The base class's Style is replaced outright, while ExStyle is only added to.
    switch (borderStyle_) {
    case bsNone: p.Style = WS_POPUP; break;
    case bsSingle:
    case bsDialog: p.Style = WS_POPUP | WS_CAPTION; break;
    case bsToolWindow:
    case bsSizeToolWin:
        p.Style = WS_POPUP | WS_CAPTION;
        p.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    default: p.Style = WS_CAPTION | WS_THICKFRAME; break;
    }
    // Minimize and maximize boxes need the system menu and a single or sizeable border; a bsDialog
    // form with all icons set gets just WS_SYSMENU.
    if (borderStyle_ != bsNone && borderIcons_.Contains(biSystemMenu)) {
        p.Style |= WS_SYSMENU;
        if (borderStyle_ == bsSingle || borderStyle_ == bsSizeable) {
            if (borderIcons_.Contains(biMinimize)) p.Style |= WS_MINIMIZEBOX;
            if (borderIcons_.Contains(biMaximize)) p.Style |= WS_MAXIMIZEBOX;
        }
    }
    p.Style |= WS_CLIPCHILDREN;
    if (formStyle_ == fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
    TCustomForm* main = Application->GetMainForm();
    // Once the main form has a window it owns the others, which makes Windows keep them above it.
    // The main form itself, and forms created before its window, get no owner.
    p.WndParent = main && main != this && main->HandleAllocated() ? main->GetHandle() : nullptr;
}

bool TCustomForm::Active() const { return handle_ && GetActiveWindow() == handle_; }

void TCustomForm::Paint()
{
    if (shownOnce_ && OnPaint) OnPaint(this);
}

void TCustomForm::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_ACTIVATE:
        // Every switch: OnActivate when the form becomes the active
        // window, OnDeactivate when another one does.
        if (LOWORD(uintptr_t(m.WParam)) != WA_INACTIVE) {
            // The focus returns to the control that had it (or that code
            // chose) while the form was inactive.
            if (HIWORD(uintptr_t(m.WParam)) == 0 && activeControl_ && activeControl_ != this && handle_ &&
                activeControl_->HandleAllocated() && activeControl_->GetParentForm() == this &&
                activeControl_->CanFocus()) {
                // The focus is moved only if it is outside the form, so a control already focused
                // by this activation keeps it. A nonzero high word means the window is minimized,
                // and then nothing is restored.
                HWND focus = GetFocus();
                if (focus != handle_ && !IsChild(handle_, focus)) ::SetFocus(activeControl_->GetHandle());
            }
            if (OnActivate) OnActivate(this);
        } else if (OnDeactivate) {
            OnDeactivate(this);
        }
        break;
    case WM_SETFOCUS:
        // The form's window passes the focus on to its active control, as
        // the class library's forms do: the frame's default activation
        // focuses the window itself when nothing inside had the focus.
        if (activeControl_ && activeControl_ != this && handle_ && activeControl_->HandleAllocated() &&
            activeControl_->GetParentForm() == this && activeControl_->CanFocus()) {
            ::SetFocus(activeControl_->GetHandle());
            m.Result = 0;
            return;
        }
        break;
    case WM_CLOSE:
        // The frame's close button asks the form, which decides.
        Close();
        m.Result = 0;
        return;
    // Menu choices have a zero LParam and a zero high word; notifications from controls carry
    // their window handle. An id the menu does not take goes on to the base class.
    case WM_COMMAND:
        // A choice from the menu bar.
        if (menu_ && m.LParam == 0 && HIWORD(uintptr_t(m.WParam)) == 0 &&
            menu_->DispatchCommand(LOWORD(uintptr_t(m.WParam)))) {
            m.Result = 0;
            return;
        }
        break;
    case WM_INITMENUPOPUP:
        if (menu_) menu_->DispatchPopup(reinterpret_cast<HMENU>(m.WParam));
        break;
    case WM_PAINT:
        if (!shownOnce_) {
            // Nothing is painted before OnShow; showing repaints.
            PAINTSTRUCT ps;
            // The empty paint marks the area as drawn; without it Windows would keep sending
            // WM_PAINT.
            if (BeginPaint(handle_, &ps)) EndPaint(handle_, &ps);
            m.Result = 0;
            return;
        }
        break;
    default: break;
    }
    TWinControl::WndProc(m);
}

void TCustomForm::PlaceOnShow()
{
    int x = left_, y = top_;
    TCustomForm* main = Application->GetMainForm();
    TCustomForm* ownerForm = dynamic_cast<TCustomForm*>(GetOwner());
    TCustomForm* around = nullptr;
    // The main form cannot be centred on itself, so it falls through to the screen's centre, as
    // does any form whose reference form is missing, hidden or without a window.
    if (position_ == poMainFormCenter) around = main != this ? main : nullptr;
    if (position_ == poOwnerFormCenter) around = ownerForm;
    if (around && around->HandleAllocated() && around->visible_) {
        // A form 320 wide over one at 100 that is 800 wide goes to 100 + 240 = 340.
        x = around->left_ + (around->width_ - width_) / 2;
        y = around->top_ + (around->height_ - height_) / 2;
    } else if (position_ == poScreenCenter || position_ == poDesktopCenter || position_ == poMainFormCenter ||
               position_ == poOwnerFormCenter) {
        x = (Screen->GetWidth() - width_) / 2;
        y = (Screen->GetHeight() - height_) / 2;
    } else {
        return;
    }
    // A form larger than its reference could get a negative position; stopping at 0 keeps its
    // caption and top-left corner reachable.
    SetBounds(std::max(x, 0), std::max(y, 0), width_, height_);
}

void TCustomForm::SetVisible(bool v)
{
    if (v) {
        if (!created_) AfterConstruction();
        if (!GetHandle() || visible_) return;
        // Set before OnShow, so a handler that calls Show again returns at once instead of
        // recursing.
        visible_ = true;
        DoShow();
        shownOnce_ = true;
        // The OnShow handler may have destroyed the window. Placement follows the handler so that
        // a size changed there counts in the centring.
        if (!handle_) return;
        PlaceOnShow();
        ShowWindow(handle_, windowState_ == wsMaximized   ? SW_SHOWMAXIMIZED
                            : windowState_ == wsMinimized ? SW_SHOWMINIMIZED
                                                          : SW_SHOW);
        Invalidate();
        TWinControl* focus = activeControl_;
        // If the remembered control is missing or cannot take the focus, the first suitable one
        // found gets it.
        if (!focus || focus == this || !focus->CanFocus()) focus = FindNextControl(nullptr, true, true);
        if (focus) focus->SetFocus();
    } else {
        if (!visible_) return;
        visible_ = false;
        if (OnHide) OnHide(this);
        if (handle_) ShowWindow(handle_, SW_HIDE);
    }
}

void TCustomForm::Show()
{
    SetVisible(true);
    BringToFront();
}

TModalResult TCustomForm::ShowModal()
{
    if (visible_ || modal_) throw std::logic_error("Cannot make a visible window modal");
    if (!created_) AfterConstruction();
    // From here on Close only records mrCancel, leaving the actual closing to the loop below.
    modal_ = true;
    modalResult_ = mrNone;
    // Remembers only the windows this call disables. With nested modal forms, the inner one thus
    // does not enable windows that the outer one had already blocked.
    std::vector<HWND> disabled;
    for (TCustomForm* f : Application->Forms())
        if (f != this && f->handle_ && IsWindowVisible(f->handle_) && IsWindowEnabled(f->handle_)) {
            EnableWindow(f->handle_, FALSE);
            disabled.push_back(f->handle_);
        }
    Show();
    std::shared_ptr<bool> alive = alive_;
    TModalResult result = mrCancel;
    // The callback ends the loop by returning true. It tests the alive flag before any member,
    // because a handler may have deleted the form.
    RunModalLoop([&] {
        if (!*alive) return true;
        if (Application->GetTerminated() && modalResult_ == mrNone) modalResult_ = mrCancel;
        if (modalResult_ == mrNone) return false;
        // Saved outside the form because closing may destroy it.
        result = modalResult_;
        // When a handler refuses, CloseModal resets the result to mrNone and returns false, so the
        // form stays modal.
        return CloseModal();
    });
    for (HWND h : disabled)
        if (IsWindow(h)) EnableWindow(h, TRUE);
    // No member may be touched if the form is gone; the caller then gets the saved result, or
    // mrCancel if none was recorded.
    if (!*alive) return result;
    modal_ = false;
    return modalResult_;
}

bool TCustomForm::CloseModal()
{
    if (!CloseQuery()) {
        modalResult_ = mrNone;
        return false;
    }
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) {
        modalResult_ = mrNone;
        return false;
    }
    Hide();
    // Release only posts a message, so the form is not deleted in the middle of the modal call
    // that is still using it.
    if (action == caFree) Release();
    return true;
}

bool TCustomForm::CloseQuery()
{
    bool can = true;
    if (OnCloseQuery) OnCloseQuery(this, can);
    return can;
}

void TCustomForm::Close()
{
    // The questions are left to CloseModal; asking here as well would run OnCloseQuery twice for
    // one close.
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    if (released_ || !CloseQuery()) return;
    // Read before OnClose runs, since that handler could change which form is the main one.
    bool isMain = Application->GetMainForm() == this;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    // For the main form every answer but caNone ends the program, caMinimize and caFree included.
    if (isMain) {
        Hide();
        Application->Terminate();
        return;
    }
    switch (action) {
    case caMinimize:
        if (handle_) ShowWindow(handle_, SW_MINIMIZE);
        break;
    case caFree:
        Hide();
        Release();
        break;
    default: Hide(); break;
    }
}

void TCustomForm::Release()
{
    if (released_) return;
    // Guards against a second posted message. Posting lets the handlers now running on this form
    // return before it is freed.
    released_ = true;
    HWND h = GetHandle();
    if (h) PostMessageA(h, CM_RELEASE, 0, 0);
}

void TCustomForm::SetBorderStyle(TBorderStyle b)
{
    if (b == borderStyle_) return;
    // Before the window exists the client size stays as set, whichever of
    // the two the construction code gives first; the frame grows around it.
    TRect client = GetClientRect();
    // Must stay between the two measurements: the client area is taken with the old style, the
    // frame with the new one. A client width of 300 and a new frame of 6 give a width of 306.
    borderStyle_ = b;
    if (handle_) return;  // the frame of an existing window is kept
    TSize f = FrameExtent();
    width_ = client.Width() + f.cx;
    height_ = client.Height() + f.cy;
}

void TCustomForm::SetMenu(TMainMenu* menu)
{
    if (menu == menu_) return;
    if (menu_) {
        menu_->SetWindow(nullptr);
        menu_->RemoveFreeNotification(this);
    }
    menu_ = menu;
    // Lets Notification clear menu_ if the menu is deleted first.
    if (menu_) menu_->FreeNotification(this);
    if (handle_) {
        if (menu_) menu_->SetWindow(handle_);
        else ::SetMenu(handle_, nullptr);
    }
}

void TCustomForm::CreateWnd()
{
    // Attaches a menu that was assigned before the window existed; SetMenu handles the opposite
    // order.
    if (menu_) menu_->SetWindow(handle_);
    TWinControl::CreateWnd();
}

void TCustomForm::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == menu_) menu_ = nullptr;
    if (operation == opRemove && component == activeControl_) activeControl_ = nullptr;
}

void TCustomForm::SetActiveControl(TWinControl* c)
{
    // The choice is remembered even when the control cannot take the focus yet, and is used on
    // showing or activation.
    FocusChanged(c);
    // An inactive form gives it the focus when it is activated.
    if (c && visible_ && handle_ && Active() && c->CanFocus()) c->SetFocus();
}

void TCustomForm::FocusChanged(TWinControl* c)
{
    if (c == activeControl_) return;
    // The form hears when its active control goes, so it never restores
    // the focus to a freed one.
    if (activeControl_) RemoveFreeNotification(activeControl_);
    activeControl_ = c;
    if (c) FreeNotification(c);
}

void TCustomForm::SetWindowState(TWindowState s)
{
    windowState_ = s;
    // A hidden form just stores the state; SetVisible applies it when the form is shown.
    if (!handle_ || !visible_) return;
    ShowWindow(handle_, s == wsMaximized ? SW_SHOWMAXIMIZED : s == wsMinimized ? SW_SHOWMINIMIZED : SW_RESTORE);
}

// Runs the form's handler before the focused control sees the key. A handler may replace the key,
// which is written back, or set it to 0, which returns false and makes the filter drop the
// message.
bool TCustomForm::PreviewKey(UINT msg, WPARAM& key)
{
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        WORD k = WORD(key);
        if (OnKeyDown) OnKeyDown(this, k, KeyboardShiftState());
        key = k;
        return k != 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        WORD k = WORD(key);
        if (OnKeyUp) OnKeyUp(this, k, KeyboardShiftState());
        key = k;
        return k != 0;
    }
    case WM_CHAR: {
        char k = char(key);
        if (OnKeyPress) OnKeyPress(this, k);
        // The cast keeps bytes above 127 positive: 0xB0 stays 176, whereas a signed char would
        // widen to a huge WPARAM.
        key = static_cast<unsigned char>(k);
        return k != 0;
    }
    default: return true;
    }
}

// ---- TApplication ----

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication()
{
    if (filterId_ >= 0) RemoveMessageFilter(filterId_);
}

void TApplication::Initialize()
{
    // A negative id means no filter is installed, so repeated calls are harmless and a failed
    // start is tried again next time.
    if (filterId_ >= 0) return;
    if (!EnsureApplication()) return;
    filterId_ = AddMessageFilter([this](MSG* m) { return Filter(m); });
}

// Returning true drops the message. The program's own hook sees every message first; the later
// steps look only at keys sent to a window.
bool TApplication::Filter(MSG* m)
{
    if (OnMessage) {
        bool handled = false;
        OnMessage(*m, handled);
        if (handled) return true;
    }
    bool key = (m->message >= WM_KEYFIRST && m->message <= WM_KEYLAST);
    if (!key || !m->hwnd) return false;
    // A key the focused control left to Qt travels up to its parents' widgets;
    // on Windows only the focused window sees it.
    HWND focus = GetFocus();
    if (focus && m->hwnd != focus && IsChild(m->hwnd, focus)) return true;
    TControl* c = nullptr;
    // The message may belong to a window inside a control, so the search climbs until it finds one
    // the library knows.
    for (HWND h = m->hwnd; h && !c; h = GetParent(h)) c = TControl::FromHandle(h);
    // Menu shortcuts come before the key events of forms and controls.
    if ((m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN) && c &&
        DispatchMenuShortCut(c, WORD(m->wParam), KeyboardShiftState()))
        return true;
    TCustomForm* form = c ? c->GetParentForm() : nullptr;
    // A key sent to the form's own window is not previewed, only those bound for windows inside
    // it.
    if (form && form->GetKeyPreview() && form->HandleAllocated() && form->GetHandle() != m->hwnd) {
        WPARAM k = m->wParam;
        if (!form->PreviewKey(m->message, k)) return true;
        m->wParam = k;
    }
    return false;
}

void TApplication::Run()
{
    Initialize();
    if (mainForm_) mainForm_->Show();
    // The main form may already have called Terminate while showing; the loop is then never
    // entered.
    if (!terminated_) RunMessageLoop();
    terminated_ = true;
}

void TApplication::Terminate()
{
    // Only the first call posts WM_QUIT; a second one left in the queue could end a later loop at
    // once.
    if (terminated_) return;
    terminated_ = true;
    PostQuitMessage(0);
}

void TApplication::ProcessMessages() { ::ProcessMessages(); }

void TApplication::HandleMessage()
{
    MSG m;
    // GetMessageA waits for a message and returns 0 for WM_QUIT, which is noted here since no
    // outer loop will see it.
    if (GetMessageA(&m, nullptr, 0, 0)) DispatchFiltered(&m);
    else terminated_ = true;
}

void TApplication::Minimize()
{
    if (mainForm_ && mainForm_->HandleAllocated()) ShowWindow(mainForm_->GetHandle(), SW_MINIMIZE);
}

void TApplication::Restore()
{
    if (mainForm_ && mainForm_->HandleAllocated()) ShowWindow(mainForm_->GetHandle(), SW_RESTORE);
}

void TApplication::BringToFront()
{
    if (mainForm_ && mainForm_->HandleAllocated()) BringWindowToTop(mainForm_->GetHandle());
}

int TApplication::MessageBox(const char* text, const char* caption, UINT flags)
{
    // The active window owns the box so that it is the one blocked; the main form stands in when
    // none is active. A null caption shows the application's title.
    HWND owner = GetActiveWindow();
    if (!owner && mainForm_ && mainForm_->HandleAllocated()) owner = mainForm_->GetHandle();
    return MessageBoxA(owner, text, caption ? caption : title_.c_str(), flags);
}

void TApplication::SetHint(AnsiString h)
{
    // Moving the mouse within one control gives the same text again, so OnHint fires only on a
    // real change.
    if (h == hint_) return;
    hint_ = std::move(h);
    if (OnHint) OnHint(this);
}

// Takes the hint of the nearest control, going outwards, that has one, and shows the part after
// the bar: "Save|Saves the file" gives "Saves the file", and a hint without a bar is used whole.
// If none has a hint, the current one is cleared.
void TApplication::NoteMouseOver(TControl* control)
{
    AnsiString h;
    for (TControl* c = control; c && h.empty(); c = c->GetParent()) h = c->GetHint();
    size_t bar = h.find('|');
    SetHint(bar == std::string::npos ? h : AnsiString(h.substr(bar + 1)));
}

void TApplication::AddForm(TCustomForm* f)
{
    // Forms can exist before Run, so the filter is installed with the first of them.
    Initialize();
    forms_.push_back(f);
}

void TApplication::RemoveForm(TCustomForm* f)
{
    forms_.erase(std::remove(forms_.begin(), forms_.end(), f), forms_.end());
    // Run, Minimize, Restore and MessageBox test this pointer, so it must not outlive the form.
    if (mainForm_ == f) mainForm_ = nullptr;
}

// ---- TScreen ----

const std::vector<TCustomForm*>& TScreen::Application_Forms() { return Application->Forms(); }

int TScreen::GetWidth() const
{
    return GetSystemMetrics(SM_CXSCREEN);
}

int TScreen::GetHeight() const
{
    return GetSystemMetrics(SM_CYSCREEN);
}

// Returns null when the active window is not a form, for example a message box.
TCustomForm* TScreen::GetActiveForm() const
{
    HWND active = GetActiveWindow();
    for (TCustomForm* f : Application->Forms())
        if (f->HandleAllocated() && f->GetHandle() == active) return f;
    return nullptr;
}

void TScreen::SetCursor(TCursor c)
{
    if (c == cursor_) return;
    cursor_ = c;
    // Cursors other than the hourglass and the default all appear as the arrow; crDefault passes
    // null to drop the program-wide cursor.
    if (c == crHourGlass) SetProgramCursor(LoadCursorA(nullptr, IDC_WAIT));
    else if (c != crDefault) SetProgramCursor(LoadCursorA(nullptr, IDC_ARROW));
    else SetProgramCursor(nullptr);
}
