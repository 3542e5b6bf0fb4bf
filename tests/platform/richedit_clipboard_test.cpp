// The rich edit control (links and their notices, editing with undo and the
// clipboard), the Windows-style clipboard calls and the application-data
// folder.
#include "platform/system/specialfolder.h"
#include "platform/testing.h"
#include "platform/windows/clipboard.h"
#include "platform/windows/richedit.h"
#include "test_support.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

using testing_support::Readable;
using testing_support::TempTree;

namespace {

// Expected offsets count GBK bytes, not characters: a Chinese character takes two and an ASCII one
// takes one. Each pair is half-open, so the end minus the start is the length of the address.
TEST(RichEditLinks, FoundAsGbkByteRanges)
{
    struct Case {
        const char* text;
        std::vector<std::pair<LONG, LONG>> links;
    };
    // In the first case two Chinese characters and a space put the address at 5, and its 24 bytes
    // end at 29. In the third, brackets, the full stop and the comma stay outside the ranges. A
    // prefix glued to a preceding letter, or one with nothing after it, gives no link, and the
    // prefix matches in capitals too.
    const Case cases[] = {
        {"行情 http://example.com/a?b=1 结束", {{5, 29}}},
        {"见https://q.example.cn/新闻", {{2, 23}}},  // a Chinese character ends the address
        {"(www.example.com). mailto:a@b.cn, ftp://x", {{1, 16}, {19, 32}, {34, 41}}},
        {"xhttp://no.example 和 http:// 只有前缀", {}},
        {"HTTPS://Upper.Example/", {{0, 22}}},
        {"\"file:///tmp/a b\"", {{1, 14}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<LONG, LONG>> got;
        for (const CHARRANGE& r : FindTextLinks(c.text)) got.emplace_back(r.cpMin, r.cpMax);
        EXPECT_EQ(got, c.links) << Readable(c.text);
    }
    // A trail byte in the ASCII range never starts an address: the second
    // byte of this character is 'h' (0x68) followed by "ttp://".
    EXPECT_TRUE(FindTextLinks("\x81\x68ttp://x.cn").empty());
}

class RichEdit : public ::testing::Test {
protected:
    // The parent is shown only after the child exists. The clipboard is not part of either window,
    // so it is overwritten here to keep one test's text from reaching the next.
    void SetUp() override
    {
        RegisterRichEditControl();
        parent = wintestfx::MakeTopLevel(400, 200);
        // For a child window the menu argument carries the control id; the link test expects this
        // 77 back in the notice header.
        edit = CreateWindowExA(0, WC_RICHEDIT, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL, 0, 0, 400, 200,
                               parent, reinterpret_cast<HMENU>(intptr_t(77)), nullptr, nullptr);
        ASSERT_NE(edit, nullptr);
        ShowWindow(parent, SW_SHOW);
        SetClipboardText("");
    }
    void TearDown() override { wintestfx::Reset(); }
    std::string Text()
    {
        int n = GetWindowTextLengthA(edit);
        // The extra byte is room for the terminator that GetWindowTextA writes. Its return value
        // leaves the terminator out, so the second resize trims the string to the text alone.
        std::string s(size_t(n) + 1, '\0');
        s.resize(size_t(GetWindowTextA(edit, s.data(), n + 1)));
        return s;
    }
    // Gives the position of the character at a byte offset. This message takes the point to fill
    // in wParam and the offset in lParam, and callers add a few pixels to land inside the glyph.
    POINTL At(LONG byte)
    {
        POINTL p{};
        SendMessageA(edit, EM_POSFROMCHAR, WPARAM(&p), byte);
        return p;
    }
    HWND parent = nullptr;
    HWND edit = nullptr;
};

TEST_F(RichEdit, ClickOnALinkReachesTheParentWithItsGbkRange)
{
    // The notices are copied while they are sent (the record lives on the
    // sender's stack); a press on a link is taken by the parent.
    std::vector<ENLINK> seen;
    // Returning nullopt leaves a message to the fixture's normal handling; a value becomes the
    // answer to the sender.
    wintestfx::g_handler = [&](HWND h, UINT msg, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (h != parent || msg != WM_NOTIFY) return std::nullopt;
        auto* e = reinterpret_cast<const ENLINK*>(l);
        // The code is checked through the common header first, because the fields after it are
        // meaningful only for a link notice.
        if (e->nmhdr.code != EN_LINK) return std::nullopt;
        seen.push_back(*e);
        return e->msg == WM_LBUTTONDOWN ? 1 : 0;
    };
    SetWindowTextA(edit, "行情快讯：\r\n详见 http://news.example.cn/x?id=7 。");
    SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
    // Detection is switched on after the text is set, so the expected link also shows that text
    // already in the control is scanned.
    SendMessageA(edit, EM_AUTOURLDETECT, TRUE, 0);
    // Without ENM_LINK nothing is said.
    POINTL p = At(18);  // inside the address
    wintest::Click(edit, p.x + 3, p.y + 4);
    EXPECT_TRUE(seen.empty());

    // The link bit is added to the current mask so that other notices already asked for stay on.
    SendMessageA(edit, EM_SETEVENTMASK, 0, SendMessageA(edit, EM_GETEVENTMASK, 0, 0) | ENM_LINK);
    // The pointer is over the link since the first click: it moves a pixel,
    // as a pointer that stays put says nothing.
    wintest::MouseMove(edit, p.x + 4, p.y + 4);
    wintest::Click(edit, p.x + 4, p.y + 4);
    // Only a lower bound is fixed, and the notices are then searched by message, so extra moves do
    // not break the test.
    ASSERT_GE(seen.size(), 3u);
    std::vector<UINT> msgs;
    for (const ENLINK& e : seen) msgs.push_back(e.msg);
    EXPECT_NE(std::find(msgs.begin(), msgs.end(), WM_MOUSEMOVE), msgs.end());
    auto down = std::find_if(seen.begin(), seen.end(), [](const ENLINK& e) { return e.msg == WM_LBUTTONDOWN; });
    ASSERT_NE(down, seen.end());
    EXPECT_EQ(down->nmhdr.hwndFrom, edit);
    EXPECT_EQ(down->nmhdr.idFrom, 77u);
    // "行情快讯：" is 10 bytes, the line break 1, "详见 " 5: the address
    // starts at byte 16 and has 29 bytes.
    EXPECT_EQ(down->chrg.cpMin, 16);
    EXPECT_EQ(down->chrg.cpMax, 45);
    // EM_GETTEXTRANGE is given no buffer size, so the buffer must hold the whole range and a
    // terminator: here 29 bytes plus one.
    char buf[64];
    TEXTRANGEA tr{down->chrg, buf};
    EXPECT_EQ(SendMessageA(edit, EM_GETTEXTRANGE, 0, LPARAM(&tr)), 29);
    EXPECT_STREQ(buf, "http://news.example.cn/x?id=7");

    // Plain text is no link.
    seen.clear();
    // Byte 3 lies in the first line, well before the address at 16.
    POINTL q = At(3);
    wintest::Click(edit, q.x + 2, q.y + 4);
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const ENLINK& e) { return e.msg == WM_LBUTTONDOWN; }));
}

TEST_F(RichEdit, UndoCutCopyPasteAndLimitsCountGbkBytes)
{
    SetWindowTextA(edit, "甲乙丙");
    EXPECT_EQ(SendMessageA(edit, EM_CANUNDO, 0, 0), FALSE) << "setting the text leaves nothing to undo";
    // Each of the three characters is two bytes, so 2 to 4 selects exactly the middle one.
    SendMessageA(edit, EM_SETSEL, 2, 4);
    DWORD s = 0, e = 0;
    SendMessageA(edit, EM_GETSEL, WPARAM(&s), LPARAM(&e));
    EXPECT_EQ(s, 2u);
    EXPECT_EQ(e, 4u);
    SendMessageA(edit, WM_CUT, 0, 0);
    EXPECT_EQ(Readable(Text()), Readable("甲丙"));
    std::string clip;
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(Readable(clip), Readable("乙"));
    EXPECT_EQ(SendMessageA(edit, EM_CANUNDO, 0, 0), TRUE);
    EXPECT_EQ(SendMessageA(edit, WM_UNDO, 0, 0), TRUE);
    EXPECT_EQ(Readable(Text()), Readable("甲乙丙"));

    SendMessageA(edit, EM_SETSEL, -1, -1);  // the caret to the end
    EXPECT_EQ(SendMessageA(edit, EM_CANPASTE, 0, 0), TRUE);
    SendMessageA(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Readable(Text()), Readable("甲乙丙乙"));
    EXPECT_EQ(GetWindowTextLengthA(edit), 8);

    // A paste that would pass the limit is refused whole.
    SendMessageA(edit, EM_EXLIMITTEXT, 0, 9);
    SendMessageA(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(GetWindowTextLengthA(edit), 8);

    // Read-only: copying works, changing does not.
    SendMessageA(edit, EM_EXLIMITTEXT, 0, 0);
    SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
    SendMessageA(edit, EM_SETSEL, 0, 2);
    SendMessageA(edit, WM_COPY, 0, 0);
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(Readable(clip), Readable("甲"));
    SendMessageA(edit, WM_CUT, 0, 0);
    SendMessageA(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(SendMessageA(edit, EM_CANPASTE, 0, 0), FALSE);
    EXPECT_EQ(Readable(Text()), Readable("甲乙丙乙"));

    // Line breaks are one byte and ranges address the same bytes.
    SetWindowTextA(edit, "ab\r\n中文\rz");
    EXPECT_EQ(Readable(Text()), Readable("ab\n中文\nz"));
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 2, 0), 8);
    EXPECT_EQ(SendMessageA(edit, EM_LINEFROMCHAR, 5, 0), 1);
    CHARRANGE cr{3, 7};
    SendMessageA(edit, EM_EXSETSEL, 0, LPARAM(&cr));
    char buf[16];
    TEXTRANGEA tr{cr, buf};
    SendMessageA(edit, EM_GETTEXTRANGE, 0, LPARAM(&tr));
    EXPECT_EQ(Readable(buf), Readable("中文"));
}

TEST_F(RichEdit, UserChangesAreAnnouncedWhenAsked)
{
    SendMessageA(edit, EM_SETEVENTMASK, 0, ENM_CHANGE);
    SetWindowTextA(edit, "code");  // by a message: no notice
    // Counts over the parent's recorded messages, which add up during the test; later checks
    // therefore compare with an earlier count.
    auto changes = [&] {
        int n = 0;
        for (const auto& m : wintestfx::Messages(parent, {WM_COMMAND}))
            if (HIWORD(m.wParam) == EN_CHANGE && m.lParam == LPARAM(edit)) ++n;
        return n;
    };
    EXPECT_EQ(changes(), 0);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, -1, -1);
    wintest::TypeText(edit, "价");
    EXPECT_EQ(Readable(Text()), Readable("code价"));
    EXPECT_GE(changes(), 1);
    SendMessageA(edit, EM_SETEVENTMASK, 0, 0);
    int before = changes();
    wintest::TypeText(edit, "x");
    EXPECT_EQ(changes(), before);
}

TEST(Clipboard, WindowsStyleCallsCarryGbkText)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)) << "already open";
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    const char text[] = "MK1,CU1009 铜";
    // The size includes the terminator: 11 ASCII bytes, 2 for the Chinese character and 1 zero, 14
    // in all. A movable block has to be locked to get a pointer.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    std::memcpy(GlobalLock(mem), text, sizeof text);
    GlobalUnlock(mem);
    // A refused call leaves the block with the caller, which is why it can be offered again. Once
    // accepted it belongs to the clipboard and must not be freed here.
    EXPECT_EQ(SetClipboardData(2 /* not text */, mem), nullptr);
    EXPECT_EQ(SetClipboardData(CF_TEXT, mem), mem);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "closed";

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    std::string viaHelper;
    ASSERT_TRUE(GetClipboardText(&viaHelper));
    EXPECT_EQ(Readable(viaHelper), Readable(text));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // This handle stays the clipboard's property, so it is unlocked after reading but not freed.
    HGLOBAL got = GetClipboardData(CF_TEXT);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(GlobalSize(got), sizeof text);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), text);
    GlobalUnlock(got);
    CloseClipboard();
}

// Environment variables belong to the whole process, so both are saved before a test changes them
// and put back afterwards.
class SpecialFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        Keep("XDG_DATA_HOME", &savedXdg);
        Keep("HOME", &savedHome);
    }
    void TearDown() override
    {
        Restore("XDG_DATA_HOME", savedXdg);
        Restore("HOME", savedHome);
    }
    static void Keep(const char* name, std::optional<std::string>* into)
    {
        // The value is copied because a later setenv may invalidate the pointer. An unset variable
        // leaves the optional empty, which keeps it distinct from one set to an empty string.
        if (const char* v = std::getenv(name)) *into = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& v)
    {
        if (v) setenv(name, v->c_str(), 1);
        else unsetenv(name);
    }
    std::optional<std::string> savedXdg, savedHome;
    TempTree tree;
};

TEST_F(SpecialFolder, AppDataIsTheXdgDataFolderMadeWhenAsked)
{
    std::string xdg = tree.Path("user/xdg data/share");
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    char path[MAX_SPECIAL_PATH];
    // This call has to precede the creating one, which would leave the folder in place.
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, FALSE)) << "missing and not made";
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, TRUE));
    EXPECT_EQ(std::string(path), xdg);
    struct stat st{};
    EXPECT_EQ(stat(xdg.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, 0x0005 /* documents */, TRUE));

    // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
    setenv("XDG_DATA_HOME", "relative/share", 1);
    setenv("HOME", tree.Path("user").c_str(), 1);
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, TRUE));
    EXPECT_EQ(std::string(path), tree.Path("user/.local/share"));

    // A path too long for the caller's buffer is refused, not cut.
    std::string deep = tree.Path("user/") + std::string(100, 'a') + "/" + std::string(100, 'b') + "/" +
                       std::string(100, 'c');
    setenv("XDG_DATA_HOME", deep.c_str(), 1);
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, TRUE));
    // The buffer still held the previous result, so an empty string here shows that the failed
    // call cleared it.
    EXPECT_EQ(path[0], 0);
}

}  // namespace
