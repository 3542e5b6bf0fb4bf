// Forms of the class library on Qt's offscreen platform: modal results,
// event order, edits, window procedure overrides and a rendered picture.
#include "later.h"
#include "platform/windows/controls.h"
#include "platform/windows/keys.h"
#include "platform/testing.h"
#include "platform/testing_frames.h"
#include "vcl/vcl.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

using testing_support::Readable;

namespace {

std::vector<std::string> g_log;

// The test form: an edit, a list box and OK / Cancel, written as the
// system's forms are: construction code with named controls and handlers.
class TTestForm : public TForm {
public:
    TEdit* Edit1;
    TListBox* ListBox1;
    TButton* Button1;
    TButton* Button2;
    TPanel* Panel1;
    bool allowClose = true;
    int closeQueries = 0;

    explicit TTestForm(TComponent* owner) : TForm(owner)
    {
        Name = "TestForm";
        Caption = "测试窗口";
        BorderStyle = bsDialog;
        Position = poScreenCenter;
        ClientWidth = 300;
        ClientHeight = 200;
        Font->Name = "宋体";
        Font->Height = -12;

        Panel1 = new TPanel(this);
        Panel1->Name = "Panel1";
        Panel1->Parent = this;
        Panel1->Align = alBottom;
        Panel1->Height = 40;
        Panel1->Color = TColor(RGB(210, 210, 210));

        Edit1 = new TEdit(this);
        Edit1->Name = "Edit1";
        Edit1->Parent = this;
        Edit1->SetBounds(8, 8, 200, 21);
        Edit1->MaxLength = 15;

        ListBox1 = new TListBox(this);
        ListBox1->Name = "ListBox1";
        ListBox1->Parent = this;
        ListBox1->SetBounds(8, 36, 200, 100);
        ListBox1->Items->Add("电信主站");
        ListBox1->Items->Add("网通主站");

        Button1 = new TButton(Panel1);
        Button1->Name = "Button1";
        Button1->Parent = Panel1;
        Button1->SetBounds(130, 8, 75, 25);
        Button1->Caption = "确定";
        Button1->Default = true;
        Button1->ModalResult = mrOk;

        Button2 = new TButton(Panel1);
        Button2->Name = "Button2";
        Button2->Parent = Panel1;
        Button2->SetBounds(215, 8, 75, 25);
        Button2->Caption = "取消";
        Button2->Cancel = true;
        Button2->ModalResult = mrCancel;

        OnCreate = Handler(this, &TTestForm::FormCreate);
        OnShow = Handler(this, &TTestForm::FormShow);
        OnPaint = Handler(this, &TTestForm::FormPaint);
        OnActivate = Handler(this, &TTestForm::FormActivate);
        OnCloseQuery = Handler(this, &TTestForm::FormCloseQuery);
        g_log.push_back("constructor");
    }
    void FormCreate(TObject*) { g_log.push_back("create"); }
    void FormShow(TObject*) { g_log.push_back("show"); }
    void FormPaint(TObject*) { g_log.push_back("paint"); }
    void FormActivate(TObject*) { g_log.push_back("activate"); }
    void FormCloseQuery(TObject*, bool& canClose)
    {
        ++closeQueries;
        canClose = allowClose;
    }
};


void RunFor(int ms) { wintest::RunFor(ms); }

class Forms : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
};

TEST_F(Forms, ShowModalEndsWithTheButtonsResultAndCloseQueryCanRefuse)
{
    auto* form = NewForm<TTestForm>(Application);
    {
        Later click([&] { wintest::Click(form->Button1->Handle, 10, 10); });
        EXPECT_EQ(form->ShowModal(), mrOk);
        EXPECT_FALSE(IsWindowVisible(form->Handle));
    }
    {
        Later escape([&] {
            form->Edit1->SetFocus();
            wintest::PressKey(form->Edit1->Handle, VK_ESCAPE);
        });
        EXPECT_EQ(form->ShowModal(), mrCancel);
    }
    {
        // The first OK is refused by OnCloseQuery: the form stays up; the
        // second is allowed. The second click is set going by the first, so
        // the two come in this order however late the timers fire.
        form->allowClose = false;
        form->closeQueries = 0;
        bool stillShown = false;
        int queriesBefore = -1;
        std::optional<Later> second;
        Later first([&] {
            wintest::Click(form->Button1->Handle, 10, 10);
            second.emplace(
                [&] {
                    stillShown = IsWindowVisible(form->Handle) && form->ModalResult == mrNone;
                    queriesBefore = form->closeQueries;
                    form->allowClose = true;
                    wintest::Click(form->Button1->Handle, 10, 10);
                },
                30);
        });
        EXPECT_EQ(form->ShowModal(), mrOk);
        EXPECT_TRUE(stillShown);
        EXPECT_EQ(queriesBefore, 1);
        EXPECT_EQ(form->closeQueries, 2);
    }
    {
        // Return in the edit presses the default button.
        Later enter([&] {
            form->Edit1->SetFocus();
            wintest::PressKey(form->Edit1->Handle, VK_RETURN);
        });
        EXPECT_EQ(form->ShowModal(), mrOk);
    }
    delete form;
}

TEST_F(Forms, EventsComeInTheClassLibrarysOrder)
{
    auto* form = NewForm<TTestForm>(Application);
    EXPECT_EQ(g_log, (std::vector<std::string>{"constructor", "create"}));
    // A hidden form is not painted for its owner before it is shown.
    (void)form->Handle;
    RunFor(30);
    EXPECT_EQ(g_log.size(), 2u);
    form->Show();
    wintest::RunUntil(
        [](void*) {
            auto logged = [](const char* what) { return std::find(g_log.begin(), g_log.end(), what) != g_log.end(); };
            return logged("activate") && logged("paint");
        },
        nullptr, testing_support::kFaultOnlyMs);
    ASSERT_GE(g_log.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(g_log.begin(), g_log.begin() + 5),
              (std::vector<std::string>{"constructor", "create", "show", "activate", "paint"}));
    delete form;

    // A form made with plain new gets OnCreate at its first showing.
    g_log.clear();
    auto* plain = new TTestForm(Application);
    plain->Show();
    EXPECT_EQ(std::vector<std::string>(g_log.begin(), g_log.begin() + 3),
              (std::vector<std::string>{"constructor", "create", "show"}));
    delete plain;
}

class TFreeingForm : public TForm {
public:
    static int destroyed;
    explicit TFreeingForm(TComponent* owner) : TForm(owner)
    {
        OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    }
    ~TFreeingForm() override { ++destroyed; }
};
int TFreeingForm::destroyed = 0;

TEST_F(Forms, CloseWithFreeActionFreesTheFormOnce)
{
    TFreeingForm::destroyed = 0;
    auto* form = NewForm<TFreeingForm>(Application);
    form->Show();
    HWND h = form->Handle;
    form->Close();
    form->Close();  // asked again before the release is handled
    EXPECT_EQ(TFreeingForm::destroyed, 0);
    RunFor(50);
    EXPECT_EQ(TFreeingForm::destroyed, 1);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(Forms, BorderIconsGiveTheCaptionItsButtons)
{
    // The minimise and maximise boxes need the system menu, and a dialog or
    // tool window caption has neither; a borderless window has no caption.
    const TBorderIcons all{biSystemMenu, biMinimize, biMaximize};
    struct Case {
        TBorderStyle border;
        TBorderIcons icons;
        DWORD style;  // of WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX
        bool titled, close, minimise, maximise;
    };
    const Case cases[] = {
        {bsSizeable, all, WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, true, true, true, true},
        {bsSingle, all, WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, true, true, true, true},
        {bsSingle, TBorderIcons{biSystemMenu, biMaximize}, WS_SYSMENU | WS_MAXIMIZEBOX, true, true, false, true},
        {bsSingle, TBorderIcons{biSystemMenu}, WS_SYSMENU, true, true, false, false},
        {bsSingle, TBorderIcons{biMinimize, biMaximize}, 0, true, false, false, false},
        {bsDialog, all, WS_SYSMENU, true, true, false, false},
        {bsDialog, TBorderIcons{}, 0, true, false, false, false},
        {bsToolWindow, all, WS_SYSMENU, true, true, false, false},
        {bsNone, all, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("border style " + std::to_string(int(c.border)) + ", case " + std::to_string(&c - cases));
        auto* form = NewForm<TForm>(Application);
        form->BorderStyle = c.border;
        form->BorderIcons = c.icons;
        const DWORD style = DWORD(GetWindowLongA(form->Handle, GWL_STYLE));
        EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), c.style);
        wintest::CaptionButtons b;
        ASSERT_TRUE(wintest::GetCaptionButtons(form->Handle, &b));
        EXPECT_EQ(b.titled, c.titled);
        EXPECT_EQ(b.close, c.close);
        EXPECT_EQ(b.minimise, c.minimise);
        EXPECT_EQ(b.maximise, c.maximise);
        delete form;
    }
}

TEST_F(Forms, EditLimitsGbkBytesKeepsBytesAndRefusesLettersWhenNumeric)
{
    auto* form = NewForm<TTestForm>(Application);
    form->Show();
    TEdit* e = form->Edit1;
    HWND h = e->Handle;
    e->MaxLength = 6;
    for (int i = 0; i < 4; ++i) wintest::TypeText(h, "中");
    EXPECT_EQ(Readable(AnsiString(e->Text)), Readable("中中中"));
    EXPECT_EQ(e->Text.Length(), 6);

    e->Text = "";
    wintest::TypeText(h, "a");
    wintest::TypeText(h, "文");
    wintest::TypeText(h, "字");
    wintest::TypeText(h, "测");  // 7 bytes: refused
    wintest::TypeText(h, "b");
    EXPECT_EQ(Readable(AnsiString(e->Text)), Readable("a文字b"));

    // Text set by code is kept byte for byte, limit or not (as on Windows).
    const std::string gbk = "上海期货交易所 SHFE\xA1\xAA";
    e->Text = gbk;
    EXPECT_EQ(Readable(AnsiString(e->Text)), Readable(gbk));
    EXPECT_EQ(GetWindowTextLengthA(h), int(gbk.size()));

    e->Text = "";
    e->MaxLength = 0;
    e->NumbersOnly = true;
    for (int vk : {int('1'), int('A'), int('2'), VK_SPACE, int('3')}) wintest::PressKey(h, vk);
    EXPECT_EQ(std::string(e->Text), "123");
    wintest::TypeText(h, "四");
    EXPECT_EQ(std::string(e->Text), "123");

    // OnChange follows every change of the text.
    int changes = 0;
    e->OnChange = [&](TObject*) { ++changes; };
    wintest::PressKey(h, '4');
    e->Text = "9";
    EXPECT_EQ(changes, 2);
    delete form;
}

class TSpyPanel : public TPanel {
public:
    using TPanel::TPanel;
    bool swallow = false;
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_LBUTTONDOWN) {
            g_log.push_back("wndproc-down");
            if (swallow) return;
        }
        TPanel::WndProc(m);
    }
};

WNDPROC g_oldProc = nullptr;
LRESULT SubclassProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_LBUTTONDOWN) g_log.push_back("subclass-down");
    return CallWindowProcA(g_oldProc, h, msg, w, l);
}

TEST_F(Forms, OverriddenWndProcSeesTheButtonBeforeOnClickAndMaySwallowIt)
{
    auto* form = NewForm<TTestForm>(Application);
    auto* panel = new TSpyPanel(form);
    panel->Name = "SpyPanel";
    panel->Parent = form;
    panel->SetBounds(220, 8, 60, 60);
    panel->OnClick = [](TObject*) { g_log.push_back("click"); };
    form->Show();
    HWND h = panel->Handle;
    ASSERT_EQ(wintest::FindChildWindow(form->Handle, "SpyPanel"), h);

    g_log.clear();
    wintest::Click(h, 5, 5);
    EXPECT_EQ(g_log, (std::vector<std::string>{"wndproc-down", "click"}));

    g_log.clear();
    panel->swallow = true;
    wintest::Click(h, 5, 5);
    EXPECT_EQ(g_log, (std::vector<std::string>{"wndproc-down"}));

    // A procedure put in front by subclassing sees it first.
    panel->swallow = false;
    g_oldProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    g_log.clear();
    wintest::Click(h, 5, 5);
    EXPECT_EQ(g_log, (std::vector<std::string>{"subclass-down", "wndproc-down", "click"}));
    SetWindowLongPtrA(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_oldProc));
    delete form;
}

TEST_F(Forms, TestFormRendersToPng)
{
    auto* form = NewForm<TTestForm>(Application);
    form->Edit1->Text = "张三";
    form->ListBox1->ItemIndex = 1;
    form->Show();
    RunFor(30);
    testing_support::TempTree tree;
    std::string path = tree.Path("form.png");
    ASSERT_TRUE(wintest::SaveWindowPng(form->Handle, path));
    wintest::Image img;
    ASSERT_TRUE(wintest::LoadPng(path, &img));
    EXPECT_EQ(img.width, 300);
    EXPECT_EQ(img.height, 200);
    // The form's face, the bottom panel's colour, the panel's raised bevel.
    EXPECT_EQ(img.Colour(290, 140), ColorToRGB(clBtnFace));
    EXPECT_EQ(img.Colour(100, 190), RGB(210, 210, 210));
    EXPECT_EQ(img.Colour(100, 160), RGB(255, 255, 255));
    // Something (text, frames) was drawn in the edit, the list and the buttons.
    auto varied = [&](int x0, int y0, int x1, int y1) {
        std::set<uint32_t> colours;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) colours.insert(img.Pixel(x, y));
        return colours.size();
    };
    EXPECT_GT(varied(8, 8, 208, 29), 2u);
    EXPECT_GT(varied(8, 36, 208, 136), 2u);
    EXPECT_GT(varied(130, 168, 205, 193), 2u);
    delete form;
}

TEST_F(Forms, ReactivationGivesTheFocusBackToTheActiveControl)
{
    auto* a = NewForm<TTestForm>(Application);
    auto* b = NewForm<TTestForm>(Application);
    a->Show();
    a->ListBox1->SetFocus();
    b->Show();
    b->Edit1->SetFocus();
    ASSERT_EQ(GetFocus(), b->Edit1->Handle);
    SetActiveWindow(a->Handle);
    EXPECT_EQ(GetFocus(), a->ListBox1->Handle);
    EXPECT_EQ(a->ActiveControl, a->ListBox1);

    // Chosen by code while the form is inactive: it takes the focus when
    // the form is activated, not before.
    SetActiveWindow(b->Handle);
    EXPECT_EQ(GetFocus(), b->Edit1->Handle);
    a->ActiveControl = a->Button1;
    EXPECT_EQ(GetActiveWindow(), b->Handle);
    EXPECT_EQ(GetFocus(), b->Edit1->Handle);
    SetActiveWindow(a->Handle);
    EXPECT_EQ(GetFocus(), a->Button1->Handle);

    // A freed active control is forgotten; the form's window takes the focus.
    SetActiveWindow(b->Handle);
    delete a->Button1;
    a->Button1 = nullptr;
    EXPECT_EQ(a->ActiveControl, nullptr);
    SetActiveWindow(a->Handle);
    EXPECT_EQ(GetActiveWindow(), a->Handle);
    EXPECT_EQ(GetFocus(), a->Handle);
    delete b;
    delete a;
}

TEST_F(Forms, AShownFormFocusesItsFirstControlAndNeverCountsItselfItsActiveControl)
{
    // Shown with or without a window made beforehand, and shown again after
    // its window had the focus by itself: the first control in tab order
    // takes the focus, never the form's own window.
    for (bool handleFirst : {false, true}) {
        SCOPED_TRACE(handleFirst);
        auto* form = NewForm<TTestForm>(Application);
        form->Panel1->TabOrder = 2;  // its buttons after the edit and the list
        if (handleFirst) (void)form->Handle;
        form->Show();
        EXPECT_EQ(GetFocus(), form->Edit1->Handle);
        EXPECT_EQ(form->ActiveControl, form->Edit1);
        form->Hide();
        form->ActiveControl = nullptr;
        form->Show();
        EXPECT_EQ(GetFocus(), form->Edit1->Handle);
        // The form's window taking the focus passes it on to the active
        // control, as the frame's default activation does when nothing inside
        // had it.
        form->ListBox1->SetFocus();
        SetFocus(form->Handle);
        EXPECT_EQ(GetFocus(), form->ListBox1->Handle);
        EXPECT_NE(form->ActiveControl, static_cast<TWinControl*>(form));
        delete form;
    }
}

TEST_F(Forms, ActivationRunsOnEverySwitchAndTheFormSeesTheWheelFirst)
{
    auto* a = NewForm<TTestForm>(Application);
    auto* b = NewForm<TTestForm>(Application);
    std::vector<std::string> seen;
    a->OnActivate = [&](TObject*) { seen.push_back("a+"); };
    a->OnDeactivate = [&](TObject*) { seen.push_back("a-"); };
    b->OnActivate = [&](TObject*) { seen.push_back("b+"); };
    b->OnDeactivate = [&](TObject*) { seen.push_back("b-"); };
    a->Show();
    b->Show();
    SetActiveWindow(a->Handle);
    EXPECT_EQ(seen, (std::vector<std::string>{"a+", "a-", "b+", "b-", "a+"}));

    // The wheel, turned while the edit has the focus: the form decides first.
    a->Edit1->SetFocus();
    int formTurns = 0, editTurns = 0, downs = 0;
    bool formTakes = true;
    a->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
        ++formTurns;
        EXPECT_EQ(delta, -120);
        handled = formTakes;
    };
    a->Edit1->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool&) { ++editTurns; };
    a->Edit1->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool& handled) {
        ++downs;
        handled = true;
    };
    wintest::Wheel(a->ListBox1->Handle, 5, 5, -120);
    EXPECT_EQ(formTurns, 1);
    EXPECT_EQ(editTurns, 0);
    formTakes = false;
    wintest::Wheel(a->ListBox1->Handle, 5, 5, -120);
    EXPECT_EQ(formTurns, 2);
    EXPECT_EQ(editTurns, 1);
    EXPECT_EQ(downs, 1);
    delete b;
    delete a;
}

}  // namespace
