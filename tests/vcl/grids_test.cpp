// Grids of the class library on Qt's offscreen platform: geometry, cells,
// selection, scrolling by keys, wheel and scroll bar, partial repainting,
// column sizing and moving, and the in-place editor.
#include "platform/windows/controls.h"
#include "platform/windows/keys.h"
#include "platform/testing.h"
#include "vcl/vcl.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using testing_support::Readable;

namespace {

// Drives a string grid through its properties and through simulated mouse, key, wheel and scroll
// bar input, then checks the grid's state, the events it fired and, in places, its painted pixels.
// The fixture makes a new borderless form for each test; the form owns the grid put on it, so
// deleting the form frees both. Event handlers record into locals of the test, which are compared
// after the input. Several tests are one running sequence, where an expected row, top row or text
// rests on the steps before it, so steps cannot be reordered alone. Literal coordinates rest on
// default cells of 64 by 24 pixels with one-pixel lines between them.
class TGridForm : public TForm {
public:
    explicit TGridForm(TComponent* owner) : TForm(owner)
    {
        // The largest grids made here are 350 pixels wide or 200 high, so they lie wholly inside
        // this client area and none is clipped by the form.
        ClientWidth = 400;
        ClientHeight = 300;
        BorderStyle = bsNone;
    }
};

class Grids : public ::testing::Test {
protected:
    void SetUp() override { form = NewForm<TGridForm>(Application); }
    void TearDown() override { delete form; }
    // The form is both owner and parent: the owner frees the grid, the parent shows it. Rows and
    // columns beyond the first are scrolled cells unless a test changes the fixed counts, so the
    // current cell starts at column 1, row 1.
    TStringGrid* MakeGrid(int cols, int rows, int width, int height)
    {
        auto* g = new TStringGrid(form);
        g->Name = "Grid";
        g->Parent = form;
        g->SetBounds(0, 0, width, height);
        g->ColCount = cols;
        g->RowCount = rows;
        return g;
    }
    // Looks at direct children only and returns the first of the wanted type, or nullptr when
    // there is none. With several of one type the order of the children decides, so a caller that
    // needs a certain one must look further.
    template <class T>
    static T* Child(TWinControl* parent)
    {
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* c = dynamic_cast<T*>(parent->Controls(i))) return c;
        return nullptr;
    }
    TGridForm* form = nullptr;
};

TEST_F(Grids, GeometryCellsAndObjects)
{
    TStringGrid* g = MakeGrid(4, 6, 300, 200);
    g->ScrollBars = ssNone;
    // Changing one column and one row shows that only their own size changes, while every cell
    // after them shifts.
    g->ColWidths[1] = 40;
    g->RowHeights[2] = 30;
    EXPECT_EQ(g->ColWidths[1], 40);
    EXPECT_EQ(g->ColWidths[0], 64);
    EXPECT_EQ(g->CellRect(0, 0), TRect(0, 0, 64, 24));
    // Left is 64 for column 0 plus 1 for its line; right is 65 + 40 = 105 and is exclusive. Column
    // 2 then starts at 106, past the line at x 105, and row 2 at 25 + 24 + 1 = 50.
    EXPECT_EQ(g->CellRect(1, 1), TRect(65, 25, 105, 49));
    EXPECT_EQ(g->CellRect(2, 2), TRect(106, 50, 170, 80));
    int c = 0, r = 0;
    // Column 1 covers x 65 to 104 and its line is x 105; row 2 covers y 50 to 79 and its line is y
    // 80. The point is thus on both lines and still gives cell 1, 2.
    g->MouseToCell(105, 80, c, r);  // a grid line belongs to the cell before it
    EXPECT_EQ(c, 1);
    EXPECT_EQ(r, 2);
    // The cells end at 236 across (64 + 40 + 64 + 64 and four lines) and at 156 down, so this
    // point misses them both ways and both results are -1.
    g->MouseToCell(299, 199, c, r);  // below the last row
    EXPECT_EQ(c, -1);
    EXPECT_EQ(r, -1);

    // Without lines the cells touch.
    g->Options = TGridOptions{goFixedVertLine, goFixedHorzLine};
    // The options for fixed lines are still set, yet column 1 starts at 64 and not 65: without
    // goVertLine and goHorzLine a line takes up no space, not even beside the fixed cells.
    EXPECT_EQ(g->CellRect(1, 1), TRect(64, 24, 104, 48));
    g->Options = TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};

    TObject tag;
    // The first index is the column and the second the row, for Cells and Objects alike.
    g->Cells[2][3] = "上海";
    g->Objects[2][3] = &tag;
    EXPECT_EQ(Readable(AnsiString(g->Cells[2][3])), Readable("上海"));
    EXPECT_TRUE(g->Cells[2][3] == "上海");
    EXPECT_EQ(g->Objects[2][3].Get(), &tag);
    EXPECT_EQ(std::string(g->Cells[3][5]), "");
    // Valid columns are 0 to 3, so 4 is the first index out of range. FixedRows fails at 6 because
    // all six rows would be fixed and none left to scroll.
    EXPECT_THROW(g->Cells[4][0] = "x", std::out_of_range);
    EXPECT_THROW(g->ColWidths[9] = 1, std::out_of_range);
    EXPECT_THROW(g->FixedRows = 6, std::out_of_range);
    // Fewer rows drop the cells beyond them.
    g->RowCount = 3;
    g->RowCount = 6;
    EXPECT_EQ(std::string(g->Cells[2][3]), "");
    // Fewer rows than fixed ones keep one scrolled row.
    g->RowCount = 1;
    EXPECT_EQ(g->FixedRows, 0);
}

TEST_F(Grids, DefaultDrawingAndOwnerDrawnCellsArePixelExact)
{
    TStringGrid* g = MakeGrid(3, 4, 250, 150);
    g->ScrollBars = ssNone;
    g->Options = TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRowSelect};
    g->FixedColor = TColor(RGB(200, 200, 200));
    // The handler draws over one cell only and leaves the others as the grid paints them, which
    // lets the same picture check default drawing and owner drawing. The check on gdFixed runs for
    // every cell painted: column 0 and row 0 must have it, the rest must not.
    g->OnDrawCell = [&](TObject*, int col, int row, const TRect& rect, TGridDrawState state) {
        if (col == 2 && row == 3) {
            g->Canvas->Brush->Color = TColor(RGB(0, 200, 0));
            g->Canvas->FillRect(TRect(rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2));
        }
        EXPECT_EQ(state.Contains(gdFixed), col == 0 || row == 0);
    };
    form->Show();
    g->Row = 2;
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(g->Handle, &img));
    EXPECT_EQ(img.Colour(10, 10), RGB(200, 200, 200));   // fixed cell
    EXPECT_EQ(img.Colour(64, 10), RGB(0, 0, 0));         // line after a fixed column
    // Column 1 covers x 65 to 128, so x 129 is its line, and y 30 lies within row 1.
    EXPECT_EQ(img.Colour(129, 30), ColorToRGB(clSilver)); // line between scrolled cells
    // The whole current row is highlighted, the fixed column is not.
    TRect row2 = g->CellRect(1, 2);
    EXPECT_EQ(img.Colour(row2.left, row2.top), ColorToRGB(clHighlight));
    // Right and bottom are exclusive, so the last pixel of the cell is one less than each.
    // Together with the first pixel of column 1 this spans the row from end to end.
    EXPECT_EQ(img.Colour(g->CellRect(2, 2).right - 1, row2.bottom - 1), ColorToRGB(clHighlight));
    EXPECT_EQ(img.Colour(10, row2.top + 5), RGB(200, 200, 200));
    // The owner-drawn square, inset by exactly 2 pixels.
    TRect c = g->CellRect(2, 3);
    EXPECT_EQ(img.Colour(c.left + 2, c.top + 2), RGB(0, 200, 0));
    // The fill ends before right - 2, which makes right - 3 its last painted column; right - 2
    // below must still be white. An inset wrong by one pixel on either side fails one of these
    // pairs.
    EXPECT_EQ(img.Colour(c.right - 3, c.bottom - 3), RGB(0, 200, 0));
    EXPECT_EQ(img.Colour(c.left + 1, c.top + 2), RGB(255, 255, 255));
    EXPECT_EQ(img.Colour(c.right - 2, c.bottom - 3), RGB(255, 255, 255));
    // Beyond the last column: the grid's colour.
    EXPECT_EQ(img.Colour(240, 50), RGB(255, 255, 255));
}

TEST_F(Grids, WheelHandlersDecideBeforeTheGridScrolls)
{
    TStringGrid* g = MakeGrid(3, 100, 300, 200);
    g->DefaultRowHeight = 20;
    form->Show();
    g->SetFocus();
    wintest::RunFor(10);
    ASSERT_EQ(g->Row, 1);
    std::vector<std::string> seen;
    bool wheelTakes = false, downTakes = false, formTakes = false;
    // Each handler notes its call before it answers, so the record shows the order asked: the
    // form, then OnMouseWheel, then the handler for the direction. A handler that sets handled
    // ends the chain there.
    form->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool& handled) {
        seen.push_back("form");
        handled = formTakes;
    };
    g->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
        seen.push_back("wheel " + std::to_string(delta));
        handled = wheelTakes;
    };
    g->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool& handled) {
        seen.push_back("down");
        handled = downTakes;
    };
    // Leaves handled alone, so an upward turn always goes on to the grid.
    g->OnMouseWheelUp = [&](TObject*, TShiftState, TPoint, bool&) { seen.push_back("up"); };

    struct Case {
        int delta;
        bool form, wheel, down;
        std::vector<std::string> seen;
        int row;  // after the turn
    };
    // The cases run in order on one grid and the row carries over: the first moves it from 1 to 2,
    // the next three are taken by a handler and leave it at 2, and the last brings it back to 1. A
    // case put in between changes the rows expected after it.
    const Case cases[] = {
        {-WHEEL_DELTA, false, false, false, {"form", "wheel -120", "down"}, 2},  // nobody took it: the grid moves
        {-WHEEL_DELTA, false, true, false, {"form", "wheel -120"}, 2},           // OnMouseWheel took it
        {-WHEEL_DELTA, false, false, true, {"form", "wheel -120", "down"}, 2},   // OnMouseWheelDown took it
        {-WHEEL_DELTA, true, false, false, {"form"}, 2},                         // the form took it
        {WHEEL_DELTA, false, false, true, {"form", "wheel 120", "up"}, 1},       // up: not OnMouseWheelDown
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        formTakes = c.form;
        wheelTakes = c.wheel;
        downTakes = c.down;
        seen.clear();
        // The handler list is compared whole, so a handler called once too often fails as surely
        // as one left out.
        wintest::Wheel(g->Handle, 50, 50, c.delta);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(g->Row, c.row);
    }
}

TEST_F(Grids, TenThousandRowsScrollByKeysAndWheelAndRepaintOnlyTheChangedCell)
{
    TStringGrid* g = MakeGrid(3, 10000, 300, 200);
    g->DefaultRowHeight = 20;
    g->ScrollBars = ssVertical;
    int topLeftChanges = 0, drawn = 0;
    std::vector<std::pair<int, int>> cells;
    g->OnTopLeftChanged = [&](TObject*) { ++topLeftChanges; };
    g->OnDrawCell = [&](TObject*, int col, int row, const TRect&, TGridDrawState) {
        ++drawn;
        cells.emplace_back(col, row);
    };
    form->Show();
    g->SetFocus();
    wintest::RunFor(10);
    // Nine rows of 21 take 189 pixels, and the remainder shows part of a ninth scrolled row. That
    // row is painted but does not count as visible here, which matters for the paging and
    // repainting below.
    EXPECT_EQ(g->VisibleRowCount, 8);  // 200 px: header 21, then 8 whole rows of 21
    EXPECT_EQ(g->TopRow, 1);
    EXPECT_EQ(g->Row, 1);

    // From row 1, seven presses reach row 8, the last one wholly in view, so the grid has no need
    // to scroll. The eighth press does: row 9 needs rows 2 to 9 in view.
    for (int i = 0; i < 7; ++i) wintest::PressKey(g->Handle, VK_DOWN);
    EXPECT_EQ(g->Row, 8);
    EXPECT_EQ(topLeftChanges, 0);
    wintest::PressKey(g->Handle, VK_DOWN);
    EXPECT_EQ(g->Row, 9);
    EXPECT_EQ(g->TopRow, 2);
    EXPECT_EQ(topLeftChanges, 1);
    // A page is the 8 visible rows, added to both the current row (9 to 17) and the top row (2 to
    // 10).
    wintest::PressKey(g->Handle, VK_NEXT);  // a page: the row keeps its place
    EXPECT_EQ(g->Row, 17);
    EXPECT_EQ(g->TopRow, 10);
    EXPECT_EQ(topLeftChanges, 2);
    // With Ctrl, End goes to the last row and not the last column. The top row stops at 10000 - 8
    // = 9992, so the last page is full; the jump counts as one change of the top row.
    wintest::PressKey(g->Handle, VK_END, false, true);
    EXPECT_EQ(g->Row, 9999);
    EXPECT_EQ(g->TopRow, 9992);
    EXPECT_EQ(topLeftChanges, 3);
    wintest::PressKey(g->Handle, VK_DOWN);  // the last row: nothing moves
    EXPECT_EQ(g->Row, 9999);
    EXPECT_EQ(topLeftChanges, 3);
    wintest::PressKey(g->Handle, VK_HOME, false, true);
    EXPECT_EQ(g->Row, 1);
    EXPECT_EQ(g->TopRow, 1);
    EXPECT_EQ(topLeftChanges, 4);

    // The wheel moves the current row a row per notch.
    wintest::Wheel(g->Handle, 50, 50, -WHEEL_DELTA);
    EXPECT_EQ(g->Row, 2);
    EXPECT_EQ(topLeftChanges, 4);
    // Eight notches in one message move eight rows, 2 to 10. The view moves just far enough to
    // show row 10 whole, so the top row is 10 - 8 + 1 = 3, and OnTopLeftChanged fires once and not
    // once per row.
    wintest::Wheel(g->Handle, 50, 50, -8 * WHEEL_DELTA);
    EXPECT_EQ(g->Row, 10);
    EXPECT_EQ(g->TopRow, 3);
    EXPECT_EQ(topLeftChanges, 5);
    wintest::Wheel(g->Handle, 50, 50, WHEEL_DELTA / 2);  // half a notch waits for the other half
    EXPECT_EQ(g->Row, 10);
    wintest::Wheel(g->Handle, 50, 50, WHEEL_DELTA / 2);
    EXPECT_EQ(g->Row, 9);

    // One changed cell repaints that cell only.
    UpdateWindow(g->Handle);
    drawn = 0;
    cells.clear();
    // Row 5 is in view, as rows 3 to 10 are shown whole. UpdateWindow paints at once, so the count
    // can be read right after it.
    g->Cells[2][5] = "12.5";
    UpdateWindow(g->Handle);
    EXPECT_EQ(drawn, 1);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0], std::make_pair(2, 5));
    // A change out of view repaints nothing.
    drawn = 0;
    g->Cells[1][5000] = "x";
    UpdateWindow(g->Handle);
    EXPECT_EQ(drawn, 0);
    // The whole grid: 3 columns of the header and the 9 rows in view.
    g->Invalidate();
    UpdateWindow(g->Handle);
    EXPECT_EQ(drawn, 30);
}

TEST_F(Grids, ScrollBarFollowsTheThumbOnlyWithThumbTracking)
{
    TStringGrid* g = MakeGrid(3, 100, 300, 200);
    g->ScrollBars = ssBoth;
    int changes = 0;
    g->OnTopLeftChanged = [&](TObject*) { ++changes; };
    form->Show();
    auto* bar = Child<TScrollBar>(g);
    TScrollBar* vbar = nullptr;
    // The grid has a bar for each direction as a child control, and the first one found may be
    // either, so the vertical one is picked by its Kind.
    for (int i = 0; i < g->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TScrollBar*>(g->Controls(i)))
            if (b->Kind == sbVertical) vbar = b;
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(vbar, nullptr);
    EXPECT_TRUE(vbar->Visible);
    // The bar lies at the right of the client area, inside the grid's sunken edge.
    EXPECT_EQ(g->ClientWidth, 300 - 4);
    EXPECT_EQ(vbar->Left, g->ClientWidth - 17);
    // The columns fit: no horizontal bar.
    for (int i = 0; i < g->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TScrollBar*>(g->Controls(i)); b && b->Kind == sbHorizontal) {
            EXPECT_FALSE(b->Visible);
        }

    // CN_VSCROLL is the scroll message as the parent hands it back to the bar. The low word holds
    // the scroll code and the high word the thumb position, here 40. While the thumb is dragged
    // the grid stays put; only the release, SB_THUMBPOSITION, moves it.
    vbar->Perform(CN_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 40), 0);
    EXPECT_EQ(g->TopRow, 1);
    vbar->Perform(CN_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 40), 0);
    EXPECT_EQ(g->TopRow, 40);
    EXPECT_EQ(changes, 1);
    vbar->Perform(CN_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(g->TopRow, 41);
    EXPECT_EQ(vbar->Position, 41);

    // Assigning Options replaces the whole set, so the line options are listed again beside the
    // one being added.
    g->Options = TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goThumbTracking};
    vbar->Perform(CN_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 60), 0);
    EXPECT_EQ(g->TopRow, 60);
    // Never past the last page.
    vbar->Perform(CN_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 99), 0);
    EXPECT_EQ(g->TopRow, 100 - g->VisibleRowCount);
    EXPECT_EQ(vbar->Position, g->TopRow.Get());
}

TEST_F(Grids, TheGridsScrollInformationIsItsBars)
{
    TStringGrid* g = MakeGrid(3, 100, 300, 200);
    form->Show();
    TScrollBar* vbar = nullptr;
    for (int i = 0; i < g->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TScrollBar*>(g->Controls(i)))
            if (b->Kind == sbVertical) vbar = b;
    ASSERT_NE(vbar, nullptr);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(g->Handle, SB_VERT, &si));
    // The bar counts in rows: its range runs from the first scrolled row, 1, to the last row, 99,
    // and a page is the number of whole rows in view.
    EXPECT_EQ(si.nMin, 1);  // below the fixed row
    EXPECT_EQ(si.nMax, 99);
    EXPECT_EQ(si.nPage, UINT(g->VisibleRowCount));
    EXPECT_GT(si.nPage, 3u);
    EXPECT_EQ(si.nPos, 1);

    wintest::Image before, after;
    ASSERT_TRUE(wintest::GrabWindow(vbar->Handle, &before));
    // With SIF_POS alone the range and page stay as they are. SetScrollInfo returns the resulting
    // position, and 50 is returned unchanged because it lies within what the range and page allow.
    si.fMask = SIF_POS;
    si.nPos = 50;
    EXPECT_EQ(SetScrollInfo(g->Handle, SB_VERT, &si, TRUE), 50);
    si = SCROLLINFO{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(g->Handle, SB_VERT, &si));
    EXPECT_EQ(si.nPos, 50);
    EXPECT_EQ(vbar->Position, 50);
    EXPECT_EQ(g->TopRow, 1) << "the thumb moves, the grid does not scroll";
    ASSERT_TRUE(wintest::GrabWindow(vbar->Handle, &after));
    EXPECT_NE(before.pixels, after.pixels) << "the thumb is drawn where it went";
}

TEST_F(Grids, SelectionClicksAndSelectCellRefusal)
{
    TStringGrid* g = MakeGrid(4, 6, 300, 200);
    int clicks = 0, downs = 0;
    g->OnClick = [&](TObject*) { ++clicks; };
    g->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
    // Refuses column 3 in any row and allows the rest, so the second click below must change
    // neither the cell nor the click count.
    g->OnSelectCell = [&](TObject*, int col, int, bool& can) { can = col != 3; };
    form->Show();
    TRect c = g->CellRect(2, 3);
    wintest::Click(g->Handle, c.left + 5, c.top + 5);
    EXPECT_EQ(g->Col, 2);
    EXPECT_EQ(g->Row, 3);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_TRUE(g->Focused());
    // Refused: nothing moves and no click.
    c = g->CellRect(3, 4);
    wintest::Click(g->Handle, c.left + 5, c.top + 5);
    EXPECT_EQ(g->Col, 2);
    EXPECT_EQ(g->Row, 3);
    EXPECT_EQ(clicks, 1);
    // Shift extends the range from the anchor.
    wintest::KeyDown(g->Handle, VK_SHIFT);
    wintest::PressKey(g->Handle, VK_DOWN, true);
    wintest::PressKey(g->Handle, VK_LEFT, true);
    wintest::KeyUp(g->Handle, VK_SHIFT);
    // The rectangle holds cell indexes in the order left, top, right, bottom, and both ends are
    // included: columns 1 to 2, rows 3 to 4.
    EXPECT_EQ(g->Selection.Get(), (TGridRect{1, 3, 2, 4}));
    // Clicks on fixed cells select nothing.
    wintest::Click(g->Handle, 5, 5);
    EXPECT_EQ(g->Row, 4);
    // Six rows are numbered 0 to 5, so 6 is refused with an exception and not clamped.
    EXPECT_THROW(g->Row = 6, std::out_of_range);
}

TEST_F(Grids, ColumnsAreSizedAndMovedByTheUser)
{
    TStringGrid* g = MakeGrid(4, 3, 350, 100);
    g->Options = TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing, goColMoving};
    g->Cells[1][1] = "a";
    g->Cells[2][1] = "b";
    int moved = 0, movedFrom = -1, movedTo = -1;
    g->OnColumnMoved = [&](TObject*, int from, int to) {
        ++moved;
        movedFrom = from;
        movedTo = to;
    };
    // Column 2 lies right of the line dragged first, so its width does not shift x 129. The odd
    // width also marks the column, so that its move can be seen later.
    g->ColWidths[2] = 50;
    form->Show();
    // Drag the line after column 1 (x 129) 20 pixels right.
    wintest::MouseDown(g->Handle, 129, 10);
    wintest::MouseMove(g->Handle, 149, 10, MK_LBUTTON);
    wintest::MouseUp(g->Handle, 149, 10);
    EXPECT_EQ(g->ColWidths[1], 84);
    EXPECT_EQ(moved, 0);
    // Drag the header of column 1 onto column 3.
    TRect from = g->CellRect(1, 0), to = g->CellRect(3, 0);
    wintest::MouseDown(g->Handle, from.left + 20, 10);
    wintest::MouseMove(g->Handle, to.left + 10, 10, MK_LBUTTON);
    wintest::MouseUp(g->Handle, to.left + 10, 10);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(movedFrom, 1);
    EXPECT_EQ(movedTo, 3);
    // Column 1 is taken out and put in at 3, so old columns 2 and 3 each step down by one. Texts
    // and widths travel with their columns: "a" and 84 arrive at 3, "b" and 50 at 1.
    EXPECT_EQ(std::string(g->Cells[3][1]), "a");
    EXPECT_EQ(std::string(g->Cells[1][1]), "b");
    EXPECT_EQ(g->ColWidths[3], 84);
    EXPECT_EQ(g->ColWidths[1], 50);
}

TEST_F(Grids, InplaceEditorCommitsOnReturnAndRestoresOnEscape)
{
    TStringGrid* g = MakeGrid(3, 4, 300, 200);
    g->Options = TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goEditing};
    g->Cells[1][1] = "old";
    std::vector<std::string> sets;
    // Records only the text handed over, so the final comparison shows how often and in what order
    // texts were committed.
    g->OnSetEditText = [&](TObject*, int, int, const AnsiString& v) { sets.push_back(v); };
    form->Show();
    g->SetFocus();
    wintest::PressKey(g->Handle, VK_F2);
    ASSERT_TRUE(g->EditorMode);
    TInplaceEdit* ed = g->GetInplaceEditor();
    EXPECT_EQ(std::string(ed->Text), "old");
    EXPECT_EQ(ed->GetBoundsRect(), g->CellRect(1, 1));
    ed->Text = "new";
    // The key goes to the editor's window, not the grid's, since the editor has the focus while it
    // is open. Return stores the text, closes the editor and gives the focus back.
    wintest::PressKey(ed->Handle, VK_RETURN);
    EXPECT_FALSE(g->EditorMode);
    EXPECT_EQ(std::string(g->Cells[1][1]), "new");
    EXPECT_TRUE(g->Focused());

    wintest::PressKey(g->Handle, VK_F2);
    ASSERT_TRUE(g->EditorMode);
    g->GetInplaceEditor()->Text = "discarded";
    wintest::PressKey(g->GetInplaceEditor()->Handle, VK_ESCAPE);
    EXPECT_FALSE(g->EditorMode);
    EXPECT_EQ(std::string(g->Cells[1][1]), "new");

    // Typing on the grid opens the editor with the character typed.
    wintest::PressKey(g->Handle, '7');
    ASSERT_TRUE(g->EditorMode);
    EXPECT_EQ(std::string(g->GetInplaceEditor()->Text), "7");
    // Down leaves the editor with its text and moves on.
    wintest::PressKey(g->GetInplaceEditor()->Handle, VK_DOWN);
    EXPECT_FALSE(g->EditorMode);
    EXPECT_EQ(std::string(g->Cells[1][1]), "7");
    EXPECT_EQ(g->Row, 2);
    // One entry for Return and one for Down; the text dropped by Escape never reached the handler.
    EXPECT_EQ(sets, (std::vector<std::string>{"new", "7"}));
}

TEST_F(Grids, AlwaysShownEditorOpensOnEveryCellTheUserMovesTo)
{
    // Runs the same click with and without the option, so the difference in EditorMode can come
    // only from goAlwaysShowEditor.
    for (bool always : {false, true}) {
        SCOPED_TRACE(always);
        TStringGrid* g = MakeGrid(3, 4, 300, 200);
        TGridOptions o{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goEditing};
        if (always) o << goAlwaysShowEditor;
        g->Options = o;
        g->Cells[2][2] = "cell";
        form->Show();
        g->SetFocus();
        TRect r = g->CellRect(2, 2);
        wintest::Click(g->Handle, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        EXPECT_EQ(g->Col, 2);
        EXPECT_EQ(g->Row, 2);
        // Without the option the first click only selects.
        ASSERT_EQ(bool(g->EditorMode), always);
        if (always) {
            EXPECT_EQ(std::string(g->GetInplaceEditor()->Text), "cell");
            // A key that moves on opens it again on the next cell.
            wintest::PressKey(g->GetInplaceEditor()->Handle, VK_DOWN);
            EXPECT_EQ(g->Row, 3);
            EXPECT_TRUE(g->EditorMode);
        }
        // Frees this round's grid before the next one is put in the same place on the same form.
        delete g;
    }
}

}  // namespace
