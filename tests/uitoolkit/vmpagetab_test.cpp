// The sloped page-tab strip: layout, scrolling, activation and its picture.
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "uitoolkit/vmpagetab.h"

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

constexpr COLORREF kStrip = RGB(0, 0, 0x80);

class PageTab : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = NewForm<THostForm>(Application);
        tabs = new TVMPageTab(form);
        tabs->Parent = form;
        tabs->SetBounds(0, 0, 300, 24);
        tabs->Color = TColor(kStrip);
        tabs->OnTitleChange = [this](TObject* sender, int index) {
            EXPECT_EQ(sender, tabs);
            events.push_back(index);
        };
    }
    void TearDown() override { delete form; }
    void AddSheets(int n)
    {
        for (int i = 1; i <= n; ++i) tabs->AddTitle(("Sheet" + std::to_string(i)).c_str());
    }
    wintest::Image Grab()
    {
        wintest::Image img;
        EXPECT_TRUE(wintest::GrabWindow(tabs->Handle, &img));
        return img;
    }
    THostForm* form = nullptr;
    TVMPageTab* tabs = nullptr;
    std::vector<int> events;
};

TEST_F(PageTab, DefaultsAndTheLayoutOfSlopedTabs)
{
    auto* fresh = new TVMPageTab(form);
    EXPECT_EQ(fresh->Width, 188);
    EXPECT_EQ(fresh->Height, 24);
    EXPECT_EQ(fresh->Slope, 4);
    EXPECT_EQ(fresh->Font->GetName(), "Tahoma");
    EXPECT_EQ(fresh->Font->GetHeight(), -12);
    EXPECT_EQ(fresh->ActiveFontColor, clBlue);
    EXPECT_EQ(fresh->ButtonColor, clSilver);

    AddSheets(3);
    int w0 = tabs->TitleWidth(0), w1 = tabs->TitleWidth(1);
    ASSERT_GT(w0, 0);
    EXPECT_EQ(TRect(tabs->LeftSpin()), TRect(0, 0, 12, 24));
    EXPECT_EQ(TRect(tabs->RightSpin()), TRect(288, 0, 300, 24));
    // Left spin edge + slope, then text width + 4 x slope + 8 per tab.
    EXPECT_EQ(TRect(tabs->TabRect(0)), TRect(16, 0, 16 + w0 + 24, 24));
    EXPECT_EQ(TRect(tabs->TabRect(1)), TRect(16 + w0 + 24, 0, 16 + w0 + w1 + 48, 24));
    EXPECT_EQ(tabs->First(), 0);
    EXPECT_EQ(tabs->Last(), 3);

    // Active tab 0 in ActiveButtonColor (black), the others in ButtonColor, the strip in Color.
    form->Show();
    wintest::Image img = Grab();
    EXPECT_EQ(img.Colour(17, 1), RGB(0, 0, 0));
    TRect t1 = tabs->TabRect(1);
    EXPECT_EQ(img.Colour(t1.left + 6, 1), RGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(img.Colour(295, 1), RGB(0xC0, 0xC0, 0xC0));  // right spin face
    EXPECT_EQ(img.Colour(250, 12), kStrip);
}

TEST_F(PageTab, TheTitleTablesNeverOverflow)
{
    AddSheets(128);
    tabs->AddTitle("Sheet129");
    tabs->AddTitle(nullptr);
    EXPECT_EQ(tabs->GetTitles()->GetCount(), 128);
    EXPECT_EQ(tabs->GetTitles()->Get(127), "Sheet128");

    // A longer list given whole keeps the titles the strip has room for.
    TStringList many;
    for (int i = 0; i < 200; ++i) many.Add(("T" + std::to_string(i)).c_str());
    tabs->Titles = &many;
    EXPECT_EQ(tabs->GetTitles()->GetCount(), 128);
    EXPECT_EQ(tabs->GetTitles()->Get(127), "T127");
    form->Show();
    tabs->SetActiveTabItem(200);
    tabs->SetActiveTabItem(128);
    EXPECT_TRUE(events.empty());
    tabs->SetActiveTabItem(127);
    EXPECT_EQ(events, std::vector<int>{127});
    EXPECT_EQ(tabs->Last(), 128);
    Grab();
    tabs->Titles = nullptr;  // ignored
    EXPECT_EQ(tabs->GetTitles()->GetCount(), 128);
    tabs->ClearTitle();
    EXPECT_EQ(tabs->First(), 0);
    EXPECT_EQ(tabs->Last(), 0);
    EXPECT_EQ(tabs->GetActiveTabItem(), 0);
    // Nothing but the spin buttons and the strip.
    wintest::Image img = Grab();
    EXPECT_EQ(img.Colour(100, 1), kStrip);
    EXPECT_EQ(img.Colour(5, 1), RGB(0xC0, 0xC0, 0xC0));
}

TEST_F(PageTab, ActivatingAFarRightTabMakesItTheRightmostAndTheSliverScrollsBack)
{
    AddSheets(20);
    form->Show();
    EXPECT_LT(tabs->Last(), 20);
    tabs->SetActiveTabItem(0);  // the current one: no event
    tabs->SetActiveTabItem(-1);
    EXPECT_TRUE(events.empty());

    tabs->SetActiveTabItem(17);
    EXPECT_EQ(events, std::vector<int>{17});
    EXPECT_GT(tabs->First(), 0);
    EXPECT_EQ(tabs->Last() - 1, 17);
    int first = tabs->First();

    // The sliver of the tab scrolled off to the left.
    EXPECT_EQ(TRect(tabs->TabRect(first - 1)), TRect(12, 0, 16, 24));
    wintest::Image img = Grab();
    EXPECT_EQ(img.Colour(13, 1), RGB(0xC0, 0xC0, 0xC0));
    wintest::Click(tabs->Handle, 13, 12);
    EXPECT_EQ(tabs->GetActiveTabItem(), first - 1);
    EXPECT_EQ(tabs->First(), first - 1);
    EXPECT_EQ(events.back(), first - 1);

    // A click on the active tab raises nothing.
    size_t n = events.size();
    TRect a = tabs->TabRect(first - 1);
    wintest::Click(tabs->Handle, a.left + 5, 12);
    EXPECT_EQ(events.size(), n);
}

TEST_F(PageTab, SpinButtonsAndArrowKeysScrollWithoutChangingTheActiveTab)
{
    AddSheets(20);
    form->Show();
    wintest::Click(tabs->Handle, 5, 12);  // left spin at the start: nothing
    EXPECT_EQ(tabs->First(), 0);
    wintest::Click(tabs->Handle, 295, 12);
    EXPECT_EQ(tabs->First(), 1);
    wintest::Click(tabs->Handle, 5, 12);
    EXPECT_EQ(tabs->First(), 0);

    // The pressed arrow shows while the button is held.
    wintest::MouseDown(tabs->Handle, 295, 12);
    wintest::Image down = Grab();
    wintest::MouseUp(tabs->Handle, 295, 12);
    wintest::Image up = Grab();
    int c = 300 - 6;
    EXPECT_EQ(down.Colour(c + 3, 12), RGB(0, 0, 0));
    EXPECT_EQ(up.Colour(c + 3, 12), RGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(tabs->First(), 1);

    tabs->SetFocus();
    wintest::PressKey(tabs->Handle, VK_RIGHT);
    EXPECT_EQ(tabs->First(), 2);
    wintest::PressKey(tabs->Handle, VK_LEFT);
    wintest::PressKey(tabs->Handle, VK_LEFT);
    wintest::PressKey(tabs->Handle, VK_LEFT);
    EXPECT_EQ(tabs->First(), 0);
    EXPECT_EQ(tabs->GetActiveTabItem(), 0);
    EXPECT_TRUE(events.empty());

    // Right spin stops when the last tab's text fits.
    for (int i = 0; i < 40; ++i) wintest::Click(tabs->Handle, 295, 12);
    int k = tabs->Last() - 1;
    EXPECT_EQ(tabs->Last(), 20);
    EXPECT_LE(tabs->TabRect(k).left + tabs->TitleWidth(k) + 9 * 4, tabs->RightSpin().left);
}

TEST_F(PageTab, SlopeZeroGivesRectanglesAndAGradientActiveTab)
{
    tabs->Slope = 0;
    AddSheets(20);
    form->Show();
    EXPECT_EQ(tabs->TabRect(0).left, 12);
    tabs->SetActiveTabItem(3);
    wintest::Image img = Grab();
    TRect r = tabs->TabRect(3);
    // Middle row: ButtonColor itself; toward the edges lighter by |y - mid| x 80 / 24 percent.
    auto lighten = [](int p) { return 0xC0 + (255 - 0xC0) * p / 100; };
    EXPECT_EQ(img.Colour(r.left + 1, 12), RGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(img.Colour(r.left + 1, 1), RGB(lighten(36), lighten(36), lighten(36)));
    EXPECT_EQ(img.Colour(r.left + 1, 6), RGB(lighten(20), lighten(20), lighten(20)));
    EXPECT_EQ(img.Colour(r.left + 1, 23), RGB(lighten(36), lighten(36), lighten(36)));
    // Scrolled on: the sliver of the tab before is empty and the first tab starts at the spin button.
    tabs->SetActiveTabItem(19);
    int first = tabs->First();
    ASSERT_GT(first, 0);
    EXPECT_EQ(TRect(tabs->TabRect(first - 1)), TRect(12, 0, 12, 24));
    EXPECT_EQ(tabs->TabRect(first).left, 12);
    img = Grab();
    EXPECT_EQ(img.Colour(12, 5), RGB(0x80, 0x80, 0x80));  // its border, not a sliver
    EXPECT_EQ(img.Colour(13, 5), RGB(0xC0, 0xC0, 0xC0));
}

}  // namespace
