// What the charts ask of the main window: the overlay and spread picker is
// the real commodity picker, shown modally with the row of its use, whose
// choices come back to the chart; a chart's order request presses the
// simple panel's button by its offset box.
#include "command_fixture.h"

#include "alerts/alarm.h"
#include "alerts/alert_list.h"
#include "foundation/modal_flags.h"
#include "quotelists/commodity_picker.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "vcl/grids.h"
#include "vcl/make_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace command_fixture;

namespace {

// Tests share one lookup, ShownPicker, which yields null when the frame has no component of that
// name or it is of another class. So it serves both to reach the open dialog and to prove that it
// was freed after closing.
class ChartHost : public Commands {
protected:
    // The picker the host shows, found by its name among the frame's
    // components (the spread picker is not published).
    TSelStockDlg* ShownPicker() { return dynamic_cast<TSelStockDlg*>(frame->FindComponent("SelStockDlg")); }
};

TEST_F(ChartHost, TheOverlayPickerIsPublishedAndReturnsTheCoordinateChoice)
{
    StartPage({VIEW_KIND_KLINE}, [] { return NewForm<TMFrame>(nullptr); });
    ViewHost* host = GetViewHost();
    ASSERT_EQ(host, frame);
    // The untouched dialog gives relative 1, so that is its starting choice; checking RadioButton1
    // gives 0.
    struct Case {
        bool absolute;
        int32_t relative;
    } cases[] = {{false, 1}, {true, 0}};
    for (const Case& c : cases) {
        bool published = false, flagsSet = false, rowShown = false, otherRowsHidden = false;
        // PickChartInstrument does not return until the dialog closes, so the work on the dialog
        // is queued before the call and runs while it is open. What it sees goes into locals that
        // start at the failing value, so a callback that never ran, or that stopped at its ASSERT,
        // still fails the checks below.
        Later choose([&] {
            TSelStockDlg* p = ShownPicker();
            ASSERT_NE(p, nullptr);
            published = OpenStockPicker == p;
            flagsSet = ModalDialogOpen && ModalDialogShowing;
            rowShown = p->Panel1->Visible;
            otherRowsHidden = !p->Panel2->Visible && !p->Panel3->Visible;
            if (c.absolute) p->RadioButton1->Checked = true;
            // As the keyboard wizard hands an instrument over.
            EXPECT_TRUE(GiveStockToPicker(Stock(0, 3)));
        });
        ViewHost::ChartPick pick;
        // -1 is neither expected result, so a call that left the field alone would be noticed.
        pick.relative = -1;
        // The second argument is the use: 1 for the overlay, 2 for the spread. The instrument
        // passed in differs from the one picked, so merely handing it back would fail.
        EXPECT_EQ(host->PickChartInstrument(nullptr, 1, 0, Stock(0, 10), pick), 1);
        EXPECT_TRUE(published);
        EXPECT_TRUE(flagsSet);
        EXPECT_TRUE(rowShown);
        EXPECT_TRUE(otherRowsHidden);
        EXPECT_EQ(pick.stock, Stock(0, 3));
        EXPECT_EQ(pick.relative, c.relative) << c.absolute;
        EXPECT_EQ(OpenStockPicker, nullptr);
        EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
        EXPECT_EQ(ShownPicker(), nullptr) << "freed after closing";
    }
}

TEST_F(ChartHost, TheSpreadPickerReturnsThePriceFieldAndTheKind)
{
    StartPage({VIEW_KIND_KLINE}, [] { return NewForm<TMFrame>(nullptr); });
    ViewHost* host = GetViewHost();
    // The price field equals the button's position, but the kind does not: positions 0, 1 and 2 of
    // RadioButton7 to 9 come back as spreadMode 1, 0 and 2. The row {0, 1, 0, 0} therefore checks
    // RadioButton3 and RadioButton8 and expects 0 for both.
    struct Case {
        int field;  // 0..3: RadioButton3..6
        int kind;   // 0..2: RadioButton7..9
        int32_t priceField, spreadMode;
    } cases[] = {
        {3, 0, 3, 1},  // the start: 收盘价, 差价
        {0, 1, 0, 0},  // 开盘价, 比价
        {1, 2, 1, 2},  // 最高价, 差价及比价
        {2, 0, 2, 1},  // 最低价, 差价
    };
    for (const Case& c : cases) {
        // Starts true because false is expected here, the reverse of the other two.
        bool published = true, keysLeftAlone = false, rowsShown = false;
        Later choose([&] {
            TSelStockDlg* p = ShownPicker();
            ASSERT_NE(p, nullptr);
            // Unlike the overlay picker, this one leaves OpenStockPicker null while it is shown,
            // although both modal flags are set.
            published = OpenStockPicker != nullptr;
            keysLeftAlone = ModalDialogOpen && ModalDialogShowing;
            rowsShown = !p->Panel1->Visible && p->Panel2->Visible && p->Panel3->Visible;
            TXPRadioButton* fields[] = {p->RadioButton3, p->RadioButton4, p->RadioButton5, p->RadioButton6};
            TXPRadioButton* kinds[] = {p->RadioButton7, p->RadioButton8, p->RadioButton9};
            fields[c.field]->Checked = true;
            kinds[c.kind]->Checked = true;
            // With no published picker to hand an instrument to, the choice is written into the
            // dialog directly and its button handler is called to accept and close it.
            p->chosen = Stock(0, 4);
            p->Button1Click(nullptr);
        });
        ViewHost::ChartPick pick;
        EXPECT_EQ(host->PickChartInstrument(nullptr, 2, 0, Stock(0, 10), pick), 1);
        EXPECT_FALSE(published);
        EXPECT_TRUE(keysLeftAlone);
        EXPECT_TRUE(rowsShown);
        EXPECT_EQ(pick.stock, Stock(0, 4));
        EXPECT_EQ(pick.priceField, c.priceField) << c.field;
        EXPECT_EQ(pick.spreadMode, c.spreadMode) << c.kind;
        EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
    }
}

TEST_F(ChartHost, ACancelledOrEmptyPickerChangesNothingAndOneAtATime)
{
    StartPage({VIEW_KIND_KLINE}, [] { return NewForm<TMFrame>(nullptr); });
    ViewHost* host = GetViewHost();
    ViewHost::ChartPick pick;
    // A marker that has to survive all four calls of the loop, a cancel and an empty OK for each
    // use.
    pick.stock = Stock(0, 7);
    for (int mode : {1, 2}) {
        // Setting a nonzero ModalResult is what ends a modal form's loop; no button is needed.
        Later cancel([&] { ShownPicker()->ModalResult = mrCancel; });
        EXPECT_EQ(host->PickChartInstrument(nullptr, mode, 0, STKPTR(), pick), 0) << mode;
        // OK without an instrument chosen (an empty block).
        Later empty([&] {
            ShownPicker()->chosen = STKPTR();
            ShownPicker()->Button1Click(nullptr);
        });
        EXPECT_EQ(host->PickChartInstrument(nullptr, mode, uint16_t(-1), STKPTR(), pick), 0) << mode;
    }
    EXPECT_EQ(pick.stock, Stock(0, 7));
    // A picker already open: none is stacked on it.
    auto* open = new TSelStockDlg(frame, -1, 0);
    // The spread use never sets this pointer itself, yet it is refused too while the pointer is
    // set. The result is then -1, not shown at all, as against 0 for shown but nothing picked. No
    // callback is queued, since no dialog is to open.
    OpenStockPicker = open;
    EXPECT_EQ(host->PickChartInstrument(nullptr, 1, 0, STKPTR(), pick), -1);
    EXPECT_EQ(host->PickChartInstrument(nullptr, 2, 0, STKPTR(), pick), -1);
    // Cleared before the delete so that the pointer never refers to a freed dialog, and so that
    // the -1 for use 3 below comes from the unknown use and not from a picker still open.
    OpenStockPicker = nullptr;
    delete open;
    EXPECT_EQ(host->PickChartInstrument(nullptr, 3, 0, STKPTR(), pick), -1) << "no such use";
}

// The picker asked for from a top-most window (the alert list) is owned by
// it, so that it opens in front of it and not behind.
TEST_F(ChartHost, ThePickerIsOwnedByTheWindowItWasAskedFrom)
{
    StartPage({VIEW_KIND_KLINE}, [] { return NewForm<TMFrame>(nullptr); });
    ViewHost* host = GetViewHost();
    if (!Alarm) Alarm = new TAlarm();
    std::unique_ptr<TAlartfm> list(NewForm<TAlartfm>(frame));
    list->Show();
    // The ownership checks mean something only if the list really is top-most, so the test stops
    // here otherwise.
    ASSERT_TRUE(GetWindowLongA(list->Handle, GWL_EXSTYLE) & WS_EX_TOPMOST);
    struct Case {
        const char* what;
        std::function<void()> open;
    } cases[] = {
        {"the list's 添加", [&] { list->BAddClick(nullptr); }},
        {"a control of the list", [&] {
             STKPTR chosen;
             // The handle passed is the grid's, a child window, yet the owner expected below is
             // the list's own window.
             EXPECT_EQ(host->PickInstrument(list->BaseGrid->Handle, 0, STKPTR(), chosen), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND owner = nullptr;
        bool shown = false;
        Later look([&] {
            TSelStockDlg* p = ShownPicker();
            ASSERT_NE(p, nullptr);
            // Read while the dialog is up, as its window is gone once the call returns.
            owner = GetWindow(p->Handle, GW_OWNER);
            shown = IsWindowVisible(p->Handle);
            p->ModalResult = mrCancel;
        });
        c.open();
        EXPECT_TRUE(shown);
        EXPECT_EQ(owner, list->Handle);
        EXPECT_EQ(ShownPicker(), nullptr);
    }
    // From the frame itself: the frame's window stays its owner.
    HWND owner = nullptr;
    // The list is still on screen here, so a picker that always took the top-most window as its
    // owner would fail.
    Later look([&] {
        owner = GetWindow(ShownPicker()->Handle, GW_OWNER);
        ShownPicker()->ModalResult = mrCancel;
    });
    STKPTR chosen;
    EXPECT_EQ(host->PickInstrument(frame->Handle, 0, STKPTR(), chosen), 0);
    EXPECT_NE(owner, list->Handle);
}

TEST_F(ChartHost, AChartsOrderPressesTheSimplePanelsButtonByItsOffset)
{
    StartPage({VIEW_KIND_KLINE}, [] { return NewForm<TMFrame>(nullptr); });
    ViewHost* host = GetViewHost();
    // Has to return quietly, as the controls are created and registered only below.
    host->PlaceOrderFromChart();  // no simple panel: nothing to press
    auto* offset = MakeControl<TXPComboBox>(frame->Panel7, "ComboBox1002", 0, 0, 80, 20);
    for (const char* item : {"1.订立", "2.转今", "3.转昨", "4.买开", "5.卖开"}) offset->Items->Add(item);
    auto* buy = MakeControl<TXPButton>(frame->Panel7, "XPButton1032", 100, 0, 60, 22);
    auto* sell = MakeControl<TXPButton>(frame->Panel7, "XPButton1033", 170, 0, 60, 22);
    std::string pressed;
    buy->OnClick = [&](TObject*) { pressed += "B"; };
    sell->OnClick = [&](TObject*) { pressed += "S"; };
    // The element type is spelled out because the three pointers are of different classes. Each
    // control is registered under its own name, which ties these hand-made controls to the frame's
    // order panels.
    for (TWinControl* c : std::initializer_list<TWinControl*>{offset, buy, sell})
        ASSERT_TRUE(frame->OrderPanels.Register(AnsiString(c->Name).c_str(), c));
    // Index -1 (nothing selected) and 0 press nothing, even with both buttons enabled. Indexes 1
    // and 2 press the one enabled button, and nothing when both or neither are: {1, true, false}
    // gives B, {1, true, true} gives an empty string. Indexes 3 and 4 name the side themselves, so
    // 3 gives B and 4 gives S although that button is disabled in those rows.
    struct Case {
        int offset;
        bool buyEnabled, sellEnabled;
        const char* pressed;
    } cases[] = {
        {-1, true, true, ""}, {0, true, true, ""},  {1, true, true, ""},  {1, true, false, "B"},
        {2, false, true, "S"}, {2, false, false, ""}, {3, false, true, "B"}, {4, true, false, "S"},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so the comparison also catches a second press or both buttons
        // pressed, such as "BS".
        pressed.clear();
        offset->ItemIndex = c.offset;
        buy->Enabled = c.buyEnabled;
        sell->Enabled = c.sellEnabled;
        host->PlaceOrderFromChart();
        EXPECT_EQ(pressed, c.pressed) << c.offset << c.buyEnabled << c.sellEnabled;
    }
}

}  // namespace
