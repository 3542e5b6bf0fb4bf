// The main window's start-up in a temporary program tree: the form with its
// settings, the skin spread over bars and menus, the menus built from the
// block tables and the settings, web links through a replaceable opener,
// the contract boxes' prompt and the message client.
#include "../marketdata/market_fixture.h"

#include "foundation/configure_mgr.h"
#include "foundation/user_folder.h"
#include "mainwindow/login_setup.h"
#include "mainwindow/mframe.h"
#include "mainwindow/window_hooks.h"
#include "network/logger_binding.h"
#include "marketdata/blocks.h"
#include "platform/canvas/gdi.h"
#include "platform/files/profile.h"
#include "platform/system/library.h"
#include "platform/system/shell.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/notify.h"
#include "platform/windows/richedit.h"
#include "platform/windows/window.h"
#include "test_support.h"
#include "trading/trade_library.h"
#include "trading/trade_binding.h"
#include "trading/trade_settings.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/skin_menu_hook.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xplists.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/view_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using testing_support::Readable;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

namespace {

// A 24-bit bitmap file whose pixel (x, y) is colour(x, y) (0x00BBGGRR).
template <class F>
void WriteBmp(const std::string& path, int w, int h, F colour)
{
    // Each row is padded to a multiple of four bytes, as the format requires: a width of 50 gives
    // 150 bytes of colour and a row of 152, a width of 10 gives 30 and 32.
    const int row = (w * 3 + 3) & ~3;
    std::string data;
    // A positive height in the header means the rows are stored bottom-up, so the last picture row
    // is written first and colour(x, 0) ends up in the file's last row.
    for (int y = h - 1; y >= 0; --y) {
        std::string r;
        for (int x = 0; x < w; ++x) {
            const COLORREF c = colour(x, y);
            r += char(GetBValue(c));
            r += char(GetGValue(c));
            r += char(GetRValue(c));
        }
        r.resize(size_t(row), '\0');
        data += r;
    }
    // The bytes are copied as they lie in memory, so the header comes out right on a little-endian
    // machine, which is the order a bitmap file uses.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // pixels. A picture of 10 by 4 has 4 rows of 32 bytes, so its size field says 54 + 128 = 182.
    std::string file = "BM" + u32(uint32_t(54 + data.size())) + u32(0) + u32(54);
    file += u32(40) + u32(uint32_t(w)) + u32(uint32_t(h)) + u16(1) + u16(24) + u32(0) + u32(uint32_t(data.size())) +
            u32(2835) + u32(2835) + u32(0) + u32(0);
    WriteBytes(path, file + data);
}

// Reads one pixel through a temporary memory context. The earlier bitmap is selected back before
// the context is deleted, so the tested bitmap stays free to be selected elsewhere.
COLORREF PixelOf(HBITMAP bitmap, int x, int y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

// Fixture that runs the real form against recorders: message boxes, opened links and started
// programs land in vectors instead of on the desktop. SetUp does not create the form, because the
// form reads its settings, skin and libraries while it starts; a test prepares those first and
// then calls Start.
class MainWindow : public market_fixture::MarketTree {
protected:
    void SetUp() override
    {
        InitApplication(nullptr, nullptr);
        // The user folder is process-wide, so the previous value is kept and put back in TearDown
        // for the tests that follow.
        savedUser = UserFolder;
        SetUserFolder(tree.Path("user").c_str());
        LoginDialogRunner = [](int) { return 1; };  // logged in, no clients
        // Answering IDOK at once keeps a box from blocking the test. The recorded calls let a test
        // check both the wording and that no box came up.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            return IDOK;
        });
        // Returning true reports the link as opened, so a refusal seen by a test comes from the
        // form and not from this recorder.
        SetUrlOpener([this](const std::string& utf8) {
            opened.push_back(utf8);
            return true;
        });
        SetProgramStarter([this](const std::string& path, const std::vector<std::string>& args) {
            started.push_back({path, args});
            return true;
        });
        // The shipped skins.
        fs::copy(std::string(CL_SOURCE_DIR) + "/resources/bin/skin", tree.Path("bin/skin"), fs::copy_options::recursive);
        // The shipped indicator library and its cipher key setting.
        for (const char* f : {"VmIndex.ini", "VmIndexS.dat"})
            fs::copy_file(std::string(CL_SOURCE_DIR) + "/resources/cfg/" + f, tree.Path(std::string("cfg/") + f));
    }
    // The form goes first, while the recorders it may still call are in place, and a short message
    // run follows. The recorders captured this fixture, so they must be taken out before it is
    // destroyed.
    void TearDown() override
    {
        delete frame;
        frame = nullptr;
        wintest::RunFor(5);
        LoginDialogRunner = nullptr;
        SetUrlOpener(nullptr);
        SetProgramStarter(nullptr);
        ResetBlockTables(true);
        SetUserFolder(savedUser.c_str());
        testing_support::FailOnMessageBox();
        MarketTree::TearDown();
    }
    // Writes through the shared configuration object. The number picks the settings file; the
    // value must be set before Start to influence the form being built.
    void Set(uint8_t file, const char* section, const char* key, const char* value)
    {
        ConfigureMgr::Instance()->SetString(file, section, key, value);
    }
    void Start() { frame = NewForm<TMFrame>(nullptr); }
    // The captions pass through Readable, so expected texts with Chinese characters have to pass
    // through it too before they are compared.
    static std::vector<std::string> Captions(TMenuItem* menu)
    {
        std::vector<std::string> c;
        for (int i = 0; i < menu->Count; ++i) c.push_back(Readable(std::string(menu->Items[i]->Caption)));
        return c;
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> t;
        for (const MessageBoxCall& b : boxes) t.push_back(Readable(b.text));
        return t;
    }

    // Owned by the fixture and deleted in TearDown. A test that deletes the form itself must set
    // this to null or call Start again, otherwise it would be deleted twice.
    TMFrame* frame = nullptr;
    std::string savedUser;
    std::vector<MessageBoxCall> boxes;
    std::vector<std::string> opened;
    struct Start_ {
        std::string path;
        std::vector<std::string> args;
    };
    std::vector<Start_> started;
};

TEST_F(MainWindow, StartUpBuildsTablesMenusAndViewHostAndShowMakesOnePageWindow)
{
    Start();
    ASSERT_NE(frame->BlockGroup, nullptr);
    EXPECT_EQ(GetViewHost(), static_cast<ViewHost*>(frame));
    EXPECT_EQ(MFrame, frame);
    ASSERT_NE(frame->MenuBar->window, nullptr);
    EXPECT_EQ(GetParent(frame->MenuBar->window), frame->Panel9->GetHandle());
    EXPECT_TRUE(frame->Timer1->Enabled);
    // Creating the form does not create the page window; the first Show does, which the checks
    // below rely on.
    EXPECT_EQ(frame->PageWindow, nullptr);  // made when shown

    frame->Show();
    TMultiViewMain* page = frame->PageWindow;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GetParent(page->GetHandle()), frame->WorkArea->GetHandle());
    // Hiding, showing and calling the show handler directly run the same path again. The pointer
    // must stay the same, otherwise a second page window would have replaced the first.
    frame->Hide();
    frame->Show();
    frame->FormShow(frame);
    EXPECT_EQ(frame->PageWindow, page);
    // The default skin loaded without falling back.
    EXPECT_EQ(SkinLayout, 1);
    EXPECT_EQ(SkinIndex, 1);
    EXPECT_GT(frame->Panel9->Height, 0);
    EXPECT_EQ(frame->SkinFolder(), ".\\skin\\1\\1\\");
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : Readable(boxes[0].text));
}

TEST_F(MainWindow, WindowPositionRestoresOnlyAPlausibleRectangleOnAScreen)
{
    // The fields are a state, left, top, width and height. The table probes both sides of the
    // limits: 250 by 275 is accepted, while a width of 249 or a height of 274 is refused. A state
    // other than 0, a place far off the screen and an empty value also leave the window maximized.
    const struct {
        const char* value;
        bool restored;
    } cases[] = {
        {"0,100,100,800,600", true},   {"1,100,100,800,600", false}, {"2,100,100,800,600", false},
        {"0,100,100,249,600", false},  {"0,100,100,800,274", false}, {"0,100,100,250,275", true},
        {"0,-9000,-9000,800,600", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Set(4, "Parameter", "WndPos", c.value);
        Start();
        if (c.restored) {
            EXPECT_EQ(frame->WindowState, wsNormal);
            RECT r;
            GetWindowRect(frame->GetHandle(), &r);
            int w = 0, h = 0;
            // The first three numbers are skipped, so "0,100,100,250,275" yields a width of 250
            // and a height of 275 to compare with the real window.
            std::sscanf(c.value, "%*d,%*d,%*d,%d,%d", &w, &h);
            EXPECT_EQ(r.left, 100);
            EXPECT_EQ(r.top, 100);
            EXPECT_EQ(r.right - r.left, w);
            EXPECT_EQ(r.bottom - r.top, h);
        } else {
            EXPECT_EQ(frame->WindowState, wsMaximized);
        }
        // The form reads its position at start-up, so each case needs a new one. The null keeps
        // TearDown from deleting the last form again.
        delete frame;
        frame = nullptr;
    }
}

TEST_F(MainWindow, SettingsDecideQuoteStripTitleAndViewOptions)
{
    // Zero columns is below the minimum and ends as one column; the second half of the test does
    // the same with -3.
    Set(4, "Parameter", "QuoteCol", "0");
    // No block has this name, and the failed lookup must leave -1 as the row's block id rather
    // than the id of some other block.
    Set(4, "Parameter", "QuoteBlock", "没有这个板块");
    Set(4, "Parameter", "QuoteBoard", "1");
    Set(4, "Parameter", "ToolBar", "0");
    // T1 and N17 show the two sides of this option: with 0 the first is unchecked and the second
    // checked.
    Set(4, "Parameter", "TickFirst", "0");
    Start();
    EXPECT_EQ(frame->DrawGrid1->ColCount, 1);
    EXPECT_EQ(frame->QuoteRowBlockId, -1);
    EXPECT_TRUE(frame->Q1->Checked);
    EXPECT_TRUE(frame->DrawGrid1->Visible);
    EXPECT_FALSE(frame->ToolBar1->Visible);
    EXPECT_FALSE(frame->T1->Checked);
    EXPECT_TRUE(frame->N17->Checked);
    EXPECT_EQ(Readable(std::string(frame->AppTitle)), "vemo");
    // Tahoma 16 bold: "vemo" is some tens of pixels wide, plus 51.
    EXPECT_GT(frame->Panel5->Width, 51 + 20);
    EXPECT_LT(frame->Panel5->Width, 51 + 80);
    // The pointer needs no null here because the next Start overwrites it before anything else can
    // use it.
    delete frame;

    Set(4, "Parameter", "QuoteCol", "-3");
    // This title is three times as long as the default one, so the panel must grow with the
    // measured text: more than 111 pixels in total instead of the fixed 51 plus a short word.
    Set(7, "AppTitle", "Title1", "vemovemovemo");
    Start();
    EXPECT_EQ(frame->DrawGrid1->ColCount, 1);
    EXPECT_GT(frame->Panel5->Width, 51 + 60);
}

// Swaps the shipped skins for a single generated one whose numbers differ from key to key, so a
// value found in the form shows which setting it came from.
class SkinFixture : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        // Runs after the base SetUp, which copies the shipped skins. Removing them leaves no other
        // picture or colour that could stand in for one this skin lacks.
        fs::remove_all(tree.Path("bin/skin"));
        folder = tree.Path("bin/skin/1/1/");
        fs::create_directories(folder);
        // The bottom toolbar colour, the caption font's name and the button height are left out on
        // purpose, so the test can see their defaults: 0xFFFFFF, 隶书 and 22.
        WriteBytes(folder + "skin.ini",
                   "[Color]\r\nMenuText=255\r\nHighLightText=65280\r\nCtrlBorder=16711680\r\nHotBackground=123456\r\n"
                   "CaptionText=654321\r\nMenuDark=1111\r\nMenuLight=2222\r\nToolBarTop=3333\r\nSplitter=4444\r\n"
                   "WindowBorderOuter=5555\r\n[Font]\r\nName=Fixed\r\nSize=17\r\n[CaptionFont]\r\nSize=19\r\nStyle=3\r\n"
                   "[UI]\r\nToolBarButtonWidth=31\r\nToolBarImageWidth=20\r\n");
        // The height of this picture sets the height of the menu bar's host, which is why the test
        // expects 37 there.
        WriteBmp(folder + "lefttop.bmp", 50, 37, [](int, int) { return RGB(1, 2, 3); });
        // Status-bar ends: the left one's last column and the right one's
        // first column carry the gradient's colours, row by row.
        WriteBmp(folder + "leftbottom.bmp", 10, 4, [](int x, int y) {
            // The last column differs between row 0 and the rows below. Row 0 gives the gradient a
            // start colour, while the other rows have the same colour at both ends and must stay
            // flat.
            return x == 9 ? (y == 0 ? RGB(200, 100, 0) : RGB(9, 9, 9)) : RGB(0, 0, 0);
        });
        WriteBmp(folder + "rightbottom.bmp", 12, 4, [](int x, int y) {
            return x == 0 ? (y == 0 ? RGB(0, 101, 250) : RGB(9, 9, 9)) : RGB(255, 255, 255);
        });
    }
    std::string folder;
};

TEST_F(SkinFixture, ColoursAndSizesReachMenuBarPopupMenusAndForm)
{
    Start();
    // Colours are stored as decimal 0x00BBGGRR values: 255 is pure red, 65280 pure green and
    // 16711680 pure blue, so a swapped pair of keys would show up.
    EXPECT_EQ(frame->MenuBar->itemText, 255u);
    EXPECT_EQ(frame->MenuBar->specialText, 65280u);
    EXPECT_EQ(frame->MenuBar->hotFrame, 16711680u);
    EXPECT_EQ(frame->MenuBar->hotFill, 123456u);
    EXPECT_EQ(frame->MenuBar->titleColour, 654321u);
    EXPECT_STREQ(frame->MenuBar->itemFace, "Fixed");
    EXPECT_EQ(frame->MenuBar->itemHeight, 17);
    EXPECT_EQ(Readable(frame->MenuBar->titleFace), Readable("隶书"));
    EXPECT_EQ(frame->MenuBar->titleHeight, 19);
    EXPECT_EQ(frame->MenuBar->titleStyle, 3);
    EXPECT_EQ(SkinMenuDark(), 1111u);
    EXPECT_EQ(SkinMenuLight(), 2222u);
    EXPECT_EQ(frame->ToolBarTop, 3333u);
    EXPECT_EQ(frame->ToolBarBottom, 0xFFFFFFu);  // default
    EXPECT_EQ(frame->Splitter, 4444u);
    EXPECT_EQ(frame->Splitter1->Color, TColor(4444));
    EXPECT_EQ(frame->FrameColorOuter, 5555u);
    // The same key feeds two places, the menu bar's hot fill above and the form's own field here.
    EXPECT_EQ(frame->HotBackground, 123456u);
    EXPECT_EQ(frame->Panel9->Height, 37);
    EXPECT_EQ(frame->ToolBar1->ButtonWidth, 31);
    EXPECT_EQ(frame->ToolBar1->ButtonHeight, 22);
    EXPECT_EQ(frame->ToolBarImageWidth, 20);

    // Without its background picture the menu bar's host shrinks to nothing.
    fs::remove(folder + "lefttop.bmp");
    // Loading again on a living form must drop the earlier picture as well, not merely skip the
    // one that can no longer be read.
    frame->LoadSkin();
    EXPECT_EQ(frame->Panel9->Height, 0);
    EXPECT_EQ(frame->MenuBar->background, nullptr);
}

TEST_F(SkinFixture, StatusBarBackgroundAndIndexPanelWidth)
{
    Start();
    frame->StatusBar->Align = alNone;  // its width set by hand
    // The widths sit around the limit. At 804 the index panel takes its fixed 686 pixels; at 803
    // and 700 it takes what the two other panels leave over.
    for (int width : {804, 803, 700}) {
        frame->StatusBar->Width = width;
        frame->StatusBarResize(frame->StatusBar);
        const int expected = width > 803 ? 686 : width - frame->Panel6->Width - frame->Panel5->Width;
        EXPECT_EQ(frame->Panel2->Width, expected) << width;
    }
    // Row 0 runs from (200, 100, 0) to (0, 101, 250) between the ends,
    // each channel truncated toward zero.
    frame->StatusBar->Width = 60;
    frame->StatusBarResize(frame->StatusBar);
    ASSERT_NE(frame->StatusBackground, nullptr);
    // With a bar 60 wide, the left picture covers columns 0 to 9 and the right one starts at 60 -
    // 12 = 48, so the gradient fills columns 10 to 47.
    const int Lw = 10, E = 60 - 12;
    for (int x = Lw; x < E; ++x) {
        // The divisor is one less than the number of columns, 37 here, so t is exactly 0 at column
        // 10 and 1 at column 47 and both end colours are reached.
        const double t = double(x - Lw) / double(E - Lw - 1);
        // The cast truncates the difference, not the result. At column 11, t is 1/37: red is 200 -
        // 5 = 195, green stays 100 because -1/37 becomes 0, and blue is 0 + 6 = 6. Rounding would
        // give blue 7.
        auto ch = [t](int a, int b) { return a - int((a - b) * t); };
        EXPECT_EQ(PixelOf(frame->StatusBackground, x, 0), RGB(ch(200, 0), ch(100, 101), ch(0, 250))) << x;
        EXPECT_EQ(PixelOf(frame->StatusBackground, x, 1), RGB(9, 9, 9)) << x;  // equal ends: one colour
    }
    // The first column after the gradient must be the right picture itself, unchanged.
    EXPECT_EQ(PixelOf(frame->StatusBackground, E, 0), RGB(0, 101, 250));
}

TEST_F(MainWindow, SwitchingToolBarLayoutsShowsOrHidesTheChartButtons)
{
    Start();
    ASSERT_EQ(SkinLayout, 1);
    EXPECT_FALSE(frame->ToolButton2->Visible);
    EXPECT_FALSE(frame->ToolButton3->Visible);
    EXPECT_EQ(frame->ToolBar1->Align, alTop);
    EXPECT_EQ(frame->PagePanel->Align, alLeft);
    // The layout and index are globals that both calls below read, so they have to change before
    // the toolbar is laid out and the skin is loaded.
    SkinLayout = 0;
    SkinIndex = 0;
    frame->ApplyToolBarLayout();
    frame->LoadSkin();
    EXPECT_TRUE(frame->ToolButton2->Visible);
    EXPECT_TRUE(frame->ToolButton3->Visible);
    EXPECT_TRUE(frame->ToolButton1->Wrap);
    // The two bars trade places: in layout 1 the toolbar is at the top and the page panel at the
    // left, in layout 0 it is the other way round.
    EXPECT_EQ(frame->ToolBar1->Align, alLeft);
    EXPECT_EQ(frame->PagePanel->Align, alTop);
    EXPECT_EQ(frame->PagePanel->Height, 26);
    EXPECT_EQ(frame->PageLeftPanel->Width, frame->ToolBar1->Width);
    EXPECT_EQ(frame->PageBar->ButtonWidth, 80);
    EXPECT_GT(frame->Panel9->Height, 0);  // the shipped layout-0 skin
}

TEST_F(MainWindow, BlockMenuColumnsAndTheUserBlockEntryComesLast)
{
    Start();
    // A block-type group of 40 market blocks.
    ResetBlockTables(true);
    // Group 0 is kept as the user's group and the block-type group goes to index 1, since the
    // second half of the test relies on the first group's member count.
    BLKGROUP& user = BlockGroupTable[0];
    user.kind = GROUP_USER;
    BLKGROUP& g = BlockGroupTable[1];
    std::strcpy(g.name, "行业");
    g.kind = GROUP_BLOCK_TYPE;
    BlockGroupCount = 2;
    for (int i = 0; i < 40; ++i) {
        BLOCKINFO* b = NewUserBlock();
        ASSERT_NE(b, nullptr);
        // NewUserBlock serves here as a way to get a free table entry. Changing the kind turns it
        // into a market block, so it does not count as one of the user's own.
        b->kind = BLOCK_SYSTEM;
        g.blockIds[g.blockCount++] = b->blockId;
    }
    // Start has already built this menu from the earlier tables. Clearing it first leaves entries
    // that come from the two groups above.
    frame->N2->Clear();
    frame->BuildBlockMenu();
    TMenuItem* sub = nullptr;
    for (int i = 0; i < frame->N2->Count; ++i)
        if (frame->N2->Items[i]->Caption == "行业") sub = frame->N2->Items[i];
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->Count, 40);
    std::vector<int> breaks;
    for (int i = 0; i < sub->Count; ++i)
        if (sub->Items[i]->Break == mbBarBreak) breaks.push_back(i);
    EXPECT_EQ(breaks, (std::vector<int>{16, 32}));  // columns of 16, 16 and 8
    EXPECT_EQ(sub->Items[5]->Tag, BlockTable[g.blockIds[5]].blockId);
    // There is no user block yet, so the entry for them must not have been added.
    EXPECT_NE(Captions(frame->N2).back(), Readable("自选板块"));

    // The block editor's "新建" adds a user block and asks for the menu.
    user.blockCount = 40;  // the scan starts after the first group's members
    BLOCKINFO* mine = NewUserBlock();
    ASSERT_NE(mine, nullptr);
    // Called through the view host, the way other parts of the program reach the form, and without
    // building the rest of the block menu again.
    GetViewHost()->BuildUserBlockMenu();
    TMenuItem* last = frame->N2->Items[frame->N2->Count - 1];
    EXPECT_EQ(Readable(std::string(last->Caption)), Readable("自选板块"));
    ASSERT_EQ(last->Count, 1);
    EXPECT_EQ(last->Items[0]->Tag, mine->blockId);
    GetViewHost()->BuildUserBlockMenu();  // built again, not added twice
    // A second copy would push the first one to the place before last, so that item must have
    // another caption.
    EXPECT_EQ(frame->N2->Items[frame->N2->Count - 2]->Caption == "自选板块", false);
}

TEST_F(MainWindow, BlockItemOnAPageWithoutQuoteListTurnsTheCurrentPaneIntoOne)
{
    WriteBytes(tree.Path("cfg/vmpage0.ppg"), "");  // no delivered page: the built-in default
    Start();
    frame->Show();
    TMultiViewMain* page = frame->PageWindow;
    ASSERT_NE(page, nullptr);
    // Make the page free of quote lists first.
    for (int i = 0; i < page->subWindows.GetCount(); ++i)
        if (page->subWindows.GetItems()[i]->attr.viewKind == VIEW_KIND_QUOTELIST) {
            // Each quote list is changed in place into a trend view. The list of windows is read
            // again by index on each pass, so no pointer is kept across ChangeView.
            VIEW_ATTR_15 a;
            a.viewKind = VIEW_KIND_TREND;
            page->ChangeView(page->subWindows.GetItems()[i]->pageNode, &a, true, 0, false);
        }
    ASSERT_EQ(page->FindView(VIEW_KIND_QUOTELIST, true), nullptr);
    ASSERT_NE(page->current, nullptr);
    // The node identifies the pane on the page. Comparing it afterwards shows that the current
    // pane was changed and that no other one took its place.
    PageNode* node = page->current->pageNode;
    frame->ShowBlock(7);
    ASSERT_NE(page->current, nullptr);
    EXPECT_EQ(page->current->pageNode, node);
    EXPECT_EQ(page->current->attr.viewKind, VIEW_KIND_QUOTELIST);
    EXPECT_EQ(page->current->attr.blockCount, 1u);
    EXPECT_EQ(page->current->attr.blocks[0], 7);
}

TEST_F(MainWindow, WebAndTradingMenusFromSettings)
{
    // No MenuName key: one menu "网站" from Web11...
    Set(7, "WEB", "Web11", "行情:http://quotes.example/");
    // Without a colon there is no address to split off, and the whole text becomes the caption.
    Set(7, "WEB", "Web12", "没有冒号");
    // Numbering starts at 0 and the tag is the number plus one, so Name2 gives tag 3 although
    // Name0 and Name1 are absent. The entry still takes the next free place, index 2, after the
    // two fixed items.
    WriteBytes(tree.Path("cfg/Trading.ini"), "[CONSIGN]\r\nName2=第三个\r\n");
    Start();
    EXPECT_TRUE(frame->N92->Visible);
    EXPECT_EQ(Readable(std::string(frame->N92->Caption)), Readable("网站"));
    EXPECT_EQ(Captions(frame->N92), (std::vector<std::string>{Readable("行情"), Readable("没有冒号")}));
    for (TMenuItem* m : {frame->N91, frame->N90, frame->N50, frame->N93, frame->N25}) EXPECT_FALSE(m->Visible);
    // Only Name2: one entry with Tag 3 and no hot-key text.
    ASSERT_EQ(frame->MenuItem142->Count, 3);
    EXPECT_EQ(Readable(std::string(frame->MenuItem142->Items[2]->Caption)), Readable("第三个"));
    EXPECT_EQ(frame->MenuItem142->Items[2]->Tag, 3);
    // No trading library: its entry and separator are hidden, the menu stays.
    EXPECT_FALSE(frame->N37->Visible);
    EXPECT_FALSE(frame->N61->Visible);
    EXPECT_TRUE(frame->MenuItem142->Visible);
}

TEST_F(MainWindow, WithTheTradingLibraryBoundTheTradingMenuShowsThePanelItemAndNothingOpens)
{
    // The runnable tree's libraries: the trade-log library, the trading
    // library with its kernel and its broker-side library.
    for (auto [from, to] : {std::pair{STANDIN_LOGGER_V1, "vmlogger.so"}, {STANDIN_TRADER, "BrokerTrader.so"},
                            {STANDIN_KERNEL, "KwKernel.so"}, {STANDIN_BROKER_SIDE, "ZORerazO2Z.so"}})
        fs::copy_file(from, tree.Path("bin/") + to);
    // Must come before Start, because the form binds the libraries while it starts.
    SetLibraryFolder(tree.Path("bin"));
    WriteBytes(tree.Path("cfg/Trading.ini"), "[CONSIGN]\r\nName0=下单一\r\n");
    Start();
    // The results are copied first, then the form is destroyed and the process-wide library state
    // reset, and the checks come last. The form goes before the tables are cleared, so its
    // destructor still finds them filled.
    const bool bound = TradingLibraryBound();
    const bool panelItem = frame->N37->Visible, separator = frame->N61->Visible;
    const bool checked = frame->N37->Checked, panel = frame->Panel7->Visible;
    // The count is tested first, so a menu without the entry gives an empty string and a failed
    // check instead of an index past the end.
    const std::string entry = frame->MenuItem142->Count > 2 ? std::string(frame->MenuItem142->Items[2]->Caption) : "";
    delete frame;
    frame = nullptr;
    SetLibraryFolder("");
    std::memset(&TraderDll, 0, sizeof TraderDll);
    std::memset(&LoggerDll, 0, sizeof LoggerDll);
    EXPECT_TRUE(bound);
    EXPECT_TRUE(panelItem);
    EXPECT_TRUE(separator);
    // Nothing covers the start-up page: the panel stays closed until asked.
    EXPECT_FALSE(checked);
    EXPECT_FALSE(panel);
    EXPECT_TRUE(boxes.empty());
    // The first order program's entry carries the bound hot key.
    EXPECT_EQ(entry.rfind("下单一", 0), 0u) << Readable(entry);
}

TEST_F(MainWindow, HelpMenuLeavesOnlyTheHotKeyItemWithoutSeparators)
{
    Set(7, "Parameter", "OlInfoAndQk", "1");
    Set(7, "Help", "ShowHotkey", "1");
    Set(7, "Help", "ShowUserInfo", "0");
    Start();
    std::vector<std::string> visible;
    // Separators are menu items too, so one left visible would add an entry to this list and fail
    // the comparison.
    for (int i = 0; i < frame->HelpMenu->Count; ++i)
        if (frame->HelpMenu->Items[i]->Visible) visible.push_back(Readable(std::string(frame->HelpMenu->Items[i]->Caption)));
    EXPECT_EQ(visible, (std::vector<std::string>{Readable("快捷键(&K)")}));
}

TEST_F(MainWindow, WebLinksGoOnlyToTheOpenerAndOnlyAsWebAddresses)
{
    Set(7, "Web", "MenuName1", "一");
    Set(7, "Web", "MenuName2", "二");
    Set(7, "Web", "MenuName3", "三");
    Set(7, "Web", "MenuName4", "四");
    // The key exists but is empty, which is different from an absent key: the menu gets an empty
    // caption and must be hidden.
    WriteBytes(tree.Path("cfg/usersetting.ini"), "[Web]\r\nMenuName5=\r\n");
    Set(7, "Web", "MenuName6", "六");
    Set(7, "Web", "MenuName7", "网站");
    // These entries fill the lower numbers of the menus, so that Web33 below is the third item,
    // index 2, of its menu.
    for (const char* k : {"Web21", "Web31", "Web32", "Web41", "Web61"}) Set(7, "WEB", k, "x:https://filler.example/");
    // The text is split at its first colon. The caption is 第三项, and the address keeps both its own
    // colons.
    Set(7, "WEB", "Web33", "第三项:https://third.example/a:b");
    Set(7, "WEB", "Web22", "无冒号");
    Set(7, "Web", "Wap", "1");
    Set(7, "Web", "Wap2", "https://direct.example/");
    Set(7, "Web", "Wap4", "https://wap.example/");
    Start();
    ASSERT_EQ(frame->N90->Count, 3);
    frame->WebClick(frame->N90->Items[2]);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://third.example/a:b"}));
    frame->WebClick(frame->N91->Items[1]);  // no colon: nothing
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(frame->N93->Visible);  // empty caption

    // Wap2: the menu becomes a direct link.
    frame->N91->Click();
    EXPECT_EQ(frame->N91->Count, 0);
    EXPECT_EQ(opened.back(), "https://direct.example/");
    // Wap: web menu 6 ends with an item that runs web menu 4's link.
    ASSERT_EQ(frame->N25->Count, 3);
    EXPECT_TRUE(frame->N25->Items[1]->IsLine());
    frame->N25->Items[2]->Click();
    EXPECT_EQ(opened.back(), "https://wap.example/");
    EXPECT_EQ(frame->N50->Count, 0);
    EXPECT_TRUE(boxes.empty());

    // Anything but a web address never reaches the opener.
    const size_t before = opened.size();
    for (const char* bad : {"file:///etc/passwd", "/etc", "mailto:desk@example.com"}) {
        boxes.clear();
        frame->StartBrowser(bad);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{Readable("无法启动浏览器。  ")})) << bad;
    }
    EXPECT_EQ(opened.size(), before);
}

TEST_F(MainWindow, LinksOfTheMessagePageOpenUpTo511Characters)
{
    Start();
    for (int length : {511, 512}) {
        SCOPED_TRACE(length);
        opened.clear();
        boxes.clear();
        std::string link = "http://a.example/";
        // The base address has 17 characters, so 494 or 495 letters bring the link to exactly 511
        // or 512, one on each side of the limit.
        link += std::string(size_t(length) - link.size(), 'x');
        frame->XPRichEdit1->Text = link;
        // The notice is built by hand and sent to the panel as the rich edit control would send
        // it, so the test does not depend on link detection or on mouse positions. The range
        // covers the whole text.
        ENLINK notice{};
        notice.nmhdr.hwndFrom = frame->XPRichEdit1->GetHandle();
        notice.nmhdr.code = EN_LINK;
        notice.msg = WM_LBUTTONDOWN;
        notice.chrg = {0, length};
        // The click counts as handled for both lengths; the difference lies in whether the link is
        // opened or a box explains the refusal.
        EXPECT_EQ(SendMessageA(frame->Panel13->GetHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice)), 1);
        if (length == 511) {
            EXPECT_EQ(opened, (std::vector<std::string>{link}));
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(Boxes(), (std::vector<std::string>{Readable("链接地址太长。  ")}));
        }
        notice.msg = WM_MOUSEMOVE;  // other mouse messages go nowhere
        EXPECT_EQ(SendMessageA(frame->Panel13->GetHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice)), 0);
    }
}

TEST_F(MainWindow, LinksOfTheMessagePageOpenOnlyWebPages)
{
    Start();
    for (const char* link : {"mailto:desk@example.com", "ftp://files.example/x", "file:///etc/passwd",
                             "https://broker.example/notice"}) {
        SCOPED_TRACE(link);
        opened.clear();
        frame->XPRichEdit1->Text = link;
        ENLINK notice{};
        notice.nmhdr.hwndFrom = frame->XPRichEdit1->GetHandle();
        notice.nmhdr.code = EN_LINK;
        notice.msg = WM_LBUTTONDOWN;
        notice.chrg = {0, LONG(std::strlen(link))};
        // A refused link is still answered with 1 and raises no box, unlike StartBrowser, which
        // reports an address it refuses.
        EXPECT_EQ(SendMessageA(frame->Panel13->GetHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice)), 1);
        if (std::strncmp(link, "https:", 6) == 0) EXPECT_EQ(opened, (std::vector<std::string>{link}));
        else EXPECT_TRUE(opened.empty());
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindow, EmptyContractBoxShowsTheGreyPromptAgainAfterBackspace)
{
    Start();
    // The contract box lies on this panel, which stays closed at start-up, so it has to be opened
    // before its prompt can be painted.
    frame->Panel7->Visible = true;
    frame->Show();
    HWND edit = GetWindow(frame->ComboBox1001->GetHandle(), GW_CHILD);
    ASSERT_NE(edit, nullptr);
    // Counts the pixels in the prompt's colour after pending messages have run, so painting is
    // done. A failed grab gives -1, which fails both the "more than 0" and the "equal to 0"
    // checks.
    auto greyPixels = [edit] {
        wintest::RunFor(5);
        wintest::Image image;
        if (!wintest::GrabWindow(edit, &image)) return -1;
        int n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.Colour(x, y) == kContractPromptColour) ++n;
        return n;
    };
    EXPECT_GT(greyPixels(), 0);
    SetFocus(edit);
    wintest::TypeText(edit, "a");
    EXPECT_EQ(GetWindowTextLengthA(edit), 1);
    EXPECT_EQ(greyPixels(), 0);
    wintest::PressKey(edit, VK_BACK);
    EXPECT_EQ(GetWindowTextLengthA(edit), 0);
    // The edit still has the focus here, so the prompt depends on the text being empty and not on
    // the focus leaving.
    EXPECT_GT(greyPixels(), 0);
}

TEST_F(MainWindow, MessageClientGetsTheWindowHandleInDecimal)
{
    Start();
    ASSERT_EQ(started.size(), 1u);
    // 13 is the length of the backslash and the file name together. The path starts with the
    // host's slash and ends with the Windows form of the name.
    EXPECT_EQ(started[0].path.substr(started[0].path.size() - 13), "\\VemoMsgr.dll");
    EXPECT_EQ(started[0].path.substr(0, 1), "/");
    // The handle is cut to 32 bits before it is written out, so the expected text has to be made
    // from the same narrowed value.
    const auto handle = unsigned(reinterpret_cast<uintptr_t>(frame->GetHandle()));
    EXPECT_EQ(started[0].args, (std::vector<std::string>{std::to_string(handle)}));
    delete frame;
    frame = nullptr;
    // With the real starter a missing client changes nothing.
    SetProgramStarter(nullptr);
    Start();
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(frame->BlockGroup, nullptr);
}


}  // namespace
