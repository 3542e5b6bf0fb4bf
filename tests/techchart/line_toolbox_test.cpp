// The drawing-tool palette over a real K-line chart with a stand-in main
// window: the selected tool, "全部删除" and its question, the time-cycle
// switch, snapping written to the settings, closing, the focus rules and the
// glyphs.
#include "tech_fixture.h"

#include "foundation/configure_mgr.h"
#include "platform/testing.h"
#include "platform/windows/msgbox.h"
#include "techchart/line_kinds.h"
#include "techchart/line_toolbox.h"
#include "test_support.h"
#include "uitoolkit/xpbutton.h"
#include "vcl/menus.h"

#include <set>
#include <string>
#include <vector>

using namespace tech_fixture;
using testing_support::Readable;

namespace {

// Expected literals go through Readable as well, so both sides of a comparison have the same form.
std::string Txt(const AnsiString& s) { return Readable(std::string(s.c_str())); }

// Stands in for the main window. A test sets main, active, charts and palette as the palette's
// surroundings, and reads tool, raised and toggled to see what the palette asked for; a tool of -1
// means none is selected.
class StandInFrame : public LineToolHost {
public:
    HWND MainWindowHandle() override { return main; }
    int32_t SelectedLineTool() override { return tool; }
    void SetSelectedLineTool(int32_t t) override { tool = t; }
    TTechForm* ActiveKLineChart() override { return active; }
    std::vector<TTechForm*> PageKLineCharts() override { return charts; }
    void RaiseDrawingButton() override { ++raised; }
    void ToggleDrawingTools() override { ++toggled; }
    TLineToolBox* Palette() override { return palette; }
    HWND main = nullptr;
    int32_t tool = -1;
    TTechForm* active = nullptr;
    std::vector<TTechForm*> charts;
    int raised = 0, toggled = 0;
    TLineToolBox* palette = nullptr;
};

class Palette : public ChartTree {
protected:
    void SetUp() override
    {
        ChartTree::SetUp();
        SetLineToolHost(&host);
        // Message boxes are answered here without being shown, and each is kept as "caption|text".
        // The answer is read when the box is raised, so a test can change it between two presses.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(Readable(c.caption + "|" + c.text));
            flags = c.flags;
            return answer;
        });
        // Without an owner nothing else frees the palette, so TearDown deletes it. That also holds
        // for a test that has set host.palette to null, since box still points to it.
        box = new TLineToolBox(nullptr);
        host.palette = box;
    }
    void TearDown() override
    {
        delete box;
        SetLineToolHost(nullptr);
        // The handler is static and would otherwise stay installed for the next test.
        TLineToolBox::DeleteAllLines = nullptr;
        // Replaces the answerer, which captured this fixture and must not be called after it is
        // gone.
        testing_support::FailOnMessageBox();
        ChartTree::TearDown();
    }
    // Tool codes start at 1, the button array at 0.
    TSpeedButton* B(int code) { return box->buttons[code - 1]; }
    void Press(int code) { wintest::Click(B(code)->Handle, 5, 5); }

    StandInFrame host;
    TLineToolBox* box = nullptr;
    std::vector<std::string> boxes;
    UINT flags = 0;
    // With No as the default, a test has to ask for a deletion explicitly.
    int answer = IDNO;
};

TEST_F(Palette, ButtonsSitInTheirPlacesWithTheirHintsAndGroups)
{
    EXPECT_EQ(Txt(box->Caption), Readable("画线"));
    EXPECT_EQ(box->ClientWidth, 115);
    EXPECT_EQ(box->ClientHeight, 280);
    struct Case {
        int code, left, top, width, group;
        const char* hint;
    };
    // Columns and rows are 26 pixels apart, a button of 25 and a gap of 1, so the wide button 19
    // spans two columns: 25 + 1 + 25 = 51. Codes do not follow the positions: 29 stands above 15.
    // Group 7 holds the tools that exclude each other, 28 has a group to itself, and in group 0 a
    // speed button does not stay down.
    for (const Case c : {Case{1, 0, 0, 25, 7, "两点直线"}, Case{29, 52, 104, 25, 7, "复杂百分比"},
                         Case{15, 26, 156, 25, 7, "文字"}, Case{28, 52, 156, 25, 1, "螺历"},
                         Case{18, 0, 234, 25, 7, "删除画线"}, Case{19, 26, 234, 51, 0, "全部删除"},
                         Case{21, 52, 208, 25, 7, "左下箭头"}}) {
        TSpeedButton* b = B(c.code);
        EXPECT_EQ(b->Left, c.left) << c.code;
        EXPECT_EQ(b->Top, c.top) << c.code;
        EXPECT_EQ(b->Width, c.width) << c.code;
        EXPECT_EQ(b->GroupIndex, c.group) << c.code;
        EXPECT_EQ(b->Tag, c.code);
        EXPECT_TRUE(b->Flat);
        EXPECT_EQ(Txt(b->Hint), Readable(c.hint));
        EXPECT_EQ(b->GetGlyph()->GetWidth(), 25);
    }
    EXPECT_EQ(Txt(box->XPCheckBox1->Caption), Readable("自动吸附"));
}

TEST_F(Palette, ToolButtonsSelectOneToolAndAPressedOneClickedAgainSelectsNone)
{
    box->Show();
    Press(5);
    EXPECT_EQ(host.tool, 5);
    Press(1);
    EXPECT_EQ(host.tool, 1);
    // Nothing releases button 5 directly; it comes up because button 1 went down in the same
    // group.
    EXPECT_FALSE(B(5)->Down);
    Press(1);
    EXPECT_EQ(host.tool, -1);
    EXPECT_FALSE(B(1)->Down);
    // Releasing puts up the selected tool's button and leaves the tool.
    Press(15);
    // Unlike a second click, which sets the tool to -1, this changes only the button's look.
    box->ReleaseToolButton();
    EXPECT_FALSE(B(15)->Down);
    EXPECT_EQ(host.tool, 15);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Palette, DeleteAllAsksNeverStaysDownAndDeletesTheActiveChartsObjects)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 20));
    TTechForm* v = Open(cu, 400, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    box->Show();
    // Fills the chart's slots and count by hand. The deletion has to reset both, which is why the
    // count and the first slot are checked after Yes.
    auto addLines = [v] {
        for (int i = 0; i < 3; ++i) v->lines[i] = CreateLineObject(LK_HORIZONTAL);
        v->lineCount = 3;
    };
    addLines();
    // No chart: no question.
    Press(19);
    EXPECT_TRUE(boxes.empty());
    host.active = v;
    answer = IDNO;
    Press(19);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Readable("确认|删除所有的自画线吗？  "));
    EXPECT_EQ(flags, UINT(MB_YESNO | MB_ICONQUESTION | MB_TOPMOST));
    EXPECT_FALSE(B(19)->Down);
    EXPECT_EQ(host.tool, -1);
    EXPECT_EQ(v->lineCount, 3u) << "No keeps them";
    answer = IDYES;
    Press(19);
    EXPECT_EQ(v->lineCount, 0u);
    EXPECT_EQ(v->lines[0], nullptr);
    // The chart's own delete, once installed, is the one used.
    static TTechForm* deleted = nullptr;
    TLineToolBox::DeleteAllLines = [](TTechForm* chart) { deleted = chart; };
    // The answer is still Yes and the chart has no lines left, yet the installed handler is called
    // with it.
    Press(19);
    EXPECT_EQ(deleted, v);
}

TEST_F(Palette, CycleTableSwitchFollowsItsButtonOnTheActiveChart)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 20));
    TTechForm* v = Open(cu, 400, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    box->Show();
    Press(28);
    EXPECT_TRUE(B(28)->Down) << "its own group";
    // The button went down without a chart to act on, so button and chart now disagree.
    EXPECT_EQ(v->cycleTableShown, 0) << "no active chart";
    host.active = v;
    Press(28);
    // The first of these two presses lets the button up and the second puts it down again. The
    // chart takes the button's state, not a toggle of its own, and so ends at 1.
    Press(28);
    EXPECT_EQ(v->cycleTableShown, 1);
    Press(3);
    EXPECT_TRUE(B(28)->Down) << "a tool leaves the switch alone";
    Press(28);
    EXPECT_EQ(v->cycleTableShown, 0);
}

TEST_F(Palette, SnappingIsWrittenAndReadAndAClosedPaletteSnaps)
{
    ConfigureMgr* settings = ConfigureMgr::Instance();
    EXPECT_TRUE(box->XPCheckBox1->Checked) << "default 1";
    box->Show();
    wintest::Click(box->XPCheckBox1->Handle, 5, 5);
    // The default passed is the opposite of the expected value, here and in the later read, so a
    // missing entry could not pass for a written one.
    EXPECT_EQ(settings->GetInt(6, "UI", "LineSnap", 1), 0);
    EXPECT_FALSE(TLineToolBox::SnapEnabled());
    {
        TLineToolBox second(nullptr);
        EXPECT_FALSE(second.XPCheckBox1->Checked) << "a new palette reads the setting";
    }
    box->Hide();
    // The stored setting is still 0 at this point; a hidden palette overrides it without changing
    // it.
    EXPECT_TRUE(TLineToolBox::SnapEnabled()) << "closed: snapping on";
    box->Show();
    wintest::Click(box->XPCheckBox1->Handle, 5, 5);
    EXPECT_EQ(settings->GetInt(6, "UI", "LineSnap", 0), 1);
    EXPECT_TRUE(TLineToolBox::SnapEnabled());
    host.palette = nullptr;
    EXPECT_TRUE(TLineToolBox::SnapEnabled());
}

TEST_F(Palette, ClosingHidesReleasesTheButtonsAndUnchecksEveryChartsItem)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 20));
    TTechForm* v = Open(cu, 400, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    host.charts = {v};
    v->NLine->Checked = true;
    box->Show();
    Press(9);
    // Sent as a window message, as the title bar's close button would cause. The form is only
    // hidden, so its buttons can still be read and TearDown deletes it.
    SendMessageA(box->Handle, WM_CLOSE, 0, 0);
    EXPECT_FALSE(box->Visible);
    EXPECT_FALSE(B(9)->Down);
    EXPECT_EQ(host.tool, 9) << "the tool stays selected";
    EXPECT_EQ(host.raised, 1);
    EXPECT_FALSE(v->NLine->Checked);
    // The chart's own item runs the main window's button.
    v->NLineClick(nullptr);
    EXPECT_EQ(host.toggled, 1);
}

TEST_F(Palette, ActivationGoesToTheMainWindowAndAClickActivatesNothing)
{
    TForm* main = NewForm<TForm>(nullptr);
    main->Show();
    host.main = main->Handle;
    // 3 is MA_NOACTIVATE: the click reaches the palette's buttons without making its window
    // active.
    EXPECT_EQ(SendMessageA(box->Handle, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(main->GetHandle()), 0), LRESULT(3));
    box->Show();
    // Should the palette be activated all the same, it hands the activation on to the host's main
    // window.
    SendMessageA(box->Handle, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetActiveWindow(), main->Handle);
    delete main;
}

TEST_F(Palette, GlyphsAreDrawnOnTheirTransparentGroundAndDifferFromEachOther)
{
    std::set<std::vector<COLORREF>> seen;
    for (int code = 1; code <= LINE_TOOL_COUNT; ++code) {
        TBitmap glyph;
        DrawLineToolGlyph(code, &glyph);
        ASSERT_EQ(glyph.GetWidth(), 25);
        ASSERT_EQ(glyph.GetHeight(), 25);
        // The lower left pixel is the one a VCL bitmap takes as its transparent colour by default,
        // so whatever differs from it counts as ink.
        const COLORREF ground = GetPixel(glyph.Canvas->Handle, 0, 24);
        std::vector<COLORREF> pixels;
        int ink = 0;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 25; ++x) {
                pixels.push_back(GetPixel(glyph.Canvas->Handle, x, y));
                ink += pixels.back() != ground;
            }
        EXPECT_GT(ink, 15) << code;
        // The set keeps equal images once, so two tools with the same glyph would make it smaller
        // than the number of tools.
        seen.insert(pixels);
    }
    EXPECT_EQ(seen.size(), size_t(LINE_TOOL_COUNT));
}

}  // namespace
