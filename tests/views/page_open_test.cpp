// The page window with page files on Qt's offscreen platform: the first
// start opening the delivered default page, damaged pages kept aside with the
// built-in default shown, saving in place and under a new name, and the
// page dialog's refusals, deletes and moves.
#include "page_bytes.h"
#include "page_harness.h"
#include "view_fixture.h"
#include "marketdata/stock_lookup.h"
#include "platform/files/fileapi.h"
#include "platform/windows/msgbox.h"
#include "views/delivered_pages.h"
#include "views/draw_view.h"
#include "views/page_files.h"
#include "views/page_manager.h"
#include "views/view_defaults.h"

#include <cctype>
#include <cstring>
#include <dirent.h>

using namespace view_fixture;
using namespace testing_support;
using namespace page_bytes;

namespace {
// Each test writes page files into its own file tree, opens a real page window or page dialog on
// them, and checks the window's panes, the page table, the recorded message boxes and the bytes
// left on disk. The fixture registers a host and a message box answerer before a page is opened,
// and Open deletes the previous page first, so one test can open several in turn. Files must be in
// place before Open or LoadPageList runs. Where a file must stay untouched, it is compared byte
// for byte with what was written.
class PageHost : public page_harness::RecordingHost {
public:
    // Holds the argument of each menu rebuild in call order, so a test can check both how often
    // the menu was rebuilt and with which value.
    std::vector<int32_t> menus;
    // A nesting depth: switching on adds one, switching off takes one away, so balanced calls
    // bring it back to 0.
    int modal = 0;
    bool autoSave = false;
    bool AutoSavePage() override { return autoSave; }
    void BuildPageMenu(int32_t current) override { menus.push_back(current); }
    void SetModalDialogFlags(bool on) override { modal += on ? 1 : -1; }
};

class NamedPage : public TMultiViewMain {
public:
    using TMultiViewMain::TMultiViewMain;
    // The name given when a save asks for one; an empty string stands for cancelling.
    std::string answer;
    bool AskPageName(CPageData& entry) override
    {
        if (answer.empty()) return false;
        // Copies at most one byte less than the field holds. strncpy adds no terminator when the
        // name fills that space, so the last byte must already be zero.
        std::strncpy(entry.name, answer.c_str(), sizeof entry.name - 1);
        return true;
    }
};

class PageOpen : public ViewTree {
protected:
    void SetUp() override
    {
        ViewTree::SetUp();
        Markets({{0, "cu2409"}, {0, "al2409"}, {0, "zn2409"}}, {{0, "000001"}});
        blocks.blocks = {{11, "A", {}}, {12, "B", {}}};
        Application->Initialize();
        main.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr);
        // The host can take the main window only after Create has made it, and it must have it
        // before a page that calls the host is opened.
        host.main = main.window;
        SetViewHost(&host);
        // Boxes are stored as "caption:text" and answered at once, so no test waits for a user.
        // The answer is read at the time of each call, which lets a test change it between two
        // clicks.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + ":" + c.text);
            return answer;
        });
    }
    void TearDown() override
    {
        // The page goes first, while its host and the answerer are still registered, because
        // closing a page can save it and asks the host about auto-save.
        Close();
        SetViewHost(nullptr);
        FailOnMessageBox();
        ViewTree::TearDown();
    }
    // Opens a 600x400 page and lets its messages run before the test looks at it. The fixture
    // keeps ownership of the returned page, which is valid until the next Open or Close.
    NamedPage* Open(int mode, const char* path = nullptr)
    {
        Close();
        page = new NamedPage(nullptr, mode, path);
        page->SetBounds(0, 0, 600, 400);
        page->Show();
        wintest::RunFor(10);
        return page;
    }
    void Close()
    {
        delete page;
        page = nullptr;
    }
    // Lists the view kinds in the order of the page's sub-window list, so a comparison checks the
    // number, the kinds and the order of the panes together.
    std::vector<int16_t> Kinds()
    {
        std::vector<int16_t> kinds;
        for (int32_t i = 0; i < page->subWindows.GetCount(); ++i) kinds.push_back(page->subWindows.GetItems()[i]->attr.viewKind);
        return kinds;
    }
    // Returns the sorted file names of a folder, as readdir promises no order. Names starting with
    // a dot are skipped, which drops the "." and ".." entries. A folder that cannot be opened
    // gives the same empty list as an empty one.
    std::vector<std::string> Folder(const std::string& relative)
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(tree.Path(relative).c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static uint32_t U32(const std::string& b, size_t at)
    {
        uint32_t v;
        // Copied rather than cast, since the offset need not be aligned for a 32-bit read. The
        // caller must make sure that four bytes exist from there on.
        std::memcpy(&v, &b[at], 4);
        return v;
    }
    // Builds a page of one pane in the record layout of the given version. Equal arguments give
    // equal bytes, so tests call it again to prove that a file was not changed.
    std::string ChartPage(int version, const std::string& name)
    {
        Pane p;
        p.stockText = "SHFE al2409";
        return File(version, name, Leaf(LayoutOf(version), p));
    }

    page_harness::MainProbe main;
    PageHost host;
    NamedPage* page = nullptr;
    std::vector<std::string> boxes;
    int answer = IDOK;
};

TEST_F(PageOpen, FirstStartOpensTheDeliveredDefaultPage)
{
    std::string delivered = ReadBytes(std::string(CL_SOURCE_DIR) + "/resources/cfg/Default.ppg");
    // An empty read would turn the byte comparison further down into a check of nothing.
    ASSERT_FALSE(delivered.empty());
    WriteBytes(tree.Path("cfg/Default.ppg"), delivered);
    // Neither a path nor a last-page file is given here, so the choice falls to the delivered
    // default.
    Open(0);
    EXPECT_EQ(page->pagePath, DELIVERED_DEFAULT_PAGE);
    EXPECT_EQ(Kinds(), (std::vector<int16_t>{VIEW_KIND_QUOTELIST, VIEW_KIND_TREND, VIEW_KIND_KLINE}));
    // Stops here if the tree is not split twice, since the next lines follow both first links to
    // reach the quote list's leaf.
    ASSERT_TRUE(page->root->first && page->root->first->first);
    EXPECT_EQ(page->current, page->root->first->first->window);
    // A page 400 high lays out 401 pixels, as the 99-pixel pane of a 98-pixel page in the page
    // window tests shows; 60% of that is 240.6, hence the tolerance of one pixel.
    EXPECT_NEAR(page->root->first->first->height, 240, 1) << "the quote list takes 60% of the page";
    EXPECT_TRUE(boxes.empty());
    // Opening must not rewrite the delivered file, not even in a newer form.
    EXPECT_EQ(ReadBytes(tree.Path("cfg/Default.ppg")), delivered);
    // A K-line chart opened in any of its sub-windows (Enter on the list or
    // on the trend chart) takes its panes from the sub-window's record: the
    // price, volume and MACD panes, as in a new sub-window.
    for (int32_t i = 0; i < page->subWindows.GetCount(); ++i) {
        const MVCDATA_16& r = *page->subWindows.GetItems()[i]->record;
        EXPECT_EQ(r.klinePaneCount, 3u) << "sub-window " << i;
        EXPECT_STREQ(r.klinePaneIndicators[0], "K") << "sub-window " << i;
        EXPECT_STREQ(r.klinePaneIndicators[1], "VOL") << "sub-window " << i;
        EXPECT_STREQ(r.klinePaneIndicators[2], "MACD") << "sub-window " << i;
    }

    // Without it the built-in default page: one quote list.
    std::remove(tree.Path("cfg/Default.ppg").c_str());
    Open(0);
    EXPECT_EQ(page->pagePath, BUILTIN_DEFAULT_PAGE);
    EXPECT_EQ(Kinds(), (std::vector<int16_t>{VIEW_KIND_QUOTELIST}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PageOpen, DeliveredPagesShowTheChartsSidePanelsAndFollowTheListsInstrument)
{
    for (const char* name : {"Default.ppg", "vmpage0.ppg"}) {
        SCOPED_TRACE(name);
        WriteBytes(tree.Path(std::string("cfg/") + name), ReadBytes(std::string(CL_SOURCE_DIR) + "/resources/cfg/" + name));
        Open(0, (std::string("..\\cfg\\") + name).c_str());
        page->SetBounds(0, 0, 1000, 700);
        wintest::RunFor(10);
        ASSERT_EQ(Kinds(), (std::vector<int16_t>{VIEW_KIND_QUOTELIST, VIEW_KIND_TREND, VIEW_KIND_KLINE}));
        TMultiViewChild* list = page->subWindows.GetItems()[0];
        // Remembered before the switch, to show later that the list kept its own instrument.
        const STKPTR first = list->attr.stock;
        for (int32_t i = 1; i < 3; ++i) {
            auto* chart = dynamic_cast<TDrawView*>(page->subWindows.GetItems()[i]);
            ASSERT_NE(chart, nullptr);
            // ShowStockInLinkedViews below reaches only linked views, so the charts must come out
            // of the file already linked.
            EXPECT_TRUE(chart->linked) << "chart " << i;
            // The side panel stands at the chart's right edge, its menu item
            // checked, and the item takes it away again.
            EXPECT_TRUE(chart->Panel1->Visible) << "chart " << i;
            EXPECT_TRUE(chart->N5->Checked) << "chart " << i;
            // The right edge is compared with the client width after the resize to 1000x700, so
            // the panel has to follow the chart's size.
            EXPECT_EQ(chart->Panel1->Left + chart->Panel1->Width, chart->ClientWidth) << "chart " << i;
            chart->N5Click(nullptr);
            EXPECT_FALSE(chart->Panel1->Visible) << "chart " << i;
            chart->N5Click(nullptr);
            EXPECT_TRUE(chart->Panel1->Visible) << "chart " << i;
        }
        // Enter on another row of the list: both charts show its instrument
        // and the list stays where it is.
        VIEW_ATTR_15 chosen;
        InitViewAttr(VIEW_KIND_TREND, &chosen);
        chosen.stock = STKPTR(FindStockInMarket("al2409", 0));
        // If the list already stood on this instrument, the charts could pass the checks below
        // without having followed anything.
        ASSERT_FALSE(chosen.stock == first);
        EXPECT_TRUE(page->ShowStockInLinkedViews(&chosen, false));
        wintest::RunFor(10);
        // The charts must take the instrument in place; the kinds and their order stay as they
        // were.
        ASSERT_EQ(Kinds(), (std::vector<int16_t>{VIEW_KIND_QUOTELIST, VIEW_KIND_TREND, VIEW_KIND_KLINE}));
        EXPECT_TRUE(page->subWindows.GetItems()[0]->attr.stock == first);
        for (int32_t i = 1; i < 3; ++i) EXPECT_TRUE(page->subWindows.GetItems()[i]->attr.stock == chosen.stock) << "chart " << i;
    }
}

TEST_F(PageOpen, LastPageIsOpenedOnlyFromThePageFolders)
{
    WriteBytes(tree.Path("user/vmpage3.ppg"), ChartPage(16, "K"));
    // Open(0) without a path takes its page from the last-page file, so this entry alone leads to
    // vmpage3.
    WriteLastPage(UserPagePath(3).c_str());
    Open(0);
    EXPECT_EQ(page->pagePath, UserPagePath(3));
    EXPECT_EQ(Kinds(), (std::vector<int16_t>{VIEW_KIND_KLINE}));

    // A page file elsewhere named by the last-page file is not opened.
    WriteBytes(tree.Path("data/vmpage3.ppg"), ChartPage(16, "K"));
    // The last-page file is a fixed field of 260 bytes. The path fills the first 19 and the zeros
    // behind it end the string.
    std::string field(260, '\0');
    std::memcpy(&field[0], "..\\data\\vmpage3.ppg", 19);
    WriteBytes(tree.Path("user/LP3.DAT"), field);
    Open(0);
    EXPECT_EQ(page->pagePath, BUILTIN_DEFAULT_PAGE);
    // The same path handed over directly is refused too. The file is a sound page, so its folder
    // is the only reason for refusing it.
    Open(0, "..\\data\\vmpage3.ppg");
    EXPECT_EQ(page->pagePath, BUILTIN_DEFAULT_PAGE);
    EXPECT_EQ(ReadBytes(tree.Path("data/vmpage3.ppg")), ChartPage(16, "K"));
}

TEST_F(PageOpen, DamagedPagesAreKeptAsideAndTheDefaultShown)
{
    Layout l = LayoutOf(16);
    std::string two = File(16, "P", SideBySide(l, Pane(), Pane()));
    // The header takes 76 bytes: 8 of magic, 64 of name and, at offset 72, the length of the body
    // that follows.
    uint32_t bodyLength = uint32_t(two.size() - 76);
    // Changes one 32-bit field in a copy of the good page, so each case carries a single kind of
    // damage.
    auto patched = [&](size_t at, uint32_t v) {
        std::string f = two;
        Put32(f, at, v);
        return f;
    };
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"length one less", patched(72, bodyLength - 1)},
        {"header only", two.substr(0, 76)},
        {"unknown magic", "vmpage06" + two.substr(8)},
        {"child past the body", patched(76 + 4, bodyLength + 100)},
        {"child pointing back", patched(76 + 4, 0)  /* replaced below */},
        {"split kind 7", patched(76 + 20 + 12, 7)},
    };
    // Child offsets count from the start of the body, and the field at 80 is the second child's.
    // Offset 4 lies inside the top node's own 20 bytes, so following it would read part of that
    // node as a child.
    cases[4].file = patched(76 + 4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(tree.Path("user/vmpage5.ppg"), c.file);
        // Clears the copy kept by the previous case, so that the check below can only find the one
        // made now.
        std::remove(tree.Path("user/vmpage5.ppg.bad").c_str());
        WriteLastPage(UserPagePath(5).c_str());
        Open(0);
        EXPECT_EQ(page->pagePath, BUILTIN_DEFAULT_PAGE);
        EXPECT_EQ(Kinds(), (std::vector<int16_t>{VIEW_KIND_QUOTELIST}));
        EXPECT_FALSE(Exists(tree.Path("user/vmpage5.ppg")));
        EXPECT_EQ(ReadBytes(tree.Path("user/vmpage5.ppg.bad")), c.file);

        // The same damage in a delivered page leaves that file alone.
        WriteBytes(tree.Path("cfg/vmpage0.ppg"), c.file);
        // The delivered page is named outright, so the last-page file plays no part in this half.
        Open(0, "..\\cfg\\vmpage0.ppg");
        EXPECT_EQ(page->pagePath, BUILTIN_DEFAULT_PAGE);
        EXPECT_EQ(ReadBytes(tree.Path("cfg/vmpage0.ppg")), c.file);
    }
    // Checked once after the loop: nothing removes such a copy in between, so one left by any of
    // the cases would still be here.
    EXPECT_FALSE(Exists(tree.Path("cfg/vmpage0.ppg.bad")));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PageOpen, SavingInPlaceWritesTheNewestFormWhole)
{
    // A version-14 page is written back as version 16 with its name.
    WriteBytes(tree.Path("user/vmpage4.ppg"), ChartPage(14, "旧页"));
    Open(0, UserPagePath(4).c_str());
    ASSERT_EQ(Kinds(), (std::vector<int16_t>{VIEW_KIND_KLINE}));
    page->SavePage(0);
    std::string saved = ReadBytes(tree.Path("user/vmpage4.ppg"));
    EXPECT_EQ(saved.substr(0, 8), "vmpage16");
    // The name field is 64 bytes long, and strnlen keeps the read inside it even when no zero ends
    // the name.
    EXPECT_EQ(std::string(&saved[8], strnlen(&saved[8], 64)), "旧页");
    // One pane needs no split node: 76 bytes of header and one version-16 record of 6920 make
    // 6996.
    EXPECT_EQ(saved.size(), 76u + 6920);

    // Two panes side by side: the file size and the top node's child
    // offsets; after closing one, the file holds one pane and nothing more.
    Layout l = LayoutOf(16);
    WriteBytes(tree.Path("user/vmpage6.ppg"), File(16, "two", SideBySide(l, Pane(), Pane())));
    Open(0, UserPagePath(6).c_str());
    ASSERT_EQ(Kinds().size(), 2u);
    page->SavePage(0);
    saved = ReadBytes(tree.Path("user/vmpage6.ppg"));
    EXPECT_EQ(saved.size(), 76u + 20 + 6920 + 6920);
    // The first child follows the 20-byte top node directly; the second comes one record later, at
    // 20 + 6920 = 6940.
    EXPECT_EQ(U32(saved, 76), 20u);
    EXPECT_EQ(U32(saved, 80), 6940u);
    EXPECT_EQ(U32(saved, 72), saved.size() - 76);
    page->CloseSubWindow(page->root->first->second->window);
    page->SavePage(0);
    saved = ReadBytes(tree.Path("user/vmpage6.ppg"));
    // The file shrinks from 13936 to 6996 bytes. Writing over the start of the old file without
    // cutting it would leave the closed pane's record at the end.
    EXPECT_EQ(saved.size(), 76u + 6920);
    EXPECT_EQ(U32(saved, 72), 6920u);
    EXPECT_EQ(Folder("user"), (std::vector<std::string>{"vmpage4.ppg", "vmpage6.ppg"}))
        << "no temporary file is left behind";

    // Delivered pages are never written.
    WriteBytes(tree.Path("cfg/vmpage2.ppg"), ChartPage(15, "sys"));
    Open(0, "..\\cfg\\vmpage2.ppg");
    ASSERT_EQ(Kinds(), (std::vector<int16_t>{VIEW_KIND_KLINE}));
    page->SavePage(0);
    page->SavePage(2);
    EXPECT_EQ(ReadBytes(tree.Path("cfg/vmpage2.ppg")), ChartPage(15, "sys"));
}

TEST_F(PageOpen, SwitchingPagesSavesTheOldOneWhenAutoSaveIsOn)
{
    WriteBytes(tree.Path("user/vmpage4.ppg"), ChartPage(16, "four"));
    WriteBytes(tree.Path("user/vmpage6.ppg"), File(16, "six", SideBySide(LayoutOf(16), Pane(), Pane())));
    Open(0, UserPagePath(4).c_str());
    // A change made only in the window, so the file can show whether the switch saved it.
    page->subWindows.GetItems()[0]->attr.period = 9;
    page->OpenPage(UserPagePath(6).c_str(), 0);
    EXPECT_EQ(page->pagePath, UserPagePath(6));
    EXPECT_EQ(Kinds().size(), 2u);
    EXPECT_EQ(ReadBytes(tree.Path("user/vmpage4.ppg")), ChartPage(16, "four")) << "auto-save is off";

    host.autoSave = true;
    page->subWindows.GetItems()[0]->attr.period = 9;
    page->OpenPage(nullptr, 2);
    EXPECT_EQ(page->pagePath, BUILTIN_DEFAULT_PAGE) << "no delivered default in this tree";
    PageImage saved;
    ASSERT_EQ(LoadPageFile(UserPagePath(6).c_str(), saved), PageLoad::Read);
    // This page is split in two, so its first sub-window is the top node's first child; in the
    // one-pane page further down the top node is the pane itself.
    EXPECT_EQ(saved.top->first->attr.period, 9);
    // Closing the page saves it too.
    page->OpenPage(UserPagePath(4).c_str(), 1);
    ASSERT_EQ(Kinds(), (std::vector<int16_t>{VIEW_KIND_KLINE}));
    page->subWindows.GetItems()[0]->attr.period = 11;
    page->Close();
    wintest::RunFor(10);
    // Drops the fixture's pointer, so that neither a later Open nor TearDown deletes the page that
    // has just closed.
    page = nullptr;
    ASSERT_EQ(LoadPageFile(UserPagePath(4).c_str(), saved), PageLoad::Read);
    EXPECT_EQ(saved.top->attr.period, 11);
}

TEST_F(PageOpen, SaveUnderANewNameTakesTheFirstFreeNumber)
{
    WriteBytes(tree.Path("user/vmpage0.ppg"), ChartPage(16, "U0"));
    WriteBytes(tree.Path("user/vmpage1.ppg"), ChartPage(16, "U1"));
    // Runs after both files are written, so that the table starts with the two pages.
    LoadPageList();
    ASSERT_EQ(PageCount, 2);
    Open(0, UserPagePath(0).c_str());
    page->answer = "新页面";
    page->SavePage(1);
    std::string path = UserPagePath(2);
    EXPECT_EQ(page->pagePath, path);
    std::string saved = ReadBytes(tree.Path("user/vmpage2.ppg"));
    EXPECT_EQ(std::string(&saved[8], strnlen(&saved[8], 64)), "新页面");
    ASSERT_EQ(PageCount, 3);
    EXPECT_EQ(std::string(PageTable[2].path), path);
    EXPECT_EQ(ReadLastPage(), path);
    // The menu is rebuilt exactly once, and the new page at table index 2 is passed as 3.
    EXPECT_EQ(host.menus, (std::vector<int32_t>{3}));

    // Cancelled: nothing is written.
    page->answer.clear();
    page->SavePage(1);
    // Number 3 would have been the next free one.
    EXPECT_FALSE(Exists(tree.Path("user/vmpage3.ppg")));

    // No free number left.
    for (int n = 0; n < PAGE_FILE_NUMBERS; ++n) WriteBytes(tree.Path("user/vmpage" + std::to_string(n) + ".ppg"), "x");
    page->answer = "满";
    page->SavePage(1);
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示:页面文件的数目已经达到上限，无法创建新页面。  "}));
}

TEST_F(PageOpen, ManagerRefusesTheOpenAndTheSystemPages)
{
    WriteBytes(tree.Path("cfg/vmpage0.ppg"), ChartPage(16, "S0"));
    WriteBytes(tree.Path("user/vmpage1.ppg"), ChartPage(16, "U1"));
    WriteBytes(tree.Path("user/vmpage2.ppg"), ChartPage(16, "U2"));
    LoadPageList();
    auto* dialog = new TPageMngr(nullptr);
    dialog->SetManagerMode(UserPagePath(1).c_str());
    ASSERT_EQ(dialog->ListBox1->Items->Count, 3);
    EXPECT_FALSE(dialog->Edit1->Enabled);
    // Selects an entry and clicks the delete button. It captures the dialog variable by reference,
    // so it also works on the second dialog created further down.
    auto press = [&](int item) {
        dialog->ListBox1->ItemIndex = item;
        dialog->Button1->Click();
    };
    // The list shows the system page first, then U1, which is open, then U2. The first two are
    // refused outright; only the third gets as far as the question, which is answered with no.
    press(0);
    press(1);
    answer = IDNO;
    press(2);
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示:不允许删除系统页面。  ", "提示:您不能删除当前正在使用的页面。  ",
                                               "确认:确定删除页面 U2 吗？  "}));
    EXPECT_EQ(PageCount, 3);
    EXPECT_EQ(dialog->changed, 0);
    EXPECT_TRUE(Exists(tree.Path("cfg/vmpage0.ppg")));

    answer = IDYES;
    press(2);
    EXPECT_EQ(PageCount, 2);
    EXPECT_EQ(dialog->ListBox1->Items->Count, 2);
    EXPECT_FALSE(Exists(tree.Path("user/vmpage2.ppg")));
    EXPECT_EQ(dialog->changed, 1);

    // Moving: the first cannot go up, the last cannot go down.
    dialog->changed = 0;
    dialog->ListBox1->ItemIndex = 0;
    dialog->XPButton1->Click();
    dialog->ListBox1->ItemIndex = 1;
    dialog->XPButton2->Click();
    EXPECT_EQ(dialog->changed, 0);
    // Entry 1 is still selected, so U1 moves above the system page. The table, the list and the
    // selection must all follow.
    dialog->XPButton1->Click();
    EXPECT_EQ(std::string(PageTable[0].name), "U1");
    EXPECT_EQ(dialog->ListBox1->Items->Strings(0), AnsiString("U1"));
    EXPECT_EQ(dialog->ListBox1->ItemIndex, 0);
    EXPECT_EQ(dialog->changed, 1);
    delete dialog;

    // The open page named in other letters is the same file.
    std::string shouted = UserPagePath(1);
    const size_t name = shouted.rfind("vmpage");
    ASSERT_NE(name, std::string::npos);
    // Only the file name and its extension change case, the folder part stays. The cast is needed
    // because toupper is undefined for negative char values.
    for (size_t i = name; i < shouted.size(); ++i) shouted[i] = char(std::toupper(static_cast<unsigned char>(shouted[i])));
    dialog = new TPageMngr(nullptr);
    dialog->SetManagerMode(shouted.c_str());
    boxes.clear();
    // The earlier move is still in the page table, so U1 is now entry 0.
    ASSERT_EQ(std::string(PageTable[0].name), "U1");
    press(0);
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示:您不能删除当前正在使用的页面。  "}));
    EXPECT_EQ(PageCount, 2);
    EXPECT_TRUE(Exists(tree.Path("user/vmpage1.ppg")));
    delete dialog;
}

TEST_F(PageOpen, NameModeWantsANewName)
{
    WriteBytes(tree.Path("user/vmpage1.ppg"), ChartPage(16, "A"));
    LoadPageList();
    auto* dialog = new TPageMngr(nullptr);
    dialog->SetNameMode();
    EXPECT_FALSE(dialog->XPButton1->Visible);
    dialog->Button1->Click();
    // mrNone would keep a modal dialog open, so the user could correct the name.
    EXPECT_EQ(dialog->ModalResult, mrNone);
    dialog->Edit1->Text = "A";
    dialog->Button1->Click();
    EXPECT_EQ(dialog->ModalResult, mrNone);
    EXPECT_EQ(boxes, (std::vector<std::string>{"未命名:请指定页面文件的名称。  ", "提示:同名页面已存在，请使用其它名称。  "}));
    // Names are compared with case, so "a" is free next to "A", although page paths that differ
    // only in case count as one file.
    dialog->Edit1->Text = "a";
    dialog->Button1->Click();
    EXPECT_EQ(dialog->ModalResult, mrOk);
    EXPECT_EQ(std::string(dialog->result.name), "a");
    // The dialog delivers only the name; the path stays empty, as the number is chosen when the
    // page is saved.
    EXPECT_EQ(dialog->result.path[0], 0);
    delete dialog;
}
}  // namespace
