// The small settings windows the main window opens: the list of built-in
// keys, the hot-key editor and the period order of the period key.
#include "mframe.h"

#include "alerts/cycle_order_dialog.h"
#include "alerts/hotkey_dialogs.h"
#include "foundation/modal_flags.h"

void TMFrame::N47Click(TObject*)
{
    if (HotKeyListDlg && HotKeyListDlg->Visible) {
        Thotkeydlg* list = HotKeyListDlg;
        HotKeyListDlg = nullptr;
        list->Hide();
        delete list;
        return;
    }
    if (!HotKeyListDlg) {
        HotKeyListDlg = NewForm<Thotkeydlg>(this);
        HotKeyListDlg->OnCustomize = [this](TObject* s) { N35Click(s); };
    }
    HotKeyListDlg->Show();
}

void TMFrame::N35Click(TObject*)
{
    ModalDialogScope modal;
    TSetHotkeyDlg dialog(this);
    if (dialog.ShowModal() == mrOk) UpdateHotKeyCaptions();
}

void TMFrame::Y1Click(TObject*)
{
    ModalDialogScope modal;
    TCycleOrder dialog(this);
    dialog.ShowModal();
}
