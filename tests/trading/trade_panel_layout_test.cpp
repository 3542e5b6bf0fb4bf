// The trade panel's layout on real windows: the parts each state shows and
// their rectangles in every order-panel mode, docked and floating; float and
// dock with the account's files; the floating frame's hit test, painting and
// sizing through the input path; the list blocks of the trade page and the
// split a user dragged; lock, unlock and the soft keypad; the confirm button
// while order scripts run.
#include "panel_frame.h"
#include "test_support.h"

#include "foundation/user_folder.h"
#include "platform/files/profile.h"
#include "platform/testing.h"
#include "platform/windows/msgbox.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "uitoolkit/xptabcontrol.h"

#include <gtest/gtest.h>

#include <vector>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// What ShortName hands to the panel. It is a variable, not a literal, so a test can pose as
// another broker; SetUp puts DEMO back because the value would otherwise outlive the test.
std::string shortName = "DEMO";
int Load() { return 1; }
int ServerCount() { return 1; }
int ServerName(int, char* buffer, int size)
{
    std::snprintf(buffer, size_t(size), "演示");
    return 0;
}
int ShortName(char* buffer)
{
    if (buffer) std::snprintf(buffer, 16, "%s", shortName.c_str());
    return 0;
}
int FullName(char* buffer)
{
    std::snprintf(buffer, 256, "演示期货");
    return 0;
}
// Each of the three buffers may be null when the caller wants only some of the values. The account
// number is also the name of the folder that AccountFile makes, so the two must change together.
int Investor(char* name, char* account, char* password)
{
    if (name) name[0] = 0;
    if (account) std::snprintf(account, 16, "8800001");
    if (password) password[0] = 0;
    return 0;
}
int TradeDate(char* buffer)
{
    std::snprintf(buffer, 16, "20240131");
    return 0;
}
int CloseToday(const char*) { return 0; }
bool NoCFMMC() { return false; }
// Filled by position, so the order here must follow the fields of TradeLibraryCalls. It has static
// lifetime because InstallTradeLibrary is given its address and the panel calls through it for as
// long as a test runs.
const TradeLibraryCalls kLibrary{Load, ServerCount, ServerName, ShortName, FullName,
                                 Investor, TradeDate, CloseToday, NoCFMMC};

// Left, top, width and height, not right and bottom: {121, 0, 287, 218} ends at x = 408. The
// defaulted comparison and the stream operator below let EXPECT_EQ compare boxes and print them
// when they differ.
struct Box {
    int x, y, w, h;
    bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Box& r)
{
    return o << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}
// Coordinates are relative to the control's parent, so boxes are comparable only between controls
// that share one.
Box Of(TControl* c) { return {c->Left, c->Top, c->Width, c->Height}; }

class PanelLayout : public ::testing::Test {
protected:
    // The user folder, the library and fresh settings come before the panel is built, so nothing
    // it reads while starting comes from an earlier test. The closing layout and Drain leave the
    // queue empty; otherwise what that layout posted would count towards a test's first Drain.
    void SetUp() override
    {
        saved = UserFolder;
        SetUserFolder((tree.Path("user") + "/").c_str());
        InstallTradeLibrary(&kLibrary);
        shortName = "DEMO";
        TradeSettings = TTradeSettings();
        frame = std::make_unique<PanelFrame>();
        P().Panel7Resize();
        frame->Drain();
    }
    // The panel goes first, while the library and the folder it works with are still in place. The
    // rest is global state that the next test would inherit: the settings, and the login stage and
    // lock in the single TradeBook.
    void TearDown() override
    {
        frame.reset();
        InstallTradeLibrary(nullptr);
        SetUserFolder(saved.c_str());
        TradeSettings = TTradeSettings();
        TradeBook::Instance().Clear();
        TradeBook::Instance().locked = false;
        TradeBook::Instance().loginStage = 0;
        // The answerer set by the closing test refers to a vector local to that test's body, so it
        // must not stay in use once the body has returned.
        FailOnMessageBox();
    }
    TTradePanel& P() { return *frame->panel; }
    // The controls whose visibility is checked in every state, under the names Expected uses. A
    // part that Expected leaves out must be hidden, which is why XPTabControl5 and XPTabControl6
    // are listed although no state there places them. A name used only in Expected would go
    // unchecked.
    std::map<std::string, TControl*> Parts()
    {
        TTradePanel& p = P();
        return {{"XPTreeView1", p.XPTreeView1}, {"XPTabControl1", p.XPTabControl1}, {"PanelCmdBtn", p.PanelCmdBtn},
                {"XPButton48", p.XPButton48},   {"Panel1012", p.Panel1012},         {"Panel12", p.Panel12},
                {"PanelF22", p.PanelF22},       {"Panel4", p.Panel4},               {"Panel11", p.Panel11},
                {"Panel13", p.Panel13},         {"Panel21", p.Panel21},             {"PanelQueryPage", p.PanelQueryPage},
                {"XPTabControl3", p.XPTabControl3}, {"XPTabControl6", p.XPTabControl6}, {"Panel25", p.Panel25},
                {"XPTabControl5", p.XPTabControl5}};
    }
    // Floats the panel without its button, so the test picks the rectangle itself. The alignment
    // goes first: while it is alBottom the parent decides the position and width, and SetBounds
    // would not hold.
    void Float(int left, int top, int width, int height)
    {
        frame->panel7->Align = alNone;
        frame->panel7->SetBounds(left, top, width, height);
        frame->Drain();
    }
    std::string File(const char* relative) { return tree.Path(relative); }
    // The account's settings file, its folder made.
    std::string AccountFile()
    {
        std::filesystem::create_directories(tree.Path("user/8800001"));
        return tree.Path("user/8800001/Consign.ini");
    }
    // A missing file, section or key reads as an empty string, so a test expecting "0" also proves
    // that the key was written.
    std::string Key(const std::string& file, const char* section, const char* key)
    {
        char value[128] = {};
        GetPrivateProfileStringA(section, key, "", value, sizeof value, file.c_str());
        return value;
    }

    TempTree tree;
    std::string saved;
    std::unique_ptr<PanelFrame> frame;
};

// What the layout places, worked out by hand for a docked panel of
// 1000 x 300 and a floating one of 800 x 269 (tree 120 wide, strip 24 high,
// command column 20, collapse bar 8, quick-hand strip 56, splitter minimum
// 218).
std::map<std::string, Box> Expected(int state, int mode, bool docked)
{
    // Docked, the whole panel is free. Floating, a 3-pixel frame and a caption ending at y = 24
    // come off: 800 - 6 = 794 wide and 269 - 24 - 3 = 242 high.
    const Box whole = docked ? Box{0, 0, 1000, 300} : Box{3, 24, 794, 242};
    const Box nav = docked ? Box{0, 0, 120, 300} : Box{3, 24, 794, 24};
    const std::string navName = docked ? "XPTreeView1" : "XPTabControl1";
    // The command column ends at the right edge of the free area: 1000 - 20 = 980 docked, 797 - 20
    // = 777 floating. Floating it also starts below the tab strip, at 24 + 24 = 48, which leaves
    // 242 - 24 = 218.
    const Box cmd = docked ? Box{980, 0, 20, 300} : Box{777, 48, 20, 218};
    // A page starts one pixel past the navigation and runs one pixel under the command column: 121
    // + 860 = 981 against 980 docked, 4 + 774 = 778 against 777 floating.
    const Box page = docked ? Box{121, 0, 860, 300} : Box{4, 48, 774, 218};
    switch (state) {
    case 0:
    case 3:
    case 4:
    case 5: return {{"Panel11", whole}};
    case 1:
    case 2:
    case 7:
    case 8: return {{"Panel13", whole}};
    case 9: return {{"Panel21", whole}};
    // The command column without any navigation, so floating it keeps the full 242 pixels from y =
    // 24. Docked, the page stops short of the column, at 1 + 978 = 979; floating they touch at 3 +
    // 774 = 777.
    case 20:
        return docked ? std::map<std::string, Box>{{"Panel13", {1, 0, 978, 300}}, {"PanelCmdBtn", {980, 0, 20, 300}}}
                      : std::map<std::string, Box>{{"Panel13", {3, 24, 774, 242}}, {"PanelCmdBtn", {777, 24, 20, 242}}};
    case 16: return {{"PanelQueryPage", page}, {navName, nav}, {"PanelCmdBtn", cmd}};
    case 17: return {{"XPTabControl3", page}, {navName, nav}, {"PanelCmdBtn", cmd}};
    case 19: return {{"Panel25", page}, {navName, nav}, {"PanelCmdBtn", cmd}};
    case 12:
    case 13:
    case 14:
    case 15:
    case 22: {
        std::map<std::string, Box> m{{navName, nav}, {"PanelCmdBtn", cmd}};
        // From left to right: order panel, collapse bar, lists. The bar overlaps the panel's last
        // pixel (121 + 287 = 408, bar at 407), and the lists start one pixel after it, at 407 + 8
        // + 1 = 416, ending at 979, just short of the column.
        if (mode == 0) {
            m["Panel1012"] = docked ? Box{121, 0, 287, 218} : Box{4, 48, 287, 218};
            m["XPButton48"] = docked ? Box{407, -1, 8, 219} : Box{290, 47, 8, 219};
            m["Panel4"] = docked ? Box{416, 0, 563, 300} : Box{299, 48, 477, 218};
        } else if (mode == 1) {
            m["Panel12"] = docked ? Box{685, 0, 287, 218} : Box{482, 48, 287, 218};
            m["XPButton48"] = docked ? Box{972, -1, 8, 219} : Box{769, 47, 8, 219};
            m["Panel4"] = docked ? Box{120, 0, 563, 300} : Box{3, 48, 477, 218};
        } else {
            m["PanelF22"] = docked ? Box{120, 0, 858, 56} : Box{3, 48, 772, 56};
            m["Panel4"] = docked ? Box{122, 56, 858, 244} : Box{5, 104, 772, 159};
        }
        return m;
    }
    // Reached by 6, 10, 11, 18 and 21. The empty map cannot be mistaken for a layout, since each
    // placed state names at least one part.
    default: return {};  // no placement: the panel stays as it was
    }
}

// Maps a state to its position in the tree and in the tab strip, which share one numbering. The
// order is not that of the states: 22 comes between 15 and 16, and 19 before 17. Item 6 belongs to
// no state here, and -1 means that the selection is not checked.
int NavigationItem(int state)
{
    switch (state) {
    case 12: return 0;
    case 13: return 1;
    case 14: return 2;
    case 15: return 3;
    case 22: return 4;
    case 16: return 5;
    case 19: return 7;
    case 17: return 8;
    default: return -1;
    }
}

}  // namespace

TEST_F(PanelLayout, EveryStateAndModeDockedAndFloatingPlacesThePartsSelectsTheItemAndPostsOnce)
{
    // The layout selects the tree item and the tab itself. If that fired the change handlers it
    // would navigate again from inside a layout, so counters replace the handlers and must still
    // read zero at the end.
    int navigations = 0;
    P().XPTreeView1->OnChange = [&](TObject*, TTreeNode*) { ++navigations; };
    P().XPTreeView1->OnChanging = [&](TObject*, TTreeNode*, bool&) { ++navigations; };
    P().XPTabControl1->OnChange = [&](TObject*) { ++navigations; };
    // Docked has to come first, because Float is not undone within the test.
    for (bool docked : {true, false}) {
        if (!docked) Float(50, 60, 800, 269);
        for (int mode = 0; mode <= 2; ++mode) {
            TradeSettings.OrderPanelMode = mode;
            // Holds the latest real placement for the states that place nothing. It starts empty
            // for each mode, which works because state 0 always has a placement.
            std::map<std::string, Box> last;
            for (int state = 0; state <= 22; ++state) {
                SCOPED_TRACE("docked " + std::to_string(docked) + " mode " + std::to_string(mode) + " state " +
                             std::to_string(state));
                P().SetTradeState(state);
                P().Panel7Resize();
                // Drained after each layout, so a second post, or none, is pinned to the state
                // that caused it.
                EXPECT_EQ(frame->Drain(), 1);
                std::map<std::string, Box> expected = Expected(state, mode, docked);
                // State 6, for example, must still show Panel11 over the whole area, as state 5
                // left it.
                if (expected.empty()) expected = last;
                last = expected;
                // Checks both ways: a part in the map must be visible and in its exact place, any
                // other part must be hidden. The rectangle of a hidden part is ignored.
                for (auto& [name, control] : Parts()) {
                    const auto want = expected.find(name);
                    EXPECT_EQ(bool(control->Visible), want != expected.end()) << name;
                    if (want != expected.end()) {
                        EXPECT_EQ(Of(control), want->second) << name;
                    }
                }
                const int item = NavigationItem(state);
                if (item >= 0) {
                    TTreeNode* selected = P().XPTreeView1->Selected;
                    ASSERT_NE(selected, nullptr);
                    EXPECT_EQ(selected->AbsoluteIndex, item);
                    EXPECT_EQ(P().XPTabControl1->TabIndex, item);
                }
            }
        }
    }
    EXPECT_EQ(navigations, 0);
    // The handlers are back once the layouts are done.
    EXPECT_TRUE(bool(P().XPTreeView1->OnChange));
    EXPECT_TRUE(bool(P().XPTabControl1->OnChange));
}

TEST_F(PanelLayout, CollapsedNormalPanelLeavesTheBarAndTheListsFromTheLeft)
{
    // A Tag of 1 on the bar is the collapsed state, set directly here instead of by a click. The
    // layout reads it on the next Panel7Resize.
    P().XPButton48->Tag = 1;
    P().SetTradeState(12);
    P().Panel7Resize();
    EXPECT_FALSE(P().Panel1012->Visible);
    EXPECT_EQ(Of(P().XPButton48), (Box{120, -1, 8, 219}));
    // The bar moves up against the tree and the lists take over the order panel's room: left 129,
    // width 850, so they end at 979, as they do with the panel open.
    EXPECT_EQ(Of(P().Panel4), (Box{120 + 8 + 1, 0, 1000 - 120 - 8 - 20 - 2, 300}));
    EXPECT_EQ(std::string(AnsiString(P().XPButton48->Hint).c_str()), "显示");
    // Logged out again, the collapse bar goes with the page.
    P().SetTradeState(0);
    P().Panel7Resize();
    EXPECT_FALSE(P().XPButton48->Visible);
    EXPECT_TRUE(P().Panel11->Visible);
}

// Follows one float and close through the control bounds, the settings in memory and both settings
// files. The stored width of 150 is refused as too small, so the panel opens at 800 x 269, centred
// in a host of 1000 x 700, which gives 100 and 215 with the half pixel dropped.
TEST_F(PanelLayout, FloatingOpensCentredForAStoredPlaceTooSmallAndClosingDocksKeepingTheFlag)
{
    const std::string own = AccountFile();
    WriteBytes(own, "[UI]\r\nFloatPos=0,0,150,300\r\n");
    // Turned on so that the quick-deal panel has a reason to show: it must appear with the
    // floating panel and go again when the panel docks.
    TradeSettings.QuickDeal = true;
    P().SetTradeState(12);
    P().Panel7Resize();
    // The float button, clicked as a user does.
    wintest::Click(P().XPButtonCmdFloat->GetHandle(), 5, 5);
    EXPECT_NE(frame->panel7->Align, alBottom);
    EXPECT_EQ(Of(frame->panel7), (Box{(1000 - 800) / 2, (700 - 269) / 2, 800, 269}));
    EXPECT_FALSE(frame->splitter->Visible);
    EXPECT_TRUE(P().PanelQuickDeal->Visible);
    EXPECT_EQ(Key(own, "Script", "FloatUI"), "1");
    // The docked height is saved on floating, both for the account and in the shared file, since
    // the floating size then replaces it and docking needs it again.
    EXPECT_EQ(Key(own, "UI", "WndHeight"), "300");
    EXPECT_EQ(Key(File("user/Consign.ini"), "UI", "WndHeight"), "300");
    // Floating, the pages take the strip below the caption.
    EXPECT_TRUE(P().XPTabControl1->Visible);
    EXPECT_FALSE(P().XPTreeView1->Visible);

    // Closing while logged in asks; closing docks without clearing the flag.
    std::vector<std::string> boxes;
    SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
        boxes.push_back(c.caption + "|" + c.text);
        return IDYES;
    });
    // The question is asked only while logged in, so the state is confirmed before the close.
    ASSERT_EQ(P().TradeState(), 12);
    P().OnTradeCloseClick(nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"确认|关闭交易系统？  "}));
    EXPECT_EQ(frame->panel7->Align, alBottom);
    EXPECT_EQ(frame->panel7->Height, 300);
    EXPECT_TRUE(frame->splitter->Visible);
    EXPECT_FALSE(P().PanelQuickDeal->Visible);
    // Closing docks the panel for now but leaves the user's choice to float as it was, in memory
    // and in the file. Pressing the float button again is what clears it, as the next test shows.
    EXPECT_TRUE(TradeSettings.FloatUI);
    EXPECT_EQ(Key(own, "Script", "FloatUI"), "1");
    // Left, top, width and height of the floating window as it was closed, in place of the
    // unusable entry the file began with.
    EXPECT_EQ(Key(own, "UI", "FloatPos"), "100,215,800,269");
    EXPECT_EQ(P().TradeState(), 0);
    EXPECT_TRUE(P().Panel11->Visible);
    EXPECT_EQ(frame->host.titles.size(), 1u);
}

TEST_F(PanelLayout, FloatButtonAgainDocksAndClearsTheFlag)
{
    const std::string own = AccountFile();
    // The place is large enough to be used as it stands. WndHeight is deliberately not the panel's
    // real 300: getting 300 back after docking shows that floating overwrote the 250.
    WriteBytes(own, "[UI]\r\nFloatPos=100,80,600,300\r\nWndHeight=250\r\n");
    P().SetTradeState(12);
    P().Panel7Resize();
    P().OnTradeFloatClick(P().XPButtonCmdFloat);
    EXPECT_EQ(Of(frame->panel7), (Box{100, 80, 600, 300}));
    P().OnTradeFloatClick(P().XPButtonCmdFloat);
    EXPECT_FALSE(TradeSettings.FloatUI);
    EXPECT_EQ(Key(own, "Script", "FloatUI"), "0");
    EXPECT_EQ(frame->panel7->Align, alBottom);
    // The docked height written when it floated comes back.
    EXPECT_EQ(frame->panel7->Height, 300);
    EXPECT_EQ(Key(own, "UI", "FloatPos"), "100,80,600,300");
}

TEST_F(PanelLayout, FloatingFrameHitTestCursorAndSizingThroughTheInputPath)
{
    P().OnTradeFloatClick(P().XPButtonCmdFloat);
    // The points below are worked out for 800 x 269, the size taken when no place is stored, so
    // another size would make them meaningless.
    ASSERT_EQ(frame->panel7->Width, 800);
    const HWND h = frame->panel7->GetHandle();
    struct Point {
        int x, y;
        LRESULT code;
    };
    // Pairs around each boundary of the 3-pixel frame. Row 2 is still frame and row 3 is caption;
    // row 23 is the last of the caption and 24 the first of the client area; (796,265) is the last
    // client pixel before the frame at 797 and 266.
    const Point points[] = {{0, 0, HTTOPLEFT},       {400, 2, HTTOP},        {797, 1, HTTOPRIGHT},
                            {2, 100, HTLEFT},        {797, 100, HTRIGHT},    {0, 268, HTBOTTOMLEFT},
                            {400, 266, HTBOTTOM},    {799, 268, HTBOTTOMRIGHT}, {3, 3, HTCAPTION},
                            {400, 23, HTCAPTION},    {400, 24, HTCLIENT},    {796, 265, HTCLIENT}};
    for (const Point& p : points) {
        POINT s{p.x, p.y};
        // WM_NCHITTEST carries screen coordinates, while the points are written relative to the
        // panel.
        ClientToScreen(h, &s);
        EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y)), p.code) << p.x << "," << p.y;
    }
    // Dragging the bottom-right corner far inwards stops at the least size.
    wintest::MouseDown(h, 799, 268);
    // Followed to the letter, the drag would leave about 11 x 11 pixels: 800 - 789 and 269 - 258.
    wintest::MouseMove(h, 10, 10, MK_LBUTTON);
    wintest::MouseUp(h, 10, 10);
    EXPECT_EQ(frame->panel7->Width, 320);
    EXPECT_EQ(frame->panel7->Height, 265);
    // Docked, the panel is plain client area.
    P().OnTradeFloatClick(P().XPButtonCmdFloat);
    // A point inside what was the frame while floating, so a hit test that forgot to look at the
    // docking would answer with a sizing code.
    POINT s{1, 1};
    ClientToScreen(h, &s);
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y)), HTCLIENT);
}

// The splitter's Tag carries the connection state for both places: the splitter paints it when
// docked, and the floating caption reads the same Tag.
TEST_F(PanelLayout, ConnectionStatesPaintTheirRedTextsOnTheSplitterAndTheFloatingCaption)
{
    struct Case {
        intptr_t state;
        const char* text;
    };
    const Case cases[] = {{-1, "交易服务器已断开。正在自动重连，请等待..."},
                          {-2, "您已被交易服务器断开。"},
                          {-3, "重新登录时出现错误。"}};
    frame->splitter->Height = 22;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        frame->splitter->Tag = c.state;
        // A new recording for each case, so that the count of drawing calls covers one paint only.
        HDC dc = wintest::CreateRecordingDC(1000, 22);
        P().Splitter2Paint(frame->splitter, dc);
        const std::vector<std::string> drawn = wintest::RecordedDrawing(dc);
        ASSERT_EQ(drawn.size(), 1u);
        // Finding the text at position 0 makes this a prefix test. It fixes the rectangle, 998
        // being the width less 2, and leaves the flags that follow it open.
        EXPECT_EQ(drawn[0].rfind("DrawText 0,0,998,22 ", 0), 0u) << Readable(drawn[0]);
        EXPECT_NE(drawn[0].find(std::string("\"") + c.text + "\" colour=#FF0000"), std::string::npos)
            << Readable(drawn[0]);
        DeleteDC(dc);
    }
    // Connected: nothing on the splitter.
    frame->splitter->Tag = 0;
    HDC dc = wintest::CreateRecordingDC(1000, 22);
    P().Splitter2Paint(frame->splitter, dc);
    EXPECT_TRUE(wintest::RecordedDrawing(dc).empty());
    DeleteDC(dc);

    // The floating caption: the frame, the strip and the text.
    Float(10, 10, 800, 269);
    // One broken and one healthy state: the caption shows the red message in the first and the
    // white program title in the second. The splitter, by contrast, draws nothing when connected.
    for (intptr_t state : {intptr_t(-2), intptr_t(0)}) {
        frame->splitter->Tag = state;
        HDC caption = wintest::CreateRecordingDC(800, 269);
        RECT r{0, 0, 800, 269};
        P().Panel7Draw(frame->panel7, caption, &r);
        const std::vector<std::string> drawn = wintest::RecordedDrawing(caption);
        // Three nested one-pixel frames, the caption strip, one call whose content is not checked,
        // and the text last so that it lies on top of the strip.
        ASSERT_EQ(drawn.size(), 6u);
        EXPECT_EQ(drawn[0], "FrameRect 0,0 800,269 #00138C");
        EXPECT_EQ(drawn[1], "FrameRect 1,1 799,268 #001EA0");
        EXPECT_EQ(drawn[2], "FrameRect 2,2 798,267 #0048F1");
        EXPECT_EQ(drawn[3], "FillRect 3,3 797,24 #0048F1");
        const std::string text = state < 0 ? "\"您已被交易服务器断开。\" colour=#FF0000" : "\"澄岚智析\" colour=#FFFFFF";
        EXPECT_NE(drawn[5].find(text), std::string::npos) << Readable(drawn[5]);
        DeleteDC(caption);
    }
}

TEST_F(PanelLayout, TradePageBlocksFollowTheLayoutFlagsAndTheRatio)
{
    P().SetTradeState(12);
    // Reads each block's own flag and collects names in a set, so the order in which a case lists
    // its blocks does not matter.
    auto shown = [&] {
        std::set<std::string> s;
        for (TControl* c : std::initializer_list<TControl*>{P().OwnerDrawPanel3, P().OwnerDrawPanel2, P().Panel14,
                                                            P().XPTabControl4})
            if (c->Visible) s.insert(AnsiString(c->Name).c_str());
        return s;
    };
    // Panel4 is 563 x 300 on the docked normal page.
    struct Case {
        bool left;
        int first, second;
        int32_t ratio;
        std::set<std::string> visible;
        Box positions;
    };
    // Left selects side by side instead of one above the other. The two numbers pick the blocks: 0
    // is OwnerDrawPanel3, 1 OwnerDrawPanel2, 2 Panel14 and 3 XPTabControl4. The same number twice
    // means one block alone. A lower block ends at the bottom edge, so a height of 147 starts at
    // 153.
    const Case cases[] = {
        // Alone: the positions block, sized by the ratio rule, fills nothing else.
        {false, 0, 0, 500000, {"OwnerDrawPanel3"}, {0, 300 - 147, 563, 147}},
        {true, 0, 0, 500000, {"OwnerDrawPanel3"}, {0, 0, 460, 300}},
        // Above and below: the second block gets the ratio's rest; 0 gives 86.
        {false, 1, 0, 500000, {"OwnerDrawPanel2", "OwnerDrawPanel3"}, {0, 300 - 147, 563, 147}},
        {false, 1, 0, 990000, {"OwnerDrawPanel2", "OwnerDrawPanel3"}, {0, 300 - 86, 563, 86}},
        // Side by side: the positions block keeps 460 pixels.
        {true, 0, 1, 500000, {"OwnerDrawPanel3", "OwnerDrawPanel2"}, {0, 0, 460, 300}},
        // A value outside 0-3 names no block.
        {false, 7, 0, 500000, {"OwnerDrawPanel3"}, {0, 300 - 147, 563, 147}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.first) + "/" + std::to_string(c.second));
        TradeSettings.Left = c.left;
        TradeSettings.LayOut1 = c.first;
        TradeSettings.LayOut2 = c.second;
        // Both ratios get the same value, so a case need not say which of them its direction uses.
        P().PositionSplitRatio = c.ratio;
        P().PositionSplitRatioWidth = c.ratio;
        P().Panel7Resize();
        // The expected boxes are relative to Panel4 and worked out for this size; with another
        // one, every check after it would mislead.
        ASSERT_EQ(Of(P().Panel4), (Box{416, 0, 563, 300}));
        EXPECT_EQ(shown(), c.visible);
        EXPECT_EQ(Of(P().OwnerDrawPanel3), c.positions);
    }
    // The lists' own pages: one block fills the area.
    struct Page {
        int state;
        TControl* block;
    };
    // The flags of the last case, 7 and 0, are still set, so this also shows that a list's own
    // page ignores them.
    for (Page page : {Page{13, P().OwnerDrawPanel2}, Page{14, P().Panel14}, Page{15, P().OwnerDrawPanel3},
                      Page{22, P().XPTabControl4}}) {
        P().SetTradeState(page.state);
        P().Panel7Resize();
        EXPECT_EQ(shown(), std::set<std::string>{AnsiString(page.block->Name).c_str()});
        EXPECT_EQ(Of(page.block), (Box{0, 0, 563, 300}));
        EXPECT_FALSE(P().Splitter3->Visible);
    }
}

// A drag is kept as a ratio and turned back into pixels by the next layout. The uneven sizes would
// show a rounding loss of a single pixel, which would make the split creep a little with each
// layout.
TEST_F(PanelLayout, ADraggedSplitComesBackAtTheNextLayoutWhicheverBlockIsFirst)
{
    struct Case {
        bool left;
        int first, second;
        int dragged;  // the size the drag left: second block height, or first block width
    };
    const Case cases[] = {{false, 1, 0, 101}, {false, 0, 1, 173}, {true, 1, 0, 97}, {true, 2, 3, 333}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.first) + "/" + std::to_string(c.second));
        TradeSettings.Left = c.left;
        TradeSettings.LayOut1 = c.first;
        TradeSettings.LayOut2 = c.second;
        P().SetTradeState(12);
        P().Panel7Resize();
        // Indexed by the layout numbers, so this order must match what LayOut1 and LayOut2 mean.
        TWinControl* blocks[4] = {P().OwnerDrawPanel3, P().OwnerDrawPanel2, P().Panel14, P().XPTabControl4};
        // Side by side the first block holds the dragged width; one above the other the second
        // holds the dragged height. The remaining block takes what is left.
        TWinControl* moved = c.left ? blocks[c.first] : blocks[c.second];
        // The splitter's drag resizes the block beside it, then tells.
        if (c.left) moved->Width = c.dragged;
        else moved->Height = c.dragged;
        P().Splitter3Moved(P().Splitter3);
        P().Panel7Resize();
        EXPECT_EQ(c.left ? int(moved->Width) : int(moved->Height), c.dragged);
    }
}

TEST_F(PanelLayout, MessagePageAndCheckListPlaceTheirButtons)
{
    P().SetTradeState(2);
    P().Panel7Resize();
    P().Panel13Resize();
    EXPECT_EQ(Of(P().XPRichEdit1), (Box{0, 0, 1000, 269}));
    // The two buttons are centred as a pair 141 wide: 859 / 2 gives 429 for the first, and the
    // second starts 71 further on, at 500. In state 20 only XPButton19 is left and is centred by
    // its own width.
    EXPECT_EQ(P().XPButton19->Left, (1000 - 141) / 2);
    EXPECT_EQ(P().XPButton18->Left, (1000 - 141) / 2 + 71);
    EXPECT_EQ(P().XPButton19->Top, 273);
    EXPECT_TRUE(P().XPButton18->Visible);
    P().SetTradeState(20);
    P().Panel7Resize();
    P().Panel13Resize();
    EXPECT_FALSE(P().XPButton18->Visible);
    EXPECT_EQ(P().XPButton19->Left, (978 - P().XPButton19->Width) / 2);

    // One width on each side of 841, where the label goes from two lines to one. The list gives up
    // 12 pixels at the top for the second line but ends at 266 either way (26 + 240 or 38 + 228),
    // 4 above the buttons.
    for (int width : {1000, 700}) {
        P().Panel21->SetBounds(0, 0, width, 300);
        P().Panel21Resize();
        const bool wide = width > 841;
        EXPECT_EQ(P().Label47->Height, wide ? 12 : 24);
        EXPECT_EQ(Of(P().XPListView5), (Box{P().XPListView5->Left, wide ? 26 : 38, width - 16, 300 - 72 + (wide ? 12 : 0)}));
        EXPECT_EQ(P().XPButton51->Top, 270);
        EXPECT_EQ(P().XPButton50->Left + P().XPButton50->Width, width / 2 - 2);
        EXPECT_EQ(P().XPButton52->Left, width / 2 + 1);
    }
}

namespace {
// Shown on screen: the control and every parent up to the panel visible.
bool Showing(TControl* c)
{
    for (; c; c = c->Parent)
        if (!c->Visible) return false;
    return true;
}
}  // namespace

TEST_F(PanelLayout, OrderControlsShowOnlyWithTheirPanelAndFitItAtTheLeastHeight)
{
    TTradePanel& p = P();
    const std::vector<TControl*> normal{p.ComboBox1001, p.ComboBoxHedge2, p.ComboBox1002, p.ComboBox1005, p.XPEdit1001,
                                        p.XPEdit1002,   p.XPButton1032,   p.XPButton1033, p.XPButton1026, p.XPButton128};
    const std::vector<TControl*> keyboard{p.ComboBox1, p.ComboBoxHedge, p.ComboBox5,  p.XPEdit2,    p.XPEdit1,
                                          p.XPEdit6,   p.OwnerDrawPanel1, p.XPButton32, p.XPButton38, p.XPButton58};
    // With its own flag set, whether the button shows depends only on the page it sits on.
    p.XPButtonCFMMC->Visible = true;  // a library with the margin-centre query
    for (int mode : {int(omNormal), int(omKeyboard)}) {
        TradeSettings.OrderPanelMode = mode;
        for (int state : {tsLogin, tsSettlement, tsBrokerNote, tsBrokerNotice, tsCheckList, tsPageTrade, tsPageQuery,
                          tsScriptProgress}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " state " + std::to_string(state));
            p.SetTradeState(state);
            p.Panel7Resize();
            // Pages laid over the order area (the broker's notice, the check
            // list, the login) leave no order control on top of them.
            const bool orderPage = state == tsPageTrade;
            for (TControl* c : normal) EXPECT_EQ(Showing(c), orderPage && mode == omNormal) << AnsiString(c->Name).c_str();
            for (TControl* c : keyboard) EXPECT_EQ(Showing(c), orderPage && mode == omKeyboard) << AnsiString(c->Name).c_str();
            EXPECT_EQ(Showing(p.XPButtonCFMMC), state == tsPageQuery);
        }
        // On the trading page every control of the mode lies inside its
        // panel, as high as the panel's least height.
        TWinControl* panel = mode == omNormal ? static_cast<TWinControl*>(p.Panel1012) : p.Panel12;
        ASSERT_EQ(panel->Height, p.SplitterMinSize());
        for (TControl* c : mode == omNormal ? normal : keyboard) {
            SCOPED_TRACE(AnsiString(c->Name).c_str());
            TControl* top = c;
            int x = 0, y = 0;
            // Adds up offsets until a direct child of the panel is reached, whose own offset is
            // added after the loop. A control at (10,5) in a group at (20,30) comes to (30,35).
            // The control must lie somewhere under the panel, or the walk runs past the last
            // parent.
            for (; top->Parent != panel; top = top->Parent) {
                x += top->Left;
                y += top->Top;
            }
            x += top->Left;
            y += top->Top;
            EXPECT_GE(x, 0);
            EXPECT_GE(y, 0);
            EXPECT_LE(x + c->Width, panel->Width);
            EXPECT_LE(y + c->Height, panel->Height);
        }
    }
}

TEST_F(PanelLayout, NavigationTreeRowsAreAtLeastAsHighAsTheirText)
{
    TTradePanel& p = P();
    p.SetTradeState(tsPageTrade);
    p.Panel7Resize();
    frame->Drain();
    TXPTreeView* tree = p.XPTreeView1;
    ASSERT_TRUE(tree->Visible);
    ASSERT_GE(tree->Items->GetCount(), 2);
    // The panel's own face first, then a larger one set on the filled tree.
    for (int height : {int(tree->Font->Height), -20}) {
        tree->Font->Height = height;
        frame->Drain();
        const TRect first = tree->Items->Item(0)->DisplayRect(true);
        const TRect second = tree->Items->Item(1)->DisplayRect(true);
        HDC dc = GetDC(tree->GetHandle());
        // A fresh device context holds the system font; without selecting the tree's own, the text
        // would be measured in the wrong face.
        HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(tree->GetHandle(), WM_GETFONT, 0, 0)));
        SIZE text{};
        GetTextExtentPoint32A(dc, "交易", 4, &text);
        SelectObject(dc, old);
        ReleaseDC(tree->GetHandle(), dc);
        // Proves that the measurement used the requested font, since otherwise the row check after
        // it could pass for too small a text.
        EXPECT_GE(text.cy, std::abs(height)) << height;
        // The distance between the tops of two neighbouring rows is the row height.
        EXPECT_GE(second.top - first.top, text.cy) << height;
    }
}

TEST_F(PanelLayout, TheFourCommandButtonsShowFourDifferentPictures)
{
    TTradePanel& p = P();
    p.SetTradeState(tsPageTrade);
    p.Panel7Resize();
    frame->Drain();
    TXPButton* const buttons[4] = {p.XPButtonCmdClose, p.XPButtonCmdFloat, p.XPButtonCmdMinimize, p.XPButtonCmdLock};
    std::vector<wintest::Image> images(4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(AnsiString(buttons[i]->Name).c_str());
        ASSERT_TRUE(Showing(buttons[i]));
        ASSERT_TRUE(wintest::GrabWindow(buttons[i]->GetHandle(), &images[i]));
        int ink = 0;
        // Only the inner 14 x 14 pixels count, so that a dark button border is not taken for a
        // picture. A pixel is ink when all three channels are below 100.
        for (int y = 3; y < 17; ++y)
            for (int x = 3; x < 17; ++x) {
                const COLORREF c = images[i].Colour(x, y);
                if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) ++ink;
            }
        EXPECT_GE(ink, 12) << "a picture is drawn";
    }
    // Compares each of the six pairs once, over 20 x 20 pixels. Asking for at least 10 different
    // pixels keeps a stray one from passing for a different picture.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            int differing = 0;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) differing += images[i].Colour(x, y) != images[j].Colour(x, y);
            EXPECT_GE(differing, 10) << i << " and " << j;
        }
}

TEST_F(PanelLayout, QuickHandValuesStandAfterTheirCaptions)
{
    TTradePanel& p = P();
    struct Case {
        const char* caption;
        TLabel* value;
    } cases[] = {{"可用资金:", p.LabelF65}, {"可    开:", p.LabelF66}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TLabel* caption = nullptr;
        // The caption is looked up by its exact text among the children of PanelF29, spaces
        // included, so rewording it on the panel means changing the case as well.
        for (int i = 0; i < p.PanelF29->ControlCount(); ++i)
            if (auto* l = dynamic_cast<TLabel*>(p.PanelF29->Controls(i)); l && std::string(l->Caption.c_str()) == c.caption) caption = l;
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->Top, c.value->Top) << "one row";
        EXPECT_LE(caption->Left + caption->Width, c.value->Left) << "the value after its caption";
        // Left and Top can be compared only within one parent, so the checks above depend on this
        // one.
        EXPECT_EQ(c.value->Parent, p.PanelF29);
    }
}
