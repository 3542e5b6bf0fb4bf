// Class library menus on Qt's offscreen platform: the item tree and the
// system menu that follows it, radio groups, pop-up menus opened by a right
// click on a panel, shortcuts from key presses, and a form's menu bar.
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "vcl/vcl.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using testing_support::Readable;

namespace {

// ---- Watching menu windows, and acting while a menu is open ----

std::vector<HWND> g_menuWindows;
HHOOK g_hook = nullptr;

LRESULT HookProc(int code, WPARAM wParam, LPARAM lParam)
{
    auto* c = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && c->message == WM_CREATE) {
        char name[16] = {};
        GetClassNameA(c->hwnd, name, sizeof name);
        if (std::strcmp(name, "#32768") == 0) g_menuWindows.push_back(c->hwnd);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

std::function<void()> g_steps;

// Steps run from a timer inside the menu loop; the menu closes anyway after
// three seconds.
std::vector<UINT_PTR> g_safety;

void WhileOpen(std::function<void()> steps)
{
    g_steps = std::move(steps);
    SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        auto steps = std::move(g_steps);
        g_steps = nullptr;
        if (steps) steps();
    });
    g_safety.push_back(SetTimer(nullptr, 0, 3000, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        EndMenu();
    }));
}

// Stops the safety timers of a test, so they cannot close a later test's menu.
void StopSafetyTimers()
{
    for (UINT_PTR id : g_safety) KillTimer(nullptr, id);
    g_safety.clear();
}

// Clicks the visible item at a position of a shown menu.
void ClickShown(HMENU menu, int position)
{
    RECT r{};
    ASSERT_TRUE(GetMenuItemRect(nullptr, menu, UINT(position), &r));
    HWND w = g_menuWindows.back();
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(w, &p);
    wintest::Click(w, p.x, p.y);
}

std::vector<std::string> g_log;

class TMenuForm : public TForm {
public:
    TPanel* Panel1;
    TButton* Button1;
    TPopupMenu* PopupMenu1;
    TMenuItem* N1;  // "打开(&O)"
    TMenuItem* N2;  // "-"
    TMenuItem* N3;  // "周期" with radio items
    TMenuItem* N4;  // "日线"
    TMenuItem* N5;  // "周线"
    TMenuItem* N6;  // "保存" Ctrl+S, second column
    bool handleContext = false;
    TPoint contextPos;

    explicit TMenuForm(TComponent* owner) : TForm(owner)
    {
        Name = "MenuForm";
        BorderStyle = bsNone;
        SetBounds(20, 20, 320, 240);
        Panel1 = new TPanel(this);
        Panel1->Name = "Panel1";
        Panel1->Parent = this;
        Panel1->SetBounds(10, 10, 200, 150);
        Button1 = new TButton(this);
        Button1->Name = "Button1";
        Button1->Parent = Panel1;
        Button1->SetBounds(10, 10, 80, 25);

        PopupMenu1 = new TPopupMenu(this);
        N1 = Item("打开(&O)", &TMenuForm::N1Click);
        N2 = Item("-", nullptr);
        N3 = Item("周期", &TMenuForm::N3Click);
        N4 = new TMenuItem(this);
        N4->Caption = "日线";
        N4->RadioItem = true;
        N4->GroupIndex = 1;
        N4->Checked = true;
        N4->OnClick = Handler(this, &TMenuForm::PeriodClick);
        N5 = new TMenuItem(this);
        N5->Caption = "周线";
        N5->RadioItem = true;
        N5->GroupIndex = 1;
        N5->OnClick = Handler(this, &TMenuForm::PeriodClick);
        N3->Add(N4);
        N3->Add(N5);
        N6 = Item("保存", &TMenuForm::N6Click);
        N6->ShortCut = ShortCut('S', TShiftState{ssCtrl});
        N6->Break = mbBarBreak;
        PopupMenu1->OnPopup = [](TObject*) { g_log.push_back("popup"); };
        Panel1->PopupMenu = PopupMenu1;
        Panel1->OnContextPopup = Handler(this, &TMenuForm::Panel1ContextPopup);
    }

    TMenuItem* Item(const char* caption, void (TMenuForm::*click)(TObject*))
    {
        auto* i = new TMenuItem(this);
        i->Caption = caption;
        if (click) i->OnClick = Handler(this, click);
        PopupMenu1->Items->Add(i);
        return i;
    }
    void N1Click(TObject*) { g_log.push_back("open"); }
    void N3Click(TObject*) { g_log.push_back("period menu"); }
    void N6Click(TObject*) { g_log.push_back("save"); }
    void PeriodClick(TObject* sender)
    {
        auto* item = static_cast<TMenuItem*>(sender);
        item->Checked = true;
        g_log.push_back("period " + std::string(item->Caption.c_str()));
    }
    void Panel1ContextPopup(TObject*, TPoint pos, bool& handled)
    {
        g_log.push_back("context");
        contextPos = pos;
        handled = handleContext;
    }
};

class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        g_menuWindows.clear();
        g_hook = SetWindowsHookExA(WH_CALLWNDPROC, HookProc, nullptr, 0);
    }
    void TearDown() override
    {
        StopSafetyTimers();
        UnhookWindowsHookEx(g_hook);
    }
};

}  // namespace

TEST_F(Menus, ItemTreeAndTheSystemMenuBehindIt)
{
    auto* form = NewForm<TMenuForm>(Application);
    TPopupMenu* pm = form->PopupMenu1;
    TMenuItem* root = pm->Items;
    ASSERT_EQ(root->Count, 4);
    EXPECT_EQ(root->Items[2], form->N3);
    EXPECT_TRUE(form->N2->IsLine());
    EXPECT_EQ(root->Find("打开(O)"), form->N1);
    EXPECT_EQ(form->N5->GetParent(), form->N3);
    EXPECT_EQ(form->N5->MenuIndex, 1);
    EXPECT_EQ(form->N5->GetMenu(), pm);
    EXPECT_THROW(root->Items[9], std::out_of_range);

    HMENU h = pm->GetHandle();
    ASSERT_TRUE(IsMenu(h));
    ASSERT_EQ(GetMenuItemCount(h), 4);
    EXPECT_EQ(GetMenuItemID(h, 0), form->N1->Command);
    EXPECT_EQ(GetMenuState(h, 1, MF_BYPOSITION), MF_SEPARATOR);
    HMENU sub = GetSubMenu(h, 2);
    ASSERT_EQ(sub, form->N3->Handle);
    EXPECT_EQ(GetMenuState(sub, 0, MF_BYPOSITION), MF_CHECKED);
    char text[32];
    GetMenuStringA(h, 3, text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(Readable(text), Readable("保存\tCtrl+S"));
    EXPECT_EQ(GetMenuState(h, 3, MF_BYPOSITION), MF_MENUBARBREAK);

    // Changes reach the system menu at once.
    form->N1->Enabled = false;
    form->N1->Default = true;
    EXPECT_EQ(GetMenuState(h, 0, MF_BYPOSITION), MF_GRAYED | MF_DISABLED | MF_DEFAULT);
    form->N2->Visible = false;
    EXPECT_EQ(GetMenuItemCount(h), 3);
    form->N2->Visible = true;
    EXPECT_EQ(GetMenuState(h, 1, MF_BYPOSITION), MF_SEPARATOR);  // back in its place
    form->N1->Caption = "关闭";
    GetMenuStringA(h, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(Readable(text), Readable("关闭"));

    // Radio items of one group uncheck each other; other groups and plain
    // items keep their marks.
    auto* other = new TMenuItem(form);
    other->RadioItem = true;
    other->GroupIndex = 2;
    other->Checked = true;
    auto* plain = new TMenuItem(form);
    plain->Checked = true;
    form->N3->Add(other);
    form->N3->Add(plain);
    form->N5->Checked = true;
    EXPECT_FALSE(form->N4->Checked);
    EXPECT_TRUE(other->Checked);
    EXPECT_TRUE(plain->Checked);
    EXPECT_EQ(GetMenuState(sub, 0, MF_BYPOSITION), 0u);
    EXPECT_EQ(GetMenuState(sub, 1, MF_BYPOSITION), MF_CHECKED);

    // Tag keeps a pointer.
    int payload = 7;
    form->N4->Tag = reinterpret_cast<intptr_t>(&payload);
    EXPECT_EQ(*reinterpret_cast<int*>(intptr_t(form->N4->Tag)), 7);

    // Delete and Remove take out without freeing; the item can go elsewhere.
    form->N3->Delete(3);
    EXPECT_EQ(plain->GetParent(), nullptr);
    root->Insert(0, plain);
    EXPECT_EQ(root->IndexOf(plain), 0);
    EXPECT_EQ(GetMenuItemCount(h), 5);
    root->Remove(plain);
    delete plain;
    // Freeing an item frees its children and leaves its parent; the form,
    // which owns them all, frees the rest without freeing any twice.
    delete form->N3;
    EXPECT_EQ(root->Count, 3);
    EXPECT_EQ(GetMenuItemCount(h), 3);
    root->Clear();
    EXPECT_EQ(GetMenuItemCount(h), 0);
    delete form;
}

TEST_F(Menus, RightClickOnAPanelPopsItsMenuAndTheChoiceRunsOnce)
{
    auto* form = NewForm<TMenuForm>(Application);
    form->Show();
    HWND panel = form->Panel1->Handle;
    HMENU h = form->PopupMenu1->GetHandle();
    RECT col1{}, col2{};
    WhileOpen([&] {
        GetMenuItemRect(nullptr, h, 0, &col1);
        GetMenuItemRect(nullptr, h, 3, &col2);
        ClickShown(h, 0);
    });
    wintest::Click(panel, 150, 100, wintest::Button::Right);
    EXPECT_EQ(form->contextPos.x, 150);
    EXPECT_EQ(form->contextPos.y, 100);
    EXPECT_EQ(form->PopupMenu1->PopupComponent, form->Panel1);
    wintest::RunFor(30);  // the choice arrives as a posted command
    EXPECT_EQ(g_log, (std::vector<std::string>{"context", "popup", "open"}));
    // Break starts a second column, at the top.
    EXPECT_EQ(col2.top, col1.top);
    EXPECT_GT(col2.left, col1.right);

    // A right click on a child without a menu reaches the panel's; opening
    // the sub-menu runs its item's OnClick; the radio choice moves the mark.
    g_log.clear();
    WhileOpen([&] {
        ClickShown(h, 2);
        ClickShown(form->N3->Handle, 1);
    });
    wintest::Click(form->Button1->Handle, 5, 5, wintest::Button::Right);
    wintest::RunFor(30);
    EXPECT_EQ(g_log, (std::vector<std::string>{"context", "popup", "period menu", "period 周线"}));
    EXPECT_TRUE(form->N5->Checked);
    EXPECT_FALSE(form->N4->Checked);

    // A sub-menu's OnClick may change its items while it opens: the new
    // ones show and can be chosen.
    g_log.clear();
    form->N3->OnClick = [form](TObject*) {
        auto* monthly = new TMenuItem(form);
        monthly->Caption = "月线";
        monthly->OnClick = [](TObject*) { g_log.push_back("monthly"); };
        form->N3->Add(monthly);
    };
    int sizeBefore = form->N3->Count;
    WhileOpen([&] {
        ClickShown(h, 2);
        ClickShown(form->N3->Handle, sizeBefore);
    });
    wintest::Click(panel, 150, 100, wintest::Button::Right);
    wintest::RunFor(30);
    EXPECT_EQ(g_log, (std::vector<std::string>{"context", "popup", "monthly"}));

    // Handled in OnContextPopup: no menu.
    g_log.clear();
    g_menuWindows.clear();
    form->handleContext = true;
    wintest::Click(panel, 20, 20, wintest::Button::Right);
    wintest::RunFor(30);
    EXPECT_EQ(g_log, (std::vector<std::string>{"context"}));
    EXPECT_TRUE(g_menuWindows.empty());

    // Without AutoPopup nothing shows either; the keyboard's point is -1, -1.
    form->handleContext = false;
    form->PopupMenu1->AutoPopup = false;
    g_log.clear();
    form->Panel1->Perform(WM_CONTEXTMENU, WPARAM(panel), MAKELPARAM(-1, -1));
    EXPECT_EQ(form->contextPos.x, -1);
    EXPECT_TRUE(g_menuWindows.empty());

    // A menu freed before its control: the control lets go of it.
    delete form->PopupMenu1;
    EXPECT_EQ(form->Panel1->PopupMenu, nullptr);
    wintest::Click(panel, 20, 20, wintest::Button::Right);
    delete form;
}

TEST_F(Menus, ShortCutsRunTheItemFromAKeyPress)
{
    auto* form = NewForm<TMenuForm>(Application);
    form->Show();
    HWND button = form->Button1->Handle;
    form->Button1->SetFocus();
    wintest::PressKey(button, 'S', false, true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"save"}));
    wintest::PressKey(button, 'S');  // no Ctrl: not the shortcut
    EXPECT_EQ(g_log.size(), 1u);
    form->N6->Enabled = false;
    wintest::PressKey(button, 'S', false, true);
    EXPECT_EQ(g_log.size(), 1u);
    EXPECT_EQ(ShortCutToText(ShortCut(VK_F5, TShiftState{ssShift, ssAlt})), "Shift+Alt+F5");
    EXPECT_EQ(ShortCutToText(ShortCut(VK_DELETE, TShiftState{})), "Del");
    delete form;
}

namespace {

class TBarForm : public TForm {
public:
    TMainMenu* MainMenu1;
    TMenuItem* File1;
    TMenuItem* Open1;
    TMenuItem* Help1;
    TMenuItem* About1;
    TEdit* Edit1;

    explicit TBarForm(TComponent* owner) : TForm(owner)
    {
        Name = "BarForm";
        SetBounds(30, 30, 360, 260);
        MainMenu1 = new TMainMenu(this);
        File1 = Add(MainMenu1->Items, "文件(&F)", [](TObject*) { g_log.push_back("file menu"); });
        Open1 = Add(File1, "打开(&O)", [](TObject*) { g_log.push_back("open"); });
        Open1->ShortCut = ShortCut('O', TShiftState{ssCtrl});
        Add(File1, "-", nullptr);
        Add(File1, "退出(&X)", [](TObject*) { g_log.push_back("exit"); });
        Help1 = Add(MainMenu1->Items, "帮助(&H)", nullptr);
        About1 = Add(Help1, "关于(&A)", [](TObject*) { g_log.push_back("about"); });
        Menu = MainMenu1;
        Edit1 = new TEdit(this);
        Edit1->Parent = this;
        Edit1->SetBounds(10, 10, 120, 21);
    }
    TMenuItem* Add(TMenuItem* parent, const char* caption, TNotifyEvent click)
    {
        auto* i = new TMenuItem(this);
        i->Caption = caption;
        i->OnClick = std::move(click);
        parent->Add(i);
        return i;
    }
};

}  // namespace

TEST_F(Menus, FormMenuBarOpensItsDropDownsAndRunsTheirItems)
{
    auto* form = NewForm<TBarForm>(Application);
    int clientWithout = 0;
    {
        auto* plain = new TForm(Application);
        plain->SetBounds(30, 30, 360, 260);
        plain->Show();
        clientWithout = plain->ClientHeight;
        delete plain;
    }
    form->Show();
    HWND h = form->Handle;
    HMENU bar = GetMenu(h);
    ASSERT_TRUE(bar);
    RECT barItem{};
    ASSERT_TRUE(GetMenuItemRect(h, bar, 0, &barItem));
    int barHeight = barItem.bottom - barItem.top + 1;  // the item row and the line below
    // The client shrinks by the bar, which lies right above it.
    EXPECT_EQ(form->Height, 260);
    EXPECT_EQ(form->ClientHeight, clientWithout - barHeight);
    RECT client{};
    GetClientRect(h, &client);
    EXPECT_EQ(client.bottom, form->ClientHeight);
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    EXPECT_EQ(barItem.bottom + 1, origin.y);
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(barItem.left + 2, barItem.top + 2)), HTMENU);

    // A click on the first item opens its drop-down below it; the bar shows
    // the item pressed meanwhile.
    wintest::Image picture;
    RECT dropDown{};
    WhileOpen([&] {
        ASSERT_FALSE(g_menuWindows.empty());
        GetWindowRect(g_menuWindows.back(), &dropDown);
        wintest::GrabWholeWindow(h, &picture);
        ClickShown(form->File1->Handle, 2);
    });
    POINT at{barItem.left + 4, barItem.top + 4};
    ScreenToClient(h, &at);
    wintest::Click(h, at.x, at.y);
    wintest::RunFor(30);
    EXPECT_EQ(g_log, (std::vector<std::string>{"file menu", "exit"}));
    EXPECT_EQ(dropDown.left, barItem.left);
    EXPECT_EQ(dropDown.top, barItem.bottom);
    RECT outer{};
    GetWindowRect(h, &outer);
    ASSERT_GT(picture.width, 0);
    EXPECT_EQ(picture.Colour(barItem.left - outer.left + 1, barItem.top - outer.top + 1), GetSysColor(COLOR_HIGHLIGHT));
    g_log.clear();
    g_menuWindows.clear();
    ASSERT_EQ(bar, form->MainMenu1->GetHandle());
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    RECT first{}, second{};
    ASSERT_TRUE(GetMenuItemRect(h, bar, 0, &first));
    ASSERT_TRUE(GetMenuItemRect(h, bar, 1, &second));
    EXPECT_EQ(second.left, first.right);
    EXPECT_EQ(second.top, first.top);

    // Alt and the marked letter open the drop-down with its first item
    // selected; Enter chooses it.
    WhileOpen([&] {
        ASSERT_FALSE(g_menuWindows.empty());
        RECT dropDown{};
        GetWindowRect(g_menuWindows.back(), &dropDown);
        EXPECT_EQ(dropDown.left, first.left);
        EXPECT_EQ(dropDown.top, first.bottom);
        wintest::PressKey(h, VK_RETURN);
    });
    form->Edit1->SetFocus();
    wintest::PressKey(form->Edit1->Handle, 'F', false, false, true);
    wintest::RunFor(30);
    EXPECT_EQ(g_log, (std::vector<std::string>{"file menu", "open"}));

    // Right moves to the next drop-down; its item is chosen by the mouse.
    g_log.clear();
    g_menuWindows.clear();
    WhileOpen([&] {
        wintest::PressKey(h, VK_RIGHT);
        WhileOpen([&] { ClickShown(form->Help1->Handle, 0); });  // once the next one is open
    });
    wintest::PressKey(form->Edit1->Handle, 'F', false, false, true);
    wintest::RunFor(30);
    EXPECT_EQ(g_menuWindows.size(), 2u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"file menu", "about"}));

    // The item's shortcut runs it from a key press in any control of the form.
    g_log.clear();
    wintest::PressKey(form->Edit1->Handle, 'O', false, true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"file menu", "open"}));
    // Hidden items leave the bar; the form without a menu has no bar.
    form->Help1->Visible = false;
    EXPECT_EQ(GetMenuItemCount(bar), 1);
    form->Menu = nullptr;
    EXPECT_EQ(GetMenu(h), nullptr);
    delete form;
}
