// Drawn objects placed, moved, erased and edited with the mouse on a real
// K-line chart through the window system's input path, with a palette that
// records what the chart asks of it.
#include "tech_fixture.h"

#include "formula/vm_index.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "techchart/line_kinds.h"

using namespace tech_fixture;

namespace {

// The tests play the tool palette themselves: the chart asks the callbacks in
// TTechForm::ToolPalette, which answer from these globals, where g_tool is the armed tool and -1
// means none. Input goes to the window handle that Plot stores, so Plot has to run before Press or
// Move. Results are then read in three places: the view's own line array and mode fields, these
// globals, and the bytes of user/linerec.dat. Message boxes are answered by a callback, and the
// one SetUp installs records each call. The last two tests also compare window pixels and the
// panes left after a removal.
int32_t g_tool = -1;
int g_released = 0;
std::vector<MessageBoxCall> g_boxes;

class LineMouse : public ChartTree {
protected:
    // The default answer to a message box is no, so a test that wants something deleted has to
    // install its own answerer. The globals are reset here because they outlive a single test.
    void SetUp() override
    {
        ChartTree::SetUp();
        g_tool = -1;
        g_released = 0;
        g_boxes.clear();
        TTechForm::ToolPalette.exists = [] { return true; };
        TTechForm::ToolPalette.tool = [] { return g_tool; };
        // Clearing g_tool makes the next press one without a tool, as a real palette would. The
        // counter shows that the chart gave the tool up once, which g_tool alone could not tell.
        TTechForm::ToolPalette.release = [] {
            g_tool = -1;
            ++g_released;
        };
        TTechForm::ToolPalette.snap = [] { return false; };
        SetMessageBoxAnswerer([](const MessageBoxCall& call) {
            g_boxes.push_back(call);
            return IDNO;
        });
        // Thirty daily bars, so valid indexes run from 0 to 29 and times[29] is the last bar. The
        // list has to be filled before DayFile writes it out.
        times = Days(Day(2024, 1, 1), 30);
        DayFile("cu01", times);
    }
    void TearDown() override
    {
        TTechForm::ToolPalette = TTechForm::LineToolPalette();
        TTechForm::LinePropertyStandIn = nullptr;
        TTechForm::LineTextStandIn = nullptr;
        SetMessageBoxAnswerer(nullptr);
        ChartTree::TearDown();
    }
    // Opens a fresh view of cu and points h at it, so after a second call all input goes to the
    // new view. The axis width is added to 600, and the short run lets pending window messages be
    // handled before the handle is taken. Returns null when the view can't be opened, which
    // callers must assert before use.
    TTechForm* Plot(const std::string& record = RecordBytes(2, {"K", "MACD"}, {}))
    {
        harness->page->SetBounds(0, 0, 800, 500);
        TTechForm* v = Open(cu, 0, 400, record);
        if (!v) return nullptr;
        v->SetBounds(0, 0, 600 + v->axisWidth, 400);
        wintest::RunFor(10);
        h = v->GetHandle();
        return v;
    }
    // A complete click: the pointer is moved there first so hovering is dealt with before the
    // button, and press and release share one point, so it never counts as a drag.
    void Press(int x, int y)
    {
        wintest::MouseMove(h, x, y);
        wintest::MouseDown(h, x, y);
        wintest::MouseUp(h, x, y);
    }
    void Move(int x, int y) { wintest::MouseMove(h, x, y); }
    static RECT Plot0(TTechForm* v) { return v->LinePaneRect(0); }
    int BarX(TTechForm* v, int i) { return v->BarCentreX(i); }
    std::string FileBytes() { return testing_support::ReadBytes(tree.Path("user/linerec.dat")); }
    // Reads the object count as a little-endian 16-bit number at bytes 4 and 5 of the 8-byte
    // header; bytes 2 and 1 give 2 + 256 = 258. The uint8_t casts keep bytes above 127 from
    // turning negative. Content shorter than the header counts as 0, so 0 alone does not prove
    // that a file was written.
    static uint32_t FileCount(const std::string& b) { return b.size() < 8 ? 0 : uint32_t(uint8_t(b[4])) | uint32_t(uint8_t(b[5])) << 8; }
    HWND h = nullptr;
    std::vector<PACKTIME> times;
};

TEST_F(LineMouse, ATwoAnchorLineTakesTwoPressesThenGivesTheToolUp)
{
    TTechForm* v = Plot();
    ASSERT_NE(v, nullptr);
    const RECT r = Plot0(v);
    g_tool = LK_DDLINE;
    Press(BarX(v, 3), r.top + 100);
    ASSERT_EQ(v->lineCount, 1u);
    EXPECT_EQ(v->lineMode, 1);
    EXPECT_EQ(v->cursorIndex, 1u);
    EXPECT_EQ(g_tool, LK_DDLINE) << "still armed";
    EXPECT_FALSE(testing_support::Exists(tree.Path("user/linerec.dat")));
    // The hover rests on bar 8 but the press lands on bar 10, so the time checked below must come
    // from the press and not from the last move.
    Move(BarX(v, 8), r.top + 60);
    Press(BarX(v, 10), r.top + 50);
    EXPECT_EQ(v->lines[0]->state, 1);
    EXPECT_EQ(v->lineMode, 0);
    // currentLine equals lineCount again once the object is finished; the same holds after a drop
    // further down.
    EXPECT_EQ(v->currentLine, 1u);
    EXPECT_EQ(v->cursorIndex, 0u);
    EXPECT_EQ(g_tool, -1);
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(v->lines[0]->anchors[0].time, times[3]);
    EXPECT_EQ(v->lines[0]->anchors[1].time, times[10]);
    EXPECT_EQ(FileCount(FileBytes()), 1u) << "saved when complete";
    // A one-anchor kind is complete after one press.
    g_tool = LK_UPARROW;
    Press(BarX(v, 12), r.top + 120);
    ASSERT_EQ(v->lineCount, 2u);
    EXPECT_EQ(v->lines[1]->state, 1);
    EXPECT_EQ(g_tool, -1);
    EXPECT_EQ(FileCount(FileBytes()), 2u);
}

// A press dragged to its release draws the line as two presses would; a
// release within an anchor's grip of the press is a click and waits for the
// second press.
TEST_F(LineMouse, ALineDraggedToItsReleaseIsWholeAndKept)
{
    // The release: offset from the press, or on bar 10 higher up.
    struct Case {
        int dx, dy;
        bool far, whole;
    };
    // Offsets of 3 pixels still count as a click, while 4 pixels straight up is already a drag. In
    // that third case the release stays on bar 3, so both anchors carry times[3] and only their
    // prices differ.
    for (const Case k : {Case{0, 0, false, false}, Case{3, -3, false, false}, Case{0, -4, false, true},
                         Case{0, 0, true, true}}) {
        SCOPED_TRACE(testing::Message() << "released at " << k.dx << ", " << k.dy << (k.far ? " on bar 10" : ""));
        // All four passes share one directory. A line saved by an earlier pass would be read back
        // when Plot opens the view, and the count of 1 below would fail.
        std::filesystem::remove(tree.Path("user/linerec.dat"));
        TTechForm* v = Plot();
        ASSERT_NE(v, nullptr);
        const RECT r = Plot0(v);
        g_tool = LK_DDLINE;
        g_released = 0;
        const int x0 = BarX(v, 3), y0 = r.top + 100;
        const int x1 = k.far ? BarX(v, 10) : x0 + k.dx, y1 = k.far ? r.top + 50 : y0 + k.dy;
        wintest::MouseMove(h, x0, y0);
        wintest::MouseDown(h, x0, y0);
        // These moves carry the left button flag, unlike those of Move, so the chart sees a drag
        // and not hovering.
        wintest::MouseMove(h, (x0 + x1) / 2, (y0 + y1) / 2, MK_LBUTTON);
        wintest::MouseMove(h, x1, y1, MK_LBUTTON);
        wintest::MouseUp(h, x1, y1);
        ASSERT_EQ(v->lineCount, 1u);
        if (!k.whole) {
            EXPECT_EQ(v->lines[0]->state, 0);
            EXPECT_EQ(v->lineMode, 1);
            EXPECT_EQ(g_tool, LK_DDLINE) << "still armed";
            EXPECT_FALSE(testing_support::Exists(tree.Path("user/linerec.dat")));
            continue;
        }
        EXPECT_EQ(v->lines[0]->state, 1);
        EXPECT_EQ(v->lineMode, 0);
        EXPECT_EQ(g_released, 1);
        EXPECT_EQ(v->lines[0]->anchors[0].time, times[3]);
        EXPECT_EQ(v->lines[0]->anchors[1].time, times[k.far ? 10 : 3]);
        EXPECT_EQ(FileCount(FileBytes()), 1u) << "saved at the release";
        // The prices are copied out because the next Open replaces the view; after that only the
        // reopened one is read.
        const float p0 = v->lines[0]->anchors[0].price, p1 = v->lines[0]->anchors[1].price;
        // Another view in the sub-window and the chart again: the line is
        // read back on the same bars and prices.
        ASSERT_NE(Open(al, 600, 400), nullptr);
        TTechForm* again = Open(cu, 600, 400);
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(again->lineCount, 1u);
        EXPECT_EQ(again->lines[0]->kind, LK_DDLINE);
        EXPECT_EQ(again->lines[0]->anchors[0].time, times[3]);
        EXPECT_EQ(again->lines[0]->anchors[1].time, times[k.far ? 10 : 3]);
        EXPECT_FLOAT_EQ(again->lines[0]->anchors[0].price, p0);
        EXPECT_FLOAT_EQ(again->lines[0]->anchors[1].price, p1);
    }
}

TEST_F(LineMouse, RightOfTheLastBarALinesAnchorIsPlacedButARectanglesIsNot)
{
    TTechForm* v = Plot();
    ASSERT_NE(v, nullptr);
    const RECT r = Plot0(v);
    // Thirty pixels right of the last bar's centre, yet still inside the pane, which the assertion
    // checks; otherwise the refusal could come from pressing outside the plot.
    const int beyond = BarX(v, 29) + 30;
    ASSERT_LT(beyond, r.right);
    g_tool = LK_RECTANGLE;
    Press(beyond, r.top + 80);
    EXPECT_EQ(v->lineCount, 0u);
    EXPECT_EQ(v->lineMode, 0);
    EXPECT_EQ(g_tool, LK_RECTANGLE);
    g_tool = LK_DDLINE;
    Press(BarX(v, 20), r.top + 80);
    Press(beyond, r.top + 40);
    ASSERT_EQ(v->lineCount, 1u);
    EXPECT_EQ(v->lines[0]->state, 1);
    EXPECT_EQ(v->lines[0]->anchors[1].time, times[29]) << "on the last bar";
}

TEST_F(LineMouse, WithAFullChartAToolPressIsAPlainPress)
{
    TTechForm* v = Plot();
    ASSERT_NE(v, nullptr);
    const RECT r = Plot0(v);
    // The chart is filled directly, without presses or saving. The price of -1e6 puts each line
    // far below the plot, so the press further down cannot hit one and pick it up instead.
    for (uint32_t i = 0; i < 128; ++i) {
        TLine* l = CreateLineObject(LK_HORIZONTAL);
        v->SetLineContext(l, 1);
        l->state = 1;
        l->anchors[0].time = times[0];
        l->anchors[0].price = -1e6f;
        v->lines[v->lineCount++] = l;
    }
    v->currentLine = 128;
    g_tool = LK_DDLINE;
    wintest::MouseMove(h, BarX(v, 5), r.top + 50);
    // Press and release are sent apart because the range selection is checked while the button is
    // still down.
    wintest::MouseDown(h, BarX(v, 5), r.top + 50);
    EXPECT_EQ(v->lineCount, 128u);
    EXPECT_EQ(v->lineMode, 0);
    EXPECT_EQ(v->selecting, 1) << "the range selection of a press without a tool";
    wintest::MouseUp(h, BarX(v, 5), r.top + 50);
}

TEST_F(LineMouse, RegressionKindsAreRefusedOutsideAPlainMainChart)
{
    TTechForm* v = Plot();
    ASSERT_NE(v, nullptr);
    g_tool = LK_LRZONE;
    // Pane 1 is the MACD pane below the main chart. The refusal keeps the tool armed, so the next
    // press in the main pane needs no new g_tool.
    const RECT sub = v->LinePaneRect(1);
    Press(BarX(v, 5), sub.top + 20);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "线性回归带和回归通道只能在主图上绘制。  ");
    EXPECT_EQ(g_boxes[0].caption, "提示");
    EXPECT_EQ(v->lineCount, 0u);
    EXPECT_EQ(g_tool, LK_LRZONE) << "the tool stays armed";
    // In the main pane of a K chart it is placed.
    Press(BarX(v, 5), Plot0(v).top + 40);
    EXPECT_EQ(v->lineCount, 1u);
    EXPECT_EQ(g_boxes.size(), 1u);

    // Here MACD fills the main pane, so the place is right but there are no bars to fit, which
    // gives the other message. g_boxes is not cleared between the parts, so its size runs 1, 2, 3.
    v = Plot(RecordBytes(2, {"MACD", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    g_tool = LK_LRCHANNEL;
    Press(BarX(v, 5), Plot0(v).top + 40);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1].text, "线性回归带和回归通道只能在非商品叠加状态下的 K 线、BAR 线和宝塔线上绘制。  ");
    EXPECT_EQ(v->lineCount, 0u);

    // A K chart with an instrument overlaid: the second message as well.
    DayFile("al01", times);
    v = Plot();
    ASSERT_NE(v, nullptr);
    // The tool is still LK_LRCHANNEL from the refused press before. The al01 file uses the same
    // days as the main instrument.
    v->AddOverlay(al, true, true);
    ASSERT_EQ(v->OverlayCount(), 1u);
    Press(BarX(v, 5), Plot0(v).top + 40);
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[2].text, g_boxes[1].text);
    EXPECT_EQ(v->lineCount, 0u);
}

TEST_F(LineMouse, ABodyIsPickedUpMovedInsideThePlotAndDropped)
{
    TTechForm* v = Plot();
    ASSERT_NE(v, nullptr);
    const RECT r = Plot0(v);
    g_tool = LK_RECTANGLE;
    Press(BarX(v, 4), r.top + 60);
    Press(BarX(v, 10), r.top + 120);
    ASSERT_EQ(v->lineCount, 1u);
    TLine* l = v->lines[0];
    ASSERT_EQ(l->state, 1);
    // Halfway between the corners, so the press takes the edge of the rectangle and not an anchor.
    const int midX = (BarX(v, 4) + BarX(v, 10)) / 2;
    // Hovering the top edge: the hand.
    Move(midX, r.top + 60);
    EXPECT_EQ(v->cursorIndex, 2u);
    EXPECT_TRUE(l->hot);
    // Only the button going down is sent. The object then follows moves made without a button
    // until the next press and release put it down.
    wintest::MouseDown(h, midX, r.top + 60);
    EXPECT_EQ(v->cursorIndex, 3u);
    EXPECT_EQ(v->lineMode, 2);
    EXPECT_EQ(l->state, 2);
    // Pulled far up and left: the corners stop at the plot's sides.
    Move(r.left - 200, r.top - 100);
    // Measured from the bars to show that stopping at a side shifts both corners together and does
    // not squeeze the rectangle.
    const int width = BarX(v, 10) - BarX(v, 4);
    EXPECT_EQ(std::min(l->anchors[0].x, l->anchors[1].x), r.left);
    EXPECT_EQ(std::min(l->anchors[0].y, l->anchors[1].y), r.top);
    EXPECT_EQ(std::abs(l->anchors[1].x - l->anchors[0].x), width);
    const int dropX = midX - 20, dropY = r.top + 100;
    Move(dropX, dropY);
    wintest::MouseDown(h, dropX, dropY);
    wintest::MouseUp(h, dropX, dropY);
    EXPECT_EQ(l->state, 1);
    EXPECT_EQ(v->lineMode, 0);
    EXPECT_EQ(v->cursorIndex, 2u);
    EXPECT_EQ(v->currentLine, 1u);
    EXPECT_GE(std::min(l->anchors[0].x, l->anchors[1].x), r.left);
    EXPECT_EQ(FileCount(FileBytes()), 1u);
}

TEST_F(LineMouse, TheEraserTakesOneObjectAndIsGivenUp)
{
    TTechForm* v = Plot();
    ASSERT_NE(v, nullptr);
    const RECT r = Plot0(v);
    for (int y : {r.top + 50, r.top + 150}) {
        g_tool = LK_DDLINE;
        Press(BarX(v, 2), y);
        Press(BarX(v, 12), y);
    }
    ASSERT_EQ(v->lineCount, 2u);
    // Tool 18 is the eraser. Bar 7 lies midway between the anchors on bars 2 and 12, so the line's
    // body is hit.
    g_tool = 18;
    Move(BarX(v, 7), r.top + 150);
    EXPECT_EQ(v->cursorIndex, 5u) << "the rubber over a line";
    Press(BarX(v, 7), r.top + 150);
    ASSERT_EQ(v->lineCount, 1u);
    // The line at 150 was erased, so the one at 50 must be what remains at index 0.
    EXPECT_NEAR(v->lines[0]->anchors[0].y, r.top + 50, 1);
    EXPECT_EQ(g_tool, -1);
    EXPECT_EQ(FileCount(FileBytes()), 1u);
    // Without the eraser a press picks the line up instead.
    Press(BarX(v, 7), r.top + 50);
    EXPECT_EQ(v->lineCount, 1u);
    EXPECT_EQ(v->lineMode, 2);
}

TEST_F(LineMouse, DeleteAllAskedNoKeepsEveryObject)
{
    TTechForm* v = Plot();
    ASSERT_NE(v, nullptr);
    const RECT r = Plot0(v);
    for (int i = 0; i < 3; ++i) {
        // A one-anchor object gives the tool up after its press, so it has to be armed again for
        // each line.
        g_tool = LK_HORIZONTAL;
        Press(BarX(v, 5), r.top + 30 + 40 * i);
    }
    ASSERT_EQ(v->lineCount, 3u);
    v->A1Click(nullptr);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "删除该品种当前周期上的所有自画线吗？  ");
    EXPECT_EQ(g_boxes[0].caption, "确认");
    EXPECT_EQ(v->lineCount, 3u);
    EXPECT_EQ(FileCount(FileBytes()), 3u);
    // This answerer does not record its calls, so g_boxes stays at the single question asked
    // above.
    SetMessageBoxAnswerer([](const MessageBoxCall&) { return IDYES; });
    v->A1Click(nullptr);
    EXPECT_EQ(v->lineCount, 0u);
    EXPECT_EQ(v->lines[0], nullptr);
    EXPECT_EQ(FileCount(FileBytes()), 0u);
}

TEST_F(LineMouse, PropertiesOnADailyChartPutTheTimeOnThatDaysBar)
{
    TTechForm* v = Plot();
    ASSERT_NE(v, nullptr);
    const RECT r = Plot0(v);
    g_tool = LK_DDLINE;
    Press(BarX(v, 2), r.top + 50);
    Press(BarX(v, 6), r.top + 90);
    ASSERT_EQ(v->lineCount, 1u);
    // Takes the place of the property dialog: the changes go into the answer, true stands for OK
    // and false for Cancel.
    TTechForm::LinePropertyStandIn = [this](TTechForm&, int index, TTechForm::LinePropertyAnswer& a) {
        EXPECT_EQ(index, 0);
        EXPECT_EQ(a.anchorsShown, 2);
        a.color = 0x00AABB;
        // The hour sits above six bits of minutes: 14 << 6 is 896, and with 30 it makes 926 added
        // to the day. The time falls between bars 9 and 10 and has to land on bar 9, the bar of
        // that day, not on the later one.
        a.times[0] = times[9] | (14u << 6) | 30u;  // 14:30 on the tenth day
        a.prices[0] = 105.5f;
        a.times[1] = Day(2024, 3, 1);  // after the last bar
        a.prices[1] = 110.0f;
        return true;
    };
    v->DelLine->Tag = 0;
    v->N35Click(nullptr);
    TLine* l = v->lines[0];
    EXPECT_EQ(l->color, COLORREF(0x00AABB));
    EXPECT_EQ(l->anchors[0].time, times[9]);
    EXPECT_EQ(l->anchors[0].price, 105.5f);
    EXPECT_EQ(l->anchors[0].x, BarX(v, 9));
    EXPECT_EQ(l->anchors[1].time, times[29]);
    const std::string b = FileBytes();
    // An 8-byte header and one record of 368 bytes. The first anchor's time is at offset 52 of the
    // record, byte 60 of the file, and is copied out with memcpy so alignment does not matter.
    ASSERT_EQ(b.size(), 8u + 368u);
    PACKTIME saved = 0;
    std::memcpy(&saved, &b[8 + 52], 4);
    EXPECT_EQ(saved, times[9]);
    // Cancelled: nothing changes.
    TTechForm::LinePropertyStandIn = [](TTechForm&, int, TTechForm::LinePropertyAnswer& a) {
        a.color = 1;
        return false;
    };
    v->N35Click(nullptr);
    EXPECT_EQ(l->color, COLORREF(0x00AABB));
}

TEST_F(LineMouse, ACancelledTextDialogRemovesTheTextAndGivesTheToolUp)
{
    TTechForm* v = Plot();
    ASSERT_NE(v, nullptr);
    const RECT r = Plot0(v);
    TTechForm::LineTextStandIn = [](TTechForm&, int, TLine&) { return false; };  // Cancel
    g_tool = LK_TEXT;
    Press(BarX(v, 5), r.top + 50);
    EXPECT_EQ(v->lineCount, 0u);
    EXPECT_EQ(v->lineMode, 0);
    EXPECT_EQ(g_tool, -1);
    TTechForm::LineTextStandIn = [](TTechForm&, int, TLine& line) {
        std::strcpy(line.text, "Top");
        line.textWidth = 30;
        line.textHeight = 12;
        return true;
    };
    // Cancelling gave the tool up, so it is armed again.
    g_tool = LK_TEXT;
    Press(BarX(v, 5), r.top + 50);
    ASSERT_EQ(v->lineCount, 1u);
    EXPECT_STREQ(v->lines[0]->text, "Top");
    const LinePoint a = v->lines[0]->anchors[0];
    // The box is half-open: with a width of 30, offset 29 still hits and offset 30 misses.
    EXPECT_EQ(v->lines[0]->HitTest(POINT{a.x + 29, a.y + 11}), 0) << "the box the dialog gave";
    EXPECT_EQ(v->lines[0]->HitTest(POINT{a.x + 30, a.y}), -1);
}

}  // namespace

namespace {

// Reads the window itself, so the image holds what was presented and not what was merely rendered.
wintest::Image WindowImage(TTechForm* v)
{
    wintest::Image image;
    HDC dc = GetDC(v->GetHandle());
    wintest::GrabDC(dc, &image);
    ReleaseDC(v->GetHandle(), dc);
    return image;
}

// Pixels of row y between x0 and x1 that differ between two images.
int ChangedInRow(const wintest::Image& a, const wintest::Image& b, int y, int x0, int x1)
{
    int n = 0;
    for (int x = x0; x < x1; ++x) n += a.Colour(x, y) != b.Colour(x, y);
    return n;
}

TEST_F(LineMouse, ObjectsAreDrawnOverThePictureAtEveryPresentAndGoWithThem)
{
    TTechForm* v = Plot();
    ASSERT_NE(v, nullptr);
    const RECT r = Plot0(v);
    v->RenderChart();
    v->PresentChart(true);
    const wintest::Image before = WindowImage(v);
    g_tool = LK_HORIZONTAL;
    Press(BarX(v, 5), r.top + 100);
    ASSERT_EQ(v->lineCount, 1u);
    const int y = v->lines[0]->anchors[0].y;
    v->RenderChart();
    v->PresentChart(true);
    const wintest::Image shown = WindowImage(v);
    // The row must differ in more than three quarters of its pixels: for a plot 400 wide, at least
    // 301.
    EXPECT_GT(ChangedInRow(before, shown, y, r.left, r.right), (r.right - r.left) * 3 / 4);
    // A repaint of the window composes the object as well.
    InvalidateRect(v->GetHandle(), nullptr, FALSE);
    wintest::RunFor(20);
    // The whole window has to match, so a repaint may neither lose the object nor draw it a second
    // time in a way that changes it.
    EXPECT_EQ(WindowImage(v).pixels, shown.pixels);
    // No render or present call follows, so the deletion itself has to bring the window up to date
    // before the image is taken.
    v->DeleteAllLines();
    EXPECT_EQ(ChangedInRow(before, WindowImage(v), y, r.left, r.right), 0);
}

TEST_F(LineMouse, ARemovedSubChartTakesItsObjectsAndThoseBelowMoveUp)
{
    TTechForm* v = Plot(RecordBytes(4, {"K", "VOL", "MACD", "KDJ"}, {}));
    ASSERT_NE(v, nullptr);
    // One object each on MACD, which is about to be removed, and on KDJ below it.
    for (int pane : {2, 3}) {
        g_tool = LK_HORIZONTAL;
        Press(BarX(v, 5), v->LinePaneRect(pane).top + 10);
    }
    ASSERT_EQ(v->lineCount, 2u);
    ASSERT_EQ(v->lines[1]->context.pane, 3);
    SetMessageBoxAnswerer([](const MessageBoxCall&) { return IDYES; });
    // Marks the pane the Delete key is to remove. The handler is called directly and takes the key
    // from a variable.
    v->panes[2]->selected = 1;
    WORD key = VK_DELETE;
    v->FormKeyDown(v, key, TShiftState());
    ASSERT_EQ(v->attr.paneCount, 3u);
    ASSERT_EQ(v->lineCount, 1u);
    EXPECT_EQ(v->lines[0]->context.pane, 2) << "the KDJ pane's object stays with it";
    const std::string b = FileBytes();
    ASSERT_EQ(FileCount(b), 1u);
    // The record starts with the name of its pane's index, so the saved object must be the one
    // from KDJ and not merely any single record.
    EXPECT_EQ(std::string(&b[8], 3), std::string("KDJ"));
}

}  // namespace
