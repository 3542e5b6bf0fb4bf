// The painted tab and page controls and the flat string grid, checked pixel
// by pixel on the offscreen platform.
#include "platform/testing.h"
#include "uitoolkit/xpstringgrid.h"
#include "uitoolkit/xptabcontrol.h"

#include <gtest/gtest.h>

namespace {

// kFrame outlines the page and the selected tab, kTabEdge the other tabs, and kOrange is the top
// line of a selected or hot tab.
constexpr COLORREF kFrame = RGB(0x91, 0x9B, 0x9C);
constexpr COLORREF kOrange = RGB(0xE6, 0x8B, 0x2C);
constexpr COLORREF kTabEdge = RGB(0x91, 0xA7, 0xB4);
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);

class THostForm : public TForm {
public:
    explicit THostForm(TComponent* owner) : TForm(owner)
    {
        ClientWidth = 400;
        ClientHeight = 300;
        BorderStyle = bsNone;
    }
};

// The form's blue is unlike the colours the tabs are painted in, so a pixel left to the parent can
// be recognised.
class XPTabs : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = NewForm<THostForm>(Application);
        form->Color = TColor(RGB(0x20, 0x60, 0xA0));
        tabs = new TXPTabControl(form);
        tabs->Parent = form;
        tabs->SetBounds(10, 10, 300, 150);
    }
    void TearDown() override { delete form; }
    wintest::Image Grab()
    {
        wintest::Image img;
        // Forces a new paint, so the picture shows changes made since the last one, such as a hot
        // tab or a disabled control.
        tabs->Invalidate();
        EXPECT_TRUE(wintest::GrabWindow(tabs->Handle, &img));
        return img;
    }
    THostForm* form = nullptr;
    TXPTabControl* tabs = nullptr;
};

TEST_F(XPTabs, NoTabsPaintOnlyTheParentColour)
{
    EXPECT_EQ(tabs->Color, clWhite);
    form->Show();
    wintest::Image img = Grab();
    // Checks all 300 by 150 pixels. ASSERT stops at the first wrong one instead of reporting
    // thousands.
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            ASSERT_EQ(img.Colour(x, y), RGB(0x20, 0x60, 0xA0)) << x << "," << y;
}

TEST_F(XPTabs, SelectedTabIsWiderHigherAndOpensIntoThePage)
{
    for (const char* t : {"界面", "报价窗口", "状态栏"}) tabs->Tabs->Add(t);
    tabs->TabIndex = 1;
    form->Show();
    // The mouse is parked in the page, so no tab is hot and orange can only come from the selected
    // one.
    wintest::MouseMove(tabs->Handle, 250, 100);
    wintest::Image img = Grab();
    TRect a = tabs->TabRect(0), s = tabs->TabRect(1), c = tabs->TabRect(2);
    // tb is the first row below the tabs, where the page's top frame line runs.
    int tb = a.bottom, W = img.width, H = img.height;
    COLORREF bg = RGB(0x20, 0x60, 0xA0);

    // The strip over the page keeps the parent's colour; the page has its frame and shadow.
    EXPECT_EQ(img.Colour(W - 5, 0), bg);
    EXPECT_EQ(img.Colour(W - 5, tb), kFrame);
    // The shadow fades outwards: the last column keeps 17/20 of the parent's colour, the one
    // before it only 2/3.
    EXPECT_EQ(img.Colour(W - 1, tb + 5), xptabs::Blend(bg, kFrame, 17, 20));
    EXPECT_EQ(img.Colour(W - 2, tb + 5), xptabs::Blend(bg, kFrame, 2, 3));
    EXPECT_EQ(img.Colour(W / 2, H / 2), kWhite);

    // An inactive tab: outline from its top line T + 1 down, corners faded.
    EXPECT_EQ(img.Colour(a.left, a.top + 5), kTabEdge);
    EXPECT_EQ(img.Colour(a.left + 5, a.top + 1), kTabEdge);
    EXPECT_EQ(img.Colour(a.left + 5, a.top), bg);
    EXPECT_EQ(img.Colour(a.left, a.top + 1), bg);
    // The corner pixel itself stays the parent's and the next one inwards is a mix, which rounds
    // the corner.
    EXPECT_EQ(img.Colour(a.left + 1, a.top + 1), xptabs::Blend(bg, kTabEdge, 2, 3));

    // The selected tab: its left edge 2 pixels further left, its orange top one pixel higher.
    EXPECT_EQ(img.Colour(s.left - 2, s.top + 5), kFrame);
    EXPECT_EQ(img.Colour(s.left + 5, s.top - 1), kOrange);
    EXPECT_EQ(img.Colour(s.left + 5, s.top - 2), bg);
    EXPECT_EQ(img.Colour(s.right, s.top + 5), kFrame);
    // It covers the page frame below itself and the neighbour's edges; the frame goes on beside it.
    for (int x = s.left - 1; x < s.right; ++x) EXPECT_EQ(img.Colour(x, tb), kWhite) << x;
    // The opening ends at the selected tab's right edge, which is drawn at s.right; from there the
    // page's frame line goes on.
    EXPECT_EQ(img.Colour(s.right, tb), kFrame);
    EXPECT_EQ(img.Colour(c.left + 5, tb), kFrame);
    // An inactive tab has its right edge 2 pixels inside its rectangle, whereas the selected one
    // has it at s.right.
    EXPECT_EQ(img.Colour(c.right - 2, c.top + 5), kTabEdge);
}

TEST_F(XPTabs, HotTabShowsAtTheNextPaintAndWhiteParentGivesTheKnownShadow)
{
    form->Color = clWhite;
    for (const char* t : {"A", "BB", "CCC"}) tabs->Tabs->Add(t);
    form->Show();
    TRect b = tabs->TabRect(1);
    wintest::MouseMove(tabs->Handle, b.left + 4, b.top + 6);
    wintest::Image img = Grab();
    EXPECT_EQ(img.Colour(b.left + 5, b.top + 1), kOrange);
    EXPECT_EQ(img.Colour(b.left + 5, b.top + 3), RGB(0xFF, 0xC7, 0x3C));
    EXPECT_EQ(img.Colour(b.right - 2, b.top + 5), kTabEdge);  // the sides keep their colour
    // The same outer shadow column as in the previous test, now over white. The red part is 255 -
    // (255 - 0x91) * 3 / 20 = 238.5, cut to 0xEE; the green is 255 - 100 * 3 / 20 = 240, which is
    // 0xF0.
    EXPECT_EQ(img.Colour(img.width - 1, img.height - 10), RGB(0xEE, 0xF0, 0xF0));

    tabs->Enabled = false;
    // The mouse leaves the tab only after the control was disabled; the orange must be gone all
    // the same.
    wintest::MouseMove(tabs->Handle, 250, 100);
    img = Grab();
    EXPECT_EQ(img.Colour(b.left + 5, b.top + 1), kTabEdge);
}

TEST_F(XPTabs, TabClickingKeepsTheLastTabHit)
{
    for (const char* t : {"A", "BB", "CCC"}) tabs->Tabs->Add(t);
    std::vector<int> seen;
    // Stores the value as it is when the change is reported, which shows that TabClicking is
    // already set at that moment.
    tabs->OnChange = [&](TObject*) { seen.push_back(tabs->TabClicking); };
    form->Show();
    EXPECT_EQ(tabs->TabClicking, -1);
    TRect c = tabs->TabRect(2);
    wintest::Click(tabs->Handle, c.left + 1, c.top + 1);
    EXPECT_EQ(tabs->TabClicking, 2);
    EXPECT_EQ(seen, std::vector<int>{2});
    wintest::Click(tabs->Handle, 150, 100);  // in the page
    EXPECT_EQ(tabs->TabClicking, 2);
    // The last tab is used because no neighbour begins at its right edge: the point hits nothing
    // and the value stays 2.
    wintest::Click(tabs->Handle, c.right, c.top + 1);  // right edge is outside
    EXPECT_EQ(tabs->TabClicking, 2);
    TRect a = tabs->TabRect(0);
    // The left and top edges do belong to the tab, so its very corner counts as a hit.
    wintest::Click(tabs->Handle, a.left, a.top);
    EXPECT_EQ(tabs->TabClicking, 0);
}

// Runs without the fixture, so it has to delete the form itself, which also frees the page control
// and the sheets it owns.
TEST(XPPageControl, PaintsTheSameFaceOverItsPages)
{
    auto* form = NewForm<THostForm>(Application);
    auto* pages = new TXPPageControl(form);
    pages->Parent = form;
    pages->SetBounds(0, 0, 200, 120);
    for (const char* t : {"一", "二"}) {
        auto* sheet = new TTabSheet(form);
        sheet->PageControl = pages;
        sheet->Caption = t;
    }
    EXPECT_EQ(pages->Color, clWhite);
    form->Show();
    wintest::MouseMove(pages->Handle, 150, 100);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(pages->Handle, &img));
    TRect s = pages->TabRect(0);
    EXPECT_EQ(img.Colour(s.left + 5, s.top - 1), kOrange);
    // White in the row just below the tab shows that the selected tab opens into the page; a
    // closed tab would have the frame line here.
    EXPECT_EQ(img.Colour(s.left + 2, s.bottom), kWhite);
    delete form;
}

// Three columns and four rows that fill only part of the grid, so there is empty space to the
// right and below in which lines must not appear. Scroll bars are off to keep that space free, and
// white cells against grey fixed ones tell the two kinds apart.
class XPGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = NewForm<THostForm>(Application);
        grid = new TXPStringGrid(form);
        grid->Parent = form;
        grid->SetBounds(0, 0, 300, 200);
        grid->ScrollBars = ssNone;
        grid->ColCount = 3;
        grid->RowCount = 4;
        grid->DefaultColWidth = 50;
        grid->DefaultRowHeight = 20;
        grid->Color = clWhite;
        grid->FixedColor = TColor(RGB(0xD0, 0xD0, 0xD0));
        grid->Cells[1][1] = "a";
    }
    void TearDown() override { delete form; }
    THostForm* form = nullptr;
    TXPStringGrid* grid = nullptr;
};

TEST_F(XPGrid, LinesStopAtTheLastColumnAndTheFrameIsFlat)
{
    form->Show();
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(grid->Handle, &img));
    // Fixed column 50, scrolled 51 each: vertical lines at 50, 101, 152; w = 152.
    // Fixed row 20, scrolled 21 each: horizontal lines at 20, 41, 62, 83; h = 83.
    COLORREF silver = RGB(0xC0, 0xC0, 0xC0);
    EXPECT_EQ(img.Colour(50, 10), silver);
    EXPECT_EQ(img.Colour(101, 30), silver);
    EXPECT_EQ(img.Colour(152, 70), silver);
    EXPECT_EQ(img.Colour(152, 20), silver);  // horizontal lines end before w + 1
    // The same row as the line under the fixed cells, one pixel past the last column.
    EXPECT_EQ(img.Colour(153, 20), kWhite);
    EXPECT_EQ(img.Colour(152, 83), silver);  // the last horizontal line
    EXPECT_EQ(img.Colour(152, 84), kWhite);  // vertical lines end before h
    EXPECT_EQ(img.Colour(200, 50), kWhite);
    // The corner, a cell of the fixed column and one of the fixed row all have the fixed colour.
    EXPECT_EQ(img.Colour(10, 10), RGB(0xD0, 0xD0, 0xD0));
    EXPECT_EQ(img.Colour(10, 50), RGB(0xD0, 0xD0, 0xD0));
    EXPECT_EQ(img.Colour(120, 10), RGB(0xD0, 0xD0, 0xD0));
    // The current cell (1, 1) is highlighted; its neighbour is not.
    COLORREF hl = ColorToRGB(clHighlight);
    // Cell (1, 1) begins at (51, 21), right after the lines at 50 and 20, so this pixel is just
    // inside it.
    EXPECT_EQ(img.Colour(52, 22), hl);
    EXPECT_EQ(img.Colour(110, 30), kWhite);

    wintest::Image whole;
    ASSERT_TRUE(wintest::GrabWholeWindow(grid->Handle, &whole));
    EXPECT_EQ(whole.width, 300);
    EXPECT_EQ(whole.Colour(0, 0), RGB(0x7F, 0x9D, 0xB9));
    EXPECT_EQ(whole.Colour(299, 100), RGB(0x7F, 0x9D, 0xB9));
    // The client picture is 300 - 2 * 1 pixels wide, so the frame lies outside the area in which
    // the cells are drawn.
    EXPECT_EQ(img.width, 298);  // a one-pixel frame
}

TEST_F(XPGrid, RowSelectHighlightsTheScrolledCellsOfTheRowOnly)
{
    // The option set is changed in a copy and then assigned as a whole.
    TGridOptions o = grid->Options;
    o << goRowSelect;
    grid->Options = o;
    grid->Row = 2;
    bool drawCell = false;
    grid->OnDrawCell = [&](TObject*, int, int, const TRect&, TGridDrawState) { drawCell = true; };
    form->Show();
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(grid->Handle, &img));
    COLORREF hl = ColorToRGB(clHighlight);
    // Row 2 lies between the lines at 41 and 62, so y = 50 is inside it; x = 60 and x = 120 fall
    // into columns 1 and 2. Below, x = 10 is the fixed column and y = 30 is row 1, and neither may
    // be highlighted.
    EXPECT_EQ(img.Colour(60, 50), hl);
    EXPECT_EQ(img.Colour(120, 50), hl);
    EXPECT_EQ(img.Colour(10, 50), RGB(0xD0, 0xD0, 0xD0));
    EXPECT_EQ(img.Colour(60, 30), kWhite);
    // The handler was assigned before the form was shown, yet painting the cells must not raise
    // it.
    EXPECT_FALSE(drawCell);
}

}  // namespace
