// The owner-drawn tab set: fixed-pitch layout, scroll cells, hover and clicks.
#include "platform/testing.h"
#include "uitoolkit/vemotabset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class THostForm : public TForm {
public:
    explicit THostForm(TComponent* owner) : TForm(owner)
    {
        ClientWidth = 400;
        ClientHeight = 100;
        BorderStyle = bsNone;
    }
};

struct Drawn {
    RECT cell;
    std::string caption;
    bool selected, hot;
};

class VemoTabSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = NewForm<THostForm>(Application);
        tabs = new TVemoTabSet(form);
        tabs->Parent = form;
        tabs->SetBounds(0, 0, 200, 20);
        for (const char* t : {"上海期货", "大连商品", "郑州商品", "中金所"}) tabs->Tabs->Add(t);
        // Each paint has its own red level, so a pixel tells which paint drew it.
        tabs->OnDrawBackGround = [this](TObject*, HDC dc, RECT* r) {
            ++paints;
            drawn.clear();
            HBRUSH b = CreateSolidBrush(Shade());
            FillRect(dc, r, b);
            DeleteObject(b);
        };
        tabs->OnDrawItem = [this](TObject*, HDC dc, RECT* r, AnsiString caption, bool selected, bool hot) {
            drawn.push_back(Drawn{*r, caption, selected, hot});
            HBRUSH b = CreateSolidBrush(Shade() | RGB(0, hot ? 255 : 0, 0));
            FillRect(dc, r, b);
            DeleteObject(b);
        };
    }
    void TearDown() override { delete form; }
    COLORREF Shade() const { return RGB(paints * 20, 0, 0); }
    void Paint()
    {
        tabs->Invalidate();
        UpdateWindow(tabs->Handle);
    }
    THostForm* form = nullptr;
    TVemoTabSet* tabs = nullptr;
    int paints = 0;
    std::vector<Drawn> drawn;
};

TEST_F(VemoTabSet, FixedPitchTabsAndScrollCellsWhenTheyDoNotFit)
{
    EXPECT_EQ(TVemoTabSet::TabWidthOf("上海期货"), 72);  // 8 bytes
    EXPECT_EQ(TVemoTabSet::TabWidthOf("<"), 30);
    form->Show();
    Paint();
    // 5 + 72 + 72 = 149 fits before the scroll area at 172; the third tab would end at 221.
    EXPECT_EQ(tabs->overflow, 1);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0].caption, "上海期货");
    EXPECT_EQ(TRect(drawn[0].cell), TRect(5, 0, 77, 20));
    EXPECT_EQ(TRect(drawn[1].cell), TRect(77, 0, 149, 20));
    EXPECT_EQ(drawn[2].caption, "<");
    EXPECT_EQ(TRect(drawn[2].cell), TRect(172, 0, 186, 20));
    EXPECT_EQ(drawn[3].caption, ">");
    EXPECT_EQ(TRect(drawn[3].cell), TRect(186, 0, 200, 20));
    RECT r;
    EXPECT_TRUE(tabs->GetItemRect(1, &r));
    EXPECT_FALSE(tabs->GetItemRect(2, &r));  // would fit only partly: not shown
    int offset = 0;
    EXPECT_EQ(tabs->ItemAtPosI(70, 5, &offset), 0);
    EXPECT_EQ(offset, 7);
    EXPECT_EQ(tabs->ItemAtPosI(160, 5, nullptr), -1);  // the free space before the scroll cells
    EXPECT_EQ(tabs->ItemAtPosI(172, 5, nullptr), -2);
    EXPECT_EQ(tabs->ItemAtPosI(199, 5, nullptr), -3);
    EXPECT_EQ(tabs->ItemAtPosI(3, 5, nullptr), -1);
    EXPECT_EQ(tabs->ItemAtPosI(50, 20, nullptr), -1);

    // The selected tab is told so.
    tabs->TabIndex = 1;
    Paint();
    EXPECT_FALSE(drawn[0].selected);
    EXPECT_TRUE(drawn[1].selected);

    // When all tabs fit, the scroll position goes back to 0 and no scroll cells are drawn.
    tabs->first = 2;
    tabs->Width = 400;
    Paint();
    EXPECT_EQ(tabs->overflow, 0);
    EXPECT_EQ(tabs->first, 0);
    EXPECT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn.back().caption, "中金所");
}

TEST_F(VemoTabSet, ScrollsBackWhenRoomFreesAtTheRightWhileTheTabsStillOverflow)
{
    // 5 + 72 + 72 + 72 + 60 = 281: the tabs overflow at every width below.
    form->Show();
    Paint();
    tabs->first = 2;
    Paint();
    ASSERT_EQ(tabs->first, 2);  // 5 + 72 + 60 = 137 fits, nothing more before 172
    // Wider: 232 before the scroll cells holds tabs 1 to 3 (209), not tab 0 too.
    tabs->Width = 260;
    Paint();
    EXPECT_EQ(tabs->overflow, 1);
    EXPECT_EQ(tabs->first, 1);
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[0].caption, "大连商品");
    EXPECT_EQ(TRect(drawn[0].cell), TRect(5, 0, 77, 20));
    EXPECT_EQ(drawn[2].caption, "中金所");
    // While the tabs from the first shown do not all fit, it stays.
    tabs->Width = 200;
    Paint();
    EXPECT_EQ(tabs->first, 1);
    tabs->first = 3;
    tabs->Width = 250;  // room for 3, 2 and 1 (209 <= 222), not 0
    Paint();
    EXPECT_EQ(tabs->first, 1);
}

TEST_F(VemoTabSet, ScrollCellsAndTabClicks)
{
    std::vector<std::pair<int, int>> clicked;
    tabs->OnLButtonDown = [&](TObject*, int item, int offset) {
        clicked.emplace_back(item, offset);
        return true;
    };
    form->Show();
    Paint();
    // The pointer comes to the cell first: what its arrival repaints is not
    // the click's.
    wintest::MouseMove(tabs->Handle, 175, 5);
    Paint();
    int before = paints;
    wintest::Click(tabs->Handle, 175, 5);  // "<" at the first tab: nothing
    EXPECT_EQ(tabs->first, 0);
    EXPECT_EQ(paints, before);
    wintest::Click(tabs->Handle, 190, 5);  // ">"
    EXPECT_EQ(tabs->first, 1);
    EXPECT_EQ(drawn[0].caption, "大连商品");
    wintest::Click(tabs->Handle, 190, 5);
    EXPECT_EQ(tabs->first, 2);
    wintest::Click(tabs->Handle, 190, 5);  // the rest fits already: nothing
    EXPECT_EQ(tabs->first, 2);
    EXPECT_TRUE(clicked.empty());

    // A tab: the handler picks, the base selection does not run.
    wintest::Click(tabs->Handle, 10, 5);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], std::make_pair(2, 72 - 5));
    EXPECT_EQ(tabs->TabIndex, -1);

    // A double click on a scroll cell scrolls twice: the press and the double click.
    wintest::DoubleClick(tabs->Handle, 175, 5);
    EXPECT_EQ(tabs->first, 0);
}

TEST_F(VemoTabSet, WithoutAClickHandlerScrollCellsAnswerDoubleClicksOnly)
{
    form->Show();
    Paint();
    wintest::Click(tabs->Handle, 190, 5);
    EXPECT_EQ(tabs->first, 0);
    wintest::DoubleClick(tabs->Handle, 190, 5);
    EXPECT_EQ(tabs->first, 1);
}

TEST_F(VemoTabSet, HoverRepaintsOnlyTheTwoCellsConcerned)
{
    form->Show();
    Paint();
    COLORREF first = Shade();
    wintest::MouseMove(tabs->Handle, 20, 5);
    EXPECT_EQ(tabs->hot, 0);
    EXPECT_EQ(tabs->tracking, 1);
    wintest::MouseMove(tabs->Handle, 100, 5);
    EXPECT_EQ(tabs->hot, 1);
    COLORREF now = Shade();
    ASSERT_NE(now, first);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(tabs->Handle, &img));
    // Tab 0 (5..77) and tab 1 (77..149), each widened one pixel to the left, are new.
    EXPECT_EQ(img.Colour(4, 10), now);
    EXPECT_EQ(img.Colour(76, 10), now);
    EXPECT_EQ(img.Colour(100, 10), now | RGB(0, 255, 0));  // hot
    EXPECT_EQ(img.Colour(148, 10), now | RGB(0, 255, 0));
    // Everything else is still the first picture.
    EXPECT_EQ(img.Colour(3, 10), first);
    EXPECT_EQ(img.Colour(149, 10), first);
    EXPECT_EQ(img.Colour(180, 10), first);

    // Over a scroll cell, then away.
    wintest::MouseMove(tabs->Handle, 195, 5);
    EXPECT_EQ(tabs->hot, -3);
    ASSERT_TRUE(wintest::GrabWindow(tabs->Handle, &img));
    EXPECT_EQ(img.Colour(195, 10), Shade() | RGB(0, 255, 0));
    EXPECT_EQ(img.Colour(20, 10), now);
    SendMessageA(tabs->Handle, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(tabs->hot, -1);
    EXPECT_EQ(tabs->tracking, 0);
    EXPECT_FALSE(drawn.back().hot);
}

TEST_F(VemoTabSet, WithoutABackgroundHandlerItPaintsAsAPlainTabSet)
{
    tabs->OnDrawBackGround = nullptr;
    form->Show();
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(tabs->Handle, &img));
    EXPECT_EQ(paints, 0);
    EXPECT_TRUE(drawn.empty());
    // Hit testing still uses the fixed pitch.
    EXPECT_EQ(tabs->ItemAtPosI(80, 5, nullptr), 1);
}

}  // namespace
