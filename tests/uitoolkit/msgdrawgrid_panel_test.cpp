// The event-relaying grid and the owner-drawn panel.
#include "platform/windows/keys.h"
#include "platform/testing.h"
#include "uitoolkit/msgdrawgrid.h"
#include "uitoolkit/ownerdrawpanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two fixtures each place one control on a borderless form, drive it with simulated clicks, key
// presses or sent window messages, and check which handlers ran and what changed. The grid
// fixture's standard handlers append a name to a shared log, so a test can assert both that an
// event was held back and the order in which events came. The tests assign the relaying handlers
// themselves, mostly as lambdas over their own locals, then show the form before sending input.
// Messages are handled synchronously, so results are checked on the next line.
class THostForm : public TForm {
public:
    explicit THostForm(TComponent* owner) : TForm(owner)
    {
        ClientWidth = 400;
        ClientHeight = 300;
        BorderStyle = bsNone;
    }
};

class Relaying : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = NewForm<THostForm>(Application);
        // The form is owner as well as parent, so deleting the form in TearDown frees the grid
        // too.
        grid = new TMsgDrawGrid(form);
        grid->Parent = form;
        grid->SetBounds(0, 0, 330, 150);
        // These four are the grid's ordinary events. An entry in the log means the standard
        // handling ran; an empty log means a relayed handler consumed the input.
        grid->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int, int) {
            log.push_back(b == mbLeft ? "down" : "rdown");
        };
        grid->OnClick = [this](TObject*) { log.push_back("click"); };
        grid->OnDblClick = [this](TObject*) { log.push_back("dblclick"); };
        grid->OnKeyDown = [this](TObject*, WORD&, TShiftState) { log.push_back("key"); };
    }
    void TearDown() override { delete form; }
    THostForm* form = nullptr;
    TMsgDrawGrid* grid = nullptr;
    std::vector<std::string> log;
};

TEST_F(Relaying, AHandledButtonStopsSelectionMouseDownAndClickButNotTheDoubleClick)
{
    bool handled = true;
    std::vector<std::pair<int, int>> points;
    // The lambda reads the flag by reference, so changing the local later turns the same handler
    // from consuming presses to letting them through.
    grid->OnLButtonDown = [&](TObject*, int x, int y, bool* pHandled) {
        points.emplace_back(x, y);
        EXPECT_TRUE(*pHandled);  // set before the call
        *pHandled = handled;
    };
    form->Show();
    // Column comes first, then row. The 4-pixel offset puts the click inside the cell, clear of
    // its edge.
    TRect c = grid->CellRect(2, 3);
    wintest::Click(grid->Handle, c.left + 4, c.top + 4);
    // Still the starting cell: standard handling would have moved the selection to column 2, row
    // 3.
    EXPECT_EQ(grid->Row, 1);
    EXPECT_EQ(grid->Col, 1);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(points.size(), 1u);
    // The handler gets coordinates in the grid's client area, not relative to the cell.
    EXPECT_EQ(points[0], std::make_pair(int(c.left + 4), int(c.top + 4)));

    // A double click is not relayed: OnDblClick fires although every press is consumed.
    wintest::DoubleClick(grid->Handle, c.left + 4, c.top + 4);
    // The first press of the pair is consumed like the single click above and adds nothing, so
    // these three entries come from the double-click message.
    EXPECT_EQ(log, (std::vector<std::string>{"dblclick", "click", "down"}));
    log.clear();

    handled = false;
    // Column and row are swapped against the first cell, so a mix-up of the two would show in the
    // checks below.
    TRect d = grid->CellRect(3, 2);
    wintest::Click(grid->Handle, d.left + 4, d.top + 4);
    EXPECT_EQ(grid->Col, 3);
    EXPECT_EQ(grid->Row, 2);
    // Moving the selection raises OnClick before OnMouseDown is called, hence this order.
    EXPECT_EQ(log, (std::vector<std::string>{"click", "down"}));
}

TEST_F(Relaying, KeysAndRightButtonsAreRelayedOnlyToAssignedHandlers)
{
    form->Show();
    grid->SetFocus();
    // Unassigned right button: the standard handling runs.
    wintest::Click(grid->Handle, 100, 60, wintest::Button::Right);
    EXPECT_EQ(log, (std::vector<std::string>{"rdown"}));
    log.clear();
    int rdowns = 0;
    // This handler never writes its flag, yet "rdown" stays out of the log: leaving the flag alone
    // counts as consuming the press.
    grid->OnRButtonDown = [&](TObject*, int, int, bool*) { ++rdowns; };
    wintest::Click(grid->Handle, 100, 60, wintest::Button::Right);
    EXPECT_EQ(rdowns, 1);
    EXPECT_TRUE(log.empty());

    std::vector<WPARAM> keys;
    bool handled = true;
    // Runs ahead of OnKeyDown and of the grid's own cursor movement. A consumed key reaches
    // neither, so the row stays at 1 after the first press.
    grid->OnKeyDown2 = [&](TObject*, WPARAM key, bool* pHandled) {
        keys.push_back(key);
        *pHandled = handled;
    };
    wintest::PressKey(grid->Handle, VK_DOWN);
    EXPECT_EQ(grid->Row, 1);
    EXPECT_TRUE(log.empty());
    handled = false;
    wintest::PressKey(grid->Handle, VK_DOWN);
    EXPECT_EQ(grid->Row, 2);
    // Moving the selection by keyboard raises OnClick as well, after OnKeyDown.
    EXPECT_EQ(log, (std::vector<std::string>{"key", "click"}));
    // Both presses were recorded: the handler sees the key whether or not it lets it through.
    EXPECT_EQ(keys, (std::vector<WPARAM>{VK_DOWN, VK_DOWN}));
}

TEST_F(Relaying, ColumnWidthChangesAndTheEndOfPaintingAreTold)
{
    int widths = 0;
    grid->OnColWidthsChanged = [&](TObject*) { ++widths; };
    grid->OnDrawCell = [&](TObject*, int, int, const TRect&, TGridDrawState) { log.push_back("cell"); };
    grid->OnPainted = [&](TObject*) {
        log.push_back("painted");
        // Drawing over the finished grid.
        grid->Canvas->Brush->Color = clRed;
        grid->Canvas->FillRect(TRect(0, 0, 3, 3));
    };
    // Done before the form is shown, so the count comes from the assignment and not from painting.
    grid->ColWidths[2] = 80;
    EXPECT_EQ(widths, 1);
    grid->ColWidths[2] = 80;  // unchanged
    EXPECT_EQ(widths, 1);
    form->Show();
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(grid->Handle, &img));
    // Guards front() and back(), which must not be called on an empty vector.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), "painted");
    EXPECT_EQ(log.front(), "cell");
    // Pixel (1, 1) lies in the 3 x 3 square drawn by OnPainted. It is red only if no cell was
    // painted over it afterwards.
    EXPECT_EQ(img.Colour(1, 1), RGB(255, 0, 0));
}

class Panels : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = NewForm<THostForm>(Application);
        panel = new TOwnerDrawPanel(form);
        panel->Parent = form;
        // The position is not 0, 0, so the rectangle given to OnDraw can be told apart from the
        // panel's place on the form.
        panel->SetBounds(10, 10, 120, 40);
    }
    void TearDown() override { delete form; }
    THostForm* form = nullptr;
    TOwnerDrawPanel* panel = nullptr;
};

TEST_F(Panels, WithoutOnDrawTheFaceIsOneFlatColour)
{
    panel->Color = TColor(RGB(12, 34, 56));
    // Bevel and caption are set on purpose: if either were drawn, some of the 120 x 40 pixels
    // would differ from the face colour.
    panel->BevelOuter = bvRaised;
    panel->BevelWidth = 2;
    panel->Caption = "状态栏";
    form->Show();
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(panel->Handle, &img));
    ASSERT_EQ(img.width, 120);
    ASSERT_EQ(img.height, 40);
    int other = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.Colour(x, y) != RGB(12, 34, 56)) ++other;
    EXPECT_EQ(other, 0);  // no bevel, no caption
    // A result of 1 tells Windows that erasing is done, so the background is not filled separately
    // before the paint.
    EXPECT_EQ(SendMessageA(panel->Handle, WM_ERASEBKGND, 0, 0), 1);

    RECT got{};
    panel->OnDraw = [&](TObject*, HDC dc, RECT* r) {
        got = *r;
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
        // Half of 120 is 60, so the handler covers x from 0 to 59 and leaves the right half alone.
        RECT half{0, 0, r->right / 2, r->bottom};
        FillRect(dc, &half, b);
        DeleteObject(b);
    };
    // The face was already painted without the handler; this asks for a new paint that calls it.
    panel->Invalidate();
    ASSERT_TRUE(wintest::GrabWindow(panel->Handle, &img));
    EXPECT_EQ(TRect(got), TRect(0, 0, 120, 40));
    EXPECT_EQ(img.Colour(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(img.Colour(119, 39), RGB(12, 34, 56));  // not painted by the handler: left as it was
}

TEST_F(Panels, HitTestCursorSizingAndButtonsGoToTheHandlers)
{
    form->Show();
    HWND h = panel->Handle;
    std::pair<int, int> at{0, 0};
    // The handler leaves its result untouched, so the message returns the preset HTNOWHERE. The
    // coordinates are packed as 16-bit halves and must be sign-extended: read as unsigned, -5
    // would arrive as 65531.
    panel->OnNcHittest = [&](TObject*, int x, int y, int*) { at = {x, y}; };
    // Points left of and above the primary screen arrive negative.
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(-5, -7)), HTNOWHERE);
    EXPECT_EQ(at, std::make_pair(-5, -7));
    panel->OnNcHittest = [](TObject*, int, int, int* r) { *r = int(HTBOTTOM); };
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(5, 5)), HTBOTTOM);

    int hitSeen = 0;
    bool take = true;
    // Here the flag starts as false, the opposite of the grid's relayed buttons, so a handler must
    // set it to claim the cursor.
    panel->OnSetCursor = [&](TObject*, int hit, bool* handled) {
        EXPECT_FALSE(*handled);
        hitSeen = hit;
        *handled = take;
    };
    // The low word carries the hit-test code passed to the handler, the high word the mouse
    // message that caused the request.
    EXPECT_EQ(SendMessageA(h, WM_SETCURSOR, WPARAM(h), MAKELPARAM(HTBOTTOM, WM_MOUSEMOVE)), 1);
    EXPECT_EQ(hitSeen, HTBOTTOM);

    panel->OnGetMinMaxInfo = [](TObject*, MINMAXINFO* mmi) { mmi->ptMinTrackSize.y = 33; };
    // Starts zeroed, so the 33 read back can only have been written by the handler.
    MINMAXINFO mmi{};
    EXPECT_EQ(SendMessageA(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi)), 0);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 33);

    int clicks = 0, downs = 0, ups = 0;
    panel->OnNcHittest = nullptr;  // the client area again: clicks, not a sizing drag
    panel->OnClick = [&](TObject*) { ++clicks; };
    wintest::Click(h, 20, 10);
    EXPECT_EQ(clicks, 1);
    // There is no handled flag here: assigning this handler is enough to keep OnClick from firing,
    // so the click count stays at 1 below. The point differs from the previous click by one pixel
    // each way, so stale coordinates would be noticed.
    panel->OnLButtonDown = [&](TObject*, int x, int y) {
        ++downs;
        EXPECT_EQ(x, 21);
        EXPECT_EQ(y, 11);
    };
    panel->OnLButtonUp = [&](TObject*, int, int) { ++ups; };
    wintest::Click(h, 21, 11);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
}

}  // namespace
