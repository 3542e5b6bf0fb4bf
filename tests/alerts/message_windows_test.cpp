// The message window and the real-time message pop-up over real message
// files in a temporary program tree, the news-type picker over a real
// NEWSTYPE.INI.
#include "alerts/message_windows.h"
#include "alerts/sel_news_types.h"
#include "network/info_requests.h"

#include "foundation/configure_mgr.h"
#include "foundation/user_folder.h"
#include "net_peers.h"
#include "network/http_get.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/system/shell.h"
#include "platform/testing.h"
#include "platform/windows/htmlview.h"
#include "platform/windows/msgbox.h"
#include "platform/net/winsock.h"
#include "platform/windows/richedit.h"
#include "platform/windows/window.h"
#include "platform/windows/winmsg.h"
#include "test_support.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xplists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using testing_support::ReadBytes;
using testing_support::Readable;
using testing_support::TempTree;
using testing_support::WriteBytes;

namespace {

// Puts message files and settings in place, creates the window under test, drives it with clicks
// or messages, and checks its text, addresses, buttons and saved values. Record makes the bytes of
// one message, and joining several gives a file of several messages. The Messages fixture turns
// browser launches and message boxes into two lists, so a test can state exactly what the user
// would have seen. Popup builds on it with a main window that owns the pop-ups. Files and the news
// address must be in place before a window is created, because the tests check its content
// straight after construction.
std::string Record(uint32_t seq, const std::string& page)
{
    WEBMSG_ITEM item{};
    item.seq = seq;
    // The item starts zeroed, so a shorter page is followed by zero bytes. A page that fills the
    // field has no terminator, and a longer one is cut to the field instead of running over what
    // follows it.
    std::memcpy(item.page, page.data(), std::min(page.size(), sizeof item.page));
    return std::string(reinterpret_cast<const char*>(&item), sizeof item);
}

// A fixed local clock for the test that saves a date. Clearing the structure first leaves the
// minutes and smaller units at zero, so each call gives the same moment.
void FixedDay(SYSTEMTIME* out)
{
    *out = SYSTEMTIME{};
    out->wYear = 2026;
    out->wMonth = 3;
    out->wDay = 5;
    out->wHour = 10;
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize();
        // The folder is copied before it is replaced, since TearDown has to put the earlier value
        // back for tests that run afterwards.
        savedUser = UserFolder;
        SetUserFolder("..\\user\\");
        // Nothing is launched: the target is only recorded, and returning true reports success, so
        // a failure box in a test comes from the window's own refusal.
        SetUrlOpener([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        // The answer is given at once, so no modal box can hold up a test. Texts are stored
        // through Readable, and expected texts must pass through it too before they are compared.
        SetMessageBoxAnswerer([this](const MessageBoxCall& call) {
            boxes.push_back(Readable(call.text));
            return IDOK;
        });
    }
    void TearDown() override
    {
        // Both handlers capture this fixture, so they have to be gone before it is destroyed. The
        // clock is reset here as well, whether or not the test replaced it.
        SetMessageBoxAnswerer({});
        SetUrlOpener({});
        SetLocalTimeSource(nullptr);
        SetUserFolder(savedUser.c_str());
    }
    void SetNewsUrl(const char* url) { ConfigureMgr::Instance()->SetString(4, "News", "URL", url); }
    // The box's text with its line breaks as "\n".
    std::string Text(TXPRichEdit* edit)
    {
        std::string t = AnsiString(edit->Text).c_str();
        // This removes carriage returns and does not convert them: "a\r\nb" becomes "a\nb", but a
        // lone "\r" would join its two lines.
        std::erase(t, '\r');
        return t;
    }
    std::string Url(TCppWebBrowser* b) { return AnsiString(b->LocationURL).c_str(); }

    TempTree tree;
    std::string savedUser;
    std::vector<std::string> opened, boxes;
};

TEST_F(Messages, TheLinkRuleTakesOnlyAnUpperCaseUrlLine)
{
    // The address is 17 + 600 = 617 characters. The link keeps the first 511, and the other 106
    // are dropped with the line, not given back to the text.
    const std::string longLink = "http://a.example/" + std::string(600, 'x');
    struct Case {
        std::string text, link, rest;
    } cases[] = {
        {"URL:http://a.example/log\r\n第一行\r\n", "http://a.example/log", "第一行\r\n"},
        {"url:http://a.example/log\r\n第一行", "", "url:http://a.example/log\r\n第一行"},
        {"URL:" + longLink + "\nx", longLink.substr(0, 511), "x"},
        {"URL", "", "URL"},
        {"URL:", "", ""},
    };
    // Each case is taken by value because TakeLinkLine edits its argument: it returns the link and
    // cuts that line out of the text. "URL:" alone is used up and yields an empty link, while
    // "URL" without the colon is left as ordinary text.
    for (Case c : cases) {
        SCOPED_TRACE(c.text.substr(0, 30));
        EXPECT_EQ(TakeLinkLine(c.text), c.link);
        EXPECT_EQ(c.text, c.rest);
    }
}

TEST_F(Messages, UpdateNotesShowTheirLinkThenTurnIntoTheSystemMessage)
{
    WriteBytes(tree.Path("user/update.txt"), "URL:http://a.example/log?v=5\r\n\t\t欢迎使用\r\n");
    // The system message is put in place beforehand but is not shown until the first close.
    // Without this file that close would have nothing to switch to.
    WriteBytes(tree.Path("user/SYSMSG.TMP"), Record(7, "msg/7.htm"));
    SetNewsUrl("news.example");
    std::unique_ptr<TSysMsgDlg> dlg(NewForm<TSysMsgDlg>(nullptr, 'u'));
    dlg->Caption = "欢迎使用";
    dlg->Show();
    EXPECT_EQ(dlg->Kind(), 'u');
    EXPECT_EQ(Text(dlg->XPRichEdit1), "\t\t欢迎使用\n");
    ASSERT_TRUE(dlg->XPButton2->Visible);
    wintest::Click(dlg->XPButton2->Handle, 5, 5);
    // The link taken from the first line of update.txt is what the button opens. The same line is
    // missing from the displayed text, where only the tabs and the greeting remain.
    EXPECT_EQ(opened, (std::vector<std::string>{"http://a.example/log?v=5"}));

    // The first close shows the system message in the same window.
    dlg->Close();
    EXPECT_TRUE(dlg->Visible);
    EXPECT_EQ(Readable(AnsiString(dlg->Caption).c_str()), Readable("系统消息"));
    EXPECT_FALSE(dlg->XPButton2->Visible);
    EXPECT_TRUE(dlg->Link().empty());
    // The kind changes along with the content, which is why the second close no longer looks for a
    // follow-up and really hides the window.
    EXPECT_EQ(dlg->Kind(), '0');
    const std::string url = Url(dlg->CppWebBrowser1);
    // Searching with rfind from position 0 is a test for a prefix. The value after "temp=" is not
    // predictable here, so the test only demands that something follows it.
    EXPECT_EQ(url.rfind("http://news.example/msg/7.htm?temp=", 0), 0u) << url;
    EXPECT_GT(url.size(), std::strlen("http://news.example/msg/7.htm?temp="));
    // The two views change places by position: the browser moves to the left margin and the text
    // box is parked beyond the client area. Their Visible properties would not show which one the
    // user sees.
    EXPECT_EQ(dlg->CppWebBrowser1->Left, 8);
    EXPECT_GT(dlg->XPRichEdit1->Left, dlg->ClientWidth);
    // The second closes it.
    dlg->Close();
    EXPECT_FALSE(dlg->Visible);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Messages, TheSystemMessageNeedsItsFilePageAndBase)
{
    struct Case {
        const char* name;
        std::string file;  // empty: no SYSMSG.TMP
        const char* base;
        std::string address;  // empty: not shown
    } cases[] = {
        {"no file", "", "news.example", ""},
        {"no base", Record(1, "p.htm"), "", ""},
        {"no page", Record(1, ""), "news.example", ""},
        {"short file", Record(1, "p.htm").substr(0, 200), "news.example", ""},
        {"plain base", Record(1, "P"), "B", "http://B/P"},
        {"capital scheme", Record(1, "P"), "HTTP://B", "HTTP://B/P"},
        {"https base", Record(1, "P"), "https://B", "http://https://B/P"},
        {"page to its field's end", Record(1, std::string(128, 'p')) + Record(2, "next"), "B",
         "http://B/" + std::string(128, 'p')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the case before is removed, so a case without one cannot pass or fail on
        // leftovers.
        DeleteFileA(SystemMessageFile().c_str());
        if (!c.file.empty()) WriteBytes(tree.Path("user/SYSMSG.TMP"), c.file);
        SetNewsUrl(c.base);
        std::unique_ptr<TSysMsgDlg> dlg(NewForm<TSysMsgDlg>(nullptr, 'a'));
        // The kind tells whether loading worked: it stays 'a' when a page is shown and falls to
        // '0' when there is nothing to show.
        EXPECT_EQ(dlg->Kind(), c.address.empty() ? '0' : 'a');
        if (!c.address.empty()) {
            const std::string url = Url(dlg->CppWebBrowser1);
            // If the suffix were missing, find would return npos and the whole address would be
            // compared, which could still match. The next check rules that out.
            EXPECT_EQ(url.substr(0, url.find("?temp=")), c.address);
            EXPECT_NE(url.find("?temp="), std::string::npos);
        }
    }
}

TEST_F(Messages, TextLinksOpenOnlyWebAddressesUpTo511Characters)
{
    const std::string longLink = "http://a.example/" + std::string(583, 'x');  // 600 characters
    // This part is kept separate from the URL line because the window removes that line. Offsets
    // found in this string are therefore also character positions in the text box; the only line
    // break comes after the last link.
    const std::string text = "see http://a.example/p and file:///etc/passwd or " + longLink + "\r\n";
    WriteBytes(tree.Path("bin/tradead.txt"), "URL:javascript:alert(1)\r\n" + text);
    std::unique_ptr<TSysMsgDlg> dlg(NewForm<TSysMsgDlg>(nullptr, 'd'));
    dlg->Show();
    // A link that is not a web address is refused, not handed on.
    dlg->XPButton2Click(nullptr);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(boxes, (std::vector<std::string>{Readable("无法启动浏览器。  ")}));
    struct Case {
        std::string link;
        UINT mouse;
        std::vector<std::string> opened, boxes;
    } cases[] = {
        {"http://a.example/p", WM_LBUTTONDOWN, {"http://a.example/p"}, {}},
        {"http://a.example/p", WM_MOUSEMOVE, {}, {}},
        {"file:///etc/passwd", WM_LBUTTONDOWN, {}, {Readable("无法启动浏览器。  ")}},
        {longLink, WM_LBUTTONDOWN, {}, {Readable("链接地址太长。  ")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.substr(0, 30));
        // The refused button click above has already left a box in the list, and each case must be
        // judged on its own results.
        opened.clear();
        boxes.clear();
        // The notification a rich edit sends its parent is built by hand, with the link given as a
        // character range. For the first case the link starts after "see ", so the range is 4 to 4
        // + 18 = 22.
        ENLINK notice{};
        notice.nmhdr.hwndFrom = dlg->XPRichEdit1->Handle;
        notice.nmhdr.code = EN_LINK;
        notice.msg = c.mouse;
        notice.chrg.cpMin = LONG(text.find(c.link));
        notice.chrg.cpMax = notice.chrg.cpMin + LONG(c.link.size());
        // The window answers 1 for every case, including the mouse move that opens nothing and the
        // two refused links, so the result says nothing about success.
        EXPECT_EQ(SendMessageA(dlg->Handle, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice)), 1);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(boxes, c.boxes);
    }
}

TEST_F(Messages, TheNoticeIsAcknowledgedNotDismissed)
{
    WriteBytes(tree.Path("bin/notice.txt"), "URL:http://a.example/\r\n通知");
    std::unique_ptr<TSysMsgDlg> dlg(NewForm<TSysMsgDlg>(nullptr, 'c'));
    EXPECT_EQ(Readable(AnsiString(dlg->Button1->Caption).c_str()), Readable("确定"));
    // With Cancel off, the Escape key is not tied to this button, so the notice has to be
    // confirmed.
    EXPECT_FALSE(dlg->Button1->Cancel);
    // No link rule for the notice: its first line stays.
    EXPECT_EQ(Text(dlg->XPRichEdit1), "URL:http://a.example/\n通知");
    EXPECT_FALSE(dlg->XPButton2->Visible);
}

// The disclaimer the program folder ships opens whole in its window.
TEST_F(Messages, TheShippedDisclaimerOpensWithItsText)
{
    const std::string shipped = ReadBytes(std::string(CL_SOURCE_DIR) + "/resources/bin/notice.txt");
    // An empty or missing file would make both sides of the later comparison empty and equal. The
    // size check stops the test before that can happen.
    ASSERT_GT(shipped.size(), 200u);
    WriteBytes(tree.Path("bin/notice.txt"), shipped);
    std::unique_ptr<TSysMsgDlg> dlg(NewForm<TSysMsgDlg>(nullptr, 'c'));
    dlg->Caption = "免责公告";
    dlg->Show();
    std::string expected = shipped;
    std::erase(expected, '\r');
    EXPECT_EQ(Readable(Text(dlg->XPRichEdit1)), Readable(expected));
    EXPECT_EQ(Text(dlg->XPRichEdit1).rfind("免责条款\n", 0), 0u);
    EXPECT_EQ(dlg->XPRichEdit1->Left, 8);
}

// Gives the pop-ups an owner at a known place, since they position themselves against the main
// window.
class Popup : public Messages {
protected:
    void SetUp() override
    {
        Messages::SetUp();
        main.reset(new TForm(nullptr));
        main->SetBounds(100, 50, 900, 700);
        main->Show();
    }
    void TearDown() override
    {
        // The owner is destroyed while the hooks of the base fixture are still installed. Pop-ups
        // held by a test are already deleted by then, so the owner does not free them a second
        // time.
        main.reset();
        Messages::TearDown();
    }
    TQQMsgDlg* Make(int kind)
    {
        auto* p = new TQQMsgDlg(main.get());
        // The kind is set between construction and AfterConstruction, so it is already known when
        // that step runs. The caller must delete the result before TearDown destroys its owner.
        p->SetKind(kind);
        p->AfterConstruction();
        return p;
    }
    std::string Counter(TQQMsgDlg* p) { return AnsiString(p->Label1->Caption).c_str(); }
    std::unique_ptr<TForm> main;
};

TEST_F(Popup, PagesThroughTheMessagesWithACentredCounter)
{
    WriteBytes(tree.Path("user/RTMSG.TMP"), Record(1, "a.htm") + Record(2, "b.htm") + Record(3, "c.htm"));
    SetNewsUrl("news.example");
    TQQMsgDlg* p = Make(2);
    EXPECT_EQ(Counter(p), "1/3");
    EXPECT_FALSE(p->XPButton2->Enabled);
    EXPECT_TRUE(p->XPButton1->Enabled);
    EXPECT_EQ(Url(p->CppWebBrowser1), "http://news.example/a.htm");
    // Two steps forward from 1/3 reach 3/3. At either end the button that would leave the range is
    // disabled: back on the first message, forward on the last.
    wintest::Click(p->XPButton1->Handle, 5, 5);
    wintest::Click(p->XPButton1->Handle, 5, 5);
    EXPECT_EQ(Counter(p), "3/3");
    EXPECT_FALSE(p->XPButton1->Enabled);
    EXPECT_TRUE(p->XPButton2->Enabled);
    EXPECT_EQ(Url(p->CppWebBrowser1), "http://news.example/c.htm");
    // The counter sits in the middle of the gap between the buttons.
    const int gapLeft = p->XPButton2->Left + p->XPButton2->Width, gapRight = p->XPButton1->Left;
    // The free space may be odd and cannot then be split evenly. With a gap of 61 and a label of
    // 20, the sides are 20 and 21, hence the tolerance of one pixel.
    const int before = p->Label1->Left - gapLeft, after = gapRight - (p->Label1->Left + p->Label1->Width);
    // An empty label would have no width and could pass the centring check without showing a
    // counter.
    EXPECT_GT(p->Label1->Width, 0);
    EXPECT_LE(std::abs(before - after), 1);

    // At the main window's lower right, shown, and the page kept the focus.
    RECT mine{}, owner{};
    GetWindowRect(p->Handle, &mine);
    GetWindowRect(main->Handle, &owner);
    EXPECT_EQ(mine.right, owner.right - 1);
    EXPECT_EQ(mine.bottom, owner.bottom - 16);
    EXPECT_TRUE(IsWindowVisible(p->Handle));
    // It never takes the activation (a window system honours that; the
    // offscreen platform activates every window it shows).
    EXPECT_TRUE(GetWindowLongPtrA(p->Handle, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    // The variable may be unset, in which case the activation check is skipped just as it is on
    // platforms other than xcb.
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa && std::string(qpa) == "xcb") {
        EXPECT_NE(GetActiveWindow(), p->Handle);
    }
    delete p;
}

// The information server's pages, fetched by the HTTP client as the program
// has its page views do: the system message window and the pop-up show a
// page's words, not its address, and a page the server lacks says so.
TEST_F(Popup, TheServersPagesShowTheirWordsNotTheirAddress)
{
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(0x0202, &wsa), 0);
    netpeers::Child server;
    const std::string accounts = tree.Path("accounts.ini");
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the server is started on it.
    std::ofstream(accounts, std::ios::binary) << "[Accounts]\r\ndemo=demo2026\r\n";
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The real number
    // has to be read from the server's output.
    ASSERT_TRUE(server.Start(LOCAL_SERVER, {"--market", "--accounts", accounts, "--port", "0", "--web-port", "0",
                                            "--exit-on-stdin-eof"}));
    int port = 0;
    for (int i = 0; i < 3 && !port; ++i) {
        const std::string line = server.ReadLine(testing_support::kFaultOnlyMs);
        // The prefix is 8 characters long, so the number is read from just behind it. If none of
        // three lines carries it, port stays 0 and the assertion below ends the test.
        if (line.rfind("WEBPORT ", 0) == 0) port = std::atoi(line.c_str() + 8);
    }
    ASSERT_GT(port, 0);
    // Addresses other than the local server fail at once without a request, which keeps the test
    // off the network. The fetcher is installed before the windows exist, so their first page
    // already goes through it.
    SetHtmlViewFetcher([](const std::string& url, std::string* body) {
        return url.rfind("http://127.0.0.1:", 0) == 0 && FetchWebPageWithin(url, body, testing_support::kFaultOnlyMs);
    });
    SetNewsUrl(("127.0.0.1:" + std::to_string(port)).c_str());
    WriteBytes(tree.Path("user/SYSMSG.TMP"), Record(1, "news/1.html"));
    WriteBytes(tree.Path("user/RTMSG.TMP"), Record(1, "news/2.html") + Record(2, "news/99.html"));

    std::unique_ptr<TSysMsgDlg> dlg(NewForm<TSysMsgDlg>(nullptr, 'a'));
    dlg->Show();
    std::unique_ptr<TQQMsgDlg> p(Make(2));
    // These two are static so that the condition can use them without capturing anything; its
    // context pointer goes unused. The loop sets both before each wait.
    static TCppWebBrowser* view;
    static std::string words;
    auto shows = [](void*) { return AnsiString(view->PageText()).Pos(words.c_str()) > 0; };
    struct Case {
        const char* name;
        TCppWebBrowser* browser;
        std::function<void()> go;
        std::string words;
    } cases[] = {
        {"system message", dlg->CppWebBrowser1, [] {}, "沪深300股指期货主力合约震荡走高\n15:02 澄岚资讯"},
        {"pop-up", p->CppWebBrowser1, [] {}, "商品期货夜盘多数收涨，螺纹钢领涨\n14:55 澄岚资讯"},
        {"missing page", p->CppWebBrowser1, [&] { wintest::Click(p->XPButton1->Handle, 5, 5); }, "无法打开页面"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.go();
        view = c.browser;
        words = c.words;
        // The page arrives while messages are being processed, so the words are awaited and not
        // checked once. The limit matters only when they fail to appear.
        EXPECT_TRUE(wintest::RunUntil(shows, nullptr, testing_support::kFaultOnlyMs)) << Readable(view->PageText());
        EXPECT_NE(Readable(view->PageText()).rfind("http", 0), 0u);
    }
    SetHtmlViewFetcher(nullptr);
}

TEST_F(Popup, AFileOfBrokenRecordsShowsNothing)
{
    // Three stray bytes leave a size that is no multiple of the record size. The whole file is
    // then refused, including the complete first record.
    WriteBytes(tree.Path("user/RTMSG.TMP"), Record(1, "a.htm") + "xyz");
    SetNewsUrl("news.example");
    std::unique_ptr<TQQMsgDlg> p(Make(2));
    EXPECT_EQ(Counter(p.get()), "0/0");
    EXPECT_EQ(p->Count(), 0);
    EXPECT_FALSE(p->XPButton1->Enabled);
    EXPECT_FALSE(p->XPButton2->Enabled);
    EXPECT_NE(Url(p->CppWebBrowser1).rfind("http", 0), 0u);
}

TEST_F(Popup, TheTitleStripIsTheCaptionAndTheCrossClosesIt)
{
    std::unique_ptr<TQQMsgDlg> p(Make(2));
    // The hit-test message carries screen coordinates, so the client point is converted first.
    auto hit = [&](int x, int y) {
        POINT at{x, y};
        ClientToScreen(p->Handle, &at);
        return SendMessageA(p->Handle, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
    };
    // The four points fix the strip's corner: x up to 366 and y up to 21 drag the window, and one
    // pixel further does not. The cross at x = 380 lies outside the strip and so receives its
    // click.
    EXPECT_EQ(hit(366, 21), HTCAPTION);
    EXPECT_EQ(hit(10, 5), HTCAPTION);
    EXPECT_EQ(hit(367, 5), HTCLIENT);
    EXPECT_EQ(hit(10, 22), HTCLIENT);
    // The cross.
    wintest::Click(p->Handle, 380, 10);
    EXPECT_FALSE(IsWindowVisible(p->Handle));
}

TEST_F(Popup, TheNetworkNoticeRemembersTheDayItWasSilenced)
{
    SetLocalTimeSource(&FixedDay);
    // The state is read from the drawn window, not only from the flag. The mask drops the top
    // byte, which is not part of the colour.
    auto tickAt = [](TQQMsgDlg* p, int x, int y) {
        wintest::Image image;
        EXPECT_TRUE(wintest::GrabWindow(p->Handle, &image));
        return (image.Colour(x, y) & 0xFFFFFF) == RGB(33, 161, 33);
    };
    // Kind 2 takes no click in the check-box area.
    {
        std::unique_ptr<TQQMsgDlg> p(Make(2));
        wintest::Click(p->Handle, 12, 267);
        EXPECT_FALSE(p->NotAgainToday());
        EXPECT_FALSE(tickAt(p.get(), 12, 268));
        p->Close();
        // The default of 0 coming back shows that closing this kind stored no date.
        EXPECT_EQ(ConfigureMgr::Instance()->GetInt(4, "Parameter", "Networkblocked", 0), 0);
    }
    std::unique_ptr<TQQMsgDlg> p(Make(3));
    EXPECT_FALSE(p->NotAgainToday());
    wintest::Click(p->Handle, 12, 267);
    EXPECT_TRUE(p->NotAgainToday());
    for (auto [x, y] : {std::pair{16, 264}, {10, 266}, {12, 268}, {14, 268}, {12, 270}}) EXPECT_TRUE(tickAt(p.get(), x, y)) << x << "," << y;
    // This point lies beside the stroke. A box filled with green would pass the five points above
    // but fail here.
    EXPECT_FALSE(tickAt(p.get(), 11, 266));
    p->Close();
    // The day is stored as one number: 2026 * 10000 + 3 * 100 + 5 = 20260305.
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(4, "Parameter", "Networkblocked", 0), 20260305);
    // On that day the next notice starts silenced; clearing it keeps the date.
    std::unique_ptr<TQQMsgDlg> next(Make(3));
    EXPECT_TRUE(next->NotAgainToday());
    wintest::Click(next->Handle, 12, 267);
    EXPECT_FALSE(next->NotAgainToday());
    EXPECT_FALSE(tickAt(next.get(), 12, 268));
    next->Close();
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(4, "Parameter", "Networkblocked", 0), 20260305);
}

TEST_F(Messages, NewsTypesFollowTheFilterOemFirst)
{
    const char* file = "..\\CFG\\NEWSTYPE.INI";
    // The filter's nth entry decides for ID n in both sections. With "1,0,0,0" both ID1 entries
    // start in the first list, and ID2 and ID3 go to the second.
    WritePrivateProfileStringA("NEWSTYPE", "Filter", "1,0,0,0", file);
    WritePrivateProfileStringA("OEMNEWS", "ID1", "机构观点", file);
    WritePrivateProfileStringA("OEMNEWS", "ID3", "内参", file);
    WritePrivateProfileStringA("NEWSTYPE", "ID1", "要闻", file);
    WritePrivateProfileStringA("NEWSTYPE", "ID2", "期货", file);
    TSelNewsTypes picker(nullptr);
    auto items = [](TListBox* list) {
        std::vector<std::string> out;
        for (int i = 0; i < list->Items->Count; ++i) out.push_back(Readable(AnsiString(list->Items->Strings(i)).c_str()));
        return out;
    };
    EXPECT_EQ(items(picker.ListBox1), (std::vector<std::string>{Readable("机构观点"), Readable("要闻")}));
    EXPECT_EQ(items(picker.ListBox2), (std::vector<std::string>{Readable("内参"), Readable("期货")}));
    // The array runs parallel to the lists: the first half holds the IDs of ListBox1, and those of
    // ListBox2 start at 128, with 0 after the last. Both sections have an ID1, so 1 appears twice.
    EXPECT_EQ(std::vector<int>(picker.ids, picker.ids + 3), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(std::vector<int>(picker.ids + 128, picker.ids + 131), (std::vector<int>{3, 2, 0}));
    EXPECT_EQ(picker.ListBox1->ItemIndex, 0);
    EXPECT_EQ(picker.ListBox2->ItemIndex, 0);
    EXPECT_EQ(picker.changed, 0);
    // Move the selected "要闻" out, then the last one.
    picker.ListBox1->ItemIndex = 1;
    picker.ListBox1DblClick(nullptr);
    // The moved entry was the last one, so the selection falls back to the entry before it, ready
    // for the next move.
    EXPECT_EQ(picker.ListBox1->ItemIndex, 0);
    picker.Button2->Click();
    EXPECT_EQ(picker.ListBox1->Items->Count, 0);
    EXPECT_EQ(picker.ListBox1->ItemIndex, -1);
    EXPECT_EQ(items(picker.ListBox2),
              (std::vector<std::string>{Readable("内参"), Readable("期货"), Readable("要闻"), Readable("机构观点")}));
    EXPECT_EQ(std::vector<int>(picker.ids, picker.ids + 2), (std::vector<int>{0, 0}));
    // Moved entries are appended in the order they were moved, and their IDs go with them: 3, 2
    // first, then 1 and 1. The slots they left are zeroed.
    EXPECT_EQ(std::vector<int>(picker.ids + 128, picker.ids + 133), (std::vector<int>{3, 2, 1, 1, 0}));
    // Two moves leave this at 1, so it marks that something changed and does not count.
    EXPECT_EQ(picker.changed, 1);
    // Nothing selected in an empty list: nothing moves.
    picker.Button2->Click();
    EXPECT_EQ(picker.ListBox2->Items->Count, 4);
}

}  // namespace
