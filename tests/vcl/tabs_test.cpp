// Tab sets, tab controls and page controls of the class library.
#include "platform/testing.h"
#include "platform/windows/controls.h"
#include "vcl/vcl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Borderless, so the window is its client area and the tab controls sit in a parent of known size.
class TTabsForm : public TForm {
public:
    explicit TTabsForm(TComponent* owner) : TForm(owner)
    {
        ClientWidth = 400;
        ClientHeight = 300;
        BorderStyle = bsNone;
    }
};

// The tests create their controls with the form as owner, so the single delete in TearDown frees
// them too. The page control test frees one sheet itself, which the owner has to forget before it
// goes.
class Tabs : public ::testing::Test {
protected:
    void SetUp() override { form = NewForm<TTabsForm>(Application); }
    void TearDown() override { delete form; }
    TTabsForm* form = nullptr;
};

TEST_F(Tabs, TabSetAsksOnChangeWithTheOldIndexCurrent)
{
    auto* ts = new TTabSet(form);
    ts->Parent = form;
    ts->SetBounds(0, 0, 300, 22);
    ts->Tabs->Add("one");
    ts->Tabs->Add("two");
    ts->Tabs->Add("three");
    std::vector<std::pair<int, int>> asked;  // (current, new)
    bool allow = true;
    // Reads TabIndex inside the handler, so the first number of a pair shows that the old index
    // still stands while the question is asked. Going from no tab to tab 1 records {-1, 1}; the
    // refused change records {1, 2} and the index stays 1.
    ts->OnChange = [&](TObject*, int newTab, bool& allowChange) {
        asked.emplace_back(ts->TabIndex, newTab);
        allowChange = allow;
    };
    ts->TabIndex = 1;
    EXPECT_EQ(ts->TabIndex, 1);
    allow = false;
    ts->TabIndex = 2;
    EXPECT_EQ(ts->TabIndex, 1);
    allow = true;
    ts->TabIndex = 1;  // unchanged: not asked
    ts->TabIndex = 7;  // past the tabs: ignored
    ts->TabIndex = -1;
    EXPECT_EQ(ts->TabIndex, -1);
    // Five assignments, three questions: the repeated 1 and the 7 leave no pair, while deselecting
    // with -1 is asked like a selection.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{-1, 1}, {1, 2}, {1, -1}}));

    // A click selects the tab under it; the selected tab is filled with SelectedColor.
    ts->SelectedColor = TColor(RGB(10, 200, 30));
    form->Show();
    TRect r = ts->ItemRect(2);
    ASSERT_GT(r.Width(), 0);
    EXPECT_EQ(ts->ItemAtPos(TPoint(r.left + 3, 5)), 2);
    wintest::Click(ts->Handle, r.left + 3, 5);
    EXPECT_EQ(ts->TabIndex, 2);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(ts->Handle, &img));
    EXPECT_EQ(img.Colour(r.left + 2, 3), RGB(10, 200, 30));
    TRect other = ts->ItemRect(0);
    EXPECT_EQ(img.Colour(other.left + 2, 3), ColorToRGB(ts->UnselectedColor));
}

TEST_F(Tabs, OwnerDrawnTabSetMeasuresAndDrawsThroughItsEvents)
{
    auto* ts = new TTabSet(form);
    ts->Parent = form;
    ts->SetBounds(0, 0, 120, 22);
    ts->Style = tsOwnerDraw;
    for (const char* t : {"a", "b", "c", "d"}) ts->Tabs->Add(t);
    // A fixed width makes the row computable: tab 0 spans 5 to 45, tab 1 spans 45 to 85, and tab 2
    // would end at 125 in a control 120 wide.
    ts->OnMeasureTab = [](TObject*, int, int& w) { w = 40; };
    std::vector<int> drawn;
    ts->OnDrawTab = [&](TObject*, TCanvas*, const TRect& r, int index, bool) {
        drawn.push_back(index);
        EXPECT_EQ(r.Width(), 40);
    };
    form->Show();
    // Forces the pending paint through now. Exactly one paint may have run, since a second one
    // would append 0 and 1 to drawn again.
    UpdateWindow(ts->Handle);
    // 5 + 40 + 40 leaves no room for a third tab before the scroll buttons.
    EXPECT_EQ(drawn, (std::vector<int>{0, 1}));
    EXPECT_EQ(ts->ItemRect(1), TRect(45, 0, 85, 20));
    wintest::Click(ts->Handle, 110, 5);  // ">"
    EXPECT_EQ(ts->FirstIndex, 1);
    // A tab scrolled off to the left has an empty rectangle.
    EXPECT_EQ(ts->ItemRect(0), TRect());
    wintest::Click(ts->Handle, 92, 5);  // "<"
    EXPECT_EQ(ts->FirstIndex, 0);
}

TEST_F(Tabs, PageControlShowsTheActiveSheetAndAsksBeforeAUserChange)
{
    auto* pc = new TPageControl(form);
    pc->Parent = form;
    pc->SetBounds(0, 0, 300, 200);
    std::vector<TTabSheet*> sheets;
    for (const char* caption : {"General", "Colours", "Fonts"}) {
        auto* s = new TTabSheet(form);
        s->Caption = caption;
        s->PageControl = pc;
        sheets.push_back(s);
    }
    EXPECT_EQ(pc->PageCount, 3);
    EXPECT_EQ(pc->ActivePage, sheets[0]);
    EXPECT_EQ(sheets[2]->PageIndex, 2);
    form->Show();
    EXPECT_TRUE(sheets[0]->Visible);
    EXPECT_FALSE(sheets[1]->Visible);
    EXPECT_EQ(sheets[0]->GetBoundsRect(), pc->GetDisplayRect());

    int changes = 0;
    bool allow = false;
    // With allow false the first click is turned down before the page changes and OnChange stays
    // silent, so the two clicks leave changes at 1.
    pc->OnChanging = [&](TObject*, bool& a) { a = allow; };
    pc->OnChange = [&](TObject*) { ++changes; };
    TRect tab = pc->TabRect(1);
    wintest::Click(pc->Handle, tab.left + 4, tab.top + 4);
    EXPECT_EQ(pc->ActivePageIndex, 0);
    allow = true;
    wintest::Click(pc->Handle, tab.left + 4, tab.top + 4);
    EXPECT_EQ(pc->ActivePage, sheets[1]);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(sheets[1]->Visible);
    EXPECT_FALSE(sheets[0]->Visible);
    // By code: no events.
    pc->ActivePageIndex = 2;
    EXPECT_EQ(pc->TabIndex, 2);
    EXPECT_EQ(changes, 1);
    // A hidden tab leaves the row; the tab index counts shown tabs.
    sheets[0]->TabVisible = false;
    // Sheet 2 is active; with sheet 0 hidden the shown tabs are sheets 1 and 2, so its tab index
    // falls from 2 to 1.
    EXPECT_EQ(pc->TabIndex, 1);
    delete sheets[2];
    // The hidden sheet still counts as a page: 3 less the deleted one is 2. The deleted sheet was
    // the active one, so another has to take its place.
    EXPECT_EQ(pc->PageCount, 2);
    EXPECT_NE(pc->ActivePage, nullptr);
}

TEST_F(Tabs, TabControlKeepsItsTabsAndIndex)
{
    auto* tc = new TTabControl(form);
    tc->Parent = form;
    tc->Tabs->Add("A");
    tc->Tabs->Add("B");
    EXPECT_EQ(tc->TabIndex, 0);
    form->Show();
    TRect b = tc->TabRect(1);
    EXPECT_EQ(b.left, tc->TabRect(0).right);
    // The window answers the tab-control messages the toolkit's painter asks.
    RECT r{};
    EXPECT_EQ(SendMessageA(tc->Handle, TCM_GETITEMCOUNT, 0, 0), 2);
    ASSERT_TRUE(SendMessageA(tc->Handle, TCM_GETITEMRECT, 1, LPARAM(&r)));
    EXPECT_EQ(r.left, b.left);
    EXPECT_EQ(r.top, b.top);
    EXPECT_EQ(r.right, b.right);
    EXPECT_EQ(r.bottom, b.bottom);
    // Two tabs have indexes 0 and 1, so 2 is refused with a zero result.
    EXPECT_FALSE(SendMessageA(tc->Handle, TCM_GETITEMRECT, 2, LPARAM(&r)));
    EXPECT_EQ(tc->IndexOfTabAt(b.left + 1, b.top + 1), 1);
    int changes = 0;
    tc->OnChange = [&](TObject*) { ++changes; };
    wintest::Click(tc->Handle, b.left + 2, b.top + 2);
    EXPECT_EQ(tc->TabIndex, 1);
    EXPECT_EQ(changes, 1);
    // Removes the selected last tab; index 1 would point past the end, so the selection moves back
    // to 0.
    tc->Tabs->Delete(1);
    EXPECT_EQ(tc->TabIndex, 0);
}

}  // namespace
