// What the charts ask of the main window beyond the common view requests:
// the instrument picker of the K-line chart's overlay and spread commands,
// and the order a chart's double click places through the simple panel.
#include "mframe.h"
#include "foundation/modal_flags.h"
#include "quotelists/commodity_picker.h"

#include <memory>

int TMFrame::PickChartInstrument(HWND, int mode, uint16_t blockId, const STKPTR& current, ChartPick& pick)
{
    // One picker at a time: the keyboard wizard hands its choice to the
    // published one, and a second would take it from under the first.
    if (OpenStockPicker || (mode != 1 && mode != 2)) return -1;
    std::unique_ptr<TSelStockDlg> picker(new TSelStockDlg(this, blockId, mode));
    if (!current.IsNone()) picker->SelectStock(current);
    TModalResult result;
    const bool wasShowing = ModalDialogShowing;
    ModalDialogShowing = true;  // no view is opened from outside meanwhile
    if (mode == 1) {
        result = ShowPublishedPicker(picker.get());
    } else {
        // The spread picker is never published: the wizard's choice does
        // not go into it, so keys are left alone while it shows.
        ModalDialogScope modal;
        result = picker->ShowModal();
    }
    ModalDialogShowing = wasShowing;
    if (result != mrOk || picker->chosen.IsNone()) return 0;
    pick.stock = picker->chosen;
    if (mode == 1) {
        pick.relative = picker->RadioButton2->Checked ? 1 : 0;
    } else {
        pick.priceField = picker->RadioButton3->Checked   ? 0
                          : picker->RadioButton4->Checked ? 1
                          : picker->RadioButton5->Checked ? 2
                                                          : 3;
        pick.spreadMode = picker->RadioButton8->Checked ? 0 : picker->RadioButton9->Checked ? 2 : 1;
    }
    return 1;
}

void TMFrame::PlaceOrderFromChart()
{
    auto* offset = dynamic_cast<TComboBox*>(OrderPanels[OC_ComboBox1002]);
    TWinControl* buy = OrderPanels[OC_XPButton1032];
    TWinControl* sell = OrderPanels[OC_XPButton1033];
    if (!offset || !buy || !sell) return;  // no simple panel registered
    switch (offset->ItemIndex) {
    case 1:
    case 2:
        // A close: the side is the one whose button the offset left
        // enabled; with both (or neither) it cannot be told.
        if (bool(buy->Enabled) != bool(sell->Enabled)) (buy->Enabled ? buy : sell)->Click();
        break;
    case 3: buy->Click(); break;   // "4.买开"
    case 4: sell->Click(); break;  // "5.卖开"
    default: break;
    }
}
