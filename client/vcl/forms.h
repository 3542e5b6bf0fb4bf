// Class library forms and the application: TForm with modal results and its
// events, TApplication (the message loop, the application-wide OnMessage and
// OnHint, the main form) and the basics of TScreen.
//
// Event order (as the class library's): OnCreate runs after the constructor
// body (forms made with NewForm<T>(...) or Application->CreateForm; a form
// made with plain new gets it at its first showing at the latest), OnShow
// before the form shows and before its first OnPaint, OnActivate after
// OnShow. Closing asks OnCloseQuery, then OnClose with an action: caHide
// hides, caFree frees the form once after the current message, caNone keeps
// it. ShowModal runs a modal loop until ModalResult is set and the close
// questions allow it.
#pragma once
#include "vcl/controls.h"

class TMainMenu;

// Posted to a form by Release: frees it.
constexpr UINT CM_RELEASE = CM_BASE + 33 + 100;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
                 poMainFormCenter, poOwnerFormCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
typedef Set<TBorderIcon> TBorderIcons;

typedef std::function<void(TObject* Sender, TCloseAction& Action)> TCloseEvent;
typedef std::function<void(TObject* Sender, bool& CanClose)> TCloseQueryEvent;

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    // Runs OnCreate once (NewForm and CreateForm call it after construction).
    void AfterConstruction();
    void Show();
    void Hide() { SetVisible(false); }
    // Shows the form modally; returns the ModalResult that closed it.
    TModalResult ShowModal();
    // Asks to close: see the header.
    void Close();
    bool CloseQuery();
    // Frees the form once the current message has been handled.
    void Release();

    TModalResult GetModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult r) { modalResult_ = r; }
    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle b);
    TPosition GetPosition() const { return position_; }
    void SetPosition(TPosition p) { position_ = p; }
    bool GetKeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool k) { keyPreview_ = k; }
    TWinControl* GetActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* c);
    TWindowState GetWindowState() const { return windowState_; }
    void SetWindowState(TWindowState s);
    // The caption's buttons: the minimise and maximise boxes need the system
    // menu, and a dialog or tool window's caption has neither. Read when the
    // window is made.
    TBorderIcons GetBorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons) { borderIcons_ = icons; }
    TFormStyle GetFormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle s) { formStyle_ = s; }
    bool Modal() const { return modal_; }
    bool Active() const;
    void SetVisible(bool v) override;
    void WndProc(TMessage& message) override;
    // A control of the form took the focus.
    void FocusChanged(TWinControl* control);
    // The form's OnKeyDown / OnKeyPress / OnKeyUp when KeyPreview is set;
    // false when the handler cleared the key.
    bool PreviewKey(UINT msg, WPARAM& key);

    Property<TCustomForm, TModalResult, &TCustomForm::GetModalResult, &TCustomForm::SetModalResult> ModalResult{this};
    Property<TCustomForm, TBorderStyle, &TCustomForm::GetBorderStyle, &TCustomForm::SetBorderStyle> BorderStyle{this};
    Property<TCustomForm, TPosition, &TCustomForm::GetPosition, &TCustomForm::SetPosition> Position{this};
    Property<TCustomForm, bool, &TCustomForm::GetKeyPreview, &TCustomForm::SetKeyPreview> KeyPreview{this};
    Property<TCustomForm, TWinControl*, &TCustomForm::GetActiveControl, &TCustomForm::SetActiveControl> ActiveControl{this};
    Property<TCustomForm, TWindowState, &TCustomForm::GetWindowState, &TCustomForm::SetWindowState> WindowState{this};
    Property<TCustomForm, TFormStyle, &TCustomForm::GetFormStyle, &TCustomForm::SetFormStyle> FormStyle{this};
    Property<TCustomForm, TBorderIcons, &TCustomForm::GetBorderIcons, &TCustomForm::SetBorderIcons> BorderIcons{this};
    // The menu bar: its items above the client area; their commands and
    // shortcuts run the items' OnClick.
    TMainMenu* GetMenu() const { return menu_; }
    void SetMenu(TMainMenu* menu);
    Property<TCustomForm, TMainMenu*, &TCustomForm::GetMenu, &TCustomForm::SetMenu> Menu{this};
    TCanvas* const Canvas;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

protected:
    void CreateParams(TCreateParams& params) override;
    bool IsTopLevelControl() const override { return true; }
    void Paint() override;
    virtual void DoCreate();
    virtual void DoShow();
    virtual void DoClose(TCloseAction& action);
    void CreateWnd() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TApplication;
    void PlaceOnShow();
    bool CloseModal();
    TModalResult modalResult_ = mrNone;
    TBorderStyle borderStyle_ = bsSizeable;
    TPosition position_ = poDesigned;
    TWindowState windowState_ = wsNormal;
    TFormStyle formStyle_ = fsNormal;
    TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
    bool keyPreview_ = false;
    TWinControl* activeControl_ = nullptr;
    TMainMenu* menu_ = nullptr;
    bool created_ = false;    // OnCreate ran
    bool shownOnce_ = false;  // OnShow ran: painting may begin
    bool modal_ = false;
    bool released_ = false;
    bool destroyed_ = false;
    std::shared_ptr<bool> alive_;
};

class TForm : public TCustomForm {
public:
    explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// Makes a form and runs its OnCreate after the constructor, as the class
// library does.
template <class T, class... A>
T* NewForm(A&&... args)
{
    T* f = new T(std::forward<A>(args)...);
    f->AfterConstruction();
    return f;
}

typedef std::function<void(MSG& Msg, bool& Handled)> TMessageEvent;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the windowing system (the program entry calls it first).
    void Initialize();
    // Makes a form of class T, runs its OnCreate and stores it in *ref; the
    // first form made so becomes the main form.
    template <class T>
    void CreateForm(T** ref)
    {
        Initialize();
        T* f = new T(this);
        *ref = f;
        if (!mainForm_) mainForm_ = f;
        f->AfterConstruction();
    }
    // Shows the main form and runs the message loop until Terminate or the
    // main form closes.
    void Run();
    void Terminate();
    bool GetTerminated() const { return terminated_; }
    void ProcessMessages();
    // Waits for and handles one message.
    void HandleMessage();
    void Minimize();
    void Restore();
    void BringToFront();
    int MessageBox(const char* text, const char* caption, UINT flags);
    TCustomForm* GetMainForm() const { return mainForm_; }

    AnsiString GetTitle() const { return title_; }
    void SetTitle(AnsiString t) { title_ = std::move(t); }
    AnsiString GetHint() const { return hint_; }
    void SetHint(AnsiString h);
    bool GetShowHint() const { return showHint_; }
    void SetShowHint(bool s) { showHint_ = s; }

    void SetTerminatedNone(bool) {}
    void SetMainFormNone(TCustomForm*) {}
    StringProperty<TApplication, &TApplication::GetTitle, &TApplication::SetTitle> Title{this};
    StringProperty<TApplication, &TApplication::GetHint, &TApplication::SetHint> Hint{this};
    Property<TApplication, bool, &TApplication::GetShowHint, &TApplication::SetShowHint> ShowHint{this};
    Property<TApplication, bool, &TApplication::GetTerminated, &TApplication::SetTerminatedNone> Terminated{this};
    Property<TApplication, TCustomForm*, &TApplication::GetMainForm, &TApplication::SetMainFormNone> MainForm{this};

    // Every queued message (posted, timers, painting, input) first goes here:
    // Handled = true consumes it.
    TMessageEvent OnMessage;
    TNotifyEvent OnHint;
    // Mouse input reached a control: its hint becomes the application's.
    void NoteMouseOver(TControl* control);
    // Forms, for TScreen.
    void AddForm(TCustomForm* f);
    void RemoveForm(TCustomForm* f);
    const std::vector<TCustomForm*>& Forms() const { return forms_; }

private:
    bool Filter(MSG* msg);
    AnsiString title_;
    AnsiString hint_;
    bool showHint_ = true;
    bool terminated_ = false;
    int filterId_ = -1;
    TCustomForm* mainForm_ = nullptr;
    std::vector<TCustomForm*> forms_;
};

class TScreen : public TComponent {
public:
    TScreen() : TComponent(nullptr) {}
    int GetWidth() const;
    int GetHeight() const;
    int GetFormCount() const { return int(Application_Forms().size()); }
    TCustomForm* GetForm(int i) const { return Application_Forms()[size_t(i)]; }
    TCustomForm* GetActiveForm() const;
    TCursor GetCursor() const { return cursor_; }
    // Set to crHourGlass while busy: shown over every window.
    void SetCursor(TCursor c);

    void SetNone(int) {}
    Property<TScreen, int, &TScreen::GetWidth, &TScreen::SetNone> Width{this};
    Property<TScreen, int, &TScreen::GetHeight, &TScreen::SetNone> Height{this};
    Property<TScreen, int, &TScreen::GetFormCount, &TScreen::SetNone> FormCount{this};
    Property<TScreen, TCursor, &TScreen::GetCursor, &TScreen::SetCursor> Cursor{this};

private:
    static const std::vector<TCustomForm*>& Application_Forms();
    TCursor cursor_ = crDefault;
};

extern TApplication* const Application;
extern TScreen* const Screen;
