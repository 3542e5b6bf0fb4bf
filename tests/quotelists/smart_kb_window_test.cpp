// The keyboard wizard as a window on the offscreen platform, driven by keys.
#include "later.h"
#include "quotelists/smart_kb.h"

#include "kb_fixture.h"
#include "platform/testing.h"
#include "platform/windows/keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using kb_fixture::KbTables;

namespace {


// Drives one wizard for each test. SetUp builds it on the tables of KbTables, a test fills those
// tables, and the keys are queued in a Later before ShowModal is called, because ShowModal returns
// only once the window closes. Each key list must therefore end in a key that closes it: Enter on
// a hit, or Escape. The results stay in the form's fields, and a test reads them after the call.
class KbWindow : public KbTables {
protected:
    void SetUp() override
    {
        KbTables::SetUp();
        kb = NewForm<TSmartKB>(Application);
    }
    void TearDown() override
    {
        // The wizard goes before the base fixture, the reverse of SetUp, so it never outlives the
        // tables it was built on.
        delete kb;
        KbTables::TearDown();
    }
    // Shows the wizard modally with the text typed, then runs the keys.
    TModalResult Run(const std::string& text, std::initializer_list<int> keys)
    {
        // The lambda holds text and keys by reference. Both outlive it, since this function does
        // not return before ShowModal does.
        Later act([&] {
            kb->Edit1->SetFocus();
            wintest::TypeText(kb->Edit1->Handle, text);
            for (int vk : keys) wintest::PressKey(kb->Edit1->Handle, vk);
        });
        return kb->ShowModal();
    }
    std::string Edit() const { return AnsiString(kb->Edit1->Text); }

    TSmartKB* kb = nullptr;
};

TEST_F(KbWindow, EnterOnAFormulaRowGivesItsNameAndDownMovesTheChoice)
{
    AddIndicators("trend", {{"MA", "均线"}, {"MACD", "平滑异同平均"}});
    // The lower-case "ma" finds both names. The choice starts on MA and one Down moves it to MACD,
    // so a Down that did nothing would give MA.
    EXPECT_EQ(Run("ma", {VK_DOWN, VK_RETURN}), mrOk);
    EXPECT_TRUE(kb->chosen);
    EXPECT_EQ(kb->resultKind, 1);
    EXPECT_EQ(kb->itemKind, SKB_FORMULA);
    EXPECT_STREQ(kb->resultAttr.paneIndicators[0], "MACD");
    EXPECT_EQ(Edit(), "");  // Enter clears the edit box
    EXPECT_FALSE(IsWindowVisible(kb->Handle));

    // Escape after a new search leaves nothing chosen.
    EXPECT_EQ(Run("MA", {VK_ESCAPE}), mrCancel);
    // The first run left chosen true on this same form, so the second run must have reset it.
    EXPECT_FALSE(kb->chosen);
}

TEST_F(KbWindow, EachKindOfRowGivesItsResult)
{
    SetHotKey(5, HK_ENTER, "81", "cmd");
    // The nine pages are identical, so the 8 expected below can come only from the digit typed
    // after the dot. The vector is passed by pointer and has to live through the runs.
    std::vector<SmartKBPage> pages(9, SmartKBPage{"盘面", "a.pag"});
    kb->Searcher().SetPages(&pages);
    // The order of the AddMarket calls sets the market indexes: the contract is in market 0 and
    // the share in market 1.
    AddMarket(2000, 1, {{"IF05", "沪深05", "IF2105"}});
    AddMarket(1000, 0, {{"600123", "兰花科创"}});

    EXPECT_EQ(Run("81", {VK_RETURN}), mrOk);
    EXPECT_EQ(kb->resultKind, 3);
    EXPECT_EQ(kb->resultValue, 5);
    EXPECT_EQ(Run(".8", {VK_RETURN}), mrOk);
    EXPECT_EQ(kb->resultKind, 2);
    EXPECT_EQ(kb->resultValue, 8);
    // The digits are the tail of 600123, so a code is also found by its end.
    EXPECT_EQ(Run("123", {VK_RETURN}), mrOk);
    EXPECT_EQ(kb->resultKind, 1);
    EXPECT_EQ(kb->itemKind, SKB_STOCK);
    EXPECT_EQ(kb->resultAttr.stock.market, 1);
    EXPECT_EQ(kb->resultAttr.stock.index, 0);
    // Neither the code IF05 nor the name contains "if2". The hit comes from the third field,
    // IF2105, whatever the case of the letters.
    EXPECT_EQ(Run("if2", {VK_RETURN}), mrOk);
    EXPECT_EQ(kb->resultAttr.stock.market, 0);
}

TEST_F(KbWindow, NoHitShowsOneBlankDisabledRowAndEnterKeepsTheWindow)
{
    AddIndicators("trend", {{"MA", "均线"}});
    // Each variable starts at the opposite of its expected value, so a lambda that never ran fails
    // the test.
    bool visibleAfterEnter = false;
    int rows = 0;
    bool gridEnabled = true, gridEnabledWithHit = false;
    Later act([&] {
        kb->Edit1->SetFocus();
        wintest::TypeText(kb->Edit1->Handle, "M");
        gridEnabledWithHit = kb->DrawGrid1->Enabled;
        wintest::TypeText(kb->Edit1->Handle, "X");
        rows = kb->DrawGrid1->RowCount;
        gridEnabled = kb->DrawGrid1->Enabled;
        wintest::PressKey(kb->Edit1->Handle, VK_RETURN);
        // Gives a close caused by Enter time to happen before the visibility is read.
        wintest::RunFor(20);
        visibleAfterEnter = IsWindowVisible(kb->Handle);
        // Enter has not closed the window, so without this key ShowModal would not return.
        wintest::PressKey(kb->Edit1->Handle, VK_ESCAPE);
    });
    EXPECT_EQ(kb->ShowModal(), mrCancel);
    EXPECT_TRUE(gridEnabledWithHit);
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(gridEnabled);
    EXPECT_TRUE(kb->Searcher().Hits().empty());
    EXPECT_TRUE(visibleAfterEnter);
    EXPECT_FALSE(kb->chosen);
}

TEST_F(KbWindow, AFullLengthIndicatorNameIsCutOnACharacterBoundary)
{
    // 14 letters and one two-byte character fill the 16-byte field: the
    // result keeps the letters and its ending zero.
    AddIndicators("long", {{"ABCDEFGHIJKLMN中", ""}});
    EXPECT_EQ(Run("ABC", {VK_RETURN}), mrOk);
    // A plain cut at 15 bytes would leave the first half of the two-byte character after the N.
    EXPECT_STREQ(kb->resultAttr.paneIndicators[0], "ABCDEFGHIJKLMN");
}

TEST_F(KbWindow, RowsAreDrawnInTheColoursOfTheirKind)
{
    SetHotKey(5, HK_ENTER, "8", "cmd");
    // The hot key is the first row and so the selected one; the formula is the unselected second
    // row.
    AddIndicators("trend", {{"8X", "desc"}});
    wintest::Image img;
    Later act([&] {
        kb->Edit1->SetFocus();
        wintest::TypeText(kb->Edit1->Handle, "8");
        // Lets the rows be painted before the picture is taken.
        wintest::RunFor(20);
        wintest::GrabWindow(kb->DrawGrid1->Handle, &img);
        wintest::PressKey(kb->Edit1->Handle, VK_ESCAPE);
    });
    kb->ShowModal();
    ASSERT_EQ(kb->DrawGrid1->RowCount, 2);
    TRect selected = kb->DrawGrid1->CellRect(1, 0), formula = kb->DrawGrid1->CellRect(1, 1);
    bool grey = false, yellow = false, green = false, red = false;
    for (int x = selected.left; x < selected.right; ++x)
        for (int y = selected.top; y < selected.bottom; ++y) {
            COLORREF c = img.Colour(x, y);
            grey |= c == ColorToRGB(clGray);
            yellow |= GetRValue(c) > 160 && GetGValue(c) > 160 && GetBValue(c) < 110;  // smoothed text
            red |= GetRValue(c) > 160 && GetGValue(c) < 90;
        }
    for (int x = formula.left; x < formula.right; ++x)
        for (int y = formula.top; y < formula.bottom; ++y) {
            COLORREF c = img.Colour(x, y);
            // Green must lead both other channels by more than 40, which white and grey pixels,
            // with their equal channels, cannot do.
            green |= GetGValue(c) > GetRValue(c) + 40 && GetGValue(c) > GetBValue(c) + 40;
        }
    EXPECT_TRUE(grey);
    EXPECT_TRUE(yellow);
    EXPECT_FALSE(red);  // the selected row is drawn in yellow
    EXPECT_TRUE(green);
    EXPECT_EQ(img.Colour(formula.left, formula.bottom - 1), ColorToRGB(clWhite));
}

}  // namespace
