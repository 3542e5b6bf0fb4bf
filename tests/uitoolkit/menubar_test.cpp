// The skinned menu bar on a frameless main window, in a temporary program
// tree with a skin folder, and the pop-up menus built from class-library
// menu items.
#include "foundation/ewnd.h"
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "test_support.h"
#include "uitoolkit/menubar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::TempTree;
using testing_support::WriteBytes;

// A top-level frameless window that records the system commands posted to it.
class MainWindow : public EWnd {
public:
    MainWindow() { Create(0, WS_POPUP | WS_VISIBLE, 40, 30, 600, 300, nullptr); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Both messages are recorded in arrival order, but only the system command stops here.
        // Passed on, SC_CLOSE or SC_MAXIMIZE would act on the window in the middle of a test and
        // change what the later steps see.
        if (msg == WM_SYSCOMMAND || msg == UM_MENUBAR_BUTTON) {
            got.emplace_back(msg, wParam);
            if (msg == WM_SYSCOMMAND) return 0;
        }
        return EWnd::WindowProc(msg, wParam, lParam);
    }
    std::vector<std::pair<UINT, WPARAM>> got;
};

// Sits between the main window and the bar, so the bar's parent is not the window that dragging
// must move.
class Panel : public EWnd {
public:
    explicit Panel(HWND parent) { Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 600, 24, parent); }
};

// A bitmap filled with one flat colour, so that a single pixel read from the screen tells which
// picture was painted there. The caller owns the handle and must delete it.
HBITMAP Picture(int w, int h, COLORREF c)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP b = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(dc, b);
    RECT r{0, 0, w, h};
    HBRUSH br = CreateSolidBrush(c);
    FillRect(dc, &r, br);
    DeleteObject(br);
    // The bitmap has to leave this context before it is returned, since a bitmap can be selected
    // into only one context at a time.
    SelectObject(dc, old);
    DeleteDC(dc);
    return b;
}

TMenuItem* Item(TComponent* owner, TMenuItem* parent, const char* caption, std::vector<std::string>* log)
{
    auto* it = new TMenuItem(owner);
    it->Caption = caption;
    // The handler keeps the bare caption pointer, so the caption must outlive the item; the
    // callers pass literals. With a null log the item has no handler at all.
    if (log) it->OnClick = [log, caption](TObject*) { log->push_back(caption); };
    parent->Add(it);
    return it;
}

// Numbers are given depth first, a sub-menu's entries before the item that opens them: A1 = 1, S1
// = 2, S2 = 3, Sub = 4, the separator = 5, A3 = 6. The hidden item takes neither a number nor a
// position.
TEST(PopupMenuFromItems, IdsArePostOrderAndClicksFindTheSameItem)
{
    std::vector<std::string> log;
    TMenuItem root(nullptr);
    Item(nullptr, &root, "A1", &log);
    TMenuItem* sub = Item(nullptr, &root, "Sub", &log);
    Item(nullptr, sub, "S1", &log);
    Item(nullptr, sub, "S2", &log);
    Item(nullptr, &root, "Hidden", &log)->Visible = false;
    Item(nullptr, &root, "-", nullptr);
    TMenuItem* last = Item(nullptr, &root, "A3", &log);
    last->Checked = true;
    last->Enabled = false;
    last->SetTag(intptr_t(&log));

    HMENU m = CreatePopupMenu();
    // The result is the next free id, one past the last one given out.
    EXPECT_EQ(BuildPopupMenu(m, &root, 1), 7u);
    EXPECT_EQ(log, std::vector<std::string>{"Sub"});  // raised before its items are copied
    ASSERT_EQ(GetMenuItemCount(m), 4);
    HMENU s = GetSubMenu(m, 1);
    ASSERT_TRUE(s);
    EXPECT_EQ(GetMenuItemID(s, 0), 2u);
    EXPECT_EQ(GetMenuItemID(s, 1), 3u);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_DATA;
    ASSERT_TRUE(GetMenuItemInfoA(m, 1, TRUE, &info));
    EXPECT_EQ(info.wID, 4u);  // after the entries of its sub-menu
    ASSERT_TRUE(GetMenuItemInfoA(m, 2, TRUE, &info));
    EXPECT_TRUE(info.fType & MFT_SEPARATOR);
    EXPECT_EQ(info.wID, 5u);
    ASSERT_TRUE(GetMenuItemInfoA(m, 3, TRUE, &info));
    EXPECT_EQ(info.wID, 6u);
    EXPECT_TRUE(info.fState & MFS_CHECKED);
    // MFS_GRAYED has more than one bit, so the whole mask is compared instead of testing for a
    // non-zero result.
    EXPECT_EQ(info.fState & MFS_GRAYED, MFS_GRAYED);
    EXPECT_EQ(info.dwItemData, ULONG_PTR(&log));
    EXPECT_EQ(GetMenuItemID(m, 0), 1u);
    DestroyMenu(m);

    // Every id clicks the item it was given to.
    const std::vector<std::string> byId = {"", "A1", "S1", "S2", "Sub", "-", "A3"};
    // A result of 0 means the id was found, not that a handler ran: the separator, id 5, also
    // returns 0 and logs nothing.
    for (UINT id = 1; id <= 6; ++id) {
        log.clear();
        EXPECT_EQ(ClickPopupMenuItem(&root, id, 1), 0u) << id;
        EXPECT_EQ(log, id == 5 ? std::vector<std::string>{} : std::vector<std::string>{byId[id]}) << id;
    }
    log.clear();
    // An id past the end clicks nothing and returns the next free id, the same 7 that building the
    // menu returned.
    EXPECT_EQ(ClickPopupMenuItem(&root, 9, 1), 7u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ClickPopupMenuItem(&root, 11, 10), 0u);  // another first id shifts them all
    EXPECT_EQ(log, std::vector<std::string>{"S1"});
}

// Keystrokes to send while a pop-up menu is open. It is global because the timer callback that
// runs it is a plain function pointer and cannot capture.
std::function<void()> g_inMenu;

class MenuBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings and the skin folder they name are in place before the bar is constructed;
        // without the folder, layout and skin would both fall back to 0.
        WriteBytes(tree.Path("cfg/defui.ini"), "[UI]\r\nLayout=2\r\nSkin=3\r\n");
        std::filesystem::create_directories(tree.Path("bin/skin/2/3"));
        WriteBytes(tree.Path("bin/skin/2/3/skin.ini"), "[UI]\r\nMenuBarMargin=7\r\n");
        // Positions in the main menu are 0 to 4, with 1 hidden and 2 without a caption. The bar's
        // rectangles 0, 1 and 2 therefore stand for menu items 0, 3 and 4.
        mainMenu = new TMainMenu(nullptr);
        file = Item(mainMenu, mainMenu->Items, "文件", &log);
        Item(mainMenu, file, "退出", &log);
        Item(mainMenu, mainMenu->Items, "隐藏", &log)->Visible = false;
        Item(mainMenu, mainMenu->Items, "", &log);
        Item(mainMenu, mainMenu->Items, "视图", &log);
        help = Item(mainMenu, mainMenu->Items, "帮助", &log);
        Item(mainMenu, help, "关于", &log);
        Item(mainMenu, help, "主页", &log);
        bar = new EMenuBar(mainMenu);
        // The bar gets bare handles, while the vector keeps them for deletion in TearDown.
        bar->rightPicture = pictures.emplace_back(Picture(200, 24, RGB(0, 0, 200)));
        bar->background = pictures.emplace_back(Picture(50, 24, RGB(200, 0, 0)));
        bar->closeButton = pictures.emplace_back(Picture(20, 14, RGB(1, 2, 3)));
        bar->maxButton = pictures.emplace_back(Picture(20, 14, RGB(4, 5, 6)));
        bar->restoreButton = pictures.emplace_back(Picture(20, 14, RGB(7, 8, 9)));
        bar->minButton = pictures.emplace_back(Picture(20, 14, RGB(10, 11, 12)));
        ASSERT_TRUE(bar->Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 600, 24, panel.window));
        // The rectangles are laid out before the size step, which needs them to work out how many
        // items fit.
        bar->CalculateItemRects();
        bar->OnSize(bar->clientWidth, bar->clientHeight);
    }
    void TearDown() override
    {
        // The bar goes first, because it refers to the menu and to the pictures deleted after it.
        delete bar;
        delete mainMenu;
        for (HBITMAP b : pictures) DeleteObject(b);
    }
    // Rectangle of the k-th item shown, counted without hidden and empty ones, in the bar's client
    // coordinates. The index is not checked.
    RECT R(int k) const { return bar->rects.GetData()[k]; }
    TempTree tree;
    MainWindow main;
    // Must stay declared after main, whose window handle its initializer reads.
    Panel panel{main.window};
    TMainMenu* mainMenu = nullptr;
    TMenuItem* file = nullptr;
    TMenuItem* help = nullptr;
    EMenuBar* bar = nullptr;
    std::vector<HBITMAP> pictures;
    std::vector<std::string> log;
};

TEST_F(MenuBar, HiddenAndEmptyItemsGetNoRectangleAndTheThirdOpensItsOwnMenu)
{
    EXPECT_EQ(SkinLayout, 2);
    EXPECT_EQ(SkinIndex, 3);
    ASSERT_EQ(bar->rects.GetCount(), 3);
    EXPECT_EQ(bar->itemsFit, 3);
    HDC dc = CreateCompatibleDC(nullptr);
    // The expected width is measured here with a font of the bar's size and face; the 24 added
    // below is the padding around the text.
    HFONT font = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, "宋体");
    HGDIOBJ old = SelectObject(dc, font);
    RECT t{0, 0, 0, 0};
    DrawTextA(dc, "文件", -1, &t, DT_CALCRECT);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    EXPECT_EQ(TRect(R(0)), TRect(7, 2, 7 + t.right + 24, 22));  // the skin's margin first
    EXPECT_EQ(R(1).left, R(0).right);
    // MenuItemAt answers with the position in the main menu, ItemAt with the rectangle's index.
    // Right and bottom edges lie outside the rectangle, hence the -1 results.
    EXPECT_EQ(bar->MenuItemAt(R(2).left + 3, 10), 4);
    EXPECT_EQ(bar->MenuItemAt(R(2).right, 10), -1);
    EXPECT_EQ(bar->ItemAt(R(1).left, 2), 1);
    EXPECT_EQ(bar->ItemAt(R(1).left, 22), -1);

    // A click on the third captioned item opens "帮助"'s items; its second is chosen.
    std::vector<std::string> shown;
    g_inMenu = [&] {
        wintest::PressKey(bar->window, VK_DOWN);
        wintest::PressKey(bar->window, VK_DOWN);
        wintest::PressKey(bar->window, VK_RETURN);
    };
    // The click below does not return until the menu closes, so the keys must come from a timer
    // that fires inside the menu's own message loop. It is killed on its first tick, and the
    // function is moved out so that it runs once.
    SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        auto f = std::move(g_inMenu);
        if (f) f();
    });
    wintest::Click(bar->window, R(2).left + 5, 10);
    // Opening the menu raises the click of the bar item itself, before that of the entry chosen in
    // it.
    EXPECT_EQ(log, (std::vector<std::string>{"帮助", "主页"}));
    EXPECT_EQ(bar->hot, -1);

    // Narrower than the items and the right-hand picture: the items reaching it neither show nor hit.
    SetWindowPos(bar->window, nullptr, 0, 0, R(1).right + 200, 24, SWP_NOMOVE | SWP_NOZORDER);
    // The right-hand picture is 200 wide, so it now starts exactly at R(1).right. Touching it
    // already counts as reaching it, which leaves only item 0.
    EXPECT_EQ(bar->itemsFit, 1);
    EXPECT_EQ(bar->ItemAt(R(1).left + 3, 10), -1);
}

TEST_F(MenuBar, DraggingMovesTheMainWindowUnlessMaximisedAndTheButtonsPostCommands)
{
    RECT before, after;
    GetWindowRect(main.window, &before);
    int x = 400;  // right of the items, left of the right-hand picture
    wintest::MouseDown(bar->window, x, 10);
    wintest::MouseMove(bar->window, x + 30, 15, MK_LBUTTON);
    // The window came along: the pointer is back where it was pressed.
    wintest::MouseUp(bar->window, x, 10);
    GetWindowRect(main.window, &after);
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 5);
    EXPECT_EQ(GetCapture(), nullptr);

    // Buttons (2-pixel gap at the right): close, maximise, minimise; only above y = 16.
    wintest::Click(bar->window, 590, 20);
    // The commands are posted, not sent, so the message loop has to run before the record is read.
    wintest::RunFor(20);
    EXPECT_TRUE(main.got.empty());
    // Each button is 20 wide. From the right edge at 600, less the gap of 2, close covers 578 to
    // 598, maximise 558 to 578 and minimise 538 to 558.
    wintest::Click(bar->window, 590, 5);
    wintest::Click(bar->window, 570, 5);
    wintest::Click(bar->window, 550, 5);
    wintest::Click(bar->window, 400 + 10, 20);  // left command area (right picture starts at 400)
    wintest::Click(bar->window, 400 + 90, 20);  // right command area
    // The main window swallowed the earlier maximise command and is still at normal size, so the
    // double click asks for SC_MAXIMIZE again and not SC_RESTORE.
    wintest::DoubleClick(bar->window, 300, 10);
    wintest::RunFor(20);
    using P = std::pair<UINT, WPARAM>;
    std::vector<P> want = {P{WM_SYSCOMMAND, SC_CLOSE}, P{WM_SYSCOMMAND, SC_MAXIMIZE},
                           P{WM_SYSCOMMAND, SC_MINIMIZE}, P{UM_MENUBAR_BUTTON, 1},
                           P{UM_MENUBAR_BUTTON, 0}, P{WM_SYSCOMMAND, SC_MAXIMIZE}};
    EXPECT_EQ(main.got, want);

    // Maximised: dragging does nothing, and the restore picture and command show.
    ShowWindow(main.window, SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(main.window));
    GetWindowRect(main.window, &before);
    wintest::MouseDown(bar->window, x, 10);
    wintest::MouseMove(bar->window, x + 30, 15, MK_LBUTTON);
    wintest::MouseUp(bar->window, x + 30, 15);
    GetWindowRect(main.window, &after);
    EXPECT_EQ(TRect(after), TRect(before));
    main.got.clear();
    RECT cr;
    GetClientRect(bar->window, &cr);
    // The bar's width is read afresh after maximising. The gap and the close button take 22
    // pixels, so 30 from the right falls on the middle button.
    wintest::Click(bar->window, cr.right - 30, 5);
    wintest::RunFor(20);
    EXPECT_EQ(main.got, (std::vector<P>{P{WM_SYSCOMMAND, SC_RESTORE}}));
}

TEST_F(MenuBar, PaintsTheBlendHotItemAndTitleWhenItFits)
{
    bar->itemText = RGB(0, 0, 0);
    bar->hotFill = RGB(0, 250, 0);
    bar->hotFrame = RGB(250, 0, 250);
    bar->SetTitle("标题");
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(bar->window, &img));
    EXPECT_EQ(img.Colour(0, 1), RGB(200, 0, 0));
    EXPECT_EQ(img.Colour(405, 1), RGB(0, 0, 200));
    // From red at x = 50 to blue at x = 399.
    EXPECT_EQ(img.Colour(50, 1), RGB(200, 0, 0));
    EXPECT_EQ(img.Colour(399, 1), RGB(0, 0, 200));
    COLORREF midColour = img.Colour(225, 1);
    // x = 225 is 175 of the 349 steps from 50 to 399, about half way, so red has fallen from 200
    // to about 100 and blue has risen to about 100. The tolerance of 2 absorbs rounding.
    EXPECT_NEAR(GetRValue(midColour), 100, 2);
    EXPECT_NEAR(GetBValue(midColour), 100, 2);
    EXPECT_EQ(img.Colour(590, 12), RGB(1, 2, 3));  // close button
    // Some title pixels in its colour between the last item and the picture.
    int titled = 0;
    // The title's red is 255 while the blend never goes above 200, so background pixels cannot be
    // counted as text.
    for (int x2 = R(2).right; x2 < 400; ++x2)
        for (int y = 0; y < 24; ++y) titled += img.Colour(x2, y) == RGB(0xFF, 0, 0) ? 1 : 0;
    EXPECT_GT(titled, 0);

    wintest::MouseMove(bar->window, R(1).left + 4, 12);
    ASSERT_EQ(bar->hot, 1);
    ASSERT_TRUE(wintest::GrabWindow(bar->window, &img));
    // Two pixels in is the fill; the rectangle's own left column is the frame.
    EXPECT_EQ(img.Colour(R(1).left + 2, 12), RGB(0, 250, 0));
    EXPECT_EQ(img.Colour(R(1).left, 12), RGB(250, 0, 250));

    // A title wider than the free space is not drawn at all.
    bar->SetTitle(std::string(60, 'W').c_str());
    wintest::MouseMove(bar->window, 300, 12);
    ASSERT_TRUE(wintest::GrabWindow(bar->window, &img));
    titled = 0;
    for (int x2 = R(2).right; x2 < 400; ++x2)
        for (int y = 0; y < 24; ++y) titled += img.Colour(x2, y) == RGB(0xFF, 0, 0) ? 1 : 0;
    EXPECT_EQ(titled, 0);
}

// Layout falls back together with the skin, though only the folder is absent. No window is
// created: constructing the bar is enough.
TEST(MenuBarSkin, AMissingSkinFolderMeansSkinZero)
{
    TempTree tree;
    WriteBytes(tree.Path("cfg/defui.ini"), "[UI]\r\nLayout=4\r\nSkin=4\r\n");
    TMainMenu menu(nullptr);
    EMenuBar bar(&menu);
    EXPECT_EQ(SkinLayout, 0);
    EXPECT_EQ(SkinIndex, 0);
    EXPECT_EQ(CurrentSkinIni(), ".\\skin\\0\\0\\skin.ini");
}

}  // namespace
