// The window-text dump an outside check reads: what it lists, and the
// signal-to-file path a running program answers.
#include "platform/testing.h"
#include "platform/windows/controls.h"
#include "platform/windows/htmlview.h"
#include "platform/windows/text_dump.h"
#include "test_support.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace wintestfx;

namespace {

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A page view as the class library makes one: a superclass of its own name.
WNDPROC g_pageBase = nullptr;
LRESULT PageProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) { return CallWindowProcA(g_pageBase, h, msg, wParam, lParam); }

class WindowTexts : public ::testing::Test {
protected:
    void TearDown() override { Reset(); }
};

// Visible windows and their visible children, each on one line with class
// and name; a page view gives its page's words.
TEST_F(WindowTexts, ListVisibleWindowsWithTheirChildrensTexts)
{
    RegisterHtmlViewControl();
    HWND top = MakeTopLevel(300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetWindowTextA(top, "系统通告");
    SetWindowName(top, "QQMsgDlg");
    HWND edit = CreateWindowExA(0, WC_EDIT, "第一行\r\n\tsecond", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 100, 40,
                                top, nullptr, nullptr, nullptr);
    SetWindowName(edit, "Memo1");
    HWND hidden = CreateWindowExA(0, WC_EDIT, "hidden text", WS_CHILD, 0, 50, 100, 20, top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hidden);
    static const bool registered = RegisterStandardSuperclass(WC_HTMLVIEW, "TestPageView", PageProc, &g_pageBase) != 0;
    ASSERT_TRUE(registered);
    HWND page = CreateWindowExA(0, "TestPageView", "", WS_CHILD | WS_VISIBLE, 0, 80, 200, 100, top, nullptr, nullptr,
                                nullptr);
    SetWindowName(page, "Page1");
    SendMessageA(page, HVM_SETHTML, 0, reinterpret_cast<LPARAM>(u8"<p>页面正文 <a href=\"http://x/\">link</a></p>"));
    HWND away = MakeTopLevel(100, 100, WS_OVERLAPPEDWINDOW);
    SetWindowTextA(away, "never shown");

    const std::string texts = VisibleWindowTexts();
    EXPECT_NE(texts.find(U8(u8"window\t") + ClassName() + U8(u8"\tQQMsgDlg\t系统通告\n")), std::string::npos) << texts;
    EXPECT_NE(texts.find(U8(u8"child\tEdit\tMemo1\t第一行\\n second\n")), std::string::npos) << texts;
    EXPECT_NE(texts.find(U8(u8"child\tTestPageView\tPage1\t页面正文 link\n")), std::string::npos) << texts;
    EXPECT_EQ(texts.find("hidden text"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("never shown"), std::string::npos) << texts;
}

// SIGUSR1 has the file written whole, on the interface thread, between two
// messages; each request writes it again with what is shown then.
TEST_F(WindowTexts, EachSignalRewritesTheFile)
{
    testing_support::TempTree tree;
    const std::string path = tree.Path("texts.txt");
    // The first window brings the message pump the request is heard on.
    HWND top = MakeTopLevel(200, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_TRUE(WatchWindowTextRequests(path));
    for (const char* title : {"first title", "second title"}) {
        SCOPED_TRACE(title);
        std::filesystem::remove(path);
        SetWindowTextA(top, title);
        ASSERT_EQ(std::raise(SIGUSR1), 0);
        static std::string file;
        file = path;
        ASSERT_TRUE(wintest::RunUntil([](void*) { return std::filesystem::exists(file); }, nullptr, 10000));
        const std::string written = FileText(path);
        EXPECT_EQ(written, VisibleWindowTexts());
        EXPECT_NE(written.find(std::string("\t") + title + "\n"), std::string::npos) << written;
    }
}

}  // namespace
