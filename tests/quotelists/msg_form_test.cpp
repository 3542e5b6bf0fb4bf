// The news view offscreen: its mode, the news list with its lines, rights,
// branches and search history, opening an item, the article's clicks, the
// message filters of several views and the web-address dialog.
#include "foundation/configure_mgr.h"
#include "network/http_get.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "quotelists/msg_form.h"
#include "quotelists/report.h"
#include "text_views_fixture.h"
#include "uitoolkit/vmpagetab.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "views/view_defaults.h"

#include <memory>
#include <sstream>

using namespace text_views;
using testing_support::WriteBytes;
using testing_support::kFaultOnlyMs;

namespace {

// Packs an item the way the index stores it: the mark in bit 0 of the flags with the type above
// it, yymmdd in the low 20 bits of the time and hhmm in the 12 above. For 13 December 9:30,
// 20261213 % 1000000 gives 261213, which fits below 2^20, and 930 goes above it.
NewsIndexItem Item(int type, uint32_t number, int month, int day, int hour, int minute, const char* title,
                   bool marked = false)
{
    NewsIndexItem item{};
    item.flags = uint32_t(type) << 1 | (marked ? 1 : 0);
    item.time = uint32_t(20260000 + month * 100 + day) % 1000000 | uint32_t(hour * 100 + minute) << 20;
    item.number = number;
    std::snprintf(item.title, sizeof item.title, "%s", title);
    return item;
}

// A world with three news items, three named types and no server link, so a view opens in list
// mode unless a test changes the settings first. Settings and files must be written before Open,
// because the view is initialised there.
class NewsView : public TextViewWorld {
protected:
    void SetUp() override
    {
        TextViewWorld::SetUp();
        NewsIndex.Clear();
        ConfigureMgr::Instance()->SetInt(0, "News", "WebNews", 0);
        // Filter 7 has the bits of types 1, 2 and 3 set. In the branch line the first name is the
        // tab's title and the names after it are the keywords looked for in the titles.
        WriteBytes(tree.Path("cfg/NewsType.INI"),
                   "[NEWSTYPE]\r\nFilter=7,0,0,0\r\nID1=财经\r\nID2=期货\r\nID3=股指\r\nID1_BRANCH1=银行,银行,保险\r\n"
                   "[OEMNEWS]\r\nID2=特约\r\n");
        // The items go in oldest first, so a list that shows the newest first has really reversed
        // them.
        NewsIndex.Append(Item(1, 101, 12, 13, 9, 30, "银行甲"));
        NewsIndex.Append(Item(2, 102, 12, 14, 8, 5, "期货乙", true));
        NewsIndex.Append(Item(1, 103, 12, 14, 10, 0, "丙"));
        NewsIndex.dirty = 0;
        // Without a link the view counts as offline, where function rights hide nothing.
        SetInfoClientLink(nullptr);
        // Web pages come from the loopback server only: the example
        // addresses below are never looked up. They wait for it as long as
        // only a fault makes them: the view's own 3 s is for a remote site.
        WebPageFetch = [](const std::string& url, std::string* body) {
            // The prefix is tested first, so any other address fails at once without a connection
            // being tried.
            return url.rfind("http://127.0.0.1:", 0) == 0 && FetchWebPageWithin(url, body, kFaultOnlyMs);
        };
    }
    // The fetch function, tick source and news tables are global, so they are reset even for tests
    // that never touched them; otherwise a fake clock or stale types would reach the next test.
    void TearDown() override
    {
        WebPageFetch = FetchWebPage;
        NewsIndex.Clear();
        NewsTypeTable.clear();
        SetTickSource(nullptr);
        TextViewWorld::TearDown();
    }
    // Builds a shown and initialised view of 700 by 400 that the caller owns. The address goes
    // into the attributes before construction, and InitView comes last, when the view has its
    // size.
    std::unique_ptr<TMsgForm> Open(uint8_t newsSource = 1, const char* webAddress = "")
    {
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_NEWS, &a);
        std::snprintf(a.webAddress, sizeof a.webAddress, "%s", webAddress);
        auto view = std::make_unique<TMsgForm>(page, newsSource, &a, nullptr, nullptr, nullptr);
        view->SetBounds(0, 0, 700, 400);
        view->Show();
        view->InitView();
        return view;
    }
    // Pairs each line's text with the value kept in its object slot. That slot holds no pointer
    // here but the item's number, or a NEWS_LINE_ marker for a line that is not an item.
    static std::vector<std::pair<std::string, intptr_t>> Lines(TMsgForm& v)
    {
        std::vector<std::pair<std::string, intptr_t>> out;
        for (int i = 0; i < v.NewsList->Items->Count; ++i)
            out.push_back({v.NewsList->Items->Strings(i).c_str(), reinterpret_cast<intptr_t>(v.NewsList->Items->Objects(i))});
        return out;
    }
    static std::vector<std::string> Tabs(TVMPageTab* tabs)
    {
        std::vector<std::string> out;
        for (int i = 0; i < tabs->GetTitles()->Count; ++i) out.push_back(tabs->GetTitles()->Strings(i).c_str());
        return out;
    }
};

TEST_F(NewsView, ListShowsDaySeparatorsAndStarsNewestFirst)
{
    auto view = Open();
    EXPECT_EQ(view->webMode, 0);
    // Type 2 is named in both sections: two tabs.
    EXPECT_EQ(Tabs(view->SearchPageTab), (std::vector<std::string>{"所有类型", "特约", "财经", "期货", "股指"}));
    // The separator stands only where the day changes, so the newest day has none above it. The
    // marked item gets the star, and a one-digit hour is padded to keep the columns straight.
    EXPECT_EQ(Lines(*view), (std::vector<std::pair<std::string, intptr_t>>{
                                {"  12/14 10:00 丙", 103},
                                {"★12/14  8:05 期货乙", 102},
                                {"               --- 12/13 ---", NEWS_LINE_DAY},
                                {"  12/13  9:30 银行甲", 101},
                                {"◇ 查看更多新闻...", NEWS_LINE_MORE}}));
    // Type 1 with its branch tab: " 全部 " and the branch; the branch keeps
    // the titles holding one of its keywords.
    view->SearchPageTabChange(nullptr, 2);
    EXPECT_EQ(Tabs(view->BranchPageTab), (std::vector<std::string>{" 全部 ", " 银行 "}));
    // Two items of type 1 on different days, the separator between them and the closing line make
    // four.
    EXPECT_EQ(Lines(*view).size(), 4u);
    view->BranchPageTabTitleChange(nullptr, 1);
    // Of the two items only 101 has a keyword in its title. With a single day left the separator
    // goes too.
    EXPECT_EQ(Lines(*view), (std::vector<std::pair<std::string, intptr_t>>{{"  12/13  9:30 银行甲", 101},
                                                                          {"◇ 查看更多新闻...", NEWS_LINE_MORE}}));
    // A type with no branches has only the tab " 全部 ".
    view->SearchPageTabChange(nullptr, 4);
    EXPECT_EQ(Tabs(view->BranchPageTab), (std::vector<std::string>{" 全部 "}));
    EXPECT_EQ(Lines(*view), (std::vector<std::pair<std::string, intptr_t>>{{"◇ 查看更多新闻...", NEWS_LINE_MORE}}));
    // While the index is being completed: the waiting line only.
    NewsIndex.busy = 1;
    // The tab is switched again because the list is rebuilt on a change of tab, not when the busy
    // flag is set.
    view->SearchPageTabChange(nullptr, 0);
    EXPECT_EQ(Lines(*view), (std::vector<std::pair<std::string, intptr_t>>{{"◇ 正在补全新闻，请稍候...", NEWS_LINE_MORE}}));
}

// Runs the same view offline and online. Item 102 is of type 2, for which no right is granted, so
// it must vanish from the online list and from the online search as well.
TEST_F(NewsView, ItemsWithoutTheFunctionRightAreHiddenOnlineOnly)
{
    struct Case {
        bool online;
        std::vector<intptr_t> shown;
    } cases[] = {{false, {103, 102, 101}}, {true, {103, 101}}};
    GrantFunctionRight(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.online);
        SetInfoClientLink(c.online ? &link : nullptr);
        auto view = Open();
        std::vector<intptr_t> shown;
        // Keeps real items only: the separator and closing lines carry markers that are not
        // positive.
        for (const auto& [text, value] : Lines(*view))
            if (value > 0) shown.push_back(value);
        EXPECT_EQ(shown, c.shown);
        view->ComboBox1->Text = "期货";
        view->XPButton1Click(nullptr);
        // The only title holding the word is item 102's. Search results have no closing line, so
        // offline the count is exactly one and online the list is empty.
        EXPECT_EQ(Lines(*view).size(), c.online ? 0u : 1u);
    }
}

// Follows the history through the combo box, the stored settings and a second view. A repeated
// text moves to the front instead of appearing twice, and the list never grows past five.
TEST_F(NewsView, SearchHistoryKeepsFiveNewestFirst)
{
    auto view = Open();
    for (const char* text : {"a", "b", "c", "d", "e"}) {
        view->ComboBox1->Text = text;
        view->XPButton1Click(nullptr);
    }
    auto combo = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < view->ComboBox1->Items->Count; ++i) out.push_back(view->ComboBox1->Items->Strings(i).c_str());
        return out;
    };
    EXPECT_EQ(combo(), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
    view->ComboBox1->Text = "c";  // the third entry moves to the front
    view->XPButton1Click(nullptr);
    EXPECT_EQ(combo(), (std::vector<std::string>{"c", "e", "d", "b", "a"}));
    view->ComboBox1->Text = "乙";  // a sixth drops the oldest; the search finds the title
    view->XPButton1Click(nullptr);
    EXPECT_EQ(combo(), (std::vector<std::string>{"乙", "c", "e", "d", "b"}));
    EXPECT_EQ(Lines(*view), (std::vector<std::pair<std::string, intptr_t>>{{"★12/14  8:05 期货乙", 102}}));
    ConfigureMgr* settings = ConfigureMgr::Instance();
    // The number in the key is the place in the list, so NewsSearch1 is the newest text and
    // NewsSearch5 the oldest one kept.
    EXPECT_EQ(std::string(settings->GetString(0, "MRU", "NewsSearch1", "").c_str()), "乙");
    EXPECT_EQ(std::string(settings->GetString(0, "MRU", "NewsSearch5", "").c_str()), "b");
    // A new view reads them back.
    auto other = Open();
    EXPECT_EQ(other->history[0], "乙");
    EXPECT_EQ(other->ComboBox1->Items->Count, 5);
    // An empty search only hides the article.
    other->ShowArticle(true);
    other->ComboBox1->Text = "";
    other->XPButton1Click(nullptr);
    EXPECT_FALSE(other->ArticleShown());
    // The empty text was not entered into the history either.
    EXPECT_EQ(other->ComboBox1->Items->Count, 5);
}

// The message carries the type in its first parameter and the item's number in its second. It is
// posted, so each step runs the message loop before looking at the result.
TEST_F(NewsView, OpenItemMessageSelectsTheItemUnlessTheIndexIsBusy)
{
    auto view = Open();
    NewsIndex.busy = 1;
    PostMessageA(view->Handle, WM_NEWS_OPEN_ITEM, 1, 101);
    wintest::RunFor(20);
    // The request made while the index was busy is dropped, not kept for later: the view still
    // stands on the tab of all types.
    EXPECT_EQ(view->SearchPageTab->GetActiveTabItem(), 0);
    NewsIndex.busy = 0;
    PostMessageA(view->Handle, WM_NEWS_OPEN_ITEM, 1, 101);
    wintest::RunFor(20);
    // Type 1 is found at tab 2, because the second section's tab for type 2 stands before it.
    EXPECT_EQ(view->SearchPageTab->GetActiveTabItem(), 2);
    ASSERT_GE(view->NewsList->ItemIndex, 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(view->NewsList->Items->Objects(view->NewsList->ItemIndex)), 101);
    // An item that is not there leaves the list of its type with no line selected.
    PostMessageA(view->Handle, WM_NEWS_OPEN_ITEM, 2, 999);
    wintest::RunFor(20);
    // Type 2 has two tabs, 1 and 3, and the first one is taken.
    EXPECT_EQ(view->SearchPageTab->GetActiveTabItem(), 1);
    EXPECT_EQ(view->NewsList->ItemIndex, -1);
}

// An address of the view's own wins over every setting. Without one, web news decides: off gives
// the list, on gives the configured address, and an OEM text adds a page path to it, so an empty
// address with "abc" becomes "/Index/abcIndex.html".
TEST_F(NewsView, ModeFollowsTheSettingsAndTheWebAddress)
{
    ConfigureMgr* settings = ConfigureMgr::Instance();
    struct Case {
        const char* what;
        int webNews;
        const char* url;
        const char* oem;
        uint8_t newsSource;
        const char* own;
        bool web;
        std::string address;
    } cases[] = {
        {"web page with an empty address, list news", 0, "", "", 0, "", false, ""},
        {"web page with an empty address, web news", 1, "news.example", "", 0, "", true, "news.example"},
        {"web news with OEM", 1, "", "abc", 1, "", true, "/Index/abcIndex.html"},
        {"web page", 0, "", "", 0, "http://typed.example/", true, "http://typed.example/"},
        {"web page under web news", 1, "news.example", "abc", 0, "http://typed.example/", true, "http://typed.example/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three settings are written in every round, since they outlive the view and a value
        // from the previous case would otherwise decide the next one.
        settings->SetInt(0, "News", "WebNews", c.webNews);
        settings->SetString(0, "News", "URL", c.url);
        settings->SetString(7, "News", "OEM", c.oem);
        auto view = Open(c.newsSource, c.own);
        EXPECT_EQ(view->webMode != 0, c.web);
        EXPECT_EQ(view->webAddress, c.address);
        // The list panel and the browser panel exclude each other.
        EXPECT_EQ(view->Panel1->Visible, !c.web);
        EXPECT_EQ(view->NewsBrowserPanel->Visible, c.web);
        if (c.web) {
            EXPECT_EQ(std::string(view->HINT->Caption.c_str()), "正在获取新闻，请稍候...");
        }
    }
}

// Web news from the demonstration server: its headlines page shows, a
// headline's link opens that story's text in the view, and Esc (on the
// browser or on the view, where the back button sends it) goes back.
TEST_F(NewsView, WebNewsShowsTheServersHeadlinesAndTheChosenStoryAndEscGoesBack)
{
    // Declared before the view, so it is destroyed after it and the view never outlives its
    // server.
    netpeers::Child server;
    const int port = StartMarketWebSide(server, tree.Path("accounts.ini"));
    ASSERT_GT(port, 0);
    ConfigureMgr* settings = ConfigureMgr::Instance();
    settings->SetInt(0, "News", "WebNews", 1);
    // The web-news probe stores the host as the news page's address.
    settings->SetString(0, "News", "URL", ("127.0.0.1:" + std::to_string(port)).c_str());
    auto view = Open();
    ASSERT_EQ(view->webMode, 1);
    // Pages come off the interface thread: wait for the words to show.
    static TMsgForm* shown;
    // Both are static so that the condition below needs no capture and can be passed as a plain
    // function. Set the words before each wait, as the condition reads them anew on every call.
    static const char* words;
    shown = view.get();
    auto arrived = [](void*) { return AnsiString(shown->WebNewsBrowser->PageText()).Pos(words) > 0; };
    words = "今日要闻";
    ASSERT_TRUE(wintest::RunUntil(arrived, nullptr, testing_support::kFaultOnlyMs));
    const std::string front = view->WebNewsBrowser->PageText().c_str();
    EXPECT_NE(front.find("今日要闻"), std::string::npos) << front;
    // One line a headline: "hh:mm headline".
    int headlines = 0;
    std::string first;
    std::istringstream lines(front);
    for (std::string line; std::getline(lines, line);) {
        int hour = 0, minute = 0;
        char space = 0;
        // The %c does not skip blanks, so it receives the very character after the minutes. "09:30
        // " takes six bytes, which is why the headline starts at 6; more than eight bytes in all
        // rules out a time with next to nothing behind it.
        if (std::sscanf(line.c_str(), "%2d:%2d%c", &hour, &minute, &space) == 3 && space == ' ' && line.size() > 8) {
            if (!headlines) first = line.substr(6);
            ++headlines;
        }
    }
    EXPECT_GE(headlines, 10) << front;

    // The first link, by keyboard as a user without a mouse would.
    HWND browser = view->WebNewsBrowser->Handle;
    // Tab moves to the first link of the page and Enter follows it, so the story must belong to
    // the first headline saved above.
    wintest::PressKey(browser, VK_TAB);
    wintest::PressKey(browser, VK_RETURN);
    words = "返回要闻";
    ASSERT_TRUE(wintest::RunUntil(arrived, nullptr, testing_support::kFaultOnlyMs));
    const std::string story = view->WebNewsBrowser->PageText().c_str();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(story.rfind(first, 0), 0u) << story;  // the story opens with its headline
    EXPECT_GT(story.size(), first.size() + 40) << story;
    EXPECT_NE(story.find("返回要闻"), std::string::npos) << story;
    // Compares the 20 bytes that follow the headline in the story, because the headline itself is
    // on both pages.
    EXPECT_EQ(front.find(story.substr(first.size(), 20)), std::string::npos);  // text the headlines page has not

    // Exactly one request to go back is expected for each target, and it must name this view
    // whichever window got the key.
    for (HWND target : {browser, HWND(view->Handle)}) {
        EXPECT_EQ(BacksAfterEscOn(target), std::vector<LPARAM>{reinterpret_cast<LPARAM>(view.get())}) << (target == browser ? "browser" : "view");
    }
}

// A clock the test moves by hand, so the gap between two clicks is exact and does not depend on
// the machine's speed.
DWORD fakeTicks = 0;
DWORD FakeTicks() { return fakeTicks; }

// The limit itself is outside: a gap of 299 ms goes back to the list, one of 300 ms leaves the
// article open.
TEST_F(NewsView, TwoArticleClicksWithin300MsReturnToTheList)
{
    auto view = Open();
    SetTickSource(FakeTicks);
    struct Case {
        DWORD gap;
        bool back;
    } cases[] = {{299, true}, {300, false}};
    for (const Case& c : cases) {
        view->ShowArticle(true);
        // Far more than 300 ms after the cleared time of 0, so the first click cannot count as the
        // second of a pair.
        fakeTicks = 50000;
        view->RichEdit1MouseDown(nullptr, mbLeft, TShiftState(), 5, 5);
        fakeTicks += c.gap;
        view->RichEdit1MouseDown(nullptr, mbLeft, TShiftState(), 5, 5);
        EXPECT_EQ(view->ArticleShown(), !c.back) << c.gap;
        // Forgets the last click, so the next case starts without one to pair with.
        view->lastArticleClick = 0;
    }
}

// Three web views install their filters between two of the test's own. They are closed middle
// first, then the oldest, then the newest, and after each close the remaining views must still
// filter their own browser's right clicks and nothing else.
TEST_F(NewsView, FiltersOfViewsClosedInAnyOrderLeaveTheChainIntact)
{
    ConfigureMgr::Instance()->SetInt(0, "News", "WebNews", 1);
    int before = 0;
    // Returns false, so it counts the message and lets it go on to the later filters.
    const int beforeId = AddMessageFilter([&](MSG* m) {
        if (m->message == WM_RBUTTONDOWN) ++before;
        return false;
    });
    TMsgForm* views[3];
    // Ownership is released because closing a view destroys it; a unique_ptr would delete it a
    // second time.
    for (auto*& v : views) v = Open(0, "http://typed.example/").release();
    std::vector<HWND> reached;
    // Installed last, so it records only what the views' filters have let through.
    const int afterId = AddMessageFilter([&](MSG* m) {
        if (m->message == WM_RBUTTONDOWN) reached.push_back(m->hwnd);
        return false;
    });
    // One click goes to the browser panel, which the view's filter should take, and one to the
    // form, which it should pass on.
    auto rightClick = [&](TMsgForm* v) {
        PostMessageA(v->NewsBrowserPanel->Handle, WM_RBUTTONDOWN, 0, 0);
        PostMessageA(v->Handle, WM_RBUTTONDOWN, 0, 0);  // outside the browser panel
        wintest::RunFor(10);
    };
    bool closed[3] = {};
    for (int index : {1, 0, 2}) {
        HWND form = views[index]->Handle;
        views[index]->Close();
        wintest::RunFor(20);
        closed[index] = true;
        EXPECT_FALSE(IsWindow(form));
        for (int k = 0; k < 3; ++k) {
            if (closed[k]) continue;
            reached.clear();
            const int seen = before;
            rightClick(views[k]);
            // Every filter before sees both; the view's own takes the one
            // for its browser and lets the other through.
            EXPECT_EQ(before - seen, 2);
            // The panel's click was stopped on the way, so only the form's window shows up here.
            EXPECT_EQ(reached, std::vector<HWND>{views[k]->Handle});
        }
    }
    RemoveMessageFilter(afterId);
    // Only the filter installed before them is left and still runs.
    const int seen = before;
    PostMessageA(page->Handle, WM_RBUTTONDOWN, 0, 0);
    wintest::RunFor(10);
    EXPECT_EQ(before - seen, 1);
    RemoveMessageFilter(beforeId);
}

// Stands in for the main window. It records the modal flag changes in order and ignores every
// other request.
class Host : public ViewHost {
public:
    HWND MainWindowHandle() override { return nullptr; }
    bool SetOrderContract(const STKPTR&, int) override { return false; }
    void ShowViewControls(int, bool) override {}
    void ShowDrawingTools(bool) override {}
    void ReleasePeriodButtons() override {}
    void ClearDialogOpenFlag() override {}
    void PopupMenu(ViewMenuItem&, int, int) override {}
    void SetModalDialogFlags(bool on) override { flags.push_back(on); }
    std::vector<bool> flags;
};

// Drives the whole path from the page's command through the dialog to a new news view. The command
// does not return while the dialog is open, so a timer has to type the address and press the
// button.
TEST_F(NewsView, WebCommandOpensTheAddressTypedIntoTheDialog)
{
    RegisterQuoteListViews();
    // The host's own dialog: the one the main window installs.
    Host host;
    SetViewHost(&host);
    ViewHost::WebAddressDialog = AskNewsWebAddress;
    ConfigureMgr::Instance()->SetInt(0, "Option", "EnableCreateWebPage", 1);
    TMultiViewChild* sub = page->subWindows.GetItems()[0];
    // Must be set before the command is sent. It fires inside the dialog's own message loop every
    // 20 ms and does nothing until the dialog is among the forms.
    UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
        for (int i = 0; i < Screen->FormCount; ++i)
            if (auto* dialog = dynamic_cast<TTSetNewsUrlForm*>(Screen->GetForm(i))) {
                // Stopped before the button is pressed, so a further tick cannot fill in the
                // dialog again.
                KillTimer(nullptr, id);
                EXPECT_EQ(std::string(dialog->XPEdit1->Text.c_str()), "http://");
                dialog->XPEdit1->Text = "http://typed.example/page";
                dialog->XPButton1->Click();
            }
    });
    SendMessageA(page->Handle, WM_VIEW_SHOW_WEB, 0, reinterpret_cast<LPARAM>(sub));
    wintest::RunFor(20);
    // Covers the case where the dialog never appeared and the callback did not stop the timer
    // itself.
    KillTimer(nullptr, timer);
    // The host is a local object, so the global pointer is cleared before the assertion below can
    // leave the test early.
    SetViewHost(nullptr);
    ViewHost::WebAddressDialog = nullptr;
    TMsgForm* news = nullptr;
    for (int i = 0; i < page->subWindows.GetCount() && !news; ++i)
        news = dynamic_cast<TMsgForm*>(page->subWindows.GetItems()[i]);
    ASSERT_NE(news, nullptr);
    EXPECT_STREQ(news->attr.webAddress, "http://typed.example/page");
    EXPECT_EQ(news->webAddress, "http://typed.example/page");
    EXPECT_EQ(news->webMode, 1);
    // The flag went on once for the dialog and off once after it.
    EXPECT_EQ(host.flags, (std::vector<bool>{true, false}));
}

// Replaces the type dialog by a fixed answer and checks what the choice does to the filter in the
// file, the tabs and the type table.
TEST_F(NewsView, ChosenTypesBecomeTheFilterAndTheTabs)
{
    auto view = Open();
    // Static, so that the replacement dialog can read it without a capture.
    static NewsTypeChoice answer;
    answer = NewsTypeChoice{};
    answer.changed = true;
    // The order is mixed on purpose to the test's checks: 128 is the highest bit of the four
    // filter words, and the zeros after the third entry are unused places.
    const uint8_t chosen[] = {3, 128, 1};
    std::memcpy(answer.chosen, chosen, sizeof chosen);
    ShowNewsTypePicker = [](TComponent*, NewsTypeChoice* choice) {
        *choice = answer;
        return true;
    };
    view->NSelTypesClick(nullptr);
    ShowNewsTypePicker = nullptr;
    char filter[64];
    GetPrivateProfileStringA("NEWSTYPE", "Filter", "", filter, sizeof filter, kNewsTypeFile);
    // Type n sets bit (n - 1) % 32 of word (n - 1) / 32. Types 1 and 3 give 1 + 4 = 5 in the first
    // word; type 128 gives bit 31 of the fourth, which is written as a signed number.
    EXPECT_STREQ(filter, "5,0,0,-2147483648");
    // The tabs follow the type numbers, not the order of choice. Type 128 has no name in the file
    // and so gets no tab, and type 2 loses both of its tabs.
    EXPECT_EQ(Tabs(view->SearchPageTab), (std::vector<std::string>{"所有类型", "财经", "股指"}));
    EXPECT_EQ(NewsTypeTable.size(), 2u);
}

}  // namespace
