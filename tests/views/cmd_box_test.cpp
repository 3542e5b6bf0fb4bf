// The command box of a sub-window: widths of its glyph lists, what a click
// posts and to whom, the hot glyph, and the glyph colours on light and dark
// backgrounds, read from the pixels of the window.
#include "page_harness.h"
#include "view_fixture.h"
#include "foundation/display_settings.h"
#include "views/cmd_box.h"

#include <algorithm>

using namespace view_fixture;
using namespace page_harness;

namespace {
// Puts one command box on a 300 by 200 sub-window of a harness page. Tests read the box's fields,
// its pixels and the messages that the page has recorded.
class CmdBox : public ViewTree {
protected:
    void SetUp() override
    {
        ViewTree::SetUp();
        // ThemeColors is global, so the whole table is kept here and copied back in TearDown.
        // Entry 0, the background, becomes white before the owner is built, which gives the pixel
        // tests a known start.
        std::copy(std::begin(ThemeColors), std::end(ThemeColors), savedColours);
        ThemeColors[0] = 0xFFFFFF;
        owner = new TMultiViewChild(page.page, nullptr, nullptr, nullptr);
        owner->SetBounds(0, 0, 300, 200);
    }
    void TearDown() override
    {
        delete box;
        std::copy(std::begin(savedColours), std::end(savedColours), ThemeColors);
        ViewTree::TearDown();
    }
    TMVCmdBox* Make(std::vector<int32_t> ids)
    {
        // One box at a time: the earlier one goes before the next is placed on the same owner.
        delete box;
        box = new TMVCmdBox(owner, ids.data(), int32_t(ids.size()));
        return box;
    }
    wintest::Image Grab()
    {
        wintest::Image img;
        // ASSERT_TRUE does not compile in a function that returns a value, so a failed grab is
        // recorded and the caller gets the image as it stands.
        EXPECT_TRUE(wintest::GrabWindow(box->window, &img));
        return img;
    }

    int32_t savedColours[THEME_COLOR_COUNT];
    Page page;
    TMultiViewChild* owner = nullptr;
    TMVCmdBox* box = nullptr;
};
}  // namespace

TEST_F(CmdBox, WidthsAndPlace)
{
    struct Case {
        std::vector<int32_t> ids;
        int32_t width;
    };
    // A glyph takes 17 pixels, the spacer -1 also 17 and glyph 8 takes 31, so the first list needs
    // 31 + 17 + 3 x 17 = 99.
    const Case cases[] = {{{8, -1, 5, 6, 7}, 99}, {{5, 6, 7}, 51}, {{1}, 17}, {{8}, 31}};
    for (const Case& c : cases) {
        Make(c.ids);
        EXPECT_EQ(box->width, c.width);
        EXPECT_EQ(box->height, 14);
        RECT r;
        GetClientRect(box->window, &r);
        // The 17th pixel of a cell is the gap to its neighbour. The last cell has none, so the
        // client area and the bitmap are one pixel narrower than box->width: 98 for the first
        // list.
        EXPECT_EQ(r.right, c.width - 1);
        EXPECT_EQ(r.bottom, 14);
        BITMAP bm;
        ASSERT_EQ(GetObjectA(box->bitmap, sizeof(bm), &bm), int(sizeof(bm)));
        EXPECT_EQ(bm.bmWidth, c.width - 1);
        EXPECT_EQ(bm.bmHeight, 14);
        RECT w;
        GetWindowRect(box->window, &w);
        POINT origin{0, 0};
        ::ClientToScreen(owner->Handle, &origin);
        // The box keeps 3 pixels from the owner's right and top edges, counted with the full
        // width: 99 gives 300 - 99 - 3 = 198.
        EXPECT_EQ(w.left - origin.x, 300 - c.width - 3);
        EXPECT_EQ(w.top - origin.y, 3);
    }
}

TEST_F(CmdBox, ClicksPostTheGlyphsCommands)
{
    Make({8, -1, 5, 6, 7});
    // The spacer: the owner becomes current, nothing is posted.
    wintest::Click(box->window, 40, 5);
    wintest::RunFor(10);
    EXPECT_EQ(page.page->current, owner);
    EXPECT_TRUE(page.page->posted.empty());

    wintest::Click(box->window, 31 + 17 + 3, 5);  // previous
    // The cell of glyph 6 starts at 31 + 34 = 65, so 81 is its 17th pixel: a click on the gap
    // counts for the glyph on its left.
    wintest::Click(box->window, 31 + 34 + 16, 5);  // next, last pixel of its cell
    wintest::RunFor(10);
    ASSERT_EQ(page.page->posted.size(), 2u);
    EXPECT_EQ(page.page->posted[0].msg, WM_USER + 1525u);
    EXPECT_EQ(page.page->posted[0].lParam, reinterpret_cast<LPARAM>(owner));
    EXPECT_EQ(page.page->posted[1].msg, WM_USER + 1526u);

    // A double click acts on both clicks.
    page.page->posted.clear();
    wintest::DoubleClick(box->window, 31 + 17 + 3, 5);
    wintest::RunFor(10);
    EXPECT_EQ(page.page->posted.size(), 2u);

    // The first glyph at (0, 0), as the main window's zoom command clicks it.
    Make({1, 0, 3, 4});
    page.page->posted.clear();
    // The button-down message alone, with no button-up, must be enough; lParam 0 packs the point
    // (0, 0). It is pumped before the other clicks so that its command comes first.
    PostMessageA(box->window, WM_LBUTTONDOWN, 0, 0);
    wintest::RunFor(10);
    wintest::Click(box->window, 17 + 5, 5);
    wintest::Click(box->window, 34 + 5, 5);
    wintest::Click(box->window, 51 + 5, 5);
    wintest::RunFor(10);
    std::vector<UINT> msgs;
    for (const Posted& p : page.page->posted) msgs.push_back(p.msg);
    EXPECT_EQ(msgs, (std::vector<UINT>{WM_USER + 1510, WM_USER + 1514, WM_USER + 1512, WM_USER + 1513}));
}

TEST_F(CmdBox, InformationAndPeriodGlyphsGoToTheOwner)
{
    class Owner : public TMultiViewChild {
    public:
        using TMultiViewChild::TMultiViewChild;
        std::vector<std::pair<UINT, LPARAM>> got;

    protected:
        void WndProc(TMessage& m) override
        {
            if (m.Msg == WM_USER + 1529 || m.Msg == WM_USER + 1530) got.emplace_back(m.Msg, m.LParam);
            TMultiViewChild::WndProc(m);
        }
    };
    auto* view = new Owner(page.page, nullptr, nullptr, nullptr);
    view->SetBounds(0, 0, 300, 200);
    owner = view;
    Make({8, -1, 5, 6, 7});
    wintest::Click(box->window, 31 + 51 + 4, 5);
    wintest::Click(box->window, 10, 5);
    wintest::RunFor(10);
    ASSERT_EQ(view->got.size(), 2u);
    EXPECT_EQ(view->got[0], std::make_pair(UINT(WM_USER + 1529), LPARAM(0)));
    EXPECT_EQ(view->got[1].first, UINT(WM_USER + 1530));
    // The period glyph reports a screen point, the lower left corner of the box, packed into
    // lParam as two signed 16-bit halves.
    POINT corner{0, 14};
    ::ClientToScreen(box->window, &corner);
    EXPECT_EQ(GET_X_LPARAM(view->got[1].second), corner.x);
    EXPECT_EQ(GET_Y_LPARAM(view->got[1].second), corner.y);
    EXPECT_TRUE(page.page->posted.empty());
}

TEST_F(CmdBox, GlyphColoursFollowTheBackground)
{
    Make({1, 0});
    wintest::Image img = Grab();
    EXPECT_EQ(img.Colour(1, 1), 0xFFFFFFu);
    EXPECT_EQ(img.Colour(3, 2), 0x875F0Bu);    // maximise: top bar
    EXPECT_EQ(img.Colour(12, 2), 0x875F0Bu);
    EXPECT_EQ(img.Colour(13, 2), 0xFFFFFFu);   // the end point is left out
    EXPECT_EQ(img.Colour(0, 0), 0x875F0Bu);    // cell frame
    EXPECT_EQ(img.Colour(15, 13), 0x875F0Bu);
    EXPECT_EQ(img.Colour(16, 5), 0xFFFFFFu);   // between the cells
    EXPECT_EQ(img.Colour(17 + 4, 3), 0x875F0Bu);  // close: the cross
    EXPECT_EQ(img.Colour(17 + 8, 7), 0x875F0Bu);

    // Hovering the second glyph paints it hot, leaving clears it.
    wintest::MouseMove(box->window, 17 + 5, 5);
    img = Grab();
    EXPECT_EQ(img.Colour(17 + 4, 3), 0x3F96FFu);
    EXPECT_EQ(img.Colour(3, 2), 0x875F0Bu);
    // hotIndex is the place in the list, not the glyph id: the hovered glyph has id 0 and stands
    // at place 1.
    EXPECT_EQ(box->hotIndex, 1);
    wintest::MouseLeave(box->window);
    wintest::RunFor(5);
    EXPECT_EQ(box->hotIndex, -1);
    img = Grab();
    EXPECT_EQ(img.Colour(17 + 4, 3), 0x875F0Bu);

    // Dark background; the luma threshold lies between 127000 and 127001.
    struct Case {
        COLORREF back;
        COLORREF glyph;
    };
    // Grey 0x7F is 127, its luma 127 x 1000 = 127000 and still dark; 0x80 gives 128000 and takes
    // the glyph colour for light backgrounds.
    const Case cases[] = {{0x000000, 0xFFBF7F}, {0x7F7F7F, 0xFFBF7F}, {0x808080, 0x875F0B}};
    for (const Case& c : cases) {
        ThemeColors[0] = int32_t(c.back);
        owner->ApplyStyle();
        box->UpdateColors();
        box->Refresh();
        EXPECT_EQ(box->glyphColour, c.glyph);
        img = Grab();
        EXPECT_EQ(img.Colour(3, 2), c.glyph);
        EXPECT_EQ(img.Colour(1, 1), c.back);
    }
}
